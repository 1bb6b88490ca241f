/*
 * Turns each value written into bytes and feeds them to a shared Hashing at once, in the order of
 * the calls. Numbers go through put and arrays through putArray, both of which apply _swap; ids go
 * in as they stand, and texts and blobs follow an 8-byte length. The caller finishes the digest
 * itself, after the last write.
 */
#include "Tavik_StreamHasher.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_Hashing.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_UUId.h"

namespace Tavik {

// Token is private to the class, so outside code has to go through make, while the constructor
// stays public for std::make_shared to call.
StreamHasher::StreamHasher(Token, std::shared_ptr<Hashing> hashing, bool swap)
    : _hashing(std::move(hashing)), _swap(swap) {}

std::shared_ptr<StreamHasher> StreamHasher::make(std::shared_ptr<Hashing> hashing) {
  return std::make_shared<StreamHasher>(Token{}, std::move(hashing), false);
}

std::string StreamHasher::codecName() const { return "StreamHasher"; }

// T alone decides how many bytes are hashed: 2 for a uint16_t, 8 for a double. A changed argument
// type would therefore change the digest.
template <class T> void StreamHasher::put(T value) {
  uint8_t bytes[sizeof(T)];
  ByteOrder::storeHost(bytes, value, _swap);
  _hashing->update(bytes, sizeof(T));
}

// The count itself is not hashed; a caller that needs it in the digest writes it separately.
template <class T> void StreamHasher::putArray(const T *values, uint64_t count) {
  // In blocks: a large vec or a packed vector is hashed at the digest's
  // pace, not one call per element.
  ByteOrder::storeHostArray(values, count, _swap,
                            [this](const uint8_t *bytes, uint64_t size) { _hashing->update(bytes, size); });
}

// Named as uint8_t so that a bool always gives one byte, 1 or 0.
void StreamHasher::writeBool(bool value) { put<uint8_t>(value ? 1 : 0); }
void StreamHasher::writeUInt8(uint8_t value) { put(value); }
void StreamHasher::writeUInt16(uint16_t value) { put(value); }
void StreamHasher::writeUInt32(uint32_t value) { put(value); }
void StreamHasher::writeUInt64(uint64_t value) { put(value); }
void StreamHasher::writeInt8(int8_t value) { put(value); }
void StreamHasher::writeInt16(int16_t value) { put(value); }
void StreamHasher::writeInt32(int32_t value) { put(value); }
void StreamHasher::writeInt64(int64_t value) { put(value); }
void StreamHasher::writeFloat(float value) { put(value); }
void StreamHasher::writeDouble(double value) { put(value); }

// No length goes in front of an id, and _swap does not touch its bytes.
void StreamHasher::writeBlobId(const BlobId &value) {
  auto bytes = value.bytes();
  _hashing->update(bytes.data(), bytes.size());
}

void StreamHasher::writeCommitId(const CommitId &value) {
  auto bytes = value.bytes();
  _hashing->update(bytes.data(), bytes.size());
}

void StreamHasher::writeUUId(const UUId &value) {
  _hashing->update(value.bytes().data(), value.bytes().size());
}

// Hashing stops before the first NUL: a 5-byte text with a NUL at index 2 gives length 2, so 8 + 2
// = 10 bytes are fed. An empty text feeds just its zero length.
void StreamHasher::writeString(const std::string &value) {
  uint64_t length = StreamBytes::textLength(value);
  writeUInt64(length);
  if (length > 0) {
    _hashing->update(reinterpret_cast<const uint8_t *>(value.data()), length);
  }
}

// Unlike a text, a blob is hashed whole, NULs included: 5 bytes feed 8 + 5 = 13.
void StreamHasher::writeBlob(const Blob &value) {
  writeUInt64(value.size());
  _hashing->update(value.data(), value.size());
}

void StreamHasher::writeUInt8s(const uint8_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeUInt16s(const uint16_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeUInt32s(const uint32_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeUInt64s(const uint64_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeInt8s(const int8_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeInt16s(const int16_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeInt32s(const int32_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeInt64s(const int64_t *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeFloats(const float *values, uint64_t count) { putArray(values, count); }
void StreamHasher::writeDoubles(const double *values, uint64_t count) { putArray(values, count); }

} // namespace Tavik
