// kqtavik.Cancelation: the flag by which a host asks a long-running loop, such
// as the commit-database server's, to stop. Any thread may set or read it.

#include "P_TavikStreamTypes.h"

#include "Tavik_Cancelation.h"

using Tavik::Cancelation;

P_TAVIK_DEFINE_SHARED(Cancelation, Tavik::Cancelation)

namespace P_Tavik_Cancelation {

const std::shared_ptr<Cancelation> &held(PyObject *self) { return P_TavikShared_Get<Cancelation>(self); }

// Arguments given are not looked at.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  try {
    return P_TavikStreamTypes::allocate(type, Cancelation::make());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_requested(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(held(self)->requested());
}

PyObject *tp_m_cancel(PyObject *self, PyObject *) {
  held(self)->cancel();
  Py_RETURN_NONE;
}

PyMethodDef tp_methods[] = {
    {"requested", tp_m_requested, METH_NOARGS,
     "requested($self)\n--\n\nReturn True if a cancelation is requested."},
    {"cancel", tp_m_cancel, METH_NOARGS, "cancel($self)\n--\n\nrequest a cancelation."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "Cancelation()\n--\n\nA class used to request a cancelation.";
P_TAVIK_STREAM_ENDPOINT_SPEC(Cancelation, Cancelation)

} // namespace P_Tavik_Cancelation

P_TAVIK_STREAM_ADD_OBJECT(Cancelation)
