// kqtavik.ServiceRemoteFunctionPools: the function pools of a remote service by name.

#include "P_TavikServiceRemoteFamily.h"

P_TAVIK_DEFINE_SHARED(ServiceRemoteFunctionPools, Tavik::ServiceRemote)

bool P_Tavik_ServiceRemoteFunctionPools_AddObject(PyObject *module) {
  using Role = P_TavikServiceRemoteFamily::PoolCollection<P_TavikServiceRemoteFamily::FunctionFamily>;
  // The size passed is that of a shared wrapper around Tavik::ServiceRemote, the core type named
  // in the macro above, so a pools object holds the service itself and not a separate collection.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteFunctionPools", sizeof(P_TavikShared<Tavik::ServiceRemote>), Role::slots,
      "A class used to represent the remote function pools.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteFunctionPools_Type);
}
