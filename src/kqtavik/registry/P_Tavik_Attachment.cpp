// kqtavik.Attachment: the definition of a kind of document attached to the
// keys of a concept, a club or any_concept, as a registry holds it.

#include "P_TavikRegistry.h"

#include "Tavik_Attachment.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueStructure.h"

// Wraps a shared core attachment so that Python can read it and build values from it. The accessor
// table turns fields and results of the held object into Python objects, while the methods that
// take arguments parse them first and call the core only once parsing has succeeded. Those core
// calls run inside guard, since a C++ exception must not unwind through the interpreter's C
// frames. The type spec gathers the slots and the table, and P_Tavik_Attachment_AddObject
// registers it with the module.
P_TAVIK_DEFINE_SHARED(Attachment, Tavik::Attachment)

namespace P_Tavik_Attachment {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::Attachment;

// Borrows the core object from the wrapper's shared pointer, so the reference is good only while
// self is alive. It makes no type check of its own: Python's method descriptors have already
// checked self.
const Attachment &held(PyObject *self) { return *P_TavikShared_Get<Attachment>(self); }

PyObject *tp_repr(PyObject *self) {
  return guard([&] { return P_TavikWrapper::wrapString(held(self).representation()); });
}

// representation and description: the keyword-only "namespace".
template <bool Describe> PyObject *tp_m_text(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", nullptr};
  PyObject *nameSpace = nullptr;
  // The object stored by O! is a borrowed reference, so nothing is released on any path. An
  // omitted argument leaves nameSpace null, which selects the text without a namespace below.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O!", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace)) {
    return nullptr;
  }
  return guard([&] {
    const Attachment &attachment = held(self);
    if (nameSpace == nullptr) {
      // Describe is fixed per instantiation: tp_m_text<true> serves description and
      // tp_m_text<false> serves representation, so both keep the same argument rules.
      return P_TavikWrapper::wrapString(Describe ? attachment.description() : attachment.representation());
    }
    const auto &in = P_TavikCopy_Get<Tavik::NameSpace>(nameSpace);
    return P_TavikWrapper::wrapString(Describe ? attachment.descriptionIn(in)
                                               : attachment.representationIn(in));
  });
}

// Makes a key for this attachment. Without instance_id the core's createKey() is called with no
// argument; with one, the uuid value inside the Python object is passed on.
PyObject *tp_m_create_key(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"instance_id", nullptr};
  PyObject *instance = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &instance)) {
    return nullptr;
  }
  return guard([&] {
    const Attachment &attachment = held(self);
    return P_Tavik_ValueKey_New(
        instance == nullptr ? attachment.createKey()
                            : attachment.createKey(P_TavikShared_Get<Tavik::ValueUUId>(instance)->value));
  });
}

PyObject *tp_m_create_structure(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"initial_value", nullptr};
  PyObject *initial = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &initial)) {
    return nullptr;
  }
  // The return type is spelled out because the lambda returns both nullptr and PyObject pointers,
  // which type deduction would reject.
  return guard([&]() -> PyObject * {
    const auto &documentType = held(self).documentType;
    // Tested before the initial value is looked at, so create_structure(5) on an attachment whose
    // documents are not structures reports the document type, not the 5. The cast to TypeStructure
    // further down relies on this test.
    if (documentType->typeCode != Tavik::TypeCode::Structure) {
      PyErr_Format(PyExc_TypeError, "the attachment's document type must be a structure, not %s",
                   documentType->representation().c_str());
      return nullptr;
    }
    // An omitted argument and an explicit None both mean a fresh structure. Anything else is
    // checked against the document type first, and the result of that check is what gets wrapped.
    if (initial != nullptr && initial != Py_None) {
      return P_TavikWrapper::wrapValue(P_TavikWrapper::checkValue(initial, documentType));
    }
    return P_TavikWrapper::wrapValue(Tavik::ValueStructure::make(Tavik::TypeStructure::cast(documentType)));
  });
}

// In the accessor entries, held is the shared core object supplied by the macro, not the function
// above. Entries with METH_KEYWORDS take three arguments, so their flags must stay in step with
// the function's signature. The null entry ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("type_name", P_TavikShared_Get, Attachment, "Return the TypeName.",
                              P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_REGISTRY_ACCESSOR("key_type", P_TavikShared_Get, Attachment, "Return the type of the key.",
                              P_TavikWrapper::wrapType(held->keyType)),
    P_TAVIK_REGISTRY_ACCESSOR("document_type", P_TavikShared_Get, Attachment,
                              "Return the type of the document.",
                              P_TavikWrapper::wrapType(held->documentType)),
    P_TAVIK_REGISTRY_ACCESSOR("keys_type", P_TavikShared_Get, Attachment,
                              "Return the type of the set of keys.",
                              P_TavikWrapper::wrapType(held->keysType)),
    P_TAVIK_REGISTRY_ACCESSOR("optional_document_type", P_TavikShared_Get, Attachment,
                              "Return the type of the optional document.",
                              P_TavikWrapper::wrapType(held->optionalDocumentType)),
    P_TAVIK_REGISTRY_ACCESSOR("runtime_id", P_TavikShared_Get, Attachment,
                              "Return the uuid assigned by the runtime.",
                              P_TavikWrapper::wrapUUId(held->runtimeId)),
    P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, Attachment, "Return the documentation.",
                              P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_REGISTRY_ACCESSOR("type_key", P_TavikShared_Get, Attachment, "Return the type key<element_type>.",
                              P_TavikWrapper::wrapType(held->typeKey)),
    P_TAVIK_REGISTRY_ACCESSOR("create_document", P_TavikShared_Get, Attachment, "Return a new document.",
                              P_TavikWrapper::wrapValue(held->createDocument())),
    P_TAVIK_REGISTRY_ACCESSOR("identifier", P_TavikShared_Get, Attachment, "Return the identifier.",
                              P_TavikWrapper::wrapString(held->identifier())),
    P_TAVIK_REGISTRY_ACCESSOR("key_type_name", P_TavikShared_Get, Attachment, "Return the key's TypeName.",
                              P_TavikWrapper::wrapTypeName(held->keyTypeName())),
    {"create_key", P_TavikRegistry::function(tp_m_create_key), METH_VARARGS | METH_KEYWORDS,
     "create_key($self, instance_id=None)\n--\n\nReturn a new key."},
    {"description", P_TavikRegistry::function(tp_m_text<true>), METH_VARARGS | METH_KEYWORDS,
     "description($self, namespace=None)\n--\n\nReturn the description."},
    {"representation", P_TavikRegistry::function(tp_m_text<false>), METH_VARARGS | METH_KEYWORDS,
     "representation($self, namespace=None)\n--\n\nReturn the representation."},
    {"create_structure", P_TavikRegistry::function(tp_m_create_structure), METH_VARARGS | METH_KEYWORDS,
     "create_structure([initial_value])\n\nCreate a new structure and may initialize it or "
     "raise."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent an attachment.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Attachment>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size must be that of the same P_TavikShared instantiation that the dealloc slot and held
// use. Instantiation from Python is disallowed because such an object would have no attachment for
// held to dereference.
PyType_Spec t_spec = {"kqtavik.Attachment", sizeof(P_TavikShared<Attachment>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Attachment

// Passes the address of the type pointer along with the spec. Argument parsing with O! reads
// P_Tavik_Attachment_Type at call time, so registration has to come before any method that accepts
// an attachment is called.
bool P_Tavik_Attachment_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Attachment::t_spec, &P_Tavik_Attachment_Type);
}
