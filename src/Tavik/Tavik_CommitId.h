#pragma once

#include "Tavik_DigestIdHelper.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Tavik {

// Id of a commit: the SHA-1 of an encoded commit, with the form and the
// operations of BlobId. All zero is the invalid id.
class CommitId {
public:
  using Bytes = std::array<uint8_t, 20>;

  CommitId() = default;
  explicit CommitId(const Bytes &bytes) : _bytes(bytes) {}

  static const CommitId &Invalid();
  // Raises BlobIdErrors (component "Tavik.CommitId") unless text is 40 hexadecimal digits.
  static CommitId parse(const std::string &text);
  static std::optional<CommitId> tryParse(const std::string &text);

  std::string hexString() const { return DigestIdHelper::hexString(_bytes); }
  Bytes bytes() const { return _bytes; }
  bool isValid() const { return !DigestIdHelper::isZero(_bytes); }
  uint64_t hash() const { return _hash.get(_bytes); }

  bool operator==(const CommitId &other) const { return _bytes == other._bytes; }
  bool operator!=(const CommitId &other) const { return _bytes != other._bytes; }
  bool operator<(const CommitId &other) const { return compare(other) == 0; }
  int compare(const CommitId &other) const {
    return DigestIdHelper::compare(_bytes, other._bytes);
  }

private:
  Bytes _bytes{};
  DigestIdHelper::HashCache _hash;
};

} // namespace Tavik
