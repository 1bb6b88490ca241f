/*
 * Writes values in the raw layout straight to a StreamRawWriting sink. Scalars pass through put,
 * which lays out one value in host order and hands it over in a single write; arrays and id bytes
 * go to the sink as blocks from memory. Strings and blobs are preceded by their length as a
 * UInt64, the order in which StreamRawReader takes them. The writer buffers nothing itself, so a
 * length is already with the sink if the body after it fails.
 */
#include "Tavik_StreamRawWriter.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_UUId.h"

namespace Tavik {

StreamRawWriter::StreamRawWriter(Token, std::shared_ptr<StreamRawWriting> sink) : _sink(std::move(sink)) {}

std::shared_ptr<StreamRawWriter> StreamRawWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamRawWriter>(Token{}, std::move(sink));
}

std::string StreamRawWriter::codecName() const { return "StreamRaw"; }

bool StreamRawWriter::writesEncodingsOf(const StreamCodecInstancing &codec) const {
  // Kept as a plain pointer, which relies on the codec instance living on for the whole process.
  static const StreamCodecInstancing *const own = StreamRawCodec::Instance().get();
  return &codec == own;
}

template <class T> void StreamRawWriter::put(T value) {
  uint8_t bytes[sizeof(T)];
  ByteOrder::storeHost(bytes, value);
  _sink->write(bytes, sizeof(T));
}

// Turned into exactly 1 or 0 in one byte, so the output does not depend on how the host stores a
// bool.
void StreamRawWriter::writeBool(bool value) { put<uint8_t>(value ? 1 : 0); }
void StreamRawWriter::writeUInt8(uint8_t value) { put(value); }
void StreamRawWriter::writeUInt16(uint16_t value) { put(value); }
void StreamRawWriter::writeUInt32(uint32_t value) { put(value); }
void StreamRawWriter::writeUInt64(uint64_t value) { put(value); }
void StreamRawWriter::writeInt8(int8_t value) { put(value); }
void StreamRawWriter::writeInt16(int16_t value) { put(value); }
void StreamRawWriter::writeInt32(int32_t value) { put(value); }
void StreamRawWriter::writeInt64(int64_t value) { put(value); }
void StreamRawWriter::writeFloat(float value) { put(value); }
void StreamRawWriter::writeDouble(double value) { put(value); }

void StreamRawWriter::writeBlobId(const BlobId &value) {
  auto bytes = value.bytes();
  _sink->write(bytes.data(), bytes.size());
}

void StreamRawWriter::writeCommitId(const CommitId &value) {
  auto bytes = value.bytes();
  _sink->write(bytes.data(), bytes.size());
}

void StreamRawWriter::writeUUId(const UUId &value) {
  _sink->write(value.bytes().data(), value.bytes().size());
}

void StreamRawWriter::writeString(const std::string &value) {
  // The same length goes into the prefix and the write, so they cannot disagree: a length of 3
  // gives 8 + 3 = 11 bytes, a length of 0 just the 8.
  uint64_t length = StreamBytes::textLength(value);
  writeUInt64(length);
  if (length > 0) {
    _sink->write(reinterpret_cast<const uint8_t *>(value.data()), length);
  }
}

void StreamRawWriter::writeBlob(const Blob &value) {
  writeUInt64(value.size());
  // Unlike writeString, this calls the sink for an empty blob too, so a sink has to accept a count
  // of 0.
  _sink->write(value.data(), value.size());
}

void StreamRawWriter::writeUInt8s(const uint8_t *values, uint64_t count) { _sink->write(values, count); }
void StreamRawWriter::writeUInt16s(const uint16_t *values, uint64_t count) {
  // The factor is the element width: 5 values become 10 bytes. No count is written, so the reading
  // side has to know it.
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 2);
}
void StreamRawWriter::writeUInt32s(const uint32_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 4);
}
void StreamRawWriter::writeUInt64s(const uint64_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 8);
}
void StreamRawWriter::writeInt8s(const int8_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count);
}
void StreamRawWriter::writeInt16s(const int16_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 2);
}
void StreamRawWriter::writeInt32s(const int32_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 4);
}
void StreamRawWriter::writeInt64s(const int64_t *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 8);
}
void StreamRawWriter::writeFloats(const float *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 4);
}
void StreamRawWriter::writeDoubles(const double *values, uint64_t count) {
  _sink->write(reinterpret_cast<const uint8_t *>(values), count * 8);
}

} // namespace Tavik
