#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;
class Type;
class Value;
struct NumericArray_;

// The unboxed elements of a vec or mat value: a fixed count of numbers of one
// numeric kind, laid out contiguously. Every error names the component
// "Tavik.NumericArray" and the caller's operation (the context). The count is
// fixed by make; no operation inserts or removes elements.
class NumericArray {
  struct Token {
    explicit Token() = default;
  };

public:
  NumericArray(Token, std::shared_ptr<Type> elementType, std::unique_ptr<NumericArray_> storage);
  ~NumericArray();
  NumericArray(const NumericArray &) = delete;
  NumericArray &operator=(const NumericArray &) = delete;

  // count zero elements of a numeric element type (codes 2 to 11); any other
  // element type raises PanicErrors::unhandledType (context "make").
  static std::shared_ptr<NumericArray> make(const std::shared_ptr<Type> &elementType, uint64_t count);

  const std::shared_ptr<Type> &elementType() const;
  TypeCode elementTypeCode() const;

  uint64_t size(const std::string &context) const;
  bool isAValidIndex(const std::string &context, uint64_t index) const;
  // A new scalar value of the element kind on every call.
  std::shared_ptr<Value> at(const std::string &context, uint64_t index) const;
  // Null, then the kind (no conversion between kinds), then the index.
  void set(const std::string &context, uint64_t index, const std::shared_ptr<Value const> &value);

  bool equal(const std::string &context, const std::shared_ptr<NumericArray const> &other) const;
  int compare(const std::string &context, const std::shared_ptr<NumericArray const> &other) const;
  uint64_t hash() const;
  std::shared_ptr<NumericArray> copy() const;
  std::string representation(const std::string &context) const;

  // The first element, valid as long as the array lives; size() elements follow.
  // A getter of another kind raises TypeErrors::unexpectedTypeCode.
  uint8_t *getUInt8s(const std::string &context);
  uint16_t *getUInt16s(const std::string &context);
  uint32_t *getUInt32s(const std::string &context);
  uint64_t *getUInt64s(const std::string &context);
  int8_t *getInt8s(const std::string &context);
  int16_t *getInt16s(const std::string &context);
  int32_t *getInt32s(const std::string &context);
  int64_t *getInt64s(const std::string &context);
  float *getFloats(const std::string &context);
  double *getDoubles(const std::string &context);
  const uint8_t *getUInt8s(const std::string &context) const;
  const uint16_t *getUInt16s(const std::string &context) const;
  const uint32_t *getUInt32s(const std::string &context) const;
  const uint64_t *getUInt64s(const std::string &context) const;
  const int8_t *getInt8s(const std::string &context) const;
  const int16_t *getInt16s(const std::string &context) const;
  const int32_t *getInt32s(const std::string &context) const;
  const int64_t *getInt64s(const std::string &context) const;
  const float *getFloats(const std::string &context) const;
  const double *getDoubles(const std::string &context) const;

  // One array call of the element kind; no count of its own.
  void write(const std::string &context, const std::shared_ptr<StreamWriting> &stream) const;
  // A new array of count elements read from outside bytes: the codec's own
  // checks come first; then a count whose bytes the rest of a decoder cannot
  // hold raises StreamErrors::prematureEndOfStream before anything is
  // allocated, and over other streams the elements are read in bounded pieces
  // into storage that grows as they arrive.
  static std::shared_ptr<NumericArray> read(const std::string &context,
                                            const std::shared_ptr<Type> &elementType, uint64_t count,
                                            const std::shared_ptr<StreamReading> &stream);

private:
  void _checkIndex(const std::string &context, uint64_t index) const;
  static bool _isAValidIndex(uint64_t index, uint64_t size) { return index < size; }

  std::shared_ptr<Type> _elementType;
  std::unique_ptr<NumericArray_> _storage;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
