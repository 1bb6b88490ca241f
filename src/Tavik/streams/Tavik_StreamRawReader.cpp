/*
 * Reads the same raw layout as StreamRawDecoder, but pulls the bytes from a StreamRawReading
 * instead of a Blob in memory. It keeps no position and does not check what remains: the source
 * does both and raises the error when it runs short. Scalars and arrays are filled in place by the
 * source, while strings and blobs take their length first. Only an array whose byte size overflows
 * is refused here.
 */
#include "Tavik_StreamRawReader.h"

#include "Tavik_StreamBytes.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_UUId.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tavik {

const std::string StreamRawReader::Component = "Tavik.StreamRawReader";

namespace {

// The byte size of an array; a count whose size overflows names more bytes
// than any source holds.
template <class T> uint64_t arrayBytes(uint64_t count) {
  // With 4-byte elements a count of 2^62 would multiply to 2^64 and wrap to 0, and the source
  // would be asked for nothing.
  if (count > std::numeric_limits<uint64_t>::max() / sizeof(T)) {
    throw StreamErrors::prematureEndOfStream(StreamRawReader::Component, "read");
  }
  return count * sizeof(T);
}

} // namespace

// The shared pointer keeps the source alive as long as the reader; anyone else who reads from that
// source moves the place where this reader goes on.
StreamRawReader::StreamRawReader(Token, std::shared_ptr<StreamRawReading> source)
    : _source(std::move(source)) {}

std::shared_ptr<StreamRawReader> StreamRawReader::make(std::shared_ptr<StreamRawReading> source) {
  return std::make_shared<StreamRawReader>(Token{}, std::move(source));
}

std::string StreamRawReader::codecName() const { return "StreamRaw"; }

std::shared_ptr<StreamCodecInstancing> StreamRawReader::codec() const { return StreamRawCodec::Instance(); }

template <class T> T StreamRawReader::get() {
  T value;
  // The source writes straight over the value's own bytes, so they are taken in host order with no
  // swap.
  _source->read(reinterpret_cast<uint8_t *>(&value), sizeof(T));
  return value;
}

// Read as a byte and then compared, so any nonzero byte gives true and no odd bit pattern lands in
// a bool.
bool StreamRawReader::readBool() { return get<uint8_t>() != 0; }
uint8_t StreamRawReader::readUInt8() { return get<uint8_t>(); }
uint16_t StreamRawReader::readUInt16() { return get<uint16_t>(); }
uint32_t StreamRawReader::readUInt32() { return get<uint32_t>(); }
uint64_t StreamRawReader::readUInt64() { return get<uint64_t>(); }
int8_t StreamRawReader::readInt8() { return get<int8_t>(); }
int16_t StreamRawReader::readInt16() { return get<int16_t>(); }
int32_t StreamRawReader::readInt32() { return get<int32_t>(); }
int64_t StreamRawReader::readInt64() { return get<int64_t>(); }
float StreamRawReader::readFloat() { return get<float>(); }
double StreamRawReader::readDouble() { return get<double>(); }

BlobId StreamRawReader::readBlobId() {
  BlobId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return BlobId(bytes);
}

CommitId StreamRawReader::readCommitId() {
  CommitId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return CommitId(bytes);
}

UUId StreamRawReader::readUUId() {
  UUId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return UUId(bytes);
}

std::string StreamRawReader::readString() {
  // A StreamRawReading cannot say how many bytes it holds, so the length goes to readChunked as it
  // was read, and a shortfall shows only while the body is taken.
  return StreamBytes::readChunked<std::string>(*_source, readUInt64());
}

Blob StreamRawReader::readBlob() { return StreamBytes::readChunked<Blob>(*_source, readUInt64()); }

void StreamRawReader::readUInt8s(uint8_t *values, uint64_t count) {
  // count is in elements; arrayBytes turns it into bytes before the source is called, so an
  // overflowing count consumes nothing. With StreamReaderFile as the source, an array cut short
  // leaves the bytes that did arrive in values.
  _source->read(values, arrayBytes<uint8_t>(count));
}
void StreamRawReader::readUInt16s(uint16_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<uint16_t>(count));
}
void StreamRawReader::readUInt32s(uint32_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<uint32_t>(count));
}
void StreamRawReader::readUInt64s(uint64_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<uint64_t>(count));
}
void StreamRawReader::readInt8s(int8_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<int8_t>(count));
}
void StreamRawReader::readInt16s(int16_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<int16_t>(count));
}
void StreamRawReader::readInt32s(int32_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<int32_t>(count));
}
void StreamRawReader::readInt64s(int64_t *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<int64_t>(count));
}
void StreamRawReader::readFloats(float *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<float>(count));
}
void StreamRawReader::readDoubles(double *values, uint64_t count) {
  _source->read(reinterpret_cast<uint8_t *>(values), arrayBytes<double>(count));
}

void StreamRawReader::read(uint8_t *bytes, uint64_t count) { _source->read(bytes, count); }

} // namespace Tavik
