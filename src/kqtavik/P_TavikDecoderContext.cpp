#include "P_TavikDecoderContext.h"

#include "P_TavikError.h"

std::string P_TavikDecoderContext::str() const {
  std::string text;
  bool first = true;
  for (const auto &component : _components) {
    if (!first) {
      text += '.';
    }
    first = false;
    switch (component.kind) {
    case Kind::Literal: text += component.literal; break;
    case Kind::Text: text += component.text; break;
    case Kind::At: text += "at(" + std::to_string(component.first) + ")"; break;
    case Kind::AtPair:
      text += "at(" + std::to_string(component.first) + "," + std::to_string(component.second) + ")";
      break;
    }
  }
  return text;
}

P_TavikRecursionGuard::P_TavikRecursionGuard(const char *where) {
  if (Py_EnterRecursiveCall(where) != 0) {
    throw P_TavikPythonError{};
  }
}

std::string P_TavikTypeName(PyObject *object) { return Py_TYPE(object)->tp_name; }
