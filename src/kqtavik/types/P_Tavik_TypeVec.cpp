// kqtavik.TypeVec: the vec<numeric, size> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"

using Tavik::TypeVec;

P_TAVIK_DEFINE_SHARED(TypeVec, Tavik::TypeVec)

namespace P_Tavik_TypeVec {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"element_type", "size", nullptr};
  PyObject *object = nullptr;
  int size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Oi", const_cast<char **>(kws), &object, &size)) {
    return nullptr;
  }
  auto element = P_TavikWrapper::unwrapTypeOrPyErr(object);
  if (!element) {
    return nullptr;
  }
  if (!Tavik::TypeHelper::isNumeric(element->typeCode)) {
    PyErr_Format(PyExc_TypeError, "expected a numeric type for element_type, not %s",
                 element->representation().c_str());
    return nullptr;
  }
  if (size < 1) {
    PyErr_SetString(PyExc_ValueError, "the size must be greater than 1");
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeVec>(
      type, [&] { return TypeVec::make(element, static_cast<uint64_t>(size)); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeVec),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeVec, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_ACCESSOR("size", TypeVec, "size($self)\n--\n\nReturn the number of elements.",
                          P_TavikWrapper::wrapSize_t(type->size)),
    P_TAVIK_TYPE_ACCESSOR("elements_type", TypeVec,
                          "elements_type($self)\n--\n\nReturn the type for elements.",
                          P_TavikTypeConstructed::wrap(type->elementsType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeVec, TypeVec, "Return a vec<N, size> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeVec(element_type, size)\n--\n\nA class used to represent a vec<element_type, size> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeVec, TypeVec, tp_doc)
