#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMDefinitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace Tavik {

// A read-only index over one KQM model, built whole by make: a snapshot of
// the model's lists at that time (later appends are not seen). Where a list
// holds one key twice, the first element wins. Lookups are exact: a type name
// is found only under its own namespace (compared by id). Query forms answer
// null; check forms raise TypeErrors (90 type name, 91 attachment identifier,
// 92 pool id) naming the check. Never changes after make; no locks needed.
class KQMDefinitionsInspector {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMDefinitionsInspector(Token, std::shared_ptr<const KQMDefinitions> definitions);

  // Refuses a null model or a null element in its lists
  // (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<KQMDefinitionsInspector> make(std::shared_ptr<const KQMDefinitions> definitions);

  std::set<TypeName> conceptTypeNames() const;
  std::set<TypeName> clubTypeNames() const;
  std::set<TypeName> enumerationTypeNames() const;
  std::set<TypeName> structureTypeNames() const;
  std::set<std::string> attachmentIdentifiers() const;
  std::set<UUId> functionPoolIds() const;
  std::set<UUId> attachmentFunctionPoolIds() const;

  std::shared_ptr<KQMConcept> queryConcept(const TypeName &typeName) const;
  std::shared_ptr<KQMConcept> checkConcept(const TypeName &typeName) const;
  std::shared_ptr<KQMClub> queryClub(const TypeName &typeName) const;
  std::shared_ptr<KQMClub> checkClub(const TypeName &typeName) const;
  std::shared_ptr<KQMEnumeration> queryEnumeration(const TypeName &typeName) const;
  std::shared_ptr<KQMEnumeration> checkEnumeration(const TypeName &typeName) const;
  std::shared_ptr<KQMStructure> queryStructure(const TypeName &typeName) const;
  std::shared_ptr<KQMStructure> checkStructure(const TypeName &typeName) const;
  std::shared_ptr<KQMAttachment> queryAttachment(const std::string &identifier) const;
  std::shared_ptr<KQMAttachment> checkAttachment(const std::string &identifier) const;
  std::shared_ptr<KQMFunctionPool> queryFunctionPool(const UUId &uuid) const;
  std::shared_ptr<KQMFunctionPool> checkFunctionPool(const UUId &uuid) const;
  std::shared_ptr<KQMAttachmentFunctionPool> queryAttachmentFunctionPool(const UUId &uuid) const;
  std::shared_ptr<KQMAttachmentFunctionPool> checkAttachmentFunctionPool(const UUId &uuid) const;

  // The bare name when exactly one type name of the model's concepts, clubs,
  // enumerations and structures carries that short name (whichever namespace
  // it is in, and whether or not it is the given one); else the qualified text.
  std::string representation(const TypeName &typeName) const;

  // The namespace of every concept, club, enumeration and structure.
  const std::set<NameSpace> &nameSpaces() const { return _nameSpaces; }

  const std::shared_ptr<const KQMDefinitions> definitions;

private:
  void _registerTypeName(const TypeName &typeName);

  // Found by hash: renderers and checkers ask once or more for each type.
  std::unordered_map<TypeName, std::shared_ptr<KQMConcept>> _concepts;
  std::unordered_map<TypeName, std::shared_ptr<KQMClub>> _clubs;
  std::unordered_map<TypeName, std::shared_ptr<KQMEnumeration>> _enumerations;
  std::unordered_map<TypeName, std::shared_ptr<KQMStructure>> _structures;
  std::map<std::string, std::shared_ptr<KQMAttachment>> _attachments;
  std::map<UUId, std::shared_ptr<KQMFunctionPool>> _functionPools;
  std::map<UUId, std::shared_ptr<KQMAttachmentFunctionPool>> _attachmentFunctionPools;
  std::set<NameSpace> _nameSpaces;
  std::unordered_map<std::string, std::set<TypeName>> _typeNamesByName;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
