// kqtavik.Definitions: the mutable registry, where Python code registers its
// concepts, clubs, memberships, enumerations, structures and attachments.
// Every read goes through the view that const() hands out.

#include "P_TavikRegistry.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_Attachment.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsReader.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueBlob.h"

// Lets Python build up a registry of types and attachments, or load one from a blob or a stream.
// Each method parses its arguments, unwraps them to the shared C++ objects, calls the registry
// under guard and wraps what comes back. Namespaces, descriptors, clubs and concepts are checked
// by the argument parser, while key and document types are unwrapped by hand. Another registry is
// accepted only as its const() view.
P_TAVIK_DEFINE_SHARED(Definitions, Tavik::Definitions)

namespace P_Tavik_Definitions {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::Definitions;
using Tavik::NameSpace;

// Not const, unlike a view, because nearly every method here changes the registry.
Definitions &held(PyObject *self) { return *P_TavikShared_Get<Definitions>(self); }
// A namespace is read through the copy accessor and not the shared one. The reference must not
// outlive the Python object, which the call's arguments keep alive.
const NameSpace &nameSpaceOf(PyObject *object) { return P_TavikCopy_Get<NameSpace>(object); }

// The constructor reads none of its arguments.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  // Allocates from the type Python passes in and gives each new object a registry of its own.
  return guard([&] { return P_TavikRegistry::allocate<Definitions>(type, Definitions::make()); });
}

PyObject *tp_m_create_concept(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", "name", "documentation", "parent", nullptr};
  PyObject *nameSpace = nullptr;
  const char *name = nullptr;
  // Keeps the empty string when the keyword is left out, so the registry never gets a null text. A
  // given text points into the Python string and is valid only while the arguments live, that is,
  // for this call.
  const char *documentation = "";
  PyObject *parent = nullptr;
  // The "$" makes documentation and parent keyword-only. Their order in the format, text and then
  // concept, follows the keyword list and not the order in which createConcept takes them.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!s|$sO!", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace, &name, &documentation, P_Tavik_TypeConcept_Type, &parent)) {
    return nullptr;
  }
  return guard([&] {
    // Stays null when no parent is given, which is how createConcept is told that the concept has
    // none.
    std::shared_ptr<Tavik::TypeConcept> parentConcept;
    if (parent != nullptr) {
      parentConcept = P_TavikShared_Get<Tavik::TypeConcept>(parent);
    }
    return P_TavikWrapper::wrapType(
        held(self).createConcept(nameSpaceOf(nameSpace), name, parentConcept, documentation));
  });
}

// Like create_concept but without a parent, as a club gets its concepts through create_membership.
PyObject *tp_m_create_club(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", "name", "documentation", nullptr};
  PyObject *nameSpace = nullptr;
  const char *name = nullptr;
  const char *documentation = "";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!s|$s", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace, &name, &documentation)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapType(held(self).createClub(nameSpaceOf(nameSpace), name, documentation));
  });
}

// The members come ready in a descriptor, so only the namespace is given beside it; there is no
// name argument.
PyObject *tp_m_create_enumeration(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", "enumeration_descriptor", nullptr};
  PyObject *nameSpace = nullptr;
  PyObject *descriptor = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace, P_Tavik_TypeEnumerationDescriptor_Type, &descriptor)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapType(held(self).createEnumeration(
        nameSpaceOf(nameSpace), P_TavikShared_Get<Tavik::TypeEnumerationDescriptor>(descriptor)));
  });
}

// Same pattern as create_enumeration, with a structure descriptor that the parser checks by type.
PyObject *tp_m_create_structure(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", "structure_descriptor", nullptr};
  PyObject *nameSpace = nullptr;
  PyObject *descriptor = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace, P_Tavik_TypeStructureDescriptor_Type, &descriptor)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapType(held(self).createStructure(
        nameSpaceOf(nameSpace), P_TavikShared_Get<Tavik::TypeStructureDescriptor>(descriptor)));
  });
}

PyObject *tp_m_create_membership(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_club", "type_concept", nullptr};
  PyObject *club = nullptr;
  // concept is a keyword from C++20 on, hence the underscore.
  PyObject *concept_ = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_TypeClub_Type,
                                   &club, P_Tavik_TypeConcept_Type, &concept_)) {
    return nullptr;
  }
  return guard([&] {
    // Both sides are passed as the type objects themselves and not by name, so they must have been
    // created beforehand. Nothing is returned but None.
    held(self).createMembership(P_TavikShared_Get<Tavik::TypeClub>(club),
                                P_TavikShared_Get<Tavik::TypeConcept>(concept_));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_create_attachment(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", "name", "key_type", "document_type", "documentation", nullptr};
  PyObject *nameSpace = nullptr;
  const char *name = nullptr;
  PyObject *keyObject = nullptr;
  PyObject *documentObject = nullptr;
  const char *documentation = "";
  // key_type and document_type are parsed as plain objects, because "O!" accepts one Python type
  // only and a Tavik type may come in several wrappers.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!sOO|$s", const_cast<Kwargs>(kws), P_Tavik_NameSpace_Type,
                                   &nameSpace, &name, &keyObject, &documentObject, &documentation)) {
    return nullptr;
  }
  // The unwrapping sets the Python error itself, so null is returned as it is. The key comes
  // first: when both types are wrong, the error is about the key, and nothing has been registered
  // yet.
  auto keyType = P_TavikWrapper::unwrapTypeOrPyErr(keyObject);
  if (!keyType) {
    return nullptr;
  }
  auto documentType = P_TavikWrapper::unwrapTypeOrPyErr(documentObject);
  if (!documentType) {
    return nullptr;
  }
  return guard([&] {
    // An attachment has a wrapper of its own, so it does not go through wrapType like the types
    // above.
    return P_Tavik_Attachment_New(
        held(self).createAttachment(nameSpaceOf(nameSpace), name, keyType, documentType, documentation));
  });
}

// The one argument "definitions", a kqtavik.DefinitionsConst; null when refused.
PyObject *otherOf(PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *other = nullptr;
  // The second test runs only if parsing succeeded, since other is still null otherwise. Either
  // failure leaves null for the caller to return. The result is a borrowed reference, to be used
  // while args and kwargs live.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &other) ||
      !P_TavikRegistry::isArgument(other, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                                   "definitions")) {
    return nullptr;
  }
  return other;
}

// Python passes the const view of the other registry, as in a.extend(b.const()). What was added is
// reported in an info object.
PyObject *tp_m_extend(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *other = otherOf(args, kwargs);
  if (other == nullptr) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_DefinitionsExtendInfo_New(held(self).extend(P_TavikShared_Get<const Definitions>(other)));
  });
}

// Takes the same argument as extend but is limited to concepts, and its result is a set of
// identifiers and not an info object.
PyObject *tp_m_extend_concepts(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *other = otherOf(args, kwargs);
  if (other == nullptr) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapSetOfUUId(
        held(self).extendConcepts(P_TavikShared_Get<const Definitions>(other)));
  });
}

PyObject *tp_m_const(PyObject *self, PyObject *) {
  // Passes on the registry's own shared pointer; no copy is made here.
  return P_Tavik_DefinitionsConst_New(P_TavikShared_Get<Definitions>(self));
}

// Creates a new registry and leaves no trace in an existing one. As a static method it is called
// with a null self, so that parameter must stay unused.
PyObject *tp_m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "stream_codec_instancing", nullptr};
  PyObject *blob = nullptr;
  PyObject *codecObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|$O", const_cast<Kwargs>(kws), P_Tavik_ValueBlob_Type,
                                   &blob, &codecObject)) {
    return nullptr;
  }
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  // codecObject is null when the keyword is left out, and codecArgument deals with that case as
  // well. It must succeed before decoding starts.
  if (!P_TavikRegistry::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_Definitions_New(
        Tavik::DefinitionsDecoder::decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec));
  });
}

// Static like decode, with the same null self, but it takes its input from a stream object that
// Python supplies.
PyObject *tp_m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_reading", nullptr};
  PyObject *stream = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &stream) ||
      !P_TavikRegistry::isArgument(stream, P_Tavik_StreamReading_Type, "kqtavik.StreamReading",
                                   "stream_reading")) {
    return nullptr;
  }
  return guard([&] {
    // The reading itself runs as a callable inside P_TavikStreamKept, and its result is wrapped
    // only after that has returned.
    return P_Tavik_Definitions_New(P_TavikStreamKept(
        [&] { return Tavik::DefinitionsReader::read(P_TavikShared_Get<Tavik::StreamReading>(stream)); }));
  });
}

// The flags of a method that takes positional and keyword arguments. Such a function has three
// parameters and goes through function() to fit the table, whereas const takes no arguments and
// fits as it is.
constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;
using P_TavikRegistry::function;

// decode and read add METH_STATIC, so they can be called on the type without an instance. The row
// of nulls must stay last, as it marks the end of the table.
PyMethodDef tp_methods[] = {
    {"create_concept", function(tp_m_create_concept), Keywords,
     "create_concept($self, namespace, name, *, documentation=None, parent=None)\n--\n\n"
     "Create and return a concept."},
    {"create_club", function(tp_m_create_club), Keywords,
     "create_club($self, namespace, name, *, documentation=None)\n--\n\nCreate and return a club."},
    {"create_enumeration", function(tp_m_create_enumeration), Keywords,
     "create_enumeration($self, namespace, enumeration_descriptor)\n--\n\n"
     "Create and return an enum from a descriptor."},
    {"create_structure", function(tp_m_create_structure), Keywords,
     "create_structure($self, namespace, structure_descriptor)\n--\n\n"
     "Create and return a struct from a descriptor."},
    {"create_membership", function(tp_m_create_membership), Keywords,
     "create_membership($self, type_club, type_concept)\n--\n\nCreate a club membership."},
    {"create_attachment", function(tp_m_create_attachment), Keywords,
     "create_attachment($self, namespace, name, key_type, document_type, *, documentation=None)\n--\n\n"
     "Create an attachment."},
    {"extend", function(tp_m_extend), Keywords,
     "extend($self, definitions)\n--\n\nExtend the registered types with the types of definitions and "
     "return\n"
     "information about added definitions."},
    {"extend_concepts", function(tp_m_extend_concepts), Keywords,
     "extend_concepts($self, definitions)\n--\n\nExtend the registered concepts with the concepts of "
     "definitions."},
    {"const", tp_m_const, METH_NOARGS, "const($self)\n--\n\nReturn the DefinitionsConst interface."},
    {"decode", function(tp_m_decode), Keywords | METH_STATIC,
     "decode(blob, *, stream_codec_instancing=None)\n--\n\n"
     "Return a Definitions by decoding the blob with a StreamTokenBinaryCodec\nif not specified."},
    {"read", function(tp_m_read), Keywords | METH_STATIC,
     "read(stream_reading)\n--\n\nRead and return a Definitions."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "Definitions()\n--\n\nA class used to register concept, club, enumeration, structure and\n"
    "attachment.";

// Unlike the types that Python cannot instantiate, this one has a tp_new slot. The dealloc slot
// must match the shared holder type named in the spec below.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Definitions>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size covers the Python header and the shared holder. Without Py_TPFLAGS_BASETYPE, Python
// code cannot derive from this type.
PyType_Spec t_spec = {"kqtavik.Definitions", sizeof(P_TavikShared<Definitions>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_Definitions

// Has to run before the type is used, since the parsers elsewhere compare arguments with type
// pointers such as the one passed here.
bool P_Tavik_Definitions_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Definitions::t_spec, &P_Tavik_Definitions_Type);
}
