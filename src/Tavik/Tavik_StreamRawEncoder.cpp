/*
 * Builds a blob of bare bytes: ids and arrays go into _buffer with no token or element count, so
 * whoever reads them back must already know the layout. The write methods here check that encoding
 * is still open and then append to that one buffer. endEncoding marks the encoder as ended and
 * hands the buffer over as a Blob, after which _ended tells isEnded and reserve how things stand.
 */
#include "Tavik_StreamRawEncoder.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.StreamRawEncoder";
}

StreamRawEncoder::StreamRawEncoder(Token) {}

std::shared_ptr<StreamRawEncoder> StreamRawEncoder::make() {
  return std::make_shared<StreamRawEncoder>(Token{});
}

std::string StreamRawEncoder::codecName() const { return "StreamRaw"; }

// Raises the error under this class's component name with the refused operation in it, and never
// returns.
void StreamRawEncoder::failEnded(const char *operation) const {
  throw StreamErrors::isEnded(Component, operation);
}

// Copies the array as it lies in memory, in the host's byte order, and stores no count: 3 values
// of uint16_t add exactly 6 bytes.
template <class T> void StreamRawEncoder::putArray(const char *operation, const T *values, uint64_t count) {
  checkOpen(operation);
  _buffer.append(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
}

void StreamRawEncoder::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamRawEncoder::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamRawEncoder::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _buffer.append(value.bytes().data(), value.bytes().size());
}

void StreamRawEncoder::writeBlob(const Blob &value) {
  checkOpen("writeBlob");
  // The size goes first because the reader cannot know a blob's length beforehand.
  writeUInt64(value.size());
  _buffer.append(value.data(), value.size());
}

void StreamRawEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8s", values, count);
}
void StreamRawEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16s", values, count);
}
void StreamRawEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32s", values, count);
}
void StreamRawEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64s", values, count);
}
void StreamRawEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8s", values, count);
}
void StreamRawEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16s", values, count);
}
void StreamRawEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32s", values, count);
}
void StreamRawEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64s", values, count);
}
void StreamRawEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloats", values, count);
}
void StreamRawEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDoubles", values, count);
}

Blob StreamRawEncoder::endEncoding() {
  checkOpen("endEncoding");
  _ended = true;
  return _buffer.release();
}

bool StreamRawEncoder::isEnded() const { return _ended; }

void StreamRawEncoder::reserve(uint64_t count) {
  // After the end this does nothing, where a write would raise an error: reserving is only a hint
  // and adds no data.
  if (!_ended) {
    _buffer.reserve(count);
  }
}

} // namespace Tavik
