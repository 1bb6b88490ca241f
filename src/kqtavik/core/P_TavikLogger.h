#pragma once

// What the Python logger types share (LoggerConsole, LoggerNull, LoggerReport
// and LoggerPrint): a constructor taking the threshold `level` ("|b", default
// 0) and the method logging(), which hands out a new kqtavik.Logging over the
// same logger. P_TAVIK_LOGGER_TYPE builds a logger type from its method table.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikValueScalar.h"

#include <Python.h>

#include <cstdint>
#include <memory>

namespace Tavik {
class LoggerConsole;
class LoggerNull;
class LoggerReport;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(LoggerConsole, Tavik::LoggerConsole)
P_TAVIK_DECLARE_SHARED(LoggerNull, Tavik::LoggerNull)
P_TAVIK_DECLARE_SHARED(LoggerReport, Tavik::LoggerReport)

namespace P_TavikLogger {

// tp_new: make(level) gives the core logger of the new wrapper.
template <class L, std::shared_ptr<L> (*make)(uint8_t)>
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"level", nullptr};
  unsigned char level = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", const_cast<char **>(kws), &level)) {
    return nullptr;
  }
  try {
    return P_TavikValueScalar::allocate<L>(type, make(level));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class L> PyObject *tp_m_logging(PyObject *self, PyObject *) {
  try {
    return P_Tavik_Logging_New(P_TavikShared_Get<L>(self));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikLogger

#define P_TAVIK_LOGGER_METHOD_LOGGING(L)                                                                     \
  {                                                                                                          \
    "logging", P_TavikLogger::tp_m_logging<L>, METH_NOARGS,                                                  \
        "logging($self)\n--\n\nReturn the Logging interface."                                                \
  }

// The type object TypeGlobal named kqtavik.<Name> over the core logger L made
// by make, with the method table Space::tp_methods defined before and the
// registrar Registrar.
#define P_TAVIK_LOGGER_TYPE(Space, TypeGlobal, Registrar, Name, L, make, doc)                                \
  namespace Space {                                                                                          \
  const char tp_doc[] = doc;                                                                                 \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(tp_doc)},                                                               \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<L>)},                                   \
      {Py_tp_new, reinterpret_cast<void *>(P_TavikLogger::tp_new<L, make>)},                                 \
      {Py_tp_methods, tp_methods},                                                                           \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #Name, sizeof(P_TavikShared<L>), 0, Py_TPFLAGS_DEFAULT, t_slots};         \
  }                                                                                                          \
  bool Registrar(PyObject *module) { return P_TavikType_Add(module, &Space::t_spec, &TypeGlobal); }
