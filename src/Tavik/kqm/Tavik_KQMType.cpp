/*
 * Builds the nodes of a KQM type and writes them as text in three modes: plain, relative to a
 * namespace, or resolved by an inspector. The make functions refuse null members, so the text code
 * can dereference them without tests. A constructed type writes its frame through a kqmTypeText
 * overload, which hands each member to the mode; the mode calls the same text method on the
 * member, and so on down to the references, which end the recursion. Builtin references are shared
 * instances, reached by their own function or by word through byName.
 */
#include "Tavik_KQMType.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"

#include <utility>

namespace Tavik {

// Named by the error of byName; the null checks in this file name TypeComponent instead.
const std::string KQMType::Component = "Tavik.KQMTypeReference";

namespace {

const std::string TypeComponent = "Tavik.KQMType";

// The three text modes, each passed down unchanged to every member.
struct Plain {
  // A mode is a small callable, so one frame template serves all three text methods and the frames
  // cannot drift apart.
  std::string operator()(const KQMType &type) const { return type.representation(); }
};

// Holds only a reference: the mode lives for a single call, during which the caller's namespace
// stays alive.
struct In {
  const NameSpace &nameSpace;
  std::string operator()(const KQMType &type) const { return type.representationIn(nameSpace); }
};

// The inspector has passed checkedInspector before it gets here, and is kept by reference so that
// no level of nesting copies the shared pointer.
struct Global {
  const std::shared_ptr<KQMDefinitionsInspector> &inspector;
  std::string operator()(const KQMType &type) const { return type.representationInGlobal(inspector); }
};

// Hands back the very reference it was given, which lets Global refer to the caller's pointer and
// not to a temporary.
const std::shared_ptr<KQMDefinitionsInspector> &
checkedInspector(const std::shared_ptr<KQMDefinitionsInspector> &i) {
  if (!i) {
    throw ContainerErrors::unexpectedNullValue(TypeComponent, "representationInGlobal");
  }
  return i;
}

// Takes the pointer by value and returns it, so a make function can move a member through the
// check straight into the new node. A null throws before the node is built; the operation tells
// which make refused it.
template <class P> P checkedMember(P member, const char *operation) {
  if (!member) {
    throw ContainerErrors::unexpectedNullValue(TypeComponent, operation);
  }
  return member;
}

// For a list the compiler prefers this overload to the template above, which then checks the
// members one by one. An empty list passes, and order and duplicates are kept.
std::vector<KQMTypePtr> checkedMember(std::vector<KQMTypePtr> members, const char *operation) {
  for (const auto &member : members) {
    checkedMember(member, operation);
  }
  return members;
}

// Members are written in list order, each in the mode of the whole, so a nested type never
// switches to another form.
template <class Mode> std::string list(const std::vector<KQMTypePtr> &types, const Mode &mode) {
  std::vector<std::string> texts;
  texts.reserve(types.size());
  for (const auto &type : types) {
    texts.push_back(mode(*type));
  }
  return StringHelper::join(texts, ", ");
}

// The frame shared by the types with a single member. For a keyword K and an element written E it
// gives K<E>, and an element that is itself such a type nests as K<L<E>>.
template <class Mode> std::string one(const std::string &keyword, const KQMType &element, const Mode &mode) {
  return keyword + "<" + mode(element) + ">";
}

// The type name is made from the word alone; the domain is what marks the reference as a builtin
// of one sort or another.
std::shared_ptr<KQMTypeReference> builtin(const std::string &name, KQMTypeReferenceDomain domain) {
  return KQMTypeReference::make(TypeName(name), domain);
}

std::shared_ptr<KQMTypeReference> primitive(const std::string &name) {
  return builtin(name, KQMTypeReferenceDomain::Primitive);
}

} // namespace

// Every node class writes one frame in all three modes.
#define TAVIK_KQM_TYPE_TEXTS(Class)                                                                          \
  std::string Class::representation() const { return kqmTypeText(*this, Plain{}); }                          \
  std::string Class::representationIn(const NameSpace &nameSpace) const {                                    \
    return kqmTypeText(*this, In{nameSpace});                                                                \
  }                                                                                                          \
  std::string Class::representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector)       \
      const {                                                                                                \
    return kqmTypeText(*this, Global{checkedInspector(inspector)});                                          \
  }

namespace {

// These overloads must be declared before the macro above is expanded for their class, because the
// methods it defines are no templates and look the name up at that point.
template <class Mode> std::string kqmTypeText(const KQMTypeVec &t, const Mode &mode) {
  return Lexicon::Vec + "<" + mode(*t.elementType) + ", " + std::to_string(t.size) + ">";
}
// Columns come before rows: 3 columns and 4 rows end the text with ', 3, 4>'.
template <class Mode> std::string kqmTypeText(const KQMTypeMat &t, const Mode &mode) {
  return Lexicon::Mat + "<" + mode(*t.elementType) + ", " + std::to_string(t.columns) + ", " +
         std::to_string(t.rows) + ">";
}
template <class Mode> std::string kqmTypeText(const KQMTypeTuple &t, const Mode &mode) {
  return Lexicon::Tuple + "<" + list(t.types, mode) + ">";
}
// The same frame as a tuple, told apart by the keyword alone.
template <class Mode> std::string kqmTypeText(const KQMTypeVariant &t, const Mode &mode) {
  return Lexicon::Variant + "<" + list(t.types, mode) + ">";
}
template <class Mode> std::string kqmTypeText(const KQMTypeOptional &t, const Mode &mode) {
  return one(Lexicon::Optional, *t.elementType, mode);
}
template <class Mode> std::string kqmTypeText(const KQMTypeVector &t, const Mode &mode) {
  return one(Lexicon::Vector, *t.elementType, mode);
}
template <class Mode> std::string kqmTypeText(const KQMTypeSet &t, const Mode &mode) {
  return one(Lexicon::Set, *t.elementType, mode);
}
template <class Mode> std::string kqmTypeText(const KQMTypeXArray &t, const Mode &mode) {
  return one(Lexicon::XArray, *t.elementType, mode);
}
template <class Mode> std::string kqmTypeText(const KQMTypeKey &t, const Mode &mode) {
  return one(Lexicon::Key, *t.elementType, mode);
}
// The key is written before the element, in the order in which make takes them.
template <class Mode> std::string kqmTypeText(const KQMTypeMap &t, const Mode &mode) {
  return Lexicon::Map + "<" + mode(*t.keyType) + ", " + mode(*t.elementType) + ">";
}

} // namespace

KQMType::~KQMType() = default;

// ---- references -------------------------------------------------------------

KQMTypeReference::KQMTypeReference(Token, TypeName typeName, KQMTypeReferenceDomain domain)
    : typeName(std::move(typeName)), domain(domain) {}

// The private tag is supplied here, so that make_shared can call a constructor that code outside
// the class is not meant to use.
std::shared_ptr<KQMTypeReference> KQMTypeReference::make(TypeName typeName, KQMTypeReferenceDomain domain) {
  return std::make_shared<KQMTypeReference>(Token{}, std::move(typeName), domain);
}

// Each builtin is created on its first call, and that initialization is thread-safe. Later calls
// return the same instance, so its pointer is shared by all who ask for it. Waiting for the first
// call also avoids reading the Lexicon words while this file's own statics are being set up.
#define TAVIK_KQM_BUILTIN(Function, Make)                                                                    \
  std::shared_ptr<KQMTypeReference> KQMTypeReference::Function() {                                           \
    static const std::shared_ptr<KQMTypeReference> instance = Make;                                          \
    return instance;                                                                                         \
  }

// Any and AnyConcept carry domains of their own; the builtins after them are all primitives.
TAVIK_KQM_BUILTIN(Any, builtin(Lexicon::Any, KQMTypeReferenceDomain::Any))
TAVIK_KQM_BUILTIN(AnyConcept, builtin(Lexicon::AnyConcept, KQMTypeReferenceDomain::AnyConcept))
TAVIK_KQM_BUILTIN(Void, primitive(Lexicon::Void))
TAVIK_KQM_BUILTIN(Bool, primitive(Lexicon::Bool))
TAVIK_KQM_BUILTIN(UInt8, primitive(Lexicon::UInt8))
TAVIK_KQM_BUILTIN(UInt16, primitive(Lexicon::UInt16))
TAVIK_KQM_BUILTIN(UInt32, primitive(Lexicon::UInt32))
TAVIK_KQM_BUILTIN(UInt64, primitive(Lexicon::UInt64))
TAVIK_KQM_BUILTIN(Int8, primitive(Lexicon::Int8))
TAVIK_KQM_BUILTIN(Int16, primitive(Lexicon::Int16))
TAVIK_KQM_BUILTIN(Int32, primitive(Lexicon::Int32))
TAVIK_KQM_BUILTIN(Int64, primitive(Lexicon::Int64))
TAVIK_KQM_BUILTIN(Float, primitive(Lexicon::Float))
TAVIK_KQM_BUILTIN(Double, primitive(Lexicon::Double))
TAVIK_KQM_BUILTIN(BlobId, primitive(Lexicon::BlobId))
TAVIK_KQM_BUILTIN(CommitId, primitive(Lexicon::CommitId))
TAVIK_KQM_BUILTIN(UUID, primitive(Lexicon::UUId))
TAVIK_KQM_BUILTIN(String, primitive(Lexicon::String))
TAVIK_KQM_BUILTIN(Blob, primitive(Lexicon::Blob))

#undef TAVIK_KQM_BUILTIN

std::shared_ptr<KQMTypeReference> KQMTypeReference::byName(const std::string &name) {
  using Factory = std::shared_ptr<KQMTypeReference> (*)();
  // Holds addresses of the words and of the functions, so filling it copies no string and creates
  // no reference. A new builtin needs a row here besides its macro line, or byName will not know
  // it.
  static const std::pair<const std::string *, Factory> table[] = {
      {&Lexicon::Any, &Any},           {&Lexicon::AnyConcept, &AnyConcept},
      {&Lexicon::Void, &Void},         {&Lexicon::Bool, &Bool},
      {&Lexicon::UInt8, &UInt8},       {&Lexicon::UInt16, &UInt16},
      {&Lexicon::UInt32, &UInt32},     {&Lexicon::UInt64, &UInt64},
      {&Lexicon::Int8, &Int8},         {&Lexicon::Int16, &Int16},
      {&Lexicon::Int32, &Int32},       {&Lexicon::Int64, &Int64},
      {&Lexicon::Float, &Float},       {&Lexicon::Double, &Double},
      {&Lexicon::CommitId, &CommitId}, {&Lexicon::BlobId, &BlobId},
      {&Lexicon::UUId, &UUID},         {&Lexicon::String, &String},
      {&Lexicon::Blob, &Blob},
  };
  // The match is exact, case included, and only the function of the matching row is called.
  for (const auto &[word, factory] : table) {
    if (*word == name) {
      return factory();
    }
  }
  // An unknown word raises rather than giving null, so callers need no null test on the result.
  throw KQMErrors::unknownPrimitiveIdentifier(Component, "KQMTypeReference.byName", name);
}

// A reference has no frame and no members: its text is that of its type name, which is where the
// recursion of the constructed types ends.
std::string KQMTypeReference::representation() const { return typeName.representation(); }

std::string KQMTypeReference::representationIn(const NameSpace &nameSpace) const {
  return typeName.representationIn(nameSpace);
}

std::string
KQMTypeReference::representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const {
  // Only this mode depends on the inspector, which decides how the name is written. A null one
  // raises here for a bare reference, and already at the outermost frame for a constructed type.
  return checkedInspector(inspector)->representation(typeName);
}

// ---- constructed types --------------------------------------------------------

KQMTypeVec::KQMTypeVec(Token, KQMTypeReferencePtr elementType, uint64_t size)
    : elementType(std::move(elementType)), size(size) {}
// The element is a reference by its static type, so a constructed type cannot be nested in a vec;
// the mat and key nodes have the same limit.
std::shared_ptr<KQMTypeVec> KQMTypeVec::make(KQMTypeReferencePtr elementType, uint64_t size) {
  return std::make_shared<KQMTypeVec>(Token{}, checkedMember(std::move(elementType), "KQMTypeVec.make"),
                                      size);
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeVec)

KQMTypeMat::KQMTypeMat(Token, KQMTypeReferencePtr elementType, uint64_t columns, uint64_t rows)
    : elementType(std::move(elementType)), columns(columns), rows(rows) {}
// Columns and rows share one integer type, so swapped arguments would compile and show only in the
// text.
std::shared_ptr<KQMTypeMat> KQMTypeMat::make(KQMTypeReferencePtr elementType, uint64_t columns,
                                             uint64_t rows) {
  return std::make_shared<KQMTypeMat>(Token{}, checkedMember(std::move(elementType), "KQMTypeMat.make"),
                                      columns, rows);
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeMat)

KQMTypeTuple::KQMTypeTuple(Token, std::vector<KQMTypePtr> types) : types(std::move(types)) {}
std::shared_ptr<KQMTypeTuple> KQMTypeTuple::make(std::vector<KQMTypePtr> types) {
  return std::make_shared<KQMTypeTuple>(Token{}, checkedMember(std::move(types), "KQMTypeTuple.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeTuple)

KQMTypeOptional::KQMTypeOptional(Token, KQMTypePtr elementType) : elementType(std::move(elementType)) {}
// Unlike a vec, an optional takes a type of whatever kind, another optional included; the vector,
// set and xarray nodes below do the same.
std::shared_ptr<KQMTypeOptional> KQMTypeOptional::make(KQMTypePtr elementType) {
  return std::make_shared<KQMTypeOptional>(Token{},
                                           checkedMember(std::move(elementType), "KQMTypeOptional.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeOptional)

KQMTypeVector::KQMTypeVector(Token, KQMTypePtr elementType) : elementType(std::move(elementType)) {}
std::shared_ptr<KQMTypeVector> KQMTypeVector::make(KQMTypePtr elementType) {
  return std::make_shared<KQMTypeVector>(Token{},
                                         checkedMember(std::move(elementType), "KQMTypeVector.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeVector)

KQMTypeSet::KQMTypeSet(Token, KQMTypePtr elementType) : elementType(std::move(elementType)) {}
std::shared_ptr<KQMTypeSet> KQMTypeSet::make(KQMTypePtr elementType) {
  return std::make_shared<KQMTypeSet>(Token{}, checkedMember(std::move(elementType), "KQMTypeSet.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeSet)

KQMTypeMap::KQMTypeMap(Token, KQMTypePtr keyType, KQMTypePtr elementType)
    : keyType(std::move(keyType)), elementType(std::move(elementType)) {}
// Both members are checked under one operation name, so the error does not tell whether the key or
// the element was null. They also share a type, which leaves their order to the caller.
std::shared_ptr<KQMTypeMap> KQMTypeMap::make(KQMTypePtr keyType, KQMTypePtr elementType) {
  return std::make_shared<KQMTypeMap>(Token{}, checkedMember(std::move(keyType), "KQMTypeMap.make"),
                                      checkedMember(std::move(elementType), "KQMTypeMap.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeMap)

KQMTypeXArray::KQMTypeXArray(Token, KQMTypePtr elementType) : elementType(std::move(elementType)) {}
std::shared_ptr<KQMTypeXArray> KQMTypeXArray::make(KQMTypePtr elementType) {
  return std::make_shared<KQMTypeXArray>(Token{},
                                         checkedMember(std::move(elementType), "KQMTypeXArray.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeXArray)

KQMTypeVariant::KQMTypeVariant(Token, std::vector<KQMTypePtr> types) : types(std::move(types)) {}
// Takes its alternatives as they come: the check is for null members only, and a repeated
// alternative is kept and written twice.
std::shared_ptr<KQMTypeVariant> KQMTypeVariant::make(std::vector<KQMTypePtr> types) {
  return std::make_shared<KQMTypeVariant>(Token{}, checkedMember(std::move(types), "KQMTypeVariant.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeVariant)

KQMTypeKey::KQMTypeKey(Token, KQMTypeReferencePtr elementType) : elementType(std::move(elementType)) {}
// Only a reference is accepted, whereas the key type of a map may be of whatever kind.
std::shared_ptr<KQMTypeKey> KQMTypeKey::make(KQMTypeReferencePtr elementType) {
  return std::make_shared<KQMTypeKey>(Token{}, checkedMember(std::move(elementType), "KQMTypeKey.make"));
}
TAVIK_KQM_TYPE_TEXTS(KQMTypeKey)

#undef TAVIK_KQM_TYPE_TEXTS

} // namespace Tavik
