/*
 * Creates wrapper types and stateless instances, and converts Python arguments to core values.
 * Failures are reported as a pending Python error plus a null, false or 0 result, so callers
 * return at once without setting another error. The type globals filled at registration are what
 * the later checks and constructors test against.
 */
#include "P_TavikObject.h"

#include "P_TavikError.h"

#include "Tavik_ContainerErrors.h"

PyObject *P_TavikType_NotAvailable(const char *name) {
  PyErr_Format(PyExc_RuntimeError, "%s is not available", name);
  return nullptr;
}

PyObject *P_TavikType_NullValue(const char *name) {
  try {
    throw Tavik::ContainerErrors::unexpectedNullValue("kqtavik", name);
  } catch (...) {
    P_TavikError_Raise();
  }
  return nullptr;
}

// PyObject_New takes a reference on a heap type for the instance; P_TavikStateless_Dealloc gives
// it back.
PyObject *P_TavikStateless_New(PyTypeObject *type, const char *name) {
  if (type == nullptr) {
    return P_TavikType_NotAvailable(name);
  }
  return reinterpret_cast<PyObject *>(PyObject_New(P_TavikStateless, type));
}

void P_TavikStateless_Dealloc(PyObject *object) {
  // The type is read first because the object's memory is gone after tp_free, and released last
  // because tp_free is reached through it.
  PyTypeObject *type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);
}

bool P_TavikType_Add(PyObject *module, PyType_Spec *spec, PyTypeObject **type) {
  *type = reinterpret_cast<PyTypeObject *>(PyType_FromModuleAndSpec(module, spec, nullptr));
  if (*type == nullptr) {
    return false;
  }
  // The global keeps the reference the creation gave; the module takes its own.
  return PyModule_AddType(module, *type) == 0;
}

#include "P_TavikTypes.h"

#include "Tavik_StreamBinaryCodec.h"

bool P_TavikType_Argument(PyObject *object, PyTypeObject *type, const char *name, const char *argument) {
  // Tested first because PyObject_TypeCheck would read through a null type.
  if (type == nullptr) {
    P_TavikType_NotAvailable(name);
    return false;
  }
  if (!PyObject_TypeCheck(object, type)) {
    PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, not %s", argument, name,
                 Py_TYPE(object)->tp_name);
    return false;
  }
  return true;
}

namespace {

// P_TavikUInt64_Argument with the exception class and the name of what lies
// in the range.
int P_TavikUnsignedArgument(PyObject *object, void *out, PyObject *refusal, const char *range) {
  // Accepts an int or an object with __index__; a float is refused with TypeError. The result is a
  // new reference, released on each path below.
  PyObject *number = PyNumber_Index(object);
  if (number == nullptr) {
    return 0;
  }
  const unsigned long long value = PyLong_AsUnsignedLongLong(number);
  // The maximum, 18446744073709551615, equals the error marker, so only a pending error tells a
  // valid maximum from a failure.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
      Py_DECREF(number);
      return 0;
    }
    // The overflow error is replaced by one naming the value: -1 passed as an index gives
    // IndexError "-1 is not in the range of an index (0 to 18446744073709551615)". The number is
    // released after formatting because %S still needs it.
    PyErr_Clear();
    PyErr_Format(refusal, "%S is not in the range of %s (0 to %llu)", number, range,
                 static_cast<unsigned long long>(-1));
    Py_DECREF(number);
    return 0;
  }
  Py_DECREF(number);
  *static_cast<unsigned long long *>(out) = value;
  // 1 for success and 0 with an error set is the convention of an "O&" converter.
  return 1;
}

} // namespace

int P_TavikUInt64_Argument(PyObject *object, void *out) {
  return P_TavikUnsignedArgument(object, out, PyExc_OverflowError, "an unsigned 64-bit integer");
}

int P_TavikIndex_Argument(PyObject *object, void *out) {
  return P_TavikUnsignedArgument(object, out, PyExc_IndexError, "an index");
}

// absent: the codec of an argument not given; null for "StreamBinary".
std::shared_ptr<Tavik::StreamCodecInstancing>
P_TavikType_CodecArgument(PyObject *object, bool &ok,
                          const std::shared_ptr<Tavik::StreamCodecInstancing> &absent) {
  ok = true;
  if (object == nullptr) {
    return absent ? absent : Tavik::StreamBinaryCodec::Instance();
  }
  ok = P_TavikType_Argument(object, P_Tavik_StreamCodecInstancing_Type, "kqtavik.StreamCodecInstancing",
                            "stream_codec_instancing");
  // On refusal the result is null and ok is false, with the Python error already set.
  return ok ? P_TavikShared_Get<Tavik::StreamCodecInstancing>(object) : nullptr;
}
