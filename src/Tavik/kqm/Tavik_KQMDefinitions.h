#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// The plain-record form of a KQM schema: what parsing gives, what the binary
// and JSON forms carry and what renders back to KQM text. Records check
// nothing; the parser's checkers and the converters do. Fields are fixed at
// make except runtimeId, which the parse driver fills in place once the model
// has become a registry (nil until then), and the seven lists of
// KQMDefinitions, to which producers append. Every pointer field is non-null
// but a concept's parent, and a field's defaultValue is a None literal when
// the field has no default. No locks: a model must not be read while its
// runtime ids are being written.

class KQMConcept {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMConcept(Token, TypeName typeName, KQMTypeReferencePtr parent, std::string documentation, UUId runtimeId);
  static std::shared_ptr<KQMConcept> make(TypeName typeName, KQMTypeReferencePtr parent,
                                          std::string documentation, UUId runtimeId = UUId::Invalid());

  std::string representation() const;

  const TypeName typeName;
  const KQMTypeReferencePtr parent; // null for a concept without "is a"
  const std::string documentation;
  const KQMTypeReferencePtr typeReference; // typeName, domain Concept
  UUId runtimeId;
};

class KQMClub {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMClub(Token, TypeName typeName, std::vector<KQMTypeReferencePtr> members, std::string documentation,
          UUId runtimeId);
  static std::shared_ptr<KQMClub> make(TypeName typeName, std::vector<KQMTypeReferencePtr> members,
                                       std::string documentation, UUId runtimeId = UUId::Invalid());

  std::string representation() const;

  const TypeName typeName;
  const std::vector<KQMTypeReferencePtr> members;
  const std::string documentation;
  const KQMTypeReferencePtr typeReference; // typeName, domain Club
  UUId runtimeId;
};

class KQMEnumerationCase {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMEnumerationCase(Token, std::string name, std::string documentation);
  static std::shared_ptr<KQMEnumerationCase> make(std::string name, std::string documentation);

  // "." and the name.
  std::string representation() const;

  const std::string name;
  const std::string documentation;
};

class KQMEnumeration {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMEnumeration(Token, TypeName typeName, std::vector<std::shared_ptr<KQMEnumerationCase>> cases,
                 std::string documentation, UUId runtimeId);
  static std::shared_ptr<KQMEnumeration> make(TypeName typeName,
                                              std::vector<std::shared_ptr<KQMEnumerationCase>> cases,
                                              std::string documentation, UUId runtimeId = UUId::Invalid());

  std::string representation() const;

  const TypeName typeName;
  const std::vector<std::shared_ptr<KQMEnumerationCase>> cases;
  const std::string documentation;
  const KQMTypeReferencePtr typeReference; // typeName, domain Enumeration
  UUId runtimeId;
};

class KQMStructureField {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMStructureField(Token, std::string name, KQMTypePtr type, std::shared_ptr<KQMLiteral> defaultValue,
                    std::string documentation, bool storedTypeDefault);
  static std::shared_ptr<KQMStructureField> make(std::string name, KQMTypePtr type,
                                                 std::shared_ptr<KQMLiteral> defaultValue,
                                                 std::string documentation, bool storedTypeDefault = false);

  // The name alone.
  std::string representation() const;

  const std::string name;
  const KQMTypePtr type;
  const std::shared_ptr<KQMLiteral> defaultValue;
  const std::string documentation;
  // Made from a registry field whose stored default equals its type's
  // default, bit for bit. A registry made from KQM text stores no such
  // default, so KQM text has no form for it; the model's binary, JSON and
  // BSON forms carry it, and the registry made from the model stores it.
  const bool storedTypeDefault;
};

class KQMStructure {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMStructure(Token, TypeName typeName, std::vector<std::shared_ptr<KQMStructureField>> fields,
               std::string documentation, UUId runtimeId);
  static std::shared_ptr<KQMStructure> make(TypeName typeName,
                                            std::vector<std::shared_ptr<KQMStructureField>> fields,
                                            std::string documentation, UUId runtimeId = UUId::Invalid());

  std::string representation() const;

  const TypeName typeName;
  const std::vector<std::shared_ptr<KQMStructureField>> fields;
  const std::string documentation;
  const KQMTypeReferencePtr typeReference; // typeName, domain Structure
  UUId runtimeId;
};

class KQMAttachment {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMAttachment(Token, TypeName typeName, KQMTypeReferencePtr keyType, KQMTypePtr documentType,
                std::string documentation, UUId runtimeId);
  static std::shared_ptr<KQMAttachment> make(TypeName typeName, KQMTypeReferencePtr keyType,
                                             KQMTypePtr documentType, std::string documentation,
                                             UUId runtimeId = UUId::Invalid());

  // attachment<K, D> name: K and D relative to nameSpace, the name always
  // qualified outside the global namespace.
  std::string representationIn(const NameSpace &nameSpace) const;
  // representationIn of the attachment's own namespace.
  std::string representation() const;
  // The key type's plain text, "." and the bare name: the key under which both
  // the model's inspector and the registry's inspector find the attachment.
  std::string identifier() const;

  const TypeName typeName;
  const KQMTypeReferencePtr keyType;
  const KQMTypePtr documentType;
  const std::string documentation;
  UUId runtimeId;
};

class KQMFunctionPrototype {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Parameter {
    std::string name;
    KQMTypePtr type;
  };

  KQMFunctionPrototype(Token, std::string name, std::vector<Parameter> parameters, KQMTypePtr returnType);
  static std::shared_ptr<KQMFunctionPrototype> make(std::string name, std::vector<Parameter> parameters,
                                                    KQMTypePtr returnType);

  const std::string name;
  const std::vector<Parameter> parameters;
  const KQMTypePtr returnType;
};

class KQMFunction {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMFunction(Token, std::shared_ptr<KQMFunctionPrototype> prototype, std::string documentation);
  static std::shared_ptr<KQMFunction> make(std::shared_ptr<KQMFunctionPrototype> prototype,
                                           std::string documentation);

  const std::shared_ptr<KQMFunctionPrototype> prototype;
  const std::string documentation;
};

class KQMFunctionPool {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMFunctionPool(Token, UUId uuid, std::string name, std::vector<std::shared_ptr<KQMFunction>> functions,
                  std::string documentation);
  static std::shared_ptr<KQMFunctionPool> make(UUId uuid, std::string name,
                                               std::vector<std::shared_ptr<KQMFunction>> functions,
                                               std::string documentation);

  const UUId uuid;
  const std::string name;
  const std::vector<std::shared_ptr<KQMFunction>> functions;
  const std::string documentation;
};

class KQMAttachmentFunction {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMAttachmentFunction(Token, bool isMutable, std::shared_ptr<KQMFunctionPrototype> prototype,
                        std::string documentation);
  static std::shared_ptr<KQMAttachmentFunction>
  make(bool isMutable, std::shared_ptr<KQMFunctionPrototype> prototype, std::string documentation);

  const bool isMutable;
  const std::shared_ptr<KQMFunctionPrototype> prototype;
  const std::string documentation;
};

class KQMAttachmentFunctionPool {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMAttachmentFunctionPool(Token, UUId uuid, std::string name,
                            std::vector<std::shared_ptr<KQMAttachmentFunction>> functions,
                            std::string documentation);
  static std::shared_ptr<KQMAttachmentFunctionPool>
  make(UUId uuid, std::string name, std::vector<std::shared_ptr<KQMAttachmentFunction>> functions,
       std::string documentation);

  const UUId uuid;
  const std::string name;
  const std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
  const std::string documentation;
};

// The container: seven lists, each in the order its producer appended to it
// (for a parsed model, source order).
class KQMDefinitions {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit KQMDefinitions(Token) {}
  static std::shared_ptr<KQMDefinitions> make();

  std::vector<std::shared_ptr<KQMConcept>> concepts;
  std::vector<std::shared_ptr<KQMClub>> clubs;
  std::vector<std::shared_ptr<KQMEnumeration>> enumerations;
  std::vector<std::shared_ptr<KQMStructure>> structures;
  std::vector<std::shared_ptr<KQMAttachment>> attachments;
  std::vector<std::shared_ptr<KQMFunctionPool>> functionPools;
  std::vector<std::shared_ptr<KQMAttachmentFunctionPool>> attachmentFunctionPools;
};

} // namespace Tavik
