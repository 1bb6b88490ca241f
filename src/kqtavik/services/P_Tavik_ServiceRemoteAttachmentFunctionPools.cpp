// kqtavik.ServiceRemoteAttachmentFunctionPools: the attachment function pools of a remote service by name.

#include "P_TavikServiceRemoteFamily.h"

// Registers a collection type whose instances wrap the ServiceRemote itself, with no pool list of
// their own; PoolCollection supplies the behaviour for the attachment family.
P_TAVIK_DEFINE_SHARED(ServiceRemoteAttachmentFunctionPools, Tavik::ServiceRemote)

bool P_Tavik_ServiceRemoteAttachmentFunctionPools_AddObject(PyObject *module) {
  using Role =
      P_TavikServiceRemoteFamily::PoolCollection<P_TavikServiceRemoteFamily::AttachmentFunctionFamily>;
  // Uses the size of a ServiceRemote wrapper, because that is the object held.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteAttachmentFunctionPools", sizeof(P_TavikShared<Tavik::ServiceRemote>),
      Role::slots,
      "A class used to represent the remote attachment pools.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteAttachmentFunctionPools_Type);
}
