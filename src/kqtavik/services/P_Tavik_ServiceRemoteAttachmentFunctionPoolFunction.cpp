// kqtavik.ServiceRemoteAttachmentFunctionPoolFunction: the description of an
// attachment function that a remote service published: whether it changes
// documents, its prototype and documentation.

#include "P_TavikServiceRemoteFamily.h"

// Wraps the shared description of one attachment function as a Python type that can be inspected
// but not called, having no call slot. The methods common to descriptions come from a macro and
// the repr from DescriptionRole; only the mutability query is added here. The method table feeds
// the slots, and the slots feed the registration at the end.
P_TAVIK_DEFINE_SHARED(ServiceRemoteAttachmentFunctionPoolFunction,
                      Tavik::ServiceRemoteAttachmentFunctionPoolFunction)

namespace P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction {

using Tavik::ServiceRemoteAttachmentFunctionPoolFunction;
using Role =
    P_TavikServiceRemoteFamily::DescriptionRole<P_TavikServiceRemoteFamily::AttachmentFunctionFamily>;

// The shared macro supplies the common entries, and is_mutable is the one specific to attachment
// functions. The null entry must stay last, as it ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_SERVICE_DESCRIPTION_METHODS(ServiceRemoteAttachmentFunctionPoolFunction),
    P_TAVIK_REGISTRY_ACCESSOR("is_mutable", P_TavikShared_Get, ServiceRemoteAttachmentFunctionPoolFunction,
                              "Return True if the function is mutable.",
                              P_TavikWrapper::wrapBool(held->isMutable())),
    {nullptr, nullptr, 0, nullptr},
};

// The deallocator releases a wrapper around the description itself, since no service or pool is
// kept with it.
PyType_Slot t_slots[] = {
    {Py_tp_doc, nullptr},
    {Py_tp_dealloc,
     reinterpret_cast<void *>(P_TavikShared_Dealloc<ServiceRemoteAttachmentFunctionPoolFunction>)},
    {Py_tp_repr, reinterpret_cast<void *>(Role::tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};

} // namespace P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction

bool P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction_AddObject(PyObject *module) {
  // Size and slots must refer to the same wrapped type.
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteAttachmentFunctionPoolFunction",
      sizeof(P_TavikShared<Tavik::ServiceRemoteAttachmentFunctionPoolFunction>),
      P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction::t_slots,
      "A class used to represent a remote attachment function.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction_Type);
}
