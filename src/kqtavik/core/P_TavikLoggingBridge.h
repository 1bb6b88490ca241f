#pragma once

// The runtime's logging reaching a Python object: every message goes to the
// object's log(level, message) method.
//
// Thread safety: the bridge may be called, and let go, from any thread. It
// takes the interpreter lock (PyGILState_Ensure) around every use of the
// object, so a server's client thread can log through it while Python code
// runs elsewhere. Logging never fails: whatever the call raises is cleared,
// and an error that was pending before the call is kept.

#include "Tavik_Logging.h"

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>

// The interpreter lock for one scope, from whatever thread; an error pending
// on entry is set aside and put back on exit, any error raised in between is
// cleared. The caller makes sure the interpreter is running.
class P_TavikInterpreterScope {
public:
  P_TavikInterpreterScope();
  ~P_TavikInterpreterScope();
  P_TavikInterpreterScope(const P_TavikInterpreterScope &) = delete;
  P_TavikInterpreterScope &operator=(const P_TavikInterpreterScope &) = delete;

private:
  PyGILState_STATE _state;
  PyObject *_type = nullptr;
  PyObject *_value = nullptr;
  PyObject *_traceback = nullptr;
};

class P_TavikLoggingBridge final : public Tavik::Logging {
  struct Token {
    explicit Token() = default;
  };

public:
  // Takes its own reference to object; the caller holds the interpreter lock.
  P_TavikLoggingBridge(Token, PyObject *object);
  // Drops the reference under the interpreter lock: the last owner may be a core thread.
  ~P_TavikLoggingBridge() override;

  static std::shared_ptr<P_TavikLoggingBridge> make(PyObject *object);

  // object.log(level, message); a message that is not UTF-8 is dropped.
  void log(uint8_t level, const std::string &message) override;

private:
  PyObject *_object;
};
