/*
 * Holds the parts of the binary encoder that are not inline in its header: ids, blobs, arrays and
 * the end of encoding. Writes append to one growing buffer, after checkOpen has made sure that the
 * encoder has not ended. endEncoding then releases the buffer as a blob and closes the encoder for
 * good.
 */
#include "Tavik_StreamBinaryEncoder.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.StreamBinaryEncoder";
}

StreamBinaryEncoder::StreamBinaryEncoder(Token, bool swap) : _swap(swap) {}

std::shared_ptr<StreamBinaryEncoder> StreamBinaryEncoder::make() {
  return std::make_shared<StreamBinaryEncoder>(Token{}, false);
}

std::string StreamBinaryEncoder::codecName() const { return "StreamBinary"; }

// Kept out of line, so that the inline checkOpen in each number write is only a test and a call.
void StreamBinaryEncoder::failEnded(const char *operation) const {
  throw StreamErrors::isEnded(Component, operation);
}

// The same bytes and the same failure as one single write per element: an
// empty array checks nothing, and an ended encoder fails on the first element
// under the single write's name.
template <class T>
void StreamBinaryEncoder::putArray(const char *operation, const T *values, uint64_t count) {
  if (count == 0) {
    return;
  }
  checkOpen(operation);
  // Swapped elements go through put one at a time. Without swapping the array's memory already has
  // the wanted layout, so a single append does: 3 uint32_t values add 12 bytes.
  if (_swap) {
    for (uint64_t i = 0; i < count; ++i) {
      put(operation, values[i]);
    }
    return;
  }
  _buffer.append(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
}

// Writes the id's bytes with no length in front, because the reader knows their fixed size.
void StreamBinaryEncoder::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamBinaryEncoder::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamBinaryEncoder::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _buffer.append(value.bytes().data(), value.bytes().size());
}

void StreamBinaryEncoder::writeBlob(const Blob &value) {
  // writeUInt64 checks too, but its error would name "writeUInt64"; checking here first reports
  // the call that was made.
  checkOpen("writeBlob");
  // The length goes first, as 8 bytes, so that a reader knows how much to take; an empty blob is
  // just those 8 bytes.
  writeUInt64(value.size());
  _buffer.append(value.data(), value.size());
}

// The array writes pass the single write's name, which is the one an error shows.
void StreamBinaryEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8", values, count);
}
void StreamBinaryEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16", values, count);
}
void StreamBinaryEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32", values, count);
}
void StreamBinaryEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64", values, count);
}
void StreamBinaryEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8", values, count);
}
void StreamBinaryEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16", values, count);
}
void StreamBinaryEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32", values, count);
}
void StreamBinaryEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64", values, count);
}
void StreamBinaryEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloat", values, count);
}
void StreamBinaryEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDouble", values, count);
}

Blob StreamBinaryEncoder::endEncoding() {
  checkOpen("endEncoding");
  // Set before the buffer is released, so no later write can reach the emptied buffer.
  _ended = true;
  return _buffer.release();
}

bool StreamBinaryEncoder::isEnded() const { return _ended; }

// Does nothing once ended, rather than raising as the writes do.
void StreamBinaryEncoder::reserve(uint64_t count) {
  if (!_ended) {
    _buffer.reserve(count);
  }
}

} // namespace Tavik
