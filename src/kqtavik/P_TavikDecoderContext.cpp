#include "P_TavikDecoderContext.h"

#include "P_TavikError.h"

std::string P_TavikDecoderContext::str() const {
  std::string path;
  bool first = true;
  size_t text = 0;
  for (const auto &component : _components) {
    if (!first) {
      path += '.';
    }
    first = false;
    switch (component.kind) {
    case Kind::Literal: path += component.literal; break;
    case Kind::Text: path += _texts[text++]; break;
    case Kind::At: path += "at(" + std::to_string(component.first) + ")"; break;
    case Kind::AtPair:
      path += "at(" + std::to_string(component.first) + "," + std::to_string(component.second) + ")";
      break;
    }
  }
  return path;
}

P_TavikRecursionGuard::P_TavikRecursionGuard(const char *where) {
  if (Py_EnterRecursiveCall(where) != 0) {
    throw P_TavikPythonError{};
  }
}

std::string P_TavikTypeName(PyObject *object) { return Py_TYPE(object)->tp_name; }
