#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobPackRegion.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class BlobPackDescriptor;
class ValueBlob;

// Several named numeric arrays in one blob, in the "BLPK" format (all numbers
// little-endian):
//   header, 16 bytes: magic 0x4B504C42 ("BLPK") as uint32, a zero uint32, the
//     region count n as uint64;
//   n entries of 64 bytes (Region), entry i at 16 + 64 i;
//   the region data: the first region at 16 + 64 n, each next one at the end
//     of the one before rounded up to 8, the blob ending at the last end
//     rounded up to 8; padding is zero, a region of count 0 takes no room.
// Regions are windows onto the pack's one blob: writes through any of them
// are seen by the blob's every holder. No locks.
class BlobPack {
  struct Token {
    explicit Token() = default;
  };

public:
  static constexpr uint32_t Magic = 0x4B504C42;
  static constexpr uint64_t HeaderSize = 16;
  static constexpr uint64_t EntrySize = 64;
  static constexpr uint64_t NameFieldSize = 32;

  // One entry of the format: the name (its bytes, then NUL bytes to 32), the
  // layout's data type (uint32) and component count (uint8), three reserved
  // zero bytes, then count, offset and size as uint64.
  struct Region {
    std::string name;
    BlobLayout layout;
    uint64_t count;
    uint64_t offset;
    uint64_t size;
  };

  BlobPack(Token, std::shared_ptr<ValueBlob> blob, std::vector<std::shared_ptr<BlobPackRegion>> regions);

  // Lays the descriptor's regions out in a new zero-filled blob. Sizes or
  // offsets beyond 64 bits, or a blob that cannot be allocated, raise
  // BlobPackErrors::packTooLarge naming the region that does not fit.
  static std::shared_ptr<BlobPack> make(const std::shared_ptr<BlobPackDescriptor> &descriptor);
  // Reads a pack from an existing blob, which the pack keeps (no copy). The
  // blob comes from outside: anything that is not a well-formed pack raises
  // BlobPackErrors::notABlobPack with the reason, and the blob is not changed.
  static std::shared_ptr<BlobPack> make(const std::shared_ptr<ValueBlob> &blob);

  // The first region of that name (byte for byte); check raises
  // BlobPackErrors::noSuchRegion, query answers null.
  std::shared_ptr<BlobPackRegion> check(const std::string &name) const;
  std::shared_ptr<BlobPackRegion> query(const std::string &name) const;

  const std::shared_ptr<ValueBlob> &blob() const { return _blob; }
  const std::vector<std::shared_ptr<BlobPackRegion>> &regions() const { return _regions; }

private:
  std::shared_ptr<ValueBlob> _blob;
  std::vector<std::shared_ptr<BlobPackRegion>> _regions;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
