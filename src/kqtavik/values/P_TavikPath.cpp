/*
 * Converts Python arguments into core paths and answers comparison and joining for the path
 * wrappers. Factories and append methods get a path of one component, while joins build a new path
 * from a copy of the left one. Core exceptions raised while building, comparing or joining become
 * Python errors with a null result, but deduce lets them through to its caller.
 */
#include "P_TavikPath.h"

#include "P_TavikDecoderDeduce.h"
#include "P_TavikWrapper.h"

#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_Value.h"
#include "Tavik_ValueIdentifier.h"

#include <cstring>

namespace P_TavikPath {

bool codecArgument(PyObject *object, std::shared_ptr<Tavik::StreamCodecInstancing> &codec) {
  bool ok = false;
  codec = P_TavikType_CodecArgument(object, ok);
  return ok;
}

bool textArgument(PyObject *object, std::string &text) {
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, so the text is copied out below. Null means that the
  // object is no str or cannot be encoded, with the error already set.
  const char *data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) {
    return false;
  }
  // strlen stops at the first NUL: "a\0b" has size 3 but length 1, so it is refused rather than
  // cut short.
  if (std::strlen(data) != static_cast<size_t>(size)) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return false;
  }
  text.assign(data, static_cast<size_t>(size));
  return true;
}

std::shared_ptr<const Tavik::Value> deduce(PyObject *object) {
  P_TavikDecoderContext context;
  return P_TavikDecoderDeduce::decode(context, object);
}

std::shared_ptr<Tavik::Path> component(Tavik::PathComponentType kind, const char *keyword, PyObject *args,
                                       PyObject *kwargs) {
  using Kind = Tavik::PathComponentType;
  const char *kws[] = {keyword, nullptr};
  try {
    switch (kind) {
    // Unwrap carries no operand, so args and kwargs are not looked at.
    case Kind::Unwrap: return Tavik::Path::makeUnwrap();
    case Kind::Index:
    case Kind::Element: {
      unsigned long long index = 0;
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<Kwargs>(kws), P_TavikUInt64_Argument,
                                       &index)) {
        return nullptr;
      }
      return kind == Kind::Index ? Tavik::Path::makeIndex(index) : Tavik::Path::makeElement(index);
    }
    case Kind::Field: {
      const char *name = nullptr;
      // The "s" format itself refuses a non-str and an embedded NUL, so textArgument is not needed
      // here.
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
        return nullptr;
      }
      return Tavik::Path::makeField(name);
    }
    case Kind::Position: {
      PyObject *object = nullptr;
      // The type check runs only once parsing has set object, and the unchecked access to the
      // wrapper's value below relies on it.
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object) ||
          !P_TavikType_Argument(object, P_Tavik_ValueUUId_Type, "kqtavik.ValueUUId", keyword)) {
        return nullptr;
      }
      return Tavik::Path::makePosition(P_TavikShared_Get<Tavik::ValueUUId>(object)->value);
    }
    case Kind::Key:
    case Kind::Entry: {
      PyObject *object = nullptr;
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
        return nullptr;
      }
      // An object that cannot be decoded throws here, and the handler at the end turns that into
      // the Python error.
      auto value = deduce(object);
      return kind == Kind::Key ? Tavik::Path::makeKey(value) : Tavik::Path::makeEntry(value);
    }
    }
    // Each case above returns, so only a kind without a case gets here.
    PyErr_SetString(PyExc_RuntimeError, "unhandled path component kind");
    return nullptr;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *representation(const Tavik::Path &path) {
  try {
    return P_TavikWrapper::wrapString(path.representation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *compare(const Tavik::Path &left, const std::shared_ptr<const Tavik::Path> &right, int op) {
  // The null test has to precede the use of right. Ordering operators such as Py_LT also end here,
  // which lets Python try the other operand or raise TypeError.
  if (!right || (op != Py_EQ && op != Py_NE)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  try {
    bool equal = left.equals(right);
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

std::shared_ptr<Tavik::Path> joined(const Tavik::Path &left,
                                    const std::shared_ptr<const Tavik::Path> &other) {
  try {
    // Appending changes a path in place, so it is done on a copy and left stays as it was.
    auto path = left.copy();
    path->path(other);
    return path;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

std::shared_ptr<Tavik::Path> joinedField(const Tavik::Path &left, PyObject *name) {
  std::string text;
  if (!textArgument(name, text)) {
    return nullptr;
  }
  // The conversion has already set its own Python error on failure; this block covers the core
  // calls.
  try {
    auto path = left.copy();
    path->field(text);
    return path;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikPath
