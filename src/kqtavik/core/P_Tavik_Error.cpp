// kqtavik.Error: a copy of one Tavik::Error, built from Python or handed over
// by the runtime; its six fields, its explanation, the parser of its full text
// and the process name that later errors report. An error that reports a
// Python exception (a dispatched callable that raised) keeps it as __cause__.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Error.h"

#include <structmember.h>

#include <cstddef>

// The copy wrapper, followed by the Python exception the error reports.
struct P_TavikErrorObject {
  // Has to stay the first member: the code casts the same pointer to PyObject, P_TavikCopy<Error>
  // and P_TavikErrorObject in turn, which holds only while base sits at offset 0.
  P_TavikCopy<Tavik::Error> base;
  // An owned reference, or null when the error reports no exception. Creation without a cause
  // never writes this field, so it relies on the allocation handing it out as null.
  PyObject *cause;
};

// Null until P_Tavik_Error_AddObject has registered the type; P_Tavik_Error_NewCaused tests for
// that before it allocates.
PyTypeObject *P_Tavik_Error_Type = nullptr;

// Returns a new reference, or null on failure. The cause stays the caller's: the error takes a
// reference of its own, which tp_clear gives back.
PyObject *P_Tavik_Error_NewCaused(const Tavik::Error &value, PyObject *cause) {
  if (P_Tavik_Error_Type == nullptr) {
    return P_TavikType_NotAvailable("kqtavik.Error");
  }
  PyObject *self = P_TavikCopy_Allocate(P_Tavik_Error_Type, value);
  // None is treated like null, so the field holds either a real exception or nothing. After a
  // failed allocation the cause's count is left untouched.
  if (self != nullptr && cause != nullptr && cause != Py_None) {
    Py_INCREF(cause);
    reinterpret_cast<P_TavikErrorObject *>(self)->cause = cause;
  }
  return self;
}

PyObject *P_Tavik_Error_New(const Tavik::Error &value) { return P_Tavik_Error_NewCaused(value, nullptr); }

int P_Tavik_Error_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_Error_Type, object); }

namespace P_Tavik_Error {

using Tavik::Error;

using Kwargs = char **;

// Borrowed from self: the reference must not outlive the wrapper, whose tp_dealloc deletes the
// holder.
const Error &held(PyObject *self) { return P_TavikCopy_Get<Error>(self); }

// The cause may hold a traceback whose frames hold the error again.
int tp_traverse(PyObject *self, visitproc visit, void *arg) {
  Py_VISIT(reinterpret_cast<P_TavikErrorObject *>(self)->cause);
  // An instance of a type made from a spec owns a reference to that type, so the collector has to
  // see it to free the type and its instances together.
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int tp_clear(PyObject *self) {
  // Py_CLEAR nulls the field before it drops the reference, so Python code run by that release
  // finds no half-dead cause, and the second call from tp_dealloc does nothing.
  Py_CLEAR(reinterpret_cast<P_TavikErrorObject *>(self)->cause);
  return 0;
}

// The order matters. Untracking comes first, so that a collection started by releasing the cause
// cannot traverse an object being torn down; the memory goes next to last and the type last.
void tp_dealloc(PyObject *self) {
  PyObject_GC_UnTrack(self);
  tp_clear(self);
  auto *wrapper = reinterpret_cast<P_TavikCopy<Error> *>(self);
  delete wrapper->holder;
  wrapper->holder = nullptr;
  // Read before tp_free, since self is gone afterwards; the type's count may drop to zero only
  // once its tp_free has run.
  PyTypeObject *type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// str(): the full text that the runtime raises errors with.
PyObject *tp_str(PyObject *self) {
  // No C++ exception may pass into the interpreter's C code. The catch-all passes it to
  // P_TavikError_Raise and returns null, which tells CPython that an exception is set.
  try {
    return P_TavikWrapper::wrapString(held(self).what());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// repr(): the constructor's call that makes an equal error.
PyObject *tp_repr(PyObject *self) {
  const Error &error = held(self);
  // Each string is built only if the one before succeeded, so the first failure leaves the rest
  // null with its exception still set, and Py_XDECREF accepts the nulls. Component "a", domain
  // "b", code 3 and message "c" give kqtavik.Error('a', 'b', 3, 'c').
  PyObject *component = P_TavikWrapper::wrapString(error.component);
  PyObject *domain = component ? P_TavikWrapper::wrapString(error.domain) : nullptr;
  PyObject *message = domain ? P_TavikWrapper::wrapString(error.message) : nullptr;
  PyObject *text = message ? PyUnicode_FromFormat("kqtavik.Error(%R, %R, %lld, %R)", component, domain,
                                                  static_cast<long long>(error.code), message)
                           : nullptr;
  Py_XDECREF(component);
  Py_XDECREF(domain);
  Py_XDECREF(message);
  return text;
}

// The format takes three strings and a C int: None in place of a string raises TypeError, an
// integer beyond int OverflowError. The char pointers borrow from the argument objects, which live
// until the call returns. No cause is set here, so __cause__ reads None.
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
    // The member pointer is a template argument, so each table row gets its own function with the
    // plain two-argument signature and needs no lookup by name.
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

// Text that does not parse gives None instead of an exception, so callers must test the result. A
// parsed error carries no cause.
PyObject *m_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"description", nullptr};
  const char *description = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &description)) {
    return nullptr;
  }
  try {
    auto error = Error::parse(description);
    if (!error) {
      Py_RETURN_NONE;
    }
    return P_Tavik_Error_New(*error);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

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

// The static rows receive no instance, which is why the m_ functions leave their first parameter
// unnamed. The null row ends the table.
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
     "parse(description)\n--\n\nReturn an Error or None."},
    {"set_process_name", P_TavikFunction(m_set_process_name), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "set_process_name(name)\n--\n\nAssign the name of the process reported in Error."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "Error(module, domain, code, message)\n--\n\nA class used to represent an error raised by "
    "Tavik.";

// T_OBJECT reads a null field as None, so an error without a cause needs no special case.
PyMemberDef tp_members[] = {
    {"__cause__", T_OBJECT, offsetof(P_TavikErrorObject, cause), READONLY,
     "The Python exception that the error reports, or None."},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(tp_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(tp_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(tp_clear)},
    {Py_tp_str, reinterpret_cast<void *>(tp_str)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {Py_tp_members, tp_members},
    {0, nullptr},
};
// The size must be that of the whole P_TavikErrorObject, or cause would lie past the allocation.
// The GC flag requires the traverse slot above.
PyType_Spec t_spec = {"kqtavik.Error", sizeof(P_TavikErrorObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
                      t_slots};

} // namespace P_Tavik_Error

bool P_Tavik_Error_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Error::t_spec, &P_Tavik_Error_Type);
}
