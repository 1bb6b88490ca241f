#pragma once

// One embedded interpreter per test process, with the module imported, and
// helpers that build Python objects from source text and read exceptions.

#include <Python.h>

#include "P_TavikObject.h"

#include "Tavik_Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" PyObject *PyInit_kqtavik(void);

namespace PythonTest {

// Starts the interpreter and imports kqtavik, once.
void initialise();

// A new reference owned by the test.
struct Ref {
  PyObject *object = nullptr;
  Ref() = default;
  explicit Ref(PyObject *o) : object(o) {}
  Ref(Ref &&other) noexcept : object(other.object) { other.object = nullptr; }
  Ref &operator=(Ref &&other) noexcept {
    std::swap(object, other.object);
    return *this;
  }
  ~Ref() { Py_XDECREF(object); }
  PyObject *get() const { return object; }
};

// Evaluates a Python expression in the __main__ namespace; fails the test on error.
Ref eval(const std::string &expression);
// Runs Python statements in the __main__ namespace.
void run(const std::string &statements);
// str() of an object.
std::string str(PyObject *object);

// The pending exception's class name and str(), cleared; "" when none.
struct Raised {
  std::string type;
  std::string message;
};
Raised takeError();

// Gives the type slot a minimal heap type with the shared wrapper layout when
// the real type is not registered, so that wrapper paths can be exercised.
template <class T> void standIn(PyTypeObject *&slot, const char *name) {
  if (slot != nullptr) {
    return;
  }
  static PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(&P_TavikShared_Dealloc<T>)},
                                {0, nullptr}};
  static PyType_Spec spec;
  spec = {name, sizeof(P_TavikShared<T>), 0, Py_TPFLAGS_DEFAULT, slots};
  slot = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&spec));
}

// Expects e to carry the domain, code and message.
void expectError(const Tavik::Error &e, const std::string &domain, int64_t code, const std::string &message);

class Fixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initialise(); }
  void TearDown() override {
    EXPECT_FALSE(PyErr_Occurred()) << "a Python error was left pending";
    PyErr_Clear();
  }
};

} // namespace PythonTest
