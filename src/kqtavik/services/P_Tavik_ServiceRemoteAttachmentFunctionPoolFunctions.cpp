// kqtavik.ServiceRemoteAttachmentFunctionPoolFunctions: the functions of a remote attachment function pool by
// name.

#include "P_TavikServiceRemoteFamily.h"

namespace P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions {
using Role =
    P_TavikServiceRemoteFamily::FunctionCollection<P_TavikServiceRemoteFamily::AttachmentFunctionFamily>;
} // namespace P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions

// Defined by hand, as is the rest of the wrapper, because an instance holds a service and a pool
// together and not a single shared object.
PyTypeObject *P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Type = nullptr;

// The service travels with the pool so that functions taken from the collection can be called over
// its connection.
PyObject *P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_New(
    std::shared_ptr<Tavik::ServiceRemote> service,
    std::shared_ptr<Tavik::ServiceRemoteAttachmentFunctionPool> pool) {
  return P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions::Role::make(
      std::move(service), std::move(pool), P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Type,
      "kqtavik.ServiceRemoteAttachmentFunctionPoolFunctions");
}

// Compares against the registered type, so it is meaningful only once AddObject has run.
int P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Type, object);
}

bool P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_AddObject(PyObject *module) {
  using Role = P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions::Role;
  // The size is taken from Role::Held and the slots from the same Role, which keeps layout and
  // deallocation in step.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteAttachmentFunctionPoolFunctions", sizeof(P_TavikShared<Role::Held>),
      Role::slots,
      "A class used to represent the remote attachment functions.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_Type);
}
