#pragma once

#include "Tavik_StreamWriting.h"

namespace Tavik {

// A StreamWriting that builds a Blob in memory and hands it over once.
class StreamEncoding : public StreamWriting {
public:
  ~StreamEncoding() override = default;

  // Moves the encoded blob out and ends the encoder; a second call and every
  // later write raise StreamErrors::isEnded.
  virtual Blob endEncoding() = 0;
  virtual bool isEnded() const = 0;
};

} // namespace Tavik
