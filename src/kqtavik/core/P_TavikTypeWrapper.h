/*
 * Gives Python wrappers of core types one set of functions for comparing, printing and identifying
 * them, plus a macro that builds a whole wrapper for a type held as a singleton. The wrapper
 * object carries no core pointer: its slots and methods fetch the singleton through core() at each
 * call and pass it to the functions declared here, so comparison depends on the core types and not
 * on which Python object is used. P_TAVIK_DEFINE_STATELESS starts the type pointer at null, and
 * the generated AddObject function passes its address, with the type spec, to P_TavikType_Add when
 * the module is set up.
 */
#pragma once

// What every type wrapper shares: comparison by type code then runtime id,
// the text forms with an optional namespace, and the methods type_code,
// runtime_id and type_name; and the family template of the nineteen wrappers
// of the types without parameters (P_TAVIK_PRIMITIVE_TYPE).

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_NameSpace.h"
#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <Python.h>

#include <memory>

// NotImplemented for an operand that is no type wrapper.
PyObject *P_TavikType_RichCompare(const std::shared_ptr<Tavik::Type> &type, PyObject *other, int op);

// The namespace of a "namespace" keyword argument: null when absent; false
// with TypeError set for an object that is no kqtavik.NameSpace (None included).
bool P_TavikType_NameSpaceArgument(PyObject *object, const Tavik::NameSpace **nameSpace);

// representation / description with the keyword-only "namespace".
PyObject *P_TavikType_Representation(const Tavik::Type &type, PyObject *args, PyObject *kwargs);
// Calling description() uses the plain text and description(namespace=ns) the text relative to ns,
// while a positional argument is refused with TypeError; kwargs may be null, as Python passes it
// when no keyword is given. A null return means a Python error is set. The macro's method table
// casts the three-argument methods through void (*)() to PyCFunction, and METH_VARARGS |
// METH_KEYWORDS is what makes Python call them with three arguments. The compiler cannot check a
// mismatch through those casts, so the method's parameters and its flags have to be changed
// together.
PyObject *P_TavikType_Description(const Tavik::Type &type, PyObject *args, PyObject *kwargs);
// The type is borrowed for the length of the call and no ownership is taken. That is why the macro
// can pass *core() directly: the temporary shared_ptr returned by core() lives until the end of
// the full expression, which includes this call, but a reference kept for later would need a
// shared_ptr of its own. The type code is also the first key of the ordering in
// P_TavikType_RichCompare, so types with different codes sort by code alone and their runtime ids
// are not looked at. The generated method is METH_NOARGS, so it ignores both of its parameters and
// works from the singleton.
PyObject *P_TavikType_TypeCode(const Tavik::Type &type);
// Returns null with a Python error set if wrapping the id throws, because a C++ exception must not
// travel through the interpreter's C frames. The id breaks ties in comparison between distinct
// types of equal type code. The macro's type_name has no function here because it reads typeName
// from Core, not from Tavik::Type: it casts core() back with static_pointer_cast, which is
// unchecked and holds because core() returns Core::Instance(). Core must therefore derive from
// Tavik::Type and have a typeName. TypeNameDoc must be a string literal, since it is joined to the
// signature text before it.
PyObject *P_TavikType_RuntimeId(const Tavik::Type &type);

// The nineteen wrappers of the types without parameters share one body; each
// file P_Tavik_<X>.cpp instantiates it for its core singleton.
#define P_TAVIK_PRIMITIVE_TYPE(X, Core, TypeNameDoc, ClassDoc)                                               \
  P_TAVIK_DEFINE_STATELESS(X)                                                                                \
  namespace P_Tavik_##X {                                                                                    \
    std::shared_ptr<Tavik::Type> core() { return Core::Instance(); }                                         \
    PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) { return type->tp_alloc(type, 0); }         \
    PyObject *tp_repr(PyObject *) {                                                                          \
      try {                                                                                                  \
        return P_TavikWrapper::wrapString(core()->representation());                                         \
      } catch (...) {                                                                                        \
        P_TavikError_Raise();                                                                                \
        return nullptr;                                                                                      \
      }                                                                                                      \
    }                                                                                                        \
    PyObject *tp_richcompare(PyObject *, PyObject *other, int op) {                                          \
      return P_TavikType_RichCompare(core(), other, op);                                                     \
    }                                                                                                        \
    PyDoc_STRVAR(tp_m_type_code_doc, "type_code($self)\n--\n\nReturn the type code.");                       \
    PyObject *tp_m_type_code(PyObject *, PyObject *) { return P_TavikType_TypeCode(*core()); }               \
    PyDoc_STRVAR(tp_m_runtime_id_doc, "runtime_id($self)\n--\n\nReturn the uuid assigned by the runtime.");  \
    PyObject *tp_m_runtime_id(PyObject *, PyObject *) { return P_TavikType_RuntimeId(*core()); }             \
    PyDoc_STRVAR(tp_m_representation_doc,                                                                    \
                 "representation($self, *, namespace=None)\n--\n\nReturn the representation.");              \
    PyObject *tp_m_representation(PyObject *, PyObject *args, PyObject *kwargs) {                            \
      return P_TavikType_Representation(*core(), args, kwargs);                                              \
    }                                                                                                        \
    PyDoc_STRVAR(tp_m_description_doc,                                                                       \
                 "description($self, *, namespace=None)\n--\n\nReturn the description.");                    \
    PyObject *tp_m_description(PyObject *, PyObject *args, PyObject *kwargs) {                               \
      return P_TavikType_Description(*core(), args, kwargs);                                                 \
    }                                                                                                        \
    PyDoc_STRVAR(tp_m_type_name_doc, "type_name($self)\n--\n\n" TypeNameDoc);                                \
    PyObject *tp_m_type_name(PyObject *, PyObject *) {                                                       \
      try {                                                                                                  \
        return P_TavikWrapper::wrapTypeName(std::static_pointer_cast<Core>(core())->typeName);               \
      } catch (...) {                                                                                        \
        P_TavikError_Raise();                                                                                \
        return nullptr;                                                                                      \
      }                                                                                                      \
    }                                                                                                        \
    PyMethodDef tp_methods[] = {                                                                             \
        {"type_code", tp_m_type_code, METH_NOARGS, tp_m_type_code_doc},                                      \
        {"runtime_id", tp_m_runtime_id, METH_NOARGS, tp_m_runtime_id_doc},                                   \
        {"representation", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(tp_m_representation)), \
         METH_VARARGS | METH_KEYWORDS, tp_m_representation_doc},                                             \
        {"description", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(tp_m_description)),       \
         METH_VARARGS | METH_KEYWORDS, tp_m_description_doc},                                                \
        {"type_name", tp_m_type_name, METH_NOARGS, tp_m_type_name_doc},                                      \
        {nullptr, nullptr, 0, nullptr},                                                                      \
    };                                                                                                       \
    PyDoc_STRVAR(tp_doc, ClassDoc);                                                                          \
    PyType_Slot t_slots[] = {                                                                                \
        {Py_tp_doc, const_cast<char *>(tp_doc)},                                                             \
        {Py_tp_new, reinterpret_cast<void *>(tp_new)},                                                       \
        {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},                                 \
        {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},                                                     \
        {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},                                       \
        {Py_tp_methods, tp_methods},                                                                         \
        {0, nullptr},                                                                                        \
    };                                                                                                       \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikStateless), 0, Py_TPFLAGS_DEFAULT, t_slots};          \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }
