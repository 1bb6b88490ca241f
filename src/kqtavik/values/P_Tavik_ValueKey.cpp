// kqtavik.ValueKey: the key of one instance, seen through a key type; made
// only by create, by the conversions and by the rest of the system.

#include "P_TavikValueScalar.h"

#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueKey.h"

// Binds keys to Python: comparison, accessors, conversions to other key types, and two static
// functions that list related keys or create a new one. Nearly every method passes a small lambda
// to guarded, which fetches the core key and turns C++ exceptions into Python errors; methods with
// one typed argument go through withArgument first. Conversions wrap the key that the core returns
// and do not assign to the one they are called on. The type has no constructor, so Python code
// starts from create.
P_TAVIK_DEFINE_SHARED(ValueKey, Tavik::ValueKey)

namespace P_Tavik_ValueKey {

using Key = Tavik::ValueKey;

// Returns a reference into the wrapper, without taking a count. It is valid only while the wrapper
// lives; code that stores the key must copy the pointer.
const std::shared_ptr<Key> &key(PyObject *self) { return P_TavikShared_Get<Key>(self); }

// Keys compare only with keys: anything else is left to the other operand.
PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  if (!P_Tavik_ValueKey_Check(other)) {
    // Python then tries the reflected operation. If that gives up too, == falls back to identity
    // and < raises TypeError.
    Py_RETURN_NOTIMPLEMENTED;
  }
  try {
    const auto &left = key(self);
    const auto &right = key(other);
    bool result = false;
    // compare answers 0 for less and 2 for greater; any other answer satisfies both <= and >=.
    // With 0, for example, < and <= are true while > and >= are false. Equality asks equal
    // instead, so the two core functions must agree.
    switch (op) {
    case Py_EQ: result = left->equal(right); break;
    case Py_NE: result = !left->equal(right); break;
    case Py_LT: result = left->compare(right) == 0; break;
    case Py_LE: result = left->compare(right) != 2; break;
    case Py_GT: result = left->compare(right) == 2; break;
    case Py_GE: result = left->compare(right) != 0; break;
    }
    return PyBool_FromLong(result);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// body(key) under the boundary translation.
template <class Body> PyObject *guarded(PyObject *self, Body &&body) {
  try {
    // A null result with a Python error already set passes through unchanged; the catch below
    // deals with C++ exceptions alone.
    return body(key(self));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_instance_id(PyObject *self, PyObject *) {
  // The core call and the wrapping both happen inside the lambda, so a throw from either is
  // translated.
  return guarded(self, [](const auto &k) { return P_TavikWrapper::wrapUUId(k->instanceId); });
}
PyObject *tp_m_type_concept(PyObject *self, PyObject *) {
  return guarded(self, [](const auto &k) { return P_TavikWrapper::wrapType(k->typeConcept); });
}
PyObject *tp_m_type_key(PyObject *self, PyObject *) {
  // The key type is a field of its own beside typeConcept: the first says how the key is seen, the
  // second which concept it carries.
  return guarded(self, [](const auto &k) { return P_TavikWrapper::wrapType(k->typeKey); });
}
PyObject *tp_m_detail_representation(PyObject *self, PyObject *) {
  return guarded(self, [](const auto &k) { return P_TavikWrapper::wrapString(k->detailRepresentation()); });
}
PyObject *tp_m_detail_type_representation(PyObject *self, PyObject *) {
  return guarded(self,
                 [](const auto &k) { return P_TavikWrapper::wrapString(k->detailTypeRepresentation()); });
}
PyObject *tp_m_has_parent_key(PyObject *self, PyObject *) {
  // Lets a caller test for a parent before to_parent_key, which is documented to raise when there
  // is none.
  return guarded(self, [](const auto &k) { return PyBool_FromLong(k->hasParentKey()); });
}
PyObject *tp_m_to_parent_key(PyObject *self, PyObject *) {
  return guarded(self, [](const auto &k) { return P_Tavik_ValueKey_New(k->toParentKey()); });
}
PyObject *tp_m_to_concept_key(PyObject *self, PyObject *) {
  return guarded(self, [](const auto &k) { return P_Tavik_ValueKey_New(k->toConceptKey()); });
}
PyObject *tp_m_to_any_concept_key(PyObject *self, PyObject *) {
  return guarded(self, [](const auto &k) { return P_Tavik_ValueKey_New(k->toAnyConcept()); });
}

// One "O!" argument of the given wrapper type, handed to body as its core object.
template <class T, class Body>
PyObject *withArgument(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword,
                       PyTypeObject *type, Body &&body) {
  // This array cannot be static as in the other parsers, because the keyword is a parameter and
  // differs between callers.
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  // The type check here is what makes the cast to T valid. T and type must name the same wrapper:
  // a mismatch would compile and then read one core object as another.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), type, &object)) {
    return nullptr;
  }
  const auto &argument = P_TavikShared_Get<T>(object);
  // Capturing by reference works because guarded runs the lambda before it returns, while the
  // arguments still keep the wrapped object alive.
  return guarded(self, [&](const auto &k) { return body(k, argument); });
}

PyObject *tp_m_to_club_key(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withArgument<Tavik::TypeClub>(
      self, args, kwargs, "type_club", P_Tavik_TypeClub_Type,
      [](const auto &k, const auto &club) { return P_Tavik_ValueKey_New(k->toClubKey(club)); });
}
PyObject *tp_m_is_member(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The trailing underscore in concept_ keeps the name apart from concept, a keyword since C++20.
  return withArgument<Tavik::TypeConcept>(
      self, args, kwargs, "target_concept", P_Tavik_TypeConcept_Type,
      [](const auto &k, const auto &concept_) { return PyBool_FromLong(k->isMember(concept_)); });
}
PyObject *tp_m_to_member_key(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withArgument<Tavik::TypeConcept>(
      self, args, kwargs, "target_concept", P_Tavik_TypeConcept_Type,
      [](const auto &k, const auto &concept_) { return P_Tavik_ValueKey_New(k->toMemberKey(concept_)); });
}
PyObject *tp_m_to_key(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withArgument<Tavik::TypeKey>(
      self, args, kwargs, "type_key", P_Tavik_TypeKey_Type,
      [](const auto &k, const auto &typeKey) { return P_Tavik_ValueKey_New(k->toKey(typeKey)); });
}

PyObject *m_keys(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), P_Tavik_ValueKey_Type,
                                   &object)) {
    return nullptr;
  }
  // The function is static, so the key to work on is the parsed argument and not self. The type
  // check above lets guarded read it as a key.
  return guarded(object, [](const auto &k) {
    auto keys = Key::keys(k);
    // The list starts with its full length and null slots, which must all be filled before Python
    // code sees it.
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(keys.size()));
    if (list == nullptr) {
      // Returning the null list, and casting the nullptr further down, keeps every return of the
      // lambda at PyObject *, as return type deduction needs.
      return list;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      // The vector is local, so each key can be moved out of it instead of taking another count.
      PyObject *item = P_Tavik_ValueKey_New(std::move(keys[i]));
      if (item == nullptr) {
        // Dropping the list also releases the items placed so far; the slots still null are
        // skipped.
        Py_DECREF(list);
        return static_cast<PyObject *>(nullptr);
      }
      // The macro takes over the reference to item, so there is no decrement on success.
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
  });
}

// A new random instance id unless one is given (an explicit None counts as none).
PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_concept", "instance_id", nullptr};
  PyObject *conceptObject = nullptr;
  PyObject *idObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|O", const_cast<char **>(kws), P_Tavik_TypeConcept_Type,
                                   &conceptObject, &idObject)) {
    return nullptr;
  }
  try {
    const auto &concept_ = P_TavikShared_Get<Tavik::TypeConcept>(conceptObject);
    // The key type is made from the same concept that is passed on below, so a created key is seen
    // through its own concept.
    auto typeKey = Tavik::TypeKey::make(concept_);
    // The conditional generates an id only when none was given. A given id is checked inside the
    // try, so a wrong object becomes a Python error.
    const Tavik::UUId id = idObject == nullptr || idObject == Py_None ? Tavik::UUId::create()
                                                                      : P_TavikWrapper::checkUUId(idObject);
    return P_Tavik_ValueKey_New(Key::make(typeKey, concept_, id));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(Key),
    {"instance_id", tp_m_instance_id, METH_NOARGS,
     "instance_id($self)\n--\n\nReturn the uuid of the instance."},
    {"type_concept", tp_m_type_concept, METH_NOARGS,
     "type_concept($self)\n--\n\nReturn the type of the concept."},
    {"type_key", tp_m_type_key, METH_NOARGS, "type_key($self)\n--\n\nReturn the TypeKey."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(Key, ValueKey, "Return a key or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(Key),
    {"detail_representation", tp_m_detail_representation, METH_NOARGS,
     "detail_representation($self)\n--\n\nReturn a detailed representation."},
    {"detail_type_representation", tp_m_detail_type_representation, METH_NOARGS,
     "detail_type_representation($self)\n--\n\nReturn the detail type representation."},
    {"has_parent_key", tp_m_has_parent_key, METH_NOARGS,
     "has_parent_key($self)\n--\n\nReturn True if a parent key is available."},
    {"to_parent_key", tp_m_to_parent_key, METH_NOARGS,
     "to_parent_key($self)\n--\n\nReturn a key<parent_concept> or raise."},
    {"to_concept_key", tp_m_to_concept_key, METH_NOARGS,
     "to_concept_key($self)\n--\n\nReturn a key<type_concept>."},
    {"to_club_key", P_TavikValueScalar::function(tp_m_to_club_key), METH_VARARGS | METH_KEYWORDS,
     "to_club_key($self, type_club)\n--\n\nReturn a key<type_club> or raise."},
    {"to_any_concept_key", tp_m_to_any_concept_key, METH_NOARGS,
     "to_any_concept_key($self)\n--\n\nReturn an key<any_concept>."},
    {"is_member", P_TavikValueScalar::function(tp_m_is_member), METH_VARARGS | METH_KEYWORDS,
     "is_member($self, target_concept)\n--\n\nReturn True if target_concept is a member."},
    {"to_member_key", P_TavikValueScalar::function(tp_m_to_member_key), METH_VARARGS | METH_KEYWORDS,
     "to_member_key($self, target_concept)\n--\n\nReturn a key<target_concept> or raise."},
    {"to_key", P_TavikValueScalar::function(tp_m_to_key), METH_VARARGS | METH_KEYWORDS,
     "to_key($self, type_key)\n--\n\nReturn a key<type_key> or raise."},
    {"keys", P_TavikValueScalar::function(m_keys), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "keys(key)\n--\n\nReturn the list of hierarchical keys."},
    {"create", P_TavikValueScalar::function(m_create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(type_concept, instance_id=None)\n--\n\nReturn a new key with the instance_id or a "
     "generated one if not specified."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a value of type key<element_type>. Use the static\nfactory "
                      "method create(...).\n\nNote: Not directly instantiable.\n";

// The slots are spelled out and have no Py_tp_new entry. Hash and comparison belong together: keys
// that compare equal must hash equal, or dict and set lookups miss them, so a change to one needs
// a look at the other.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Key>)},
    {Py_tp_hash, reinterpret_cast<void *>(P_TavikValueScalar::tp_hash<Key>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikValueScalar::tp_repr<Key>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The flag makes calling the type raise TypeError. Without it, the type would inherit object's
// constructor and could produce a wrapper around no key.
PyType_Spec t_spec = {"kqtavik.ValueKey", sizeof(P_TavikShared<Key>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_ValueKey

bool P_Tavik_ValueKey_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueKey::t_spec, &P_Tavik_ValueKey_Type);
}
