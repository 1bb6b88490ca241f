// kqtavik.FunctionPoolFunctions: the functions of a pool by name, as
// attributes and as subscripts.

#include "P_TavikNamedCollection.h"
#include "P_TavikRegistry.h"

#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"

#include <string>
#include <vector>

// Presents the functions of a pool as attributes, subscripts, a length and a dir listing.
// Attribute and subscript access share one finder, so the two spellings reach the same function by
// name. The object holds the pool itself and asks it on each access instead of keeping a list of
// its own.
P_TAVIK_DEFINE_SHARED(FunctionPoolFunctions, const Tavik::FunctionPool)

namespace P_Tavik_FunctionPoolFunctions {

using P_TavikRegistry::guard;
using Tavik::FunctionPool;

const FunctionPool &held(PyObject *self) { return *P_TavikShared_Get<const FunctionPool>(self); }

// This slot returns a number, not an object, so exceptions are caught by hand: -1 with a Python
// error set is how a length slot reports failure. It also decides truth, so a view over an empty
// pool is false.
Py_ssize_t sq_length(PyObject *self) {
  try {
    return static_cast<Py_ssize_t>(held(self).functions().size());
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// The function of a name, or null.
PyObject *findFunction(PyObject *self, const char *name) {
  // An unknown name gives null without a Python error being set here, which leaves the handling of
  // a miss to the P_TavikNamedCollection helpers.
  auto function = held(self).query(name);
  return function ? P_Tavik_Function_New(std::move(function)) : nullptr;
}

// Functions of the pool come before the type's own attributes.
PyObject *tp_getattro(PyObject *self, PyObject *name) {
  return P_TavikNamedCollection::getattro(self, name, findFunction);
}

PyObject *mp_subscript(PyObject *self, PyObject *key) {
  return P_TavikNamedCollection::subscript(self, key, findFunction);
}

// Lists the function names alone, without the type's own attributes. The dir builtin looks __dir__
// up on the type, so it doesn't pass through tp_getattro.
PyObject *tp_m_dir(PyObject *self, PyObject *) {
  return guard([&] {
    std::vector<std::string> names;
    for (const auto &function : held(self).functions()) {
      names.push_back(function->prototype->name);
    }
    return P_TavikNamedCollection::sortedNames(std::move(names));
  });
}

PyMethodDef tp_methods[] = {
    {"__dir__", tp_m_dir, METH_NOARGS, "__dir__($self)\n--\n\nReturn the list of function's names."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the functions of a pool.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<const FunctionPool>)},
    {Py_tp_getattro, reinterpret_cast<void *>(tp_getattro)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.FunctionPoolFunctions", sizeof(P_TavikShared<const FunctionPool>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_FunctionPoolFunctions

bool P_Tavik_FunctionPoolFunctions_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_FunctionPoolFunctions::t_spec, &P_Tavik_FunctionPoolFunctions_Type);
}
