#pragma once

#include "Tavik_Cxx20Check.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Tavik {

// The one home of byte order for the codecs, the stream hasher and the
// digests: numbers of 1, 2, 4 or 8 bytes (integers, floats, doubles) stored
// to and loaded from unaligned bytes through memcpy, never through a
// misaligned cast. The order test is a constant, so each store or load is one
// plain move, or a move and a byte swap. Internal to the core.
namespace ByteOrder {

inline constexpr bool HostIsLittle = std::endian::native == std::endian::little;
static_assert(HostIsLittle || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

template <class T>
concept Number = std::is_trivially_copyable_v<T> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// value with its bytes in reverse order (a float or double as its bits).
template <Number T> constexpr T reversed(T value) {
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else {
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }
}

// Host memory order, reversed when swap is set: the rule of the codecs whose
// numbers keep the host's layout ("StreamBinary" with its swap flag, which
// its factories leave clear, and "StreamRaw", which has none).
template <Number T> inline void storeHost(uint8_t *p, T value, bool swap = false) {
  if (swap) {
    value = reversed(value);
  }
  std::memcpy(p, &value, sizeof(T));
}

template <Number T> inline T loadHost(const uint8_t *p, bool swap = false) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return swap ? reversed(value) : value;
}

// count numbers in host memory order (reversed when swap is set), handed to
// emit(const uint8_t *bytes, uint64_t size) as few runs of bytes: the array
// itself when nothing is swapped, else blocks of 4 KiB swapped in turn.
template <Number T, class Emit>
inline void storeHostArray(const T *values, uint64_t count, bool swap, Emit &&emit) {
  if (!swap) {
    emit(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
    return;
  }
  constexpr uint64_t Block = 4096 / sizeof(T);
  uint8_t bytes[Block * sizeof(T)];
  while (count) {
    const uint64_t n = count < Block ? count : Block;
    for (uint64_t i = 0; i < n; ++i)
      storeHost(bytes + i * sizeof(T), values[i], true);
    emit(bytes, n * sizeof(T));
    values += n;
    count -= n;
  }
}

// sizeof(T) bytes at p, least significant first, whatever the host.
template <Number T> inline void storeLE(uint8_t *p, T value) {
  if constexpr (!HostIsLittle) {
    value = reversed(value);
  }
  std::memcpy(p, &value, sizeof(T));
}

template <Number T> inline T loadLE(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  if constexpr (!HostIsLittle) {
    value = reversed(value);
  }
  return value;
}

// sizeof(T) bytes at p, most significant first, whatever the host.
template <Number T> inline void storeBE(uint8_t *p, T value) {
  if constexpr (HostIsLittle) {
    value = reversed(value);
  }
  std::memcpy(p, &value, sizeof(T));
}

template <Number T> inline T loadBE(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  if constexpr (HostIsLittle) {
    value = reversed(value);
  }
  return value;
}

} // namespace ByteOrder
} // namespace Tavik
