#include "Tavik_ValueWriter.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamSizing.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueXArray.h"

namespace Tavik::ValueWriter {

namespace {

const std::string Component = "Tavik.ValueWriter";

template <class V> const V &as(const Value &value) { return static_cast<const V &>(value); }

void writeValue(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream);

// A packed store holds exactly the elements' encodings under its codec. When
// the stream speaks that codec and writes raw bytes with writeUInt8s
// ("StreamBinary" and "StreamRaw"), they go out in one piece; every other
// stream (tokens, digests) walks the elements.
bool writePackedBytes(const ValueVector &vector, StreamWriting &stream) {
  if (!vector.isPackSized()) {
    return false;
  }
  const auto &store = static_cast<const ValueVectorStoreSized &>(*vector.store());
  const std::string codec = stream.codecName();
  if ((codec != "StreamBinary" && codec != "StreamRaw") || store.codec()->name() != codec) {
    return false;
  }
  const Blob &bytes = store.bytes();
  stream.writeUInt8s(bytes.data(), bytes.size());
  return true;
}

void writeVariant(const ValueVariant &variant, const std::shared_ptr<StreamWriting> &stream) {
  const std::shared_ptr<Value> &held = variant.unwrap();
  std::shared_ptr<Type> heldType = held->type();
  std::optional<uint8_t> index = variant.typeVariant()->index(heldType);
  if (!index) {
    throw TypeErrors::notAVariantMember(Component, "writeVariant", variant.typeVariant(), heldType);
  }
  stream->writeUInt8(*index);
  writeValue(held, stream);
}

void writeXArray(const ValueXArray &array, const std::shared_ptr<StreamWriting> &stream) {
  auto memento = array.memento();
  stream->writeUInt64(memento.positions.size());
  for (const auto &position : memento.positions) {
    stream->writeUUId(position);
  }
  stream->writeUInt64(memento.deletedPositions.size());
  for (const auto &position : memento.deletedPositions) {
    stream->writeUUId(position);
  }
  stream->writeUInt64(memento.elements.size());
  for (const auto &[position, element] : memento.elements) {
    stream->writeUUId(position);
    writeValue(element, stream);
  }
}

void writeValue(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  const Value &v = *value;
  switch (v.typeCode()) {
  case TypeCode::Void: return;
  case TypeCode::Bool: return stream->writeBool(as<ValueBool>(v).value);
  case TypeCode::UInt8: return stream->writeUInt8(as<ValueUInt8>(v).value);
  case TypeCode::UInt16: return stream->writeUInt16(as<ValueUInt16>(v).value);
  case TypeCode::UInt32: return stream->writeUInt32(as<ValueUInt32>(v).value);
  case TypeCode::UInt64: return stream->writeUInt64(as<ValueUInt64>(v).value);
  case TypeCode::Int8: return stream->writeInt8(as<ValueInt8>(v).value);
  case TypeCode::Int16: return stream->writeInt16(as<ValueInt16>(v).value);
  case TypeCode::Int32: return stream->writeInt32(as<ValueInt32>(v).value);
  case TypeCode::Int64: return stream->writeInt64(as<ValueInt64>(v).value);
  case TypeCode::Float: return stream->writeFloat(as<ValueFloat>(v).value);
  case TypeCode::Double: return stream->writeDouble(as<ValueDouble>(v).value);
  case TypeCode::BlobId: return stream->writeBlobId(as<ValueBlobId>(v).value);
  case TypeCode::CommitId: return stream->writeCommitId(as<ValueCommitId>(v).value);
  case TypeCode::UUId: return stream->writeUUId(as<ValueUUId>(v).value);
  case TypeCode::String: return stream->writeString(as<ValueString>(v).value);
  case TypeCode::Blob: return stream->writeBlob(as<ValueBlob>(v).value);
  case TypeCode::Optional: {
    const auto &optional = as<ValueOptional>(v);
    stream->writeBool(!optional.isNil());
    if (!optional.isNil()) {
      writeValue(optional.unwrap(), stream);
    }
    return;
  }
  case TypeCode::Any: {
    const auto &any = as<ValueAny>(v);
    stream->writeBool(!any.isNil());
    if (!any.isNil()) {
      TypeWriter::write(any.unwrap()->type(), stream);
      writeValue(any.unwrap(), stream);
    }
    return;
  }
  case TypeCode::Variant: return writeVariant(as<ValueVariant>(v), stream);
  case TypeCode::Enumeration: {
    const auto &enumeration = as<ValueEnumeration>(v);
    return stream->writeUInt8(enumeration.typeEnumeration->index(enumeration.enumerationCase));
  }
  case TypeCode::Key: {
    const auto &key = as<ValueKey>(v);
    stream->writeUUId(key.instanceId);
    stream->writeUUId(key.typeConcept->runtimeId);
    return;
  }
  case TypeCode::Vec: return as<ValueVec>(v).array()->write("writeVec", stream);
  case TypeCode::Mat: return as<ValueMat>(v).array()->write("writeMat", stream);
  case TypeCode::Tuple:
    for (const auto &member : as<ValueTuple>(v).members()) {
      writeValue(member, stream);
    }
    return;
  case TypeCode::Vector: {
    const auto &vector = as<ValueVector>(v);
    uint64_t n = vector.size();
    stream->writeUInt64(n);
    if (writePackedBytes(vector, *stream)) {
      return;
    }
    if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get())) {
      for (const auto &element : generic->elements()) {
        writeValue(element, stream);
      }
      return;
    }
    for (uint64_t i = 0; i < n; ++i) {
      writeValue(vector.at(i), stream);
    }
    return;
  }
  case TypeCode::Set: {
    const auto &set = as<ValueSet>(v);
    stream->writeUInt64(set.size());
    for (const auto &element : set.elements()) {
      writeValue(element, stream);
    }
    return;
  }
  case TypeCode::Map: {
    const auto &map = as<ValueMap>(v);
    stream->writeUInt64(map.size());
    for (const auto &[key, element] : map.entries()) {
      writeValue(key, stream);
      writeValue(element, stream);
    }
    return;
  }
  case TypeCode::XArray: return writeXArray(as<ValueXArray>(v), stream);
  case TypeCode::Structure: {
    const auto &structure = as<ValueStructure>(v);
    // The values stand in the order of the type's fields.
    for (const auto &field : structure.values()) {
      writeValue(field, stream);
    }
    return;
  }
  default: throw PanicErrors::unhandledType(Component, "writeValue", v.type());
  }
}

uint64_t estimate(const Value &v, const std::string &codec, const std::shared_ptr<StreamSizing> &sizing) {
  const StreamSizing &size = *sizing;
  // A string or blob: its length, its bytes and at most one token.
  auto bytes = [&](uint64_t count) { return size.sizeOfUInt64() + count + 1; };
  switch (v.typeCode()) {
  case TypeCode::Void: return 0;
  case TypeCode::Bool: return size.sizeOfBool();
  case TypeCode::UInt8:
  case TypeCode::Int8:
  case TypeCode::Enumeration: return size.sizeOfUInt8();
  case TypeCode::UInt16:
  case TypeCode::Int16: return size.sizeOfUInt16();
  case TypeCode::UInt32:
  case TypeCode::Int32:
  case TypeCode::Float: return size.sizeOfUInt32();
  case TypeCode::UInt64:
  case TypeCode::Int64:
  case TypeCode::Double: return size.sizeOfUInt64();
  case TypeCode::BlobId: return size.sizeOfBlobId();
  case TypeCode::CommitId: return size.sizeOfCommitId();
  case TypeCode::UUId: return size.sizeOfUUId();
  case TypeCode::Key: return 2 * size.sizeOfUUId();
  case TypeCode::String: return bytes(as<ValueString>(v).value.size());
  case TypeCode::Blob: return bytes(as<ValueBlob>(v).value.size());
  case TypeCode::Vec:
  case TypeCode::Mat: return TypeSizer::sizeOf(v.type(), sizing);
  case TypeCode::Optional: {
    const auto &optional = as<ValueOptional>(v);
    return size.sizeOfBool() + (optional.isNil() ? 0 : estimate(*optional.unwrap(), codec, sizing));
  }
  case TypeCode::Any: {
    // The type inside is not counted: a few bytes for the common kinds.
    const auto &any = as<ValueAny>(v);
    return size.sizeOfBool() + (any.isNil() ? 0 : 16 + estimate(*any.unwrap(), codec, sizing));
  }
  case TypeCode::Variant: return size.sizeOfUInt8() + estimate(*as<ValueVariant>(v).unwrap(), codec, sizing);
  case TypeCode::Tuple: {
    uint64_t total = 0;
    for (const auto &member : as<ValueTuple>(v).members())
      total += estimate(*member, codec, sizing);
    return total;
  }
  case TypeCode::Structure: {
    uint64_t total = 0;
    for (const auto &field : as<ValueStructure>(v).values())
      total += estimate(*field, codec, sizing);
    return total;
  }
  case TypeCode::Vector: {
    const auto &vector = as<ValueVector>(v);
    uint64_t total = size.sizeOfUInt64();
    if (vector.isPackSized()) {
      const auto &store = static_cast<const ValueVectorStoreSized &>(*vector.store());
      if (store.codec()->name() == codec)
        return total + store.bytes().size();
      return total + vector.size() * TypeSizer::sizeOf(TypeVector::cast(vector.type())->elementType, sizing);
    }
    if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get()))
      for (const auto &element : generic->elements())
        total += estimate(*element, codec, sizing);
    return total;
  }
  case TypeCode::Set: {
    uint64_t total = size.sizeOfUInt64();
    for (const auto &element : as<ValueSet>(v).elements())
      total += estimate(*element, codec, sizing);
    return total;
  }
  case TypeCode::Map: {
    uint64_t total = size.sizeOfUInt64();
    for (const auto &[key, element] : as<ValueMap>(v).entries())
      total += estimate(*key, codec, sizing) + estimate(*element, codec, sizing);
    return total;
  }
  default:
    // Position arrays and anything else: grown as they are written.
    return 0;
  }
}

} // namespace

void write(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream) {
  writeValue(value, stream);
}

uint64_t estimateSize(const std::shared_ptr<const Value> &value, const std::string &codecName,
                      const std::shared_ptr<StreamSizing> &sizing) {
  if (!value || !sizing) {
    return 0;
  }
  return estimate(*value, codecName, sizing);
}

} // namespace Tavik::ValueWriter
