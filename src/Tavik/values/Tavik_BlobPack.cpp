/*
 * Packs named regions of binary data into one blob and opens such a blob again. The blob holds a
 * header, a table with one entry per region, and then the region data. One make lays out the
 * offsets from a descriptor and writes the table; the other reads the table back and checks the
 * entries and their bounds before it creates the regions. Both use regionOf, which ties a region
 * to the pack's blob, and query and check then find regions by name.
 */
#include "Tavik_BlobPack.h"

#include "Tavik_BlobPackDescriptor.h"
#include "Tavik_BlobPackErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_ValueBlob.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace Tavik {

const std::string BlobPack::Component = "Tavik.BlobPack";

namespace {

constexpr uint32_t MaxDataType = static_cast<uint32_t>(BlobLayout::DataType::Double);

// value rounded up to a multiple of 8; false when that passes 64 bits.
bool roundUp8(uint64_t value, uint64_t &out) {
  // Adding 7 to a larger value would wrap round to a small one. Within the limit, 13 gives 20 and
  // then 16, while 16 stays 16.
  if (value > UINT64_MAX - 7) {
    return false;
  }
  out = (value + 7) & ~uint64_t(7);
  return true;
}

std::shared_ptr<BlobPackRegion> regionOf(const BlobPack::Region &entry,
                                         const std::shared_ptr<ValueBlob> &blob) {
  // The product of count and components cannot overflow: both callers have already checked count
  // times the element's byte count, which is at least as large.
  return BlobPackRegion::make(entry.name, entry.layout, entry.count, entry.count * entry.layout.components(),
                              entry.offset, entry.size, blob);
}

void writeEntry(StreamBinaryEncoder &encoder, const BlobPack::Region &entry) {
  std::array<uint8_t, BlobPack::NameFieldSize> name{};
  // The name must be shorter than the field; the zero-filled array then supplies the NUL that
  // readEntry looks for.
  std::memcpy(name.data(), entry.name.data(), entry.name.size());
  encoder.writeUInt8s(name.data(), name.size());
  encoder.writeUInt32(static_cast<uint32_t>(entry.layout.dataType()));
  encoder.writeUInt8(entry.layout.components());
  const uint8_t reserved[3] = {0, 0, 0};
  encoder.writeUInt8s(reserved, 3);
  encoder.writeUInt64(entry.count);
  encoder.writeUInt64(entry.offset);
  encoder.writeUInt64(entry.size);
}

// Reads the fields in the order in which writeEntry puts them down. The data type and components
// are judged after the numbers have been read, and byteCount is called only once both have passed.
BlobPack::Region readEntry(StreamBinaryDecoder &decoder, uint64_t index) {
  auto refuse = [index](const std::string &what) {
    return BlobPackErrors::notABlobPack(BlobPack::Component, "entry " + std::to_string(index) + " " + what);
  };
  std::array<uint8_t, BlobPack::NameFieldSize> name{};
  decoder.readUInt8s(name.data(), name.size());
  const void *nul = std::memchr(name.data(), 0, name.size());
  if (!nul) {
    // The writer always ends a name with a NUL; a full field could not be written back.
    throw refuse("has a name without a NUL byte");
  }
  const uint32_t dataType = decoder.readUInt32();
  const uint8_t components = decoder.readUInt8();
  uint8_t reserved[3];
  decoder.readUInt8s(reserved, 3);
  BlobPack::Region entry{std::string(reinterpret_cast<const char *>(name.data()),
                                     static_cast<const uint8_t *>(nul) - name.data()),
                         BlobLayout(static_cast<BlobLayout::DataType>(dataType), components), 0, 0, 0};
  entry.count = decoder.readUInt64();
  entry.offset = decoder.readUInt64();
  entry.size = decoder.readUInt64();
  if (dataType > MaxDataType) {
    throw refuse("has an unknown data type " + std::to_string(dataType));
  }
  if (components == 0) {
    throw refuse("has no component");
  }
  uint64_t size = 0;
  // An entry of 3 elements of 4 bytes each must state a size of 12. A product past 64 bits is
  // refused rather than compared in wrapped form.
  if (__builtin_mul_overflow(entry.count, entry.layout.byteCount(), &size) || size != entry.size) {
    throw refuse("has a size that is not its count times the size of an element");
  }
  return entry;
}

} // namespace

BlobPack::BlobPack(Token, std::shared_ptr<ValueBlob> blob,
                   std::vector<std::shared_ptr<BlobPackRegion>> regions)
    : _blob(std::move(blob)), _regions(std::move(regions)) {}

std::shared_ptr<BlobPack> BlobPack::make(const std::shared_ptr<BlobPackDescriptor> &descriptor) {
  if (!descriptor) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  const std::vector<BlobPackDescriptor::Region> &regions = descriptor->regions();
  const uint64_t n = regions.size();
  // A descriptor can hold no more regions than memory, far below this bound.
  uint64_t running = HeaderSize + EntrySize * n;
  std::vector<Region> entries;
  entries.reserve(regions.size());
  for (const BlobPackDescriptor::Region &region : regions) {
    // The size is 0 only until the check below fills it in. A region at offset 80 with 12 bytes
    // ends at 92, and roundUp8 makes 96 the offset of the next one.
    Region entry{region.name, region.layout, region.count, running, 0};
    uint64_t end = 0;
    if (__builtin_mul_overflow(region.count, region.layout.byteCount(), &entry.size) ||
        __builtin_add_overflow(entry.offset, entry.size, &end) || !roundUp8(end, running)) {
      throw BlobPackErrors::packTooLarge(Component, region.name);
    }
    entries.push_back(std::move(entry));
  }

  std::shared_ptr<StreamBinaryEncoder> encoder = StreamBinaryEncoder::make();
  encoder->writeUInt32(Magic);
  encoder->writeUInt32(0);
  encoder->writeUInt64(n);
  for (const Region &entry : entries) {
    writeEntry(*encoder, entry);
  }
  const Blob table = encoder->endEncoding();

  std::shared_ptr<ValueBlob> blob;
  try {
    if (running > Blob().max_size()) {
      throw std::length_error("pack size");
    }
    // Allocated once, at its final size, zero-filled: the padding and the
    // region data start as zero bytes.
    Blob bytes(static_cast<std::size_t>(running));
    std::memcpy(bytes.data(), table.data(), table.size());
    blob = ValueBlob::make(std::move(bytes));
  } catch (const std::bad_alloc &) {
    // The total was too large, not one region, so the error names the last region, or an empty
    // name when there is none.
    throw BlobPackErrors::packTooLarge(Component, entries.empty() ? "" : entries.back().name);
  } catch (const std::length_error &) {
    throw BlobPackErrors::packTooLarge(Component, entries.empty() ? "" : entries.back().name);
  }

  std::vector<std::shared_ptr<BlobPackRegion>> packRegions;
  packRegions.reserve(entries.size());
  for (const Region &entry : entries) {
    packRegions.push_back(regionOf(entry, blob));
  }
  return std::make_shared<BlobPack>(Token(), std::move(blob), std::move(packRegions));
}

std::shared_ptr<BlobPack> BlobPack::make(const std::shared_ptr<ValueBlob> &blob) {
  if (!blob) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  const Blob &bytes = blob->value;
  // The size is checked in two steps: 4 bytes are enough to read the magic, so a blob of another
  // kind is reported for its magic even when it is also shorter than the header.
  if (bytes.size() < 4) {
    throw BlobPackErrors::notABlobPack(Component, "blob size < 4");
  }
  std::shared_ptr<StreamBinaryDecoder> decoder = StreamBinaryDecoder::make(bytes);
  if (decoder->readUInt32() != Magic) {
    throw BlobPackErrors::notABlobPack(Component, "magic not found");
  }
  if (bytes.size() < HeaderSize) {
    throw BlobPackErrors::notABlobPack(Component, "blob is to small to read entries");
  }
  // Skips the uint32 after the magic, which the writer sets to 0 and this reader does not check.
  decoder->setOffset(8);
  const uint64_t n = decoder->readUInt64();
  // The blob decoder always knows what it still holds: the entry table must
  // fit in it, compared without forming 64 n.
  const uint64_t remaining = StreamReadingHelper::remaining(*decoder).value_or(0);
  if (n > remaining / EntrySize) {
    throw BlobPackErrors::notABlobPack(Component, "blob is to small to read entries");
  }

  std::vector<Region> entries;
  // n is bounded by the blob's size at this point, so a huge count in the header cannot cause a
  // huge reservation.
  entries.reserve(static_cast<std::size_t>(n));
  uint64_t maxEnd = 0;
  bool endOverflows = false;
  for (uint64_t i = 0; i < n; ++i) {
    Region entry = readEntry(*decoder, i);
    uint64_t end = 0;
    if (__builtin_add_overflow(entry.offset, entry.size, &end)) {
      // Only noted here, so that a malformed later entry is reported first.
      endOverflows = true;
    } else if (end > maxEnd) {
      maxEnd = end;
    }
    entries.push_back(std::move(entry));
  }
  // The end is compared without padding: a last region ending at 92 needs 92 bytes, not 96.
  if (n > 0 && (endOverflows || bytes.size() < maxEnd)) {
    throw BlobPackErrors::notABlobPack(Component, "blob is too small for the maximum offset");
  }

  std::vector<std::shared_ptr<BlobPackRegion>> regions;
  regions.reserve(entries.size());
  for (const Region &entry : entries) {
    regions.push_back(regionOf(entry, blob));
  }
  return std::make_shared<BlobPack>(Token(), blob, std::move(regions));
}

std::shared_ptr<BlobPackRegion> BlobPack::query(const std::string &name) const {
  for (const std::shared_ptr<BlobPackRegion> &region : _regions) {
    // If a blob that was read holds a name twice, the earlier entry is returned.
    if (region->name() == name) {
      return region;
    }
  }
  return nullptr;
}

// Turns the null that query gives for a missing name into noSuchRegion, so callers need no null
// test.
std::shared_ptr<BlobPackRegion> BlobPack::check(const std::string &name) const {
  std::shared_ptr<BlobPackRegion> region = query(name);
  if (!region) {
    throw BlobPackErrors::noSuchRegion(Component, name);
  }
  return region;
}

} // namespace Tavik
