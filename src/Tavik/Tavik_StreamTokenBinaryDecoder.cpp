/*
 * Reads values that each carry a leading token byte naming their kind, and refuses a value whose
 * token differs from the one the called method wants. The typed reads go through expect, which
 * consumes and checks the token, and then let the wrapped StreamBinaryDecoder read the payload;
 * array reads go through getArray, which checks a longer header first. The only state is the inner
 * decoder's position, so reads must come in the order in which the values were written.
 */
#include "Tavik_StreamTokenBinaryDecoder.h"

#include "Tavik_GeneralErrors.h"
#include "Tavik_StreamElements.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamToken.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {

const std::string kComponent = "Tavik.StreamTokenBinaryDecoder";
const std::string kSource = "src/Tavik/Tavik_StreamTokenBinaryDecoder";

// The enumerator's number is the byte in the stream, so renumbering StreamToken would make
// existing data unreadable.
constexpr uint8_t token(StreamToken t) { return static_cast<uint8_t>(t); }

} // namespace

StreamTokenBinaryDecoder::StreamTokenBinaryDecoder(Token,
                                                   std::shared_ptr<StreamBinaryDecoder> inner)
    : _decoder(std::move(inner)) {}

std::string StreamTokenBinaryDecoder::codecName() const { return "StreamTokenBinary"; }

// Consumes one byte and returns only if it is the expected token. On a mismatch the byte stays
// consumed, so a caller who wants to try another kind must save offset() first and go back with
// setOffset().
void StreamTokenBinaryDecoder::expect(const char *operation, uint8_t expected) {
  uint8_t got = 0;
  try {
    // Asks the inner decoder, not this class's own readUInt8, which would call expect again
    // without end.
    got = _decoder->readUInt8();
  } catch (const Error &) {
    // Replaces the inner decoder's error, so that the caller sees this component and the name of
    // the read that failed.
    throw StreamErrors::prematureEndOfStream(kComponent, operation);
  }
  // Comes before the casts below, so that only bytes within the token range are turned into a
  // StreamToken and named. Unused itself passes here, but is then refused as unexpected, since no
  // read in this class expects it.
  if (got > token(StreamToken::Unused)) {
    throw StreamErrors::unknownToken(kComponent, got, operation);
  }
  if (got != expected) {
    throw StreamErrors::unexpectedToken(
        kComponent, StringHelper::str(static_cast<StreamToken>(got)),
        StringHelper::str(static_cast<StreamToken>(expected)), operation);
  }
}

// The stored count only confirms the count the caller knows; on a mismatch
// nothing is read into the caller's buffer.
template <class T>
void StreamTokenBinaryDecoder::getArray(const char *operation, uint8_t element, T *values,
                                        uint64_t size) {
  // The header is the Array token, the element's token and the count; the elements follow without
  // tokens of their own. The element argument is not tied to T by the compiler, so each caller
  // must pass the token that matches its pointer type.
  expect(operation, token(StreamToken::Array));
  expect(operation, element);
  // This class's own readUInt64, so the count has a UInt64 token too, and a wrong token here is
  // reported under "readUInt64" and not under the array's operation.
  uint64_t count = readUInt64();
  if (count != size) {
    throw GeneralErrors::assertion(kComponent, "count == size", kSource, __LINE__);
  }
  StreamElements::read(*_decoder, values, size);
}

// Shows the pattern of the single-value reads below: check the token, then read the payload.
// Errors in the payload come from the inner decoder as they are; only token errors carry this
// class's component.
bool StreamTokenBinaryDecoder::readBool() {
  expect("readBool", token(StreamToken::Bool));
  return _decoder->readBool();
}

uint8_t StreamTokenBinaryDecoder::readUInt8() {
  expect("readUInt8", token(StreamToken::UInt8));
  return _decoder->readUInt8();
}

uint16_t StreamTokenBinaryDecoder::readUInt16() {
  expect("readUInt16", token(StreamToken::UInt16));
  return _decoder->readUInt16();
}

uint32_t StreamTokenBinaryDecoder::readUInt32() {
  expect("readUInt32", token(StreamToken::UInt32));
  return _decoder->readUInt32();
}

// Also reads the counts for getArray, so a change here changes the array layout as well.
uint64_t StreamTokenBinaryDecoder::readUInt64() {
  expect("readUInt64", token(StreamToken::UInt64));
  return _decoder->readUInt64();
}

int8_t StreamTokenBinaryDecoder::readInt8() {
  expect("readInt8", token(StreamToken::Int8));
  return _decoder->readInt8();
}

int16_t StreamTokenBinaryDecoder::readInt16() {
  expect("readInt16", token(StreamToken::Int16));
  return _decoder->readInt16();
}

int32_t StreamTokenBinaryDecoder::readInt32() {
  expect("readInt32", token(StreamToken::Int32));
  return _decoder->readInt32();
}

int64_t StreamTokenBinaryDecoder::readInt64() {
  expect("readInt64", token(StreamToken::Int64));
  return _decoder->readInt64();
}

float StreamTokenBinaryDecoder::readFloat() {
  expect("readFloat", token(StreamToken::Float));
  return _decoder->readFloat();
}

double StreamTokenBinaryDecoder::readDouble() {
  expect("readDouble", token(StreamToken::Double));
  return _decoder->readDouble();
}

BlobId StreamTokenBinaryDecoder::readBlobId() {
  expect("readBlobId", token(StreamToken::BlobId));
  return _decoder->readBlobId();
}

CommitId StreamTokenBinaryDecoder::readCommitId() {
  expect("readCommitId", token(StreamToken::CommitId));
  return _decoder->readCommitId();
}

UUId StreamTokenBinaryDecoder::readUUId() {
  expect("readUUId", token(StreamToken::UUId));
  return _decoder->readUUId();
}

// One token covers the whole string; how its length is stored is left to the inner decoder, which
// knows no tokens.
std::string StreamTokenBinaryDecoder::readString() {
  expect("readString", token(StreamToken::String));
  return _decoder->readString();
}

Blob StreamTokenBinaryDecoder::readBlob() {
  expect("readBlob", token(StreamToken::Blob));
  return _decoder->readBlob();
}

// The element token is the same one a single value has; the Array token before it is what keeps an
// array of one from passing for a lone value.
void StreamTokenBinaryDecoder::readUInt8s(uint8_t *values, uint64_t count) {
  getArray("readUInt8s", token(StreamToken::UInt8), values, count);
}
void StreamTokenBinaryDecoder::readUInt16s(uint16_t *values, uint64_t count) {
  getArray("readUInt16s", token(StreamToken::UInt16), values, count);
}
void StreamTokenBinaryDecoder::readUInt32s(uint32_t *values, uint64_t count) {
  getArray("readUInt32s", token(StreamToken::UInt32), values, count);
}
void StreamTokenBinaryDecoder::readUInt64s(uint64_t *values, uint64_t count) {
  getArray("readUInt64s", token(StreamToken::UInt64), values, count);
}
void StreamTokenBinaryDecoder::readInt8s(int8_t *values, uint64_t count) {
  getArray("readInt8s", token(StreamToken::Int8), values, count);
}
void StreamTokenBinaryDecoder::readInt16s(int16_t *values, uint64_t count) {
  getArray("readInt16s", token(StreamToken::Int16), values, count);
}
void StreamTokenBinaryDecoder::readInt32s(int32_t *values, uint64_t count) {
  getArray("readInt32s", token(StreamToken::Int32), values, count);
}
void StreamTokenBinaryDecoder::readInt64s(int64_t *values, uint64_t count) {
  getArray("readInt64s", token(StreamToken::Int64), values, count);
}
void StreamTokenBinaryDecoder::readFloats(float *values, uint64_t count) {
  getArray("readFloats", token(StreamToken::Float), values, count);
}
void StreamTokenBinaryDecoder::readDoubles(double *values, uint64_t count) {
  getArray("readDoubles", token(StreamToken::Double), values, count);
}

// Takes raw bytes with no token check, so any tokens in that stretch land in the caller's buffer
// and the caller must know where it ends.
void StreamTokenBinaryDecoder::read(uint8_t *bytes, uint64_t count) {
  _decoder->read(bytes, count);
}

std::shared_ptr<StreamTokenBinaryDecoder> StreamTokenBinaryDecoder::make(const Blob &blob) {
  return std::make_shared<StreamTokenBinaryDecoder>(Token{}, StreamBinaryDecoder::make(blob));
}

const Blob &StreamTokenBinaryDecoder::blob() const { return _decoder->blob(); }
bool StreamTokenBinaryDecoder::hasMore() const { return _decoder->hasMore(); }
uint64_t StreamTokenBinaryDecoder::offset() const { return _decoder->offset(); }
// The offset should be the start of a token: from the middle of a value, the next typed read would
// take a payload byte for a token.
void StreamTokenBinaryDecoder::setOffset(uint64_t offset) { _decoder->setOffset(offset); }
void StreamTokenBinaryDecoder::rewind() { _decoder->rewind(); }

} // namespace Tavik
