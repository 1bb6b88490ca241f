#pragma once

#include "Tavik_Blob.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Tavik {

// The growing blob of the in-memory encoders. A write takes its bytes at the
// end with one call and fills them at once, instead of asking the vector to
// grow for every value: the blob is grown ahead by as much as it holds, at
// most Step bytes at a time (the vector zero-fills each step while it is
// still small enough to stay in cache, and the writes that follow find it
// there), and the bytes taken so far are its committed size. Only release
// shows the blob, cut to that size, so nothing outside ever sees the bytes
// grown ahead. Internal to the encoders.
class StreamEncoderBuffer {
public:
  static constexpr uint64_t Step = uint64_t(1) << 16;

  // The next count bytes, which the caller fills before any other call.
  // Fails as the vector fails when it cannot grow, and then takes nothing.
  [[gnu::always_inline]] uint8_t *take(uint64_t count) {
    if (_blob.size() - _size < count) [[unlikely]] {
      grow(count);
    }
    uint8_t *at = _blob.data() + _size;
    _size += count;
    return at;
  }

  // A copy of count bytes at the end. A run of at least Step bytes goes
  // straight into the vector, which copies it without filling it first.
  void append(const uint8_t *data, uint64_t count) {
    if (count == 0) {
      return;
    }
    if (_blob.size() - _size < count && count >= Step) {
      _blob.resize(_size);
      _blob.insert(_blob.end(), data, data + count);
      _size += count;
      return;
    }
    std::memcpy(take(count), data, count);
  }

  // Capacity for count more bytes, so that a large value is built in one
  // allocation; changes no byte.
  void reserve(uint64_t count) {
    if (count <= _blob.max_size() - _size && _size + count > _blob.capacity()) {
      _blob.resize(_size);
      _blob.reserve(_size + count);
    }
  }

  // The bytes taken so far.
  uint64_t size() const { return _size; }

  // The committed bytes, moved out; the buffer is empty afterwards.
  Blob release() {
    _blob.resize(_size);
    Blob out = std::move(_blob);
    _blob = Blob();
    _size = 0;
    return out;
  }

private:
  // Room for count more committed bytes, or for as many as are committed and
  // at least MinAhead, up to one step; no further than what is reserved,
  // unless count itself needs more. The vector's own growth doubles the
  // allocation when it runs out, so that a small encoding stays small.
  [[gnu::noinline]] void grow(uint64_t count) {
    if (count > _blob.max_size() - _size) {
      throw std::length_error("StreamEncoderBuffer::take");
    }
    const uint64_t need = _size + count;
    const uint64_t ahead = std::min(Step, std::max(MinAhead, uint64_t(_blob.size())));
    uint64_t target = std::max(need, std::min<uint64_t>(_blob.size() + ahead, _blob.max_size()));
    if (need <= _blob.capacity()) {
      target = std::min<uint64_t>(target, _blob.capacity());
    }
    _blob.resize(target);
  }

  static constexpr uint64_t MinAhead = 64;

  Blob _blob;         // committed bytes, then the bytes grown ahead
  uint64_t _size = 0; // the committed bytes
};

} // namespace Tavik
