#include "Tavik_StreamTokenBinaryWriter.h"

#include "Tavik_StreamElements.h"
#include "Tavik_StreamToken.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {
constexpr uint8_t token(StreamToken t) { return static_cast<uint8_t>(t); }
} // namespace

StreamTokenBinaryWriter::StreamTokenBinaryWriter(Token, std::shared_ptr<StreamBinaryWriter> writer)
    : _writer(std::move(writer)) {}

std::shared_ptr<StreamTokenBinaryWriter>
StreamTokenBinaryWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamTokenBinaryWriter>(Token{}, StreamBinaryWriter::make(std::move(sink)));
}

std::string StreamTokenBinaryWriter::codecName() const { return "StreamTokenBinary"; }

template <class T> void StreamTokenBinaryWriter::putArray(uint8_t element, const T *values, uint64_t count) {
  _writer->writeUInt8(token(StreamToken::Array));
  _writer->writeUInt8(element);
  writeUInt64(count);
  StreamElements::write(*_writer, values, count);
}

void StreamTokenBinaryWriter::writeBool(bool value) {
  _writer->writeUInt8(token(StreamToken::Bool));
  _writer->writeBool(value);
}

void StreamTokenBinaryWriter::writeUInt8(uint8_t value) {
  _writer->writeUInt8(token(StreamToken::UInt8));
  _writer->writeUInt8(value);
}

void StreamTokenBinaryWriter::writeUInt16(uint16_t value) {
  _writer->writeUInt8(token(StreamToken::UInt16));
  _writer->writeUInt16(value);
}

void StreamTokenBinaryWriter::writeUInt32(uint32_t value) {
  _writer->writeUInt8(token(StreamToken::UInt32));
  _writer->writeUInt32(value);
}

void StreamTokenBinaryWriter::writeUInt64(uint64_t value) {
  _writer->writeUInt8(token(StreamToken::UInt64));
  _writer->writeUInt64(value);
}

void StreamTokenBinaryWriter::writeInt8(int8_t value) {
  _writer->writeUInt8(token(StreamToken::Int8));
  _writer->writeInt8(value);
}

void StreamTokenBinaryWriter::writeInt16(int16_t value) {
  _writer->writeUInt8(token(StreamToken::Int16));
  _writer->writeInt16(value);
}

void StreamTokenBinaryWriter::writeInt32(int32_t value) {
  _writer->writeUInt8(token(StreamToken::Int32));
  _writer->writeInt32(value);
}

void StreamTokenBinaryWriter::writeInt64(int64_t value) {
  _writer->writeUInt8(token(StreamToken::Int64));
  _writer->writeInt64(value);
}

void StreamTokenBinaryWriter::writeFloat(float value) {
  _writer->writeUInt8(token(StreamToken::Float));
  _writer->writeFloat(value);
}

void StreamTokenBinaryWriter::writeDouble(double value) {
  _writer->writeUInt8(token(StreamToken::Double));
  _writer->writeDouble(value);
}

void StreamTokenBinaryWriter::writeBlobId(const BlobId &value) {
  _writer->writeUInt8(token(StreamToken::BlobId));
  _writer->writeBlobId(value);
}

void StreamTokenBinaryWriter::writeCommitId(const CommitId &value) {
  _writer->writeUInt8(token(StreamToken::CommitId));
  _writer->writeCommitId(value);
}

void StreamTokenBinaryWriter::writeUUId(const UUId &value) {
  _writer->writeUInt8(token(StreamToken::UUId));
  _writer->writeUUId(value);
}

void StreamTokenBinaryWriter::writeString(const std::string &value) {
  _writer->writeUInt8(token(StreamToken::String));
  _writer->writeString(value);
}

void StreamTokenBinaryWriter::writeBlob(const Blob &value) {
  _writer->writeUInt8(token(StreamToken::Blob));
  _writer->writeBlob(value);
}

void StreamTokenBinaryWriter::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray(token(StreamToken::UInt8), values, count);
}
void StreamTokenBinaryWriter::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray(token(StreamToken::UInt16), values, count);
}
void StreamTokenBinaryWriter::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray(token(StreamToken::UInt32), values, count);
}
void StreamTokenBinaryWriter::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray(token(StreamToken::UInt64), values, count);
}
void StreamTokenBinaryWriter::writeInt8s(const int8_t *values, uint64_t count) {
  putArray(token(StreamToken::Int8), values, count);
}
void StreamTokenBinaryWriter::writeInt16s(const int16_t *values, uint64_t count) {
  putArray(token(StreamToken::Int16), values, count);
}
void StreamTokenBinaryWriter::writeInt32s(const int32_t *values, uint64_t count) {
  putArray(token(StreamToken::Int32), values, count);
}
void StreamTokenBinaryWriter::writeInt64s(const int64_t *values, uint64_t count) {
  putArray(token(StreamToken::Int64), values, count);
}
void StreamTokenBinaryWriter::writeFloats(const float *values, uint64_t count) {
  putArray(token(StreamToken::Float), values, count);
}
void StreamTokenBinaryWriter::writeDoubles(const double *values, uint64_t count) {
  putArray(token(StreamToken::Double), values, count);
}

} // namespace Tavik
