#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamWriting.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Hashing;

// A StreamWriting whose destination is a digest: every value feeds its
// Hashing exactly the bytes a "StreamBinary" encoder would write for it, so
// the digest equals that of the encoding. It neither resets nor finishes the
// digest, keeps no position and raises nothing of its own.
class StreamHasher : public StreamWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamHasher(Token, std::shared_ptr<Hashing> hashing, bool swap);
  ~StreamHasher() override = default;

  static std::shared_ptr<StreamHasher> make(std::shared_ptr<Hashing> hashing);

  std::string codecName() const override;

  void writeBool(bool value) override;
  void writeUInt8(uint8_t value) override;
  void writeUInt16(uint16_t value) override;
  void writeUInt32(uint32_t value) override;
  void writeUInt64(uint64_t value) override;
  void writeInt8(int8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeFloat(float value) override;
  void writeDouble(double value) override;
  void writeBlobId(const BlobId &value) override;
  void writeCommitId(const CommitId &value) override;
  void writeUUId(const UUId &value) override;
  void writeString(const std::string &value) override;
  void writeBlob(const Blob &value) override;

  void writeUInt8s(const uint8_t *values, uint64_t count) override;
  void writeUInt16s(const uint16_t *values, uint64_t count) override;
  void writeUInt32s(const uint32_t *values, uint64_t count) override;
  void writeUInt64s(const uint64_t *values, uint64_t count) override;
  void writeInt8s(const int8_t *values, uint64_t count) override;
  void writeInt16s(const int16_t *values, uint64_t count) override;
  void writeInt32s(const int32_t *values, uint64_t count) override;
  void writeInt64s(const int64_t *values, uint64_t count) override;
  void writeFloats(const float *values, uint64_t count) override;
  void writeDoubles(const double *values, uint64_t count) override;

private:
  template <class T> void put(T value);
  template <class T> void putArray(const T *values, uint64_t count);

  std::shared_ptr<Hashing> _hashing;
  bool _swap;
};

} // namespace Tavik
