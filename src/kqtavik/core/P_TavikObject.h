#pragma once

// The layouts every wrapper type shares, and the generic parts of the
// P_Tavik_<X>_New / _Check / tp_dealloc functions of each type file. A
// tp_dealloc whose object held the last share of a file sink flushes it, once
// the object is gone (P_TavikStreamReleases).
//
// A type whose registration failed, or whose type file is not part of the
// module, has a null type object: its _Check answers false and its _New raises
// RuntimeError "kqtavik.<X> is not available". No function here touches a null
// type object.

#include "P_TavikStreamReleases.h"

#include <Python.h>

#include <memory>
#include <utility>

// A shared wrapper: one heap std::shared_ptr to the core object.
template <class T> struct P_TavikShared { PyObject_HEAD std::shared_ptr<T> *holder; };

// A copy wrapper: a heap copy of a small value.
template <class T> struct P_TavikCopy { PyObject_HEAD T *holder; };

// A stateless wrapper: the header only.
struct P_TavikStateless {
  PyObject_HEAD
};

// Raises RuntimeError "<name> is not available" and answers null.
PyObject *P_TavikType_NotAvailable(const char *name);

// Raises ContainerErrors::unexpectedNullValue (context: the type's name) as
// kqtavik.TavikError and answers null: no wrapper holds nothing.
PyObject *P_TavikType_NullValue(const char *name);

// The interpreter's instance test against a type object that may be null.
inline int P_TavikType_Check(PyTypeObject *type, PyObject *object) {
  return type != nullptr && PyObject_TypeCheck(object, type);
}

// A fresh instance of type (the constructor slot is not called) holding object.
template <class T>
PyObject *P_TavikShared_New(PyTypeObject *type, const char *name, std::shared_ptr<T> object) {
  if (type == nullptr) {
    return P_TavikType_NotAvailable(name);
  }
  if (!object) {
    return P_TavikType_NullValue(name);
  }
  auto *self = PyObject_New(P_TavikShared<T>, type);
  if (self == nullptr) {
    return nullptr;
  }
  self->holder = new (std::nothrow) std::shared_ptr<T>(std::move(object));
  if (self->holder == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject *>(self);
}

template <class T> PyObject *P_TavikCopy_New(PyTypeObject *type, const char *name, const T &value) {
  if (type == nullptr) {
    return P_TavikType_NotAvailable(name);
  }
  auto *self = PyObject_New(P_TavikCopy<T>, type);
  if (self == nullptr) {
    return nullptr;
  }
  self->holder = new (std::nothrow) T(value);
  if (self->holder == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject *>(self);
}

PyObject *P_TavikStateless_New(PyTypeObject *type, const char *name);

// A method of any C signature as the PyCFunction that PyMethodDef holds.
template <class F> PyCFunction P_TavikFunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// A constructor's new instance (through tp_alloc) holding object or a copy of
// value; null with MemoryError.
template <class T> PyObject *P_TavikShared_Allocate(PyTypeObject *type, std::shared_ptr<T> object) {
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr) {
    return nullptr;
  }
  auto *wrapper = reinterpret_cast<P_TavikShared<T> *>(self);
  wrapper->holder = new (std::nothrow) std::shared_ptr<T>(std::move(object));
  if (wrapper->holder == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return self;
}

template <class T> PyObject *P_TavikCopy_Allocate(PyTypeObject *type, T value) {
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr) {
    return nullptr;
  }
  auto *wrapper = reinterpret_cast<P_TavikCopy<T> *>(self);
  wrapper->holder = new (std::nothrow) T(std::move(value));
  if (wrapper->holder == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return self;
}

// The core object of a shared wrapper; the caller has checked the type.
template <class T> const std::shared_ptr<T> &P_TavikShared_Get(PyObject *object) {
  return *reinterpret_cast<P_TavikShared<T> *>(object)->holder;
}

template <class T> const T &P_TavikCopy_Get(PyObject *object) {
  return *reinterpret_cast<P_TavikCopy<T> *>(object)->holder;
}

// The deallocators: release the holder, free the object and drop the
// reference that a heap type's instances hold on it.
template <class T> void P_TavikShared_Dealloc(PyObject *object) {
  auto *self = reinterpret_cast<P_TavikShared<T> *>(object);
  delete self->holder;
  self->holder = nullptr;
  PyTypeObject *type = Py_TYPE(object);
  type->tp_free(object);
  P_TavikStreamReleases::flushDeferred(reinterpret_cast<PyObject *>(type));
  Py_DECREF(type);
}

template <class T> void P_TavikCopy_Dealloc(PyObject *object) {
  auto *self = reinterpret_cast<P_TavikCopy<T> *>(object);
  delete self->holder;
  self->holder = nullptr;
  PyTypeObject *type = Py_TYPE(object);
  type->tp_free(object);
  P_TavikStreamReleases::flushDeferred(reinterpret_cast<PyObject *>(type));
  Py_DECREF(type);
}

void P_TavikStateless_Dealloc(PyObject *object);

// The registrar's common part: creates the heap type from its type description bound to the
// module, stores it in *type (null when creation failed) and adds it to the
// module under its short name.
bool P_TavikType_Add(PyObject *module, PyType_Spec *spec, PyTypeObject **type);
