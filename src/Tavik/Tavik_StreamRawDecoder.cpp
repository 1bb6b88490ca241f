/*
 * Reads values in sequence from a blob it points to but does not own, copying number bytes exactly
 * as they are stored. Each read first calls _checkEOS with the bytes it needs, then takes them and
 * moves the position, so a failed check consumes nothing. Strings and blobs are two such steps, a
 * 64-bit length and then the content. Premature-end errors name "_checkEOS" whichever read failed.
 */
#include "Tavik_StreamRawDecoder.h"

#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

#include <cstring>
#include <limits>

namespace Tavik {

const std::string StreamRawDecoder::Component = "Tavik.StreamRawDecoder";

namespace {}

// Only the address is kept, so the blob must outlive the decoder.
StreamRawDecoder::StreamRawDecoder(Token, const Blob &blob) : _blob(&blob) {}

std::shared_ptr<StreamRawDecoder> StreamRawDecoder::make(const Blob &blob) {
  return std::make_shared<StreamRawDecoder>(Token{}, blob);
}

std::string StreamRawDecoder::codecName() const { return "StreamRaw"; }

// setOffset may have put the position past the end, and the comparison then gives 0 instead of
// wrapping. With size 10 and position 12, nothing remains and a request for 1 byte fails.
void StreamRawDecoder::_checkEOS(uint64_t count) const {
  uint64_t size = _blob->size();
  uint64_t remaining = _position < size ? size - _position : 0;
  if (remaining < count) {
    throw StreamErrors::prematureEndOfStream(Component, "_checkEOS");
  }
}

// Copying into a local lets a number start at any offset, with no need for alignment.
template <class T> T StreamRawDecoder::get() {
  _checkEOS(sizeof(T));
  T value;
  _blob->copy(reinterpret_cast<uint8_t *>(&value), sizeof(T), _position);
  _position += sizeof(T);
  return value;
}

// All or nothing: if the whole array does not fit, no element is stored and the position stays.
// With 10 bytes left, a request for 4 uint32_t values needs 16 and fails without consuming the two
// that would fit.
template <class T> void StreamRawDecoder::getArray(T *values, uint64_t count) {
  // A count whose byte size overflows cannot fit in any blob.
  if (count > std::numeric_limits<uint64_t>::max() / sizeof(T)) {
    throw StreamErrors::prematureEndOfStream(Component, "_checkEOS");
  }
  _checkEOS(count * sizeof(T));
  _blob->copy(reinterpret_cast<uint8_t *>(values), count * sizeof(T), _position);
  _position += count * sizeof(T);
}

// Any byte other than 0 reads as true.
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

// The id has a fixed size, so no length precedes it; read does the check and the move.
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
  uint64_t length = readUInt64();
  // Checked before the string is built, so a corrupt length raises an error instead of reading
  // past the blob. The 8 length bytes are already consumed by then, and a caller that wants to
  // retry must set the offset back.
  _checkEOS(length);
  std::string text(reinterpret_cast<const char *>(_blob->data() + _position), length);
  _position += length;
  return text;
}

Blob StreamRawDecoder::readBlob() {
  uint64_t length = readUInt64();
  _checkEOS(length);
  Blob blob(_blob->data() + _position, length);
  _position += length;
  return blob;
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
  _checkEOS(count);
  _blob->copy(bytes, count, _position);
  _position += count;
}

// Returns a pointer into the blob instead of a copy, so it must not be used after the blob is
// gone.
const uint8_t *StreamRawDecoder::readInPlace(uint64_t count) {
  _checkEOS(count);
  const uint8_t *bytes = _blob->data() + _position;
  _position += count;
  return bytes;
}

const Blob &StreamRawDecoder::blob() const { return *_blob; }
bool StreamRawDecoder::hasMore() const { return _position < _blob->size(); }
uint64_t StreamRawDecoder::offset() const { return _position; }
// Takes any offset without a check; one past the end shows up only when a later read asks for
// bytes, and hasMore is false until then.
void StreamRawDecoder::setOffset(uint64_t offset) { _position = offset; }
void StreamRawDecoder::rewind() { _position = 0; }

} // namespace Tavik
