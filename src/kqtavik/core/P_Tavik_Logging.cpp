// kqtavik.Logging: the interface every runtime operation that logs is handed,
// from a logger's logging() or, over any Python object with a log method,
// from create. The named levels are class constants.

#include "P_TavikError.h"
#include "P_TavikLoggingBridge.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"

#include "Tavik_Logging.h"

P_TAVIK_DEFINE_SHARED(Logging, Tavik::Logging)

namespace P_Tavik_Logging {

using Kwargs = char **;

// Casts through void (*)() because the three-argument functions do not match PyCFunction. That is
// sound only if the row's flags include METH_KEYWORDS, which makes the interpreter call with three
// arguments again.
template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Gives the shared pointer held by self without taking a share, so it is good only while self
// lives.
const std::shared_ptr<Tavik::Logging> &logging(PyObject *self) {
  return P_TavikShared_Get<Tavik::Logging>(self);
}

PyObject *tp_m_log(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"level", "message", nullptr};
  // The b format checks the range: 0 to 255 pass, while -1 or 256 raises OverflowError before
  // anything is logged.
  unsigned char level = 0;
  const char *message = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "bs", const_cast<Kwargs>(kws), &level, &message)) {
    return nullptr;
  }
  try {
    logging(self)->log(level, message);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The five named levels: one body per level.
template <uint8_t level> PyObject *tp_m_level(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"message", nullptr};
  const char *message = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &message)) {
    return nullptr;
  }
  try {
    // The level is fixed at compile time, so there is nothing to parse or check but the message.
    logging(self)->log(level, message);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"object", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // Only the presence of the attribute is tested, not that it can be called or what it takes. A
  // lookup that raises counts as absent and ends in this TypeError too.
  if (!PyObject_HasAttrString(object, "log")) {
    PyErr_Format(PyExc_TypeError, "the method log is not implemented by %s.", Py_TYPE(object)->tp_name);
    return nullptr;
  }
  try {
    return P_Tavik_Logging_New(P_TavikLoggingBridge::make(object));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Makes one table row: the name serves as Python name and in the help text, the level as template
// argument. So debug with 10 becomes a row "debug" that calls tp_m_level<10>.
#define P_TAVIK_LOGGING_LEVEL_METHOD(name, level, text)                                                      \
  {                                                                                                          \
#name, function(tp_m_level <level>), METH_VARARGS | METH_KEYWORDS,                                       \
        #name "($self, message)\n--\n\nLog the message for level " text "."                                  \
  }

// The levels 10 to 50 are written here and again in P_Tavik_Logging_AddObject; both must change
// together, or logging.debug(m) and logging.log(Logging.LEVEL_DEBUG, m) would differ.
PyMethodDef tp_methods[] = {
    {"log", function(tp_m_log), METH_VARARGS | METH_KEYWORDS,
     "log($self, level, message)\n--\n\nLog the message for level."},
    P_TAVIK_LOGGING_LEVEL_METHOD(debug, 10, "Debug"),
    P_TAVIK_LOGGING_LEVEL_METHOD(info, 20, "Info"),
    P_TAVIK_LOGGING_LEVEL_METHOD(warning, 30, "Warning"),
    P_TAVIK_LOGGING_LEVEL_METHOD(error, 40, "Error"),
    P_TAVIK_LOGGING_LEVEL_METHOD(critical, 50, "Critical"),
    {"create", function(m_create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(object)\n--\n\nReturn a new Logging if the Python object responds to the interface\nor "
     "raise."},
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_LOGGING_LEVEL_METHOD

const char tp_doc[] = "An interface to emit a message.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::Logging>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Python cannot create an instance directly, as one made without a logger would leave the log
// methods nothing to call.
PyType_Spec t_spec = {"kqtavik.Logging", sizeof(P_TavikShared<Tavik::Logging>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Logging

bool P_Tavik_Logging_AddObject(PyObject *module) {
  // The type has to exist first, since the constants are set on it.
  if (!P_TavikType_Add(module, &P_Tavik_Logging::t_spec, &P_Tavik_Logging_Type)) {
    return false;
  }
  // The result of setting a class constant is not looked at.
  const std::pair<const char *, long> levels[] = {{"LEVEL_ALL", 0},    {"LEVEL_DEBUG", 10},
                                                  {"LEVEL_INFO", 20},  {"LEVEL_WARNING", 30},
                                                  {"LEVEL_ERROR", 40}, {"LEVEL_CRITICAL", 50}};
  for (const auto &[name, value] : levels) {
    PyObject *constant = PyLong_FromLong(value);
    if (constant == nullptr ||
        PyObject_SetAttrString(reinterpret_cast<PyObject *>(P_Tavik_Logging_Type), name, constant) < 0) {
      // The function still returns true, and success with an exception pending would make the
      // import fail, so the error is dropped and the type merely lacks that constant.
      PyErr_Clear();
    }
    // Setting the attribute takes its own reference, so this one is released in either case; it is
    // null if the number could not be made.
    Py_XDECREF(constant);
  }
  return true;
}
