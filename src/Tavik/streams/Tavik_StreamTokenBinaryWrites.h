#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamToken.h"
#include "Tavik_StreamWriting.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// The token writes that the "StreamTokenBinary" encoder and writer share, as
// StreamTokenBinaryReads holds their reads. Internal to those two classes.
// Interface is the stream interface the class implements (StreamEncoding or
// StreamWriting); Inner the "StreamBinary" object it wraps. Over an encoder,
// every write first checks that the encoder has not ended and raises
// StreamErrors::isEnded with the given component and the write's name; a
// writer has no ended state.
template <class Interface, class Inner> class StreamTokenBinaryWrites : public Interface {
public:
  std::string codecName() const override;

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
  void writeString(const std::string &value) override;
  void writeBlob(const Blob &value) override;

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

protected:
  // component names the raising class ("Tavik.X") and must outlive the object.
  StreamTokenBinaryWrites(std::shared_ptr<Inner> inner, const std::string &component)
      : _inner(std::move(inner)), _component(component) {}

  // Writes the header of an array of count elements of the kind, checked
  // under operation, and returns the stream that takes the count elements in
  // their "StreamBinary" form, with no token per element.
  StreamWriting &beginArray(const char *operation, StreamToken element, uint64_t count);

  std::shared_ptr<Inner> _inner;

private:
  // The ended check under operation, then the token byte.
  void putToken(const char *operation, StreamToken token);
  template <class T>
  void putArray(const char *operation, StreamToken element, const T *values, uint64_t count);

  const std::string &_component;
};

} // namespace Tavik
