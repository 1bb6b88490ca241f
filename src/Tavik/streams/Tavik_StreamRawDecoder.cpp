/*
 * Turns raw-format bytes in a Blob back into values. Scalars go through get and numeric arrays
 * through getArray, ids go through read, and strings and blobs take an 8-byte length and then
 * their body. All of these end in _take, which has _checkEOS compare the request with what remains
 * and then moves _position, the one piece of state that changes. No read looks for a type mark, so
 * calls have to come in the order in which the values were written.
 */
#include "Tavik_StreamRawDecoder.h"

#include "Tavik_StreamErrors.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_UUId.h"

#include <cstring>
#include <limits>

namespace Tavik {

const std::string StreamRawDecoder::Component = "Tavik.StreamRawDecoder";

namespace {}

StreamRawDecoder::StreamRawDecoder(Token, const Blob &blob) : _blob(&blob) {}

std::shared_ptr<StreamRawDecoder> StreamRawDecoder::make(const Blob &blob) {
  // Token is private with an explicit constructor, so outside code can neither name it nor pass {}
  // for it, while make_shared can still call the public constructor.
  return std::make_shared<StreamRawDecoder>(Token{}, blob);
}

std::string StreamRawDecoder::codecName() const { return "StreamRaw"; }

std::shared_ptr<StreamCodecInstancing> StreamRawDecoder::codec() const { return StreamRawCodec::Instance(); }

void StreamRawDecoder::_checkEOS(uint64_t count) const {
  uint64_t size = _blob->size();
  // setOffset may have put the position past the end, where a plain subtraction would wrap to a
  // huge number: with size 10 and position 12 this gives 0, so reading one byte throws.
  uint64_t remaining = _position < size ? size - _position : 0;
  if (remaining < count) {
    throw StreamErrors::prematureEndOfStream(Component, "_checkEOS");
  }
}

// Every read takes its bytes here: checked against what remains, then the
// position moved past them.
inline const uint8_t *StreamRawDecoder::_take(uint64_t count) {
  _checkEOS(count);
  const uint8_t *bytes = _blob->data() + _position;
  _position += count;
  return bytes;
}

template <class T> T StreamRawDecoder::get() {
  T value;
  // memcpy because the value may start at any address in the blob, aligned for T or not.
  std::memcpy(&value, _take(sizeof(T)), sizeof(T));
  return value;
}

template <class T> void StreamRawDecoder::getArray(T *values, uint64_t count) {
  // A count whose byte size overflows cannot fit in any blob.
  if (count > std::numeric_limits<uint64_t>::max() / sizeof(T)) {
    // For 8-byte elements a count of 2^61 would wrap to 0 bytes and pass the check, so it stops
    // here with the same error as _checkEOS.
    throw StreamErrors::prematureEndOfStream(Component, "_checkEOS");
  }
  // The whole array is checked before any copying, so a failure leaves both values and _position
  // untouched.
  const uint8_t *in = _take(count * sizeof(T));
  if (count > 0) {
    std::memmove(values, in, count * sizeof(T));
  }
}

bool StreamRawDecoder::readBool() { return get<uint8_t>() != 0; }
uint8_t StreamRawDecoder::readUInt8() { return get<uint8_t>(); }
uint16_t StreamRawDecoder::readUInt16() { return get<uint16_t>(); }
uint32_t StreamRawDecoder::readUInt32() { return get<uint32_t>(); }
uint64_t StreamRawDecoder::readUInt64() { return get<uint64_t>(); }
int8_t StreamRawDecoder::readInt8() { return get<int8_t>(); }
int16_t StreamRawDecoder::readInt16() { return get<int16_t>(); }
int32_t StreamRawDecoder::readInt32() { return get<int32_t>(); }
int64_t StreamRawDecoder::readInt64() { return get<int64_t>(); }
float StreamRawDecoder::readFloat() { return get<float>(); }
double StreamRawDecoder::readDouble() { return get<double>(); }

BlobId StreamRawDecoder::readBlobId() {
  BlobId::Bytes bytes;
  read(bytes.data(), bytes.size());
  return BlobId(bytes);
}

CommitId StreamRawDecoder::readCommitId() {
  CommitId::Bytes bytes;
  read(bytes.data(), bytes.size());
  return CommitId(bytes);
}

UUId StreamRawDecoder::readUUId() {
  UUId::Bytes bytes;
  read(bytes.data(), bytes.size());
  return UUId(bytes);
}

std::string StreamRawDecoder::readString() {
  // The length is consumed first; if the body is then too short, the position stays just after the
  // length.
  uint64_t length = readUInt64();
  return std::string(reinterpret_cast<const char *>(_take(length)), length);
}

Blob StreamRawDecoder::readBlob() {
  uint64_t length = readUInt64();
  return Blob(_take(length), length);
}

void StreamRawDecoder::readUInt8s(uint8_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readUInt16s(uint16_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readUInt32s(uint32_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readUInt64s(uint64_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readInt8s(int8_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readInt16s(int16_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readInt32s(int32_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readInt64s(int64_t *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readFloats(float *values, uint64_t count) { getArray(values, count); }
void StreamRawDecoder::readDoubles(double *values, uint64_t count) { getArray(values, count); }

void StreamRawDecoder::read(uint8_t *bytes, uint64_t count) {
  const uint8_t *in = _take(count);
  if (count > 0) {
    std::memmove(bytes, in, count);
  }
}

// Copies nothing: the pointer leads into the blob's own memory and is good only as long as that
// memory is.
const uint8_t *StreamRawDecoder::readInPlace(uint64_t count) { return _take(count); }

const Blob &StreamRawDecoder::blob() const { return *_blob; }
bool StreamRawDecoder::hasMore() const { return _position < _blob->size(); }
uint64_t StreamRawDecoder::offset() const { return _position; }
void StreamRawDecoder::setOffset(uint64_t offset) { _position = offset; }
void StreamRawDecoder::rewind() { _position = 0; }

} // namespace Tavik
