#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_StreamWriting.h"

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
// grown ahead. A buffer may instead hand its bytes on to a stream as they
// are made (handOnTo), and then holds no more than a bound. Internal to the
// encoders.
class StreamEncoderBuffer {
public:
  static constexpr uint64_t Step = uint64_t(1) << 16;

  // From now on, the committed bytes are written into stream (through its
  // writeUInt8s) and dropped whenever a take would bring them past bytes (at
  // least Step), a run of at least Step bytes goes to stream at once, after
  // them, and nothing is reserved ahead: the buffer holds no more than bytes
  // and the largest single take past them. What is handed on, then what
  // release gives, are the bytes that the buffer alone would hold. stream
  // outlives the buffer; a failure of it is the failure of the write that
  // handed its bytes on.
  void handOnTo(StreamWriting &stream, uint64_t bytes) {
    _handOn = &stream;
    _handOnBytes = std::max(bytes, Step);
  }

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
  // straight into the vector, which copies it without filling it first, or
  // straight to the stream the bytes are handed on to.
  void append(const uint8_t *data, uint64_t count) {
    if (count == 0) {
      return;
    }
    if (count >= Step) {
      if (_handOn) {
        handOn();
        _handOn->writeUInt8s(data, count);
        return;
      }
      if (_blob.size() - _size < count) {
        _blob.resize(_size);
        _blob.insert(_blob.end(), data, data + count);
        _size += count;
        return;
      }
    }
    std::memcpy(take(count), data, count);
  }

  // Capacity for count more bytes, so that a large value is built in one
  // allocation; changes no byte, and reserves nothing where the bytes are
  // handed on.
  void reserve(uint64_t count) {
    if (_handOn) {
      return;
    }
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
    if (_handOn && _size != 0 && count > _handOnBytes - std::min(_size, _handOnBytes)) {
      handOn();
      if (_blob.size() >= count) {
        return;
      }
    }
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

  // The committed bytes written into the stream they are handed on to, and
  // dropped; the blob keeps its size, to be filled again.
  void handOn() {
    if (_size != 0) {
      _handOn->writeUInt8s(_blob.data(), _size);
      _size = 0;
    }
  }

  static constexpr uint64_t MinAhead = 64;

  Blob _blob;                       // committed bytes, then the bytes grown ahead
  uint64_t _size = 0;               // the committed bytes
  StreamWriting *_handOn = nullptr; // where the bytes go as they are made, if anywhere
  uint64_t _handOnBytes = 0;        // the committed bytes past which they go
};

} // namespace Tavik
