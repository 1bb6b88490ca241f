// kqtavik.FunctionPrototype: the typed signature of a function, its name,
// named and typed parameters and return type.

#include "P_TavikRegistry.h"

#include "Tavik_FunctionPrototype.h"
#include "Tavik_Type.h"

// Shows the signature of a function to Python: its text form, its return type and its parameters.
// The parameters come out as a fresh list of (name, type) pairs in declaration order, so changing
// that list leaves the prototype as it was.
P_TAVIK_DEFINE_SHARED(FunctionPrototype, Tavik::FunctionPrototype)

namespace P_Tavik_FunctionPrototype {

using P_TavikRegistry::guard;
using Tavik::FunctionPrototype;

const FunctionPrototype &held(PyObject *self) { return *P_TavikShared_Get<FunctionPrototype>(self); }

PyObject *tp_repr(PyObject *self) {
  return guard([&] { return P_TavikWrapper::wrapString(held(self).representation()); });
}

PyObject *tp_m_parameters(PyObject *self, PyObject *) {
  return guard([&]() -> PyObject * {
    const auto &parameters = held(self).parameters;
    // The list starts with null slots, so it must not reach Python before the loop has filled each
    // one.
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(parameters.size()));
    if (list == nullptr) {
      return nullptr;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
      PyObject *name = P_TavikWrapper::wrapString(parameters[i].name);
      // Each step runs only if the one before gave an object, so after a failure no further object
      // is made and the first error is kept.
      PyObject *type = name ? P_TavikWrapper::wrapType(parameters[i].type) : nullptr;
      PyObject *pair = type ? PyTuple_Pack(2, name, type) : nullptr;
      // PyTuple_Pack takes references of its own, so ours are dropped whether or not the pair was
      // made. The X forms accept the null of a failed step.
      Py_XDECREF(name);
      Py_XDECREF(type);
      if (pair == nullptr) {
        // Releasing a partly filled list is fine: pairs already stored go with it and null slots
        // are skipped.
        Py_DECREF(list);
        return nullptr;
      }
      // Takes over the reference to pair, which must therefore not be released here. Two
      // parameters a and b end up as [("a", type of a), ("b", type of b)].
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), pair);
    }
    return list;
  });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("return_type", P_TavikShared_Get, FunctionPrototype,
                              "Return the type of the returned value.",
                              P_TavikWrapper::wrapType(held->returnType)),
    {"parameters", tp_m_parameters, METH_NOARGS, "parameters($self)\n--\n\nReturn the list of parameters."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the prototype of a function.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<FunctionPrototype>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.FunctionPrototype", sizeof(P_TavikShared<FunctionPrototype>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_FunctionPrototype

bool P_Tavik_FunctionPrototype_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_FunctionPrototype::t_spec, &P_Tavik_FunctionPrototype_Type);
}
