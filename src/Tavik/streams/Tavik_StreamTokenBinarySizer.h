/*
 * Declares a sizer for the tagged binary format that holds no state of its own: each answer
 * depends only on the method and, for arrays, the count. Callers get an instance from make and use
 * it through the StreamSizing interface.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamSizing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Bytes of "StreamTokenBinary" values: one token byte more than "StreamBinary",
// eleven header bytes more for an array.
class StreamTokenBinarySizer : public StreamSizing {
  // Keeps construction inside the class. std::make_shared needs a public constructor, but Token is
  // private, so outside code cannot name it; its explicit default constructor also stops a caller
  // from passing a bare {} in its place.
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamTokenBinarySizer(Token);
  ~StreamTokenBinarySizer() override = default;

  static std::shared_ptr<StreamTokenBinarySizer> make();

  uint64_t sizeOfBool() const override;
  uint64_t sizeOfUInt8() const override;
  uint64_t sizeOfUInt16() const override;
  uint64_t sizeOfUInt32() const override;
  uint64_t sizeOfUInt64() const override;
  uint64_t sizeOfInt8() const override;
  uint64_t sizeOfInt16() const override;
  uint64_t sizeOfInt32() const override;
  uint64_t sizeOfInt64() const override;
  uint64_t sizeOfFloat() const override;
  uint64_t sizeOfDouble() const override;
  uint64_t sizeOfCommitId() const override;
  uint64_t sizeOfBlobId() const override;
  uint64_t sizeOfUUId() const override;

  uint64_t sizeOfUInt8s(uint64_t count) const override;
  uint64_t sizeOfUInt16s(uint64_t count) const override;
  uint64_t sizeOfUInt32s(uint64_t count) const override;
  uint64_t sizeOfUInt64s(uint64_t count) const override;
  uint64_t sizeOfInt8s(uint64_t count) const override;
  uint64_t sizeOfInt16s(uint64_t count) const override;
  uint64_t sizeOfInt32s(uint64_t count) const override;
  uint64_t sizeOfInt64s(uint64_t count) const override;
  uint64_t sizeOfFloats(uint64_t count) const override;
  uint64_t sizeOfDoubles(uint64_t count) const override;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
