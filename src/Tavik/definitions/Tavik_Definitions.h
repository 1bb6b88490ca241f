#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DefinitionsCollection.h"
#include "Tavik_NameSpace.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class Attachment;
class DefinitionsCollector;
class Type;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeEnumerationDescriptor;
class TypeName;
class TypePrimitive;
class TypeStructure;
class TypeStructureDescriptor;

// What a merge added: Definitions::ExtendInfo, declared outside the class so
// that the stream readers can name it without the registry.
struct DefinitionsExtendInfo {
  std::set<UUId> conceptRuntimeIds;
  std::set<UUId> clubRuntimeIds;
  // Per club that existed already: the concepts that became its members.
  std::map<UUId, std::set<UUId>> memberships;
  std::set<UUId> enumerationRuntimeIds;
  std::set<UUId> structureRuntimeIds;
  std::set<UUId> attachmentRuntimeIds;

  // The six sizes summed; memberships counts clubs, not members.
  uint64_t count() const;
  void registerMembership(const std::shared_ptr<TypeClub> &club,
                          const std::shared_ptr<TypeConcept> &concept_);
};

// The registry of one program's types: the 17 primitives, and the concepts,
// clubs (with their members), enumerations, structures and attachments the
// program declares, each under the runtime id derived from its content.
//
// User types enter only through the create operations, which check everything
// before storing one entry; nothing is ever removed or replaced. Type objects
// are shared with callers and other registries, except clubs, whose member
// sets grow: a registry never takes over another registry's club object.
//
// No locks: the create and extend operations must not overlap any other use;
// a registry that is no longer changed may be read from several threads.
// Every error names the component "Tavik.Definitions" and the operation.
class Definitions : public std::enable_shared_from_this<Definitions> {
  struct Token {
    explicit Token() = default;
  };

public:
  // What a merge added (DefinitionsExtendInfo).
  using ExtendInfo = DefinitionsExtendInfo;

  explicit Definitions(Token);
  Definitions(const Definitions &) = delete;
  Definitions &operator=(const Definitions &) = delete;
  static std::shared_ptr<Definitions> make();

  // Any kind of type by id: concepts, any_concept, the invalid concept (nil
  // id), clubs, enumerations, structures, primitives, any; never attachments.
  std::shared_ptr<Type> queryType(const UUId &runtimeId) const;
  std::shared_ptr<Type> checkType(const UUId &runtimeId) const;
  // Every type of that bare name, in any namespace.
  std::vector<std::shared_ptr<Type>> queryTypes(const std::string &name) const;
  // Concepts, clubs, enumerations and structures.
  std::set<UUId> typeRuntimeIds() const;

  std::shared_ptr<TypePrimitive> queryPrimitive(const UUId &runtimeId) const;
  std::shared_ptr<TypePrimitive> checkPrimitive(const UUId &runtimeId) const;

  // Every parent before its children.
  std::vector<std::shared_ptr<TypeConcept>> concepts() const;
  std::set<UUId> conceptRuntimeIds() const;
  // Both answer TypeConcept::Invalid() for the nil id.
  std::shared_ptr<TypeConcept> queryConcept(const UUId &runtimeId) const;
  std::shared_ptr<TypeConcept> checkConcept(const UUId &runtimeId) const;

  std::vector<std::shared_ptr<TypeClub>> clubs() const;
  std::set<UUId> clubRuntimeIds() const;
  std::shared_ptr<TypeClub> queryClub(const UUId &runtimeId) const;
  std::shared_ptr<TypeClub> checkClub(const UUId &runtimeId) const;

  std::vector<std::shared_ptr<TypeEnumeration>> enumerations() const;
  std::set<UUId> enumerationRuntimeIds() const;
  std::shared_ptr<TypeEnumeration> queryEnumeration(const UUId &runtimeId) const;
  std::shared_ptr<TypeEnumeration> checkEnumeration(const UUId &runtimeId) const;

  // Every structure after the structures its fields use and those of the
  // values that the anys in its field defaults hold.
  std::vector<std::shared_ptr<TypeStructure>> structures() const;
  std::set<UUId> structureRuntimeIds() const;
  std::shared_ptr<TypeStructure> queryStructure(const UUId &runtimeId) const;
  std::shared_ptr<TypeStructure> checkStructure(const UUId &runtimeId) const;

  std::vector<std::shared_ptr<Attachment>> attachments() const;
  std::set<UUId> attachmentRuntimeIds() const;
  std::shared_ptr<Attachment> queryAttachment(const UUId &runtimeId) const;
  std::shared_ptr<Attachment> checkAttachment(const UUId &runtimeId) const;
  // For stores checking an attachment is theirs: raises under the caller's
  // component and context, kind "attachment".
  void checkAttachment(const std::string &component, const std::string &context, const UUId &runtimeId) const;

  // Every registered concept that is the given concept or descends from it.
  std::vector<std::shared_ptr<TypeConcept>> members(const std::shared_ptr<TypeConcept> &concept_) const;

  // The create operations; each checks everything before storing anything.
  // Names must be identifiers; a documentation, case name or field name that
  // holds a NUL byte raises ContainerErrors::unexpectedNulCharacter.
  std::shared_ptr<TypeConcept> createConcept(const NameSpace &nameSpace, std::string name,
                                             const std::shared_ptr<TypeConcept> &parent,
                                             std::string documentation);
  std::shared_ptr<TypeConcept> createConcept(const NameSpace &nameSpace, std::string name,
                                             std::string documentation);
  std::shared_ptr<TypeClub> createClub(const NameSpace &nameSpace, std::string name,
                                       std::string documentation);
  void createMembership(const std::shared_ptr<TypeClub> &club, const std::shared_ptr<TypeConcept> &concept_);
  std::shared_ptr<TypeEnumeration>
  createEnumeration(const NameSpace &nameSpace, const std::shared_ptr<TypeEnumerationDescriptor> &descriptor);
  std::shared_ptr<TypeStructure> createStructure(const NameSpace &nameSpace,
                                                 const std::shared_ptr<TypeStructureDescriptor> &descriptor);
  std::shared_ptr<Attachment> createAttachment(const NameSpace &nameSpace, std::string name,
                                               const std::shared_ptr<Type> &keyType,
                                               const std::shared_ptr<Type> &documentType,
                                               std::string documentation);

  // The user types in an order in which each can be rebuilt after those
  // before it: concepts, clubs, enumerations, structures.
  std::vector<std::shared_ptr<Type>> types() const;
  // Merges other in after proving both agree on every shared id and that
  // every name it adds would pass the create operations (identifiers, no
  // second type of one name, no second attachment of one name and key
  // type); refused whole or done whole.
  ExtendInfo extend(const std::shared_ptr<Definitions const> &other);
  std::set<UUId> extendConcepts(const std::shared_ptr<Definitions const> &other);
  // Whether every id of other has an entry here (no content compared).
  bool contains(const std::shared_ptr<Definitions const> &other) const;
  std::shared_ptr<Definitions> copy() const;
  // Needs the registry to be held by a shared pointer (std::bad_weak_ptr otherwise).
  std::shared_ptr<DefinitionsCollector> collector() const;
  // A new registry of what a collector made by this very registry gathered.
  std::shared_ptr<Definitions> extract(const std::shared_ptr<DefinitionsCollector> &collector) const;
  // SHA-1 of the sorted runtime ids of every definition, primitives left out.
  std::string hexDigest() const;
  bool equal(const std::shared_ptr<Definitions const> &other) const;

private:
  void _checkNameSpace(const NameSpace &nameSpace, const std::string &context) const;
  void _checkIdentifier(const TypeName &typeName, const std::string &context, const std::string &kind) const;
  // Refuses a documentation, case or field name holding a NUL byte
  // (ContainerErrors::unexpectedNulCharacter); the identifier checks refuse
  // one in a namespace or type name.
  void _checkText(const std::string &context, const std::string &text) const;
  // differences(registered) says what the definition given under typeName
  // differs in from the type registered under it, for the refusal.
  void _checkTypeName(const std::string &context, const TypeName &typeName,
                      const std::function<std::string(const Type &)> &differences = {}) const;
  void _checkRuntimeId(const std::string &context, const UUId &runtimeId) const;
  // Refuses, as unregistered, the invalid concept where a new definition uses it.
  void _checkUsedConcepts(const std::string &context, bool invalidConcept) const;
  void _checkAttachmentKeyTypeName(const std::string &context, const std::shared_ptr<Type> &keyType,
                                   const TypeName &typeName) const;
  void _checkCorruption(const std::string &context, const Definitions &other) const;
  // The names of every type and attachment of other that this registry
  // lacks, checked as the create operations check them.
  void _checkNewNames(const std::string &context, const Definitions &other) const;

  CollectionType<TypePrimitive> _primitives;
  CollectionType<TypeConcept> _concepts;
  CollectionType<TypeClub> _clubs;
  CollectionType<TypeEnumeration> _enumerations;
  CollectionType<TypeStructure> _structures;
  CollectionAttachment _attachments;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
