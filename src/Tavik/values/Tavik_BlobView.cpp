/*
 * Gives indexed access to typed elements stored back to back in a blob. Both make overloads end in
 * one constructor, which caches the layout's element size, component count and scalar kind. at()
 * multiplies the index by that size, moves the view's decoder there and reads one scalar or one
 * vec. The blob can change size later, so at() checks against its current size as well as the
 * count taken at the start.
 */
#include "Tavik_BlobView.h"

#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_Type.h"
#include "Tavik_TypeVec.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVec.h"

#include <new>
#include <stdexcept>

namespace Tavik {

const std::string BlobView::Component = "Tavik.BlobView";

namespace {

const std::string At = "at";

} // namespace

// The later initialisers read the members, not the moved-from parameters, so _encoderLayout and
// _blob must stay declared before the fields derived from them.
BlobView::BlobView(Token, std::shared_ptr<BlobEncoderLayout> encoderLayout, std::shared_ptr<ValueBlob> blob,
                   uint64_t count)
    : _encoderLayout(std::move(encoderLayout)), _blob(std::move(blob)), _count(count),
      _byteCount(_encoderLayout->blobLayout().byteCount()),
      _components(_encoderLayout->blobLayout().components()),
      _elementCode(_encoderLayout->elementType()->typeCode),
      _decoder(StreamBinaryDecoder::make(_blob->value)) {}

std::shared_ptr<BlobView> BlobView::make(const BlobLayout &layout, std::shared_ptr<ValueBlob> blob) {
  if (!blob) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  // Must come before the modulo below, where an element size of 0 would be a division by zero.
  if (layout.components() == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  const uint64_t byteCount = layout.byteCount();
  const uint64_t size = blob->value.size();
  // With 12-byte elements a blob of 36 bytes gives a count of 3, while 40 bytes leave 4 over and
  // are refused. An empty blob gives a view of count 0.
  if (size % byteCount != 0) {
    throw BlobLayoutErrors::sizeMismatch(Component, byteCount, size);
  }
  std::shared_ptr<BlobEncoderLayout> encoderLayout = BlobEncoderLayout::make(layout);
  return std::make_shared<BlobView>(Token(), std::move(encoderLayout), std::move(blob), size / byteCount);
}

std::shared_ptr<BlobView> BlobView::make(const BlobLayout &layout, uint64_t count) {
  if (layout.components() == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  const uint64_t byteCount = layout.byteCount();
  uint64_t size = 0;
  // The product is tested for overflow before anything is allocated: 2^61 elements of 8 bytes
  // would wrap to a size of 0.
  if (__builtin_mul_overflow(count, byteCount, &size) || size > Blob().max_size()) {
    throw BlobLayoutErrors::tooManyElements(Component, count, byteCount);
  }
  std::shared_ptr<ValueBlob> blob;
  // Allocation can still fail below max_size, so both standard exceptions become the same error as
  // the arithmetic check.
  try {
    blob = ValueBlob::make(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc &) {
    throw BlobLayoutErrors::tooManyElements(Component, count, byteCount);
  } catch (const std::length_error &) {
    throw BlobLayoutErrors::tooManyElements(Component, count, byteCount);
  }
  return make(layout, std::move(blob));
}

// Works from the blob's present size, so after a resize it can differ from count() x components;
// the division drops a partial scalar at the end.
uint64_t BlobView::dataCount() const {
  return _blob->value.size() / _encoderLayout->blobLayout().dataTypeByteCount();
}

std::shared_ptr<Value> BlobView::at(uint64_t index) const {
  // The blob's holders may have shrunk it since make: the element must lie
  // inside the bytes there are now, not only below the count taken then.
  uint64_t offset = 0;
  // Comparing the offset with size - _byteCount avoids a sum that could wrap, and the test before
  // it keeps the subtraction from going below zero. With 12-byte elements and a blob shrunk from
  // 36 to 30 bytes the limit is 18: index 1 at offset 12 passes, index 2 at offset 24 is refused.
  if (index >= _count || __builtin_mul_overflow(index, _byteCount, &offset) ||
      _byteCount > _blob->value.size() || offset > _blob->value.size() - _byteCount) {
    throw ContainerErrors::indexOutOfRange(Component, At, index);
  }
  StreamBinaryDecoder &decoder = *_decoder;
  // Both the vec and the scalar path read from this position, so it is set before they part.
  decoder.setOffset(offset);
  if (_components != 1) {
    auto vecType = TypeVec::cast(_encoderLayout->type());
    return ValueVec::make(vecType, NumericArray::read(At, vecType->elementType, vecType->size, _decoder));
  }
  switch (_elementCode) {
  case TypeCode::UInt8: return ValueUInt8::make(decoder.readUInt8());
  case TypeCode::UInt16: return ValueUInt16::make(decoder.readUInt16());
  case TypeCode::UInt32: return ValueUInt32::make(decoder.readUInt32());
  case TypeCode::UInt64: return ValueUInt64::make(decoder.readUInt64());
  case TypeCode::Int8: return ValueInt8::make(decoder.readInt8());
  case TypeCode::Int16: return ValueInt16::make(decoder.readInt16());
  case TypeCode::Int32: return ValueInt32::make(decoder.readInt32());
  case TypeCode::Int64: return ValueInt64::make(decoder.readInt64());
  case TypeCode::Float: return ValueFloat::make(decoder.readFloat());
  case TypeCode::Double: return ValueDouble::make(decoder.readDouble());
  default: break;
  }
  throw PanicErrors::unhandledTypeCode(Component, "readComponent", _elementCode);
}

} // namespace Tavik
