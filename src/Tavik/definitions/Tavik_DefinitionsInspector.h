#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Tavik {

class Attachment;
class Definitions;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeStructure;

// A name index over a registry as it was when the inspector was built: user
// types by qualified TypeName, attachments by identifier. Later changes of the
// registry are not seen. Read-only after make; const operations may run on
// several threads.
class DefinitionsInspector {
  struct Token {
    explicit Token() = default;
  };

public:
  DefinitionsInspector(Token, std::shared_ptr<Definitions const> definitions);
  static std::shared_ptr<DefinitionsInspector> make(std::shared_ptr<Definitions const> definitions);

  std::set<TypeName> conceptTypeNames() const;
  std::shared_ptr<TypeConcept> queryConcept(const TypeName &typeName) const;
  std::shared_ptr<TypeConcept> checkConcept(const TypeName &typeName) const;

  std::set<TypeName> clubTypeNames() const;
  std::shared_ptr<TypeClub> queryClub(const TypeName &typeName) const;
  std::shared_ptr<TypeClub> checkClub(const TypeName &typeName) const;

  std::set<TypeName> enumerationTypeNames() const;
  std::shared_ptr<TypeEnumeration> queryEnumeration(const TypeName &typeName) const;
  std::shared_ptr<TypeEnumeration> checkEnumeration(const TypeName &typeName) const;

  std::set<TypeName> structureTypeNames() const;
  std::shared_ptr<TypeStructure> queryStructure(const TypeName &typeName) const;
  std::shared_ptr<TypeStructure> checkStructure(const TypeName &typeName) const;

  std::set<std::string> attachmentIdentifiers() const;
  std::shared_ptr<Attachment> queryAttachment(const std::string &identifier) const;
  std::shared_ptr<Attachment> checkAttachment(const std::string &identifier) const;

  const std::set<NameSpace> &nameSpaces() const { return _nameSpaces; }
  // The bare name when exactly one indexed type has it, else the qualified name.
  std::string representation(const TypeName &typeName) const;
  // Whether another attachment of the registry has the same namespace, name
  // and bare key type name (an attachment of the registry matches itself).
  bool isAmbiguous(const std::shared_ptr<Attachment> &attachment);

private:
  void _registerTypeName(const TypeName &typeName);

  std::shared_ptr<Definitions const> _definitions;
  std::map<TypeName, std::shared_ptr<TypeConcept>> _concepts;
  std::map<TypeName, std::shared_ptr<TypeClub>> _clubs;
  std::map<TypeName, std::shared_ptr<TypeEnumeration>> _enumerations;
  std::map<TypeName, std::shared_ptr<TypeStructure>> _structures;
  std::map<std::string, std::shared_ptr<Attachment>> _attachments;
  std::set<NameSpace> _nameSpaces;
  std::map<std::string, std::set<TypeName>> _names;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
