#include "Tavik_StreamRawEncoder.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.StreamRawEncoder";
}

StreamRawEncoder::StreamRawEncoder(Token) {}

std::shared_ptr<StreamRawEncoder> StreamRawEncoder::make() {
  return std::make_shared<StreamRawEncoder>(Token{});
}

std::string StreamRawEncoder::codecName() const { return "StreamRaw"; }

void StreamRawEncoder::checkOpen(const char *operation) const {
  if (_ended) {
    throw StreamErrors::isEnded(Component, operation);
  }
}

template <class T> void StreamRawEncoder::put(const char *operation, T value) {
  checkOpen(operation);
  uint8_t bytes[sizeof(T)];
  ByteOrder::storeHost(bytes, value);
  _blob.append(bytes, sizeof(T));
}

template <class T> void StreamRawEncoder::putArray(const char *operation, const T *values, uint64_t count) {
  checkOpen(operation);
  _blob.append(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
}

void StreamRawEncoder::writeBool(bool value) { put<uint8_t>("writeBool", value ? 1 : 0); }
void StreamRawEncoder::writeUInt8(uint8_t value) { put("writeUInt8", value); }
void StreamRawEncoder::writeUInt16(uint16_t value) { put("writeUInt16", value); }
void StreamRawEncoder::writeUInt32(uint32_t value) { put("writeUInt32", value); }
void StreamRawEncoder::writeUInt64(uint64_t value) { put("writeUInt64", value); }
void StreamRawEncoder::writeInt8(int8_t value) { put("writeInt8", value); }
void StreamRawEncoder::writeInt16(int16_t value) { put("writeInt16", value); }
void StreamRawEncoder::writeInt32(int32_t value) { put("writeInt32", value); }
void StreamRawEncoder::writeInt64(int64_t value) { put("writeInt64", value); }
void StreamRawEncoder::writeFloat(float value) { put("writeFloat", value); }
void StreamRawEncoder::writeDouble(double value) { put("writeDouble", value); }

void StreamRawEncoder::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  auto bytes = value.bytes();
  _blob.append(bytes.data(), bytes.size());
}

void StreamRawEncoder::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  auto bytes = value.bytes();
  _blob.append(bytes.data(), bytes.size());
}

void StreamRawEncoder::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _blob.append(value.bytes().data(), value.bytes().size());
}

void StreamRawEncoder::writeString(const std::string &value) {
  checkOpen("writeString");
  uint64_t length = StreamBytes::textLength(value);
  writeUInt64(length);
  _blob.append(reinterpret_cast<const uint8_t *>(value.data()), length);
}

void StreamRawEncoder::writeBlob(const Blob &value) {
  checkOpen("writeBlob");
  writeUInt64(value.size());
  _blob.reserve(_blob.size() + value.size());
  _blob.append(value.data(), value.size());
}

void StreamRawEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8s", values, count);
}
void StreamRawEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16s", values, count);
}
void StreamRawEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32s", values, count);
}
void StreamRawEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64s", values, count);
}
void StreamRawEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8s", values, count);
}
void StreamRawEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16s", values, count);
}
void StreamRawEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32s", values, count);
}
void StreamRawEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64s", values, count);
}
void StreamRawEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloats", values, count);
}
void StreamRawEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDoubles", values, count);
}

Blob StreamRawEncoder::endEncoding() {
  checkOpen("endEncoding");
  _ended = true;
  Blob out = std::move(_blob);
  _blob = Blob();
  return out;
}

bool StreamRawEncoder::isEnded() const { return _ended; }

void StreamRawEncoder::reserve(uint64_t count) {
  if (!_ended && count <= _blob.max_size() - _blob.size()) {
    _blob.reserve(_blob.size() + count);
  }
}

} // namespace Tavik
