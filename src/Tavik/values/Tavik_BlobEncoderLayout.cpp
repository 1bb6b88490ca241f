/*
 * Maps a blob layout to the value types that describe one element. elementType_ picks the scalar
 * type, and make uses it as it is or as the element of a vec. For data type Float, 1 component
 * gives TypeFloat and 3 components give a vec of size 3 over it.
 */
#include "Tavik_BlobEncoderLayout.h"

#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVec.h"

namespace Tavik {

const std::string BlobEncoderLayout::Component = "Tavik.BlobEncoderLayout";

namespace {

std::shared_ptr<Type> elementType_(BlobLayout::DataType dataType) {
  switch (dataType) {
  case BlobLayout::DataType::UChar: return TypeUInt8::Instance();
  case BlobLayout::DataType::UShort: return TypeUInt16::Instance();
  case BlobLayout::DataType::UInt: return TypeUInt32::Instance();
  case BlobLayout::DataType::ULong: return TypeUInt64::Instance();
  case BlobLayout::DataType::Char: return TypeInt8::Instance();
  case BlobLayout::DataType::Short: return TypeInt16::Instance();
  case BlobLayout::DataType::Int: return TypeInt32::Instance();
  case BlobLayout::DataType::Long: return TypeInt64::Instance();
  case BlobLayout::DataType::Half: return TypeUInt16::Instance();
  case BlobLayout::DataType::Float: return TypeFloat::Instance();
  case BlobLayout::DataType::Double: return TypeDouble::Instance();
  }
  // Reached when dataType holds a number that is none of the enumerators, which a cast can
  // produce.
  throw PanicErrors::panic(BlobEncoderLayout::Component, "elementType_", "unhandled BlobLayout.DataType");
}

} // namespace

BlobEncoderLayout::BlobEncoderLayout(Token, BlobLayout blobLayout, std::shared_ptr<Type> elementType,
                                     std::shared_ptr<Type> type)
    : _blobLayout(blobLayout), _elementType(std::move(elementType)), _type(std::move(type)) {}

std::shared_ptr<BlobEncoderLayout> BlobEncoderLayout::make(const BlobLayout &layout) {
  // Runs before the component check, so a layout that fails both is reported for its data type.
  std::shared_ptr<Type> elementType = elementType_(layout.dataType());
  if (layout.components() == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  std::shared_ptr<Type> type =
      layout.components() == 1 ? elementType : TypeVec::make(elementType, layout.components());
  // type holds its own reference by now, so elementType can be moved; for one component both point
  // to the same object.
  return std::make_shared<BlobEncoderLayout>(Token(), layout, std::move(elementType), std::move(type));
}

} // namespace Tavik
