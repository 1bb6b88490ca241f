// kqtavik.BlobStatistics: the count and sizes of the blobs of a store.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobRecords.h"

using Tavik::BlobStatistics;

// Gives Python four argument-free getters over a shared Tavik::BlobStatistics. The number template
// turns a const getter into a C method, the method table holds one instance of it for each figure,
// and the spec macro is handed the doc text. The function at the end passes the resulting t_spec
// on to be added to the module.
P_TAVIK_DEFINE_SHARED(BlobStatistics, Tavik::BlobStatistics)

namespace P_Tavik_BlobStatistics {

// An unsigned 64-bit field of the record.
template <uint64_t (BlobStatistics::*Read)() const>
constexpr PyCFunction number = P_TavikBlob::field<BlobStatistics, [](const BlobStatistics &s) {
  // Read is a template argument, not a captured value, so the lambda stays captureless and each
  // getter gets a plain function pointer, as PyMethodDef needs.
  return P_TavikWrapper::wrapUInt64((s.*Read)());
}>;

PyMethodDef tp_methods[] = {
    {"count", number<&BlobStatistics::count>, METH_NOARGS, "count($self)\n--\n\nReturn the number of blobs."},
    {"total_size", number<&BlobStatistics::totalSize>, METH_NOARGS,
     "total_size($self)\n--\n\nReturn the total size in bytes."},
    {"min_size", number<&BlobStatistics::minSize>, METH_NOARGS,
     "min_size($self)\n--\n\nReturn the size of the smallest blob in bytes."},
    {"max_size", number<&BlobStatistics::maxSize>, METH_NOARGS,
     "max_size($self)\n--\n\nReturn the size of the biggest blob in bytes."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the statistics about blobs.\n\nNote: Not directly instantiable.\n";

P_TAVIK_BLOB_RECORD_SPEC(BlobStatistics, BlobStatistics, tp_doc)

} // namespace P_Tavik_BlobStatistics

bool P_Tavik_BlobStatistics_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobStatistics::t_spec, &P_Tavik_BlobStatistics_Type);
}
