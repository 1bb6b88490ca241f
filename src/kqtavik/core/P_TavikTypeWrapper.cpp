/*
 * Turns Python calls on a wrapped core type into calls on Tavik::Type and hands the answers back
 * as Python objects. Comparison unwraps the other operand and maps a three-way order to Python's
 * six operators, while the two text forms share one body that first settles the optional
 * namespace. A C++ exception caught here becomes a Python error with a null return.
 */
#include "P_TavikTypeWrapper.h"

namespace {

// Gives 0 for less, 1 for equal and 2 for greater, the scale P_TavikType_RichCompare reads;
// runtimeId.compare has to answer on it too, since its result is passed on as is.
int threeWay(const Tavik::Type &left, const Tavik::Type &right) {
  if (&left == &right) {
    return 1;
  }
  if (left.typeCode != right.typeCode) {
    return left.typeCode < right.typeCode ? 0 : 2;
  }
  return left.runtimeId.compare(right.runtimeId);
}

PyObject *text(const Tavik::Type &type, PyObject *args, PyObject *kwargs, bool describe) {
  static const char *kws[] = {"namespace", nullptr};
  // Stays null when the keyword is left out, because the parser writes only to arguments it was
  // given.
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  const Tavik::NameSpace *nameSpace = nullptr;
  if (!P_TavikType_NameSpaceArgument(object, &nameSpace)) {
    return nullptr;
  }
  try {
    if (describe) {
      return P_TavikWrapper::wrapString(nameSpace ? type.descriptionIn(*nameSpace) : type.description());
    }
    return P_TavikWrapper::wrapString(nameSpace ? type.representationIn(*nameSpace) : type.representation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace

PyObject *P_TavikType_RichCompare(const std::shared_ptr<Tavik::Type> &type, PyObject *other, int op) {
  auto right = P_TavikWrapper::queryUnwrapType(other);
  if (!right) {
    // Lets Python try the other operand's comparison before it settles the result.
    Py_RETURN_NOTIMPLEMENTED;
  }
  const int order = threeWay(*type, *right);
  bool result = false;
  switch (op) {
  case Py_LT: result = order == 0; break;
  // For example, order 0 (less) makes <, <= and != true and the other three false.
  case Py_LE: result = order != 2; break;
  case Py_EQ: result = order == 1; break;
  case Py_NE: result = order != 1; break;
  case Py_GT: result = order == 2; break;
  case Py_GE: result = order != 0; break;
  }
  return PyBool_FromLong(result);
}

bool P_TavikType_NameSpaceArgument(PyObject *object, const Tavik::NameSpace **nameSpace) {
  *nameSpace = nullptr;
  if (object == nullptr) {
    return true;
  }
  if (!P_Tavik_NameSpace_Check(object)) {
    PyErr_Format(PyExc_TypeError, "argument 'namespace' must be kqtavik.NameSpace, not %s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  *nameSpace = &P_TavikCopy_Get<Tavik::NameSpace>(object);
  return true;
}

PyObject *P_TavikType_Representation(const Tavik::Type &type, PyObject *args, PyObject *kwargs) {
  return text(type, args, kwargs, false);
}

PyObject *P_TavikType_Description(const Tavik::Type &type, PyObject *args, PyObject *kwargs) {
  return text(type, args, kwargs, true);
}

PyObject *P_TavikType_TypeCode(const Tavik::Type &type) {
  return P_TavikWrapper::wrapTypeCode(type.typeCode);
}

PyObject *P_TavikType_RuntimeId(const Tavik::Type &type) {
  try {
    return P_TavikWrapper::wrapUUId(type.runtimeId);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}
