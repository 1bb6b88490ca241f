#pragma once

#include "Tavik_Cxx20Check.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamRawReading.h"

namespace Tavik {

// Byte-level helpers shared by the stream codecs.
namespace StreamBytes {

// The number of bytes a codec writes for a string: those before its first NUL.
// Texts of 8 to 32 bytes, the common names and words, are searched inline a
// word at a time, the last word overlapping the one before; the others by the
// library.
inline uint64_t textLength(const std::string &text) {
  const uint64_t size = text.size();
  if (size >= 8 && size <= 32) {
    // The lowest byte flagged is the first NUL: a borrow makes false flags
    // only above a true one.
    auto nul = [](uint64_t word) { return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL; };
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    uint64_t at = 0;
    for (; at + 8 < size; at += 8) {
      if (uint64_t flags = nul(ByteOrder::loadLE<uint64_t>(bytes + at))) {
        return at + uint64_t(std::countr_zero(flags)) / 8;
      }
    }
    at = size - 8;
    if (uint64_t flags = nul(ByteOrder::loadLE<uint64_t>(bytes + at))) {
      return at + uint64_t(std::countr_zero(flags)) / 8;
    }
    return size;
  }
  auto at = text.find('\0');
  return at == std::string::npos ? size : at;
}

// Copies count bytes; a text of 8 to 16 bytes, the common name, as two
// overlapping words instead of a library call.
inline void copySmall(uint8_t *out, const uint8_t *in, uint64_t count) {
  if (count >= 8 && count <= 16) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + count - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + count - 8, &tail, 8);
    return;
  }
  std::memcpy(out, in, count);
}

// Strings and blobs whose length comes from a byte source are filled in
// pieces of at most this many bytes, so that a false length runs into the
// source's end before anything near it is allocated.
constexpr uint64_t ReadChunk = uint64_t(1) << 20;

// Reads length bytes from source into a fresh container (std::string or Blob)
// in ReadChunk pieces. An empty blob still makes one read of 0 bytes, an empty
// string none: sources see the same calls as a single-piece read.
template <class Container> Container readChunked(StreamRawReading &source, uint64_t length) {
  Container bytes;
  if (length == 0 && !std::is_same_v<Container, std::string>) {
    source.read(reinterpret_cast<uint8_t *>(bytes.data()), 0);
  }
  for (uint64_t done = 0; done < length;) {
    uint64_t piece = std::min(ReadChunk, length - done);
    bytes.resize(done + piece);
    source.read(reinterpret_cast<uint8_t *>(bytes.data()) + done, piece);
    done += piece;
  }
  return bytes;
}

} // namespace StreamBytes
} // namespace Tavik
