/*
 * Turns values into bytes and passes them to a sink as each call is made. Numbers are laid out in
 * a small local array by put, and arrays go through a block-wise helper with the same swap flag.
 * Identifiers and payload bytes go to the sink unchanged. Strings and blobs send their length
 * first, because a reader needs it to know where the payload ends. Nothing is held back between
 * calls, so the order of calls is the order of bytes.
 */
#include "Tavik_StreamBinaryWriter.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_UUId.h"

namespace Tavik {

StreamBinaryWriter::StreamBinaryWriter(Token, std::shared_ptr<StreamRawWriting> sink, bool swap)
    : _sink(std::move(sink)), _swap(swap) {}

std::shared_ptr<StreamBinaryWriter> StreamBinaryWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamBinaryWriter>(Token{}, std::move(sink), false);
}

std::string StreamBinaryWriter::codecName() const { return "StreamBinary"; }

// True just for the shared codec object itself, found by address; another codec object is refused
// even if it reports the same name.
bool StreamBinaryWriter::writesEncodingsOf(const StreamCodecInstancing &codec) const {
  static const StreamCodecInstancing *const own = StreamBinaryCodec::Instance().get();
  return &codec == own;
}

// The type of value sets the number of bytes sent, so callers must pass exactly the type the
// format calls for.
template <class T> void StreamBinaryWriter::put(T value) {
  uint8_t bytes[sizeof(T)];
  ByteOrder::storeHost(bytes, value, _swap);
  _sink->write(bytes, sizeof(T));
}

template <class T> void StreamBinaryWriter::putArray(const T *values, uint64_t count) {
  // In blocks: a large vec or a packed vector reaches the sink in a few
  // writes, not one per element.
  ByteOrder::storeHostArray(values, count, _swap,
                            [this](const uint8_t *bytes, uint64_t size) { _sink->write(bytes, size); });
}

// The explicit uint8_t matters: the conditional expression is an int, and deducing T from it would
// send sizeof(int) bytes instead of 1.
void StreamBinaryWriter::writeBool(bool value) { put<uint8_t>(value ? 1 : 0); }
void StreamBinaryWriter::writeUInt8(uint8_t value) { put(value); }
void StreamBinaryWriter::writeUInt16(uint16_t value) { put(value); }
void StreamBinaryWriter::writeUInt32(uint32_t value) { put(value); }
void StreamBinaryWriter::writeUInt64(uint64_t value) { put(value); }
void StreamBinaryWriter::writeInt8(int8_t value) { put(value); }
void StreamBinaryWriter::writeInt16(int16_t value) { put(value); }
void StreamBinaryWriter::writeInt32(int32_t value) { put(value); }
void StreamBinaryWriter::writeInt64(int64_t value) { put(value); }
void StreamBinaryWriter::writeFloat(float value) { put(value); }
void StreamBinaryWriter::writeDouble(double value) { put(value); }

void StreamBinaryWriter::writeBlobId(const BlobId &value) {
  // Kept in a local so that the pointer given to the sink stays valid until the write returns.
  auto bytes = value.bytes();
  _sink->write(bytes.data(), bytes.size());
}

void StreamBinaryWriter::writeCommitId(const CommitId &value) {
  auto bytes = value.bytes();
  _sink->write(bytes.data(), bytes.size());
}

void StreamBinaryWriter::writeUUId(const UUId &value) {
  _sink->write(value.bytes().data(), value.bytes().size());
}

void StreamBinaryWriter::writeString(const std::string &value) {
  // The length is that of the text before the first NUL, not value.size(). For the four characters
  // a, b, NUL, c it is 2, so 8 + 2 = 10 bytes go out. An empty string sends its length alone.
  uint64_t length = StreamBytes::textLength(value);
  writeUInt64(length);
  if (length > 0) {
    _sink->write(reinterpret_cast<const uint8_t *>(value.data()), length);
  }
}

void StreamBinaryWriter::writeBlob(const Blob &value) {
  // The length goes out before the payload, so if the second write throws, the sink already has
  // the 8 length bytes. Unlike writeString, this calls the sink for the payload even when the size
  // is 0.
  writeUInt64(value.size());
  _sink->write(value.data(), value.size());
}

void StreamBinaryWriter::writeUInt8s(const uint8_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeUInt16s(const uint16_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeUInt32s(const uint32_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeUInt64s(const uint64_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeInt8s(const int8_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeInt16s(const int16_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeInt32s(const int32_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeInt64s(const int64_t *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeFloats(const float *values, uint64_t count) { putArray(values, count); }
void StreamBinaryWriter::writeDoubles(const double *values, uint64_t count) { putArray(values, count); }

} // namespace Tavik
