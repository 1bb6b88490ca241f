/*
 * Makes commit ids from a digest of bytes or from hexadecimal text, handing DigestIdHelper the
 * errors to raise.
 */
#include "Tavik_CommitId.h"

#include "Tavik_Blob.h"
#include "Tavik_CommitIdErrors.h"
#include "Tavik_Error.h"
#include "Tavik_SHA1.h"

namespace Tavik {

const std::string CommitId::Component = "Tavik.CommitId";

namespace {}

CommitId::CommitId(const Blob &blob) {
  SHA1 sha1;
  // An empty blob gets the SHA-1 of no bytes, not the all-zero id.
  sha1.add(blob.data(), blob.size());
  sha1.getHash(_bytes.data());
}

const CommitId &CommitId::Invalid() {
  static const CommitId invalid = [] {
    CommitId id;
    id.hash(); // filled before the constant is shared
    return id;
  }();
  return invalid;
}

CommitId CommitId::parse(const std::string &text) {
  return CommitId(
      DigestIdHelper::parse(Component, text, {CommitIdErrors::notHexString, CommitIdErrors::notHexDigit}));
}

std::optional<CommitId> CommitId::tryParse(const std::string &text) {
  try {
    return parse(text);
  } catch (const Error &) {
    // Only Error becomes an empty result; a failed allocation still passes through.
    return std::nullopt;
  }
}

} // namespace Tavik
