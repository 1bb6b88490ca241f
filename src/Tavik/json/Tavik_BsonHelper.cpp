#include "Tavik_BsonHelper.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamReadingHelper.h"

#include <cstdint>

namespace Tavik {

namespace {

int32_t readInt32(const uint8_t *bytes) { return ByteOrder::loadLE<int32_t>(bytes); }

} // namespace

// The walk follows the grammar the library reads (element lists closed by a
// zero type byte); the declared document sizes are not what the library
// trusts either, so they are skipped, not believed.
void BsonHelper::checkDepth(const Blob &blob, const std::string &component, const std::string &operation) {
  const uint8_t *bytes = blob.data();
  const uint64_t size = blob.size();
  uint64_t at = 0;
  uint64_t depth = 0;
  // Enters a document or an array: a 4-byte size, then the element list.
  auto enter = [&]() -> bool {
    if (size - at < 4) {
      return false;
    }
    at += 4;
    if (depth >= StreamReadingHelper::MaxDepth) {
      throw StreamReadingHelper::nestingTooDeep(component, operation);
    }
    ++depth;
    return true;
  };
  if (!enter()) {
    return;
  }
  while (depth > 0) {
    if (at >= size) {
      return;
    }
    const uint8_t elementType = bytes[at++];
    if (elementType == 0x00) {
      --depth;
      continue;
    }
    const void *end = std::memchr(bytes + at, 0, size - at);
    if (!end) {
      return;
    }
    at = static_cast<const uint8_t *>(end) - bytes + 1;
    uint64_t skip = 0;
    switch (elementType) {
    case 0x01: // double
    case 0x12: // int64
      skip = 8;
      break;
    case 0x10: // int32
      skip = 4;
      break;
    case 0x08: // boolean
      skip = 1;
      break;
    case 0x0A: // null
      break;
    case 0x02: { // string: length counting its closing byte
      if (size - at < 4) {
        return;
      }
      const int32_t length = readInt32(bytes + at);
      if (length < 1) {
        return;
      }
      skip = 4 + uint64_t(length);
      break;
    }
    case 0x05: { // binary: length, subtype byte, bytes
      if (size - at < 4) {
        return;
      }
      const int32_t length = readInt32(bytes + at);
      if (length < 0) {
        return;
      }
      skip = 5 + uint64_t(length);
      break;
    }
    case 0x03: // document
    case 0x04: // array
      if (!enter()) {
        return;
      }
      continue;
    default: return;
    }
    if (skip > size - at) {
      return;
    }
    at += skip;
  }
}

} // namespace Tavik
