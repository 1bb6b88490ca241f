// kqtavik.TypeOptional: the optional<element> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeOptional.h"

using Tavik::TypeOptional;

P_TAVIK_DEFINE_SHARED(TypeOptional, Tavik::TypeOptional)

namespace P_Tavik_TypeOptional {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikTypeConstructed::newOfElement<TypeOptional>(type, args, kwargs);
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeOptional),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeOptional, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeOptional, TypeOptional,
                                         "Return the type optional<element_type> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeOptional(element_type)\n--\n\nA class used to represent an optional<element_type> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeOptional, TypeOptional, tp_doc)
