/*
 * Writes each value as a token byte naming its kind followed by its plain binary form, so that
 * StreamTokenBinaryDecoder can check what it reads. The write methods refuse to run once encoding
 * has ended, then put the token and the payload into the wrapped StreamBinaryEncoder; array writes
 * share putArray. Buffer and ended state both live in that inner encoder, and endEncoding, isEnded
 * and reserve simply pass through to it.
 */
#include "Tavik_StreamTokenBinaryEncoder.h"

#include "Tavik_StreamElements.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamToken.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {

const std::string Component = "Tavik.StreamTokenBinaryEncoder";

// Gives the byte that goes into the stream; the decoder converts the same enumerators, so both
// sides must be built on the same numbering.
constexpr uint8_t token(StreamToken t) { return static_cast<uint8_t>(t); }

} // namespace

StreamTokenBinaryEncoder::StreamTokenBinaryEncoder(Token, std::shared_ptr<StreamBinaryEncoder> encoder)
    : _encoder(std::move(encoder)) {}

std::shared_ptr<StreamTokenBinaryEncoder> StreamTokenBinaryEncoder::make() {
  return std::make_shared<StreamTokenBinaryEncoder>(Token{}, StreamBinaryEncoder::make());
}

std::string StreamTokenBinaryEncoder::codecName() const { return "StreamTokenBinary"; }

// Asks the inner encoder instead of keeping a flag here, so the two cannot disagree. Raising the
// error at this level gives it this component and the name of the method the caller used.
void StreamTokenBinaryEncoder::checkOpen(const char *operation) const {
  if (_encoder->isEnded()) {
    throw StreamErrors::isEnded(Component, operation);
  }
}

template <class T>
void StreamTokenBinaryEncoder::putArray(const char *operation, uint8_t element, const T *values,
                                        uint64_t count) {
  // Checked before the first token, so that a refused call leaves no half-written header.
  checkOpen(operation);
  // Tokens go through the inner encoder, because this class's own writeUInt8 would put a UInt8
  // token in front of each of them.
  _encoder->writeUInt8(token(StreamToken::Array));
  _encoder->writeUInt8(element);
  // This class's own writeUInt64, which adds a UInt64 token to the count; getArray in the decoder
  // relies on that. An array of 1000 floats therefore has three tokens, Array, Float and UInt64,
  // where 1000 single writes would have 1000. An empty array still gets the whole header, with a
  // count of 0.
  writeUInt64(count);
  StreamElements::write(*_encoder, values, count);
}

// The single-value writes below keep this order of check, token and payload. The token has to come
// first, as the decoder decides by it whether to read the payload at all.
void StreamTokenBinaryEncoder::writeBool(bool value) {
  checkOpen("writeBool");
  _encoder->writeUInt8(token(StreamToken::Bool));
  _encoder->writeBool(value);
}

void StreamTokenBinaryEncoder::writeUInt8(uint8_t value) {
  checkOpen("writeUInt8");
  _encoder->writeUInt8(token(StreamToken::UInt8));
  _encoder->writeUInt8(value);
}

void StreamTokenBinaryEncoder::writeUInt16(uint16_t value) {
  checkOpen("writeUInt16");
  _encoder->writeUInt8(token(StreamToken::UInt16));
  _encoder->writeUInt16(value);
}

void StreamTokenBinaryEncoder::writeUInt32(uint32_t value) {
  checkOpen("writeUInt32");
  _encoder->writeUInt8(token(StreamToken::UInt32));
  _encoder->writeUInt32(value);
}

// putArray writes its counts through this method, so its layout is part of the array format too.
void StreamTokenBinaryEncoder::writeUInt64(uint64_t value) {
  checkOpen("writeUInt64");
  _encoder->writeUInt8(token(StreamToken::UInt64));
  _encoder->writeUInt64(value);
}

void StreamTokenBinaryEncoder::writeInt8(int8_t value) {
  checkOpen("writeInt8");
  _encoder->writeUInt8(token(StreamToken::Int8));
  _encoder->writeInt8(value);
}

void StreamTokenBinaryEncoder::writeInt16(int16_t value) {
  checkOpen("writeInt16");
  _encoder->writeUInt8(token(StreamToken::Int16));
  _encoder->writeInt16(value);
}

void StreamTokenBinaryEncoder::writeInt32(int32_t value) {
  checkOpen("writeInt32");
  _encoder->writeUInt8(token(StreamToken::Int32));
  _encoder->writeInt32(value);
}

void StreamTokenBinaryEncoder::writeInt64(int64_t value) {
  checkOpen("writeInt64");
  _encoder->writeUInt8(token(StreamToken::Int64));
  _encoder->writeInt64(value);
}

void StreamTokenBinaryEncoder::writeFloat(float value) {
  checkOpen("writeFloat");
  _encoder->writeUInt8(token(StreamToken::Float));
  _encoder->writeFloat(value);
}

void StreamTokenBinaryEncoder::writeDouble(double value) {
  checkOpen("writeDouble");
  _encoder->writeUInt8(token(StreamToken::Double));
  _encoder->writeDouble(value);
}

void StreamTokenBinaryEncoder::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  _encoder->writeUInt8(token(StreamToken::BlobId));
  _encoder->writeBlobId(value);
}

void StreamTokenBinaryEncoder::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  _encoder->writeUInt8(token(StreamToken::CommitId));
  _encoder->writeCommitId(value);
}

void StreamTokenBinaryEncoder::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _encoder->writeUInt8(token(StreamToken::UUId));
  _encoder->writeUUId(value);
}

// Only the string as a whole gets a token; its length and characters take the inner encoder's
// form, which the inner decoder reads back.
void StreamTokenBinaryEncoder::writeString(const std::string &value) {
  checkOpen("writeString");
  _encoder->writeUInt8(token(StreamToken::String));
  _encoder->writeString(value);
}

void StreamTokenBinaryEncoder::writeBlob(const Blob &value) {
  checkOpen("writeBlob");
  _encoder->writeUInt8(token(StreamToken::Blob));
  _encoder->writeBlob(value);
}

// The array writes differ only in the element token, which must be the one the decoder's method of
// the same element type passes to getArray.
void StreamTokenBinaryEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8s", token(StreamToken::UInt8), values, count);
}
void StreamTokenBinaryEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16s", token(StreamToken::UInt16), values, count);
}
void StreamTokenBinaryEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32s", token(StreamToken::UInt32), values, count);
}
void StreamTokenBinaryEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64s", token(StreamToken::UInt64), values, count);
}
void StreamTokenBinaryEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8s", token(StreamToken::Int8), values, count);
}
void StreamTokenBinaryEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16s", token(StreamToken::Int16), values, count);
}
void StreamTokenBinaryEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32s", token(StreamToken::Int32), values, count);
}
void StreamTokenBinaryEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64s", token(StreamToken::Int64), values, count);
}
void StreamTokenBinaryEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloats", token(StreamToken::Float), values, count);
}
void StreamTokenBinaryEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDoubles", token(StreamToken::Double), values, count);
}

// Makes no check of its own, so what a second call does is decided by the inner encoder, under
// that encoder's component name.
Blob StreamTokenBinaryEncoder::endEncoding() { return _encoder->endEncoding(); }

bool StreamTokenBinaryEncoder::isEnded() const { return _encoder->isEnded(); }

// The count is passed on unchanged, so an estimate should include the tokens: 100 single values
// need 100 bytes more than their payloads.
void StreamTokenBinaryEncoder::reserve(uint64_t count) { _encoder->reserve(count); }

} // namespace Tavik
