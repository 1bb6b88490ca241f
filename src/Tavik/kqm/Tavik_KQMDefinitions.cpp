/*
 * Builds the elements of a KQM model: concepts, clubs, enumerations, structures and attachments,
 * and the pools of functions. Each make passes its arguments to a constructor that takes a Token,
 * moving strings, lists and pointers through, and returns the element in a shared_ptr. Concepts,
 * clubs, enumerations and structures also build a reference to themselves from their own name.
 * Elements hold others as shared pointers, so the inner ones are made first: cases before their
 * enumeration, fields before their structure, a prototype before its function and functions before
 * their pool.
 */
#include "Tavik_KQMDefinitions.h"

#include "Tavik_Lexicon.h"

#include <utility>

namespace Tavik {

namespace {

// Ties a type's name to the kind of definition it stands for; the constructors below that set a
// typeReference get it here.
KQMTypeReferencePtr reference(const TypeName &typeName, KQMTypeReferenceDomain domain) {
  return KQMTypeReference::make(typeName, domain);
}

} // namespace

// this->typeName is the member; the bare name would be the parameter, which has already been moved
// from. Members are initialised in the order the class declares them, so typeName has to be
// declared before typeReference, or the reference would be built from a name that does not exist
// yet.
KQMConcept::KQMConcept(Token, TypeName typeName, KQMTypeReferencePtr parent, std::string documentation,
                       UUId runtimeId)
    : typeName(std::move(typeName)), parent(std::move(parent)), documentation(std::move(documentation)),
      typeReference(reference(this->typeName, KQMTypeReferenceDomain::Concept)), runtimeId(runtimeId) {}

std::shared_ptr<KQMConcept> KQMConcept::make(TypeName typeName, KQMTypeReferencePtr parent,
                                             std::string documentation, UUId runtimeId) {
  return std::make_shared<KQMConcept>(Token{}, std::move(typeName), std::move(parent),
                                      std::move(documentation), runtimeId);
}

std::string KQMConcept::representation() const { return typeName.representation(); }

// members holds references to types and not their definitions, so a club can be built without
// having those definitions at hand. As in KQMConcept, typeReference depends on the member typeName
// being set first.
KQMClub::KQMClub(Token, TypeName typeName, std::vector<KQMTypeReferencePtr> members,
                 std::string documentation, UUId runtimeId)
    : typeName(std::move(typeName)), members(std::move(members)), documentation(std::move(documentation)),
      typeReference(reference(this->typeName, KQMTypeReferenceDomain::Club)), runtimeId(runtimeId) {}

std::shared_ptr<KQMClub> KQMClub::make(TypeName typeName, std::vector<KQMTypeReferencePtr> members,
                                       std::string documentation, UUId runtimeId) {
  return std::make_shared<KQMClub>(Token{}, std::move(typeName), std::move(members), std::move(documentation),
                                   runtimeId);
}

std::string KQMClub::representation() const { return typeName.representation(); }

// A case is given no type reference or runtime id, unlike the enumeration that lists it.
KQMEnumerationCase::KQMEnumerationCase(Token, std::string name, std::string documentation)
    : name(std::move(name)), documentation(std::move(documentation)) {}

std::shared_ptr<KQMEnumerationCase> KQMEnumerationCase::make(std::string name, std::string documentation) {
  return std::make_shared<KQMEnumerationCase>(Token{}, std::move(name), std::move(documentation));
}

// The leading dot marks a case: the name red gives ".red", without the name of its enumeration.
std::string KQMEnumerationCase::representation() const { return "." + name; }

// cases keeps the order it was given in; nothing here sorts it or looks for two cases of the same
// name.
KQMEnumeration::KQMEnumeration(Token, TypeName typeName,
                               std::vector<std::shared_ptr<KQMEnumerationCase>> cases,
                               std::string documentation, UUId runtimeId)
    : typeName(std::move(typeName)), cases(std::move(cases)), documentation(std::move(documentation)),
      typeReference(reference(this->typeName, KQMTypeReferenceDomain::Enumeration)), runtimeId(runtimeId) {}

std::shared_ptr<KQMEnumeration> KQMEnumeration::make(TypeName typeName,
                                                     std::vector<std::shared_ptr<KQMEnumerationCase>> cases,
                                                     std::string documentation, UUId runtimeId) {
  return std::make_shared<KQMEnumeration>(Token{}, std::move(typeName), std::move(cases),
                                          std::move(documentation), runtimeId);
}

std::string KQMEnumeration::representation() const { return typeName.representation(); }

// storedTypeDefault is taken as given and not derived from defaultValue, so whoever makes the
// field has to set both.
KQMStructureField::KQMStructureField(Token, std::string name, KQMTypePtr type,
                                     std::shared_ptr<KQMLiteral> defaultValue, std::string documentation,
                                     bool storedTypeDefault)
    : name(std::move(name)), type(std::move(type)), defaultValue(std::move(defaultValue)),
      documentation(std::move(documentation)), storedTypeDefault(storedTypeDefault) {}

std::shared_ptr<KQMStructureField> KQMStructureField::make(std::string name, KQMTypePtr type,
                                                           std::shared_ptr<KQMLiteral> defaultValue,
                                                           std::string documentation,
                                                           bool storedTypeDefault) {
  return std::make_shared<KQMStructureField>(Token{}, std::move(name), std::move(type),
                                             std::move(defaultValue), std::move(documentation),
                                             storedTypeDefault);
}

std::string KQMStructureField::representation() const { return name; }

// Fields stay in the order given, and repeated names are not looked for here.
KQMStructure::KQMStructure(Token, TypeName typeName, std::vector<std::shared_ptr<KQMStructureField>> fields,
                           std::string documentation, UUId runtimeId)
    : typeName(std::move(typeName)), fields(std::move(fields)), documentation(std::move(documentation)),
      typeReference(reference(this->typeName, KQMTypeReferenceDomain::Structure)), runtimeId(runtimeId) {}

std::shared_ptr<KQMStructure> KQMStructure::make(TypeName typeName,
                                                 std::vector<std::shared_ptr<KQMStructureField>> fields,
                                                 std::string documentation, UUId runtimeId) {
  return std::make_shared<KQMStructure>(Token{}, std::move(typeName), std::move(fields),
                                        std::move(documentation), runtimeId);
}

std::string KQMStructure::representation() const { return typeName.representation(); }

// Unlike concepts, clubs, enumerations and structures, an attachment sets no typeReference here.
// keyType and documentType must not be null, because the text forms below follow both pointers.
KQMAttachment::KQMAttachment(Token, TypeName typeName, KQMTypeReferencePtr keyType, KQMTypePtr documentType,
                             std::string documentation, UUId runtimeId)
    : typeName(std::move(typeName)), keyType(std::move(keyType)), documentType(std::move(documentType)),
      documentation(std::move(documentation)), runtimeId(runtimeId) {}

std::shared_ptr<KQMAttachment> KQMAttachment::make(TypeName typeName, KQMTypeReferencePtr keyType,
                                                   KQMTypePtr documentType, std::string documentation,
                                                   UUId runtimeId) {
  return std::make_shared<KQMAttachment>(Token{}, std::move(typeName), std::move(keyType),
                                         std::move(documentType), std::move(documentation), runtimeId);
}

// nameSpace is handed to the two types only; the attachment's own name is written the same
// whichever one is passed. Types written K and D and the name N give the Lexicon::Attachment word
// followed by "<K, D> N".
std::string KQMAttachment::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Attachment + "<" + keyType->representationIn(nameSpace) + ", " +
         documentType->representationIn(nameSpace) + "> " + typeName.representation();
}

// Writes the types as seen from the attachment's own namespace; a caller writing from another one
// has to use representationIn.
std::string KQMAttachment::representation() const { return representationIn(typeName.nameSpace()); }

// A key type written K and the name N give "K.N". The document type takes no part, so attachments
// that differ only in it have the same identifier.
std::string KQMAttachment::identifier() const { return keyType->representation() + "." + typeName.name(); }

// Holds the signature alone, with parameters in the order given. Documentation and the isMutable
// flag sit on the functions that wrap it, so plain and attachment functions can both use this
// type.
KQMFunctionPrototype::KQMFunctionPrototype(Token, std::string name, std::vector<Parameter> parameters,
                                           KQMTypePtr returnType)
    : name(std::move(name)), parameters(std::move(parameters)), returnType(std::move(returnType)) {}

std::shared_ptr<KQMFunctionPrototype>
KQMFunctionPrototype::make(std::string name, std::vector<Parameter> parameters, KQMTypePtr returnType) {
  return std::make_shared<KQMFunctionPrototype>(Token{}, std::move(name), std::move(parameters),
                                                std::move(returnType));
}

KQMFunction::KQMFunction(Token, std::shared_ptr<KQMFunctionPrototype> prototype, std::string documentation)
    : prototype(std::move(prototype)), documentation(std::move(documentation)) {}

std::shared_ptr<KQMFunction> KQMFunction::make(std::shared_ptr<KQMFunctionPrototype> prototype,
                                               std::string documentation) {
  return std::make_shared<KQMFunction>(Token{}, std::move(prototype), std::move(documentation));
}

// The uuid is supplied by the caller; none is generated here.
KQMFunctionPool::KQMFunctionPool(Token, UUId uuid, std::string name,
                                 std::vector<std::shared_ptr<KQMFunction>> functions,
                                 std::string documentation)
    : uuid(uuid), name(std::move(name)), functions(std::move(functions)),
      documentation(std::move(documentation)) {}

std::shared_ptr<KQMFunctionPool> KQMFunctionPool::make(UUId uuid, std::string name,
                                                       std::vector<std::shared_ptr<KQMFunction>> functions,
                                                       std::string documentation) {
  return std::make_shared<KQMFunctionPool>(Token{}, uuid, std::move(name), std::move(functions),
                                           std::move(documentation));
}

// The flag is stored here and not in the prototype, so two functions may share one prototype and
// still differ in isMutable.
KQMAttachmentFunction::KQMAttachmentFunction(Token, bool isMutable,
                                             std::shared_ptr<KQMFunctionPrototype> prototype,
                                             std::string documentation)
    : isMutable(isMutable), prototype(std::move(prototype)), documentation(std::move(documentation)) {}

std::shared_ptr<KQMAttachmentFunction>
KQMAttachmentFunction::make(bool isMutable, std::shared_ptr<KQMFunctionPrototype> prototype,
                            std::string documentation) {
  return std::make_shared<KQMAttachmentFunction>(Token{}, isMutable, std::move(prototype),
                                                 std::move(documentation));
}

// A list of plain KQMFunction pointers does not convert to this one, so the two kinds of pool
// cannot be filled from each other's lists.
KQMAttachmentFunctionPool::KQMAttachmentFunctionPool(
    Token, UUId uuid, std::string name, std::vector<std::shared_ptr<KQMAttachmentFunction>> functions,
    std::string documentation)
    : uuid(uuid), name(std::move(name)), functions(std::move(functions)),
      documentation(std::move(documentation)) {}

std::shared_ptr<KQMAttachmentFunctionPool>
KQMAttachmentFunctionPool::make(UUId uuid, std::string name,
                                std::vector<std::shared_ptr<KQMAttachmentFunction>> functions,
                                std::string documentation) {
  return std::make_shared<KQMAttachmentFunctionPool>(Token{}, uuid, std::move(name), std::move(functions),
                                                     std::move(documentation));
}

// Takes no content, unlike the other make methods here; each call gives a new object, separate
// from those returned before.
std::shared_ptr<KQMDefinitions> KQMDefinitions::make() { return std::make_shared<KQMDefinitions>(Token{}); }

} // namespace Tavik
