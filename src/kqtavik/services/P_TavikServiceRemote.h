#pragma once

// The remote service and the two families of its pools and functions (the
// function family and the attachment function family, five roles each):
// their entry points for other wrappers.

#include "P_TavikTypes.h"

#include <Python.h>

#include <memory>

namespace Tavik {
class ServiceRemote;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteAttachmentFunctionPoolFunction;
class ServiceRemoteFunctionPool;
class ServiceRemoteFunctionPoolFunction;
} // namespace Tavik

// What the collections and callables hold: the service with the pool, and
// with the pool's function. They keep the service, and with it its socket,
// alive.
template <class Pool> struct P_TavikServiceRemotePoolHeld {
  std::shared_ptr<Tavik::ServiceRemote> service;
  std::shared_ptr<Pool> pool;
};
template <class Pool, class Function> struct P_TavikServiceRemoteCallableHeld {
  std::shared_ptr<Tavik::ServiceRemote> service;
  std::shared_ptr<Pool> pool;
  std::shared_ptr<Function> function;
};

P_TAVIK_DECLARE_SHARED(ServiceRemote, Tavik::ServiceRemote)
P_TAVIK_DECLARE_SHARED(ServiceRemoteFunctionPools, Tavik::ServiceRemote)
P_TAVIK_DECLARE_SHARED(ServiceRemoteAttachmentFunctionPools, Tavik::ServiceRemote)
P_TAVIK_DECLARE_SHARED(ServiceRemoteFunctionPool, Tavik::ServiceRemoteFunctionPool)
P_TAVIK_DECLARE_SHARED(ServiceRemoteAttachmentFunctionPool, Tavik::ServiceRemoteAttachmentFunctionPool)
P_TAVIK_DECLARE_SHARED(ServiceRemoteFunctionPoolFunction, Tavik::ServiceRemoteFunctionPoolFunction)
P_TAVIK_DECLARE_SHARED(ServiceRemoteAttachmentFunctionPoolFunction,
                       Tavik::ServiceRemoteAttachmentFunctionPoolFunction)

extern PyTypeObject *P_Tavik_ServiceRemoteFunctionPoolFunctions_Type;
PyObject *
P_Tavik_ServiceRemoteFunctionPoolFunctions_New(std::shared_ptr<Tavik::ServiceRemote> service,
                                               std::shared_ptr<Tavik::ServiceRemoteFunctionPool> pool);
int P_Tavik_ServiceRemoteFunctionPoolFunctions_Check(PyObject *object);

extern PyTypeObject *P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Type;
PyObject *P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_New(
    std::shared_ptr<Tavik::ServiceRemote> service,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPool> pool);
int P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Check(PyObject *object);

extern PyTypeObject *P_Tavik_ServiceRemoteFunction_Type;
PyObject *
P_Tavik_ServiceRemoteFunction_New(std::shared_ptr<Tavik::ServiceRemote> service,
                                  std::shared_ptr<Tavik::ServiceRemoteFunctionPool> pool,
                                  std::shared_ptr<Tavik::ServiceRemoteFunctionPoolFunction> function);
int P_Tavik_ServiceRemoteFunction_Check(PyObject *object);

extern PyTypeObject *P_Tavik_ServiceRemoteAttachmentFunction_Type;
PyObject *P_Tavik_ServiceRemoteAttachmentFunction_New(
    std::shared_ptr<Tavik::ServiceRemote> service,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPool> pool,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPoolFunction> function);
int P_Tavik_ServiceRemoteAttachmentFunction_Check(PyObject *object);

namespace Tavik {
class FunctionPrototype;
class Value;
} // namespace Tavik

#include <mutex>
#include <string>
#include <vector>

// What the remote calls share.
namespace P_TavikServiceRemote {

// The one mutex of a core object (a service, a document store), shared by
// every wrapper of it, for the calls that run without the interpreter lock:
// it is taken after the lock was released, so that a thread blocked in an
// exchange never holds up one that waits for the lock. The mutex lives as
// long as someone holds it.
std::shared_ptr<std::mutex> mutexOf(const void *core);

// The checks of a remote call before any argument is converted, in their
// order: Exception "the connection to the server '<sockname>' is no longer
// open" for a closed service, then TypeError "<name>() takes <expected>
// argument(s) but <given> were given". False with the error set.
bool checkCall(Tavik::ServiceRemote &service, const Tavik::FunctionPrototype &prototype, size_t expected,
               PyObject *args);

// The items from start on, converted against the prototype under
// "<name>.argument.<parameter>"; throws the decoder's error.
std::vector<std::shared_ptr<Tavik::Value>>
arguments(const std::shared_ptr<Tavik::FunctionPrototype> &prototype, PyObject *args, long start);

// The service's closed test and close under its mutex, without the
// interpreter lock.
bool isClosed(Tavik::ServiceRemote &service);
void close(Tavik::ServiceRemote &service);

} // namespace P_TavikServiceRemote
