/*
 * Decodes values from a byte source as they are asked for, without looking ahead or keeping a
 * position of its own. Numbers pass through get, which fetches exactly their width and then
 * applies the byte order. Identifiers and raw bytes go straight from the source and skip that
 * step. Strings and blobs read a length first and hand it to a chunked read. Values must therefore
 * be asked for in the order they were written.
 */
#include "Tavik_StreamBinaryReader.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_UUId.h"

#include <algorithm>

namespace Tavik {

// The reader shares ownership of the source, which must not be null. Another holder that reads
// from the same source also shifts where the next value here begins.
StreamBinaryReader::StreamBinaryReader(Token, std::shared_ptr<StreamRawReading> source, bool swap)
    : _source(std::move(source)), _swap(swap) {}

std::shared_ptr<StreamBinaryReader> StreamBinaryReader::make(std::shared_ptr<StreamRawReading> source) {
  return std::make_shared<StreamBinaryReader>(Token{}, std::move(source), false);
}

std::string StreamBinaryReader::codecName() const { return "StreamBinary"; }

std::shared_ptr<StreamCodecInstancing> StreamBinaryReader::codec() const {
  return StreamBinaryCodec::Instance();
}

// The width of T decides how many bytes leave the source, so asking for the wrong type misaligns
// the reads that follow. If the source throws, no value is returned.
template <class T> T StreamBinaryReader::get() {
  uint8_t bytes[sizeof(T)];
  _source->read(bytes, sizeof(T));
  return ByteOrder::loadHost<T>(bytes, _swap);
}

// Reads one element at a time, so a source error at element i leaves the elements before it stored
// and their bytes consumed. A count of 0 does not touch the source.
template <class T> void StreamBinaryReader::getArray(T *values, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    values[i] = get<T>();
  }
}

// Reads the byte as a number and compares it with 0, so a byte of 2 also gives true.
bool StreamBinaryReader::readBool() { return get<uint8_t>() != 0; }
uint8_t StreamBinaryReader::readUInt8() { return get<uint8_t>(); }
uint16_t StreamBinaryReader::readUInt16() { return get<uint16_t>(); }
uint32_t StreamBinaryReader::readUInt32() { return get<uint32_t>(); }
uint64_t StreamBinaryReader::readUInt64() { return get<uint64_t>(); }
int8_t StreamBinaryReader::readInt8() { return get<int8_t>(); }
int16_t StreamBinaryReader::readInt16() { return get<int16_t>(); }
int32_t StreamBinaryReader::readInt32() { return get<int32_t>(); }
int64_t StreamBinaryReader::readInt64() { return get<int64_t>(); }
float StreamBinaryReader::readFloat() { return get<float>(); }
double StreamBinaryReader::readDouble() { return get<double>(); }

// The local array is filled completely before the id is built from it, and the swap flag plays no
// part.
BlobId StreamBinaryReader::readBlobId() {
  BlobId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return BlobId(bytes);
}

CommitId StreamBinaryReader::readCommitId() {
  CommitId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return CommitId(bytes);
}

UUId StreamBinaryReader::readUUId() {
  UUId::Bytes bytes;
  _source->read(bytes.data(), bytes.size());
  return UUId(bytes);
}

std::string StreamBinaryReader::readString() {
  // The length argument is evaluated before readChunked starts, so its 8 bytes are off the source
  // before the text is read. "abc" takes 8 + 3 = 11 bytes.
  return StreamBytes::readChunked<std::string>(*_source, readUInt64());
}

Blob StreamBinaryReader::readBlob() { return StreamBytes::readChunked<Blob>(*_source, readUInt64()); }

void StreamBinaryReader::readUInt8s(uint8_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readUInt16s(uint16_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readUInt32s(uint32_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readUInt64s(uint64_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readInt8s(int8_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readInt16s(int16_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readInt32s(int32_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readInt64s(int64_t *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readFloats(float *values, uint64_t count) { getArray(values, count); }
void StreamBinaryReader::readDoubles(double *values, uint64_t count) { getArray(values, count); }

void StreamBinaryReader::read(uint8_t *bytes, uint64_t count) { _source->read(bytes, count); }

} // namespace Tavik
