// kqtavik.LoggerReport: a threshold logger keeping "TAG:message" lines, which
// messages() copies, also while other threads log.

#include "P_TavikLogger.h"

#include "Tavik_Logging.h"

P_TAVIK_DEFINE_SHARED(LoggerReport, Tavik::LoggerReport)

namespace P_Tavik_LoggerReport {

// Each call builds a new Python list, so changing the list leaves the logger as it was, and
// messages logged later show up only in the next call.
PyObject *tp_m_messages(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapVectorOfString(P_TavikShared_Get<Tavik::LoggerReport>(self)->messages());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Adds one reader to the shared logging row; new rows go before the null row, where CPython stops
// reading.
PyMethodDef tp_methods[] = {
    P_TAVIK_LOGGER_METHOD_LOGGING(Tavik::LoggerReport),
    {"messages", tp_m_messages, METH_NOARGS, "messages($self)\n--\n\nReturn the list of messages."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_LoggerReport

P_TAVIK_LOGGER_TYPE(P_Tavik_LoggerReport, P_Tavik_LoggerReport_Type, P_Tavik_LoggerReport_AddObject,
                    LoggerReport, Tavik::LoggerReport, Tavik::LoggerReport::make,
                    "LoggerReport(level=0)\n--\n\nA class used to collect messages.")
