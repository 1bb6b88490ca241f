#pragma once

#include "Tavik_Blob.h"
#include "Tavik_TypeCode.h"
#include "Tavik_ValueVectorStoring.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Tavik {

class StreamCodecInstancing;
class TypeVector;

// The packed store: every element encoded with one codec into the same
// number of bytes, element i at bytes [i * elementSize, (i + 1) * elementSize),
// decoded anew on every read. Only for element types that are sized and
// encode in at least one byte (ValueVector::make chooses).
class ValueVectorStoreSized final : public ValueVectorStoring {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueVectorStoreSized(Token, std::shared_ptr<TypeVector> type,
                        std::shared_ptr<StreamCodecInstancing> codec);

  static std::shared_ptr<ValueVectorStoreSized> make(const std::shared_ptr<TypeVector> &type,
                                                     const std::shared_ptr<StreamCodecInstancing> &codec);

  std::shared_ptr<ValueVectorStoring> copy() const override;
  void set(uint64_t index, const std::shared_ptr<Value> &value) override;
  // A new value object on every call.
  std::shared_ptr<Value> at(uint64_t index) const override;
  void append(const std::shared_ptr<Value> &value) override;
  void insert(uint64_t index, const std::shared_ptr<Value> &value) override;
  // The other store must be packed with the same codec (ValueVector sees to it).
  void extend(const std::shared_ptr<ValueVectorStoring const> &other) override;
  std::shared_ptr<Value> pop(uint64_t index) override;
  void clear() override;
  void resize(uint64_t size) override;
  // Equality of encodings, not equal: -0.0 differs from 0.0, a NaN finds itself.
  std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const override;
  bool empty() const override;
  uint64_t size() const override;
  void reserve(uint64_t count) override;
  uint64_t capacity() const override;
  void shrink_to_fit() override;
  void exchange(uint64_t i, uint64_t j) override;

  const std::shared_ptr<StreamCodecInstancing> &codec() const { return _codec; }
  uint64_t elementSize() const { return _elementSize; }
  // The packed bytes, for the value reader to fill in one piece.
  Blob &bytes() { return _bytes; }
  const Blob &bytes() const { return _bytes; }

private:
  Blob _encode(const std::shared_ptr<Value const> &value) const;
  // Scalar elements (numbers and bools) are written into and read out of the
  // bytes directly, without an encoder or decoder object.
  void _prepareDirect();
  bool _direct(const Value &value) const;
  void _putDirect(const Value &value, uint8_t *out) const;
  std::shared_ptr<Value> _takeDirect(const uint8_t *in) const;

  std::shared_ptr<TypeVector> _type;
  std::shared_ptr<StreamCodecInstancing> _codec;
  uint64_t _elementSize;
  std::optional<int> _elementShift; // log2 of a power-of-two element size
  Blob _bytes;
  std::optional<TypeCode> _directCode;
  bool _directEnabled = false;
  bool _directToken = false;
  uint8_t _directTokenByte = 0;
};

} // namespace Tavik
