// kqtavik.ServiceRemoteFunctionPoolFunction: the description of a function
// that a remote service published: its prototype and documentation.

#include "P_TavikServiceRemoteFamily.h"

// Wraps the shared description of one plain function as a Python type for inspection; it has no
// call slot. Its methods come entirely from the macro shared with attachment functions and its
// repr from DescriptionRole. The table, the slots and the registration build on one another in
// that order.
P_TAVIK_DEFINE_SHARED(ServiceRemoteFunctionPoolFunction, Tavik::ServiceRemoteFunctionPoolFunction)

namespace P_Tavik_ServiceRemoteFunctionPoolFunction {

using Tavik::ServiceRemoteFunctionPoolFunction;
using Role = P_TavikServiceRemoteFamily::DescriptionRole<P_TavikServiceRemoteFamily::FunctionFamily>;

// Unlike the attachment variant, it adds no is_mutable entry.
PyMethodDef tp_methods[] = {
    P_TAVIK_SERVICE_DESCRIPTION_METHODS(ServiceRemoteFunctionPoolFunction),
    {nullptr, nullptr, 0, nullptr},
};

// The wrapper holds the description alone, so that is all the deallocator has to release.
PyType_Slot t_slots[] = {
    {Py_tp_doc, nullptr},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<ServiceRemoteFunctionPoolFunction>)},
    {Py_tp_repr, reinterpret_cast<void *>(Role::tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};

} // namespace P_Tavik_ServiceRemoteFunctionPoolFunction

bool P_Tavik_ServiceRemoteFunctionPoolFunction_AddObject(PyObject *module) {
  return P_TavikServiceRemoteFamily::addType(
      module, "kqtavik.ServiceRemoteFunctionPoolFunction",
      sizeof(P_TavikShared<Tavik::ServiceRemoteFunctionPoolFunction>),
      P_Tavik_ServiceRemoteFunctionPoolFunction::t_slots,
      "A class used to represent a remote function.\n\nNote: Not directly instantiable.\n",
      &P_Tavik_ServiceRemoteFunctionPoolFunction_Type);
}
