#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// A fixed sequence of values of given member types, in order (code 19). The
// runtime id depends on the order of the members.
class TypeTuple final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeTuple(Token, std::vector<std::shared_ptr<Type>> types);

  // Any number of members, none null, none an abstraction (the first such is named).
  static std::shared_ptr<TypeTuple> make(std::vector<std::shared_ptr<Type>> types);
  // count members, all of them type.
  static std::shared_ptr<TypeTuple> make(const std::shared_ptr<Type> &type, uint64_t count);
  static std::shared_ptr<TypeTuple> cast(const std::shared_ptr<Type> &type);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::vector<std::shared_ptr<Type>> types;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
