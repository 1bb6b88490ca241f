#pragma once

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
};

} // namespace Tavik
