// kqtavik.ValueMap: the ordered map of a map type, with Python's mapping
// protocol, dict-shaped methods, the | operators and three iterator types.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeMap.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueTuple.h"

using Tavik::TypeMap;
using Tavik::ValueMap;

// Binds the ordered map to Python. Each entry point first converts its Python arguments against
// the map's key and element types, then calls the core map, and turns any exception into a Python
// error. The methods change the held map in place, while the | operator builds a new one.
// Iterators hold the map and a tree position and check before each step that the map has not
// changed. The map type and its three iterator types are registered separately, and all four are
// needed before a map can be fully used.
P_TAVIK_DEFINE_SHARED(ValueMap, Tavik::ValueMap)

PyTypeObject *P_Tavik_ValueMapKeysIter_Type = nullptr;
// Null until the matching AddObject function at the end has run; the iterator makers read this
// pointer to allocate their objects.
PyTypeObject *P_Tavik_ValueMapItemsIter_Type = nullptr;
PyTypeObject *P_Tavik_ValueMapValuesIter_Type = nullptr;

namespace P_Tavik_ValueMap {

using P_TavikValueContainer::function;
using Kwargs = char **;
using Cursor = P_TavikValueContainer::TreeCursor<ValueMap, ValueMap::Entries::const_iterator>;

// Returns a reference into the wrapper without taking a count, so whatever must outlive the
// wrapper, such as an iterator, has to copy the pointer.
const std::shared_ptr<ValueMap> &held(PyObject *self) { return P_TavikShared_Get<ValueMap>(self); }

// The value of an entry of a map that a wrapper holds: the wrapper holds it
// to change, so its values are handed out shared, to change.
std::shared_ptr<Tavik::Value> ownValue(const ValueMap::Entries::value_type &entry) {
  return std::const_pointer_cast<Tavik::Value>(entry.second);
}

// The unchecked downcast holds because a map is made from a TypeMap, so type() gives that type
// back.
std::shared_ptr<TypeMap> typeOf(const ValueMap &map) { return std::static_pointer_cast<TypeMap>(map.type()); }

std::shared_ptr<Tavik::Value> checkKey(const ValueMap &map, PyObject *key) {
  // Throws when the key does not fit the key type, so callers run it inside their try block.
  return P_TavikWrapper::checkValue(key, typeOf(map)->keyType);
}

std::shared_ptr<Tavik::Value> checkElement(const ValueMap &map, PyObject *value) {
  return P_TavikWrapper::checkValue(value, typeOf(map)->elementType);
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The helper receives two ways to build: make needs the type alone, and decodeMap also takes the
  // Python object that supplies the entries.
  return P_TavikValueContainer::construct<ValueMap, TypeMap>(
      type, args, kwargs, "type_map", P_Tavik_TypeMap_Type, "kqtavik.TypeMap", P_Tavik_ValueMap_Check,
      "P_Tavik_ValueMap.tp_new", [](const std::shared_ptr<TypeMap> &t) { return ValueMap::make(t); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeMap> &t) {
        return P_TavikDecoder::decodeMap(context, object, t);
      });
}

// Plain iteration walks the keys, as with a dict, and always with encoding on; keys() is the way
// to choose otherwise.
PyObject *tp_iter(PyObject *self) { return P_Tavik_ValueMapKeysIter_New(held(self), true); }

Py_ssize_t mp_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->size()); }

PyObject *mp_subscript(PyObject *self, PyObject *key) {
  try {
    const auto &map = held(self);
    // Conversion and lookup share one catch, so a key of the wrong type and an absent key both
    // surface as Python errors.
    return P_TavikWrapper::wrapValueOrEncode(map->at(checkKey(*map, key)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

int mp_ass_subscript(PyObject *self, PyObject *key, PyObject *value) {
  try {
    const auto &map = held(self);
    auto k = checkKey(*map, key);
    // The interpreter uses this one slot for both m[k] = v and del m[k], and a null value means
    // deletion. Deletion calls remove and not discard, so an absent key is an error.
    if (value == nullptr) {
      map->remove(k);
    } else {
      // Key and value are both converted before the map is touched, so a failed conversion leaves
      // it unchanged.
      map->set(k, checkElement(*map, value));
    }
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

int sq_contains(PyObject *self, PyObject *key) {
  try {
    const auto &map = held(self);
    // The slot answers 1, 0 or -1. A key that cannot be converted ends as -1 with an error set, so
    // in raises for it instead of answering False.
    return map->contains(checkKey(*map, key)) ? 1 : 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// m | other, and other | m when the left operand's own | gave up: the
// foreign operand is converted against the map's type and the two are
// merged in operand order, so the right operand's entries win.
PyObject *nb_or(PyObject *left, PyObject *right) {
  try {
    std::shared_ptr<ValueMap> result;
    if (P_Tavik_ValueMap_Check(left)) {
      const auto &map = held(left);
      auto other = P_TavikWrapper::checkMap(right, typeOf(*map));
      // The left map is copied first, because a | b must leave a as it was. For example {1: 'a'} |
      // {1: 'b', 2: 'c'} gives {1: 'b', 2: 'c'}.
      result = map->copy();
      result->update(other);
    } else {
      // The interpreter calls this slot only if one operand has this type, so with a foreign left
      // operand the map must be the right one.
      const auto &map = held(right);
      // A foreign operand converts into a new map: it can be the result.
      result = P_TavikWrapper::checkMap(left, typeOf(*map));
      result->update(map);
    }
    return P_Tavik_ValueMap_New(std::move(result));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *nb_inplace_or(PyObject *self, PyObject *other) {
  try {
    const auto &map = held(self);
    // The other operand is converted in full before the update starts, so an entry that does not
    // fit cannot leave the map half merged.
    map->update(P_TavikWrapper::checkMap(other, typeOf(*map)));
    // An in-place slot returns a new reference, which the interpreter assigns back to the name on
    // the left.
    Py_INCREF(self);
    return self;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "value", nullptr};
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &key, &value)) {
    return nullptr;
  }
  // Parsing guarantees a non-null value, so this call cannot fall into the deletion branch; None
  // is converted like any other value.
  if (mp_ass_subscript(self, key, value) < 0) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "encoded", nullptr};
  PyObject *key = nullptr;
  // The p format writes a C int, so a bool here would be overrun. The $ in the format makes
  // encoded keyword-only.
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$p", const_cast<Kwargs>(kws), &key, &encoded)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    // Does the same lookup as the subscript, but lets the caller choose the form of the result
    // through encoded.
    return P_TavikValueContainer::element(map->at(checkKey(*map, key)), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The value is converted even when the key is present; the result is None.
PyObject *tp_m_setdefault(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "value", nullptr};
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &key, &value)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    auto k = checkKey(*map, key);
    map->setDefault(k, checkElement(*map, value));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_update(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    // Takes the same path as |=, full conversion and then the merge, but answers None instead of
    // the map.
    map->update(P_TavikWrapper::checkMap(value, typeOf(*map)));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A default passed, None included, is converted against the element type.
PyObject *tp_m_get(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "default", nullptr};
  PyObject *key = nullptr;
  PyObject *fallback = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O", const_cast<Kwargs>(kws), &key, &fallback)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    auto k = checkKey(*map, key);
    // A null fallback means the argument was left out. So m.get(k) gives None for an absent key,
    // while m.get(k, None) first converts None and raises if the element type refuses it.
    auto value = map->get(k, fallback ? checkElement(*map, fallback) : nullptr);
    if (!value) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapValueOrEncode(value);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A default of None counts as none. With a default, an absent key (also in
// an empty map) answers the default; without one, an empty map raises the
// empty-container error and an absent key the key-not-found error.
PyObject *tp_m_pop(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "default", "encoded", nullptr};
  PyObject *key = nullptr;
  PyObject *fallback = nullptr;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O$p", const_cast<Kwargs>(kws), &key, &fallback,
                                   &encoded)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    auto k = checkKey(*map, key);
    std::shared_ptr<Tavik::Value> value;
    // Unlike get, None is not converted here: pop(k, None) behaves as pop(k) and raises when k is
    // absent. Another default is converted before pop runs, even if k is present, so a bad default
    // fails with nothing removed.
    if (fallback != nullptr && fallback != Py_None) {
      value = map->pop(k, checkElement(*map, fallback));
    } else {
      value = map->pop(k);
    }
    return P_TavikValueContainer::element(value, encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_popitem(PyObject *self, PyObject *) {
  try {
    // The pair goes out as a ValueTuple wrapper and not as a plain Python tuple.
    return P_Tavik_ValueTuple_New(held(self)->popItem());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_clear(PyObject *self, PyObject *) {
  held(self)->clear();
  Py_RETURN_NONE;
}

// remove, discard and contains: one key argument.
template <class Act> PyObject *withKey(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"key", nullptr};
  PyObject *key = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &key)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    // The action runs inside the try and gets a key that already has the map's key type, so the
    // lambdas below need no checks or handlers of their own.
    return act(*map, checkKey(*map, key));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_remove(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withKey(self, args, kwargs, [](ValueMap &map, const std::shared_ptr<Tavik::Value> &key) {
    // An absent key makes remove throw, which withKey translates; discard below accepts it
    // quietly.
    map.remove(key);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_discard(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withKey(self, args, kwargs, [](ValueMap &map, const std::shared_ptr<Tavik::Value> &key) {
    map.discard(key);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_contains(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withKey(self, args, kwargs, [](ValueMap &map, const std::shared_ptr<Tavik::Value> &key) {
    return P_TavikWrapper::wrapBool(map.contains(key));
  });
}

template <PyObject *(*New)(std::shared_ptr<ValueMap>, bool)>
PyObject *tp_m_iterate(PyObject *self, PyObject *args, PyObject *kwargs) {
  bool encoded = true;
  if (!P_TavikValueContainer::parseEncoded(args, kwargs, "|p", &encoded)) {
    return nullptr;
  }
  // Passing the pointer by value takes a count, so the iterator keeps the map alive even after its
  // wrapper is gone, as in iter(make_map().items()).
  return New(held(self), encoded);
}

template <bool Largest> PyObject *tp_m_bound(PyObject *self, PyObject *args, PyObject *kwargs) {
  bool encoded = true;
  if (!P_TavikValueContainer::parseEncoded(args, kwargs, "|p", &encoded)) {
    return nullptr;
  }
  try {
    const auto &map = held(self);
    // Both bounds are keys, so they go out through elementCopy, as in keys_next: changing a key in
    // place could break the order of the tree.
    return P_TavikValueContainer::elementCopy(Largest ? map->max() : map->min(), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The iterators' steps: the guard, the end, then the entry under the cursor.
// The cursor of the items iterator also keeps the last pair it handed out,
// to fill it again when nobody else holds it, as the interpreter's own dict
// iterators do: a conversion into a dict then makes no tuple per entry.
struct ItemsCursor : Cursor {
  using Cursor::Cursor;
  // The cursor is moved on its way into the iterator object. Clearing the source leaves one owner
  // of the pair; otherwise both destructors would release it.
  ItemsCursor(ItemsCursor &&other) noexcept : Cursor(std::move(other)), pair(other.pair) {
    other.pair = nullptr;
  }
  // Deleted because a plain assignment would overwrite a pair already held without releasing it.
  ItemsCursor &operator=(ItemsCursor &&) = delete;
  ~ItemsCursor() { Py_XDECREF(pair); }

  // An owned reference, null until items_next hands out its first pair.
  PyObject *pair = nullptr;
};

template <class R, const char *Message, class Make> PyObject *step(PyObject *self, Make &&make) {
  auto &cursor = P_TavikValueContainer::record<R>(self);
  // This must come before the position is read: removing or clearing entries can leave the tree
  // iterator pointing at a freed node, and even comparing it with end() would then be invalid.
  if (!cursor.unchanged(Message)) {
    return nullptr;
  }
  if (cursor.position == cursor.container->entries().end()) {
    // Null without an error set is how an iterator tells the interpreter that it is finished.
    return nullptr;
  }
  try {
    PyObject *result = make(cursor, *cursor.position);
    if (result != nullptr) {
      // The cursor moves on only after the entry was converted, so after a failure the next call
      // tries the same entry again instead of skipping it.
      ++cursor.position;
    }
    return result;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The messages are named arrays because a string literal cannot be a template argument, while the
// address of an object with static storage can.
constexpr char keysMessage[] = "size changed during iteration";
constexpr char valuesMessage[] = "Map changed size during iteration.";

PyObject *keys_next(PyObject *self) {
  return step<Cursor, keysMessage>(self, [](Cursor &cursor, const ValueMap::Entries::value_type &entry) {
    // Keys are copied on the way out, so a caller cannot reorder the tree by changing one;
    // values_next shares its values instead.
    return P_TavikValueContainer::elementCopy(entry.first, cursor.encoded);
  });
}

PyObject *items_next(PyObject *self) {
  return step<ItemsCursor, keysMessage>(
      self, [](ItemsCursor &cursor, const ValueMap::Entries::value_type &entry) -> PyObject * {
        // Both halves are built before the cached pair is touched. If the value fails, the holder
        // releases the key and the pair keeps its old content.
        P_TavikSRef key(P_TavikValueContainer::elementCopy(entry.first, cursor.encoded));
        if (!key) {
          return nullptr;
        }
        P_TavikSRef value(P_TavikValueContainer::element(ownValue(entry), cursor.encoded));
        if (!value) {
          return nullptr;
        }
        PyObject *pair = cursor.pair;
        // A count of 1 means that only the cursor holds the tuple, so refilling it cannot be
        // noticed. In for k, v in m.items() unpacking drops the caller's reference and the next
        // step reuses the pair; list(m.items()) keeps each one, so the count stays at 2 and a new
        // tuple is made.
        if (pair != nullptr && Py_REFCNT(pair) == 1) {
          // PyTuple_SET_ITEM does not release what it overwrites, so these holders take over the
          // old items. They let go at the end of the block, when the tuple is already complete, in
          // case a finalizer runs Python code.
          P_TavikSRef oldKey(PyTuple_GET_ITEM(pair, 0));
          P_TavikSRef oldValue(PyTuple_GET_ITEM(pair, 1));
          PyTuple_SET_ITEM(pair, 0, key.release());
          PyTuple_SET_ITEM(pair, 1, value.release());
          // The collector may have stopped tracking a tuple of plain items.
          if (!PyObject_GC_IsTracked(pair)) {
            // The new items may be containers even if the old ones were not; an untracked tuple
            // would hide a reference cycle from the collector.
            PyObject_GC_Track(pair);
          }
          // The count goes from 1 to 2: one reference stays with the cursor and one goes to the
          // caller.
          Py_INCREF(pair);
          return pair;
        }
        pair = PyTuple_New(2);
        if (pair == nullptr) {
          return nullptr;
        }
        PyTuple_SET_ITEM(pair, 0, key.release());
        PyTuple_SET_ITEM(pair, 1, value.release());
        // The macro stores the new tuple before it releases the old one, so code run by that
        // release does not find a dangling pointer in the cursor.
        Py_XSETREF(cursor.pair, pair);
        Py_INCREF(pair);
        return pair;
      });
}

PyObject *values_next(PyObject *self) {
  return step<Cursor, valuesMessage>(self, [](Cursor &cursor, const ValueMap::Entries::value_type &entry) {
    // The value is shared with the map, so a change made through a wrapper given out here shows in
    // the map.
    return P_TavikValueContainer::element(ownValue(entry), cursor.encoded);
  });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueMap),
    {"type_map", P_TavikValueContainer::tp_m_type<Tavik::ValueMap>, METH_NOARGS,
     "type_map($self)\n--\n\nReturn the type map<key_type, element_type>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueMap, ValueMap, "Return a map or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueMap),
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, key, value)\n--\n\nSet the value for a key."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, key, *, encoded=True)\n--\n\nReturn the value for a key."},
    {"setdefault", function(tp_m_setdefault), METH_VARARGS | METH_KEYWORDS,
     "setdefault($self, key, value)\n--\n\nInsert the value for the key if the key is not in the "
     "map.\nReturn "
     "the value for the key if the key is in the map, else default."},
    {"update", function(tp_m_update), METH_VARARGS | METH_KEYWORDS,
     "update($self, value)\n--\n\nfor k, v in other: self[key] = v."},
    {"get", function(tp_m_get), METH_VARARGS | METH_KEYWORDS,
     "get($self, key, default=None)\n--\n\nReturn the value associated with the key or default."},
    {"pop", function(tp_m_pop), METH_VARARGS | METH_KEYWORDS,
     "pop($self, key, default=None, *, encoded=True)\n--\n\nRemove the key and return the corresponding "
     "value.\nIf the key is not found, return the default if given; otherwise raise."},
    {"popitem", tp_m_popitem, METH_NOARGS,
     "popitem($self)\n--\n\nRemove and return a (key, value) pair as a 2-tuple.\nRaises error if the map is "
     "empty."},
    {"clear", tp_m_clear, METH_NOARGS, "clear($self)\n--\n\nRemove all items."},
    {"remove", function(tp_m_remove), METH_VARARGS | METH_KEYWORDS,
     "remove($self, key)\n--\n\nRemove the key or raises."},
    {"discard", function(tp_m_discard), METH_VARARGS | METH_KEYWORDS,
     "discard($self, key)\n--\n\nRemove the key if present."},
    {"empty", P_TavikValueContainer::tp_m_empty<Tavik::ValueMap>, METH_NOARGS,
     "empty($self)\n--\n\nReturn True if the container is empty."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueMap>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    {"items", function(tp_m_iterate<P_Tavik_ValueMapItemsIter_New>), METH_VARARGS | METH_KEYWORDS,
     "items($self, *, encoded=True)\n--\n\nReturn a MapItemsIter."},
    {"keys", function(tp_m_iterate<P_Tavik_ValueMapKeysIter_New>), METH_VARARGS | METH_KEYWORDS,
     "keys($self, *, encoded=True)\n--\n\nReturn a MapKeysIter."},
    {"values", function(tp_m_iterate<P_Tavik_ValueMapValuesIter_New>), METH_VARARGS | METH_KEYWORDS,
     "values($self, *, encoded=True)\n--\n\nReturn a MapValuesIter."},
    {"min", function(tp_m_bound<false>), METH_VARARGS | METH_KEYWORDS,
     "min($self, *, encoded=True)\n--\n\nReturn the min key."},
    {"max", function(tp_m_bound<true>), METH_VARARGS | METH_KEYWORDS,
     "max($self, *, encoded=True)\n--\n\nReturn the max key."},
    {"contains", function(tp_m_contains), METH_VARARGS | METH_KEYWORDS,
     "contains($self, key)\n--\n\nReturn True if the value is present."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "ValueMap(type_map [, initial_value])\n\nA class used to represent a value of type "
                      "map<key_type, element_type>.\nSeamless with a Python dict[object, object].\n\nOr use "
                      "Value.create(type_map [, initial_value]).";

// The general scalar slots come first and the mapping slots follow. Without Py_sq_contains, the in
// operator would fall back to walking the keys one by one.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueMap, tp_doc),
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_mp_length, reinterpret_cast<void *>(mp_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void *>(mp_ass_subscript)},
    {Py_sq_contains, reinterpret_cast<void *>(sq_contains)},
    {Py_nb_or, reinterpret_cast<void *>(nb_or)},
    {Py_nb_inplace_or, reinterpret_cast<void *>(nb_inplace_or)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueMap", sizeof(P_TavikShared<ValueMap>), 0, Py_TPFLAGS_DEFAULT, t_slots};

const char keys_doc[] = "Iterator for ValueMap keys.\n\nNote: Not directly instantiable.\n";
const char items_doc[] =
    "Iterator for ValueMap items (key-value pairs).\n\nNote: Not directly instantiable.\n";
const char values_doc[] = "Iterator for ValueMap values.\n\nNote: Not directly instantiable.\n";

// Each line defines a spec that the AddObject functions below register. The cursor type named here
// must be the one used by the matching next function and maker, since they all read the same
// memory; only the items iterator uses ItemsCursor.
P_TAVIK_VALUE_ITERATOR_SPEC(ValueMapKeysIter, Cursor, keys_doc, keys_next)
P_TAVIK_VALUE_ITERATOR_SPEC(ValueMapItemsIter, ItemsCursor, items_doc, items_next)
P_TAVIK_VALUE_ITERATOR_SPEC(ValueMapValuesIter, Cursor, values_doc, values_next)

template <class R>
PyObject *newIterator(PyTypeObject *type, const char *name, std::shared_ptr<ValueMap> map, bool encoded) {
  // The start is read before the map is moved. Inside the constructor call the order of the
  // arguments is not fixed, so the move could empty the pointer first.
  auto start = map->entries().begin();
  return P_TavikValueContainer::newIterator(type, name, R(std::move(map), start, encoded));
}

} // namespace P_Tavik_ValueMap

PyObject *P_Tavik_ValueMapKeysIter_New(std::shared_ptr<ValueMap> container, bool encoded) {
  return P_Tavik_ValueMap::newIterator<P_Tavik_ValueMap::Cursor>(
      P_Tavik_ValueMapKeysIter_Type, "kqtavik.ValueMapKeysIter", std::move(container), encoded);
}

PyObject *P_Tavik_ValueMapItemsIter_New(std::shared_ptr<ValueMap> container, bool encoded) {
  // Must build an ItemsCursor, because items_next reads the cached pair from the record.
  return P_Tavik_ValueMap::newIterator<P_Tavik_ValueMap::ItemsCursor>(
      P_Tavik_ValueMapItemsIter_Type, "kqtavik.ValueMapItemsIter", std::move(container), encoded);
}

PyObject *P_Tavik_ValueMapValuesIter_New(std::shared_ptr<ValueMap> container, bool encoded) {
  return P_Tavik_ValueMap::newIterator<P_Tavik_ValueMap::Cursor>(
      P_Tavik_ValueMapValuesIter_Type, "kqtavik.ValueMapValuesIter", std::move(container), encoded);
}

int P_Tavik_ValueMapKeysIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueMapKeysIter_Type, object);
}

int P_Tavik_ValueMapItemsIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueMapItemsIter_Type, object);
}

int P_Tavik_ValueMapValuesIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueMapValuesIter_Type, object);
}

// Registers the map alone. Iterating it also needs the key iterator type, and items() and values()
// need theirs, so the three functions below must have run by then.
bool P_Tavik_ValueMap_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueMap::t_spec, &P_Tavik_ValueMap_Type);
}

bool P_Tavik_ValueMapKeysIter_AddObject(PyObject *module) {
  // The spec comes from the macro lines above, and the pointer filled here is the one
  // P_Tavik_ValueMapKeysIter_New allocates from.
  return P_TavikType_Add(module, &P_Tavik_ValueMap::ValueMapKeysIter_spec, &P_Tavik_ValueMapKeysIter_Type);
}

bool P_Tavik_ValueMapItemsIter_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueMap::ValueMapItemsIter_spec, &P_Tavik_ValueMapItemsIter_Type);
}

bool P_Tavik_ValueMapValuesIter_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueMap::ValueMapValuesIter_spec,
                         &P_Tavik_ValueMapValuesIter_Type);
}
