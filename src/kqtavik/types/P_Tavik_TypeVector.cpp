// kqtavik.TypeVector: the vector<element> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeVector.h"

using Tavik::TypeVector;

P_TAVIK_DEFINE_SHARED(TypeVector, Tavik::TypeVector)

namespace P_Tavik_TypeVector {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikTypeConstructed::newOfElement<TypeVector>(type, args, kwargs);
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeVector),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeVector, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeVector, TypeVector,
                                         "Return a type vector<element_type> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeVector(element_type)\n--\n\nA class used to represent a vector<element_type> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeVector, TypeVector, tp_doc)
