#pragma once

#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;
class TypeKey;
class TypeOptional;
class TypeSet;

// The definition of one kind of document attached to keys: attachment<K, D>
// name. Immutable. Only what the type errors print is here so far; the
// definitions registry completes the class.
class Attachment {
  struct Token {
    explicit Token() = default;
  };

public:
  Attachment(Token, TypeName typeName, std::shared_ptr<Type> keyType, std::shared_ptr<Type> documentType,
             const UUId &runtimeId, std::string documentation);

  // The key type must be a concept, a club or any_concept (TypeKey::make refuses others).
  static std::shared_ptr<Attachment> make(TypeName typeName, std::shared_ptr<Type> keyType,
                                          std::shared_ptr<Type> documentType, const UUId &runtimeId,
                                          std::string documentation);

  // attachment<K, D>:name, K and D as described in the attachment's namespace.
  std::string description() const;

  const TypeName typeName;
  const std::shared_ptr<Type> keyType;
  const std::shared_ptr<Type> documentType;
  const std::shared_ptr<TypeSet> keysType;                 // set<key<K>>
  const std::shared_ptr<TypeOptional> optionalDocumentType; // optional<D>
  const UUId runtimeId;
  const std::string documentation;
  const std::shared_ptr<TypeKey> typeKey;                   // key<K>
};

} // namespace Tavik
