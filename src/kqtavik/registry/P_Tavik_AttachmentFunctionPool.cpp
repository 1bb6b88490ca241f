// kqtavik.AttachmentFunctionPool: a named, documented pool of attachment
// functions that a host extension built and handed over through the
// module's capsule.

#include "P_TavikAttachmentFunction.h"

#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"

// Gives Python a read-only window on a shared function pool: its identity and documentation,
// lookup by name, and a view of its functions. The core type is const, and that const belongs to
// the template argument, so every P_TavikShared use here must spell it the same way or it would
// name a different wrapper type. Both lookups run through one template.
P_TAVIK_DEFINE_SHARED(AttachmentFunctionPool, const Tavik::AttachmentFunctionPool)

namespace P_Tavik_AttachmentFunctionPool {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::AttachmentFunctionPool;

const AttachmentFunctionPool &held(PyObject *self) {
  return *P_TavikShared_Get<const AttachmentFunctionPool>(self);
}

// query and check: the one str "func_name".
template <bool Query> PyObject *tp_m_lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"func_name", nullptr};
  const char *name = nullptr;
  // The s format yields UTF-8 text owned by the str argument, so name is valid only during this
  // call. A str with an embedded null character is refused with a ValueError.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto function = Query ? held(self).query(name) : held(self).check(name);
    // An empty function pointer becomes None whichever lookup gave it, so the wrapper below never
    // receives one.
    if (!function) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapAttachmentFunction(function);
  });
}

// Hands over the shared pointer instead of the plain reference from held, so the new object can
// share ownership of the pool.
PyObject *tp_g_funcs(PyObject *self, void *) {
  return P_Tavik_AttachmentFunctionPoolFunctions_New(P_TavikShared_Get<const AttachmentFunctionPool>(self));
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("uuid", P_TavikShared_Get, const AttachmentFunctionPool, "Return the uuid.",
                              P_TavikWrapper::wrapUUId(held->uuid)),
    P_TAVIK_REGISTRY_ACCESSOR("name", P_TavikShared_Get, const AttachmentFunctionPool, "Return the name.",
                              P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, const AttachmentFunctionPool,
                              "Return the documentation.", P_TavikWrapper::wrapString(held->documentation)),
    {"query", P_TavikRegistry::function(tp_m_lookup<true>), METH_VARARGS | METH_KEYWORDS,
     "query($self, func_name)\n--\n\nReturn the function or None."},
    {"check", P_TavikRegistry::function(tp_m_lookup<false>), METH_VARARGS | METH_KEYWORDS,
     "check($self, func_name)\n--\n\nReturn the function or raise."},
    {nullptr, nullptr, 0, nullptr},
};

// The null setter makes funcs read-only. It is an attribute, read as pool.funcs, while name, uuid
// and documentation are methods and need a call, as in pool.name().
PyGetSetDef tp_getset[] = {
    {"funcs", tp_g_funcs, nullptr, "all functions.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char tp_doc[] = "A class used to register and retrieve natively implemented attachment functions.\n\n"
                      "Note: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<const AttachmentFunctionPool>)},
    {Py_tp_methods, tp_methods},
    {Py_tp_getset, tp_getset},
    {0, nullptr},
};
// Size, deallocator and held must agree on the const core type. Instances come from C++ only,
// already holding a pool.
PyType_Spec t_spec = {"kqtavik.AttachmentFunctionPool", sizeof(P_TavikShared<const AttachmentFunctionPool>),
                      0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_AttachmentFunctionPool

// Registers the type and passes the address of its type pointer, as the other view types here do.
bool P_Tavik_AttachmentFunctionPool_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_AttachmentFunctionPool::t_spec,
                         &P_Tavik_AttachmentFunctionPool_Type);
}
