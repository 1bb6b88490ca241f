// kqtavik.DefinitionsConst: the read-only view of a registry, through which
// Python code lists, looks up, compares, digests, copies and encodes it.

#include "P_TavikDefinitionsConstants.h"
#include "P_TavikKQMView.h"
#include "P_TavikRegistry.h"
#include "P_TavikStreamUnlocked.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"

#include "Tavik_Attachment.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsWriter.h"
#include "Tavik_Type.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueIdentifier.h"

// Exposes a shared, const Tavik::Definitions to Python. A method parses its arguments, reaches the
// registry through self, calls one const member of it or a core helper such as the encoder or the
// writer, and wraps the result as a new Python value. Lookups come in pairs, query and check, made
// from one template and one macro. To cut out part of a registry, Python code calls collector,
// fills the collector it gets, and passes it to extract; copy and extract both answer a
// Definitions object rather than another view.
P_TAVIK_DEFINE_SHARED(DefinitionsConst, const Tavik::Definitions)

namespace P_Tavik_DefinitionsConst {

using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::Definitions;
using Tavik::UUId;

// Returns the shared_ptr by reference, so a call does not touch the use count. The reference
// points into the wrapper and is valid only while self is alive. The pointer itself, not just the
// registry, is needed by contains, equal, the encoder and the writer, which are handed a
// shared_ptr.
const std::shared_ptr<const Definitions> &held(PyObject *self) {
  return P_TavikShared_Get<const Definitions>(self);
}

// Gives wrapType the exact signature that the Wrap parameter of tp_m_lookup requires. The other
// kinds pass their _New function directly.
PyObject *wrapAnyType(std::shared_ptr<Tavik::Type> type) { return P_TavikWrapper::wrapType(type); }

// The lookup family: one kqtavik.ValueUUId, keyword "runtime_id" (or
// "attachment_runtime_id"); the query form answers None for no entry.
template <class T, std::shared_ptr<T> (Definitions::*Lookup)(const UUId &) const,
          PyObject *(*Wrap)(std::shared_ptr<T>), bool Query, bool OfAttachment>
PyObject *tp_m_lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {OfAttachment ? "attachment_runtime_id" : "runtime_id", nullptr};
  PyObject *id = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &id)) {
    return nullptr;
  }
  // The return type is spelled out because Py_RETURN_NONE and the Wrap call sit in one lambda, and
  // both must give a PyObject pointer to guard.
  return guard([&]() -> PyObject * {
    auto found = ((*held(self)).*Lookup)(P_TavikShared_Get<Tavik::ValueUUId>(id)->value);
    // Query is fixed at compile time. The check form skips this test and passes the result of its
    // Lookup straight to Wrap, so a missing entry has to be dealt with by the check member of
    // Definitions before that point.
    if (Query && !found) {
      Py_RETURN_NONE;
    }
    return Wrap(std::move(found));
  });
}

// Expands to two table entries, query then check. With Kind "club" and Method Club it yields
// query_club on Definitions::queryClub and check_club on Definitions::checkClub. The last entry
// has no trailing comma, so the place of use must supply one. KeywordName only feeds the signature
// text; the keyword really accepted follows from OfAttachment, and the two must be changed
// together.
#define P_TAVIK_DEFINITIONS_LOOKUP(Kind, Method, T, Wrap, OfAttachment, KeywordName, KindDoc, Article)       \
  {"query_" Kind, function(tp_m_lookup<T, &Definitions::query##Method, Wrap, true, OfAttachment>),           \
   METH_VARARGS | METH_KEYWORDS,                                                                             \
   "query_" Kind "($self, " KeywordName ")\n--\n\nReturn " Article " " KindDoc " or None."},                 \
  {                                                                                                          \
    "check_" Kind, function(tp_m_lookup<T, &Definitions::check##Method, Wrap, false, OfAttachment>),         \
        METH_VARARGS | METH_KEYWORDS,                                                                        \
        "check_" Kind "($self, " KeywordName ")\n--\n\nReturn " Article " " KindDoc " or raise."             \
  }

// Searches by name rather than by id and answers a list, so there is no None case here as there is
// in the lookup family.
PyObject *tp_m_query_types(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", nullptr};
  const char *name = nullptr;
  // The s format accepts only a str without embedded null characters. The pointer it yields
  // belongs to that str, which the argument objects keep alive during the call.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapTypes(held(self)->queryTypes(name)); });
}

PyObject *tp_m_concept_members(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_concept", nullptr};
  PyObject *concept_ = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_TypeConcept_Type,
                                   &concept_)) {
    return nullptr;
  }
  return guard([&] {
    // The concept is unwrapped to its core object and the registry is asked for the related
    // concepts; the answer is wrapped as a list, not as a set of ids.
    return P_TavikWrapper::wrapTypeConcepts(
        held(self)->members(P_TavikShared_Get<Tavik::TypeConcept>(concept_)));
  });
}

// contains and is_equal: another view, keyword "definitions".
template <bool (Definitions::*Test)(const std::shared_ptr<const Definitions> &) const>
PyObject *tp_m_compare(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *other = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &other)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapBool(((*held(self)).*Test)(held(other))); });
}

PyObject *tp_m_extract(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions_collector", nullptr};
  PyObject *collector = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws),
                                   P_Tavik_DefinitionsCollector_Type, &collector)) {
    return nullptr;
  }
  return guard([&] {
    // The collector is only read out of its wrapper and passed on; the Python collector object
    // remains usable by the caller. The new registry is wrapped as Definitions.
    return P_Tavik_Definitions_New(
        held(self)->extract(P_TavikShared_Get<Tavik::DefinitionsCollector>(collector)));
  });
}

PyObject *tp_m_encode(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_codec_instancing", nullptr};
  PyObject *codecObject = nullptr;
  // The bar makes the argument optional and the dollar sign makes it keyword-only, so
  // encode(codec) raises TypeError and encode(stream_codec_instancing=codec) is accepted. When it
  // is left out, codecObject stays nullptr.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O", const_cast<Kwargs>(kws), &codecObject)) {
    return nullptr;
  }
  // Starts empty and is filled through the reference by codecArgument, whose false result ends the
  // call before encoding starts.
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  if (!P_TavikRegistry::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  return guard([&] {
    Tavik::Blob blob = Tavik::DefinitionsEncoder::encode(held(self), codec);
    return P_TavikWrapper::wrapBlob(blob);
  });
}

PyObject *tp_m_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_writing", nullptr};
  PyObject *stream = nullptr;
  // The parser takes an object of any type here, and isArgument then checks it against
  // StreamWriting using the type and argument names given. The order matters: isArgument runs only
  // if parsing succeeded, because stream is still nullptr otherwise.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &stream) ||
      !P_TavikRegistry::isArgument(stream, P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting",
                                   "stream_writing")) {
    return nullptr;
  }
  return guard([&] {
    // The write runs within P_TavikStreamKept, itself within guard. Nothing is returned from the
    // inner lambda; None is answered once the write has finished.
    P_TavikStreamKept([&] {
      Tavik::DefinitionsWriter::write(held(self), P_TavikShared_Get<Tavik::StreamWriting>(stream));
    });
    Py_RETURN_NONE;
  });
}

constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;
using Tavik::Attachment;
using Tavik::Type;
using Tavik::TypeClub;
using Tavik::TypeConcept;
using Tavik::TypeEnumeration;
using Tavik::TypeStructure;

// Has the two-parameter form that METH_NOARGS expects, so the table lists it without the function
// cast that the keyword methods need. The same goes for discard.
PyObject *tp_m_inject(PyObject *self, PyObject *) { return P_TavikDefinitionsConstants_Inject(held(self)); }

PyObject *tp_m_discard(PyObject *self, PyObject *) { return P_TavikDefinitionsConstants_Discard(held(self)); }

// In the accessor and id macros held is the pointer obtained from self, which hides the held
// function above. The start of each doc string, up to the line with two dashes, is parsed by
// Python into the method's text signature, so a keyword renamed in a kws array must be renamed
// there too. The type keeps pointers into this table, which therefore has static lifetime, and the
// all-null entry ends it.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("to_kqm_definitions", P_TavikShared_Get, const Definitions,
                              "Convert and return a KQMDefinition.",
                              P_Tavik_KQMDefinitions_New(Tavik::DefinitionsToKQMDefinitions::convert(held))),
    P_TAVIK_REGISTRY_ACCESSOR("types", P_TavikShared_Get, const Definitions,
                              "Return the topologically sorted list of types.",
                              P_TavikWrapper::wrapTypes(held->types())),
    P_TAVIK_REGISTRY_IDS("runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all registered types.", held->typeRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("type", Type, Type, wrapAnyType, false, "runtime_id", "type", "the"),
    {"query_types", function(tp_m_query_types), Keywords,
     "query_types($self, name)\n--\n\nReturn the list of types."},
    P_TAVIK_REGISTRY_ACCESSOR("concepts", P_TavikShared_Get, const Definitions,
                              "Return the list of concepts.",
                              P_TavikWrapper::wrapTypeConcepts(held->concepts())),
    P_TAVIK_REGISTRY_IDS("concept_runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all concepts.", held->conceptRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("concept", Concept, TypeConcept, P_Tavik_TypeConcept_New, false, "runtime_id",
                               "concept", "the"),
    {"concept_members", function(tp_m_concept_members), Keywords,
     "concept_members($self, type_concept)\n--\n\nReturn the list of related concepts."},
    P_TAVIK_REGISTRY_ACCESSOR("clubs", P_TavikShared_Get, const Definitions, "Return the list of clubs.",
                              P_TavikWrapper::wrapTypeClubs(held->clubs())),
    P_TAVIK_REGISTRY_IDS("club_runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all clubs.", held->clubRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("club", Club, TypeClub, P_Tavik_TypeClub_New, false, "runtime_id", "club",
                               "the"),
    P_TAVIK_REGISTRY_ACCESSOR("enumerations", P_TavikShared_Get, const Definitions,
                              "Return the list of enums.",
                              P_TavikWrapper::wrapTypeEnumerations(held->enumerations())),
    P_TAVIK_REGISTRY_IDS("enumeration_runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all enums.", held->enumerationRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("enumeration", Enumeration, TypeEnumeration, P_Tavik_TypeEnumeration_New,
                               false, "runtime_id", "enum", "the"),
    P_TAVIK_REGISTRY_ACCESSOR("structures", P_TavikShared_Get, const Definitions,
                              "Return the list of structs.",
                              P_TavikWrapper::wrapTypeStructures(held->structures())),
    P_TAVIK_REGISTRY_IDS("structure_runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all structs.", held->structureRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("structure", Structure, TypeStructure, P_Tavik_TypeStructure_New, false,
                               "runtime_id", "struct", "a"),
    P_TAVIK_REGISTRY_ACCESSOR("attachments", P_TavikShared_Get, const Definitions,
                              "Return the list of attachments.",
                              P_TavikWrapper::wrapAttachments(held->attachments())),
    P_TAVIK_REGISTRY_IDS("attachment_runtime_ids", P_TavikShared_Get, const Definitions,
                         "Return the set of runtime ID for all attachments.", held->attachmentRuntimeIds()),
    P_TAVIK_DEFINITIONS_LOOKUP("attachment", Attachment, Attachment, P_Tavik_Attachment_New, true,
                               "attachment_runtime_id", "attachment", "the"),
    {"contains", function(tp_m_compare<&Definitions::contains>), Keywords,
     "contains($self, definitions)\n--\n\nreturn True if the types and attachments of the definitions are "
     "known.\n"},
    P_TAVIK_REGISTRY_ACCESSOR("collector", P_TavikShared_Get, const Definitions, "Return a collector.",
                              P_Tavik_DefinitionsCollector_New(held->collector())),
    {"extract", function(tp_m_extract), Keywords,
     "extract($self, definitions_collector)\n--\n\nCreate and return a new Definitions from the collected "
     "types."},
    {"is_equal", function(tp_m_compare<&Definitions::equal>), Keywords,
     "is_equal($self, definitions)\n--\n\nReturn True if self and definitions are equals."},
    P_TAVIK_REGISTRY_ACCESSOR("hexdigest", P_TavikShared_Get, const Definitions, "Return the hexdigest.",
                              P_TavikWrapper::wrapString(held->hexDigest())),
    P_TAVIK_REGISTRY_ACCESSOR("copy", P_TavikShared_Get, const Definitions,
                              "Return a copy immutable of the definitions.",
                              P_Tavik_Definitions_New(held->copy())),
    {"encode", function(tp_m_encode), Keywords,
     "encode($self, *, stream_codec_instancing=None)\n--\n\n"
     "Return the blob that encodes the definitions with a\n"
     "StreamTokenBinaryCodec if not specified."},
    {"write", function(tp_m_write), Keywords, "write($self, stream_writing)\n--\n\nWrite to a stream."},
    {"inject", tp_m_inject, METH_NOARGS,
     "inject($self)\n--\n\nFill the __main__ module with constants for all "
     "definitions.\n<namespace>_T_<name> "
     "for a concept or a club.\n<namespace>_K_<name> for a key of a concept or a club.\n<namespace>_S_<name> "
     "for "
     "a structure.\n<namespace>_E_<name> for a enumeration.\n<namespace>_P_<name>_... is the path for a "
     "property "
     "of the structure.\n<namespace>_A_<key.name>_<name> for an attachment.\n"},
    {"discard", tp_m_discard, METH_NOARGS,
     "discard($self)\n--\n\nRemove from the __main__ module the injected constants."},
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_DEFINITIONS_LOOKUP

const char tp_doc[] = "A class used to retreive registered concepts, clubs, enumerations, structures\nand "
                      "attachments.\n\nNote: Not directly instantiable.\n";

// The dealloc slot is instantiated for const Definitions, the same argument as in the size given
// in t_spec. The two must agree, or the object would be destroyed as a different holder type. The
// zero slot ends the list.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<const Definitions>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Python takes the part before the last dot as the module name and the rest as the class name.
// DISALLOW_INSTANTIATION keeps Python code from making a view with no registry behind it, and the
// absence of BASETYPE rules out subclasses.
PyType_Spec t_spec = {"kqtavik.DefinitionsConst", sizeof(P_TavikShared<const Definitions>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_DefinitionsConst

// Must run before methods that parse against P_Tavik_DefinitionsConst_Type are used, such as
// contains, is_equal and the DefinitionsInspector constructor, since the parser reads that pointer
// when called.
bool P_Tavik_DefinitionsConst_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DefinitionsConst::t_spec, &P_Tavik_DefinitionsConst_Type);
}
