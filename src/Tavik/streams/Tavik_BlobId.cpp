/*
 * Computes blob ids by running SHA-1 over a 16-byte layout prefix and then the blob's bytes, and
 * parses ids from text.
 */
#include "Tavik_BlobId.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_ByteOrder.h"
#include "Tavik_Error.h"
#include "Tavik_SHA1.h"

namespace Tavik {

const std::string BlobId::Component = "Tavik.BlobId";

namespace {}

// Writes two 8-byte fields, so float-3 gives 09 and seven zero bytes, then 03 and seven zero
// bytes. Any change here changes every id.
void BlobIdHelper::feedLayout(SHA1 &sha1, const BlobLayout &blobLayout) {
  // Fixed little-endian whatever the host: ids are stored and exchanged.
  int64_t dataType = static_cast<int32_t>(blobLayout.dataType());
  uint64_t components = blobLayout.components();
  uint8_t bytes[16];
  ByteOrder::storeLE(bytes, dataType);
  ByteOrder::storeLE(bytes + 8, components);
  sha1.add(bytes, sizeof(bytes));
}

BlobId::BlobId(const BlobLayout &blobLayout, const Blob &blob) {
  SHA1 sha1;
  BlobIdHelper::feedLayout(sha1, blobLayout);
  sha1.add(blob.data(), blob.size());
  sha1.getHash(_bytes.data());
}

const BlobId &BlobId::Invalid() {
  static const BlobId invalid = [] {
    BlobId id;
    id.hash(); // filled before the constant is shared
    return id;
  }();
  return invalid;
}

BlobId BlobId::parse(const std::string &text) { return BlobId(DigestIdHelper::parse(Component, text)); }

// Turns only an Error into an empty result; other exceptions, such as a failed allocation, still
// reach the caller.
std::optional<BlobId> BlobId::tryParse(const std::string &text) {
  try {
    return parse(text);
  } catch (const Error &) {
    return std::nullopt;
  }
}

} // namespace Tavik
