#include "Tavik_ValueReader.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_ValueReaderContainers.h"
#include "Tavik_Definitions.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVoid.h"

#include <algorithm>
#include <optional>

namespace Tavik::ValueReader {

namespace {

const std::string Component = "Tavik.ValueReader";

// One read call: the stream, the registry and the flag, carried through
// every nested value, and the depth reached.
class Reader {
public:
  Reader(const std::shared_ptr<StreamReading> &stream,
         const std::shared_ptr<const Definitions> &definitions, bool packSized)
      : _stream(stream), _definitions(definitions), _packSized(packSized),
        _decoder(dynamic_cast<StreamDecoding *>(stream.get())) {}

  std::shared_ptr<Value> read(const std::shared_ptr<Type> &type) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, "readValue");
    }
    if (_depth >= MaxDepth) {
      throw TypeErrors::nestingTooDeep(Component, "readValue", MaxDepth);
    }
    ++_depth;
    std::shared_ptr<Value> value = readKind(type);
    --_depth;
    return value;
  }

private:
  std::shared_ptr<Value> readKind(const std::shared_ptr<Type> &type) {
    StreamReading &s = *_stream;
    switch (type->typeCode) {
    case TypeCode::Void:
      return ValueVoid::Instance();
    case TypeCode::Bool:
      return ValueBool::from(s.readBool());
    case TypeCode::UInt8:
      return ValueUInt8::make(s.readUInt8());
    case TypeCode::UInt16:
      return ValueUInt16::make(s.readUInt16());
    case TypeCode::UInt32:
      return ValueUInt32::make(s.readUInt32());
    case TypeCode::UInt64:
      return ValueUInt64::make(s.readUInt64());
    case TypeCode::Int8:
      return ValueInt8::make(s.readInt8());
    case TypeCode::Int16:
      return ValueInt16::make(s.readInt16());
    case TypeCode::Int32:
      return ValueInt32::make(s.readInt32());
    case TypeCode::Int64:
      return ValueInt64::make(s.readInt64());
    case TypeCode::Float:
      return ValueFloat::make(s.readFloat());
    case TypeCode::Double:
      return ValueDouble::make(s.readDouble());
    case TypeCode::BlobId:
      return ValueBlobId::make(s.readBlobId());
    case TypeCode::CommitId:
      return ValueCommitId::make(s.readCommitId());
    case TypeCode::UUId:
      return ValueUUId::make(s.readUUId());
    case TypeCode::String:
      return ValueString::make(s.readString());
    case TypeCode::Blob:
      return ValueBlob::make(s.readBlob());
    case TypeCode::Optional:
      return readOptional(TypeOptional::cast(type));
    case TypeCode::Any:
      return readAny();
    case TypeCode::Variant:
      return readVariant(TypeVariant::cast(type));
    case TypeCode::Enumeration:
      return ValueEnumeration::make(TypeEnumeration::cast(type), s.readUInt8());
    case TypeCode::Key:
      return readKey(TypeKey::cast(type));
    case TypeCode::Vec:
    case TypeCode::Mat:
    case TypeCode::Tuple:
    case TypeCode::Vector:
    case TypeCode::Set:
    case TypeCode::Map:
    case TypeCode::XArray:
    case TypeCode::Structure:
      return readContainer({_stream, _packSized, [this](const std::shared_ptr<Type> &t) { return read(t); }},
                           type);
    default:
      throw PanicErrors::unhandledType(Component, "readType", type);
    }
  }

  std::shared_ptr<Value> readOptional(const std::shared_ptr<TypeOptional> &type) {
    if (!_stream->readBool()) {
      return ValueOptional::make(type);
    }
    return ValueOptional::make(type, read(type->elementType));
  }

  std::shared_ptr<Value> readAny() {
    if (!_stream->readBool()) {
      return ValueAny::make(nullptr);
    }
    std::shared_ptr<Type> type = TypeReader::read(_stream, registry("readAny"));
    return ValueAny::make(read(type));
  }

  std::shared_ptr<Value> readVariant(const std::shared_ptr<TypeVariant> &type) {
    uint8_t index = _stream->readUInt8();
    if (index >= type->types.size()) {
      throw TypeErrors::notAVariantIndex(Component, "readVariant", type, index);
    }
    return ValueVariant::make(type, read(type->types[index]));
  }

  std::shared_ptr<Value> readKey(const std::shared_ptr<TypeKey> &type) {
    UUId instanceId = _stream->readUUId();
    UUId conceptId = _stream->readUUId();
    return ValueKey::make(type, registry("readKey")->checkConcept(conceptId), instanceId);
  }

  const std::shared_ptr<const Definitions> &registry(const std::string &context) const {
    if (!_definitions) {
      throw ContainerErrors::unexpectedNullValue(Component, context);
    }
    return _definitions;
  }

public:
  // A count announced by the stream, refused with the stream's own
  // end-of-data error when the elements, at minimumSize bytes each, cannot fit
  // in what a decoder still holds. Over other streams the count stands, and
  // reserveLimit keeps what is reserved ahead bounded.
  uint64_t readCount(const std::string &context, uint64_t minimumSize) {
    uint64_t count = _stream->readUInt64();
    if (_decoder && minimumSize > 0) {
      uint64_t size = _decoder->blob().size();
      uint64_t offset = std::min<uint64_t>(_decoder->offset(), size);
      if (count > (size - offset) / minimumSize) {
        throw StreamErrors::prematureEndOfStream(Component, context);
      }
    }
    return count;
  }

  static uint64_t reserveLimit(uint64_t count) { return std::min<uint64_t>(count, 1u << 16); }

  bool packSized() const { return _packSized; }

private:
  std::shared_ptr<StreamReading> _stream;
  std::shared_ptr<const Definitions> _definitions;
  bool _packSized;
  StreamDecoding *_decoder;
  uint64_t _depth = 0;
};

} // namespace

std::shared_ptr<Value> read(const std::shared_ptr<Type> &type,
                            const std::shared_ptr<StreamReading> &stream,
                            const std::shared_ptr<const Definitions> &definitions, bool packSized) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "read");
  }
  return Reader(stream, definitions, packSized).read(type);
}

} // namespace Tavik::ValueReader
