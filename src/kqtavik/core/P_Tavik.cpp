// The module initialiser: creates "kqtavik", registers every Python type in
// one fixed order and adds the module exception last; __version__ comes first.

#include <Python.h>

#include "P_TavikError.h"
#include "P_TavikRegistrars.h"
#include "Tavik_Version.h"

#include "Tavik_SQLite.h"

namespace {

const char *const m_doc = "a slim wrapper for Tavik.\n"
                          "\n"
                          "Tavik is a runtime designed with a strong usage of metadata to implement\n"
                          "many features like type, value, collection, function, serialization,\n"
                          "database, remote procedure call, network service, remote database,\n"
                          "Web interoperability with JSON and Bson.\n"
                          "\n"
                          "The runtime was designed to simplify how Python and the native runtime\n"
                          "work together through metadata: the dynamic aspect of the interpreter\n"
                          "meets the dynamic aspect of the metadata for type, value and function,\n"
                          "to implement strongly typed data access and function calls in a fast\n"
                          "and lazy way.\n"
                          "\n"
                          "kqtavik is a safe, strongly typed layer over Python for interoperability\n"
                          "with the native runtime. It raises an exception immediately when the\n"
                          "wrong type is used, and it is smart enough to take native Python values\n"
                          "and collections as input, since the metadata drives everything.";

PyDoc_STRVAR(m_version_doc, "version($module)\n--\n\nReturn the version (MAJOR, MINOR, PATCH).");

// The project's version, from the build (Tavik_Version.h).
PyObject *m_version(PyObject *, PyObject *) {
  return Py_BuildValue("(iii)", TAVIK_VERSION_MAJOR, TAVIK_VERSION_MINOR, TAVIK_VERSION_PATCH);
}

PyMethodDef m_methods[] = {
    {"version", m_version, METH_NOARGS, m_version_doc},
    {nullptr, nullptr, 0, nullptr},
};

// Before the interpreter forks (os.fork, multiprocessing's fork), with its
// lock let go so that the other threads run meanwhile: waits for the commits
// that hold their file while they wait for another process, which the fork
// would otherwise wait for with every other thread stopped, or leave in use
// in the child.
PyObject *m_before_fork(PyObject *, PyObject *) {
  PyThreadState *state = PyEval_SaveThread();
  Tavik::SQLite::awaitCallsHoldingFiles();
  PyEval_RestoreThread(state);
  Py_RETURN_NONE;
}

PyMethodDef m_before_fork_method = {"before_fork", m_before_fork, METH_NOARGS, nullptr};

// Registers m_before_fork with os.register_at_fork; a failure only prints.
void m_register_before_fork() {
  PyObject *hook = PyCFunction_New(&m_before_fork_method, nullptr);
  PyObject *os = hook != nullptr ? PyImport_ImportModule("os") : nullptr;
  PyObject *registrar = os != nullptr ? PyObject_GetAttrString(os, "register_at_fork") : nullptr;
  PyObject *arguments = registrar != nullptr ? PyTuple_New(0) : nullptr;
  PyObject *keywords = arguments != nullptr ? Py_BuildValue("{sO}", "before", hook) : nullptr;
  PyObject *done = keywords != nullptr ? PyObject_Call(registrar, arguments, keywords) : nullptr;
  if (done == nullptr) {
    PyErr_Print();
  }
  Py_XDECREF(done);
  Py_XDECREF(keywords);
  Py_XDECREF(arguments);
  Py_XDECREF(registrar);
  Py_XDECREF(os);
  Py_XDECREF(hook);
}

PyModuleDef m_definition = {
    PyModuleDef_HEAD_INIT, "kqtavik", m_doc, -1, m_methods, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit_kqtavik(void) {
  PyObject *module = PyModule_Create2(&m_definition, 1013);
  if (module == nullptr) {
    return nullptr;
  }
  if (PyModule_AddStringConstant(module, "__version__", TAVIK_VERSION_STRING) != 0) {
    PyErr_Print();
  }
  for (const auto registrar : P_TavikRegistrars) {
    if (!registrar(module)) {
      PyErr_Print();
    }
  }
  if (!P_TavikError_Add(module)) {
    PyErr_Print();
  }
  m_register_before_fork();
  return module;
}
