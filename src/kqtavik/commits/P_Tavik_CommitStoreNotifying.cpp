// kqtavik.CommitStoreNotifying: the observer of a commit store, and the
// bridge that serves it with the methods of a Python object.

#include "P_TavikCommitStore.h"

#include "P_TavikCommit.h"
#include "P_TavikError.h"
#include "P_TavikInterpreterScope.h"

#include "Tavik_Error.h"

// Carries commit store notifications in both directions between C++ and Python. The bridge is a
// C++ observer that turns each notification into a call of a Python method looked up by name,
// while the Python type lets Python code send the same notifications to whatever observer it
// holds. An object enters through create, which checks its methods and wraps it in a bridge; a
// notification sent to that wrapper then ends in _call. Dispatch errors also carry an exception
// argument, whose cause is read from a thread-local pointer set by CauseScope.
P_TAVIK_DEFINE_SHARED(CommitStoreNotifying, Tavik::CommitStoreNotifying)

// ---- the bridge ---------------------------------------------------------------

P_TavikCommitStoreNotifyingBridge::P_TavikCommitStoreNotifyingBridge(Token, PyObject *object)
    : _object(object) {
  // The bridge owns one reference for its whole life, given back in the destructor. A null object
  // is accepted and turns each notification into a no-op.
  Py_XINCREF(_object);
}

// The last shared_ptr to a bridge can be dropped from C++ code, so the reference goes back through
// P_TavikInterpreterScope rather than by a bare Py_DECREF, which needs the interpreter to be held.
P_TavikCommitStoreNotifyingBridge::~P_TavikCommitStoreNotifyingBridge() {
  P_TavikInterpreterScope::releaseReference(_object);
}

std::shared_ptr<P_TavikCommitStoreNotifyingBridge> P_TavikCommitStoreNotifyingBridge::make(PyObject *object) {
  return std::make_shared<P_TavikCommitStoreNotifyingBridge>(Token{}, object);
}

// A borrowed pointer, one per thread, and null while no CauseScope is active on that thread.
thread_local PyObject *P_TavikCommitStoreNotifyingBridge::_cause = nullptr;

// Scopes nest: if one for exception A encloses one for B, _cause is B inside the inner scope and A
// again after it. No reference is taken, so the exception must outlive the scope.
P_TavikCommitStoreNotifyingBridge::CauseScope::CauseScope(PyObject *exception) : _previous(_cause) {
  _cause = exception;
}

P_TavikCommitStoreNotifyingBridge::CauseScope::~CauseScope() { _cause = _previous; }

// A null error means a notification without arguments; otherwise the error becomes the single
// argument of the method.
void P_TavikCommitStoreNotifyingBridge::_call(const char *name, const Tavik::Error *error) {
  if (_object == nullptr) {
    return;
  }
  // A method missing at the time of the call is skipped. What the method
  // raises has no caller to go to: it is reported as CPython reports such
  // exceptions (sys.unraisablehook), and the store goes on. The scope keeps
  // the caller's own pending error apart and clears what the lookup raised.
  P_TavikInterpreterScope::run([&] {
    // The lookup is made anew at each call, so a method replaced on the object after create takes
    // effect at the next notification.
    PyObject *method = PyObject_GetAttrString(_object, name);
    if (method == nullptr) {
      return;
    }
    PyObject *result = nullptr;
    if (error == nullptr) {
      result = PyObject_CallNoArgs(method);
    } else {
      // If the exception object cannot be built, result stays null and the failure is reported
      // below like one raised by the method.
      PyObject *argument = P_Tavik_Error_NewCaused(*error, _cause);
      if (argument != nullptr) {
        result = PyObject_CallOneArg(method, argument);
        Py_DECREF(argument);
      }
    }
    // keepDispatchError has to run first: it needs the handler's exception pending, and it leaves
    // that same exception pending for PyErr_WriteUnraisable to consume.
    if (result == nullptr) {
      if (error != nullptr) {
        keepDispatchError(*error, _cause, method);
      }
      PyErr_WriteUnraisable(method);
    }
    Py_XDECREF(result);
    Py_DECREF(method);
  });
}

// Makes sure the original dispatch error is not lost when its handler fails. It attaches that
// error to the handler's exception or reports it separately, and on return the handler's exception
// is pending again.
void P_TavikCommitStoreNotifyingBridge::keepDispatchError(const Tavik::Error &error, PyObject *cause,
                                                          PyObject *method) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // Fetching clears the error indicator, so the dispatch error can be raised below without
  // overwriting the handler's exception. Normalizing makes value an instance whose context and
  // cause can be read.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) {
    PyException_SetTraceback(value, traceback);
  }
  // The dispatch error as the exception the module raises for it, caused by
  // what the callable raised.
  try {
    // P_TavikError_Raise takes no argument and works on the exception being handled, so the error
    // is thrown here just to be in flight when it is called.
    throw error;
  } catch (...) {
    P_TavikError_Raise();
  }
  PyObject *dispatchType = nullptr, *dispatched = nullptr, *dispatchTraceback = nullptr;
  PyErr_Fetch(&dispatchType, &dispatched, &dispatchTraceback);
  PyErr_NormalizeException(&dispatchType, &dispatched, &dispatchTraceback);
  // PyException_SetCause steals a reference while cause is only borrowed, hence the Py_INCREF.
  if (dispatched != nullptr && cause != nullptr && cause != Py_None && PyExceptionInstance_Check(cause)) {
    Py_INCREF(cause);
    PyException_SetCause(dispatched, cause);
  }
  PyObject *context = value != nullptr ? PyException_GetContext(value) : nullptr;
  PyObject *ownCause = value != nullptr ? PyException_GetCause(value) : nullptr;
  // The context slot is used only if nothing would be overwritten or hidden. A handler that does
  // "raise X from None" has suppress_context set to 1, so a context put there would not be
  // printed, and the separate report is chosen.
  const bool free = value != nullptr && PyExceptionInstance_Check(value) && context == nullptr &&
                    ownCause == nullptr && dispatched != nullptr &&
                    reinterpret_cast<PyBaseExceptionObject *>(value)->suppress_context == 0;
  Py_XDECREF(context);
  Py_XDECREF(ownCause);
  if (free) {
    // The handler failed while it handled the dispatch error: the report of
    // its exception shows the dispatch error as what it was handling.
    PyException_SetContext(value, dispatched);
    // PyException_SetContext stole the reference, so clearing the pointer keeps the Py_XDECREF
    // below from dropping it twice.
    dispatched = nullptr;
  } else if (dispatched != nullptr) {
    // The handler's exception has a chain of its own: the dispatch error is
    // reported first, by itself.
    PyErr_Restore(dispatchType, dispatched, dispatchTraceback);
    // PyErr_Restore took over all three references, so none may be released below.
    dispatchType = dispatched = dispatchTraceback = nullptr;
    PyErr_WriteUnraisable(method);
  }
  Py_XDECREF(dispatchType);
  Py_XDECREF(dispatched);
  Py_XDECREF(dispatchTraceback);
  PyErr_Restore(type, value, traceback);
}

// Defines one bridge method for each entry of the notification list: Operation is the C++ method
// and Name, turned into a string, the Python method it calls.
#define P_TAVIK_COMMIT_STORE_NOTIFICATION_BRIDGE(Name, Operation)                                            \
  void P_TavikCommitStoreNotifyingBridge::Operation() { _call(#Name, nullptr); }
P_TAVIK_COMMIT_STORE_NOTIFICATIONS(P_TAVIK_COMMIT_STORE_NOTIFICATION_BRIDGE)
#undef P_TAVIK_COMMIT_STORE_NOTIFICATION_BRIDGE

void P_TavikCommitStoreNotifyingBridge::notifyDispatchError(const Tavik::Error &error) {
  _call("notify_dispatch_error", &error);
}

// ---- the Python type ------------------------------------------------------------

namespace P_Tavik_CommitStoreNotifying {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitStoreNotifying;

// The callbacks that create demands, in the order it checks them.
constexpr const char *callbacks[] = {
    "notify_database_did_open",      "notify_database_did_close",  "notify_state_did_change",
    "notify_definitions_did_change", "notify_dispatch_error",      "notify_stop_live",
    "notify_reset_database",         "notify_database_will_reset", "notify_database_did_reset",
};

// The first absent name decides the message: an object that has only notify_database_did_open is
// refused for notify_database_did_close. Only the presence of the attribute is tested, so one that
// is not callable passes here and fails when it is notified.
PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"object", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  for (const char *name : callbacks) {
    if (!PyObject_HasAttrString(object, name)) {
      return PyErr_Format(PyExc_TypeError, "the method %s is not implemented by %s.", name,
                          Py_TYPE(object)->tp_name);
    }
  }
  return guard(
      [&] { return P_Tavik_CommitStoreNotifying_New(P_TavikCommitStoreNotifyingBridge::make(object)); });
}

// A PyMethodDef entry has no room for extra data, so the operation is a template argument and each
// notification gets a plain function of its own.
template <void (CommitStoreNotifying::*operation)()> PyObject *tp_m_notify(PyObject *self, PyObject *) {
  return guard([&]() -> PyObject * {
    ((*P_TavikShared_Get<CommitStoreNotifying>(self)).*operation)();
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_notify_dispatch_error(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"error", nullptr};
  PyObject *error = nullptr;
  // The "O!" check against the error type is what makes reading the argument as a Tavik::Error
  // below valid.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_Error_Type, &error)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    P_TavikShared_Get<CommitStoreNotifying>(self)->notifyDispatchError(P_TavikCopy_Get<Tavik::Error>(error));
    Py_RETURN_NONE;
  });
}

#define P_TAVIK_COMMIT_STORE_NOTIFYING_METHOD(Name, Operation)                                               \
  {#Name, tp_m_notify<&CommitStoreNotifying::Operation>, METH_NOARGS,                                        \
   #Name "($self)\n--\n\nSend the notification to the observer."},

PyMethodDef tp_methods[] = {
    {"create", P_TavikRegistry::function(m_create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(object)\n--\n\n"
     "Return a new CommitStoreStoringBaseNotifying if the Python object\n"
     "responds to the interface or raise."},
    P_TAVIK_COMMIT_STORE_NOTIFICATIONS(P_TAVIK_COMMIT_STORE_NOTIFYING_METHOD){
        "notify_dispatch_error", P_TavikRegistry::function(tp_m_notify_dispatch_error),
        METH_VARARGS | METH_KEYWORDS,
        "notify_dispatch_error($self, error)\n--\n\nSend the error of a dispatch to the observer."},
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_COMMIT_STORE_NOTIFYING_METHOD

P_TavikCommit::RecordType<CommitStoreNotifying>
    type("kqtavik.CommitStoreNotifying",
         "An interface used to represent the notification emitted by a store.\n\n"
         "Note: Not directly instantiable.\n",
         tp_methods);

} // namespace P_Tavik_CommitStoreNotifying

bool P_Tavik_CommitStoreNotifying_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitStoreNotifying::type.spec,
                         &P_Tavik_CommitStoreNotifying_Type);
}
