// kqtavik.BlobLayout: the layout of one element of a blob, a plain value that
// Python code makes, compares and orders (and cannot hash). Each object holds
// its own copy.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobLayout.h"

#include <string>

using Tavik::BlobLayout;

// Makes layouts from a type name and a component count or from a text form, and lets Python read
// and compare them. Both ways in end with a Python object whose holder points to a BlobLayout,
// which the accessors read through held. No method changes a layout once it is made, so a
// reference to it stays good during a call. Comparison rests on the core's less-than and equality
// alone, and the other operators are put together from those two.
P_TAVIK_DEFINE_COPY(BlobLayout, Tavik::BlobLayout)

namespace P_Tavik_BlobLayout {

using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

// The range is checked before the data type is looked at.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The bar in "|si" makes both arguments optional, so the initial values below are the defaults.
  // A number too large for a C int already fails in the parse, with an OverflowError.
  static const char *kws[] = {"data_type", "components", nullptr};
  const char *dataType = "uchar";
  int components = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|si", const_cast<Kwargs>(kws), &dataType, &components)) {
    return nullptr;
  }
  // This test has to come before the cast to uint8_t, which keeps only the low eight bits: 256
  // would turn into 0 and 257 into 1, and a wrong count would be accepted without an error.
  if (components < 1 || components > 255) {
    PyErr_SetString(PyExc_ValueError, "components must be in range [1-255]");
    return nullptr;
  }
  try {
    // The layout is made before the Python object is allocated, so a data type that the core
    // refuses leaves no half-built object to undo.
    BlobLayout layout = BlobLayout::make(dataType, static_cast<uint8_t>(components));
    PyObject *self = type->tp_alloc(type, 0);
    if (self == nullptr) {
      return nullptr;
    }
    auto *object = reinterpret_cast<P_TavikCopy<BlobLayout> *>(self);
    // With nothrow, a failed allocation gives null here. Dropping self then runs the dealloc on an
    // object whose holder is null, so P_TavikCopy_Dealloc must go on accepting that.
    object->holder = new (std::nothrow) BlobLayout(layout);
    if (object->holder == nullptr) {
      Py_DECREF(self);
      return PyErr_NoMemory();
    }
    return self;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The reference points at data reached through self, so use it only while self is alive.
const BlobLayout &held(PyObject *self) { return P_TavikCopy_Get<BlobLayout>(self); }

// The quotes set this apart from representation(), which returns the bare text: 'uchar-1' against
// uchar-1.
PyObject *tp_repr(PyObject *self) {
  return P_TavikWrapper::wrapString("'" + held(self).representation() + "'");
}

// For any other type NotImplemented lets Python try the other operand. If that fails too, == comes
// down to identity and < raises a TypeError.
PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  if (!P_Tavik_BlobLayout_Check(other)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const BlobLayout &a = held(self);
  const BlobLayout &b = held(other);
  switch (op) {
  case Py_LT: return P_TavikWrapper::wrapBool(a < b);
  // The core offers no <= to this code, so it is written as less or equal; Py_GT swaps the
  // operands instead, as a > b is b < a.
  case Py_LE: return P_TavikWrapper::wrapBool(a < b || a == b);
  case Py_EQ: return P_TavikWrapper::wrapBool(a == b);
  case Py_NE: return P_TavikWrapper::wrapBool(!(a == b));
  case Py_GT: return P_TavikWrapper::wrapBool(b < a);
  case Py_GE: return P_TavikWrapper::wrapBool(b < a || a == b);
  }
  // Reached only for an operator code outside the six cases.
  Py_RETURN_NOTIMPLEMENTED;
}

// Gives the data type as its integer value; data_type_representation gives it as text.
PyObject *tp_m_data_type(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapInt32(static_cast<int32_t>(held(self).dataType()));
}

PyObject *tp_m_components(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapUInt8(held(self).components());
}

PyObject *tp_m_byte_count(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(held(self).byteCount());
}

// This is the size of one component, where byte_count covers the whole element: a float-3 element
// packs 3 values of 4 bytes, so 4 here and 12 there.
PyObject *tp_m_data_type_byte_count(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(held(self).dataTypeByteCount());
}

PyObject *tp_m_representation(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapString(held(self).representation());
}

PyObject *tp_m_data_type_representation(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapString(held(self).dataTypeRepresentation());
}

// A static method gets no self, so the first parameter is unnamed. The "s" format refuses a str
// with an embedded null character, so text is the whole string when parse sees it.
PyObject *tp_m_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"representation", nullptr};
  const char *text = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &text)) {
    return nullptr;
  }
  try {
    return P_Tavik_BlobLayout_New(BlobLayout::parse(text));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"data_type", tp_m_data_type, METH_NOARGS, "data_type($self)\n--\n\nReturn the data type."},
    {"components", tp_m_components, METH_NOARGS,
     "components($self)\n--\n\nReturn the number of packed values in an element."},
    {"byte_count", tp_m_byte_count, METH_NOARGS,
     "byte_count($self)\n--\n\nReturn the size of an element in bytes."},
    {"data_type_byte_count", tp_m_data_type_byte_count, METH_NOARGS,
     "data_type_byte_count($self)\n--\n\nReturn the size of the data type in bytes."},
    {"representation", tp_m_representation, METH_NOARGS,
     "representation($self)\n--\n\nReturn a string representation."},
    {"data_type_representation", tp_m_data_type_representation, METH_NOARGS,
     "data_type_representation($self)\n--\n\nReturn the data_type representation."},
    {"parse", function(tp_m_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "parse(representation)\n--\n\nReturn a BlobLayout by parsing the string "
     "'<data_type>-<components>'\nex: 'uchar-1', 'float-2', 'float-3', 'half-4', 'double-16'."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "BlobLayout(data_type='uchar', components=1)\n--\n\nA class used to describe the layout of the "
    "element in a blob.\ndata_type is 'uchar', 'ushort', 'uint', 'ulong', 'char', 'short',\n'int', "
    "'long', 'half', 'float' or 'double', and components is limited\nto 255.\nThe default layout "
    "is 'uchar-1' (aka a BLOB).";

// Py_tp_richcompare without Py_tp_hash is what makes the type unhashable: CPython then does not
// inherit the hash of object. Adding a hash would need one that agrees with the core's equality.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<BlobLayout>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.BlobLayout", sizeof(P_TavikCopy<BlobLayout>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_BlobLayout

bool P_Tavik_BlobLayout_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobLayout::t_spec, &P_Tavik_BlobLayout_Type);
}
