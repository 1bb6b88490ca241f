// kqtavik.FunctionPool: a named, documented pool of functions that a host
// extension built and handed over through the module's capsule.

#include "P_TavikAttachmentFunction.h"
#include "P_TavikHostApi.h"
#include "P_TavikRegistry.h"

#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"

// Wraps a constant pool of functions and publishes the means for a host extension to hand one
// over. Python code looks a function up with query or check, or goes through funcs, a separate
// view over the same pool. Module setup registers the type first and then adds a capsule holding a
// table of two constructors, through which a host can turn its native pools into Python objects.
P_TAVIK_DEFINE_SHARED(FunctionPool, const Tavik::FunctionPool)

namespace P_Tavik_FunctionPool {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::FunctionPool;

const FunctionPool &held(PyObject *self) { return *P_TavikShared_Get<const FunctionPool>(self); }

// query and check: the one str "func_name".
template <bool Query> PyObject *tp_m_lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The name points into the UTF-8 buffer of the Python str and stays valid during the call, as
  // the arguments own that str. The "s" format refuses a str with an embedded null character.
  static const char *kws[] = {"func_name", nullptr};
  const char *name = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // Both instances share the null test: query answers an unknown name with null, which becomes
    // None, while check is the variant documented to raise.
    auto function = Query ? held(self).query(name) : held(self).check(name);
    if (!function) {
      Py_RETURN_NONE;
    }
    return P_Tavik_Function_New(std::move(function));
  });
}

PyObject *tp_g_funcs(PyObject *self, void *) {
  // Hands over the shared pool rather than a list of functions, so the view does its own lookups
  // at the time of use.
  return P_Tavik_FunctionPoolFunctions_New(P_TavikShared_Get<const FunctionPool>(self));
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("uuid", P_TavikShared_Get, const FunctionPool, "Return the uuid.",
                              P_TavikWrapper::wrapUUId(held->uuid)),
    P_TAVIK_REGISTRY_ACCESSOR("name", P_TavikShared_Get, const FunctionPool, "Return the name.",
                              P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, const FunctionPool,
                              "Return the documentation.", P_TavikWrapper::wrapString(held->documentation)),
    {"query", P_TavikRegistry::function(tp_m_lookup<true>), METH_VARARGS | METH_KEYWORDS,
     "query($self, func_name)\n--\n\nReturn the function or None."},
    {"check", P_TavikRegistry::function(tp_m_lookup<false>), METH_VARARGS | METH_KEYWORDS,
     "check($self, func_name)\n--\n\nReturn the function or raise."},
    {nullptr, nullptr, 0, nullptr},
};

// The null setter makes funcs read-only: assigning to it raises an AttributeError.
PyGetSetDef tp_getset[] = {
    {"funcs", tp_g_funcs, nullptr, "all functions.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char tp_doc[] = "A class used to register and retrieve natively implemented functions.\n\nNote: Not "
                      "directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<const FunctionPool>)},
    {Py_tp_methods, tp_methods},
    {Py_tp_getset, tp_getset},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.FunctionPool", sizeof(P_TavikShared<const FunctionPool>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

// Lives as long as the process: the capsule points at it.
const P_TavikHostApi hostApi = {P_Tavik_FunctionPool_New, P_Tavik_AttachmentFunctionPool_New};

} // namespace P_Tavik_FunctionPool

bool P_Tavik_FunctionPool_AddObject(PyObject *module) {
  // The type goes in before the capsule, so a host that can reach the constructors finds the type
  // already registered.
  if (!P_TavikType_Add(module, &P_Tavik_FunctionPool::t_spec, &P_Tavik_FunctionPool_Type)) {
    return false;
  }
  // The cast is there because a capsule stores a plain void pointer; the table itself is constant
  // and must not be written through it. No destructor is given since the table is static. The
  // capsule keeps the name by pointer, and a reader must ask for the same name to get the table.
  PyObject *capsule = PyCapsule_New(const_cast<P_TavikHostApi *>(&P_Tavik_FunctionPool::hostApi),
                                    P_TavikHostApi_CapsuleName, nullptr);
  if (capsule == nullptr) {
    return false;
  }
  // Takes the reference over on success only.
  if (PyModule_AddObject(module, "_host_api", capsule) < 0) {
    // On failure the reference is still ours, and dropping it destroys the capsule but not the
    // static table.
    Py_DECREF(capsule);
    return false;
  }
  return true;
}
