// kqtavik.TypeMap: the map<key, element> types.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"

using Tavik::TypeMap;

P_TAVIK_DEFINE_SHARED(TypeMap, Tavik::TypeMap)

namespace P_Tavik_TypeMap {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key_type", "element_type", nullptr};
  PyObject *keyObject = nullptr, *elementObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<char **>(kws), &keyObject,
                                   &elementObject)) {
    return nullptr;
  }
  auto key = P_TavikWrapper::unwrapTypeOrPyErr(keyObject);
  if (!key) {
    return nullptr;
  }
  auto element = P_TavikWrapper::unwrapTypeOrPyErr(elementObject);
  if (!element) {
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<TypeMap>(type, [&] { return TypeMap::make(key, element); });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(TypeMap),
    P_TAVIK_TYPE_ACCESSOR("key_type", TypeMap, "key_type($self)\n--\n\nReturn the KeyType.",
                          P_TavikTypeConstructed::wrap(type->keyType)),
    P_TAVIK_TYPE_ACCESSOR("element_type", TypeMap, "element_type($self)\n--\n\nReturn the element type.",
                          P_TavikTypeConstructed::wrap(type->elementType)),
    P_TAVIK_TYPE_ACCESSOR("item_type", TypeMap, "item_type($self)\n--\n\nReturn the type for item.",
                          P_TavikTypeConstructed::wrap(type->itemType)),
    P_TAVIK_TYPE_ACCESSOR("items_type", TypeMap, "items_type($self)\n--\n\nReturn the type for items.",
                          P_TavikTypeConstructed::wrap(type->itemsType)),
    P_TAVIK_TYPE_ACCESSOR("keys_type", TypeMap, "keys_type($self)\n--\n\nReturn the type for keys.",
                          P_TavikTypeConstructed::wrap(type->keysType)),
    P_TAVIK_TYPE_ACCESSOR("values_type", TypeMap, "values_type($self)\n--\n\nReturn the type for values.",
                          P_TavikTypeConstructed::wrap(type->valuesType)),
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(TypeMap, TypeMap,
                                         "Return the type map<key_type, element_type> or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeMap(key_type, element_type)\n--\n\nA class used to represent a map<element_type> type.";

P_TAVIK_TYPE_CONSTRUCTED_SPEC(TypeMap, TypeMap, tp_doc)
