// kqtavik.BlobData: a blob with its id and layout, as two databases exchange
// it when they synchronise.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobRecords.h"

using Tavik::BlobData;

// Gives Python a set of getters over one held blob record, each running a small accessor and
// wrapping its result as a Python value. No method here changes the record or takes an argument,
// so calls may come in any order. The layout goes out through the shared layoutCopy helper, and
// the bytes go through blobCopy below.
P_TAVIK_DEFINE_SHARED(BlobData, Tavik::BlobData)

namespace P_Tavik_BlobData {

using P_TavikBlob::field;

// Every call hands out a copy of the bytes.
PyObject *blobCopy(const BlobData &data) {
  // The named local keeps the bytes alive until wrapBlob has returned.
  Tavik::Blob bytes = data.blob();
  return P_TavikWrapper::wrapBlob(bytes);
}

// The row of nulls ends the table, since CPython reads rows until it meets a null name.
PyMethodDef tp_methods[] = {
    {"blob_id", field<BlobData, [](const BlobData &d) { return P_TavikWrapper::wrapBlobId(d.blobId()); }>,
     METH_NOARGS, "blob_id($self)\n--\n\nReturn the identifier the blob."},
    {"blob_layout", field<BlobData, P_TavikBlob::layoutCopy<BlobData>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the layout of the blob."},
    {"blob", field<BlobData, blobCopy>, METH_NOARGS, "blob($self)\n--\n\nReturn the blob."},
    {"size", field<BlobData, [](const BlobData &d) { return P_TavikWrapper::wrapUInt64(d.size()); }>,
     METH_NOARGS, "size($self)\n--\n\nReturn the size of the blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the data associated with a blob during the\nsynchronization of two "
    "databases.\n\nNote: Not directly instantiable.\n";

P_TAVIK_BLOB_RECORD_SPEC(BlobData, BlobData, tp_doc)

} // namespace P_Tavik_BlobData

bool P_Tavik_BlobData_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobData::t_spec, &P_Tavik_BlobData_Type);
}
