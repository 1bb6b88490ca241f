#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamSizing.h"

#include <memory>
#include <string>

namespace Tavik {

// A codec: its name and factories for its encoder, decoder and sizer. Codec
// objects are stateless singletons, shared by any number of threads.
class StreamCodecInstancing {
public:
  virtual ~StreamCodecInstancing() = default;

  virtual std::string name() const = 0;
  virtual std::shared_ptr<StreamEncoding> createEncoder() const = 0;
  // The decoder keeps a reference to blob: the caller keeps it alive and unchanged.
  virtual std::shared_ptr<StreamDecoding> createDecoder(const Blob &blob) const = 0;
  virtual std::shared_ptr<StreamSizing> createSizer() const = 0;
};

} // namespace Tavik
