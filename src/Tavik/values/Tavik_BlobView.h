#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class BlobEncoderLayout;
class BlobLayout;
class StreamBinaryDecoder;
class Value;
class ValueBlob;

// Reads the bytes of a blob value as elements of a layout, in place: the form
// a BlobEncoder of the same layout writes. The view shares the blob (no copy)
// and reads the bytes as they are at each call, so writes by other holders are
// seen by the next at(). at() moves the view's one decoder: one thread at a
// time per view.
class BlobView {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobView(Token, std::shared_ptr<BlobEncoderLayout> encoderLayout, std::shared_ptr<ValueBlob> blob,
           uint64_t count);

  // A blob whose size is not a multiple of the layout's byteCount() raises
  // BlobLayoutErrors::sizeMismatch; a layout without components
  // BlobLayoutErrors::unexpectedLayoutComponents; a null blob
  // ContainerErrors::unexpectedNullValue.
  static std::shared_ptr<BlobView> make(const BlobLayout &layout, std::shared_ptr<ValueBlob> blob);
  // A view of a new zero-filled blob of count elements. A size beyond 64 bits
  // or beyond what can be allocated raises BlobLayoutErrors::tooManyElements.
  static std::shared_ptr<BlobView> make(const BlobLayout &layout, uint64_t count);

  // Element index as a new value: a scalar for one component, else a new vec.
  // An index at or beyond count(), or whose element no longer lies inside the
  // blob, raises ContainerErrors::indexOutOfRange (code -2, operation "at").
  std::shared_ptr<Value> at(uint64_t index) const;

  // Whole elements in the blob when the view was made.
  uint64_t count() const { return _count; }
  // Scalars in the blob now: its size / the byte size of one scalar.
  uint64_t dataCount() const;

  const std::shared_ptr<BlobEncoderLayout> &encoderLayout() const { return _encoderLayout; }
  const std::shared_ptr<ValueBlob> &blob() const { return _blob; }

private:
  std::shared_ptr<BlobEncoderLayout> _encoderLayout;
  std::shared_ptr<ValueBlob> _blob;
  uint64_t _count;
  // Read on every at(): the layout's element size, component count and scalar kind.
  uint64_t _byteCount;
  uint8_t _components;
  TypeCode _elementCode;
  std::shared_ptr<StreamBinaryDecoder> _decoder;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
