#include "P_TavikDecoderContext.h"

#include "P_TavikError.h"

#include <algorithm>
#include <set>
#include <tuple>

struct P_TavikDecoderContext::Refusals {
  std::set<std::tuple<const PyObject *, const Tavik::Type *, size_t>> known;
  // A remembered object is kept alive, so that its address names it alone.
  std::vector<PyObject *> held;
};

P_TavikDecoderContext::~P_TavikDecoderContext() {
  if (_refusals) {
    for (PyObject *object : _refusals->held) {
      Py_DECREF(object);
    }
    delete _refusals;
  }
}

bool P_TavikDecoderContext::isKnownRefusal(PyObject *object, const Tavik::Type *type) const {
  return _refusals && _refusals->known.count({object, type, _level}) != 0;
}

void P_TavikDecoderContext::noteRefusal(PyObject *object, const Tavik::Type *type) {
  if (_refusals == nullptr) {
    _refusals = new Refusals();
  }
  if (_refusals->known.emplace(object, type, _level).second) {
    Py_INCREF(object);
    _refusals->held.push_back(object);
  }
}

std::string P_TavikDecoderContext::str() const {
  std::string path;
  bool first = true;
  size_t text = 0;
  for (size_t i = 0; i < _size; ++i) {
    const Component &component = _components[i];
    if (!first) {
      path += '.';
    }
    first = false;
    switch (component.kind) {
    case Kind::Literal: path += component.literal; break;
    case Kind::Text: path += _texts[text++]; break;
    case Kind::Deferred: path += component.format(component.literal); break;
    case Kind::At: path += "at(" + std::to_string(component.first) + ")"; break;
    case Kind::AtPair:
      path += "at(" + std::to_string(component.first) + "," + std::to_string(component.second) + ")";
      break;
    }
  }
  return path;
}

void P_TavikDecoderContext::grow() {
  auto grown = std::make_unique<Component[]>(_capacity * 2);
  std::copy(_components, _components + _size, grown.get());
  _grown = std::move(grown);
  _components = _grown.get();
  _capacity *= 2;
}

P_TavikRecursionGuard::P_TavikRecursionGuard(const char *where) {
  if (Py_EnterRecursiveCall(where) != 0) {
    throw P_TavikPythonError{};
  }
}

std::string P_TavikTypeName(PyObject *object) { return Py_TYPE(object)->tp_name; }
