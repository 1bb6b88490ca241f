#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ByteOrder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace Tavik {

// A 128-bit identifier held by value: 16 bytes in the order of its text form
// (the first two hexadecimal digits are byte 0). The nil value (all zero) is
// the default and means "no identifier".
//
// Text is 36 lowercase characters, 8-4-4-4-12; parsing accepts exactly that
// form with digits of either case, nothing else (no braces, no blanks).
// Ordering is the unsigned byte order, which is also the order of the texts.
class UUId {
public:
  using Bytes = std::array<uint8_t, 16>;

  UUId() : _bytes{} {}
  explicit UUId(const Bytes &bytes) : _bytes(bytes) {}

  // The nil UUId, a process-wide constant.
  static const UUId &Invalid();
  // A random version-4 UUId (RFC 4122 variant).
  static UUId create();

  // Raise UUIdErrors::fromLiteral for a malformed text.
  static UUId parse(const std::string &text);
  static UUId parseStr(const char *text);
  static std::optional<UUId> tryParse(const std::string &text);

  std::string uuidString() const;
  std::string curlyBracedGuidString() const;

  const Bytes &bytes() const { return _bytes; }

  // Two loads a side, inline: type checks compare ids for every value they
  // see.
  bool operator==(const UUId &other) const {
    uint64_t a[2], b[2];
    std::memcpy(a, _bytes.data(), sizeof(a));
    std::memcpy(b, other._bytes.data(), sizeof(b));
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
  }
  bool operator!=(const UUId &other) const { return !(*this == other); }
  bool operator<(const UUId &other) const { return std::memcmp(_bytes.data(), other._bytes.data(), 16) < 0; }
  // 0 when less than other, 1 when equal, 2 when greater.
  int compare(const UUId &other) const {
    int c = std::memcmp(_bytes.data(), other._bytes.data(), 16);
    return c < 0 ? 0 : (c == 0 ? 1 : 2);
  }

  bool isValid() const { return *this != UUId(); }

  // The first eight bytes XOR the last eight, each read little-endian; nil hashes to 0.
  uint64_t hash() const {
    return ByteOrder::loadLE<uint64_t>(_bytes.data()) ^ ByteOrder::loadLE<uint64_t>(_bytes.data() + 8);
  }

private:
  Bytes _bytes;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik

template <> struct std::hash<Tavik::UUId> {
  size_t operator()(const Tavik::UUId &uuid) const noexcept { return uuid.hash(); }
};
