/*
 * Supplies the templates and macros from which a constructed type wrapper is assembled. A
 * constructor unwraps its Python arguments to core types, then construct builds the core type and
 * stores a shared pointer to it in a new Python object. The slots and methods read that pointer
 * back through held and pass it to the common type functions. The macros at the end turn these
 * templates into method entries, a type spec and the function that registers the type.
 */
#pragma once

// What the ten constructed type wrappers share (vec, mat, tuple, optional,
// vector, set, map, xarray, variant, key): a shared core type, the text
// methods, comparison by type code then runtime id, unhashable objects and a
// static down-cast.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypeWrapper.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Type.h"

#include <Python.h>

#include <memory>
#include <vector>

namespace P_TavikTypeConstructed {

using Kwargs = char **;

// The detour through void (*)() lets a three-parameter handler sit in a PyCFunction field without
// a cast warning. The entry must carry METH_KEYWORDS, since the interpreter picks the call
// signature from the flags alone.
template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Returns a reference to the pointer stored in the object, without a new share: it is valid only
// while self is alive.
template <class T> const std::shared_ptr<T> &held(PyObject *self) { return P_TavikShared_Get<T>(self); }

// A new instance of type over the core type that make() builds; core errors
// are translated.
template <class T, class Make> PyObject *construct(PyTypeObject *type, Make &&make) {
  // The core type is made before the Python object, so an exception from make leaves nothing to
  // release.
  try {
    std::shared_ptr<T> core = make();
    PyObject *self = type->tp_alloc(type, 0);
    if (self == nullptr) {
      return nullptr;
    }
    auto *object = reinterpret_cast<P_TavikShared<T> *>(self);
    // With nothrow a failed allocation shows up as null, and self can be released before
    // MemoryError is set. A throwing new would jump to the handler below with self still owned.
    object->holder = new (std::nothrow) std::shared_ptr<T>(std::move(core));
    if (object->holder == nullptr) {
      Py_DECREF(self);
      return PyErr_NoMemory();
    }
    return self;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// tp_new of the wrappers whose constructor takes one argument, element_type:
// a new instance over T::make(element).
template <class T> PyObject *newOfElement(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The format O yields a borrowed reference, so object needs no release on either path.
  static const char *kws[] = {"element_type", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  auto element = P_TavikWrapper::unwrapTypeOrPyErr(object);
  if (!element) {
    return nullptr;
  }
  // The lambda captures element by reference, which holds because construct calls it before
  // returning.
  return construct<T>(type, [&] { return T::make(element); });
}

// The wrapper of a type the core type holds.
inline PyObject *wrap(const std::shared_ptr<Tavik::Type> &type) {
  try {
    return P_TavikWrapper::wrapType(type);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A new list of one new wrapper per item, made by wrap (null on failure).
template <class T, class Wrap> PyObject *listOf(const std::vector<std::shared_ptr<T>> &items, Wrap &&wrap) {
  // A new list has null slots until they are filled, so it must not reach other Python code before
  // the loop ends.
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (list == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject *item = wrap(items[i]);
    if (item == nullptr) {
      // Releasing the list also releases the wrappers already put in it; slots not yet filled are
      // null and are skipped.
      Py_DECREF(list);
      return nullptr;
    }
    // The macro takes over the reference to item, so there is no release here.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// The items of a sequence as core types, in order; false with the Python error set.
bool typesOf(PyObject *sequence, std::vector<std::shared_ptr<Tavik::Type>> &types);

// Backs repr() with the core representation and no options; the representation method below is the
// one that accepts arguments.
template <class T> PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(held<T>(self)->representation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Hands over other unchecked, along with the operator code op (Py_EQ, Py_LT and so on), so the
// handling of foreign objects lies in P_TavikType_RichCompare.
template <class T> PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  return P_TavikType_RichCompare(held<T>(self), other, op);
}

template <class T> PyObject *tp_m_type_code(PyObject *self, PyObject *) {
  return P_TavikType_TypeCode(*held<T>(self));
}

template <class T> PyObject *tp_m_runtime_id(PyObject *self, PyObject *) {
  return P_TavikType_RuntimeId(*held<T>(self));
}

// Passes the raw arguments on, so the namespace keyword is parsed in one place for the wrappers.
template <class T> PyObject *tp_m_representation(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikType_Representation(*held<T>(self), args, kwargs);
}

template <class T> PyObject *tp_m_description(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikType_Description(*held<T>(self), args, kwargs);
}

// New is a template argument, so the instantiation stays a plain function that can go in a method
// table. As the entry is static, the first parameter carries no instance and is ignored.
template <class T, PyObject *(*New)(std::shared_ptr<T>)>
PyObject *tp_m_cast(PyObject *, PyObject *args, PyObject *kwargs) {
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  try {
    // The result of T::cast goes straight to New; an exception from either one becomes a Python
    // error.
    return New(T::cast(type));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikTypeConstructed

// Expands to four entries with no comma after the last, so the user writes one before the next
// entry or the closing null entry.
#define P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(T)                                                             \
  {"type_code", P_TavikTypeConstructed::tp_m_type_code<T>, METH_NOARGS,                                      \
   "type_code($self)\n--\n\nReturn the type code."},                                                         \
      {"runtime_id", P_TavikTypeConstructed::tp_m_runtime_id<T>, METH_NOARGS,                                \
       "runtime_id($self)\n--\n\nReturn the uuid assigned by the runtime."},                                 \
      {"representation", P_TavikTypeConstructed::function(P_TavikTypeConstructed::tp_m_representation<T>),   \
       METH_VARARGS | METH_KEYWORDS,                                                                         \
       "representation($self, *, namespace=None)\n--\n\nReturn the representation."},                        \
  {                                                                                                          \
    "description", P_TavikTypeConstructed::function(P_TavikTypeConstructed::tp_m_description<T>),            \
        METH_VARARGS | METH_KEYWORDS, "description($self, *, namespace=None)\n--\n\nReturn the description." \
  }

// Pastes X into P_Tavik_X_New, which must be declared before use and take a shared pointer to T.
#define P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(T, X, Doc)                                                      \
  {                                                                                                          \
    "cast", P_TavikTypeConstructed::function(P_TavikTypeConstructed::tp_m_cast<T, P_Tavik_##X##_New>),       \
        METH_VARARGS | METH_KEYWORDS | METH_STATIC, "cast(type)\n--\n\n" Doc                                 \
  }

// An accessor method without arguments: body is an expression of `type`, the held core type.
#define P_TAVIK_TYPE_ACCESSOR(Name, T, Doc, Body)                                                            \
  {                                                                                                          \
    Name,                                                                                                    \
        [](PyObject *self, PyObject *) -> PyObject * {                                                       \
          const auto &type = P_TavikTypeConstructed::held<T>(self);                                          \
          return Body;                                                                                       \
        },                                                                                                   \
        METH_NOARGS, Doc                                                                                     \
  }

// Use it inside namespace P_Tavik_X, after tp_new and tp_methods, which it picks up by name. It
// closes that namespace itself, ahead of P_Tavik_X_AddObject, so the user must not write a closing
// brace. P_Tavik_X_Type has to exist at global scope.
#define P_TAVIK_TYPE_CONSTRUCTED_SPEC(X, T, ClassDoc)                                                        \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(ClassDoc)},                                                             \
      {Py_tp_new, reinterpret_cast<void *>(tp_new)},                                                         \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<T>)},                                   \
      {Py_tp_repr, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_repr<T>)},                            \
      {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_richcompare<T>)},              \
      {Py_tp_methods, tp_methods},                                                                           \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<T>), 0, Py_TPFLAGS_DEFAULT, t_slots};            \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }
