#include "Tavik_StreamTokenBinaryReader.h"

#include "Tavik_GeneralErrors.h"
#include "Tavik_StreamElements.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamToken.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {

const std::string kComponent = "Tavik.StreamTokenBinaryReader";
const std::string kSource = "src/Tavik/Tavik_StreamTokenBinaryReader";

constexpr uint8_t token(StreamToken t) { return static_cast<uint8_t>(t); }

} // namespace

StreamTokenBinaryReader::StreamTokenBinaryReader(Token, std::shared_ptr<StreamBinaryReader> inner)
    : _reader(std::move(inner)) {}

std::string StreamTokenBinaryReader::codecName() const { return "StreamTokenBinary"; }

void StreamTokenBinaryReader::expect(const char *operation, uint8_t expected) {
  uint8_t got = 0;
  try {
    got = _reader->readUInt8();
  } catch (const Error &) {
    throw StreamErrors::prematureEndOfStream(kComponent, operation);
  }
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
void StreamTokenBinaryReader::getArray(const char *operation, uint8_t element, T *values,
                                       uint64_t size) {
  expect(operation, token(StreamToken::Array));
  expect(operation, element);
  uint64_t count = readUInt64();
  if (count != size) {
    throw GeneralErrors::assertion(kComponent, "count == size", kSource, __LINE__);
  }
  StreamElements::read(*_reader, values, size);
}

bool StreamTokenBinaryReader::readBool() {
  expect("readBool", token(StreamToken::Bool));
  return _reader->readBool();
}

uint8_t StreamTokenBinaryReader::readUInt8() {
  expect("readUInt8", token(StreamToken::UInt8));
  return _reader->readUInt8();
}

uint16_t StreamTokenBinaryReader::readUInt16() {
  expect("readUInt16", token(StreamToken::UInt16));
  return _reader->readUInt16();
}

uint32_t StreamTokenBinaryReader::readUInt32() {
  expect("readUInt32", token(StreamToken::UInt32));
  return _reader->readUInt32();
}

uint64_t StreamTokenBinaryReader::readUInt64() {
  expect("readUInt64", token(StreamToken::UInt64));
  return _reader->readUInt64();
}

int8_t StreamTokenBinaryReader::readInt8() {
  expect("readInt8", token(StreamToken::Int8));
  return _reader->readInt8();
}

int16_t StreamTokenBinaryReader::readInt16() {
  expect("readInt16", token(StreamToken::Int16));
  return _reader->readInt16();
}

int32_t StreamTokenBinaryReader::readInt32() {
  expect("readInt32", token(StreamToken::Int32));
  return _reader->readInt32();
}

int64_t StreamTokenBinaryReader::readInt64() {
  expect("readInt64", token(StreamToken::Int64));
  return _reader->readInt64();
}

float StreamTokenBinaryReader::readFloat() {
  expect("readFloat", token(StreamToken::Float));
  return _reader->readFloat();
}

double StreamTokenBinaryReader::readDouble() {
  expect("readDouble", token(StreamToken::Double));
  return _reader->readDouble();
}

BlobId StreamTokenBinaryReader::readBlobId() {
  expect("readBlobId", token(StreamToken::BlobId));
  return _reader->readBlobId();
}

CommitId StreamTokenBinaryReader::readCommitId() {
  expect("readCommitId", token(StreamToken::CommitId));
  return _reader->readCommitId();
}

UUId StreamTokenBinaryReader::readUUId() {
  expect("readUUId", token(StreamToken::UUId));
  return _reader->readUUId();
}

std::string StreamTokenBinaryReader::readString() {
  expect("readString", token(StreamToken::String));
  return _reader->readString();
}

Blob StreamTokenBinaryReader::readBlob() {
  expect("readBlob", token(StreamToken::Blob));
  return _reader->readBlob();
}

void StreamTokenBinaryReader::readUInt8s(uint8_t *values, uint64_t count) {
  getArray("readUInt8s", token(StreamToken::UInt8), values, count);
}
void StreamTokenBinaryReader::readUInt16s(uint16_t *values, uint64_t count) {
  getArray("readUInt16s", token(StreamToken::UInt16), values, count);
}
void StreamTokenBinaryReader::readUInt32s(uint32_t *values, uint64_t count) {
  getArray("readUInt32s", token(StreamToken::UInt32), values, count);
}
void StreamTokenBinaryReader::readUInt64s(uint64_t *values, uint64_t count) {
  getArray("readUInt64s", token(StreamToken::UInt64), values, count);
}
void StreamTokenBinaryReader::readInt8s(int8_t *values, uint64_t count) {
  getArray("readInt8s", token(StreamToken::Int8), values, count);
}
void StreamTokenBinaryReader::readInt16s(int16_t *values, uint64_t count) {
  getArray("readInt16s", token(StreamToken::Int16), values, count);
}
void StreamTokenBinaryReader::readInt32s(int32_t *values, uint64_t count) {
  getArray("readInt32s", token(StreamToken::Int32), values, count);
}
void StreamTokenBinaryReader::readInt64s(int64_t *values, uint64_t count) {
  getArray("readInt64s", token(StreamToken::Int64), values, count);
}
void StreamTokenBinaryReader::readFloats(float *values, uint64_t count) {
  getArray("readFloats", token(StreamToken::Float), values, count);
}
void StreamTokenBinaryReader::readDoubles(double *values, uint64_t count) {
  getArray("readDoubles", token(StreamToken::Double), values, count);
}

void StreamTokenBinaryReader::read(uint8_t *bytes, uint64_t count) { _reader->read(bytes, count); }

std::shared_ptr<StreamTokenBinaryReader>
StreamTokenBinaryReader::make(std::shared_ptr<StreamRawReading> source) {
  return std::make_shared<StreamTokenBinaryReader>(Token{},
                                                   StreamBinaryReader::make(std::move(source)));
}

} // namespace Tavik
