// kqtavik.BlobArray: a writable flat array of the scalars of a blob, which it
// exports in place through the buffer protocol.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobView.h"
#include "Tavik_ValueBlob.h"

using Tavik::BlobView;

PyTypeObject *P_Tavik_BlobArray_Type = nullptr;
// An array over a blob that nothing holds writes into it; over a held blob
// it is a read-only view of the same bytes.
PyObject *P_Tavik_BlobArray_New(std::shared_ptr<Tavik::BlobView> object) {
  return P_TavikBlob::newExporter<BlobView>(P_Tavik_BlobArray_Type, "kqtavik.BlobArray", std::move(object));
}
int P_Tavik_BlobArray_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_BlobArray_Type, object); }

namespace P_Tavik_BlobArray {

using P_TavikBlob::field;
using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

const std::shared_ptr<BlobView> &held(PyObject *self) { return P_TavikShared_Get<BlobView>(self); }

const char ReadOnly[] =
    "the blob is held by a store, so this BlobArray is read-only: "
    "BlobArray.from_blob(blob_layout, kqtavik.ValueBlob(bytes(blob))) gives a writable copy";

// The blob never changes size, so its bytes stay where they are.
P_TavikBlob::Window window(PyObject *self) {
  const BlobView &view = *held(self);
  return {view.blob()->value.data(), view.dataCount(), view.encoderLayout()->blobLayout().dataType(),
          "BlobBuffer index out of range", P_TavikBlob::writes<BlobView>(self) ? nullptr : ReadOnly};
}

// The size counts elements and is taken without a range check: the core
// refuses one whose bytes are beyond 64 bits or memory.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "size", nullptr};
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  try {
    return P_TavikBlob::claimWriting<BlobView>(
        P_TavikValueScalar::allocate<BlobView>(type, BlobView::make(P_TavikBlob::layoutOf(layout), size)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

using Slots = P_TavikBlob::WindowSlots<BlobView, window>;

PyObject *tp_m_from_blob(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "blob", nullptr};
  PyObject *layout = nullptr;
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  try {
    // The very blob: a view of one that a store holds is read-only.
    return P_Tavik_BlobArray_New(
        BlobView::make(P_TavikBlob::layoutOf(layout), P_TavikShared_Get<Tavik::ValueBlob>(blob)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_blob_view(PyObject *self, PyObject *) { return P_Tavik_BlobView_New(held(self)); }

PyMethodDef tp_methods[] = {
    {"blob_layout", field<BlobView, P_TavikBlob::layoutCopy<BlobView>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the blob layout."},
    {"blob", field<BlobView, P_TavikBlob::sharedBlob<BlobView>>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob."},
    {"blob_view", tp_m_blob_view, METH_NOARGS, "blob_view($self)\n--\n\nReturn the BlobView."},
    {"from_blob", function(tp_m_from_blob), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_blob(blob_layout, blob)\n--\n\nReturn a BlobBuffer from a layout and a blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "BlobArray(blob_layout, size)\n--\n\nA class used to reinterpret the blob of the internal "
    "BlobView as \nan array<blob_layout.data_type>.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikBlob::deallocExporter<BlobView>)},
    {Py_tp_methods, tp_methods},
    P_TAVIK_BLOB_WINDOW_SLOTS(Slots),
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.BlobArray", sizeof(P_TavikBlob::Exporter<BlobView>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_BlobArray

bool P_Tavik_BlobArray_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobArray::t_spec, &P_Tavik_BlobArray_Type);
}
