// kqtavik.ValueMat: the fixed-size numeric matrix of a mat type, addressed
// by column (m[c], a tuple of the column) and by cell (m[c, r]).

#include "P_TavikValueContainer.h"

#include "Tavik_TypeMat.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueVector.h"

using Tavik::TypeMat;
using Tavik::ValueMat;

// Exposes a core matrix to Python as a shared holder: each entry point takes the held ValueMat out
// of the Python object, converts keys and values, then calls at or set on the core. The dimensions
// and element type come from the matrix's own type, which serves to bound a column read, size a
// column assignment and convert incoming values. Cells are reached either by subscript or through
// the named methods, and both routes write with the same core set. Core exceptions are turned into
// Python errors inside the functions that convert or access cells. The slot and method tables at
// the end bind these functions to the Python type that is added to the module.
P_TAVIK_DEFINE_SHARED(ValueMat, Tavik::ValueMat)

namespace P_Tavik_ValueMat {

using P_TavikValueContainer::function;
using Kwargs = char **;

const std::shared_ptr<ValueMat> &held(PyObject *self) { return P_TavikShared_Get<ValueMat>(self); }

// The static cast does no run-time test: it relies on a ValueMat carrying a TypeMat as its type.
// The result is a new shared pointer, so a caller that needs several fields keeps it in a local,
// as mp_ass_subscript does.
std::shared_ptr<TypeMat> typeOf(const ValueMat &mat) { return std::static_pointer_cast<TypeMat>(mat.type()); }

constexpr char cellKey[] = "the key must be (column, row)";

// Supplies the shared constructor with two ways to get a matrix: the first lambda creates a value
// from the type alone, the second decodes a Python object against that type, which the docstring
// offers as the optional initial_value.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueMat, TypeMat>(
      type, args, kwargs, "type_mat", P_Tavik_TypeMat_Type, "kqtavik.TypeMat", P_Tavik_ValueMat_Check,
      "P_Tavik_ValueMat.tp_new",
      [](const std::shared_ptr<TypeMat> &t) { return ValueMat::cast(Tavik::Value::create(t)); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeMat> &t) {
        return P_TavikDecoder::decodeMat(context, object, t);
      });
}

// Forwards the core size(), whereas the bound that mp_subscript tests for m[c] is the type's
// column count.
Py_ssize_t mp_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->size()); }

// m[c]: the column as a tuple; m[c, r]: the cell.
PyObject *mp_subscript(PyObject *self, PyObject *key) {
  // The interpreter calls this through a C function pointer, so no C++ exception may leave it; the
  // catch turns one into a Python error and returns null.
  try {
    const auto &mat = held(self);
    // Python passes m[c, r] as one tuple key, so a key that isn't a tuple selects a column.
    if (!PyTuple_Check(key)) {
      uint64_t column = P_TavikWrapper::checkUInt64(key);
      // Valid columns run from 0 to columns - 1: with 3 columns, 2 is encoded and 3 gives an
      // IndexError.
      if (column >= typeOf(*mat)->columns) {
        PyErr_SetString(PyExc_IndexError, "Mat column out of range");
        return nullptr;
      }
      return P_TavikEncoder::encodeTupleMatColumn(mat.get(), column);
    }
    // PyTuple_GET_ITEM checks no bounds, so the length must be known to be 2 before the two items
    // are read.
    if (PyTuple_GET_SIZE(key) != 2) {
      PyErr_SetString(PyExc_ValueError, cellKey);
      return nullptr;
    }
    uint64_t column = P_TavikWrapper::checkUInt64(PyTuple_GET_ITEM(key, 0));
    uint64_t row = P_TavikWrapper::checkUInt64(PyTuple_GET_ITEM(key, 1));
    return P_TavikWrapper::wrapValueOrEncode(mat->at(column, row));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// m[c] = column replaces every cell of the column or none; m[c, r] = x one cell.
int mp_ass_subscript(PyObject *self, PyObject *key, PyObject *value) {
  // Python signals del m[key] by calling this slot with a null value, so this test has to come
  // before any conversion of value.
  if (value == nullptr) {
    PyErr_SetString(PyExc_TypeError, "object doesn't support item deletion");
    return -1;
  }
  try {
    const auto &mat = held(self);
    auto type = typeOf(*mat);
    if (!PyTuple_Check(key)) {
      uint64_t column = P_TavikWrapper::checkUInt64(key);
      // The whole column is converted to a vector of the element type before the first write, so
      // an element that can't be converted leaves the matrix as it was.
      auto cells = P_TavikWrapper::checkVector(value, Tavik::TypeVector::make(type->elementType));
      // The count must match exactly: for 3 rows, a value of 2 elements stops here with "expected
      // 3 elements, got 2" and no cell changed.
      if (cells->size() != type->rows) {
        // The casts make the variadic arguments match %llu on platforms where uint64_t is unsigned
        // long.
        PyErr_Format(PyExc_TypeError, "expected %llu elements, got %llu",
                     static_cast<unsigned long long>(type->rows),
                     static_cast<unsigned long long>(cells->size()));
        return -1;
      }
      // The cells are already converted and as many as the rows, so cells->at(row) stays within
      // the vector.
      for (uint64_t row = 0; row < type->rows; ++row) {
        mat->set(column, row, cells->at(row));
      }
      return 0;
    }
    if (PyTuple_GET_SIZE(key) != 2) {
      PyErr_SetString(PyExc_TypeError, cellKey);
      return -1;
    }
    uint64_t column = P_TavikWrapper::checkUInt64(PyTuple_GET_ITEM(key, 0));
    uint64_t row = P_TavikWrapper::checkUInt64(PyTuple_GET_ITEM(key, 1));
    // The value is converted to the element type before set is entered, so a failed conversion
    // leaves the cell unchanged.
    mat->set(column, row, P_TavikWrapper::checkValue(value, type->elementType));
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// Read from the type, since the dimensions belong to it and writing cells can't alter them.
PyObject *tp_m_columns(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(typeOf(*held(self))->columns);
}

PyObject *tp_m_rows(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(typeOf(*held(self))->rows);
}

// The indexes are unsigned without a range check: a negative one wraps.
PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"column", "row", "value", nullptr};
  unsigned long long column = 0;
  unsigned long long row = 0;
  PyObject *value = nullptr;
  // Each O& hands the argument to P_TavikIndex_Argument with the address of the variable to fill,
  // while O stores a borrowed reference that needs no release here.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&O", const_cast<Kwargs>(kws), P_TavikIndex_Argument,
                                   &column, P_TavikIndex_Argument, &row, &value)) {
    return nullptr;
  }
  try {
    const auto &mat = held(self);
    // Converting first means that a value of the wrong type raises before the matrix is touched.
    auto converted = P_TavikWrapper::checkValue(value, typeOf(*mat)->elementType);
    mat->set(column, row, converted);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"column", "row", "encoded", nullptr};
  unsigned long long column = 0;
  unsigned long long row = 0;
  // Must be an int because the p format writes the argument's truth value through an int pointer;
  // it stays 1 when encoded is omitted. The $ before it makes encoded keyword-only.
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&|$p", const_cast<Kwargs>(kws), P_TavikIndex_Argument,
                                   &column, P_TavikIndex_Argument, &row, &encoded)) {
    return nullptr;
  }
  try {
    return P_TavikValueContainer::element(held(self)->at(column, row), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_to_tuple(PyObject *self, PyObject *) {
  try {
    return P_TavikEncoder::encodeTupleMat(held(self).get());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Functions that take keywords go through function() to fit the table's pointer type, and their
// flags must keep METH_KEYWORDS so that they are called with three arguments. The null entry ends
// the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueMat),
    {"type_mat", P_TavikValueContainer::tp_m_type<Tavik::ValueMat>, METH_NOARGS,
     "type_mat($self)\n--\n\nReturn the type mat<element_type, size>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueMat, ValueMat, "Return a mat or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueMat),
    {"columns", tp_m_columns, METH_NOARGS, "columns($self)\n--\n\nReturn the number of columns."},
    {"rows", tp_m_rows, METH_NOARGS, "rows($self)\n--\n\nReturn the number of rows."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueMat>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, column, row, value)\n--\n\nSet the value at column, row."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, column, row, *, encoded=True)\n--\n\nReturn the value at column and row."},
    {"to_tuple", tp_m_to_tuple, METH_NOARGS, "to_tuple($self)\n--\n\nReturn a tuple."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueMat(type_mat [, initial_value])\n\nA class used to represent a value of type "
    "mat<element_type, columns, rows>.\nSeamless with a Python seq[seq[int|float]].\n\nOr use "
    "Value.create(type_mat [, initial_value]).";

PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueMat, tp_doc),
    {Py_mp_length, reinterpret_cast<void *>(mp_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void *>(mp_ass_subscript)},
    {0, nullptr},
};
// The instance size must be that of the shared holder from which held() reads. Without
// Py_TPFLAGS_BASETYPE, Python code can't subclass the type.
PyType_Spec t_spec = {"kqtavik.ValueMat", sizeof(P_TavikShared<ValueMat>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueMat

// Passes the address of the global type pointer along with the spec, so registration can store the
// created type there.
bool P_Tavik_ValueMat_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueMat::t_spec, &P_Tavik_ValueMat_Type);
}
