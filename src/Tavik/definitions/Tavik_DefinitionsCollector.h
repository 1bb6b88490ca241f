#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class Attachment;
class AttachmentFunction;
class Definitions;
class Function;
class FunctionPrototype;
class Type;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeStructure;
class TypeStructureDescriptor;
class Value;

// Gathers which user types and attachments of one registry a set of types,
// prototypes, functions or attachments needs. Every concept, club,
// enumeration and structure met must be registered (by id) in the registry;
// the first that is not raises TypeErrors::unregisteredRuntimeId under the
// caller's context. A structure brings the types of its fields and the
// concepts that the keys in its field defaults name (with their ancestors).
// It only grows; ids gathered before a failure stay. One thread at a time. It
// keeps its registry alive.
class DefinitionsCollector {
  struct Token {
    explicit Token() = default;
  };

public:
  DefinitionsCollector(Token, std::shared_ptr<Definitions const> definitions);
  static std::shared_ptr<DefinitionsCollector> make(std::shared_ptr<Definitions const> definitions);

  void collectType(const std::string &context, const std::shared_ptr<Type> &type);
  void collectTypeStructureDescriptor(const std::string &context,
                                      const std::shared_ptr<TypeStructureDescriptor> &descriptor);
  void collectPrototype(const std::string &context, const std::shared_ptr<FunctionPrototype> &prototype);
  void collectPrototypes(const std::string &context,
                         const std::vector<std::shared_ptr<FunctionPrototype>> &prototypes);
  void collectFunctions(const std::string &context, const std::vector<std::shared_ptr<Function>> &functions);
  void collectAttachmentFunctions(const std::string &context,
                                  const std::vector<std::shared_ptr<AttachmentFunction>> &functions);
  // Collects the key and document types, then records the attachment's id
  // without asking whether the registry holds the attachment itself.
  void collectAttachment(const std::string &context, const std::shared_ptr<Attachment> &attachment);
  void collectAttachments(const std::string &context,
                          const std::vector<std::shared_ptr<Attachment>> &attachments);

  // Raises what collectType would raise on the type, in the same order, but
  // checks only the user types the type itself names: a registered type's
  // own uses are registered too. Nothing is gathered. For the registry's
  // create operations, which need no more than that. Answers whether the type
  // names the invalid concept (the nil id), which the registry's query answers
  // but holds for no one, so that the caller's check of the concepts it uses
  // refuses it.
  static bool checkRegistered(const Definitions &definitions, const std::string &context,
                              const std::shared_ptr<Type> &type);
  // The same for the types that a default value names beyond its own type:
  // the concept of every key it holds (the invalid key's nil id needs none)
  // and the type of every value an any box of it holds, as the registry's
  // reader resolves them when it reads the default back.
  static bool checkRegisteredDefault(const Definitions &definitions, const std::string &context,
                                     const Value &defaultValue);

  const std::shared_ptr<Definitions const> &definitions() const { return _definitions; }
  const std::set<UUId> &conceptRuntimeIds() const { return _concepts; }
  const std::set<UUId> &clubRuntimeIds() const { return _clubs; }
  const std::set<UUId> &enumerationRuntimeIds() const { return _enumerations; }
  const std::set<UUId> &structureRuntimeIds() const { return _structures; }
  const std::set<UUId> &attachmentRuntimeIds() const { return _attachments; }
  bool hasConcept(const UUId &runtimeId) const { return _concepts.count(runtimeId) != 0; }
  bool hasClub(const UUId &runtimeId) const { return _clubs.count(runtimeId) != 0; }
  bool hasAny() const { return _hasAny; }
  bool hasAnyConcept() const { return _hasAnyConcept; }

private:
  void _collectTypes(const std::string &context, const std::vector<std::shared_ptr<Type>> &types);
  void _collectTypeTuple(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeVariant(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeOptional(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeVector(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeSet(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeXArray(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeKey(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeMap(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeAny();
  void _collectTypeAnyConcept(const std::string &context);
  void _collectTypeEnumeration(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeStructure(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeConcept(const std::string &context, const std::shared_ptr<Type> &type);
  void _collectTypeClub(const std::string &context, const std::shared_ptr<Type> &type);
  // The concepts that the keys in a field's default name.
  void _collectDefault(const std::string &context, const Value &defaultValue);

  std::shared_ptr<Definitions const> _definitions;
  bool _hasAny = false;
  bool _hasAnyConcept = false;
  std::set<UUId> _concepts;
  std::set<UUId> _clubs;
  std::set<UUId> _enumerations;
  std::set<UUId> _structures;
  std::set<UUId> _attachments;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
