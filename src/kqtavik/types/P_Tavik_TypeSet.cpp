// kqtavik.TypeSet: the set<element> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"

using Tavik::TypeSet;

P_TAVIK_DEFINE_SHARED(TypeSet, Tavik::TypeSet)

namespace P_Tavik_TypeSet {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikTypeConstructed::newOfElement<TypeSet>(type, args, kwargs);
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeSet),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeSet, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_ACCESSOR("elements_type", TypeSet,
                          "elements_type($self)\n--\n\nReturn the type for elements.",
                          P_TavikTypeConstructed::wrap(type->elementsType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeSet, TypeSet, "Return the type set<element_type> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "TypeSet(element_type)\n--\n\nA class used to represent a set<element_type> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeSet, TypeSet, tp_doc)
