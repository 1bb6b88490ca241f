#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DigestIdHelper.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class SHA1;

namespace Tavik {

class Blob;
class BlobLayout;

// Content id of a blob: the SHA-1 of its layout (data type number as a signed
// 64-bit little-endian integer, component count as an unsigned 64-bit
// little-endian integer) followed by its bytes. All zero is the invalid id.
class BlobId {
public:
  using Bytes = std::array<uint8_t, 20>;

  BlobId() = default;
  explicit BlobId(const Bytes &bytes) : _bytes(bytes) {}
  BlobId(const BlobLayout &blobLayout, const Blob &blob);

  static const BlobId &Invalid();
  // Raises BlobIdErrors (component "Tavik.BlobId") unless text is 40 hexadecimal digits.
  static BlobId parse(const std::string &text);
  static std::optional<BlobId> tryParse(const std::string &text);

  std::string hexString() const { return DigestIdHelper::hexString(_bytes); }
  Bytes bytes() const { return _bytes; }
  bool isValid() const { return !DigestIdHelper::isZero(_bytes); }
  // Cached on first call; safe to call from several threads on one shared id.
  uint64_t hash() const { return _hash.get(_bytes); }

  bool operator==(const BlobId &other) const { return _bytes == other._bytes; }
  bool operator!=(const BlobId &other) const { return _bytes != other._bytes; }
  bool operator<(const BlobId &other) const { return compare(other) == 0; }
  // 0 when this id is less, 1 when equal, 2 when greater.
  int compare(const BlobId &other) const { return DigestIdHelper::compare(_bytes, other._bytes); }

private:
  Bytes _bytes{};
  DigestIdHelper::HashCache _hash;

public:
  // The component that its errors name.
  static const std::string Component;
};

// The layout's part of a content id, shared with the blob stream.
namespace BlobIdHelper {
void feedLayout(::SHA1 &sha1, const BlobLayout &blobLayout);
}

} // namespace Tavik
