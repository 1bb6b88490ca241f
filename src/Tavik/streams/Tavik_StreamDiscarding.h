#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamWriting.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// A StreamWriting that takes every value and keeps none: a writer run on it
// makes every check it makes on the way (what its reader would refuse) and
// writes nothing, so that a write into a caller's stream can be refused
// before its first byte reaches the stream, at the cost of one walk.
class StreamDiscarding final : public StreamWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamDiscarding(Token) {}

  static std::shared_ptr<StreamDiscarding> make() { return std::make_shared<StreamDiscarding>(Token{}); }

  std::string codecName() const override { return "StreamDiscarding"; }
  // Packed bytes are dropped whole, never taken apart to be dropped.
  bool writesEncodingsOf(const StreamCodecInstancing &) const override { return true; }

  void writeBool(bool) override {}
  void writeUInt8(uint8_t) override {}
  void writeUInt16(uint16_t) override {}
  void writeUInt32(uint32_t) override {}
  void writeUInt64(uint64_t) override {}
  void writeInt8(int8_t) override {}
  void writeInt16(int16_t) override {}
  void writeInt32(int32_t) override {}
  void writeInt64(int64_t) override {}
  void writeFloat(float) override {}
  void writeDouble(double) override {}
  void writeBlobId(const BlobId &) override {}
  void writeCommitId(const CommitId &) override {}
  void writeUUId(const UUId &) override {}
  void writeString(const std::string &) override {}
  void writeBlob(const Blob &) override {}

  void writeUInt8s(const uint8_t *, uint64_t) override {}
  void writeUInt16s(const uint16_t *, uint64_t) override {}
  void writeUInt32s(const uint32_t *, uint64_t) override {}
  void writeUInt64s(const uint64_t *, uint64_t) override {}
  void writeInt8s(const int8_t *, uint64_t) override {}
  void writeInt16s(const int16_t *, uint64_t) override {}
  void writeInt32s(const int32_t *, uint64_t) override {}
  void writeInt64s(const int64_t *, uint64_t) override {}
  void writeFloats(const float *, uint64_t) override {}
  void writeDoubles(const double *, uint64_t) override {}
};

} // namespace Tavik
