// kqtavik.BlobInfo: what a blob store knows of one stored blob.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobRecords.h"

using Tavik::BlobInfo;

// Presents the stored facts about one blob to Python as getters over a held core record. Each call
// reads the record again and wraps the value; nothing here queries the store or loads the bytes of
// the blob.
P_TAVIK_DEFINE_SHARED(BlobInfo, Tavik::BlobInfo)

namespace P_Tavik_BlobInfo {

using P_TavikBlob::field;

// The wrappers differ in sign on purpose: a size is an unsigned 64-bit number, while an SQLite
// rowid is a signed one and may be negative. chunked is passed on as the record reports it and is
// not worked out here from size.
PyMethodDef tp_methods[] = {
    {"blob_id", field<BlobInfo, [](const BlobInfo &i) { return P_TavikWrapper::wrapBlobId(i.blobId()); }>,
     METH_NOARGS, "blob_id($self)\n--\n\nReturn the identifier."},
    {"blob_layout", field<BlobInfo, P_TavikBlob::layoutCopy<BlobInfo>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the layout."},
    {"size", field<BlobInfo, [](const BlobInfo &i) { return P_TavikWrapper::wrapUInt64(i.size()); }>,
     METH_NOARGS, "size($self)\n--\n\nReturn the size."},
    {"chunked", field<BlobInfo, [](const BlobInfo &i) { return P_TavikWrapper::wrapBool(i.chunked()); }>,
     METH_NOARGS,
     "chunked($self)\n--\n\nReturn True if the blob is greater than 2GB and requires the BlobIO API."},
    {"row_id", field<BlobInfo, [](const BlobInfo &i) { return P_TavikWrapper::wrapInt64(i.rowId()); }>,
     METH_NOARGS, "row_id($self)\n--\n\nReturn the SQLite3 rowid."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent various information of a blob in the persistence\nlayer.\n\nNote: "
    "Not directly instantiable.\n";

P_TAVIK_BLOB_RECORD_SPEC(BlobInfo, BlobInfo, tp_doc)

} // namespace P_Tavik_BlobInfo

bool P_Tavik_BlobInfo_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobInfo::t_spec, &P_Tavik_BlobInfo_Type);
}
