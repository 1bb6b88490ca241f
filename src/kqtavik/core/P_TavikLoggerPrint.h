#pragma once

// A threshold logger that writes "<level>:<message>" lines through the
// interpreter's built-in print, and its Python type kqtavik.LoggerPrint.
//
// Thread safety: log may be called from any thread. It takes the interpreter
// lock, which alone serialises the lines, instead of the logger's mutex: a
// thread must never wait for the interpreter lock while it holds another lock
// that a thread holding the interpreter lock may want. A Python error raised
// by print is cleared; without a "print" among the builtins the line is lost.

#include "Tavik_Logging.h"

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>

class PTavikLoggerPrint final : public Tavik::Logger {
public:
  explicit PTavikLoggerPrint(uint8_t level) : Tavik::Logger(level) {}

  void log(uint8_t level, const std::string &message) override;
  void print(uint8_t level, const std::string &message) override;
};

extern PyTypeObject *P_TavikLoggerPrint_Type;
PyObject *P_TavikLoggerPrint_New(std::shared_ptr<PTavikLoggerPrint> logger);
int P_TavikLoggerPrint_Check(PyObject *object);
bool P_TavikLoggerPrint_AddObject(PyObject *module);
