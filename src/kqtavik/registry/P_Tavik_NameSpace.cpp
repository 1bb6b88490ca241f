// kqtavik.NameSpace: the identity of a namespace of user types, a uuid and a
// name; ordered, compared and hashed by the uuid alone.

#include "P_TavikRegistry.h"

#include "Tavik_NameSpace.h"
#include "Tavik_StringHelper.h"
#include "Tavik_ValueIdentifier.h"

// Makes Tavik::NameSpace a Python type. Construction from Python enters at tp_new, which checks
// the name and the uuid before it allocates anything; the other slots read the C++ object through
// held(). P_Tavik_NameSpace_AddObject registers the type, then attaches the global namespace to
// it.
P_TAVIK_DEFINE_COPY(NameSpace, Tavik::NameSpace)

namespace P_Tavik_NameSpace {

using Tavik::NameSpace;

const NameSpace &held(PyObject *self) { return P_TavikCopy_Get<NameSpace>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"uuid", "name", nullptr};
  PyObject *uuid = nullptr;
  const char *name = nullptr;
  // "O!" rejects an object of another type with a TypeError, which the cast to ValueUUId below
  // relies on.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!s", const_cast<char **>(kws), P_Tavik_ValueUUId_Type,
                                   &uuid, &name)) {
    return nullptr;
  }
  if (!Tavik::StringHelper::isValidIdentifier(name)) {
    PyErr_Format(PyExc_RuntimeError, "the identifier '%s' is not a valid for a namespace.", name);
    return nullptr;
  }
  const Tavik::UUId &id = P_TavikShared_Get<Tavik::ValueUUId>(uuid)->value;
  if (!id.isValid()) {
    PyErr_SetString(PyExc_RuntimeError, "the uuid of the namespace is invalid.");
    return nullptr;
  }
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr) {
    return nullptr;
  }
  auto *object = reinterpret_cast<P_TavikCopy<NameSpace> *>(self);
  object->holder = new (std::nothrow) NameSpace(id, name);
  if (object->holder == nullptr) {
    // Releasing self runs P_TavikCopy_Dealloc with a null holder.
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return self;
}

PyObject *tp_repr(PyObject *self) {
  // String concatenation can throw, and a C++ exception must not pass through the interpreter's C
  // frames. A name "Foo" gives "Foo::".
  try {
    return P_TavikWrapper::wrapString(held(self).name + "::");
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A type that defines tp_richcompare without tp_hash becomes unhashable in Python.
Py_hash_t tp_hash(PyObject *self) { return P_TavikWrapper::hash(held(self).hash()); }

PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  if (!P_Tavik_NameSpace_Check(other)) {
    // Lets Python try the other operand: == then falls back to identity, and < raises TypeError.
    Py_RETURN_NOTIMPLEMENTED;
  }
  return P_TavikRegistry::compare(held(self), held(other), op);
}

// In these expressions held is the C++ object, not the function above.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("uuid", P_TavikCopy_Get, NameSpace, "Return the uuid.",
                              P_TavikWrapper::wrapUUId(held.uuid)),
    P_TAVIK_REGISTRY_ACCESSOR("name", P_TavikCopy_Get, NameSpace, "Return the name.",
                              P_TavikWrapper::wrapString(held.name)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "NameSpace(uuid, name)\n--\n\nA class used to describe a namespace.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<NameSpace>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_hash, reinterpret_cast<void *>(tp_hash)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.NameSpace", sizeof(P_TavikCopy<NameSpace>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_NameSpace

bool P_Tavik_NameSpace_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_NameSpace::t_spec, &P_Tavik_NameSpace_Type)) {
    return false;
  }
  PyObject *global = P_Tavik_NameSpace_New(Tavik::NameSpace::Global());
  if (global == nullptr) {
    return false;
  }
  // The type must exist by now. Setting the attribute takes its own reference, so ours is dropped
  // whether or not it succeeds.
  const int status =
      PyObject_SetAttrString(reinterpret_cast<PyObject *>(P_Tavik_NameSpace_Type), "GLOBAL", global);
  Py_DECREF(global);
  return status == 0;
}
