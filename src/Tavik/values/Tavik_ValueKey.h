#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"
#include "Tavik_Value.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TypeClub;
class TypeConcept;
class TypeKey;

// The key of one instance: the instance's own concept and its id, seen through
// a key type (key<concept>, key<club> or key<any_concept>). Immutable. The key
// type is only a view: equality, order and hash use the instance id and the
// concept's runtime id alone. Conversions make a new key (and key type).
class ValueKey final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueKey(Token, std::shared_ptr<TypeKey> typeKey, std::shared_ptr<TypeConcept> typeConcept,
           const UUId &instanceId);

  // The invalid key: the invalid concept and the nil id.
  static std::shared_ptr<ValueKey> make(const std::shared_ptr<TypeKey> &typeKey);
  // The key type's own concept; KeyErrors::keyTypeIsNotAConcept (context
  // "make") for a club or any_concept key type.
  static std::shared_ptr<ValueKey> make(const std::shared_ptr<TypeKey> &typeKey, const UUId &instanceId);
  // Exactly these fields; whether the concept fits the key type is not checked.
  static std::shared_ptr<ValueKey> make(const std::shared_ptr<TypeKey> &typeKey,
                                        const std::shared_ptr<TypeConcept> &typeConcept,
                                        const UUId &instanceId);
  // Whether a key of this concept and instance is a value of keyType, the one
  // rule of every reader of keys from outside: the invalid key (the invalid
  // concept and the nil id) is a value of every key type; otherwise the
  // concept must be a registered one and, for key<C>, C or a concept below
  // it, for key<club>, a member of the club or below a member (as toClubKey
  // takes it); key<any_concept> takes every concept.
  static bool admits(const TypeKey &keyType, const std::shared_ptr<TypeConcept> &typeConcept,
                     const UUId &instanceId);
  static std::shared_ptr<ValueKey> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueKey const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override { return TypeCode::Key; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // The instance id's text.
  std::string representation() const override;
  std::string description() const override { return detailRepresentation(); }
  // The detailed key type text alone, without the instance id.
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  // <id>:<detailed key type>
  std::string detailRepresentation() const;
  // key<element>, followed by (<concept>) unless the element is the concept.
  std::string detailTypeRepresentation() const;
  std::string detailTypeRepresentationIn(const NameSpace &nameSpace) const;

  bool hasParentKey() const;
  // TypeErrors::conceptWithoutParent unless hasParentKey().
  std::shared_ptr<ValueKey> toParentKey() const;
  std::shared_ptr<ValueKey> toConceptKey() const;
  // TypeErrors::notAClubMember unless the concept or an ancestor is a member.
  std::shared_ptr<ValueKey> toClubKey(const std::shared_ptr<TypeClub> &club) const;
  std::shared_ptr<ValueKey> toAnyConcept() const;
  // Whether target is the concept or one of its ancestors.
  bool isMember(const std::shared_ptr<TypeConcept> &target) const;
  // TypeErrors::notAConceptDescendant unless isMember(target).
  std::shared_ptr<ValueKey> toMemberKey(const std::shared_ptr<TypeConcept> &target) const;
  std::shared_ptr<ValueKey> toKey(const std::shared_ptr<TypeKey> &keyType) const;
  // From the root of the key type's concept chain down to key itself.
  static std::vector<std::shared_ptr<ValueKey>> keys(const std::shared_ptr<ValueKey> &key);

  const std::shared_ptr<TypeKey> typeKey;
  const std::shared_ptr<TypeConcept> typeConcept;
  const UUId instanceId;

private:
  std::shared_ptr<ValueKey> withKeyType(std::shared_ptr<TypeKey> keyType) const;
  std::string detailText(bool relative, const NameSpace *nameSpace) const;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
