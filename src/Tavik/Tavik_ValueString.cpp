/*
 * Makes, prints, hashes and orders string values. Text enters through make, which scans it for a
 * NUL character and throws when it finds one, so what make returns holds none. The scan picks its
 * width by length, down to single bytes for the shortest texts. Equality and ordering first ask a
 * prelude in ValueHelper and compare bytes only when that leaves the answer open.
 */
#include "Tavik_ValueString.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Tavik {

namespace {

const std::string Component = "Tavik.ValueString";

// Taking 1 from a zero byte sets its top bit, and ~word drops bytes whose top bit was set before:
// 0x00 gives 0xff and counts, 0x80 gives 0x7f and does not. A borrow can only flag a further byte
// when a zero lies below it, so the answer still holds.
bool holdsZeroByte(uint64_t word) {
  return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

bool holdsZeroByte(uint32_t word) { return ((word - 0x01010101U) & ~word & 0x80808080U) != 0; }

template <class Word> Word load(const char *bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// Short texts, the ones made by the million, are searched a word at a time
// (the last word overlapping the one before) without a library call.
bool holdsNul(const std::string &text) {
  const char *bytes = text.data();
  const std::size_t size = text.size();
  if (size > 32)
    return std::memchr(bytes, 0, size) != nullptr;
  if (size >= 8) {
    // The loop stops short of the last word, which the return below reads from the end: for 20
    // bytes the loads start at 0, 8 and 12.
    for (std::size_t i = 0; i + 8 < size; i += 8)
      if (holdsZeroByte(load<uint64_t>(bytes + i)))
        return true;
    return holdsZeroByte(load<uint64_t>(bytes + size - 8));
  }
  if (size >= 4)
    return holdsZeroByte(load<uint32_t>(bytes)) || holdsZeroByte(load<uint32_t>(bytes + size - 4));
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] == 0)
      return true;
  return false;
}

} // namespace

std::shared_ptr<ValueString> ValueString::make(std::string value) {
  if (holdsNul(value)) {
    throw ContainerErrors::unexpectedNulCharacter(Component, "make");
  }
  return std::make_shared<ValueString>(Token(), std::move(value));
}

std::shared_ptr<ValueString> ValueString::Empty() {
  static const std::shared_ptr<ValueString> value = make(std::string());
  return value;
}

std::shared_ptr<ValueString> ValueString::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueString>(value, TypeCode::String, Component, Lexicon::String);
}

std::shared_ptr<ValueString const> ValueString::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueString>(value, TypeCode::String, Component, Lexicon::String);
}

std::shared_ptr<Type> ValueString::type() const { return TypeString::Instance(); }

void ValueString::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueString::representation() const { return "'" + value + "'"; }

std::string ValueString::description() const {
  return StringHelper::typed(representation(), Lexicon::String);
}

std::string ValueString::descriptionIn(const NameSpace &) const { return description(); }

std::size_t ValueString::hash() const {
  return _hash.get([this] { return std::hash<std::string>()(value); });
}

bool ValueString::equal(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  return value == static_cast<const ValueString &>(*other).value;
}

int ValueString::compare(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const std::string &text = static_cast<const ValueString &>(*other).value;
  std::size_t common = std::min(value.size(), text.size());
  // memcmp compares unsigned bytes, so 0xe9 sorts after 'z'. When the common part is equal, as for
  // "ab" and "abc", the lengths decide.
  int c = common == 0 ? 0 : std::memcmp(value.data(), text.data(), common);
  if (c != 0) {
    return c < 0 ? 0 : 2;
  }
  return ValueHelper::order(value.size(), text.size());
}

} // namespace Tavik
