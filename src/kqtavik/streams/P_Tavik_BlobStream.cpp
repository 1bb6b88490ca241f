// kqtavik.BlobStream: the state of a blob that a database is being given in
// pieces; the database that made it changes it, and the object reads it.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobStream.h"

using Tavik::BlobStream;

// Shows Python the progress of a blob being filled, through getters only: each lambda receives a
// const BlobStream, so nothing here can append to or close it. The lambdas differ in the wrapper
// that fits the result: a bool, an unsigned 64-bit number or a blob identifier. The type is then
// added to the module from t_spec.
P_TAVIK_DEFINE_SHARED(BlobStream, Tavik::BlobStream)

namespace P_Tavik_BlobStream {

using P_TavikBlob::field;

// Each call reads the stream afresh, so offset and remaining fetched by two calls are not one
// snapshot if data is appended between them. A new entry must go before the all-null one, where
// CPython stops reading the table.
PyMethodDef tp_methods[] = {
    {"is_closed",
     field<BlobStream, [](const BlobStream &s) { return P_TavikWrapper::wrapBool(s.isClosed()); }>,
     METH_NOARGS, "is_closed($self)\n--\n\nReturn True if the stream is closed."},
    {"remaining",
     field<BlobStream, [](const BlobStream &s) { return P_TavikWrapper::wrapUInt64(s.remaining()); }>,
     METH_NOARGS, "remaining($self)\n--\n\nReturn the remaining bytes count to fill the blob."},
    {"offset", field<BlobStream, [](const BlobStream &s) { return P_TavikWrapper::wrapUInt64(s.offset()); }>,
     METH_NOARGS, "offset($self)\n--\n\nReturn the current offset."},
    {"blob_id", field<BlobStream, [](const BlobStream &s) { return P_TavikWrapper::wrapBlobId(s.blobId()); }>,
     METH_NOARGS, "blob_id($self)\n--\n\nReturn the identifier of the blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to copy a huge blob (> 2GB) to a database. Use the "
                      "method\ndatabase.blob_stream_create(blob_layout, "
                      "size) to create a BlobStream, then the\nmethod database.blob_stream_append(...) to "
                      "incrementally fill the "
                      "content and\nfinally the method database.blob_stream_close(...) to get the blob_id "
                      "computed\nfrom the immutable "
                      "content of the blob and its layout.\n\nNote: Not directly instantiable.\n";

P_TAVIK_BLOB_RECORD_SPEC(BlobStream, BlobStream, tp_doc)

} // namespace P_Tavik_BlobStream

bool P_Tavik_BlobStream_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobStream::t_spec, &P_Tavik_BlobStream_Type);
}
