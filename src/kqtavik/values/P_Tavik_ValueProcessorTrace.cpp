// kqtavik.ValueProcessorTrace: the record of one traced replay of opcodes
// onto a document, step by step.

#include "P_TavikValueOpcodeView.h"

#include "Tavik_ValueProcessorTrace.h"

namespace P_Tavik_ValueProcessorTrace {

using Trace = Tavik::ValueProcessorTrace;

// Gives Python a read-only look at a recorded replay: whether tracing was enabled, and its steps
// as a list. Both accessors run their body through guarded, which hands them the native trace, and
// every call to opcodes builds a new list.
PyObject *tp_m_enabled(PyObject *self, PyObject *) {
  return P_TavikValueOpcodeView::guarded<Trace>(
      self, [](const Trace &trace) { return P_TavikWrapper::wrapBool(trace.enabled()); });
}

PyObject *tp_m_opcodes(PyObject *self, PyObject *) {
  return P_TavikValueOpcodeView::guarded<Trace>(self, [](const Trace &trace) -> PyObject * {
    const auto &steps = trace.opcodes();
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(steps.size()));
    for (size_t i = 0; list != nullptr && i < steps.size(); ++i) {
      PyObject *step = P_Tavik_ValueProcessorTraceOpcode_New(steps[i]);
      if (step == nullptr) {
        // Drops the steps stored so far and nulls list, so the return below reports the failure;
        // list deallocation copes with slots not yet filled.
        Py_CLEAR(list);
        break;
      }
      // Steals the reference to step, so no decref follows.
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), step);
    }
    return list;
  });
}

PyMethodDef tp_methods[] = {
    {"enabled", tp_m_enabled, METH_NOARGS, "enabled($self)\n--\n\nReturn the enabled."},
    {"opcodes", tp_m_opcodes, METH_NOARGS, "opcodes($self)\n--\n\nReturn the list of traces opcodes."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueProcessorTrace

P_TAVIK_READ_ONLY_SHARED_TYPE(
    ValueProcessorTrace, Tavik::ValueProcessorTrace,
    "A class used to represent traced opcode.\n\nNote: Not directly instantiable.\n")
