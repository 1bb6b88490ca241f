/*
 * Declares a writer that keeps no bytes of its own: what a call produces has been passed to the
 * sink by the time the call returns.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamRawWriting.h"
#include "Tavik_StreamWriting.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Writes the "StreamBinary" format (layout in Tavik_StreamBinaryCodec.h) to a
// byte sink, one sink write per value
// (two for a string or blob). It has no ended state; the sink's errors pass
// through.
class StreamBinaryWriter : public StreamWriting {
  // Lets make_shared use a public constructor while outside code cannot name the type that it
  // needs. The explicit constructor matters, since without it a caller could pass {} in its place.
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryWriter(Token, std::shared_ptr<StreamRawWriting> sink, bool swap);
  ~StreamBinaryWriter() override = default;

  // Builds a writer with the swap flag off; the sink must not be null, as writes go straight
  // through it.
  static std::shared_ptr<StreamBinaryWriter> make(std::shared_ptr<StreamRawWriting> sink);

  std::string codecName() const override;
  bool writesEncodingsOf(const StreamCodecInstancing &codec) const override;

  void writeBool(bool value) override;
  void writeUInt8(uint8_t value) override;
  void writeUInt16(uint16_t value) override;
  void writeUInt32(uint32_t value) override;
  void writeUInt64(uint64_t value) override;
  void writeInt8(int8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeFloat(float value) override;
  void writeDouble(double value) override;
  void writeBlobId(const BlobId &value) override;
  void writeCommitId(const CommitId &value) override;
  void writeUUId(const UUId &value) override;
  // Text after an embedded NUL is not written, so such a string does not come back whole;
  // writeBlob keeps all its bytes.
  void writeString(const std::string &value) override;
  void writeBlob(const Blob &value) override;

  // The array writes send no count, so the caller must write it separately if the reader cannot
  // know it.
  void writeUInt8s(const uint8_t *values, uint64_t count) override;
  void writeUInt16s(const uint16_t *values, uint64_t count) override;
  void writeUInt32s(const uint32_t *values, uint64_t count) override;
  void writeUInt64s(const uint64_t *values, uint64_t count) override;
  void writeInt8s(const int8_t *values, uint64_t count) override;
  void writeInt16s(const int16_t *values, uint64_t count) override;
  void writeInt32s(const int32_t *values, uint64_t count) override;
  void writeInt64s(const int64_t *values, uint64_t count) override;
  void writeFloats(const float *values, uint64_t count) override;
  void writeDoubles(const double *values, uint64_t count) override;

private:
  // Both templates are defined in the source file, which is enough because they are private and
  // used only by members defined there.
  template <class T> void put(T value);
  template <class T> void putArray(const T *values, uint64_t count);

  // Shared ownership keeps the sink alive for as long as the writer exists.
  std::shared_ptr<StreamRawWriting> _sink;
  bool _swap;
};

} // namespace Tavik
