#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

// A box that holds one value whose type is one of 1 to 256 member types
// (code 26). A member's position is its index, written as one byte before the
// boxed value. The runtime id depends on the order of the members.
class TypeVariant final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeVariant(Token, std::vector<std::shared_ptr<Type>> types);

  // Refuses no member, more than 256, a null or abstraction member and a member
  // whose description an earlier member already has, in that order.
  static std::shared_ptr<TypeVariant> make(std::vector<std::shared_ptr<Type>> types);
  static std::shared_ptr<TypeVariant> cast(const std::shared_ptr<Type> &type);

  // A member is the same object, or has the same type code and runtime id.
  bool isMember(const std::shared_ptr<Type> &type) const;
  std::optional<uint8_t> index(const std::shared_ptr<Type> &type) const;

  // The members sorted by type code (members of one code keep their order), in
  // which native values are tried. Built with the object: types are shared
  // across threads, so nothing is filled in later.
  const std::vector<std::shared_ptr<Type>> &decoderTypes() const { return _decoderTypes; }

  // The member texts joined with "|".
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  // variant<member, ...>
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::vector<std::shared_ptr<Type>> types;

private:
  std::vector<std::string> memberTexts(const NameSpace &nameSpace) const;

  std::vector<std::shared_ptr<Type>> _decoderTypes;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
