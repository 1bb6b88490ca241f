#pragma once

// The runtime's logging reaching a Python object: every message goes to the
// object's log(level, message) method.
//
// Thread safety: the bridge may be called, and let go, from any thread. It
// takes the interpreter lock around every use of the object
// (P_TavikInterpreterScope), so a server's client thread can log through it
// while Python code runs elsewhere; once the interpreter has begun to end,
// messages are dropped. Logging never fails: whatever the call raises is
// cleared, and an error that was pending before the call is kept.

#include "P_TavikInterpreterScope.h"

#include "Tavik_Logging.h"

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>

class P_TavikLoggingBridge final : public Tavik::Logging {
  struct Token {
    explicit Token() = default;
  };

public:
  // Takes its own reference to object; the caller holds the interpreter lock.
  P_TavikLoggingBridge(Token, PyObject *object);
  // Drops the reference (P_TavikInterpreterScope::releaseReference): the last
  // owner may be a core thread.
  ~P_TavikLoggingBridge() override;

  static std::shared_ptr<P_TavikLoggingBridge> make(PyObject *object);

  // object.log(level, message); a message that is not UTF-8 is dropped.
  void log(uint8_t level, const std::string &message) override;

private:
  PyObject *_object;
};
