// kqtavik.ServiceRemoteAttachmentFunction: an attachment function of a remote
// service as a Python callable. The exchange, the service's callbacks on the
// caller's store included, runs without the interpreter lock, under the
// service's mutex and then the store's.

#include "P_TavikCommit.h"
#include "P_TavikServiceRemoteFamily.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_AttachmentMutating.h"
#include "Tavik_Value.h"

namespace P_Tavik_ServiceRemoteAttachmentFunction {

using Role = P_TavikServiceRemoteFamily::CallableRole<P_TavikServiceRemoteFamily::AttachmentFunctionFamily>;

// Keyword arguments are not looked at. The store comes first, whether or not
// the function was published as mutable.
PyObject *tp_call(PyObject *self, PyObject *args, PyObject *) {
  return P_TavikRegistry::guard([&]() -> PyObject * {
    // Held bundles the service, the pool and the function description, all three of which the call
    // needs.
    const Role::Held &held = Role::held(self);
    const auto &prototype = held.function->prototype();
    // The extra one is the store: a prototype with two parameters takes three positional
    // arguments. This check has to come first, because PyTuple_GET_ITEM below does not test the
    // index.
    if (!P_TavikServiceRemote::checkCall(*held.service, *prototype, prototype->parameters.size() + 1, args)) {
      return nullptr;
    }
    PyObject *first = PyTuple_GET_ITEM(args, 0);
    // Must precede P_TavikShared_Get, which is told the C++ type and needs an object that really
    // has it.
    if (!P_Tavik_AttachmentMutating_Check(first)) {
      PyErr_Format(PyExc_TypeError, "%s: arg one must be attachmentMutating",
                   held.function->representation().c_str());
      return nullptr;
    }
    const auto &store = P_TavikShared_Get<Tavik::AttachmentMutating>(first);
    // Starts at index 1 to skip the store: for (store, 3, 4) the prototype's parameters are
    // matched with 3 and 4. Converted here because it reads Python objects, which the unlocked
    // part must not do.
    auto arguments = P_TavikServiceRemote::arguments(prototype, args, 1);
    // Both mutexes are looked up by the C++ object, not by the Python wrapper, so callables that
    // share a service ask with the same pointer.
    auto serviceMutex = P_TavikServiceRemote::mutexOf(held.service.get());
    auto storeMutex = P_TavikServiceRemote::mutexOf(store.get());
    auto result = P_TavikUnlocked([&] {
      // Taken only after the interpreter lock is released, so a thread that waits here does not
      // stop the other Python threads. Keep the order service, then store: two threads taking them
      // in opposite orders could block each other for good. Both are released when the lambda
      // returns.
      std::lock_guard<std::mutex> serviceLock(*serviceMutex);
      std::lock_guard<std::mutex> storeLock(*storeMutex);
      return held.service->call(store, held.pool->uuid(), prototype->name, arguments);
    });
    // Creates a Python object, so it has to wait until the interpreter lock is held again.
    return P_TavikWrapper::wrapValueOrEncode(result);
  });
}

// Py_tp_call is what makes the instances callable.
PyType_Slot t_slots[] = {
    {Py_tp_doc, nullptr},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Role::Held>)},
    {Py_tp_repr, reinterpret_cast<void *>(Role::tp_repr)},
    {Py_tp_call, reinterpret_cast<void *>(tp_call)},
    {Py_tp_methods, Role::methods},
    {0, nullptr},
};

} // namespace P_Tavik_ServiceRemoteAttachmentFunction

// Null until AddObject passes its address to addType; make and the check below both rely on it.
PyTypeObject *P_Tavik_ServiceRemoteAttachmentFunction_Type = nullptr;

// Takes all three pointers by value and moves them on, so the callable has its own share in the
// service and pool it calls through.
PyObject *P_Tavik_ServiceRemoteAttachmentFunction_New(
    std::shared_ptr<Tavik::ServiceRemote> service,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPool> pool,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPoolFunction> function) {
  return P_Tavik_ServiceRemoteAttachmentFunction::Role::make(
      std::move(service), std::move(pool), std::move(function), P_Tavik_ServiceRemoteAttachmentFunction_Type,
      "kqtavik.ServiceRemoteAttachmentFunction");
}

int P_Tavik_ServiceRemoteAttachmentFunction_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ServiceRemoteAttachmentFunction_Type, object);
}

bool P_Tavik_ServiceRemoteAttachmentFunction_AddObject(PyObject *module) {
  // The size is that of Role::Held, not of a single service pointer, and must agree with the
  // deallocator in t_slots.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteAttachmentFunction",
      sizeof(P_TavikShared<P_Tavik_ServiceRemoteAttachmentFunction::Role::Held>),
      P_Tavik_ServiceRemoteAttachmentFunction::t_slots,
      "A class used to call a remote attachment function.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteAttachmentFunction_Type);
}
