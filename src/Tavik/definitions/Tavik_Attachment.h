#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;
class TypeKey;
class TypeOptional;
class TypeSet;
class Value;
class ValueKey;

// The definition of one kind of document attached to keys:
// attachment<K, D> name, K a concept, a club or any_concept, D the document
// type. For one attachment and one key a store holds at most one document.
// Immutable once made; any number of threads may read it. The registry is its
// only regular maker and computes the runtime id from name, K and D.
class Attachment {
  struct Token {
    explicit Token() = default;
  };

public:
  Attachment(Token, TypeName typeName, std::shared_ptr<Type> keyType, std::shared_ptr<Type> documentType,
             std::shared_ptr<TypeSet> keysType, std::shared_ptr<TypeOptional> optionalDocumentType,
             const UUId &runtimeId, std::string documentation);

  // Refuses a key type other than a concept, a club or any_concept
  // (KeyErrors::unexpectedKeyType) and a document type that cannot be made
  // optional (the error of TypeOptional::make); nothing is built then.
  static std::shared_ptr<Attachment> make(TypeName typeName, const std::shared_ptr<Type> &keyType,
                                          const std::shared_ptr<Type> &documentType, const UUId &runtimeId,
                                          std::string documentation);

  // A key of a fresh random instance.
  std::shared_ptr<ValueKey> createKey() const;
  // Only for a concept key type (KeyErrors::keyTypeIsNotAConcept otherwise).
  std::shared_ptr<ValueKey> createKey(const UUId &instanceId) const;
  // The default document.
  std::shared_ptr<Value> createDocument() const;

  // The key type's text, "." and the bare name.
  std::string identifier() const;
  // The key type's name; "any_concept" in the global namespace for any_concept.
  const TypeName &keyTypeName() const;

  std::string representation() const;
  std::string representationIn(const NameSpace &nameSpace) const;
  std::string description() const;
  std::string descriptionIn(const NameSpace &nameSpace) const;

  // Same name, same key type, same document type; ids and documentation are
  // not compared.
  bool equal(const std::shared_ptr<Attachment> &other) const;

  const TypeName typeName;
  const std::shared_ptr<Type> keyType;
  const std::shared_ptr<Type> documentType;
  const std::shared_ptr<TypeSet> keysType;                  // set<key<K>>
  const std::shared_ptr<TypeOptional> optionalDocumentType; // optional<D>
  const UUId runtimeId;
  const std::string documentation;
  const std::shared_ptr<TypeKey> typeKey; // key<K>

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
