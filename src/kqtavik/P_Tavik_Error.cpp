// kqtavik.Error: a copy of one Tavik::Error, built from Python or handed over
// by the runtime; its six fields, its explanation, the parser of its full text
// and the process name that later errors report.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Error.h"

// Gives Python a read-only object around one error value: construction and a successful parse both
// end in a new wrapper, and the accessors read its copy through held(). The paths that build,
// parse or convert text catch every C++ exception, let P_TavikError_Raise set the Python error and
// return nullptr, because an exception must not unwind through the interpreter's C frames. Only
// the process name is state outside the wrappers, set through a static method that needs no
// instance.
P_TAVIK_DEFINE_COPY(Error, Tavik::Error)

namespace P_Tavik_Error {

using Tavik::Error;

using Kwargs = char **;

const Error &held(PyObject *self) { return P_TavikCopy_Get<Error>(self); }

// The error is put in place at allocation, so no accessor meets a half-built instance. The format
// "ssis" follows the order of kws: the three texts must be str without embedded null characters,
// None is refused, and a code too large for a C int raises OverflowError before Error::make runs.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"module", "domain", "code", "message", nullptr};
  const char *module = nullptr, *domain = nullptr, *message = nullptr;
  int code = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ssis", const_cast<Kwargs>(kws), &module, &domain, &code,
                                   &message)) {
    return nullptr;
  }
  try {
    return P_TavikCopy_Allocate(type, Error::make(module, domain, code, message));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The string fields, each read by one accessor.
template <std::string Error::*field> PyObject *tp_m_text(PyObject *self, PyObject *) {
  try {
    // The field is a template argument, so each instantiation keeps the plain PyCFunction
    // signature: tp_m_text<&Error::domain> reads held(self).domain.
    return P_TavikWrapper::wrapString(held(self).*field);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_code(PyObject *self, PyObject *) { return P_TavikWrapper::wrapInt64(held(self).code); }

PyObject *tp_m_explained(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(held(self).explained());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"description", nullptr};
  const char *description = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &description)) {
    return nullptr;
  }
  try {
    auto error = Error::parse(description);
    // An empty result from Error::parse becomes None with no Python error set, so callers must
    // test for None; an exception comes only from a throw or a bad argument.
    if (!error) {
      Py_RETURN_NONE;
    }
    return P_Tavik_Error_New(*error);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Changes state of the whole process rather than of one object; the processName string already
// inside a wrapper stays as it was.
PyObject *m_set_process_name(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", nullptr};
  const char *name = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
    return nullptr;
  }
  try {
    Error::setProcessName(name);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"hostname", tp_m_text<&Error::hostname>, METH_NOARGS, "hostname($self)\n--\n\nReturn the hostname."},
    {"process_name", tp_m_text<&Error::processName>, METH_NOARGS,
     "process_name($self)\n--\n\nReturn the process name."},
    {"domain", tp_m_text<&Error::domain>, METH_NOARGS, "domain($self)\n--\n\nReturn the domain."},
    {"component", tp_m_text<&Error::component>, METH_NOARGS, "component($self)\n--\n\nReturn the component."},
    {"code", tp_m_code, METH_NOARGS, "code($self)\n--\n\nReturn the code."},
    {"message", tp_m_text<&Error::message>, METH_NOARGS, "message($self)\n--\n\nReturn the message."},
    {"explained", tp_m_explained, METH_NOARGS, "explained($self)\n-\n\nReturn the explanation of the error."},
    {"parse", P_TavikFunction(m_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "parse($self, description)\n--\n\nReturn an Error or None."},
    {"set_process_name", P_TavikFunction(m_set_process_name), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "set_process_name($module, name)\n--\n\nAssign the name of the process reported in Error."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "Error(module, domain, code, message)\n--\n\nA class used to represent an error raised by "
    "Tavik.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<Error>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size here and the Py_tp_dealloc slot must name the same wrapped type. Without
// Py_TPFLAGS_BASETYPE, Python code cannot subclass Error.
PyType_Spec t_spec = {"kqtavik.Error", sizeof(P_TavikCopy<Error>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_Error

bool P_Tavik_Error_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Error::t_spec, &P_Tavik_Error_Type);
}
