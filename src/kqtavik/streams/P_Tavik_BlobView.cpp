// kqtavik.BlobView: a read-only sequence of the elements of a blob read
// through a layout, each a number or a new kqtavik.ValueVec.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobView.h"
#include "Tavik_ValueBlob.h"

using Tavik::BlobView;

// Binds a blob and the layout used to interpret it into one Python object that behaves as a
// sequence. tp_new checks both arguments and builds the BlobView, after which sq_length and
// sq_item serve len(), indexing and iteration, and the method table serves the counts, the layouts
// and the blob. All of them reach the C++ view through the object's shared pointer, and element
// access turns C++ exceptions into Python errors.
P_TAVIK_DEFINE_SHARED(BlobView, Tavik::BlobView)

namespace P_Tavik_BlobView {

using P_TavikBlob::field;
using P_TavikBlob::Kwargs;

const std::shared_ptr<BlobView> &held(PyObject *self) { return P_TavikShared_Get<BlobView>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "blob", nullptr};
  PyObject *layout = nullptr;
  PyObject *blob = nullptr;
  // The O! format checks the type of both arguments before their C++ contents are taken out below,
  // which would otherwise read a foreign object as a layout or a blob. The two references are
  // borrowed, so no return path has to release them.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  try {
    return P_TavikValueScalar::allocate<BlobView>(
        type, BlobView::make(P_TavikBlob::layoutOf(layout), P_TavikShared_Get<Tavik::ValueBlob>(blob)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Also decides truth testing: the type has no nb_bool slot, so a view with a count of 0 is false
// in Python.
Py_ssize_t sq_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->count()); }

// With no tp_iter slot, a for loop calls this with 0, 1, 2 and so on, and ends when an IndexError
// comes out.
PyObject *sq_item(PyObject *self, Py_ssize_t index) {
  // Python adds the length once to a negative index before calling here. With 5 elements, view[-2]
  // arrives as 3, while view[-7] arrives as -2 and is refused; without this test the cast below
  // would turn -2 into 18446744073709551614.
  if (index < 0) {
    PyErr_SetString(PyExc_IndexError, "BlobView index out of range");
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapValueOrEncode(held(self)->at(static_cast<uint64_t>(index)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"encoder_layout",
     field<BlobView, [](const BlobView &v) { return P_Tavik_BlobEncoderLayout_New(v.encoderLayout()); }>,
     METH_NOARGS, "encoder_layout($self)\n--\n\nReturn the encoder layout."},
    {"blob_layout", field<BlobView, P_TavikBlob::layoutCopy<BlobView>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the blob_layout."},
    {"blob", field<BlobView, P_TavikBlob::sharedBlob<BlobView>>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob."},
    {"count", field<BlobView, [](const BlobView &v) { return P_TavikWrapper::wrapUInt64(v.count()); }>,
     METH_NOARGS, "count($self)\n--\n\nReturn the number of elements in the blob."},
    {"data_count",
     field<BlobView, [](const BlobView &v) { return P_TavikWrapper::wrapUInt64(v.dataCount()); }>,
     METH_NOARGS, "data_count($self)\n--\n\nReturn the number of data in the blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "BlobView(blob_layout, blob)\n--\n\nA class used to interpret the bytes of a blob from the layout.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<BlobView>)},
    {Py_tp_methods, tp_methods},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {0, nullptr},
};
// The size must be that of P_TavikShared<BlobView>, the layout the dealloc slot is instantiated
// for. Without Py_TPFLAGS_BASETYPE Python code cannot subclass the type.
PyType_Spec t_spec = {"kqtavik.BlobView", sizeof(P_TavikShared<BlobView>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_BlobView

bool P_Tavik_BlobView_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobView::t_spec, &P_Tavik_BlobView_Type);
}
