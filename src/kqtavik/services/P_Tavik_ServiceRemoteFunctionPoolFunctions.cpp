// kqtavik.ServiceRemoteFunctionPoolFunctions: the functions of a remote function pool by name.

#include "P_TavikServiceRemoteFamily.h"

namespace P_Tavik_ServiceRemoteFunctionPoolFunctions {
using Role = P_TavikServiceRemoteFamily::FunctionCollection<P_TavikServiceRemoteFamily::FunctionFamily>;
} // namespace P_Tavik_ServiceRemoteFunctionPoolFunctions

// Written out because an instance holds two objects, the service and the pool; stays null until
// AddObject has run.
PyTypeObject *P_Tavik_ServiceRemoteFunctionPoolFunctions_Type = nullptr;

// Moves both owners into the new object, so the collection remains usable after the Python object
// that produced it is gone.
PyObject *
P_Tavik_ServiceRemoteFunctionPoolFunctions_New(std::shared_ptr<Tavik::ServiceRemote> service,
                                               std::shared_ptr<Tavik::ServiceRemoteFunctionPool> pool) {
  return P_Tavik_ServiceRemoteFunctionPoolFunctions::Role::make(
      std::move(service), std::move(pool), P_Tavik_ServiceRemoteFunctionPoolFunctions_Type,
      "kqtavik.ServiceRemoteFunctionPoolFunctions");
}

// Tests against the type pointer above, and so depends on the registration.
int P_Tavik_ServiceRemoteFunctionPoolFunctions_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ServiceRemoteFunctionPoolFunctions_Type, object);
}

bool P_Tavik_ServiceRemoteFunctionPoolFunctions_AddObject(PyObject *module) {
  using Role = P_Tavik_ServiceRemoteFunctionPoolFunctions::Role;
  // Role::Held gives the size and Role the slots, so both describe the same pair of service and
  // pool.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteFunctionPoolFunctions", sizeof(P_TavikShared<Role::Held>), Role::slots,
      "A class used to represent the functions of a pool.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteFunctionPoolFunctions_Type);
}
