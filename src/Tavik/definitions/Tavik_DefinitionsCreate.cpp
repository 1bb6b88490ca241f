// The create operations of Definitions: every check before the one insertion.

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_DefinitionsDifference.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFormSizeHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"

namespace Tavik {

namespace {

// Callers pass one condition for all the pointers they need, such as `club && concept_`, so the
// error doesn't tell which one was null. The call must come before the first dereference of any of
// them.
void requireDefined(bool present, const std::string &context) {
  if (!present) {
    throw ContainerErrors::unexpectedNullValue(Definitions::Component, context);
  }
}
} // namespace

// The global namespace is tested first so that it gets its own error instead of being judged as an
// identifier. Only the namespace's name is tested after that.
void Definitions::_checkNameSpace(const NameSpace &nameSpace, const std::string &context) const {
  if (nameSpace.isGlobal()) {
    throw TypeErrors::registerInGlobalNameSpace(Component, context);
  }
  if (!StringHelper::isValidIdentifier(nameSpace.name)) {
    throw TypeErrors::invalidIdentifier(Component, context, Lexicon::Namespace, nameSpace.name);
  }
}

// `kind` only serves the error text; the rule for a valid identifier is the same for concepts,
// clubs, enumerations, structures and attachments.
void Definitions::_checkIdentifier(const TypeName &typeName, const std::string &context,
                                   const std::string &kind) const {
  if (!StringHelper::isValidIdentifier(typeName.name())) {
    throw TypeErrors::invalidIdentifier(Component, context, kind, typeName.name());
  }
}

// The search covers the string's full length, so a NUL in the middle or at the end of the content
// is found, while the terminator that `c_str()` adds doesn't count. An empty text passes.
void Definitions::_checkText(const std::string &context, const std::string &text) const {
  // The binary form writes a text up to its first NUL: one holding a NUL would
  // be stored cut, and read back as another definition.
  if (text.find('\0') != std::string::npos) {
    throw ContainerErrors::unexpectedNulCharacter(Component, context);
  }
}

// Concepts, clubs, enumerations and structures share one set of names, so a new club is also
// looked up among the structures. Attachments are left out: their names are checked together with
// the key type in `_checkAttachmentKeyTypeName`.
void Definitions::_checkTypeName(const std::string &context, const TypeName &typeName,
                                 const std::function<std::string(const Type &)> &differences) const {
  // `differences` may be empty, and calling an empty `std::function` throws
  // `std::bad_function_call`. The wrapper turns that case into an empty text.
  const auto differ = [&](const Type &registered) {
    return differences ? differences(registered) : std::string();
  };
  _concepts.checkTypeName(Component, context, typeName, Lexicon::Concept, differ);
  _clubs.checkTypeName(Component, context, typeName, Lexicon::Club, differ);
  _enumerations.checkTypeName(Component, context, typeName, Lexicon::Enumeration, differ);
  _structures.checkTypeName(Component, context, typeName, Lexicon::Structure, differ);
}

// Ids are shared more widely than names: a new id is compared with those of the primitives and
// attachments as well. The create operations call this after hashing and before `store`, so a
// clash leaves the registry as it was.
void Definitions::_checkRuntimeId(const std::string &context, const UUId &runtimeId) const {
  _primitives.checkRuntimeId(Component, context, runtimeId, "primitive type");
  _concepts.checkRuntimeId(Component, context, runtimeId, Lexicon::Concept);
  _clubs.checkRuntimeId(Component, context, runtimeId, Lexicon::Club);
  _enumerations.checkRuntimeId(Component, context, runtimeId, Lexicon::Enumeration);
  _structures.checkRuntimeId(Component, context, runtimeId, Lexicon::Structure);
  _attachments.checkRuntimeId(Component, context, runtimeId, Lexicon::Attachment);
  // The invalid concept, any and any-concept are compared through their shared instances, since
  // their ids are reserved whatever this registry contains.
  const auto &invalid = TypeConcept::Invalid();
  if (runtimeId == invalid->runtimeId) {
    throw TypeErrors::alreadyDefinedRuntimeId(Component, context, Lexicon::Concept + ".Invalid", runtimeId,
                                              invalid->representation());
  }
  if (runtimeId == TypeAny::Instance()->runtimeId) {
    throw TypeErrors::alreadyDefinedRuntimeId(Component, context, Lexicon::Any, runtimeId, Lexicon::Any);
  }
  if (runtimeId == TypeAnyConcept::Instance()->runtimeId) {
    throw TypeErrors::alreadyDefinedRuntimeId(Component, context, Lexicon::AnyConcept, runtimeId,
                                              Lexicon::AnyConcept);
  }
}

// The flag comes from the collector's static checks, which report the invalid concept instead of
// raising it. Callers combine the flags of all their types and call this once at the end, so an
// unregistered type anywhere in the definition is reported before the invalid concept.
void Definitions::_checkUsedConcepts(const std::string &context, bool invalidConcept) const {
  // The invalid concept stands for no instance: a type that uses it as a
  // concept is refused as any concept the registry does not hold.
  if (invalidConcept) {
    _concepts.check(Component, context, TypeConcept::Invalid()->runtimeId);
  }
}

// One name may serve several attachments as long as their key types differ. With an attachment N
// on key type A registered, N on key type B passes, but a second N on A is refused even if its
// document type is another one, because the document type takes no part here.
void Definitions::_checkAttachmentKeyTypeName(const std::string &context,
                                              const std::shared_ptr<Type> &keyType,
                                              const TypeName &typeName) const {
  for (const auto &attachment : _attachments.queryByTypeName(typeName)) {
    if (DefinitionsHelper::isSameType(attachment->keyType, keyType)) {
      throw TypeErrors::alreadyDefinedAttachment(Component, context, keyType, typeName.representation());
    }
  }
}

// A null parent makes a root concept. The order of the steps matters: the name is checked before
// the parent, the parent before its id goes into the hash, and the id before `store`.
std::shared_ptr<TypeConcept> Definitions::createConcept(const NameSpace &nameSpace, std::string name,
                                                        const std::shared_ptr<TypeConcept> &parent,
                                                        std::string documentation) {
  const std::string context = "createConcept";
  _checkNameSpace(nameSpace, context);
  TypeName typeName(nameSpace, std::move(name));
  _checkIdentifier(typeName, context, Lexicon::Concept);
  _checkText(context, documentation);
  // The registered type under this name can be of another kind, so its type code is tested before
  // the cast; a mismatch is described by kind instead of by parent.
  _checkTypeName(context, typeName, [&](const Type &registered) {
    return registered.typeCode == TypeCode::Concept
               ? DefinitionsDifference::ofConcept(static_cast<const TypeConcept &>(registered), parent)
               : DefinitionsDifference::ofKinds(registered, Lexicon::Concept);
  });
  // The parent is looked up by id, so a parent object obtained from another registry is accepted
  // if this one holds a concept with the same id.
  if (parent) {
    _concepts.check(Component, context, parent->runtimeId);
  }
  // The id covers both name and parent, so the same name under another parent gives another id.
  // The id check alone would let that through, which is why the name has its own check above. Hash
  // before `typeName` is moved from below.
  auto runtimeId = TypeHasher::hashConcept(typeName, parent);
  _checkRuntimeId(context, runtimeId);
  // The trailing underscore is needed because `concept` is a keyword in C++20.
  auto concept_ = TypeConcept::make(std::move(typeName), runtimeId, parent, std::move(documentation));
  _concepts.store(runtimeId, concept_);
  return concept_;
}

std::shared_ptr<TypeConcept> Definitions::createConcept(const NameSpace &nameSpace, std::string name,
                                                        std::string documentation) {
  // The explicit `nullptr` selects the overload with a parent, so both forms share the same
  // checks.
  return createConcept(nameSpace, std::move(name), nullptr, std::move(documentation));
}

std::shared_ptr<TypeClub> Definitions::createClub(const NameSpace &nameSpace, std::string name,
                                                  std::string documentation) {
  const std::string context = "createClub";
  _checkNameSpace(nameSpace, context);
  TypeName typeName(nameSpace, std::move(name));
  _checkIdentifier(typeName, context, Lexicon::Club);
  _checkText(context, documentation);
  // Only the kind can differ here: for a registered club, `ofKinds` returns an empty text.
  _checkTypeName(context, typeName, [&](const Type &registered) {
    return DefinitionsDifference::ofKinds(registered, Lexicon::Club);
  });
  // A club's id comes from its name alone. Members added later through `createMembership`
  // therefore leave it unchanged.
  auto runtimeId = TypeHasher::hashClub(typeName);
  _checkRuntimeId(context, runtimeId);
  auto club = TypeClub::make(std::move(typeName), runtimeId, std::move(documentation));
  _clubs.store(runtimeId, club);
  return club;
}

// Unlike the other operations, this one changes a registered object instead of storing a new one,
// and it computes no id.
void Definitions::createMembership(const std::shared_ptr<TypeClub> &club,
                                   const std::shared_ptr<TypeConcept> &concept_) {
  const std::string context = "createMembership";
  requireDefined(club && concept_, context);
  // The membership goes to this registry's own club object: a club passed in
  // may be another registry's object with the same id (after copy or extend),
  // and must not change.
  auto own = _clubs.check(Component, context, club->runtimeId);
  // The concept is checked before the club is touched, so an unregistered concept leaves the
  // membership unchanged.
  _concepts.check(Component, context, concept_->runtimeId);
  own->registerMembership(concept_);
}

std::shared_ptr<TypeEnumeration>
Definitions::createEnumeration(const NameSpace &nameSpace,
                               const std::shared_ptr<TypeEnumerationDescriptor> &descriptor) {
  const std::string context = "createEnumeration";
  requireDefined(descriptor != nullptr, context);
  _checkNameSpace(nameSpace, context);
  TypeName typeName(nameSpace, descriptor->name());
  _checkIdentifier(typeName, context, Lexicon::Enumeration);
  _checkText(context, descriptor->documentation());
  // Every text of the cases goes through the NUL check before the hash and before anything is
  // stored, so one bad case refuses the whole enumeration.
  for (const auto &enumerationCase : descriptor->cases()) {
    _checkText(context, enumerationCase->name());
    _checkText(context, enumerationCase->documentation());
  }
  // The cases are compared straight from the descriptor, since no `TypeEnumeration` exists yet for
  // the given definition.
  _checkTypeName(context, typeName, [&](const Type &registered) {
    return registered.typeCode == TypeCode::Enumeration
               ? DefinitionsDifference::ofEnumeration(static_cast<const TypeEnumeration &>(registered),
                                                      descriptor->cases())
               : DefinitionsDifference::ofKinds(registered, Lexicon::Enumeration);
  });
  auto runtimeId = TypeHasher::hashEnumeration(typeName, descriptor);
  _checkRuntimeId(context, runtimeId);
  // The test for no cases follows the name and id checks, so an empty descriptor under a taken
  // name meets the name check first.
  if (descriptor->cases().empty()) {
    throw TypeErrors::emptyEnumeration(Component, context, descriptor->name());
  }
  auto enumeration = TypeEnumeration::make(std::move(typeName), runtimeId, descriptor);
  _enumerations.store(runtimeId, enumeration);
  return enumeration;
}

// The checks build on each other: names and texts, then the size of each field type, then
// registration of the types and of what the defaults name, and only then the hash. The size check
// has to stay ahead of the registration check, which walks the same types.
std::shared_ptr<TypeStructure>
Definitions::createStructure(const NameSpace &nameSpace,
                             const std::shared_ptr<TypeStructureDescriptor> &descriptor) {
  const std::string context = "createStructure";
  requireDefined(descriptor != nullptr, context);
  _checkNameSpace(nameSpace, context);
  TypeName typeName(nameSpace, descriptor->name());
  _checkIdentifier(typeName, context, Lexicon::Structure);
  _checkText(context, descriptor->documentation());
  for (const auto &field : descriptor->fields()) {
    _checkText(context, field->name());
    _checkText(context, field->documentation());
  }
  _checkTypeName(context, typeName, [&](const Type &registered) {
    return registered.typeCode == TypeCode::Structure
               ? DefinitionsDifference::ofStructure(static_cast<const TypeStructure &>(registered),
                                                    descriptor->fields())
               : DefinitionsDifference::ofKinds(registered, Lexicon::Structure);
  });
  // The id hashes each field type's form: one that unfolds past the bound is
  // refused before any walk over its members.
  for (const auto &field : descriptor->fields()) {
    TypeFormSizeHelper::checkBinary(*field->type(), Component, context);
  }
  bool invalidConcept = false;
  for (const auto &field : descriptor->fields()) {
    // The call stands left of `||` on purpose. With the flag first, short-circuiting would skip
    // the remaining fields once one had named the invalid concept. For a first field using the
    // invalid concept and a second with an unregistered structure, the second is still checked and
    // raises its own error.
    invalidConcept = DefinitionsCollector::checkRegistered(*this, context, field->type()) || invalidConcept;
  }
  // A default is written with the ids of the concepts its keys name and of
  // the types its any boxes hold, and read back through this registry: each
  // must be registered here, or the structure would be stored in a form that
  // does not read back.
  for (const auto &field : descriptor->fields()) {
    // A field without a default has nothing to resolve beyond its type, which the loop above has
    // covered.
    if (const auto &defaultValue = field->defaultValue()) {
      invalidConcept =
          DefinitionsCollector::checkRegisteredDefault(*this, context, *defaultValue) || invalidConcept;
    }
  }
  // Placed after both loops so that the flag covers field types and defaults alike.
  _checkUsedConcepts(context, invalidConcept);
  auto runtimeId = TypeHasher::hashStructure(typeName, descriptor);
  _checkRuntimeId(context, runtimeId);
  auto structure = TypeStructure::make(std::move(typeName), runtimeId, descriptor);
  _structures.store(runtimeId, structure);
  return structure;
}

std::shared_ptr<Attachment> Definitions::createAttachment(const NameSpace &nameSpace, std::string name,
                                                          const std::shared_ptr<Type> &keyType,
                                                          const std::shared_ptr<Type> &documentType,
                                                          std::string documentation) {
  const std::string context = "createAttachment";
  requireDefined(keyType && documentType, context);
  _checkNameSpace(nameSpace, context);
  TypeName typeName(nameSpace, std::move(name));
  _checkIdentifier(typeName, context, Lexicon::Attachment);
  _checkText(context, documentation);
  TypeFormSizeHelper::checkBinary(*keyType, Component, context);
  TypeFormSizeHelper::checkBinary(*documentType, Component, context);
  // Two separate variables make both checks run, key first. Joined in one `||` expression, a key
  // type naming the invalid concept would leave the document type unchecked.
  const bool keyInvalid = DefinitionsCollector::checkRegistered(*this, context, keyType);
  const bool documentInvalid = DefinitionsCollector::checkRegistered(*this, context, documentType);
  _checkUsedConcepts(context, keyInvalid || documentInvalid);
  // This takes the place of `_checkTypeName`, so an attachment may bear the name of a registered
  // concept, club, enumeration or structure. It needs the key type, hence its place after the type
  // checks.
  _checkAttachmentKeyTypeName(context, keyType, typeName);
  // The document type is part of the id, so two attachments that differ only in it have different
  // ids; the check above is what keeps them apart.
  auto runtimeId = TypeHasher::hashAttachment(typeName, keyType, documentType);
  _checkRuntimeId(context, runtimeId);
  auto attachment =
      Attachment::make(std::move(typeName), keyType, documentType, runtimeId, std::move(documentation));
  _attachments.store(runtimeId, attachment);
  return attachment;
}

} // namespace Tavik
