// kqtavik.ServiceRemoteFunctionPool: a function pool that a remote service published.

#include "P_TavikServiceRemoteFamily.h"

// Registers the Python type that wraps one shared function pool, with its behaviour taken from
// PoolRole for the plain function family.
P_TAVIK_DEFINE_SHARED(ServiceRemoteFunctionPool, Tavik::ServiceRemoteFunctionPool)

bool P_Tavik_ServiceRemoteFunctionPool_AddObject(PyObject *module) {
  using Role = P_TavikServiceRemoteFamily::PoolRole<P_TavikServiceRemoteFamily::FunctionFamily>;
  // The sizeof follows the type named in P_TAVIK_DEFINE_SHARED above.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteFunctionPool", sizeof(P_TavikShared<Tavik::ServiceRemoteFunctionPool>),
      Role::slots, "A class used to represent a remote function pool.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteFunctionPool_Type);
}
