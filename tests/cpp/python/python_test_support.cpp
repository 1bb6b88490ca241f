/*
 * Keeps one embedded interpreter for the process and runs Python source in the dictionary of
 * __main__, so a name bound by one call is visible to later ones. eval and run print a Python
 * error, which also clears it, and record a test failure, while takeError hands a pending
 * exception back as text for the test to compare. initialise must come before the other helpers
 * that call Python.
 */
#include "python_test_support.h"

namespace PythonTest {

void initialise() {
  if (Py_IsInitialized()) {
    return;
  }
  // The table of built-in modules is read at start-up, so the entry has to be added before
  // Py_Initialize.
  PyImport_AppendInittab("kqtavik", PyInit_kqtavik);
  Py_Initialize();
  PyObject *module = PyImport_ImportModule("kqtavik");
  ASSERT_NE(module, nullptr);
  PyObject *main = PyImport_AddModule("__main__");
  // On success this takes over the reference in module, so none is released here.
  PyModule_AddObject(main, "kqtavik", module);
}

Ref eval(const std::string &expression) {
  PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject *result = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
  if (result == nullptr) {
    PyErr_Print();
    ADD_FAILURE() << "cannot evaluate " << expression;
  }
  return Ref(result);
}

void run(const std::string &statements) {
  PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject *result = PyRun_String(statements.c_str(), Py_file_input, globals, globals);
  if (result == nullptr) {
    PyErr_Print();
    ADD_FAILURE() << "cannot run " << statements;
  }
  Py_XDECREF(result);
}

std::string str(PyObject *object) {
  Ref text(PyObject_Str(object));
  if (text.get() == nullptr) {
    PyErr_Clear();
    return "<str failed>";
  }
  return PyUnicode_AsUTF8(text.get());
}

Raised takeError() {
  if (!PyErr_Occurred()) {
    return {};
  }
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Raised raised{reinterpret_cast<PyTypeObject *>(type)->tp_name, value ? str(value) : ""};
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return raised;
}

void expectError(const Tavik::Error &e, const std::string &domain, int64_t code, const std::string &message) {
  EXPECT_EQ(e.domain, domain);
  EXPECT_EQ(e.code, code);
  EXPECT_EQ(e.message, message);
}

} // namespace PythonTest
