// PTavikLoggerPrint and kqtavik.LoggerPrint: a threshold logger printing
// "<level>:<message>" through Python's built-in print.

#include "P_TavikLoggerPrint.h"

#include "P_TavikInterpreterScope.h"
#include "P_TavikLogger.h"
#include "P_TavikWrapper.h"

#include <string>

// The level is tested before the interpreter lock is asked for, so a message below the threshold
// costs one comparison. With a threshold of 2, levels 0 and 1 stop here and level 2 passes.
void PTavikLoggerPrint::log(uint8_t level_, const std::string &message) {
  if (level_ < level) {
    return;
  }
  P_TavikInterpreterScope::run([&] { print(level_, message); });
}

// The caller holds the interpreter lock (log's scope).
void PTavikLoggerPrint::print(uint8_t level_, const std::string &message) {
  // Both lookups give borrowed references, so neither builtins nor function is released below.
  PyObject *builtins = PyEval_GetBuiltins();
  PyObject *function = builtins != nullptr ? PyDict_GetItemString(builtins, "print") : nullptr;
  if (function == nullptr) {
    return;
  }
  // The level is promoted to int, so level 3 with "ready" gives the text "3:ready", not a raw
  // character.
  PyObject *text = P_TavikWrapper::wrapString(std::to_string(level_) + ":" + message);
  if (text == nullptr) {
    return;
  }
  // A null result means print raised; the error stays pending and the scope opened by log clears
  // it.
  PyObject *result = PyObject_CallOneArg(function, text);
  Py_XDECREF(result);
  Py_DECREF(text);
}

// Null until the registrar has run, so the _Check below answers 0 before then.
PyTypeObject *P_TavikLoggerPrint_Type = nullptr;

PyObject *P_TavikLoggerPrint_New(std::shared_ptr<PTavikLoggerPrint> logger) {
  return P_TavikShared_New(P_TavikLoggerPrint_Type, "kqtavik.LoggerPrint", std::move(logger));
}

int P_TavikLoggerPrint_Check(PyObject *object) { return P_TavikType_Check(P_TavikLoggerPrint_Type, object); }

namespace P_Tavik_LoggerPrint {

std::shared_ptr<PTavikLoggerPrint> make(uint8_t level) { return std::make_shared<PTavikLoggerPrint>(level); }

PyMethodDef tp_methods[] = {
    P_TAVIK_LOGGER_METHOD_LOGGING(PTavikLoggerPrint),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_LoggerPrint

// The macro reopens the namespace and refers to tp_methods, so it must follow the method table.
P_TAVIK_LOGGER_TYPE(P_Tavik_LoggerPrint, P_TavikLoggerPrint_Type, P_TavikLoggerPrint_AddObject, LoggerPrint,
                    PTavikLoggerPrint, P_Tavik_LoggerPrint::make,
                    "LoggerPrint(level=0)\n--\n\nA class used to display a message on the Python stdout.")
