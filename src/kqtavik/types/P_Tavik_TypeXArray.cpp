// kqtavik.TypeXArray: the xarray<element> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

using Tavik::TypeXArray;

P_TAVIK_DEFINE_SHARED(TypeXArray, Tavik::TypeXArray)

namespace P_Tavik_TypeXArray {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikTypeConstructed::newOfElement<TypeXArray>(type, args, kwargs);
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeXArray),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeXArray, "element_type($self)\n--\n\nReturn the type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_ACCESSOR("elements_type", TypeXArray,
                          "elements_type($self)\n--\n\nReturn the type for elements.",
                          P_TavikTypeConstructed::wrap(type->elementsType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeXArray, TypeXArray,
                                         "Return a type xarray<element_type> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeXArray(element_type)\n--\n\nA class used to represent a xarray<element_type> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeXArray, TypeXArray, tp_doc)
