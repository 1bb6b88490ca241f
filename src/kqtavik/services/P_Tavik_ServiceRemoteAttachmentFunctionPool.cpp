// kqtavik.ServiceRemoteAttachmentFunctionPool: an attachment function pool that a remote service published.

#include "P_TavikServiceRemoteFamily.h"

// Registers the Python type that wraps one shared attachment function pool, with its behaviour
// taken from PoolRole for the attachment family.
P_TAVIK_DEFINE_SHARED(ServiceRemoteAttachmentFunctionPool, Tavik::ServiceRemoteAttachmentFunctionPool)

bool P_Tavik_ServiceRemoteAttachmentFunctionPool_AddObject(PyObject *module) {
  using Role = P_TavikServiceRemoteFamily::PoolRole<P_TavikServiceRemoteFamily::AttachmentFunctionFamily>;
  // The sizeof must name the type given to P_TAVIK_DEFINE_SHARED above, as both concern the same
  // wrapper.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteAttachmentFunctionPool",
      sizeof(P_TavikShared<Tavik::ServiceRemoteAttachmentFunctionPool>), Role::slots,
      "A class used to represent a remote attachment function pool.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteAttachmentFunctionPool_Type);
}
