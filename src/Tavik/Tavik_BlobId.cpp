/*
 * Supplies one shared invalid id and reads ids from text. The tryParse variant goes through parse,
 * so both accept the same texts; only a Tavik Error becomes nullopt.
 */
#include "Tavik_BlobId.h"

#include "Tavik_Error.h"

namespace Tavik {

namespace {
const std::string kComponent = "Tavik.BlobId";
}

const BlobId &BlobId::Invalid() {
  static const BlobId invalid = [] {
    BlobId id;
    id.hash(); // filled before the constant is shared
    return id;
  }();
  return invalid;
}

BlobId BlobId::parse(const std::string &text) {
  return BlobId(DigestIdHelper::parse(kComponent, text));
}

std::optional<BlobId> BlobId::tryParse(const std::string &text) {
  try {
    return parse(text);
  } catch (const Error &) {
    return std::nullopt;
  }
}

} // namespace Tavik
