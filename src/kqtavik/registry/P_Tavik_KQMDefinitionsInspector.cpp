// kqtavik.KQMDefinitionsInspector: an index over one KQM model that finds its
// elements by type name, identifier or uuid, and writes type names in their
// shortest unambiguous form.

#include "P_TavikKQMView.h"

#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_ValueIdentifier.h"

#include <optional>

// Wraps the core inspector of one KQM model for lookups from Python. The constructor takes a
// KQMDefinitions object, and the methods then answer from the inspector made for it. The query and
// check methods share one template, lookup, which is put together from a key parser, a core member
// function and the wrapper of the found element. Set getters list the keys that exist, and
// representation turns a type name into text.
P_TAVIK_DEFINE_SHARED(KQMDefinitionsInspector, Tavik::KQMDefinitionsInspector)

namespace P_Tavik_KQMDefinitionsInspector {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::KQMDefinitionsInspector;

// Returns the shared pointer by reference; lookup dereferences it to call a core member.
const std::shared_ptr<KQMDefinitionsInspector> &held(PyObject *self) {
  return P_TavikShared_Get<KQMDefinitionsInspector>(self);
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  // The type is checked here, which is what allows the unwrapping below to name const
  // Tavik::KQMDefinitions without a further test.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_KQMDefinitions_Type,
                                   &definitions)) {
    return nullptr;
  }
  return guard([&]() {
    return P_TavikShared_Allocate(
        type, KQMDefinitionsInspector::make(P_TavikShared_Get<const Tavik::KQMDefinitions>(definitions)));
  });
}

// The three kinds of key: each parses its one argument into the core key.
struct TypeNameKey {
  using Type = Tavik::TypeName;
  // The key is an optional so that lookup can declare it empty, with no default constructor needed
  // for Type. False means that a Python error is set and the key is still empty.
  static bool parse(PyObject *args, PyObject *kwargs, std::optional<Type> &key) {
    static const char *kws[] = {"type_name", nullptr};
    PyObject *object = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_TypeName_Type,
                                     &object)) {
      return false;
    }
    // A TypeName object is unwrapped with P_TavikCopy_Get, unlike the uuid below, which comes out
    // of a shared ValueUUId.
    key.emplace(P_TavikCopy_Get<Tavik::TypeName>(object));
    return true;
  }
};

// Key parser for attachments, which are found by a string and not by a type name.
struct IdentifierKey {
  using Type = std::string;
  static bool parse(PyObject *args, PyObject *kwargs, std::optional<Type> &key) {
    static const char *kws[] = {"identifier", nullptr};
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &text)) {
      return false;
    }
    // Builds a std::string from the characters, so the key does not point into the Python object's
    // buffer.
    key.emplace(text);
    return true;
  }
};

// Key parser for both kinds of function pool. It accepts a ValueUUId object, not the text of a
// uuid.
struct UUIdKey {
  using Type = Tavik::UUId;
  static bool parse(PyObject *args, PyObject *kwargs, std::optional<Type> &key) {
    static const char *kws[] = {"uuid", nullptr};
    PyObject *object = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                     &object)) {
      return false;
    }
    // Takes the plain uuid out of the ValueUUId object, since the core lookups compare the inner
    // type.
    key.emplace(P_TavikShared_Get<Tavik::ValueUUId>(object)->value);
    return true;
  }
};

// One query or check method: the lookup's element as a new view, or None.
template <class Key, class Element,
          std::shared_ptr<Element> (KQMDefinitionsInspector::*Lookup)(const typename Key::Type &) const,
          PyObject *(*Wrap)(std::shared_ptr<Element>)>
PyObject *lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Lookup and Wrap are template arguments and not captured values, so each instantiation is a
  // plain function that fits a Python method table.
  std::optional<typename Key::Type> key;
  if (!Key::parse(args, kwargs, key)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // Lookup is a pointer to a const member function, hence the dereferenced inspector and the
    // ".*" call. The key is known to be set here, as a failed parse has already returned.
    auto found = ((*held(self)).*Lookup)(*key);
    // Query and check methods share this path. What makes them differ is the core member: an empty
    // pointer becomes None here, while an exception leaves through guard.
    if (!found) {
      Py_RETURN_NONE;
    }
    return Wrap(std::move(found));
  });
}

using P_TavikRegistry::function;
using I = KQMDefinitionsInspector;
constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;

// Element is used twice, as the core type and inside the wrapper's name: KQMConcept gives
// Tavik::KQMConcept and P_Tavik_KQMConcept_New. Name, Argument and Doc must be string literals,
// because they are joined into one doc string, such as "query_concept($self, type_name)" followed
// by its text. Argument should repeat the keyword in the key struct, as nothing ties the two
// together.
#define P_TAVIK_KQM_LOOKUP(Name, Key, Element, Lookup, Argument, Doc)                                        \
  {                                                                                                          \
    Name, function(lookup<Key, Tavik::Element, &I::Lookup, P_Tavik_##Element##_New>), Keywords,              \
        Name "($self, " Argument ")\n--\n\n" Doc                                                             \
  }

// Concepts, clubs, enumerations and structures are keyed by TypeName, attachments by identifier
// and both kinds of pool by uuid. The key struct in an entry must match the parameter of the core
// member, or the template does not compile. representation is written as a lambda without
// captures, and the unary plus turns it into a function pointer.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("concept_type_names", I, "Return the set of TypeName for all concepts.",
                         P_TavikWrapper::wrapSetOfTypeName(held->conceptTypeNames())),
    P_TAVIK_KQM_LOOKUP("query_concept", TypeNameKey, KQMConcept, queryConcept, "type_name",
                       "Return the concept or None."),
    P_TAVIK_KQM_LOOKUP("check_concept", TypeNameKey, KQMConcept, checkConcept, "type_name",
                       "Return the concept or raise."),
    P_TAVIK_KQM_ACCESSOR("club_type_names", I, "Return the set of TypeName for all clubs.",
                         P_TavikWrapper::wrapSetOfTypeName(held->clubTypeNames())),
    P_TAVIK_KQM_LOOKUP("query_club", TypeNameKey, KQMClub, queryClub, "type_name",
                       "Return the club or None."),
    P_TAVIK_KQM_LOOKUP("check_club", TypeNameKey, KQMClub, checkClub, "type_name",
                       "Return the club or raise."),
    P_TAVIK_KQM_ACCESSOR("enumeration_type_names", I, "Return the set of TypeName for all enums.",
                         P_TavikWrapper::wrapSetOfTypeName(held->enumerationTypeNames())),
    P_TAVIK_KQM_LOOKUP("query_enumeration", TypeNameKey, KQMEnumeration, queryEnumeration, "type_name",
                       "Return the enum or None."),
    P_TAVIK_KQM_LOOKUP("check_enumeration", TypeNameKey, KQMEnumeration, checkEnumeration, "type_name",
                       "Return the enum or raise."),
    P_TAVIK_KQM_ACCESSOR("structure_type_names", I, "Return the set of TypeName for all structs.",
                         P_TavikWrapper::wrapSetOfTypeName(held->structureTypeNames())),
    P_TAVIK_KQM_LOOKUP("query_structure", TypeNameKey, KQMStructure, queryStructure, "type_name",
                       "Return a struct or None."),
    P_TAVIK_KQM_LOOKUP("check_structure", TypeNameKey, KQMStructure, checkStructure, "type_name",
                       "Return a struct or raise."),
    P_TAVIK_KQM_ACCESSOR("attachment_identifiers", I, "Return the set of identifiers for all attachments.",
                         P_TavikWrapper::wrapSetOfString(held->attachmentIdentifiers())),
    P_TAVIK_KQM_LOOKUP("query_attachment", IdentifierKey, KQMAttachment, queryAttachment, "identifier",
                       "Return the attachment or None."),
    P_TAVIK_KQM_LOOKUP("check_attachment", IdentifierKey, KQMAttachment, checkAttachment, "identifier",
                       "Return the attachment or raise."),
    P_TAVIK_KQM_ACCESSOR("function_pool_ids", I, "Return the set of uuid for all function pools.",
                         P_TavikWrapper::wrapSetOfUUId(held->functionPoolIds())),
    P_TAVIK_KQM_LOOKUP("query_function_pool", UUIdKey, KQMFunctionPool, queryFunctionPool, "uuid",
                       "Return the function pool or None."),
    P_TAVIK_KQM_LOOKUP("check_function_pool", UUIdKey, KQMFunctionPool, checkFunctionPool, "uuid",
                       "Return the function pool or raise."),
    P_TAVIK_KQM_ACCESSOR("attachment_function_pool_ids", I, "Return the set of uuid for all function pools.",
                         P_TavikWrapper::wrapSetOfUUId(held->attachmentFunctionPoolIds())),
    P_TAVIK_KQM_LOOKUP("query_attachment_function_pool", UUIdKey, KQMAttachmentFunctionPool,
                       queryAttachmentFunctionPool, "uuid", "Return the attachment function pool or None."),
    {"check_attachment_function_pool",
     function(lookup<UUIdKey, Tavik::KQMAttachmentFunctionPool, &I::checkAttachmentFunctionPool,
                     P_Tavik_KQMAttachmentFunctionPool_New>),
     Keywords,
     "check_attachmemt_function_pool($self, uuid)\n--\n\nReturn the attachment function pool or raise."},
    {"representation", function(+[](PyObject *self, PyObject *args, PyObject *kwargs) -> PyObject * {
       std::optional<Tavik::TypeName> typeName;
       // Reuses the key parser of the lookups, so the keyword is type_name here too. The result is
       // a string and not an element, which is why lookup does not fit.
       if (!TypeNameKey::parse(args, kwargs, typeName)) {
         return nullptr;
       }
       return guard([&]() { return P_TavikWrapper::wrapString(held(self)->representation(*typeName)); });
     }),
     Keywords, "representation($self, type_name)\n--\n\nReturn the shortest representation of the TypeName."},
    P_TAVIK_KQM_ACCESSOR("name_spaces", I, "Return the set of NameSpace for all TypNames.",
                         P_TavikWrapper::wrapSetOfNameSpace(held->nameSpaces())),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_KQM_LOOKUP

const char tp_doc[] =
    "KQMDefinitionsInspector(definitions).\nA class used to retrieve registered concepts, clubs, "
    "enumerations,\nstructures from TypeName and attachments from identifier.";

// Unlike the model's type, this one has a Py_tp_new slot, so Python code creates inspectors
// itself.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<KQMDefinitionsInspector>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size and the dealloc slot must name the same held type as tp_new allocates.
PyType_Spec t_spec = {"kqtavik.KQMDefinitionsInspector", sizeof(P_TavikShared<KQMDefinitionsInspector>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_KQMDefinitionsInspector

// Creates the type from t_spec for the module and returns the result of add unchanged.
bool P_Tavik_KQMDefinitionsInspector_AddObject(PyObject *module) {
  return P_TavikKQMView::add(module, &P_Tavik_KQMDefinitionsInspector::t_spec,
                             &P_Tavik_KQMDefinitionsInspector_Type);
}
