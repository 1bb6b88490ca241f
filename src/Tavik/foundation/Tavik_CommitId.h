#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DigestIdHelper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Tavik {

class Blob;

// Id of a commit: the SHA-1 of an encoded commit, with the form and the
// operations of BlobId. All zero is the invalid id.
class CommitId {
public:
  using Bytes = std::array<uint8_t, 20>;

  CommitId() = default;
  explicit CommitId(const Bytes &bytes) : _bytes(bytes) {}
  // The SHA-1 digest of the blob's bytes: the id of an encoded commit.
  explicit CommitId(const Blob &blob);

  static const CommitId &Invalid();
  // Raises CommitIdErrors (component "Tavik.CommitId") unless text is 40 hexadecimal digits.
  static CommitId parse(const std::string &text);
  static std::optional<CommitId> tryParse(const std::string &text);

  std::string hexString() const { return DigestIdHelper::hexString(_bytes); }
  Bytes bytes() const { return _bytes; }
  bool isValid() const { return !DigestIdHelper::isZero(_bytes); }
  // Cached on first call; safe to call from several threads on one shared id.
  uint64_t hash() const { return _hash.get(_bytes); }

  bool operator==(const CommitId &other) const { return _bytes == other._bytes; }
  bool operator!=(const CommitId &other) const { return _bytes != other._bytes; }
  bool operator<(const CommitId &other) const { return compare(other) == 0; }
  int compare(const CommitId &other) const { return DigestIdHelper::compare(_bytes, other._bytes); }

private:
  Bytes _bytes{};
  DigestIdHelper::HashCache _hash;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik

template <> struct std::hash<Tavik::CommitId> {
  size_t operator()(const Tavik::CommitId &id) const noexcept { return id.hash(); }
};
