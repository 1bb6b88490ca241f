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
#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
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

#include <algorithm>

namespace Tavik::ValueWriter {

namespace {

const std::string Component = "Tavik.ValueWriter";

template <class V> const V &as(const Value &value) { return static_cast<const V &>(value); }

using Stream = std::shared_ptr<StreamWriting>;

void writeComposite(const Value &v, TypeCode code, const Stream &stream);

// The kinds written with one stream call stay here, small enough to sit in
// the loops over elements; the others go to writeComposite.
inline void writeKnown(const Value &v, TypeCode code, const Stream &stream) {
  StreamWriting &s = *stream;
  switch (code) {
  case TypeCode::Void: return;
  case TypeCode::Bool: return s.writeBool(as<ValueBool>(v).value);
  case TypeCode::UInt8: return s.writeUInt8(as<ValueUInt8>(v).value);
  case TypeCode::UInt16: return s.writeUInt16(as<ValueUInt16>(v).value);
  case TypeCode::UInt32: return s.writeUInt32(as<ValueUInt32>(v).value);
  case TypeCode::UInt64: return s.writeUInt64(as<ValueUInt64>(v).value);
  case TypeCode::Int8: return s.writeInt8(as<ValueInt8>(v).value);
  case TypeCode::Int16: return s.writeInt16(as<ValueInt16>(v).value);
  case TypeCode::Int32: return s.writeInt32(as<ValueInt32>(v).value);
  case TypeCode::Int64: return s.writeInt64(as<ValueInt64>(v).value);
  case TypeCode::Float: return s.writeFloat(as<ValueFloat>(v).value);
  case TypeCode::Double: return s.writeDouble(as<ValueDouble>(v).value);
  case TypeCode::String: return s.writeString(as<ValueString>(v).value);
  default: return writeComposite(v, code, stream);
  }
}

// A value whose kind is not known ahead: its own type code decides.
void writeValue(const Value *value, const Stream &stream) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  writeKnown(*value, value->typeCode(), stream);
}

// An element of a container: every element passed the check against the
// element type, whose code it therefore has.
void writeElement(const Value *value, TypeCode code, const Stream &stream) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  writeKnown(*value, code, stream);
}

// Elements of large containers sit wherever they were allocated: the walk
// asks for the ones a few steps ahead while it writes the current one, and
// for the members of a structure once the structure itself has arrived.
constexpr std::size_t PrefetchAhead = 8;

inline void prefetch(const void *address) { __builtin_prefetch(address); }

inline void prefetchMembers(const Value &value, TypeCode code) {
  if (code == TypeCode::Structure)
    for (const auto &field : static_cast<const ValueStructure &>(value).values())
      prefetch(field.get());
}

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

void writeVariant(const ValueVariant &variant, const Stream &stream) {
  const std::shared_ptr<Value> &held = variant.unwrap();
  std::shared_ptr<Type> heldType = held->type();
  std::optional<uint8_t> index = variant.typeVariant()->index(heldType);
  if (!index) {
    throw TypeErrors::notAVariantMember(Component, "writeVariant", variant.typeVariant(), heldType);
  }
  stream->writeUInt8(*index);
  writeValue(held.get(), stream);
}

void writeXArray(const ValueXArray &array, const Stream &stream) {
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
    writeValue(element.get(), stream);
  }
}

void writeVector(const ValueVector &vector, const Stream &stream) {
  uint64_t n = vector.size();
  stream->writeUInt64(n);
  if (writePackedBytes(vector, *stream)) {
    return;
  }
  if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get())) {
    const TypeCode code = static_cast<const TypeVector &>(*vector.type()).elementType->typeCode;
    const auto &elements = generic->elements();
    const std::size_t size = elements.size();
    for (std::size_t i = 0; i < size; ++i) {
      if (i + PrefetchAhead < size && elements[i + PrefetchAhead])
        prefetch(elements[i + PrefetchAhead].get());
      if (i + PrefetchAhead / 2 < size && elements[i + PrefetchAhead / 2])
        prefetchMembers(*elements[i + PrefetchAhead / 2], code);
      writeElement(elements[i].get(), code, stream);
    }
    return;
  }
  for (uint64_t i = 0; i < n; ++i) {
    writeValue(vector.at(i).get(), stream);
  }
}

void writeComposite(const Value &v, TypeCode code, const Stream &stream) {
  switch (code) {
  case TypeCode::BlobId: return stream->writeBlobId(as<ValueBlobId>(v).value);
  case TypeCode::CommitId: return stream->writeCommitId(as<ValueCommitId>(v).value);
  case TypeCode::UUId: return stream->writeUUId(as<ValueUUId>(v).value);
  case TypeCode::Blob: return stream->writeBlob(as<ValueBlob>(v).value);
  case TypeCode::Optional: {
    const auto &optional = as<ValueOptional>(v);
    stream->writeBool(!optional.isNil());
    if (!optional.isNil()) {
      writeValue(optional.unwrap().get(), stream);
    }
    return;
  }
  case TypeCode::Any: {
    const auto &any = as<ValueAny>(v);
    stream->writeBool(!any.isNil());
    if (!any.isNil()) {
      TypeWriter::write(any.unwrap()->type(), stream);
      writeValue(any.unwrap().get(), stream);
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
      writeValue(member.get(), stream);
    }
    return;
  case TypeCode::Vector: return writeVector(as<ValueVector>(v), stream);
  case TypeCode::Set: {
    const auto &set = as<ValueSet>(v);
    const TypeCode element = static_cast<const TypeSet &>(*set.type()).elementType->typeCode;
    stream->writeUInt64(set.size());
    for (const auto &item : set.elements()) {
      writeElement(item.get(), element, stream);
    }
    return;
  }
  case TypeCode::Map: {
    const auto &map = as<ValueMap>(v);
    const auto type = std::static_pointer_cast<TypeMap>(map.type());
    const TypeCode keyCode = type->keyType->typeCode;
    const TypeCode elementCode = type->elementType->typeCode;
    const auto &entries = map.entries();
    stream->writeUInt64(entries.size());
    auto ahead = entries.begin();
    for (std::size_t i = 0; i < PrefetchAhead && ahead != entries.end(); ++i)
      ++ahead;
    for (const auto &[key, element] : entries) {
      if (ahead != entries.end()) {
        prefetch(ahead->first.get());
        prefetch(ahead->second.get());
        ++ahead;
      }
      writeElement(key.get(), keyCode, stream);
      writeElement(element.get(), elementCode, stream);
    }
    return;
  }
  case TypeCode::XArray: return writeXArray(as<ValueXArray>(v), stream);
  case TypeCode::Structure: {
    const auto &structure = as<ValueStructure>(v);
    const auto &fields = structure.typeStructure()->fields();
    // The values stand in the order of the type's fields.
    const auto values = structure.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
      writeElement(values[i].get(), fields[i]->type()->typeCode, stream);
    }
    return;
  }
  default: throw PanicErrors::unhandledType(Component, "writeValue", v.type());
  }
}

uint64_t estimate(const Value &v, const std::string &codec, const std::shared_ptr<StreamSizing> &sizing);

// Containers of more elements than this are not walked whole for the
// estimate: the rest count at the mean of the first ones and an eighth, but
// at no more than EstimateSpread times the least size of their type, so that
// first elements larger than the rest never reserve more than a few times
// what the whole takes. The buffer grows for whatever the estimate leaves out.
constexpr uint64_t EstimateWalk = 64;
constexpr uint64_t EstimateSpread = 4;

// The estimate of count elements of the type, of which each(visit) hands the
// first ones to visit until it answers false: exact for sized types without
// visiting any.
template <class Each>
uint64_t elementsEstimate(uint64_t count, const std::shared_ptr<Type> &type, const std::string &codec,
                          const std::shared_ptr<StreamSizing> &sizing, Each each) {
  if (TypeSizer::isSized(type))
    return count * TypeSizer::sizeOf(type, sizing);
  uint64_t total = 0;
  uint64_t walked = 0;
  each([&](const Value &element) {
    total += estimate(element, codec, sizing);
    return ++walked < EstimateWalk;
  });
  if (walked == count)
    return total;
  // The first elements are often a little smaller than the rest (shorter
  // numbers in names, say): an eighth more keeps the buffer from growing
  // once near its end.
  const uint64_t mean = total / walked + total / walked / 8;
  const uint64_t bound = EstimateSpread * TypeSizer::leastSize(type, sizing);
  return total + (count - walked) * std::min(mean, bound);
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
    if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get())) {
      const auto &elements = generic->elements();
      total += elementsEstimate(elements.size(), static_cast<const TypeVector &>(*vector.type()).elementType,
                                codec, sizing, [&](auto visit) {
                                  for (const auto &element : elements)
                                    if (!visit(*element))
                                      return;
                                });
    }
    return total;
  }
  case TypeCode::Set: {
    const auto &set = as<ValueSet>(v);
    return size.sizeOfUInt64() + elementsEstimate(set.size(),
                                                  static_cast<const TypeSet &>(*set.type()).elementType,
                                                  codec, sizing, [&](auto visit) {
                                                    for (const auto &element : set.elements())
                                                      if (!visit(*element))
                                                        return;
                                                  });
  }
  case TypeCode::Map: {
    const auto &map = as<ValueMap>(v);
    const auto type = std::static_pointer_cast<TypeMap>(map.type());
    const auto &entries = map.entries();
    uint64_t total = size.sizeOfUInt64();
    total += elementsEstimate(entries.size(), type->keyType, codec, sizing, [&](auto visit) {
      for (const auto &entry : entries)
        if (!visit(*entry.first))
          return;
    });
    total += elementsEstimate(entries.size(), type->elementType, codec, sizing, [&](auto visit) {
      for (const auto &entry : entries)
        if (!visit(*entry.second))
          return;
    });
    return total;
  }
  default:
    // Position arrays and anything else: grown as they are written.
    return 0;
  }
}

} // namespace

void write(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream) {
  writeValue(value.get(), stream);
}

uint64_t estimateSize(const std::shared_ptr<const Value> &value, const std::string &codecName,
                      const std::shared_ptr<StreamSizing> &sizing) {
  if (!value || !sizing) {
    return 0;
  }
  return estimate(*value, codecName, sizing);
}

uint64_t leastSize(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing) {
  return TypeSizer::leastSize(type, sizing);
}

} // namespace Tavik::ValueWriter
