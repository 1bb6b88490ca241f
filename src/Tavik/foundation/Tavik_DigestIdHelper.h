#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

// The shared work of the 20-byte content ids (BlobId, CommitId): text form,
// parsing, hashing and ordering of their bytes.
namespace DigestIdHelper {

using Bytes = std::array<uint8_t, 20>;

// 40 lowercase hexadecimal digits, byte 0 first, high half first.
std::string hexString(const Bytes &bytes);
// The same 40 digits written to out, with no terminating NUL.
void hexDigits(const Bytes &bytes, char *out);

// The two failures of parse, from the error builder of the id's own area.
struct ParseErrors {
  Error (*notHexString)(const std::string &component, const std::string &text, uint64_t size);
  Error (*notHexDigit)(const std::string &component, const std::string &text, uint64_t index);
};

// Exactly 40 hexadecimal digits of either case; raises BlobIdErrors with component.
Bytes parse(const std::string &component, const std::string &text);
// The same, raising the given errors.
Bytes parse(const std::string &component, const std::string &text, const ParseErrors &errors);

// The hash combine of Blob::hash over the 20 bytes.
uint64_t hash(const Bytes &bytes);

// 0 when a < b, 1 when equal, 2 when greater (byte-wise memory order).
// Inline: ordered sets of ids compare on every step.
inline int compare(const Bytes &a, const Bytes &b) {
  const int c = std::memcmp(a.data(), b.data(), a.size());
  return c < 0 ? 0 : (c == 0 ? 1 : 2);
}

bool isZero(const Bytes &bytes);

// Exactly 40 lowercase hexadecimal digits, the form hexString writes, into
// bytes; false for any other text. Raises nothing.
bool parseLowercase(std::string_view text, Bytes &bytes);

// Ids mapped to numbers in one flat table with open addressing: ids are
// digests, so their first bytes spread them evenly over the slots, and a
// look-up touches one or two slots instead of a chain of tree or list nodes.
// Sized for count ids when made.
class Table {
public:
  static constexpr uint64_t None = ~uint64_t(0);

  explicit Table(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) {
      capacity *= 2;
    }
    _slots.resize(capacity);
    _mask = capacity - 1;
  }

  // Keeps the number already held for an id; true when the id was new.
  bool insert(const Bytes &bytes, uint64_t value) {
    Slot &slot = _slots[_find(bytes)];
    if (slot.value != None) {
      return false;
    }
    slot.bytes = bytes;
    slot.value = value;
    return true;
  }

  uint64_t find(const Bytes &bytes) const { return _slots[_find(bytes)].value; }

private:
  struct Slot {
    Bytes bytes{};
    uint64_t value = None;
  };

  // The slot of the id, or the free slot where it would go. Every byte takes
  // part in the start slot, so that ids alike in their first bytes still spread.
  size_t _find(const Bytes &bytes) const {
    uint64_t a, b;
    uint32_t c;
    std::memcpy(&a, bytes.data(), sizeof a);
    std::memcpy(&b, bytes.data() + 8, sizeof b);
    std::memcpy(&c, bytes.data() + 16, sizeof c);
    const uint64_t mixed = (a ^ (b * 0x9e3779b97f4a7c15ULL) ^ c) * 0xbf58476d1ce4e5b9ULL;
    for (size_t i = static_cast<size_t>(mixed >> 32) & _mask;; i = (i + 1) & _mask) {
      const Slot &slot = _slots[i];
      if (slot.value == None || slot.bytes == bytes) {
        return i;
      }
    }
  }

  std::vector<Slot> _slots;
  size_t _mask;
};

// A lazily filled hash cache that copies along with its id. Filling races are
// benign: every fill of one id stores the same value.
class HashCache {
public:
  HashCache() = default;
  HashCache(const HashCache &other) { copyFrom(other); }
  HashCache &operator=(const HashCache &other) {
    copyFrom(other);
    return *this;
  }

  uint64_t get(const Bytes &bytes) const {
    if (_filled.load(std::memory_order_acquire)) {
      return _value.load(std::memory_order_relaxed);
    }
    uint64_t value = hash(bytes);
    _value.store(value, std::memory_order_relaxed);
    _filled.store(true, std::memory_order_release);
    return value;
  }

private:
  void copyFrom(const HashCache &other) {
    bool filled = other._filled.load(std::memory_order_acquire);
    _value.store(other._value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    _filled.store(filled, std::memory_order_release);
  }

  mutable std::atomic<uint64_t> _value{0};
  mutable std::atomic<bool> _filled{false};
};

} // namespace DigestIdHelper
} // namespace Tavik
