/*
 * Reads values out of a blob by moving one position forward through it. Single values,
 * identifiers, raw bytes and length-prefixed data get their bytes from takeInPlace, and a take it
 * refuses leaves the position where it was. Array reads first work out how many whole elements are
 * present and take just those. setOffset and rewind move the same position, so they decide what
 * the next read sees.
 */
#include "Tavik_StreamBinaryDecoder.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

#include <algorithm>
#include <cstring>

namespace Tavik {

const std::string StreamBinaryDecoder::Component = "Tavik.StreamBinaryDecoder";

namespace {}

StreamBinaryDecoder::StreamBinaryDecoder(Token, bool swap, const Blob &blob) : _swap(swap), _blob(&blob) {}

std::shared_ptr<StreamBinaryDecoder> StreamBinaryDecoder::make(const Blob &blob) {
  return std::make_shared<StreamBinaryDecoder>(Token{}, false, blob);
}

std::string StreamBinaryDecoder::codecName() const { return "StreamBinary"; }

std::shared_ptr<StreamCodecInstancing> StreamBinaryDecoder::codec() const {
  return StreamBinaryCodec::Instance();
}

void StreamBinaryDecoder::failEnd(const char *operation) {
  throw StreamErrors::prematureEndOfStream(Component, operation);
}

void StreamBinaryDecoder::take(const char *operation, uint8_t *bytes, uint64_t count) {
  const uint8_t *in = takeInPlace(operation, count);
  // With a count of 0 the pointers may be null, and memmove must not be given a null pointer even
  // for no bytes.
  if (count > 0) {
    std::memmove(bytes, in, count);
  }
}

// The same result as one single read per element: the elements that fit are
// stored and consumed, then the first missing one fails under the single
// read's name.
template <class T> void StreamBinaryDecoder::getArray(const char *operation, T *values, uint64_t count) {
  // Dividing first rounds down to whole elements and keeps fit * sizeof(T) from overflowing,
  // however large count is. With 10 bytes left and three UInt32 asked for, fit is 2: 8 bytes are
  // consumed, two values are stored, then the call throws with 2 bytes unread.
  uint64_t fit = std::min<uint64_t>(count, remaining() / sizeof(T));
  if (fit > 0) {
    std::memmove(values, takeInPlace(operation, fit * sizeof(T)), fit * sizeof(T));
    if (_swap) {
      for (uint64_t i = 0; i < fit; ++i) {
        values[i] = ByteOrder::reversed(values[i]);
      }
    }
  }
  if (fit < count) {
    throw StreamErrors::prematureEndOfStream(Component, operation);
  }
}

BlobId StreamBinaryDecoder::readBlobId() {
  BlobId::Bytes bytes;
  take("readBlobId", bytes.data(), bytes.size());
  return BlobId(bytes);
}

CommitId StreamBinaryDecoder::readCommitId() {
  CommitId::Bytes bytes;
  take("readCommitId", bytes.data(), bytes.size());
  return CommitId(bytes);
}

UUId StreamBinaryDecoder::readUUId() {
  UUId::Bytes bytes;
  take("readUUId", bytes.data(), bytes.size());
  return UUId(bytes);
}

// A missing payload throws after the length has been consumed, and the position is not put back.
// Read from the start of a 10-byte blob whose length field says 5, this fails with offset() at 8.
Blob StreamBinaryDecoder::readBlob() {
  uint64_t length = readUInt64();
  return Blob(takeInPlace("readBlob", length), length);
}

void StreamBinaryDecoder::readUInt8s(uint8_t *values, uint64_t count) {
  getArray("readUInt8", values, count);
}
void StreamBinaryDecoder::readUInt16s(uint16_t *values, uint64_t count) {
  getArray("readUInt16", values, count);
}
void StreamBinaryDecoder::readUInt32s(uint32_t *values, uint64_t count) {
  getArray("readUInt32", values, count);
}
void StreamBinaryDecoder::readUInt64s(uint64_t *values, uint64_t count) {
  getArray("readUInt64", values, count);
}
void StreamBinaryDecoder::readInt8s(int8_t *values, uint64_t count) { getArray("readInt8", values, count); }
void StreamBinaryDecoder::readInt16s(int16_t *values, uint64_t count) {
  getArray("readInt16", values, count);
}
void StreamBinaryDecoder::readInt32s(int32_t *values, uint64_t count) {
  getArray("readInt32", values, count);
}
void StreamBinaryDecoder::readInt64s(int64_t *values, uint64_t count) {
  getArray("readInt64", values, count);
}
void StreamBinaryDecoder::readFloats(float *values, uint64_t count) { getArray("readFloat", values, count); }
void StreamBinaryDecoder::readDoubles(double *values, uint64_t count) {
  getArray("readDouble", values, count);
}

void StreamBinaryDecoder::read(uint8_t *bytes, uint64_t count) { take("read", bytes, count); }

// The pointer leads into the blob itself, so it is good only as long as the blob's bytes are. A
// failure is reported as "read", the same name the copying read uses.
const uint8_t *StreamBinaryDecoder::readInPlace(uint64_t count) { return takeInPlace("read", count); }

const Blob &StreamBinaryDecoder::blob() const { return *_blob; }
bool StreamBinaryDecoder::hasMore() const { return _position < _blob->size(); }
uint64_t StreamBinaryDecoder::offset() const { return _position; }

void StreamBinaryDecoder::setOffset(uint64_t offset) {
  // An offset equal to the size is refused too, so the end is reached by reading and not by
  // seeking. On an empty blob even 0 throws, while rewind() still works.
  if (offset >= _blob->size()) {
    throw StreamErrors::prematureEndOfStream(Component, "setOffset");
  }
  _position = offset;
}

void StreamBinaryDecoder::rewind() { _position = 0; }

uint8_t StreamBinaryDecoder::current() const { return (*_blob)[_position]; }

} // namespace Tavik
