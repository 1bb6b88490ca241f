// kqtavik.ValueOpcodeKey: the identity of one document (attachment, instance,
// concept), a heap copy of the core key. Keys order by instance id, then
// attachment runtime id, then concept runtime id, and hash by the stored hash.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_ValueOpcode.h"

// Gives Python an immutable, hashable and ordered key, so that it can serve in dicts, sets and
// sorted lists. Comparison first reduces two keys to a three-way order, from which the six Python
// operators are derived, while hashing uses the value the core key supplies. The three ids are
// read through one template that wraps the selected uuid.
P_TAVIK_DEFINE_COPY(ValueOpcodeKey, Tavik::ValueOpcodeKey)

namespace P_Tavik_ValueOpcodeKey {

using Key = Tavik::ValueOpcodeKey;

// Python needs keys that compare equal to hash equally, so this and compare must stay in
// agreement. The slot has to be set explicitly: a type that defines rich comparison without a hash
// becomes unhashable.
Py_hash_t tp_hash(PyObject *self) { return P_TavikWrapper::hash(P_TavikCopy_Get<Key>(self).hash()); }

// 0 less, 1 equal, 2 greater: the first of the three ids that differs decides.
int compare(const Key &left, const Key &right) {
  // Each later id is consulted only while the order is still 1. With equal instances and a greater
  // attachment id on the left, order becomes 2 and the concept is never compared.
  int order = left.instanceId().compare(right.instanceId());
  if (order == 1) {
    order = left.attachmentRuntimeId().compare(right.attachmentRuntimeId());
  }
  if (order == 1) {
    order = left.conceptRuntimeId().compare(right.conceptRuntimeId());
  }
  return order;
}

PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  // NotImplemented lets Python try the other operand; if that declines too, == falls back to
  // identity and < raises a TypeError.
  if (!P_Tavik_ValueOpcodeKey_Check(other)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const int order = compare(P_TavikCopy_Get<Key>(self), P_TavikCopy_Get<Key>(other));
  bool result = false;
  // For order 0 (self is less), NE, LT and LE are true and the other three false; for order 1, EQ,
  // LE and GE are true.
  switch (op) {
  case Py_EQ: result = order == 1; break;
  case Py_NE: result = order != 1; break;
  case Py_LT: result = order == 0; break;
  case Py_LE: result = order != 2; break;
  case Py_GT: result = order == 2; break;
  case Py_GE: result = order != 0; break;
  }
  return P_TavikWrapper::wrapBool(result);
}

// The getter is a template argument, so each instantiation is a plain function that fits the
// method table. A getter must return a const UUId reference to be usable here.
template <const Tavik::UUId &(Key::*id)() const> PyObject *tp_m_id(PyObject *self, PyObject *) {
  try {
    // The inner parentheses are required because a call binds tighter than .*.
    return P_TavikWrapper::wrapUUId((P_TavikCopy_Get<Key>(self).*id)());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"attachment_runtime_id", tp_m_id<&Key::attachmentRuntimeId>, METH_NOARGS,
     "attachment_runtime_id($self)\n--\n\nReturn the uuid assigned by the runtime."},
    {"instance_id", tp_m_id<&Key::instanceId>, METH_NOARGS,
     "instance_id($self)\n--\n\nReturn the uuid of the instance of the concept."},
    {"concept_runtime_id", tp_m_id<&Key::conceptRuntimeId>, METH_NOARGS,
     "concept_runtime_id($self)\n--\n\nReturn the uuid assigned by the runtime for the concept's type."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to retreive the mutation opcodes for an instance of a concept for\nan "
                      "attachment. Only used by the evaluator.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<Key>)},
    {Py_tp_hash, reinterpret_cast<void *>(tp_hash)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Python code can neither create nor subclass keys. The size must match the P_TavikCopy<Key> that
// the functions above read and the dealloc slot destroys.
PyType_Spec t_spec = {"kqtavik.ValueOpcodeKey", sizeof(P_TavikCopy<Key>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_ValueOpcodeKey

bool P_Tavik_ValueOpcodeKey_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueOpcodeKey::t_spec, &P_Tavik_ValueOpcodeKey_Type);
}
