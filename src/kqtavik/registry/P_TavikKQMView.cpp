// The shared parts of the KQM view types and the dispatchers that choose a
// view by the dynamic class of a type node or literal.

#include "P_TavikKQMView.h"

bool P_TavikKQMView::add(PyObject *module, PyType_Spec *spec, PyTypeObject **type) {
  return P_TavikType_Add(module, spec, type);
}

PyObject *P_TavikKQMView::reference(const std::shared_ptr<Tavik::KQMTypeReference> &reference) {
  if (!reference) {
    Py_RETURN_NONE;
  }
  return P_Tavik_KQMTypeReference_New(reference);
}

// A literal value of domain None stands for no default and becomes Python's None. A list fails the
// cast, leaves value null and is wrapped like other literals; a null literal ends as None there as
// well.
PyObject *P_TavikKQMView::defaultValue(const std::shared_ptr<Tavik::KQMLiteral> &literal) {
  auto value = std::dynamic_pointer_cast<Tavik::KQMLiteralValue>(literal);
  if (value && value->domain == Tavik::KQMLiteralDomain::None) {
    Py_RETURN_NONE;
  }
  return P_TavikWrapper::wrapKQMLiteral(literal);
}

// Makes a (name, type) tuple per parameter, in which a type that wrapKQMType does not know appears
// as None. Null from the lambda reports a failure whose exception is already set.
PyObject *P_TavikKQMView::parameters(const std::vector<Tavik::KQMFunctionPrototype::Parameter> &parameters) {
  return list(parameters, [](const Tavik::KQMFunctionPrototype::Parameter &parameter) -> PyObject * {
    PyObject *name = P_TavikWrapper::wrapString(parameter.name);
    if (name == nullptr) {
      return nullptr;
    }
    PyObject *type = P_TavikWrapper::wrapKQMType(parameter.type);
    if (type == nullptr) {
      Py_DECREF(name);
      return nullptr;
    }
    // PyTuple_Pack takes references of its own, so both locals are released whether or not it
    // succeeds.
    PyObject *pair = PyTuple_Pack(2, name, type);
    Py_DECREF(name);
    Py_DECREF(type);
    return pair;
  });
}

namespace P_TavikKQMViewDispatch {

template <class Node, class F>
bool tryWrap(const std::shared_ptr<Tavik::KQMType> &node, F make, PyObject *&out) {
  auto typed = std::dynamic_pointer_cast<Node>(node);
  if (!typed) {
    return false;
  }
  // True means that the class matched, not that wrapping worked: if make fails, out is null, the
  // chain still stops, and the caller passes the null on with its exception.
  out = make(std::move(typed));
  return true;
}

} // namespace P_TavikKQMViewDispatch

PyObject *P_TavikWrapper::wrapKQMType(const std::shared_ptr<Tavik::KQMType> &node) {
  using P_TavikKQMViewDispatch::tryWrap;
  PyObject *out = nullptr;
  // The first match wins and ends the chain, so a class derived from another one listed here would
  // have to be tried before its base. A null node skips the chain and gives None.
  if (node && (tryWrap<Tavik::KQMTypeKey>(node, P_Tavik_KQMTypeKey_New, out) ||
               tryWrap<Tavik::KQMTypeVec>(node, P_Tavik_KQMTypeVec_New, out) ||
               tryWrap<Tavik::KQMTypeMat>(node, P_Tavik_KQMTypeMat_New, out) ||
               tryWrap<Tavik::KQMTypeTuple>(node, P_Tavik_KQMTypeTuple_New, out) ||
               tryWrap<Tavik::KQMTypeOptional>(node, P_Tavik_KQMTypeOptional_New, out) ||
               tryWrap<Tavik::KQMTypeVector>(node, P_Tavik_KQMTypeVector_New, out) ||
               tryWrap<Tavik::KQMTypeSet>(node, P_Tavik_KQMTypeSet_New, out) ||
               tryWrap<Tavik::KQMTypeMap>(node, P_Tavik_KQMTypeMap_New, out) ||
               tryWrap<Tavik::KQMTypeXArray>(node, P_Tavik_KQMTypeXArray_New, out) ||
               tryWrap<Tavik::KQMTypeVariant>(node, P_Tavik_KQMTypeVariant_New, out) ||
               tryWrap<Tavik::KQMTypeReference>(node, P_Tavik_KQMTypeReference_New, out))) {
    return out;
  }
  Py_RETURN_NONE;
}

// Casting a null pointer gives null, so a null literal falls through both tests to None, as does a
// literal of another class.
PyObject *P_TavikWrapper::wrapKQMLiteral(const std::shared_ptr<Tavik::KQMLiteral> &literal) {
  if (auto list = std::dynamic_pointer_cast<Tavik::KQMLiteralList>(literal)) {
    return P_Tavik_KQMLiteralList_New(std::move(list));
  }
  if (auto value = std::dynamic_pointer_cast<Tavik::KQMLiteralValue>(literal)) {
    return P_Tavik_KQMLiteralValue_New(std::move(value));
  }
  Py_RETURN_NONE;
}
