// kqtavik.TypeMat: the mat<numeric, columns, rows> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeVector.h"

#include <limits>

using Tavik::TypeMat;

P_TAVIK_DEFINE_SHARED(TypeMat, Tavik::TypeMat)

namespace P_Tavik_TypeMat {

// A dimension: an int from 0 to 2^64 - 1; a negative one raises OverflowError
// (instead of being taken modulo 2^64).
bool dimension(PyObject *object, uint64_t &value) {
  value = PyLong_AsUnsignedLongLong(object);
  return !(value == static_cast<uint64_t>(-1) && PyErr_Occurred());
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"element_type", "columns", "rows", nullptr};
  PyObject *object = nullptr, *columnsObject = nullptr, *rowsObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO", const_cast<char **>(kws), &object, &columnsObject,
                                   &rowsObject)) {
    return nullptr;
  }
  uint64_t columns = 0, rows = 0;
  if (!dimension(columnsObject, columns) || !dimension(rowsObject, rows)) {
    return nullptr;
  }
  auto element = P_TavikWrapper::unwrapTypeOrPyErr(object);
  if (!element) {
    return nullptr;
  }
  if (!Tavik::TypeHelper::isNumeric(element->typeCode)) {
    PyErr_Format(PyExc_TypeError, "expected numeric element_type, not %s", element->representation().c_str());
    return nullptr;
  }
  if (rows != 0 && columns > std::numeric_limits<uint64_t>::max() / rows) {
    PyErr_SetString(PyExc_ValueError, "columns times rows does not fit in 64 bits");
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeMat>(type,
                                                    [&] { return TypeMat::make(element, columns, rows); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeMat),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeMat, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_ACCESSOR("columns", TypeMat, "columns($self)\n--\n\nReturn the number of columns.",
                          P_TavikWrapper::wrapSize_t(type->columns)),
    P_TAVIK_TYPE_ACCESSOR("rows", TypeMat, "rows($self)\n--\n\nReturn the number of rows.",
                          P_TavikWrapper::wrapSize_t(type->rows)),
    P_TAVIK_TYPE_ACCESSOR("elements_type", TypeMat,
                          "elements_type($self)\n--\n\nReturn the type for elements.",
                          P_TavikTypeConstructed::wrap(type->elementsType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeMat, TypeMat, "Return the type mat<N, columns, rows> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "TypeMat(numeric_type, columns, rows)\n--\n\nA class used to represent a "
                      "mat<numeric_type, columns, rows> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeMat, TypeMat, tp_doc)
