// kqtavik.ValueProcessorTraceOpcode: one step of a traced replay, the opcode
// applied and, when applying it failed, the message.

#include "P_TavikValueOpcodeView.h"

#include "Tavik_ValueProcessorTrace.h"

namespace P_Tavik_ValueProcessorTraceOpcode {

using Step = Tavik::ValueProcessorTraceOpcode;

// Wraps one replay step for Python, giving its opcode and the error text recorded for it. Both
// accessors only read the native step, through guarded, and the recorded error comes out as a
// string and is not raised.
PyObject *tp_m_opcode(PyObject *self, PyObject *) {
  return P_TavikValueOpcodeView::guarded<Step>(
      self, [](const Step &step) { return P_TavikWrapper::wrapOpcode(step.opcode()); });
}

PyObject *tp_m_exception(PyObject *self, PyObject *) {
  return P_TavikValueOpcodeView::guarded<Step>(self, [](const Step &step) -> PyObject * {
    // No message means nothing was recorded as failing, and Python sees None. The test must
    // precede the dereference below.
    if (!step.exception()) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapString(*step.exception());
  });
}

PyMethodDef tp_methods[] = {
    {"opcode", tp_m_opcode, METH_NOARGS, "opcode($self)\n--\n\nReturn the opcode."},
    {"exception", tp_m_exception, METH_NOARGS, "exception($self)\n--\n\nReturn the exception or None."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueProcessorTraceOpcode

P_TAVIK_READ_ONLY_SHARED_TYPE(
    ValueProcessorTraceOpcode, Tavik::ValueProcessorTraceOpcode,
    "A class used to represent a traced opcode.\n\nNote: Not directly instantiable.\n")
