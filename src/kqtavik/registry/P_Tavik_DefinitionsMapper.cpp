// kqtavik.DefinitionsMapper: carries types, values and attachments of a source
// registry over to a target registry holding the same user types by name.

#include "P_TavikRegistry.h"

#include "Tavik_Attachment.h"
#include "Tavik_DefinitionsMapper.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"

// Exposes a mapper between two definitions objects to Python as a heap type. Construction parses a
// source and a target wrapper and builds the mapper that the new instance holds. The type, value
// and attachment methods follow one path: unwrap the argument, ask the held mapper for its
// counterpart, wrap the result. Argument errors leave by a null return before guard is entered,
// and the calls into the mapper run inside it.
P_TAVIK_DEFINE_SHARED(DefinitionsMapper, Tavik::DefinitionsMapper)

namespace P_Tavik_DefinitionsMapper {

using Mapper = Tavik::DefinitionsMapper;
using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// Borrows the mapper from the wrapper, so the reference must not outlive self.
Mapper &held(PyObject *self) { return *P_TavikShared_Get<Mapper>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"src_definitions", "dst_definitions", nullptr};
  PyObject *source = nullptr;
  PyObject *target = nullptr;
  // Both arguments have the same Python type, so parsing can't notice a swapped pair: the first is
  // the source, the second the target. The parsed pointers are borrowed references, which leaves
  // nothing to release on failure.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws),
                                   P_Tavik_DefinitionsConst_Type, &source, P_Tavik_DefinitionsConst_Type,
                                   &target)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto mapper = Mapper::make(P_TavikShared_Get<const Tavik::Definitions>(source),
                               P_TavikShared_Get<const Tavik::Definitions>(target));
    return P_TavikRegistry::allocate<Mapper>(type, std::move(mapper));
  });
}

PyObject *tp_m_type(PyObject *self, PyObject *args, PyObject *kwargs) {
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapType(held(self).type(type)); });
}

PyObject *tp_m_value(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // The format "O" lets any object through, so this unwrapping is the real type check. A null
  // result returns straight to Python with the error that the unwrapping set.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapValue(held(self).value(value)); });
}

PyObject *tp_m_attachment(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", nullptr};
  PyObject *object = nullptr;
  // "O!" compares the object with the attachment type first, which the cast in
  // P_TavikShared_Get<Tavik::Attachment> below relies on.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &object)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_Attachment_New(held(self).attachment(P_TavikShared_Get<Tavik::Attachment>(object)));
  });
}

// The handlers take three parameters, so both flags are needed: with METH_VARARGS alone CPython
// would call them with two.
constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("source", P_TavikShared_Get, Mapper, "Return the source definitions.",
                              P_Tavik_DefinitionsConst_New(held->source())),
    P_TAVIK_REGISTRY_ACCESSOR("target", P_TavikShared_Get, Mapper, "Return the target definitions.",
                              P_Tavik_DefinitionsConst_New(held->target())),
    {"type", function(tp_m_type), Keywords,
     "type($self, type)\n--\n\nReturn the type in the target definitions."},
    {"value", function(tp_m_value), Keywords,
     "value($self, value)\n--\n\nReturn the value in the target definitions."},
    {"attachment", function(tp_m_attachment), Keywords,
     "attachment($self, attachment)\n--\n\nReturn the attachment in the target definitions."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "DefinitionsMapper(source_definitions, target_definitions)\n--\n\nA class use for INTERNAL DEVELOPMENT.";

// The dealloc slot, the size in the spec, held and tp_new must all name the same Mapper type, as
// they work on one memory layout.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Mapper>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.DefinitionsMapper", sizeof(P_TavikShared<Mapper>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_DefinitionsMapper

bool P_Tavik_DefinitionsMapper_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DefinitionsMapper::t_spec, &P_Tavik_DefinitionsMapper_Type);
}
