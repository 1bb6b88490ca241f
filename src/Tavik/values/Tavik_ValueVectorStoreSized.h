#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_TypeCode.h"
#include "Tavik_Value.h"
#include "Tavik_ValueVectorStoring.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace Tavik {

class StreamCodecInstancing;
class StreamReading;
class TypeVector;
class ValueElementLayout;

// The packed store: every element encoded with one codec into the same
// number of bytes, element i at bytes [i * elementSize, (i + 1) * elementSize),
// decoded anew on every read. Only for element types that are sized and
// encode in at least one byte (ValueVector::make chooses).
class ValueVectorStoreSized final : public ValueVectorStoring {
  struct Token {
    explicit Token() = default;
  };

public:
  // What a store needs of its element type under its codec: the element
  // size, the direct path of a scalar kind and the layout. Worked out once
  // per element type object (per kind for the scalars and identifiers) and
  // codec, and shared by their stores; immutable.
  struct Shape;

  ValueVectorStoreSized(Token, std::shared_ptr<TypeVector> type, std::shared_ptr<StreamCodecInstancing> codec,
                        std::shared_ptr<const Shape> shape);

  static std::shared_ptr<ValueVectorStoreSized> make(const std::shared_ptr<TypeVector> &type,
                                                     const std::shared_ptr<StreamCodecInstancing> &codec);
  // shape is shapeOf(the element type, codec), not null.
  static std::shared_ptr<ValueVectorStoreSized> make(const std::shared_ptr<TypeVector> &type,
                                                     const std::shared_ptr<StreamCodecInstancing> &codec,
                                                     std::shared_ptr<const Shape> shape);
  // The shape of packed stores of the element type under the codec (both
  // not null), or null when the type is not sized or its elements take no
  // byte. Remembered per thread for as long as the type object lives, so that
  // the stores of many small vectors cost no more than their allocation; the
  // answer is the same on every thread.
  static std::shared_ptr<const Shape> shapeOf(const std::shared_ptr<Type> &elementType,
                                              const std::shared_ptr<StreamCodecInstancing> &codec);

  std::shared_ptr<ValueVectorStoring> copy() const override;
  void set(uint64_t index, const std::shared_ptr<Value> &value) override;
  // A new value object on every call. Inline, like size, for the vector's
  // hot path: a scalar element is made straight from its bytes.
  std::shared_ptr<const Value> at(uint64_t index) const override { return _read(index); }
  std::shared_ptr<Value> at(uint64_t index) override { return _read(index); }
  void append(const std::shared_ptr<Value> &value) override;
  void insert(uint64_t index, const std::shared_ptr<Value> &value) override;
  // The other store must be packed with the same codec (ValueVector sees to it).
  void extend(const std::shared_ptr<ValueVectorStoring> &other) override;
  std::shared_ptr<Value> pop(uint64_t index) override;
  void clear() override;
  void resize(uint64_t size) override;
  // Equality of encodings, not equal: -0.0 differs from 0.0, a NaN finds itself.
  std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const override;
  bool empty() const override;
  uint64_t size() const override {
    return _elementShift >= 0 ? _bytes.size() >> _elementShift : _bytes.size() / _elementSize;
  }
  void reserve(uint64_t count) override;
  uint64_t capacity() const override;
  void shrink_to_fit() override;
  void exchange(uint64_t i, uint64_t j) override;

  // Appends a value of the scalar kind that this store writes itself and
  // answers true; answers false, changing nothing, for every other value. Such
  // a value always passes the vector's element check, so the vector may skip
  // that check when this answers true.
  bool appendScalar(const Value &value) {
    if (!_append || value.code() != _directCode)
      return false;
    _append(_bytes, _directTokenByte, value);
    return true;
  }
  // The same for a write over element index, which the caller has checked.
  bool setScalar(uint64_t index, const Value &value) {
    if (!_put || value.code() != _directCode)
      return false;
    _put(_bytes.data() + index * _elementSize, _directTokenByte, value);
    return true;
  }

  // Plain numbers of the scalar kind that this store writes itself, in bulk
  // and without a value object each; N is one of int8_t ... uint64_t, float
  // and double. appendNumbers answers false, changing nothing, when the
  // store's kind is not N's. readNumbers copies elements [first, first +
  // count), which the caller has checked are in range, and answers how many
  // it copied: none for another kind, and it stops before an element whose
  // bytes the codec would refuse (a wrong token), which at then decodes.
  template <class N> bool appendNumbers(const N *numbers, uint64_t count) {
    if (!_append || _directCode != numberKind<N>())
      return false;
    if (!_directToken) {
      const auto *bytes = reinterpret_cast<const uint8_t *>(numbers);
      _bytes.insert(_bytes.end(), bytes, bytes + count * sizeof(N));
      return true;
    }
    const std::size_t end = _bytes.size();
    _bytes.resize(end + count * (sizeof(N) + 1));
    uint8_t *out = _bytes.data() + end;
    for (uint64_t i = 0; i < count; ++i, out += sizeof(N) + 1) {
      *out = _directTokenByte;
      std::memcpy(out + 1, numbers + i, sizeof(N));
    }
    return true;
  }
  template <class N> uint64_t readNumbers(uint64_t first, uint64_t count, N *numbers) const {
    if (!_take || _directCode != numberKind<N>())
      return 0;
    const uint8_t *in = _bytes.data() + first * _elementSize;
    if (!_directToken) {
      std::memcpy(numbers, in, count * sizeof(N));
      return count;
    }
    for (uint64_t i = 0; i < count; ++i, in += sizeof(N) + 1) {
      if (*in != _directTokenByte)
        return i;
      std::memcpy(numbers + i, in + 1, sizeof(N));
    }
    return count;
  }
  // The kind of the plain number type N.
  template <class N> static constexpr TypeCode numberKind() {
    if constexpr (std::is_same_v<N, uint8_t>)
      return TypeCode::UInt8;
    else if constexpr (std::is_same_v<N, uint16_t>)
      return TypeCode::UInt16;
    else if constexpr (std::is_same_v<N, uint32_t>)
      return TypeCode::UInt32;
    else if constexpr (std::is_same_v<N, uint64_t>)
      return TypeCode::UInt64;
    else if constexpr (std::is_same_v<N, int8_t>)
      return TypeCode::Int8;
    else if constexpr (std::is_same_v<N, int16_t>)
      return TypeCode::Int16;
    else if constexpr (std::is_same_v<N, int32_t>)
      return TypeCode::Int32;
    else if constexpr (std::is_same_v<N, int64_t>)
      return TypeCode::Int64;
    else if constexpr (std::is_same_v<N, float>)
      return TypeCode::Float;
    else {
      static_assert(std::is_same_v<N, double>, "a plain number type");
      return TypeCode::Double;
    }
  }

  // The same for any value whose element type the store lays out itself
  // (ids, enumerations, vec, mat, sized tuples and structures, and the
  // scalars): the value is written straight into the bytes and the answer is
  // true; a value not built as the element type says changes nothing and
  // answers false. A value so written holds no container, so the vector may
  // skip its containment check when these answer true; its type check comes
  // first all the same.
  bool appendLaid(const Value &value);
  bool setLaid(uint64_t index, const Value &value);
  bool insertLaid(uint64_t index, const Value &value);
  // The number of elements that value's equal holds against, value being of
  // the element type; an element whose bytes do not decode raises what its
  // decoding raises, as at would.
  uint64_t count(const std::shared_ptr<Value const> &value) const;

  // True when elements go through the layout rather than an encoder and a
  // decoder each.
  bool laysOut() const { return _layout != nullptr; }

  const std::shared_ptr<StreamCodecInstancing> &codec() const { return _codec; }
  uint64_t elementSize() const { return _elementSize; }
  // Appends count bytes of the stream as they stand, for the value reader
  // that has checked that the stream holds them; a decoder gives them in
  // place, without a buffer to read into.
  void readBytes(StreamReading &stream, uint64_t count);
  // Stores every bool of the elements from first on as the codec writes it,
  // 1 for true: bytes taken as they stand from outside may hold any non-zero
  // byte for true, which reads as true all the same, and equal values must
  // keep equal bytes and digests. For the value reader, after it filled the
  // bytes.
  void settleBools(uint64_t first);
  // The packed bytes, for the value reader to fill in one piece.
  Blob &bytes() { return _bytes; }
  const Blob &bytes() const { return _bytes; }

private:
  // Element index as a new value object, decoded from its bytes.
  std::shared_ptr<Value> _read(uint64_t index) const {
    if (_take) {
      const uint8_t *in = _bytes.data() + index * _elementSize;
      if (!_directToken)
        return _take(in);
      // Bytes read from outside may carry a wrong token: the codec then
      // raises its own error.
      if (*in == _directTokenByte)
        return _take(in + 1);
    }
    return _decode(index);
  }
  Blob _encode(const std::shared_ptr<Value const> &value) const;
  // The element as the codec encodes it: written directly for a scalar,
  // through the layout for the other kinds it covers, by an encoder otherwise.
  Blob _element(const std::shared_ptr<Value const> &value) const;
  // Element index through the layout when its bytes are valid, else through
  // the codec's decoder, which raises what the bytes deserve.
  std::shared_ptr<Value> _decode(uint64_t index) const;
  // Puts the value through the layout into a scratch element and hands the
  // bytes to use; false, with nothing used, when the layout does not cover it.
  template <class Use> bool _laid(const Value &value, Use &&use);
  // The shape of an element type, worked out anew.
  static std::shared_ptr<const Shape> _makeShape(const std::shared_ptr<Type> &elementType,
                                                 const std::shared_ptr<StreamCodecInstancing> &codec);

  using Append = void (*)(Blob &bytes, uint8_t token, const Value &value);
  using Put = void (*)(uint8_t *out, uint8_t token, const Value &value);
  using Take = std::shared_ptr<Value> (*)(const uint8_t *payload);

  std::shared_ptr<TypeVector> _type;
  std::shared_ptr<StreamCodecInstancing> _codec;
  uint64_t _elementSize;
  int _elementShift = -1; // log2 of a power-of-two element size, else -1
  Blob _bytes;
  // Set only when the direct path writes exactly the codec's bytes.
  TypeCode _directCode = TypeCode::Void;
  Append _append = nullptr;
  Put _put = nullptr;
  Take _take = nullptr;
  bool _directToken = false;
  uint8_t _directTokenByte = 0;
  // Holds the layout, which points into the element type that _type keeps.
  std::shared_ptr<const Shape> _shape;
  // Null when the element type's encoding under the codec is not one it
  // reproduces.
  const ValueElementLayout *_layout = nullptr;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
