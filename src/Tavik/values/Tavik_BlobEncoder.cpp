/*
 * Appends typed values to a binary stream and turns the result into a blob. make derives from the
 * layout the one value type that write accepts, and write checks the value against it before a
 * byte goes out. That check is what lets the code after it pick the value class from the layout
 * and the type code alone. endEncoding takes the bytes from the encoder, so it comes last.
 */
#include "Tavik_BlobEncoder.h"

#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_Type.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVec.h"

namespace Tavik {

const std::string BlobEncoder::Component = "Tavik.BlobEncoder";

namespace {

const std::string Write = "write";

} // namespace

BlobEncoder::BlobEncoder(Token, std::shared_ptr<BlobEncoderLayout> encoderLayout,
                         std::shared_ptr<StreamBinaryEncoder> encoder)
    : _encoderLayout(std::move(encoderLayout)), _encoder(std::move(encoder)) {}

std::shared_ptr<BlobEncoder> BlobEncoder::make(const BlobLayout &layout) {
  return std::make_shared<BlobEncoder>(Token(), BlobEncoderLayout::make(layout), StreamBinaryEncoder::make());
}

void BlobEncoder::write(const std::shared_ptr<Value const> &value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, Write);
  }
  const Value &v = *value;
  v.checkType(Component, Write, _encoderLayout->type().get());
  // A component count of 0 cannot get here, since BlobEncoderLayout::make refuses it; this branch
  // is for two or more.
  if (_encoderLayout->blobLayout().components() != 1) {
    valueAs<ValueVec>(v).array()->write(Write, _encoder);
    return;
  }
  StreamBinaryEncoder &encoder = *_encoder;
  // The cases cover the ten scalar types that BlobEncoderLayout can choose; half elements arrive
  // as UInt16.
  switch (v.typeCode()) {
  case TypeCode::UInt8: return encoder.writeUInt8(valueAs<ValueUInt8>(v).value);
  case TypeCode::UInt16: return encoder.writeUInt16(valueAs<ValueUInt16>(v).value);
  case TypeCode::UInt32: return encoder.writeUInt32(valueAs<ValueUInt32>(v).value);
  case TypeCode::UInt64: return encoder.writeUInt64(valueAs<ValueUInt64>(v).value);
  case TypeCode::Int8: return encoder.writeInt8(valueAs<ValueInt8>(v).value);
  case TypeCode::Int16: return encoder.writeInt16(valueAs<ValueInt16>(v).value);
  case TypeCode::Int32: return encoder.writeInt32(valueAs<ValueInt32>(v).value);
  case TypeCode::Int64: return encoder.writeInt64(valueAs<ValueInt64>(v).value);
  case TypeCode::Float: return encoder.writeFloat(valueAs<ValueFloat>(v).value);
  case TypeCode::Double: return encoder.writeDouble(valueAs<ValueDouble>(v).value);
  default: break;
  }
  throw PanicErrors::unhandledType(Component, "writeComponent", v.type());
}

std::shared_ptr<ValueBlob> BlobEncoder::endEncoding() { return ValueBlob::make(_encoder->endEncoding()); }

} // namespace Tavik
