/*
 * Reads numbers, ids, strings and blobs one after another from a blob that the decoder points to
 * but does not own. Reads of single values, strings and byte runs pass through takeInPlace, which
 * checks the remaining length and moves the shared position; getArray first works out how many
 * elements fit. Strings and blobs are stored as a 64-bit length followed by that many bytes, while
 * ids have a fixed size and no length. A failed check raises an error that names the read.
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

// Keeps only the blob's address, so the caller's blob must outlive the decoder.
StreamBinaryDecoder::StreamBinaryDecoder(Token, bool swap, const Blob &blob) : _swap(swap), _blob(&blob) {}

// Passes false for swap, so getArray leaves the copied bytes in the order they have in the blob.
std::shared_ptr<StreamBinaryDecoder> StreamBinaryDecoder::make(const Blob &blob) {
  return std::make_shared<StreamBinaryDecoder>(Token{}, false, blob);
}

std::string StreamBinaryDecoder::codecName() const { return "StreamBinary"; }

std::shared_ptr<StreamCodecInstancing> StreamBinaryDecoder::codec() const {
  return StreamBinaryCodec::Instance();
}

// Gives 0 at or past the end, so the unsigned subtraction cannot wrap to a huge count.
uint64_t StreamBinaryDecoder::remaining() const {
  uint64_t size = _blob->size();
  return _position < size ? size - _position : 0;
}

// Every read takes its bytes here: checked against what remains, then the
// position moved past them.
inline const uint8_t *StreamBinaryDecoder::takeInPlace(const char *operation, uint64_t count) {
  if (remaining() < count) {
    throw StreamErrors::prematureEndOfStream(Component, operation);
  }
  const uint8_t *bytes = _blob->data() + _position;
  _position += count;
  return bytes;
}

void StreamBinaryDecoder::take(const char *operation, uint8_t *bytes, uint64_t count) {
  const uint8_t *in = takeInPlace(operation, count);
  // With a count of 0 either pointer may be null, which memmove does not allow even for 0 bytes.
  if (count > 0) {
    std::memmove(bytes, in, count);
  }
}

// A number straight out of the blob: a fixed-size load, no copy call.
template <class T> T StreamBinaryDecoder::get(const char *operation) {
  return ByteOrder::loadHost<T>(takeInPlace(operation, sizeof(T)), _swap);
}

// The same result as one single read per element: the elements that fit are
// stored and consumed, then the first missing one fails under the single
// read's name.
template <class T> void StreamBinaryDecoder::getArray(const char *operation, T *values, uint64_t count) {
  // Dividing what remains, rather than multiplying count, keeps a huge count from overflowing.
  // With 10 bytes left and 4 uint32_t wanted, fit is 2: 8 bytes are consumed, two values are
  // stored, then the error is raised with 2 bytes still unread.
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

// Any byte other than 0 reads as true, not just the 1 that the encoder writes.
bool StreamBinaryDecoder::readBool() { return get<uint8_t>("readBool") != 0; }
uint8_t StreamBinaryDecoder::readUInt8() { return get<uint8_t>("readUInt8"); }
uint16_t StreamBinaryDecoder::readUInt16() { return get<uint16_t>("readUInt16"); }
uint32_t StreamBinaryDecoder::readUInt32() { return get<uint32_t>("readUInt32"); }
uint64_t StreamBinaryDecoder::readUInt64() { return get<uint64_t>("readUInt64"); }
int8_t StreamBinaryDecoder::readInt8() { return get<int8_t>("readInt8"); }
int16_t StreamBinaryDecoder::readInt16() { return get<int16_t>("readInt16"); }
int32_t StreamBinaryDecoder::readInt32() { return get<int32_t>("readInt32"); }
int64_t StreamBinaryDecoder::readInt64() { return get<int64_t>("readInt64"); }
float StreamBinaryDecoder::readFloat() { return get<float>("readFloat"); }
double StreamBinaryDecoder::readDouble() { return get<double>("readDouble"); }

// The id's bytes are taken as they stand, with no length in front and no swapping.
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

// A missing length fails as "readUInt64", missing text as "readString". In the second case the
// position stays behind the 8 length bytes. The length is checked before the string is built, so a
// corrupt one cannot cause a huge allocation.
std::string StreamBinaryDecoder::readString() {
  uint64_t length = readUInt64();
  return std::string(reinterpret_cast<const char *>(takeInPlace("readString", length)), length);
}

Blob StreamBinaryDecoder::readBlob() {
  uint64_t length = readUInt64();
  return Blob(takeInPlace("readBlob", length), length);
}

// The array reads pass the name of the single read, so an error says "readUInt8" and not
// "readUInt8s".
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

// Copies nothing: the caller gets a pointer into the blob and must not use it after the blob is
// gone. Errors carry the name "read", as for the copying form.
const uint8_t *StreamBinaryDecoder::readInPlace(uint64_t count) { return takeInPlace("read", count); }

const Blob &StreamBinaryDecoder::blob() const { return *_blob; }
bool StreamBinaryDecoder::hasMore() const { return _position < _blob->size(); }
uint64_t StreamBinaryDecoder::offset() const { return _position; }

// The end itself is refused, so an offset must name an existing byte; for a blob of 10 bytes, 9 is
// the last one accepted. A refused offset leaves the position unchanged.
void StreamBinaryDecoder::setOffset(uint64_t offset) {
  if (offset >= _blob->size()) {
    throw StreamErrors::prematureEndOfStream(Component, "setOffset");
  }
  _position = offset;
}

void StreamBinaryDecoder::rewind() { _position = 0; }

// Looks at the next byte without consuming it. There is no end check here, so hasMore must be true
// first.
uint8_t StreamBinaryDecoder::current() const { return (*_blob)[_position]; }

} // namespace Tavik
