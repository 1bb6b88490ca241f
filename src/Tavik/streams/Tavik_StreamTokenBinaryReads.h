#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamReading.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// The token checks that the "StreamTokenBinary" decoder and reader share.
// Internal to those two classes.
// Interface is the stream interface the class implements (StreamDecoding or
// StreamReading); Inner the "StreamBinary" object it wraps. Each read checks
// its token first: a missing token raises StreamErrors::prematureEndOfStream,
// a byte of 18 or more unknownToken, another kind unexpectedToken, all with
// the given component and the read's name.
template <class Interface, class Inner> class StreamTokenBinaryReads : public Interface {
public:
  std::string codecName() const override;
  std::shared_ptr<StreamCodecInstancing> codec() const override;

  bool readBool() override;
  uint8_t readUInt8() override;
  uint16_t readUInt16() override;
  uint32_t readUInt32() override;
  uint64_t readUInt64() override;
  int8_t readInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  float readFloat() override;
  double readDouble() override;
  BlobId readBlobId() override;
  CommitId readCommitId() override;
  UUId readUUId() override;
  std::string readString() override;
  Blob readBlob() override;

  void readUInt8s(uint8_t *values, uint64_t count) override;
  void readUInt16s(uint16_t *values, uint64_t count) override;
  void readUInt32s(uint32_t *values, uint64_t count) override;
  void readUInt64s(uint64_t *values, uint64_t count) override;
  void readInt8s(int8_t *values, uint64_t count) override;
  void readInt16s(int16_t *values, uint64_t count) override;
  void readInt32s(int32_t *values, uint64_t count) override;
  void readInt64s(int64_t *values, uint64_t count) override;
  void readFloats(float *values, uint64_t count) override;
  void readDoubles(double *values, uint64_t count) override;
  void read(uint8_t *bytes, uint64_t count) override;
  StreamReading &beginArray(StreamToken element, uint64_t count) override;

protected:
  // component and source name the raising class ("Tavik.X", "src/Tavik/Tavik_X");
  // both must outlive the object.
  StreamTokenBinaryReads(std::shared_ptr<Inner> inner, const std::string &component,
                         const std::string &source)
      : _inner(std::move(inner)), _component(component), _source(source) {}

  std::shared_ptr<Inner> _inner;

private:
  void expect(const char *operation, uint8_t token);
  template <class T> void getArray(StreamToken element, T *values, uint64_t size);

  const std::string &_component;
  const std::string &_source;
};

} // namespace Tavik
