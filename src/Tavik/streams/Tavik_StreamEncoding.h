#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamWriting.h"

#include <cstdint>

namespace Tavik {

// A StreamWriting that builds a Blob in memory and hands it over once.
class StreamEncoding : public StreamWriting {
public:
  ~StreamEncoding() override = default;

  // Moves the encoded blob out and ends the encoder; a second call and every
  // later write raise StreamErrors::isEnded.
  virtual Blob endEncoding() = 0;
  virtual bool isEnded() const = 0;
  // Room for count more bytes ahead of the writes, so that a large value is
  // built in one allocation: a hint that changes nothing written.
  virtual void reserve(uint64_t count) { (void)count; }
  // From now on, the bytes encoded so far go into stream (through its
  // writeUInt8s) whenever they would pass about bytes, so that the encoder
  // holds no more than that; endEncoding gives those not yet handed on. What
  // is handed on, then what endEncoding gives, are the bytes that
  // endEncoding alone would give. False, with nothing changed, where the
  // encoder holds its encoding whole (or has ended). stream outlives the
  // encoder's writes; its failures are theirs.
  virtual bool handOnTo(StreamWriting &stream, uint64_t bytes) {
    (void)stream;
    (void)bytes;
    return false;
  }
};

} // namespace Tavik
