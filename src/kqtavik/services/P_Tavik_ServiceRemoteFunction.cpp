// kqtavik.ServiceRemoteFunction: a function of a remote service as a Python
// callable. The exchange runs without the interpreter lock, under the
// service's mutex.

#include "P_TavikServiceRemoteFamily.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_Value.h"

namespace P_Tavik_ServiceRemoteFunction {

using Role = P_TavikServiceRemoteFamily::CallableRole<P_TavikServiceRemoteFamily::FunctionFamily>;

// Keyword arguments are not looked at.
PyObject *tp_call(PyObject *self, PyObject *args, PyObject *) {
  return P_TavikRegistry::guard([&]() -> PyObject * {
    const Role::Held &held = Role::held(self);
    const auto &prototype = held.function->prototype();
    // The count is exactly the number of parameters, with no extra place for a store as in
    // attachment functions: two parameters mean two positional arguments. On a mismatch nothing is
    // sent.
    if (!P_TavikServiceRemote::checkCall(*held.service, *prototype, prototype->parameters.size(), args)) {
      return nullptr;
    }
    // Offset 0, since the first Python argument already belongs to the first parameter. The
    // conversion reads Python objects and so comes before the interpreter lock is released.
    auto arguments = P_TavikServiceRemote::arguments(prototype, args, 0);
    auto mutex = P_TavikServiceRemote::mutexOf(held.service.get());
    auto result = P_TavikUnlocked([&] {
      // Locked inside the unlocked part: a thread waiting for its turn on the service then leaves
      // the interpreter free for others. The lock ends with the lambda, before the result is
      // wrapped.
      std::lock_guard<std::mutex> lock(*mutex);
      return held.service->call(held.pool->uuid(), prototype->name, arguments);
    });
    // Builds the Python result, which needs the interpreter lock again.
    return P_TavikWrapper::wrapValueOrEncode(result);
  });
}

// The deallocator is for Role::Held, so it drops the service, pool and function together.
PyType_Slot t_slots[] = {
    {Py_tp_doc, nullptr},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Role::Held>)},
    {Py_tp_repr, reinterpret_cast<void *>(Role::tp_repr)},
    {Py_tp_call, reinterpret_cast<void *>(tp_call)},
    {Py_tp_methods, Role::methods},
    {0, nullptr},
};

} // namespace P_Tavik_ServiceRemoteFunction

// Null until the type is registered by AddObject, which has to happen before the first instance is
// made.
PyTypeObject *P_Tavik_ServiceRemoteFunction_Type = nullptr;

// The arguments are owned copies that are moved on, so the callable does not depend on the
// collection it came from.
PyObject *
P_Tavik_ServiceRemoteFunction_New(std::shared_ptr<Tavik::ServiceRemote> service,
                                  std::shared_ptr<Tavik::ServiceRemoteFunctionPool> pool,
                                  std::shared_ptr<Tavik::ServiceRemoteFunctionPoolFunction> function) {
  return P_Tavik_ServiceRemoteFunction::Role::make(std::move(service), std::move(pool), std::move(function),
                                                   P_Tavik_ServiceRemoteFunction_Type,
                                                   "kqtavik.ServiceRemoteFunction");
}

int P_Tavik_ServiceRemoteFunction_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ServiceRemoteFunction_Type, object);
}

bool P_Tavik_ServiceRemoteFunction_AddObject(PyObject *module) {
  // Size and t_slots both rest on Role::Held and must be changed together.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteFunction",
      sizeof(P_TavikShared<P_Tavik_ServiceRemoteFunction::Role::Held>),
      P_Tavik_ServiceRemoteFunction::t_slots,
      "A class used to call a remote function.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteFunction_Type);
}
