// kqtavik.DefinitionsCollector: gathers the user types that types, structure
// descriptors, prototypes and attachments use within one registry, for
// DefinitionsConst.extract of that registry.

#include "P_TavikRegistry.h"

#include "Tavik_DefinitionsCollector.h"
#include "Tavik_TypeStructure.h"

#include <vector>

// Lets Python build up, over many calls, the set of user types that some code uses. Each collect
// method parses its arguments, takes the core object out of its wrapper and passes it with an
// operation name to the one Tavik::DefinitionsCollector that self holds, while the id and has_any
// accessors read that same collector. An instance comes from DefinitionsConst.collector, is filled
// here and then goes back to DefinitionsConst.extract, so types collected after the extract call
// play no part in its result.
P_TAVIK_DEFINE_SHARED(DefinitionsCollector, Tavik::DefinitionsCollector)

namespace P_Tavik_DefinitionsCollector {

using Collector = Tavik::DefinitionsCollector;
using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// Returns a mutable reference because the collect methods change the collector in place. It points
// into what self holds, so it must not be kept longer than self.
Collector &held(PyObject *self) { return *P_TavikShared_Get<Collector>(self); }

PyObject *tp_m_collect_type(PyObject *self, PyObject *args, PyObject *kwargs) {
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  // An empty pointer means that the unwrap step has already set the Python error. Returning
  // nullptr with no error set would make the interpreter raise SystemError instead.
  if (!type) {
    return nullptr;
  }
  return guard([&] {
    held(self).collectType("collect_type", type);
    Py_RETURN_NONE;
  });
}

// The methods that take one wrapper of a kind: the core object goes to Collect.
template <class T, PyTypeObject **Type,
          void (Collector::*Collect)(const std::string &, const std::shared_ptr<T> &)>
PyObject *tp_m_collect_one(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword,
                           const char *operation) {
  // Not static, unlike the kws arrays elsewhere, because keyword differs from call to call; the
  // parser needs the array only until it returns.
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  // Type is the address of the type pointer, read here at call time, because the pointer's own
  // value is not a constant that a template argument could carry. O! raises TypeError for an
  // object of another type, so the unwrap below can rely on T.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), *Type, &object)) {
    return nullptr;
  }
  return guard([&] {
    (held(self).*Collect)(operation, P_TavikShared_Get<T>(object));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_collect_structure_descriptor(PyObject *self, PyObject *args, PyObject *kwargs) {
  return tp_m_collect_one<Tavik::TypeStructureDescriptor, &P_Tavik_TypeStructureDescriptor_Type,
                          &Collector::collectTypeStructureDescriptor>(
      self, args, kwargs, "type_structure_descriptor", "collect_descriptor");
}

PyObject *tp_m_collect_prototype(PyObject *self, PyObject *args, PyObject *kwargs) {
  return tp_m_collect_one<Tavik::FunctionPrototype, &P_Tavik_FunctionPrototype_Type,
                          &Collector::collectPrototype>(self, args, kwargs, "prototype", "collect_prototype");
}

PyObject *tp_m_collect_attachment(PyObject *self, PyObject *args, PyObject *kwargs) {
  return tp_m_collect_one<Tavik::Attachment, &P_Tavik_Attachment_Type, &Collector::collectAttachment>(
      self, args, kwargs, "attachment", "collect_attachment");
}

PyObject *tp_m_collect_prototypes(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"prototypes", nullptr};
  PyObject *sequence = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &sequence)) {
    return nullptr;
  }
  // Lists and tuples pass, while sets, dicts and generators are refused here. A str is also a
  // sequence, so "ab" gets through and fails later at index 0.
  if (!PySequence_Check(sequence)) {
    PyErr_Format(PyExc_TypeError, "prototypes must be a sequence, not %s", Py_TYPE(sequence)->tp_name);
    return nullptr;
  }
  // Read once, before the loop. If the sequence shrinks meanwhile, PySequence_GetItem fails and
  // its IndexError is what the caller sees.
  const Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // The whole sequence is converted before the collector is touched, so a bad element leaves the
    // collector as it was. For [p, 3] with p a prototype, index 0 is stored, index 1 raises
    // "element at index 1 must be a FunctionPrototype, not int", and p is not collected. An empty
    // sequence reaches the collector as an empty vector.
    std::vector<std::shared_ptr<Tavik::FunctionPrototype>> prototypes;
    for (Py_ssize_t i = 0; i < length; ++i) {
      PyObject *item = PySequence_GetItem(sequence, i);
      if (item == nullptr) {
        return nullptr;
      }
      if (!P_Tavik_FunctionPrototype_Check(item)) {
        PyErr_Format(PyExc_TypeError, "element at index %ld must be a FunctionPrototype, not %s",
                     static_cast<long>(i), Py_TYPE(item)->tp_name);
        // Released only after the message is formatted, since the message reads the type name
        // through item.
        Py_DECREF(item);
        return nullptr;
      }
      prototypes.push_back(P_TavikShared_Get<Tavik::FunctionPrototype>(item));
      // PySequence_GetItem returned a new reference. The vector has its own shared_ptr by now, so
      // the wrapper may go away.
      Py_DECREF(item);
    }
    held(self).collectPrototypes("collect_prototypes", prototypes);
    Py_RETURN_NONE;
  });
}

constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;

// In the accessor macros held is the pointer obtained from self, not the held function above. The
// all-null entry ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_IDS("concept_runtime_ids", P_TavikShared_Get, Collector,
                         "Return the set of uuid for collected concepts.", held->conceptRuntimeIds()),
    P_TAVIK_REGISTRY_IDS("club_runtime_ids", P_TavikShared_Get, Collector,
                         "Return the set of uuid for collected clubs.", held->clubRuntimeIds()),
    P_TAVIK_REGISTRY_IDS("enumeration_runtime_ids", P_TavikShared_Get, Collector,
                         "Return the set of uuid for collected enumerations.", held->enumerationRuntimeIds()),
    P_TAVIK_REGISTRY_IDS("structure_runtime_ids", P_TavikShared_Get, Collector,
                         "Return the set of uuid for collected structures.", held->structureRuntimeIds()),
    {"collect_type", function(tp_m_collect_type), Keywords,
     "collect_type($self, type)\n--\n\nCollect the types referenced by the type."},
    {"collect_structure_descriptor", function(tp_m_collect_structure_descriptor), Keywords,
     "collect_structure_descriptor($self, type_structure_descriptor)\n--\n\n"
     "Collect the types referenced by a structure descriptor."},
    {"collect_prototype", function(tp_m_collect_prototype), Keywords,
     "collect_prototype($self, prototype)\n--\n\nCollect the types referenced by the prototype."},
    {"collect_prototypes", function(tp_m_collect_prototypes), Keywords,
     "collect_prototypes($self, prototypes)\n--\n\nCollect the types referenced by the list of prototypes."},
    {"collect_attachment", function(tp_m_collect_attachment), Keywords,
     "collect_attachment($self, attachment)\n--\n\nCollect the types referenced by the attachment."},
    P_TAVIK_REGISTRY_ACCESSOR("has_any", P_TavikShared_Get, Collector,
                              "Return True if the type any was collected.",
                              P_TavikWrapper::wrapBool(held->hasAny())),
    P_TAVIK_REGISTRY_ACCESSOR("has_any_concept", P_TavikShared_Get, Collector,
                              "Return True if the type any_concept was collected.",
                              P_TavikWrapper::wrapBool(held->hasAnyConcept())),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to collect referenced types.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Collector>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size and the dealloc slot must name the same holder type. Without DISALLOW_INSTANTIATION the
// type would inherit object's tp_new, and Python could create a wrapper that holds no collector.
PyType_Spec t_spec = {"kqtavik.DefinitionsCollector", sizeof(P_TavikShared<Collector>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_DefinitionsCollector

bool P_Tavik_DefinitionsCollector_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DefinitionsCollector::t_spec, &P_Tavik_DefinitionsCollector_Type);
}
