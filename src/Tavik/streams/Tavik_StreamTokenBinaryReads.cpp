/*
 * Reads values that are each preceded by a byte telling their kind. A single-value read has expect
 * check that byte, then takes the value from the wrapped object. The bulk reads go through
 * getArray and beginArray, which check a header with the element kind and the count before any
 * element is read. Reads must therefore follow the kinds and order in which the values were
 * written.
 */
#include "Tavik_StreamTokenBinaryReads.h"

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamElements.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamToken.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {

constexpr uint8_t token(StreamToken t) { return static_cast<uint8_t>(t); }

// Recovers the name that array errors carry, since beginArray is given only the element kind:
// UInt16 gives readUInt16s, even when a caller used beginArray directly.
const char *arrayOperation(StreamToken element) {
  switch (element) {
  case StreamToken::UInt8: return "readUInt8s";
  case StreamToken::UInt16: return "readUInt16s";
  case StreamToken::UInt32: return "readUInt32s";
  case StreamToken::UInt64: return "readUInt64s";
  case StreamToken::Int8: return "readInt8s";
  case StreamToken::Int16: return "readInt16s";
  case StreamToken::Int32: return "readInt32s";
  case StreamToken::Int64: return "readInt64s";
  case StreamToken::Float: return "readFloats";
  case StreamToken::Double: return "readDoubles";
  default: return "beginArray";
  }
}

} // namespace

template <class I, class N> std::string StreamTokenBinaryReads<I, N>::codecName() const {
  return "StreamTokenBinary";
}

template <class I, class N>
std::shared_ptr<StreamCodecInstancing> StreamTokenBinaryReads<I, N>::codec() const {
  return StreamTokenBinaryCodec::Instance();
}

// Takes one byte and returns only if it is the expected token. A failed check does not put the
// byte back, so the same value cannot be tried again with another read.
template <class I, class N>
void StreamTokenBinaryReads<I, N>::expect(const char *operation, uint8_t expected) {
  uint8_t got = 0;
  try {
    // Only a failure to fetch the token becomes a premature end. If the stream ends inside the
    // value that follows, the wrapped object's own error passes through.
    got = _inner->readUInt8();
  } catch (const Error &) {
    throw StreamErrors::prematureEndOfStream(_component, operation);
  }
  // This comes before the casts below, so StringHelper::str gets no value above Unused. Unused
  // itself passes here and is reported as unexpected wherever another kind was asked for.
  if (got > token(StreamToken::Unused)) {
    throw StreamErrors::unknownToken(_component, got, operation);
  }
  if (got != expected) {
    throw StreamErrors::unexpectedToken(_component, StringHelper::str(static_cast<StreamToken>(got)),
                                        StringHelper::str(static_cast<StreamToken>(expected)), operation);
  }
}

// The stored count only confirms the count the caller knows; on a mismatch
// nothing is read into the caller's buffer.
template <class I, class N>
StreamReading &StreamTokenBinaryReads<I, N>::beginArray(StreamToken element, uint64_t count) {
  const char *operation = arrayOperation(element);
  // For readUInt16s, a lone UInt16 value fails at this check, and an array of Int16 at the next
  // one.
  expect(operation, token(StreamToken::Array));
  expect(operation, token(element));
  // The count has a UInt64 token of its own, so it is read with this class's readUInt64; a wrong
  // token there is reported under that name. By now the eleven header bytes are consumed, also on
  // a mismatch.
  if (readUInt64() != count) {
    throw GeneralErrors::assertion(_component, "count == size", _source, __LINE__);
  }
  // The elements have no tokens, so they must come from the wrapped object; this class's reads
  // would take element bytes for tokens.
  return *_inner;
}

// The element kind must match T; nothing here compares them, the callers below keep the pairing.
// For three uint16_t values, eleven header bytes are checked, then six bytes of elements are read.
template <class I, class N>
template <class T>
void StreamTokenBinaryReads<I, N>::getArray(StreamToken element, T *values, uint64_t size) {
  StreamElements::read(beginArray(element, size), values, size);
}

template <class I, class N> bool StreamTokenBinaryReads<I, N>::readBool() {
  expect("readBool", token(StreamToken::Bool));
  return _inner->readBool();
}

template <class I, class N> uint8_t StreamTokenBinaryReads<I, N>::readUInt8() {
  // The value takes two bytes of the stream: expect reads the first as the token, the next line
  // the second.
  expect("readUInt8", token(StreamToken::UInt8));
  return _inner->readUInt8();
}

template <class I, class N> uint16_t StreamTokenBinaryReads<I, N>::readUInt16() {
  expect("readUInt16", token(StreamToken::UInt16));
  return _inner->readUInt16();
}

template <class I, class N> uint32_t StreamTokenBinaryReads<I, N>::readUInt32() {
  expect("readUInt32", token(StreamToken::UInt32));
  return _inner->readUInt32();
}

template <class I, class N> uint64_t StreamTokenBinaryReads<I, N>::readUInt64() {
  expect("readUInt64", token(StreamToken::UInt64));
  return _inner->readUInt64();
}

template <class I, class N> int8_t StreamTokenBinaryReads<I, N>::readInt8() {
  expect("readInt8", token(StreamToken::Int8));
  return _inner->readInt8();
}

template <class I, class N> int16_t StreamTokenBinaryReads<I, N>::readInt16() {
  expect("readInt16", token(StreamToken::Int16));
  return _inner->readInt16();
}

template <class I, class N> int32_t StreamTokenBinaryReads<I, N>::readInt32() {
  expect("readInt32", token(StreamToken::Int32));
  return _inner->readInt32();
}

template <class I, class N> int64_t StreamTokenBinaryReads<I, N>::readInt64() {
  expect("readInt64", token(StreamToken::Int64));
  return _inner->readInt64();
}

template <class I, class N> float StreamTokenBinaryReads<I, N>::readFloat() {
  expect("readFloat", token(StreamToken::Float));
  return _inner->readFloat();
}

template <class I, class N> double StreamTokenBinaryReads<I, N>::readDouble() {
  expect("readDouble", token(StreamToken::Double));
  return _inner->readDouble();
}

template <class I, class N> BlobId StreamTokenBinaryReads<I, N>::readBlobId() {
  expect("readBlobId", token(StreamToken::BlobId));
  return _inner->readBlobId();
}

template <class I, class N> CommitId StreamTokenBinaryReads<I, N>::readCommitId() {
  expect("readCommitId", token(StreamToken::CommitId));
  return _inner->readCommitId();
}

template <class I, class N> UUId StreamTokenBinaryReads<I, N>::readUUId() {
  expect("readUUId", token(StreamToken::UUId));
  return _inner->readUUId();
}

// One token covers the whole string. Its length is left to the wrapped object and has no token,
// unlike an array's count.
template <class I, class N> std::string StreamTokenBinaryReads<I, N>::readString() {
  expect("readString", token(StreamToken::String));
  return _inner->readString();
}

template <class I, class N> Blob StreamTokenBinaryReads<I, N>::readBlob() {
  expect("readBlob", token(StreamToken::Blob));
  return _inner->readBlob();
}

template <class I, class N> void StreamTokenBinaryReads<I, N>::readUInt8s(uint8_t *values, uint64_t count) {
  getArray(StreamToken::UInt8, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readUInt16s(uint16_t *values, uint64_t count) {
  getArray(StreamToken::UInt16, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readUInt32s(uint32_t *values, uint64_t count) {
  getArray(StreamToken::UInt32, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readUInt64s(uint64_t *values, uint64_t count) {
  getArray(StreamToken::UInt64, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readInt8s(int8_t *values, uint64_t count) {
  getArray(StreamToken::Int8, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readInt16s(int16_t *values, uint64_t count) {
  getArray(StreamToken::Int16, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readInt32s(int32_t *values, uint64_t count) {
  getArray(StreamToken::Int32, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readInt64s(int64_t *values, uint64_t count) {
  getArray(StreamToken::Int64, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readFloats(float *values, uint64_t count) {
  getArray(StreamToken::Float, values, count);
}
template <class I, class N> void StreamTokenBinaryReads<I, N>::readDoubles(double *values, uint64_t count) {
  getArray(StreamToken::Double, values, count);
}

// Checks neither token nor count, so it cannot stand in for readUInt8s, whose bytes have an array
// header in front.
template <class I, class N> void StreamTokenBinaryReads<I, N>::read(uint8_t *bytes, uint64_t count) {
  _inner->read(bytes, count);
}

// The template bodies are in this .cpp, so another pair of Interface and Inner needs its own
// instantiation here to link.
template class StreamTokenBinaryReads<StreamDecoding, StreamBinaryDecoder>;
template class StreamTokenBinaryReads<StreamReading, StreamBinaryReader>;

} // namespace Tavik
