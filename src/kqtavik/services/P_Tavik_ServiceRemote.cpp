// kqtavik.ServiceRemote: a connection to a remote service, its registry and
// pools, and the collections that lead to its functions.

#include "P_TavikKQMView.h"
#include "P_TavikServiceRemoteFamily.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_ValueIdentifier.h"

#include <filesystem>

// Puts a shared Tavik::ServiceRemote behind a Python type whose instances come from two static
// factories, one for a host and service, one for a socket path. Both parse their arguments and
// then go through connectUnlocked, which waits for the peer and merges the service's types into
// the caller's registry. The connected object gives out lists of pool descriptions, collections
// built on the same service pointer, and the functions of a single pool picked by identifier or
// name. A collection made here is handed the service as well as the pool, since its functions need
// the connection to be called.
P_TAVIK_DEFINE_SHARED(ServiceRemote, Tavik::ServiceRemote)

namespace P_Tavik_ServiceRemote {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::ServiceRemote;

// Gives a reference, not a new owner: code that needs the service to outlive self must copy the
// pointer.
const std::shared_ptr<ServiceRemote> &held(PyObject *self) { return P_TavikShared_Get<ServiceRemote>(self); }

// The wait for the peer runs without the interpreter lock, so that other
// Python threads go on meanwhile. The caller's registry, which they may read
// or change, is touched only with the lock held: the core connects with a
// copy of it, and the caller's registry takes the service's types once the
// connection stands. A refused extension closes the connection.
template <class Connect> PyObject *connectUnlocked(PyObject *definitions, Connect &&connect) {
  // A reference is enough across the unlocked wait, because the arguments of the running Python
  // call keep the definitions object alive until it returns.
  const std::shared_ptr<Tavik::Definitions> &registry = P_TavikShared_Get<Tavik::Definitions>(definitions);
  // The copy is filled before the interpreter lock is given up. What another thread adds to the
  // caller's registry during the wait is therefore absent from the copy, but stays in the
  // registry, which is extended later and not replaced.
  auto copy = Tavik::Definitions::make();
  copy->extend(registry);
  // The callable must not touch Python objects. If it throws, control leaves here with the
  // caller's registry still unchanged.
  std::shared_ptr<ServiceRemote> remote = P_TavikUnlocked([&] { return connect(copy); });
  try {
    // Back under the interpreter lock. If the caller's registry held A and B and the service
    // brings C, other threads see A and B during the wait, and C only from here on.
    registry->extend(remote->definitions());
  } catch (...) {
    // Closes before the rethrow, while remote is still at hand; the bare throw passes the original
    // exception on to the guard of the calling factory.
    remote->close();
    throw;
  }
  return P_Tavik_ServiceRemote_New(std::move(remote));
}

// Both strings must be str without embedded null characters, and O! refuses a third argument that
// is not of the Definitions type. The parser has then already set the Python error, so a plain
// nullptr is enough.
PyObject *tp_m_connect(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"host", "service", "definitions", nullptr};
  const char *host = nullptr;
  const char *service = nullptr;
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ssO!", const_cast<Kwargs>(kws), &host, &service,
                                   P_Tavik_Definitions_Type, &definitions)) {
    return nullptr;
  }
  return guard([&] {
    // The captures are built as std::string while the interpreter lock is still held, so the
    // connection attempt reads no memory that belongs to Python objects.
    return connectUnlocked(definitions, [host = std::string(host), service = std::string(service)](
                                            const std::shared_ptr<Tavik::Definitions> &copy) {
      return ServiceRemote::connect(host, service, copy);
    });
  });
}

// Differs from tp_m_connect in the address only: a path and a registry select the two-argument
// overload of ServiceRemote::connect.
PyObject *tp_m_connect_local(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"socket_path", "definitions", nullptr};
  const char *path = nullptr;
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!", const_cast<Kwargs>(kws), &path,
                                   P_Tavik_Definitions_Type, &definitions)) {
    return nullptr;
  }
  return guard([&] {
    return connectUnlocked(
        definitions, [path = std::filesystem::path(path)](const std::shared_ptr<Tavik::Definitions> &copy) {
          return ServiceRemote::connect(path, copy);
        });
  });
}

// A new list of one wrapper per pool, in the service's order.
template <class Pool>
PyObject *poolList(const std::vector<std::shared_ptr<Pool>> &pools,
                   PyObject *(*make)(std::shared_ptr<Pool>)) {
  // An empty vector gives an empty list, not None. If the allocation fails, the loop condition
  // stops at once and nullptr is returned with the error set.
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(pools.size()));
  for (size_t i = 0; list != nullptr && i < pools.size(); ++i) {
    PyObject *item = make(pools[i]);
    if (item == nullptr) {
      // Drops the half-filled list and makes the function return nullptr. With three pools and a
      // failure at index 1, the wrapper at index 0 is released with the list; slots 1 and 2 are
      // still null, which list deallocation accepts.
      Py_CLEAR(list);
      break;
    }
    // PyList_SET_ITEM takes over the reference to item, so it must not be released here.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// A pool by a kqtavik.ValueUUId or by a str name (a str holding UUID text
// is a name).
template <class F> PyObject *tp_m_pool_funcs(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"pool_id_or_name", nullptr};
  PyObject *key = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &key)) {
    return nullptr;
  }
  // The Python type of the key alone decides the kind of lookup; a type that is neither is refused
  // before the service is asked.
  const bool byId = P_Tavik_ValueUUId_Check(key);
  if (!byId && !PyUnicode_Check(key)) {
    PyErr_Format(PyExc_TypeError, "pool_id_or_name must be str or uuid, not %s", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  // name is null on purpose for an identifier, so a null counts as a failure only when the key is
  // a str.
  const char *name = byId ? nullptr : P_TavikNamedCollection::nameText(key);
  if (!byId && name == nullptr) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    const ServiceRemote &service = *held(self);
    std::shared_ptr<typename F::Pool> pool;
    if (byId) {
      const auto &uuid = P_TavikShared_Get<Tavik::ValueUUId>(key)->value;
      // The two kinds of pool have separate queries. The choice is made at compile time, so that
      // each instantiation assigns only the query that fits its own F::Pool.
      if constexpr (std::is_same_v<F, P_TavikServiceRemoteFamily::FunctionFamily>) {
        pool = service.queryFunctionPool(uuid);
      } else {
        pool = service.queryAttachmentFunctionPool(uuid);
      }
    } else {
      pool = F::query(service, name);
    }
    // A pool that is not found is a normal answer, None, and not an exception.
    if (!pool) {
      Py_RETURN_NONE;
    }
    return F::newFunctions(held(self), std::move(pool));
  });
}

PyObject *tp_m_close(PyObject *self, PyObject *) {
  return guard([&] {
    // Goes through the P_TavikServiceRemote helper, whereas connectUnlocked calls close on the
    // service directly: there no Python object holds the remote yet.
    P_TavikServiceRemote::close(*held(self));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_is_closed(PyObject *self, PyObject *) {
  return guard([&] { return P_TavikWrapper::wrapBool(P_TavikServiceRemote::isClosed(*held(self))); });
}

// Each read of the property makes a new collection object around the same service pointer; no pool
// is looked up here.
PyObject *tp_g_pools(PyObject *self, void *) { return P_Tavik_ServiceRemoteFunctionPools_New(held(self)); }
PyObject *tp_g_attachment_pools(PyObject *self, void *) {
  return P_Tavik_ServiceRemoteAttachmentFunctionPools_New(held(self));
}

using P_TavikRegistry::function;
using P_TavikServiceRemoteFamily::AttachmentFunctionFamily;
using P_TavikServiceRemoteFamily::FunctionFamily;
// With METH_STATIC Python passes no instance, which is why the two factories leave their first
// parameter unnamed and unused.
constexpr int Static = METH_VARARGS | METH_KEYWORDS | METH_STATIC;
constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;

// The accessor entries evaluate their last argument with held bound to the service, so
// function_pools builds a new list and to_kqm_definitions converts again on each call. The null
// entry ends the table and must stay last.
PyMethodDef tp_methods[] = {
    {"connect", function(tp_m_connect), Static,
     "connect(host, service, definitions)\n--\n\nConnect to a remote service."},
    {"connect_local", function(tp_m_connect_local), Static,
     "connect_local(socket_path, definitions)\n--\n\nConnect to a service located at socket_path."},
    P_TAVIK_REGISTRY_ACCESSOR("peername", P_TavikShared_Get, ServiceRemote, "Return the peername.",
                              P_TavikWrapper::wrapString(held->peername())),
    P_TAVIK_REGISTRY_ACCESSOR("sockname", P_TavikShared_Get, ServiceRemote, "Return the sockname.",
                              P_TavikWrapper::wrapString(held->sockname())),
    {"close", tp_m_close, METH_NOARGS, "close($self)\n--\n\nClose the service."},
    {"is_closed", tp_m_is_closed, METH_NOARGS,
     "is_closed($self)\n--\n\nReturn True if the service is closed."},
    P_TAVIK_REGISTRY_ACCESSOR("definitions", P_TavikShared_Get, ServiceRemote, "Return the definitions.",
                              P_Tavik_DefinitionsConst_New(held->definitions())),
    P_TAVIK_REGISTRY_ACCESSOR("function_pools", P_TavikShared_Get, ServiceRemote, "Return a list of pools.",
                              poolList(held->functionPools(), P_Tavik_ServiceRemoteFunctionPool_New)),
    {"function_pool_funcs", function(tp_m_pool_funcs<FunctionFamily>), Keywords,
     "function_pool_funcs($self, pool_id_or_name)\n--\n\nReturn functions or None."},
    P_TAVIK_REGISTRY_ACCESSOR(
        "attachment_function_pools", P_TavikShared_Get, ServiceRemote, "Return a list of pools.",
        poolList(held->attachmentFunctionPools(), P_Tavik_ServiceRemoteAttachmentFunctionPool_New)),
    {"attachment_function_pool_funcs", function(tp_m_pool_funcs<AttachmentFunctionFamily>), Keywords,
     "attachment_function_pool_funcs($self, pool_id_or_name)\n--\n\nReturn functions or None."},
    P_TAVIK_REGISTRY_ACCESSOR("to_kqm_definitions", P_TavikShared_Get, ServiceRemote,
                              "Return the KQMDefinitions of the service.",
                              P_Tavik_KQMDefinitions_New(Tavik::DefinitionsToKQMDefinitions::convert(held))),
    {nullptr, nullptr, 0, nullptr},
};

// The null setters make both properties read-only.
PyGetSetDef tp_getset[] = {
    {"pools", tp_g_pools, nullptr, "all function pools.", nullptr},
    {"attachment_pools", tp_g_attachment_pools, nullptr, "all attachment function pools.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The deallocator is instantiated for the same C++ type as the sizeof in
// P_Tavik_ServiceRemote_AddObject; the two must change together, since they describe one object
// layout.
PyType_Slot t_slots[] = {
    {Py_tp_doc, nullptr},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<ServiceRemote>)},
    {Py_tp_methods, tp_methods},
    {Py_tp_getset, tp_getset},
    {0, nullptr},
};

} // namespace P_Tavik_ServiceRemote

// Must run before the first connect, because the wrappers are instances of the type registered
// here.
bool P_Tavik_ServiceRemote_AddObject(PyObject *module) {
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemote", sizeof(P_TavikShared<Tavik::ServiceRemote>),
      P_Tavik_ServiceRemote::t_slots,
      "A class used to connect to a remote service. Use the static factory method\nconnect(...) or "
      "connect_local(...).\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemote_Type);
}
