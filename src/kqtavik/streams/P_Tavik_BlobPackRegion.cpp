// kqtavik.BlobPackRegion: a writable window onto one region of a pack's blob,
// with the item access and buffer export of kqtavik.BlobArray, and a copy of
// a whole buffer in.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobPackRegion.h"
#include "Tavik_ValueBlob.h"

#include <cstring>

using Tavik::BlobPackRegion;

// Lets Python read and write one region of a pack's blob in place, by index, through the buffer
// protocol or by copying in a whole buffer. The window function describes the region's bytes to
// the shared slot templates, which supply the item access and the export. Whether an object may
// write is asked of P_TavikBlob::writes, both for the window and before a copy. The type pointer
// is null until the type has been added to the module, which has to happen before a region is
// wrapped.
PyTypeObject *P_Tavik_BlobPackItem_Type = nullptr;
// A region of a blob that nothing holds writes into it; of a held blob it is
// a read-only view of the same bytes.
PyObject *P_Tavik_BlobPackItem_New(std::shared_ptr<Tavik::BlobPackRegion> object) {
  return P_TavikBlob::newExporter<BlobPackRegion>(P_Tavik_BlobPackItem_Type, "kqtavik.BlobPackItem",
                                                  std::move(object));
}
int P_Tavik_BlobPackItem_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_BlobPackItem_Type, object);
}

namespace P_Tavik_BlobPackRegion {

using P_TavikBlob::field;
using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

const std::shared_ptr<BlobPackRegion> &held(PyObject *self) {
  return P_TavikShared_Get<BlobPackRegion>(self);
}

// Serves both as the error text and, through its address, as the read-only mark in the window: a
// null pointer there means the window is writable.
const char ReadOnly[] = "the blob is held by a store, so this BlobPackRegion is read-only: "
                        "BlobPack.from_blob(kqtavik.ValueBlob(bytes(blob))) gives a writable copy";

// The pack that made the region has checked that its bytes lie in the blob,
// which never changes size.
P_TavikBlob::Window window(PyObject *self) {
  const BlobPackRegion &region = *held(self);
  // The start is the blob's data plus the region's offset in bytes, added before any element type
  // applies. The length is dataCount(), the number of scalars, and not count(), the number of
  // elements, because the window is indexed by scalar.
  return {region.blob()->value.data() + region.offset(), region.dataCount(), region.blobLayout().dataType(),
          "BlobPackRegion index out of range",
          P_TavikBlob::writes<BlobPackRegion>(self) ? nullptr : ReadOnly};
}

using Slots = P_TavikBlob::WindowSlots<BlobPackRegion, window>;

// Only the byte length of the source counts, not its format.
PyObject *tp_m_copy(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"buffer", nullptr};
  Py_buffer buffer;
  // From here on the buffer is held, and each way out must release it exactly once; otherwise a
  // source such as a bytearray would stay locked against resizing.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*", const_cast<Kwargs>(kws), &buffer)) {
    return nullptr;
  }
  // The write test comes before the size test, so a read-only region reports that it is read-only
  // even when the length is wrong too.
  if (!P_TavikBlob::writes<BlobPackRegion>(self)) {
    PyBuffer_Release(&buffer);
    PyErr_SetString(PyExc_TypeError, ReadOnly);
    return nullptr;
  }
  const BlobPackRegion &region = *held(self);
  // The length must match exactly: a region of 12 bytes takes a buffer of 12 and refuses 11 or 13,
  // so a partial copy never happens. The sign is tested before the cast, which would turn a
  // negative length into a huge unsigned one.
  const bool fits =
      buffer.ndim <= 1 && buffer.len >= 0 && static_cast<uint64_t>(buffer.len) == region.byteCount();
  // An empty buffer may have a null pointer, which memcpy must not be given even for zero bytes.
  // Copying nothing into an empty region still counts as success.
  if (fits && buffer.len > 0) {
    std::memcpy(region.blob()->value.data() + region.offset(), buffer.buf,
                static_cast<std::size_t>(buffer.len));
  }
  // The error message needs these two values after the release, when the buffer's fields should no
  // longer be read.
  const int ndim = buffer.ndim;
  const Py_ssize_t len = buffer.len;
  PyBuffer_Release(&buffer);
  if (!fits) {
    // The casts make the arguments fit %llu and %lld, whatever the platform's own types for them
    // are.
    PyErr_Format(PyExc_ValueError, "require a contiguous buffer of size %llu, got (ndim=%d, len=%lld)",
                 static_cast<unsigned long long>(region.byteCount()), ndim, static_cast<long long>(len));
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef tp_methods[] = {
    {"name",
     field<BlobPackRegion, [](const BlobPackRegion &r) { return P_TavikWrapper::wrapString(r.name()); }>,
     METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"blob_layout", field<BlobPackRegion, P_TavikBlob::layoutCopy<BlobPackRegion>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the blob layout."},
    {"count",
     field<BlobPackRegion, [](const BlobPackRegion &r) { return P_TavikWrapper::wrapUInt64(r.count()); }>,
     METH_NOARGS, "count($self)\n--\n\nReturn the number of element."},
    {"data_count",
     field<BlobPackRegion, [](const BlobPackRegion &r) { return P_TavikWrapper::wrapUInt64(r.dataCount()); }>,
     METH_NOARGS, "data_count($self)\n--\n\nReturn the number of data."},
    {"offset",
     field<BlobPackRegion, [](const BlobPackRegion &r) { return P_TavikWrapper::wrapUInt64(r.offset()); }>,
     METH_NOARGS, "offset($self)\n--\n\nReturn the offset in the blob."},
    {"byte_count",
     field<BlobPackRegion, [](const BlobPackRegion &r) { return P_TavikWrapper::wrapUInt64(r.byteCount()); }>,
     METH_NOARGS, "byte_count($self)\n--\n\nReturn the number of byte."},
    {"blob", field<BlobPackRegion, P_TavikBlob::sharedBlob<BlobPackRegion>>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob used by the BlobPack."},
    {"copy", function(tp_m_copy), METH_VARARGS | METH_KEYWORDS,
     "copy($self, buffer)\n--\n\nCopy the content of the buffer to the region."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used for a region that implement the buffer protocol.\n\nNote: Not directly instantiable.\n";

// There is no Py_tp_new slot, as regions are wrapped through P_Tavik_BlobPackItem_New. The dealloc
// must be the exporter's, to match the Exporter struct whose size the spec gives.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikBlob::deallocExporter<BlobPackRegion>)},
    {Py_tp_methods, tp_methods},
    P_TAVIK_BLOB_WINDOW_SLOTS(Slots),
    {0, nullptr},
};
// The flag makes a call of the type from Python raise a TypeError, so no object can exist without
// a region behind it. Python sees the name BlobPackRegion, while the C++ functions and the type
// pointer say BlobPackItem.
PyType_Spec t_spec = {"kqtavik.BlobPackRegion", sizeof(P_TavikBlob::Exporter<BlobPackRegion>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_BlobPackRegion

bool P_Tavik_BlobPackItem_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobPackRegion::t_spec, &P_Tavik_BlobPackItem_Type);
}
