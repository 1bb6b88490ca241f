// kqtavik.DefinitionsInspector: a name index over a registry as it was when
// the inspector was made; user types by TypeName, attachments by identifier.

#include "P_TavikRegistry.h"

#include "Tavik_Attachment.h"
#include "Tavik_DefinitionsInspector.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeStructure.h"

// Lets Python find registry entries by name instead of by id. The constructor builds a
// Tavik::DefinitionsInspector from the registry behind a DefinitionsConst, and from then on the
// methods only read that inspector. Lookups for the user type kinds take a TypeName and those for
// attachments take a str, yet both go through one template that picks its parsing and unwrapping
// from the key type. The remaining accessors list the known names, identifiers and namespaces.
P_TAVIK_DEFINE_SHARED(DefinitionsInspector, Tavik::DefinitionsInspector)

namespace P_Tavik_DefinitionsInspector {

using Inspector = Tavik::DefinitionsInspector;
using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::TypeName;

// Const, unlike the collector's counterpart, since no method here changes the inspector once it
// has been made.
const Inspector &held(PyObject *self) { return *P_TavikShared_Get<Inspector>(self); }

// Makes this type callable from Python, which the other registry types in this directory shown
// with DISALLOW_INSTANTIATION are not.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &definitions)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // The inspector is made before the Python object is allocated, so an exception from make
    // leaves no half-built wrapper to destroy. It is then moved into the new object.
    auto inspector = Inspector::make(P_TavikShared_Get<const Tavik::Definitions>(definitions));
    return P_TavikRegistry::allocate<Inspector>(type, std::move(inspector));
  });
}

// A lookup by name: Key is a kqtavik.TypeName ("type_name") or a str
// ("identifier"); the query form answers None for no entry.
template <class T, class Key, std::shared_ptr<T> (Inspector::*Lookup)(const Key &) const,
          PyObject *(*Wrap)(std::shared_ptr<T>), bool Query>
PyObject *tp_m_lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Decides the keyword, the parse format and the unwrapping together. With Key std::string it is
  // false, which gives the keyword "identifier" and the s format; with TypeName it is true, which
  // gives "type_name" and O!.
  constexpr bool ByName = std::is_same_v<Key, TypeName>;
  static const char *kws[] = {ByName ? "type_name" : "identifier", nullptr};
  PyObject *typeName = nullptr;
  const char *identifier = nullptr;
  // Both arms are compiled in each instantiation, which is why both locals are declared although
  // only one of them is ever filled.
  const bool parsed =
      ByName ? PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_TypeName_Type,
                                           &typeName)
             : PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &identifier);
  if (!parsed) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    std::shared_ptr<T> found;
    // Has to be if constexpr: Lookup accepts only its own Key, so the other branch would not
    // compile if it were instantiated.
    if constexpr (ByName) {
      found = (held(self).*Lookup)(P_TavikCopy_Get<TypeName>(typeName));
    } else {
      // The char pointer becomes a temporary std::string that lives until the lookup returns.
      found = (held(self).*Lookup)(identifier);
    }
    // Only the query form turns an empty result into None. The check form passes on what its
    // Lookup returned.
    if (Query && !found) {
      Py_RETURN_NONE;
    }
    return Wrap(std::move(found));
  });
}

// T is pasted into both the core type and the wrapper function: the arguments concept, Concept and
// TypeConcept give query_concept on Inspector::queryConcept, wrapped by P_Tavik_TypeConcept_New.
// Kind is only turned into text, so it may be a word such as concept, which is a keyword in C++20.
// Argument fills the signature text and has to match the keyword chosen from Key.
#define P_TAVIK_INSPECTOR_KIND(Kind, Method, T, Key, Argument)                                               \
  {"query_" #Kind, function(tp_m_lookup<Tavik::T, Key, &Inspector::query##Method, P_Tavik_##T##_New, true>), \
   METH_VARARGS | METH_KEYWORDS,                                                                             \
   "query_" #Kind "($self, " Argument ")\n--\n\nReturn the " #Kind " or None."},                             \
  {                                                                                                          \
    "check_" #Kind,                                                                                          \
        function(tp_m_lookup<Tavik::T, Key, &Inspector::check##Method, P_Tavik_##T##_New, false>),           \
        METH_VARARGS | METH_KEYWORDS,                                                                        \
        "check_" #Kind "($self, " Argument ")\n--\n\nReturn the " #Kind " or raise."                         \
  }

PyObject *tp_m_representation(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_name", nullptr};
  PyObject *typeName = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_TypeName_Type,
                                   &typeName)) {
    return nullptr;
  }
  return guard([&] {
    // The name is passed as a TypeName value and not looked up here first; the text comes from the
    // inspector, whose set of names it is relative to.
    return P_TavikWrapper::wrapString(held(self).representation(P_TavikCopy_Get<TypeName>(typeName)));
  });
}

// The macro pairs sit beside the accessor that lists the valid keys for that kind, with
// attachments being the one kind keyed by std::string.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("concept_type_names", P_TavikShared_Get, Inspector,
                              "Return the set of TypeName of the concepts.",
                              P_TavikWrapper::wrapSetOfTypeName(held->conceptTypeNames())),
    P_TAVIK_INSPECTOR_KIND(concept, Concept, TypeConcept, TypeName, "type_name"),
    P_TAVIK_REGISTRY_ACCESSOR("club_type_names", P_TavikShared_Get, Inspector,
                              "Return the set of TypeName of the clubs.",
                              P_TavikWrapper::wrapSetOfTypeName(held->clubTypeNames())),
    P_TAVIK_INSPECTOR_KIND(club, Club, TypeClub, TypeName, "type_name"),
    P_TAVIK_REGISTRY_ACCESSOR("enumeration_type_names", P_TavikShared_Get, Inspector,
                              "Return the set of TypeName of the enumerations.",
                              P_TavikWrapper::wrapSetOfTypeName(held->enumerationTypeNames())),
    P_TAVIK_INSPECTOR_KIND(enumeration, Enumeration, TypeEnumeration, TypeName, "type_name"),
    P_TAVIK_REGISTRY_ACCESSOR("structure_type_names", P_TavikShared_Get, Inspector,
                              "Return the set of TypeName of the structures.",
                              P_TavikWrapper::wrapSetOfTypeName(held->structureTypeNames())),
    P_TAVIK_INSPECTOR_KIND(structure, Structure, TypeStructure, TypeName, "type_name"),
    P_TAVIK_REGISTRY_ACCESSOR("attachment_identifiers", P_TavikShared_Get, Inspector,
                              "Return the set of identifiers of the attachments.",
                              P_TavikWrapper::wrapSetOfString(held->attachmentIdentifiers())),
    P_TAVIK_INSPECTOR_KIND(attachment, Attachment, Attachment, std::string, "identifier"),
    P_TAVIK_REGISTRY_ACCESSOR("name_spaces", P_TavikShared_Get, Inspector, "Return the set of namespaces.",
                              P_TavikWrapper::wrapSetOfNameSpace(held->nameSpaces())),
    {"representation", function(tp_m_representation), METH_VARARGS | METH_KEYWORDS,
     "representation($self, type_name)\n--\n\nReturn the shortest representation of the type name."},
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_INSPECTOR_KIND

const char tp_doc[] =
    "DefinitionsInspector(definitions).\nA class used to retrieve registered concepts, clubs, "
    "enumerations,\nstructures and attachments from TypeName.";

// Has a tp_new slot, and t_spec accordingly leaves out DISALLOW_INSTANTIATION. Dealloc must match
// the P_TavikShared holder that allocate is instantiated for.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Inspector>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.DefinitionsInspector", sizeof(P_TavikShared<Inspector>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_DefinitionsInspector

bool P_Tavik_DefinitionsInspector_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DefinitionsInspector::t_spec, &P_Tavik_DefinitionsInspector_Type);
}
