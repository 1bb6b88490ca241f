// kqtavik.Fuzzer: random values of any type a registry describes, with the
// six collection, string and blob sizes and the special blob id settable.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Definitions.h"
#include "Tavik_Fuzzer.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"
#include "Tavik_ValueIdentifier.h"

// Exposes the core random value generator as a Python type. tp_new builds a core fuzzer from a
// definitions wrapper and stores it in the new object; the size and blob id methods then read or
// write fields of that core object directly, and fuzz hands it a type and wraps the value it
// makes. The settings therefore live in the core object and not in the wrapper.
// P_Tavik_Fuzzer_AddObject has to run before Python can reach any of this, because it creates the
// type.
P_TAVIK_DEFINE_SHARED(Fuzzer, Tavik::Fuzzer)

namespace P_Tavik_Fuzzer {

using Kwargs = char **;
using Tavik::Fuzzer;

const std::shared_ptr<Fuzzer> &held(PyObject *self) { return P_TavikShared_Get<Fuzzer>(self); }

// Takes one required argument. The type check stands after the parse in the same condition because
// definitions is still null until the parse succeeds.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &definitions) ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions")) {
    return nullptr;
  }
  // Both the core construction and the allocation can throw, and a C++ exception must not unwind
  // into the interpreter's C frames, so it becomes a Python error here.
  try {
    auto fuzzer = Fuzzer::make(P_TavikShared_Get<const Tavik::Definitions>(definitions));
    return P_TavikShared_Allocate(type, std::move(fuzzer));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// One body serves all six getters: the member pointer is a template argument, so each
// instantiation is a separate plain function that fits a method table entry.
template <uint64_t Fuzzer::*size> PyObject *tp_m_size(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapUInt64((*held(self)).*size);
}

// A negative count would wrap to a huge size that the next fuzz tries to
// allocate: it is refused, and the old count stays.
template <uint64_t Fuzzer::*size> PyObject *tp_m_set_size(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  int value = 0;
  // The "i" format raises OverflowError for a number that does not fit an int, so such a value
  // never reaches the sign check and the old count stays.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  if (value < 0) {
    PyErr_SetString(PyExc_ValueError, "the size must not be negative");
    return nullptr;
  }
  (*held(self)).*size = static_cast<uint64_t>(value);
  Py_RETURN_NONE;
}

// Answers None while no id is set; otherwise wraps the stored id in a new Python object.
PyObject *tp_m_blob_id(PyObject *self, PyObject *) {
  const auto &blobId = held(self)->blobId;
  if (!blobId) {
    Py_RETURN_NONE;
  }
  try {
    return P_TavikWrapper::wrapBlobId(*blobId);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_set_blob_id(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_id", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &object) ||
      (object != nullptr &&
       !P_TavikType_Argument(object, P_Tavik_ValueBlobId_Type, "kqtavik.ValueBlobId", "blob_id"))) {
    return nullptr;
  }
  // A call without the argument leaves object null, which clears the id. Otherwise the value held
  // by the wrapper is stored, not the wrapper itself.
  if (object == nullptr) {
    held(self)->blobId.reset();
  } else {
    held(self)->blobId = P_TavikShared_Get<Tavik::ValueBlobId>(object)->value;
  }
  Py_RETURN_NONE;
}

PyObject *tp_m_fuzz(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The parsing sits outside the try block: a null type means the Python error is already set and
  // only has to be passed on.
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapValue(held(self)->fuzzType(type));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Registered with arguments, which it does not read.
PyObject *tp_m_types(PyObject *self, PyObject *, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypes(held(self)->types());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Expands to two table entries, a getter and a setter with "set_" put before its name. The row for
// sets is thus read with set_size() and written with set_set_size(value); set_size is not a
// setter.
#define P_TAVIK_FUZZER_SIZE(name, member, noun)                                                              \
  {#name, tp_m_size<&Fuzzer::member>, METH_NOARGS,                                                           \
   #name "($self)\n--\n\nReturn the size of the generated " noun "."},                                       \
  {                                                                                                          \
    "set_" #name, P_TavikFunction(tp_m_set_size<&Fuzzer::member>), METH_VARARGS | METH_KEYWORDS,             \
        "set_" #name "($self, value)\n--\n\nSet the size of the generated " noun "."                         \
  }

// The method descriptors of the type point into this array, so it must outlive the type; the null
// entry marks its end.
PyMethodDef tp_methods[] = {
    P_TAVIK_FUZZER_SIZE(vector_size, vectorSize, "vector"),
    P_TAVIK_FUZZER_SIZE(set_size, setSize, "set"),
    P_TAVIK_FUZZER_SIZE(map_size, mapSize, "map"),
    P_TAVIK_FUZZER_SIZE(xarray_size, xarraySize, "xarray"),
    P_TAVIK_FUZZER_SIZE(string_size, stringSize, "string"),
    P_TAVIK_FUZZER_SIZE(blob_size, blobSize, "blob"),
    {"blob_id", tp_m_blob_id, METH_NOARGS, "blob_id($self)\n--\n\nReturn The special uniq blob_id or None."},
    {"set_blob_id", P_TavikFunction(tp_m_set_blob_id), METH_VARARGS | METH_KEYWORDS,
     "set_blob_id($self, blob_id=None)\n--\n\nSet The special uniq blob_id if specified."},
    {"fuzz", P_TavikFunction(tp_m_fuzz), METH_VARARGS | METH_KEYWORDS,
     "fuzz($self, type)\n--\n\nGenerate and return a random value from the type."},
    {"types", P_TavikFunction(tp_m_types), METH_VARARGS | METH_KEYWORDS,
     "types($self)\n--\n\nReturn the list of types."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "Fuzzer(definitions)\n--\n\nA class used to generate a random value.";

// There is no Py_tp_init: tp_new reads the constructor arguments, and the inherited object
// initializer accepts them because tp_new is overridden.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Fuzzer>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.Fuzzer", sizeof(P_TavikShared<Fuzzer>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_Fuzzer

bool P_Tavik_Fuzzer_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Fuzzer::t_spec, &P_Tavik_Fuzzer_Type);
}
