// kqtavik.TypeVariant: the variant<T0, ...> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeVariant.h"

using Tavik::TypeVariant;

P_TAVIK_DEFINE_SHARED(TypeVariant, Tavik::TypeVariant)

namespace P_Tavik_TypeVariant {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"types", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "types must be a sequence, not %s", Py_TYPE(object)->tp_name);
    return nullptr;
  }
  std::vector<std::shared_ptr<Tavik::Type>> types;
  if (!P_TavikTypeConstructed::typesOf(object, types)) {
    return nullptr;
  }
  if (types.empty()) {
    PyErr_SetString(PyExc_TypeError, "variant requires at least one type");
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeVariant>(type,
                                                        [&] { return TypeVariant::make(std::move(types)); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeVariant),
    P_TAVIK_TYPE_ACCESSOR("types", TypeVariant, "types($self)\n--\n\nReturn the list of types.",
                          P_TavikWrapper::wrapTypes(type->types)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeVariant, TypeVariant,
                                         "Return a type variant<T0, ...> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "TypeVariant(types)\n--\n\nA class used to represent a variant<T0, ...> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeVariant, TypeVariant, tp_doc)

bool P_TavikTypeVariant_AddObject(PyObject *module) { return P_Tavik_TypeVariant_AddObject(module); }
