#include "Tavik_StreamBinaryEncoder.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.StreamBinaryEncoder";
}

StreamBinaryEncoder::StreamBinaryEncoder(Token, bool swap) : _swap(swap) {}

std::shared_ptr<StreamBinaryEncoder> StreamBinaryEncoder::make() {
  return std::make_shared<StreamBinaryEncoder>(Token{}, false);
}

std::string StreamBinaryEncoder::codecName() const { return "StreamBinary"; }

void StreamBinaryEncoder::checkOpen(const char *operation) const {
  if (_ended) {
    throw StreamErrors::isEnded(Component, operation);
  }
}

template <class T> void StreamBinaryEncoder::put(const char *operation, T value) {
  checkOpen(operation);
  uint8_t bytes[sizeof(T)];
  ByteOrder::storeHost(bytes, value, _swap);
  _blob.append(bytes, sizeof(T));
}

// The same bytes and the same failure as one single write per element: an
// empty array checks nothing, and an ended encoder fails on the first element
// under the single write's name.
template <class T>
void StreamBinaryEncoder::putArray(const char *operation, const T *values, uint64_t count) {
  if (count == 0) {
    return;
  }
  checkOpen(operation);
  if (_swap) {
    for (uint64_t i = 0; i < count; ++i) {
      put(operation, values[i]);
    }
    return;
  }
  _blob.append(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
}

void StreamBinaryEncoder::writeBool(bool value) { put<uint8_t>("writeBool", value ? 1 : 0); }
void StreamBinaryEncoder::writeUInt8(uint8_t value) { put("writeUInt8", value); }
void StreamBinaryEncoder::writeUInt16(uint16_t value) { put("writeUInt16", value); }
void StreamBinaryEncoder::writeUInt32(uint32_t value) { put("writeUInt32", value); }
void StreamBinaryEncoder::writeUInt64(uint64_t value) { put("writeUInt64", value); }
void StreamBinaryEncoder::writeInt8(int8_t value) { put("writeInt8", value); }
void StreamBinaryEncoder::writeInt16(int16_t value) { put("writeInt16", value); }
void StreamBinaryEncoder::writeInt32(int32_t value) { put("writeInt32", value); }
void StreamBinaryEncoder::writeInt64(int64_t value) { put("writeInt64", value); }
void StreamBinaryEncoder::writeFloat(float value) { put("writeFloat", value); }
void StreamBinaryEncoder::writeDouble(double value) { put("writeDouble", value); }

void StreamBinaryEncoder::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  auto bytes = value.bytes();
  _blob.append(bytes.data(), bytes.size());
}

void StreamBinaryEncoder::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  auto bytes = value.bytes();
  _blob.append(bytes.data(), bytes.size());
}

void StreamBinaryEncoder::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _blob.append(value.bytes().data(), value.bytes().size());
}

void StreamBinaryEncoder::writeString(const std::string &value) {
  checkOpen("writeString");
  uint64_t length = StreamBytes::textLength(value);
  writeUInt64(length);
  _blob.append(reinterpret_cast<const uint8_t *>(value.data()), length);
}

void StreamBinaryEncoder::writeBlob(const Blob &value) {
  checkOpen("writeBlob");
  writeUInt64(value.size());
  _blob.reserve(_blob.size() + value.size());
  _blob.append(value.data(), value.size());
}

void StreamBinaryEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putArray("writeUInt8", values, count);
}
void StreamBinaryEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16", values, count);
}
void StreamBinaryEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32", values, count);
}
void StreamBinaryEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64", values, count);
}
void StreamBinaryEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8", values, count);
}
void StreamBinaryEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16", values, count);
}
void StreamBinaryEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32", values, count);
}
void StreamBinaryEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64", values, count);
}
void StreamBinaryEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloat", values, count);
}
void StreamBinaryEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDouble", values, count);
}

Blob StreamBinaryEncoder::endEncoding() {
  checkOpen("endEncoding");
  _ended = true;
  Blob out = std::move(_blob);
  _blob = Blob();
  return out;
}

bool StreamBinaryEncoder::isEnded() const { return _ended; }

void StreamBinaryEncoder::reserve(uint64_t count) {
  if (!_ended && count <= _blob.max_size() - _blob.size()) {
    _blob.reserve(_blob.size() + count);
  }
}

} // namespace Tavik
