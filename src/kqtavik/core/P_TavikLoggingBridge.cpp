/*
 * Forwards each runtime message to a Python object's log method, under the interpreter lock, and
 * holds one reference to that object from construction to destruction.
 */
#include "P_TavikLoggingBridge.h"

P_TavikLoggingBridge::P_TavikLoggingBridge(Token, PyObject *object) : _object(object) { Py_XINCREF(_object); }

P_TavikLoggingBridge::~P_TavikLoggingBridge() { P_TavikInterpreterScope::releaseReference(_object); }

std::shared_ptr<P_TavikLoggingBridge> P_TavikLoggingBridge::make(PyObject *object) {
  return std::make_shared<P_TavikLoggingBridge>(Token{}, object);
}

void P_TavikLoggingBridge::log(uint8_t level, const std::string &message) {
  if (_object == nullptr) {
    return;
  }
  P_TavikInterpreterScope::run([&] {
    // "s" reads up to the first NUL byte, so a longer message is cut there.
    PyObject *result = PyObject_CallMethod(_object, "log", "is", static_cast<int>(level), message.c_str());
    Py_XDECREF(result);
  });
}
