#include "P_TavikLoggingBridge.h"

P_TavikInterpreterScope::P_TavikInterpreterScope() : _state(PyGILState_Ensure()) {
  PyErr_Fetch(&_type, &_value, &_traceback);
}

P_TavikInterpreterScope::~P_TavikInterpreterScope() {
  PyErr_Clear();
  PyErr_Restore(_type, _value, _traceback);
  PyGILState_Release(_state);
}

P_TavikLoggingBridge::P_TavikLoggingBridge(Token, PyObject *object) : _object(object) { Py_XINCREF(_object); }

P_TavikLoggingBridge::~P_TavikLoggingBridge() {
  // After the interpreter has ended there is nothing left to release.
  if (_object != nullptr && Py_IsInitialized()) {
    P_TavikInterpreterScope scope;
    Py_CLEAR(_object);
  }
}

std::shared_ptr<P_TavikLoggingBridge> P_TavikLoggingBridge::make(PyObject *object) {
  return std::make_shared<P_TavikLoggingBridge>(Token{}, object);
}

void P_TavikLoggingBridge::log(uint8_t level, const std::string &message) {
  if (_object == nullptr || !Py_IsInitialized()) {
    return;
  }
  P_TavikInterpreterScope scope;
  PyObject *result = PyObject_CallMethod(_object, "log", "is", static_cast<int>(level), message.c_str());
  Py_XDECREF(result);
}
