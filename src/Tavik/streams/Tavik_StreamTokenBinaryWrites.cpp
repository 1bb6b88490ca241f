/*
 * Writes each value as a token byte for its kind followed by the value in the wrapped object's
 * plain binary form. Single writes go through putToken; bulk writes go through putArray and
 * beginArray, which put one header in front of all the elements. The same code serves an encoder,
 * which can be ended, and a writer, which cannot. StreamTokenBinaryReads expects exactly this
 * order of bytes.
 */
#include "Tavik_StreamTokenBinaryWrites.h"

#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamElements.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamErrors.h"

#include <type_traits>

namespace Tavik {

template <class I, class N> std::string StreamTokenBinaryWrites<I, N>::codecName() const {
  return "StreamTokenBinary";
}

// The ended check comes before the token, so a refused write leaves no stray token behind, and the
// error carries this class's component and the public write's name.
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::putToken(const char *operation, StreamToken token) {
  // The condition is settled at compile time: for the writer the branch is discarded, so its Inner
  // needs no isEnded.
  if constexpr (std::is_base_of_v<StreamEncoding, I>) {
    if (_inner->isEnded()) {
      throw StreamErrors::isEnded(_component, operation);
    }
  }
  _inner->writeUInt8(static_cast<uint8_t>(token));
}

// The count goes through this codec's own writeUInt64, so an encoder checks
// its ended state once more, under that write's name.
template <class I, class N>
StreamWriting &StreamTokenBinaryWrites<I, N>::beginArray(const char *operation, StreamToken element,
                                                         uint64_t count) {
  putToken(operation, StreamToken::Array);
  // Goes to the wrapped object because the element kind is a bare byte; this class's writeUInt8
  // would put a UInt8 token in front of it. The ended check has already been made for the Array
  // token.
  _inner->writeUInt8(static_cast<uint8_t>(element));
  writeUInt64(count);
  return *_inner;
}

// The header is complete before the first element goes out, since beginArray runs to supply the
// stream argument. Two uint16_t values give 11 + 4 = 15 bytes; a count of zero still writes the
// eleven header bytes. The element kind must match T, which the callers below see to, as nothing
// here compares them.
template <class I, class N>
template <class T>
void StreamTokenBinaryWrites<I, N>::putArray(const char *operation, StreamToken element, const T *values,
                                             uint64_t count) {
  StreamElements::write(beginArray(operation, element, count), values, count);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeBool(bool value) {
  putToken("writeBool", StreamToken::Bool);
  _inner->writeBool(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeUInt8(uint8_t value) {
  // The token and the value both go through the wrapped writeUInt8, so the value 5 becomes two
  // bytes: the UInt8 token, then 5.
  putToken("writeUInt8", StreamToken::UInt8);
  _inner->writeUInt8(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeUInt16(uint16_t value) {
  putToken("writeUInt16", StreamToken::UInt16);
  _inner->writeUInt16(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeUInt32(uint32_t value) {
  putToken("writeUInt32", StreamToken::UInt32);
  _inner->writeUInt32(value);
}

// Also writes the count of each array, by way of beginArray. A change to its form changes every
// array header, and with it the eleven bytes that the sizer assumes and the count check in the
// reads.
template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeUInt64(uint64_t value) {
  putToken("writeUInt64", StreamToken::UInt64);
  _inner->writeUInt64(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeInt8(int8_t value) {
  putToken("writeInt8", StreamToken::Int8);
  _inner->writeInt8(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeInt16(int16_t value) {
  putToken("writeInt16", StreamToken::Int16);
  _inner->writeInt16(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeInt32(int32_t value) {
  putToken("writeInt32", StreamToken::Int32);
  _inner->writeInt32(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeInt64(int64_t value) {
  putToken("writeInt64", StreamToken::Int64);
  _inner->writeInt64(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeFloat(float value) {
  putToken("writeFloat", StreamToken::Float);
  _inner->writeFloat(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeDouble(double value) {
  putToken("writeDouble", StreamToken::Double);
  _inner->writeDouble(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeBlobId(const BlobId &value) {
  putToken("writeBlobId", StreamToken::BlobId);
  _inner->writeBlobId(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeCommitId(const CommitId &value) {
  putToken("writeCommitId", StreamToken::CommitId);
  _inner->writeCommitId(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeUUId(const UUId &value) {
  putToken("writeUUId", StreamToken::UUId);
  _inner->writeUUId(value);
}

// A single token stands for the whole string; how its length is stored is up to the wrapped
// object, and no token is added for it.
template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeString(const std::string &value) {
  putToken("writeString", StreamToken::String);
  _inner->writeString(value);
}

template <class I, class N> void StreamTokenBinaryWrites<I, N>::writeBlob(const Blob &value) {
  putToken("writeBlob", StreamToken::Blob);
  _inner->writeBlob(value);
}

// The bulk writes differ only in name, kind and element type. The name is what an ended encoder's
// error reports, and the kind is what the matching bulk read checks.
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8s", StreamToken::UInt8, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16s", StreamToken::UInt16, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32s", StreamToken::UInt32, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64s", StreamToken::UInt64, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8s", StreamToken::Int8, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16s", StreamToken::Int16, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32s", StreamToken::Int32, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64s", StreamToken::Int64, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloats", StreamToken::Float, values, count);
}
template <class I, class N>
void StreamTokenBinaryWrites<I, N>::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDoubles", StreamToken::Double, values, count);
}

// The encoder and the writer link against these two instantiations, as the template bodies are
// visible only in this .cpp.
template class StreamTokenBinaryWrites<StreamEncoding, StreamBinaryEncoder>;
template class StreamTokenBinaryWrites<StreamWriting, StreamBinaryWriter>;

} // namespace Tavik
