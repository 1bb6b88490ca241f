#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamEncoderBuffer.h"
#include "Tavik_StreamEncoding.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace Tavik {

// What the "StreamBinary" and "StreamRaw" encoders share: every value written
// as its fixed-size bytes (swapped when swap is set), a text or blob as its
// 8-byte length and its bytes, into a Blob the encoder owns. A write after
// endEncoding raises StreamErrors::isEnded from the encoder's component and
// changes nothing. The single writes are inline, so that code holding a
// (final) encoder as itself writes a number without a call; each encoder adds
// its array writes. Internal to the two encoders.
class StreamBufferEncoding : public StreamEncoding {
public:
  void writeBool(bool value) override { put<uint8_t>("writeBool", value ? 1 : 0); }
  void writeUInt8(uint8_t value) override { put("writeUInt8", value); }
  void writeUInt16(uint16_t value) override { put("writeUInt16", value); }
  void writeUInt32(uint32_t value) override { put("writeUInt32", value); }
  void writeUInt64(uint64_t value) override { put("writeUInt64", value); }
  void writeInt8(int8_t value) override { put("writeInt8", value); }
  void writeInt16(int16_t value) override { put("writeInt16", value); }
  void writeInt32(int32_t value) override { put("writeInt32", value); }
  void writeInt64(int64_t value) override { put("writeInt64", value); }
  void writeFloat(float value) override { put("writeFloat", value); }
  void writeDouble(double value) override { put("writeDouble", value); }
  void writeBlobId(const BlobId &value) override;
  void writeCommitId(const CommitId &value) override;
  void writeUUId(const UUId &value) override;
  // The length and the bytes of a short text are taken together.
  void writeString(const std::string &value) override {
    checkOpen("writeString");
    const uint64_t length = StreamBytes::textLength(value);
    if (length >= StreamEncoderBuffer::Step) {
      writeUInt64(length);
      _buffer.append(reinterpret_cast<const uint8_t *>(value.data()), length);
      return;
    }
    uint8_t *at = _buffer.take(sizeof(uint64_t) + length);
    ByteOrder::storeHost(at, length, _swap);
    StreamBytes::copySmall(at + sizeof(uint64_t), reinterpret_cast<const uint8_t *>(value.data()), length);
  }
  void writeBlob(const Blob &value) override;

  Blob endEncoding() override;
  bool isEnded() const override;
  void reserve(uint64_t count) override;
  bool handOnTo(StreamWriting &stream, uint64_t bytes) override;

  // Several single writes made as one, for a writer that knows their sizes
  // ahead: count bytes taken at once, which the run's puts fill in the order
  // of the single writes with the same bytes. The caller has checked that the
  // encoder is not ended, and fills exactly count bytes before any other call.
  class Run {
  public:
    template <class T> void put(T value) {
      ByteOrder::storeHost(_at, value, _swap);
      _at += sizeof(T);
    }
    void putBool(bool value) { *_at++ = value ? 1 : 0; }
    // What writeString writes of a text of length bytes (its textLength,
    // below StreamEncoderBuffer::Step).
    void putText(const std::string &text, uint64_t length) {
      put<uint64_t>(length);
      StreamBytes::copySmall(_at, reinterpret_cast<const uint8_t *>(text.data()), length);
      _at += length;
    }
    // What writeUInt8s writes of count bytes.
    void putBytes(const uint8_t *bytes, uint64_t count) {
      if (count != 0)
        std::memcpy(_at, bytes, count);
      _at += count;
    }

  private:
    friend class StreamBufferEncoding;
    Run(uint8_t *at, bool swap) : _at(at), _swap(swap) {}
    uint8_t *_at;
    bool _swap;
  };
  Run takeRun(uint64_t count) { return Run(_buffer.take(count), _swap); }
  // Whether writes are still taken (endEncoding not called), without a call.
  bool isOpen() const { return !_ended; }

protected:
  // component names the encoder in its errors; it outlives the encoder.
  StreamBufferEncoding(const std::string &component, bool swap) : _component(component), _swap(swap) {}

  // Each write of one value appends its bytes to the buffer; fails when ended.
  template <class T> void put(const char *operation, T value) {
    checkOpen(operation);
    ByteOrder::storeHost(_buffer.take(sizeof(T)), value, _swap);
  }
  // count values, checked once under operation: one copy, or one put each
  // when swapping.
  template <class T> void putArray(const char *operation, const T *values, uint64_t count) {
    checkOpen(operation);
    if (_swap) {
      for (uint64_t i = 0; i < count; ++i) {
        put(operation, values[i]);
      }
      return;
    }
    _buffer.append(reinterpret_cast<const uint8_t *>(values), count * sizeof(T));
  }
  void checkOpen(const char *operation) const {
    if (_ended) [[unlikely]] {
      failEnded(operation);
    }
  }

private:
  [[noreturn]] void failEnded(const char *operation) const;

  const std::string &_component;
  // The blob being built.
  StreamEncoderBuffer _buffer;
  bool _swap;
  bool _ended = false;
};

} // namespace Tavik
