#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_SmallObjectPool.h"
#include "Tavik_Value.h"
#include "Tavik_ValueHashCache.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace Tavik {

// A string value, immutable. The text is bytes; no encoding is checked, but a
// NUL byte is refused: every codec writes a string up to its first NUL.
class ValueString final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueString(Token, std::string &&value) : Value(TypeCode::String), value(std::move(value)) {}
  ValueString(Token, const char *bytes, std::size_t count) : Value(TypeCode::String), value(bytes, count) {}

  // Raises ContainerErrors::unexpectedNulCharacter (context "make") for a text
  // holding a NUL byte.
  static std::shared_ptr<ValueString> make(std::string value);
  // As make, from the size bytes at data, which are searched before they are
  // copied. Inline: decoders make these by the million from the bytes they
  // read in place.
  static std::shared_ptr<ValueString> make(const char *data, std::size_t size) {
    if (size > 0 && std::memchr(data, 0, size) != nullptr) [[unlikely]]
      _refuseNul();
    return std::allocate_shared<ValueString>(SmallObjectPool::Allocator<ValueString>(), Token(), data, size);
  }
  static std::shared_ptr<ValueString> Empty();
  static std::shared_ptr<ValueString> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueString const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override { return TypeCode::String; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // 'text', nothing escaped.
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  // std::hash of the bytes, computed once.
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  // Unsigned byte order; a prefix comes first.
  int compare(const std::shared_ptr<Value const> &other) const override;

  const std::string value;

private:
  [[noreturn, gnu::cold]] static void _refuseNul();

  ValueHashCache _hash;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
