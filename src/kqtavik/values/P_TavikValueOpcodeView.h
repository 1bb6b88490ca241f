#pragma once

// What the ten opcode views share. A view holds the core opcode of its kind,
// shared with the list, program or trace it came from, and only reads it:
// every value it hands out is a copy, every path the opcode's own constant
// path. Views have no hash, repr or comparison slots: they compare by
// identity. P_TAVIK_VALUE_OPCODE_VIEW builds a view's type from its method
// table and docstring.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_Value.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeType.h"
#include "Tavik_ValueSet.h"

#include <Python.h>

#include <memory>
#include <type_traits>

namespace P_TavikValueOpcodeView {

template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// body(opcode) under the boundary translation.
template <class O, class Body> PyObject *guarded(PyObject *self, Body &&body) {
  try {
    return body(*P_TavikShared_Get<O>(self));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The kinds whose operands start with a path: all but Document_Set.
template <class O> constexpr bool hasPath = !std::is_same_v<O, Tavik::ValueOpcodeDocumentSet>;
// The kinds with a value operand.
template <class O>
constexpr bool hasValue =
    !std::is_same_v<O, Tavik::ValueOpcodeXArrayInsert> && !std::is_same_v<O, Tavik::ValueOpcodeXArrayRemove>;
// The kinds with a position operand.
template <class O>
constexpr bool hasPosition =
    std::is_same_v<O, Tavik::ValueOpcodeXArrayInsert> || std::is_same_v<O, Tavik::ValueOpcodeXArrayUpdate> ||
    std::is_same_v<O, Tavik::ValueOpcodeXArrayRemove>;

template <class O> PyObject *tp_m_type(PyObject *self, PyObject *) {
  return guarded<O>(
      self, [](const O &o) { return P_TavikWrapper::wrapString(Tavik::StringHelper::str(o.type())); });
}

template <class O> PyObject *tp_m_key(PyObject *self, PyObject *) {
  return guarded<O>(self, [](const O &o) { return P_Tavik_ValueOpcodeKey_New(o.key()); });
}

template <class O> PyObject *tp_m_path(PyObject *self, PyObject *) {
  return guarded<O>(self, [](const O &o) { return P_Tavik_PathConst_New(o.path()); });
}

template <class O> PyObject *tp_m_value(PyObject *self, PyObject *) {
  return guarded<O>(self,
                    [](const O &o) { return P_TavikWrapper::wrapValue(Tavik::Value::copy(o.value())); });
}

template <class O> PyObject *tp_m_before_position(PyObject *self, PyObject *) {
  return guarded<O>(self, [](const O &o) { return P_TavikWrapper::wrapUUId(o.beforePosition()); });
}

template <class O> PyObject *tp_m_position(PyObject *self, PyObject *) {
  return guarded<O>(self, [](const O &o) { return P_TavikWrapper::wrapUUId(o.position()); });
}

// A tuple filled item by item; it owns what was set when a later item fails.
class Items {
public:
  explicit Items(Py_ssize_t size) : _tuple(PyTuple_New(size)) {}
  ~Items() { Py_XDECREF(_tuple); }
  Items(const Items &) = delete;
  Items &operator=(const Items &) = delete;
  // False once an item (or the tuple) could not be made.
  bool add(PyObject *item) {
    if (_tuple == nullptr || item == nullptr) {
      return false;
    }
    PyTuple_SET_ITEM(_tuple, _next++, item);
    return true;
  }
  PyObject *release() {
    PyObject *tuple = _tuple;
    _tuple = nullptr;
    return tuple;
  }

private:
  PyObject *_tuple;
  Py_ssize_t _next = 0;
};

// The arguments of the matching AttachmentMutating method: the attachment,
// the document key, then the kind's operands (path, positions, value).
template <class O> PyObject *tp_m_arguments(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &definitions) ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions")) {
    return nullptr;
  }
  return guarded<O>(self, [&](const O &o) -> PyObject * {
    const auto &registry = P_TavikShared_Get<const Tavik::Definitions>(definitions);
    auto attachment = registry->checkAttachment(o.key().attachmentRuntimeId());
    auto key = o.key().toKey(attachment->typeKey, registry);
    std::shared_ptr<Tavik::Value> value;
    if constexpr (hasValue<O>) {
      value = Tavik::Value::copy(o.value());
    }
    constexpr Py_ssize_t size =
        2 + hasPath<O> + hasValue<O> + hasPosition<O> + std::is_same_v<O, Tavik::ValueOpcodeXArrayInsert>;
    Items items(size);
    if (!items.add(P_Tavik_Attachment_New(attachment)) || !items.add(P_Tavik_ValueKey_New(key))) {
      return nullptr;
    }
    if constexpr (hasPath<O>) {
      if (!items.add(P_Tavik_PathConst_New(o.path()))) {
        return nullptr;
      }
    }
    if constexpr (std::is_same_v<O, Tavik::ValueOpcodeXArrayInsert>) {
      if (!items.add(P_TavikWrapper::wrapUUId(o.beforePosition()))) {
        return nullptr;
      }
    }
    if constexpr (hasPosition<O>) {
      if (!items.add(P_TavikWrapper::wrapUUId(o.position()))) {
        return nullptr;
      }
    }
    if constexpr (hasValue<O>) {
      if (!items.add(P_TavikWrapper::wrapValueOrEncode(value))) {
        return nullptr;
      }
    }
    return items.release();
  });
}

} // namespace P_TavikValueOpcodeView

// The entries of a view's method table, each with its docstring.
#define P_TAVIK_OPCODE_METHOD_TYPE(O)                                                                        \
  { "type", P_TavikValueOpcodeView::tp_m_type<O>, METH_NOARGS, "type($self)\n--\n\nReturn the type." }
#define P_TAVIK_OPCODE_METHOD_KEY(O)                                                                         \
  { "key", P_TavikValueOpcodeView::tp_m_key<O>, METH_NOARGS, "key($self)\n--\n\nReturn the key." }
#define P_TAVIK_OPCODE_METHOD_PATH(O)                                                                        \
  { "path", P_TavikValueOpcodeView::tp_m_path<O>, METH_NOARGS, "path($self)\n--\n\nReturn the path." }
#define P_TAVIK_OPCODE_METHOD_VALUE(O)                                                                       \
  { "value", P_TavikValueOpcodeView::tp_m_value<O>, METH_NOARGS, "value($self)\n--\n\nReturn the value." }
#define P_TAVIK_OPCODE_METHOD_BEFORE_POSITION(O)                                                             \
  {                                                                                                          \
    "before_position", P_TavikValueOpcodeView::tp_m_before_position<O>, METH_NOARGS,                         \
        "before_position($self)\n--\n\nReturn the before position."                                          \
  }
#define P_TAVIK_OPCODE_METHOD_POSITION(O)                                                                    \
  {                                                                                                          \
    "position", P_TavikValueOpcodeView::tp_m_position<O>, METH_NOARGS,                                       \
        "position($self)\n--\n\nReturn the position."                                                        \
  }
#define P_TAVIK_OPCODE_METHOD_ARGUMENTS(O, tuple)                                                            \
  {                                                                                                          \
    "arguments", P_TavikValueOpcodeView::function(P_TavikValueOpcodeView::tp_m_arguments<O>),                \
        METH_VARARGS | METH_KEYWORDS, "arguments($self, definitions)\n--\n\nReturn the tuple(" tuple ")."    \
  }

// The two type docstrings ("an opcode" and "a opcode").
#define P_TAVIK_OPCODE_DOC_AN                                                                                \
  "A class used to represent the type and the arguments of an opcode.\n\nNote: Not directly instantiable.\n"
#define P_TAVIK_OPCODE_DOC_A                                                                                 \
  "A class used to represent the type and the arguments of a opcode.\n\nNote: Not directly instantiable.\n"

// The read-only type kqtavik.<X> sharing a Core (the opcode views, programs
// and traces): not instantiable, with its method table P_Tavik_<X>::tp_methods
// defined before, and its registrar.
#define P_TAVIK_READ_ONLY_SHARED_TYPE(X, Core, doc)                                                          \
  P_TAVIK_DEFINE_SHARED(X, Core)                                                                             \
  namespace P_Tavik_##X {                                                                                    \
    const char tp_doc[] = doc;                                                                               \
    PyType_Slot t_slots[] = {                                                                                \
        {Py_tp_doc, const_cast<char *>(tp_doc)},                                                             \
        {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},                              \
        {Py_tp_methods, tp_methods},                                                                         \
        {0, nullptr},                                                                                        \
    };                                                                                                       \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0,                                     \
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};                  \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }

#define P_TAVIK_VALUE_OPCODE_VIEW(X, doc) P_TAVIK_READ_ONLY_SHARED_TYPE(X, Tavik::X, doc)
