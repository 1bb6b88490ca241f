// kqtavik.TypeKey: the key<concept | club | any_concept> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeKey.h"

using Tavik::TypeKey;

P_TAVIK_DEFINE_SHARED(TypeKey, Tavik::TypeKey)

namespace P_Tavik_TypeKey {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"element_type", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  auto element = P_TavikWrapper::unwrapTypeOrPyErr(object);
  if (!element) {
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeKey>(type, [&] { return TypeKey::make(element); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeKey),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeKey, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeKey, TypeKey, "Return the type key<element_type> or raise."),
    P_TAVIK_TYPE_ACCESSOR("is_concept", TypeKey,
                          "is_concept($self)\n--\n\nReturn True if element_type is a concept.",
                          PyBool_FromLong(type->isConcept())),
    P_TAVIK_TYPE_ACCESSOR("is_club", TypeKey, "is_club($self)\n--\n\nReturn True if element_type is a club.",
                          PyBool_FromLong(type->isClub())),
    P_TAVIK_TYPE_ACCESSOR("is_any_concept", TypeKey,
                          "is_any_concept($self)\n--\n\nReturn True if element_type is any_concept.",
                          PyBool_FromLong(type->isAnyConcept())),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "TypeKey(element_type)\n--\n\nA class used to represent a key<element_type> type where "
                      "element_type\nis a concept, club or any_concept.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeKey, TypeKey, tp_doc)
