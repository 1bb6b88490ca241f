// kqtavik.TypeTuple: the tuple<T0, ...> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeTuple.h"

using Tavik::TypeTuple;

P_TAVIK_DEFINE_SHARED(TypeTuple, Tavik::TypeTuple)

namespace P_Tavik_TypeTuple {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"types", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "types must be seq, not %s", Py_TYPE(object)->tp_name);
    return nullptr;
  }
  std::vector<std::shared_ptr<Tavik::Type>> types;
  if (!P_TavikTypeConstructed::typesOf(object, types)) {
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeTuple>(type,
                                                      [&] { return TypeTuple::make(std::move(types)); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeTuple),
    P_TAVIK_TYPE_ACCESSOR("types", TypeTuple, "types($self)\n--\n\nReturn the list of types.",
                          P_TavikWrapper::wrapTypes(type->types)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeTuple, TypeTuple, "Return a type tuple<T0, ...> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "TypeTuple(types)\n--\n\nA class used to represent a tuple<T0, ...> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeTuple, TypeTuple, tp_doc)
