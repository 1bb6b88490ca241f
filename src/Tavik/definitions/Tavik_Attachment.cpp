/*
 * Builds the definition of one kind of keyed document, then uses it to create keys and default
 * documents and to print or compare definitions. Creation goes through make, which checks its
 * input and derives the set and optional types before it calls the constructor; the constructor
 * needs a Token that only the class itself can name. The other methods therefore read keyType and
 * documentType without null tests and count on one of three key kinds. The fields are const, so
 * what make checked holds for the object's whole life.
 */
#include "Tavik_Attachment.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_Value.h"
#include "Tavik_ValueKey.h"

namespace Tavik {

const std::string Attachment::Component = "Tavik.Attachment";

namespace {

// These kinds and the switch in keyTypeName belong together: a kind added here alone would be
// reported there under the name of any_concept.
bool isKeyKind(TypeCode code) {
  return code == TypeCode::Concept || code == TypeCode::Club || code == TypeCode::AnyConcept;
}
} // namespace

// typeKey is built from this->keyType because the parameter of the same name has already been
// moved from. This relies on keyType being declared before typeKey in the class, as members are
// initialised in declaration order.
Attachment::Attachment(Token, TypeName typeName, std::shared_ptr<Type> keyType,
                       std::shared_ptr<Type> documentType, std::shared_ptr<TypeSet> keysType,
                       std::shared_ptr<TypeOptional> optionalDocumentType, const UUId &runtimeId,
                       std::string documentation)
    : typeName(std::move(typeName)), keyType(std::move(keyType)), documentType(std::move(documentType)),
      keysType(std::move(keysType)), optionalDocumentType(std::move(optionalDocumentType)),
      runtimeId(runtimeId), documentation(std::move(documentation)), typeKey(TypeKey::make(this->keyType)) {}

std::shared_ptr<Attachment> Attachment::make(TypeName typeName, const std::shared_ptr<Type> &keyType,
                                             const std::shared_ptr<Type> &documentType, const UUId &runtimeId,
                                             std::string documentation) {
  if (!keyType || !documentType) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  // Comes after the null test because it reads through keyType, and before any derived type is
  // built.
  if (!isKeyKind(keyType->typeCode)) {
    throw KeyErrors::unexpectedKeyType(Component, "make", keyType);
  }
  auto keysType = TypeSet::make(TypeKey::make(keyType));
  auto optionalDocumentType = TypeOptional::make(documentType);
  return std::make_shared<Attachment>(Token(), std::move(typeName), keyType, documentType,
                                      std::move(keysType), std::move(optionalDocumentType), runtimeId,
                                      std::move(documentation));
}

std::shared_ptr<ValueKey> Attachment::createKey() const { return createKey(UUId::create()); }

std::shared_ptr<ValueKey> Attachment::createKey(const UUId &instanceId) const {
  // ValueKey::make is given a TypeConcept here, which a club or any_concept key type cannot
  // supply.
  if (keyType->typeCode != TypeCode::Concept) {
    throw KeyErrors::keyTypeIsNotAConcept(Component, "createKey", keyType);
  }
  return ValueKey::make(typeKey, TypeConcept::cast(keyType), instanceId);
}

std::shared_ptr<Value> Attachment::createDocument() const { return Value::create(documentType); }

// Key type text K and name N give K.N. The document type plays no part, so attachments that differ
// only in it share an identifier.
std::string Attachment::identifier() const { return keyType->representation() + "." + typeName.name(); }

const TypeName &Attachment::keyTypeName() const {
  switch (keyType->typeCode) {
  case TypeCode::Concept: return static_cast<const TypeConcept &>(*keyType).typeName();
  case TypeCode::Club: return static_cast<const TypeClub &>(*keyType).typeName();
  default: return TypeAnyConcept::Instance()->typeName;
  }
}

std::string Attachment::representation() const {
  // K and D are written relative to the attachment's own namespace, while the name itself is
  // printed without reference to one.
  const auto &own = typeName.nameSpace();
  return Lexicon::Attachment + "<" + keyType->representationIn(own) + ", " +
         documentType->representationIn(own) + "> " + typeName.representation();
}

std::string Attachment::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Attachment + "<" + keyType->representationIn(nameSpace) + ", " +
         documentType->representationIn(nameSpace) + "> " + typeName.representationIn(nameSpace);
}

// Differs from representation in using the types' descriptions and in joining the name with a
// colon and no space, as in attachment<K, D>:N.
std::string Attachment::description() const {
  const auto &own = typeName.nameSpace();
  return Lexicon::Attachment + "<" + keyType->descriptionIn(own) + ", " + documentType->descriptionIn(own) +
         ">" + ":" + typeName.representation();
}

std::string Attachment::descriptionIn(const NameSpace &nameSpace) const {
  return Lexicon::Attachment + "<" + keyType->descriptionIn(nameSpace) + ", " +
         documentType->descriptionIn(nameSpace) + ">" + ":" + typeName.representationIn(nameSpace);
}

// A null other raises an error rather than comparing unequal. The types are compared only when the
// names already match.
bool Attachment::equal(const std::shared_ptr<Attachment> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, "equal");
  }
  return typeName == other->typeName && DefinitionsHelper::isSameType(keyType, other->keyType) &&
         DefinitionsHelper::isSameType(documentType, other->documentType);
}

} // namespace Tavik
