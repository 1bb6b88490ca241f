// kqtavik.Semaphore: a named POSIX semaphore by which processes signal each
// other, made by the static methods create and open.
//
// wait() runs without the interpreter lock, so that another thread of this
// process can post meanwhile. A signal that interrupts it runs the Python
// handlers on the calling thread: a handler that raises ends the wait with its
// exception (KeyboardInterrupt for the interrupt key), else the wait goes on.

#include "P_TavikServerTypes.h"

#include "Tavik_GeneralErrors.h"
#include "Tavik_Semaphore.h"

#include <cerrno>

using Tavik::Semaphore;

P_TAVIK_DEFINE_SHARED(Semaphore, Tavik::Semaphore)

namespace P_Tavik_Semaphore {

using P_TavikServerTypes::NameKeyword;

const std::shared_ptr<Semaphore> &held(PyObject *self) { return P_TavikShared_Get<Semaphore>(self); }

PyObject *tp_m_name(PyObject *self, PyObject *) { return P_TavikWrapper::wrapString(held(self)->name()); }

// A semaphore at 0 refuses with the system's would-block error, as every
// other failure of sem_trywait.
PyObject *tp_m_try_wait(PyObject *self, PyObject *) {
  try {
    if (!held(self)->tryWait()) {
      throw Tavik::GeneralErrors::system(Semaphore::Component, Semaphore::Component, "sem_trywait",
                                         Tavik::GeneralErrors::safeStrError(EAGAIN));
    }
    Py_RETURN_TRUE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_wait(PyObject *self, PyObject *) {
  const std::shared_ptr<Semaphore> semaphore = held(self);
  try {
    while (!P_TavikUnlocked([&semaphore] { return semaphore->waitUnlessInterrupted(); })) {
      if (PyErr_CheckSignals() != 0) {
        return nullptr;
      }
    }
    Py_RETURN_TRUE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_post(PyObject *self, PyObject *) { return PyBool_FromLong(held(self)->post() ? 1 : 0); }

PyMethodDef tp_methods[] = {
    {"create",
     P_TavikFunction(
         P_TavikServerTypes::m_named<Semaphore, Semaphore::create, P_Tavik_Semaphore_New, NameKeyword>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "create(name)\n--\n\nCreate a semaphore."},
    {"open",
     P_TavikFunction(
         P_TavikServerTypes::m_named<Semaphore, Semaphore::open, P_Tavik_Semaphore_New, NameKeyword>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "open(name)\n--\n\nOpen an existing semaphore."},
    {"exists", P_TavikFunction(P_TavikServerTypes::m_name_test<Semaphore::exists>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "exists(name)\n--\n\nReturn True is the name exist."},
    {"unlink", P_TavikFunction(P_TavikServerTypes::m_name_test<Semaphore::unlink>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "unlink(name)\n--\n\nRemove the named semaphore."},
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"try_wait", tp_m_try_wait, METH_NOARGS, "try_wait($self)\n--\n\nThe semaphore is locked."},
    {"wait", tp_m_wait, METH_NOARGS, "wait($self)\n--\n\nThe semaphore is locked."},
    {"post", tp_m_post, METH_NOARGS, "post($self)\n--\n\nThe semaphore is unlocked."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a semaphore. Use the static factory method create(...)\n"
                      "or open(...).\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(Semaphore, Semaphore)

} // namespace P_Tavik_Semaphore

P_TAVIK_STREAM_ADD_OBJECT(Semaphore)
