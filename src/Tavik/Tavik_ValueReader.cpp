/*
 * Rebuilds a value from a stream, guided by a type that the caller already knows. Each call sets
 * up a reader object that holds the stream, the registry and the limits, and recursion through its
 * single entry point handles nested values. Leaf kinds are read directly, while containers take
 * their size from the type or from a count in the stream, which is checked before the items are
 * read. The reads must follow the stream's order exactly, because the bytes carry no marks to find
 * a lost place again.
 */
#include "Tavik_ValueReader.h"

#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamSizing.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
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
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"

#include <algorithm>
#include <set>

namespace Tavik::ValueReader {

const std::string Component = "Tavik.ValueReader";

namespace {

// One read call: the stream, the registry and the flag, carried through
// every nested value, and the depth reached.
class Reader {
public:
  Reader(const std::shared_ptr<StreamReading> &stream, const std::shared_ptr<const Definitions> &definitions,
         bool packSized)
      : _stream(stream), _definitions(definitions), _packSized(packSized) {}

  // Nested values also enter here, so the null check and the depth guard apply at every level. The
  // guard lives until readKind has returned, and thus covers everything read beneath this value.
  std::shared_ptr<Value> read(const std::shared_ptr<Type> &type) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, "readValue");
    }
    StreamDepthGuard guard(_depth, Component, "readValue");
    return readKind(type);
  }

private:
  std::shared_ptr<Value> readKind(const std::shared_ptr<Type> &type) {
    StreamReading &s = *_stream;
    switch (type->typeCode) {
    // Takes nothing from the stream, which is why readCount needs a separate rule for items of no
    // size.
    case TypeCode::Void: return ValueVoid::Instance();
    case TypeCode::Bool: return ValueBool::from(s.readBool());
    case TypeCode::UInt8: return ValueUInt8::make(s.readUInt8());
    case TypeCode::UInt16: return ValueUInt16::make(s.readUInt16());
    case TypeCode::UInt32: return ValueUInt32::make(s.readUInt32());
    case TypeCode::UInt64: return ValueUInt64::make(s.readUInt64());
    case TypeCode::Int8: return ValueInt8::make(s.readInt8());
    case TypeCode::Int16: return ValueInt16::make(s.readInt16());
    case TypeCode::Int32: return ValueInt32::make(s.readInt32());
    case TypeCode::Int64: return ValueInt64::make(s.readInt64());
    case TypeCode::Float: return ValueFloat::make(s.readFloat());
    case TypeCode::Double: return ValueDouble::make(s.readDouble());
    case TypeCode::BlobId: return ValueBlobId::make(s.readBlobId());
    case TypeCode::CommitId: return ValueCommitId::make(s.readCommitId());
    case TypeCode::UUId: return ValueUUId::make(s.readUUId());
    case TypeCode::String: return ValueString::make(s.readString());
    case TypeCode::Blob: return ValueBlob::make(s.readBlob());
    case TypeCode::Optional: return readOptional(TypeOptional::cast(type));
    // The type passed in says nothing about the content of an any; readAny gets that type from the
    // stream.
    case TypeCode::Any: return readAny();
    case TypeCode::Variant: return readVariant(TypeVariant::cast(type));
    case TypeCode::Enumeration: return ValueEnumeration::make(TypeEnumeration::cast(type), s.readUInt8());
    case TypeCode::Key: return readKey(TypeKey::cast(type));
    case TypeCode::Vec:
    case TypeCode::Mat:
    case TypeCode::Tuple:
    case TypeCode::Vector:
    case TypeCode::Set:
    case TypeCode::Map:
    case TypeCode::XArray:
    case TypeCode::Structure: return readContainer(type);
    default: throw PanicErrors::unhandledType(Component, "readType", type);
    }
  }

  std::shared_ptr<Value> readContainer(const std::shared_ptr<Type> &type) {
    switch (type->typeCode) {
    case TypeCode::Vec: {
      // The number of elements is part of the type, so the stream holds no count and readCount is
      // not involved. The same goes for mats, tuples and structures.
      auto vecType = TypeVec::cast(type);
      return ValueVec::make(vecType,
                            NumericArray::read("readVec", vecType->elementType, vecType->size, _stream));
    }
    case TypeCode::Mat: {
      auto matType = TypeMat::cast(type);
      return ValueMat::make(matType,
                            NumericArray::read("readMat", matType->elementType, matType->size(), _stream));
    }
    case TypeCode::Tuple: {
      // The type's code was the dispatch, so the type is a tuple type.
      auto tupleType = std::static_pointer_cast<TypeTuple>(type);
      std::vector<std::shared_ptr<Value>> members;
      members.reserve(tupleType->types.size());
      // Members follow each other in declared order, and one without bytes, such as a void, still
      // gets its value here.
      for (const auto &member : tupleType->types)
        members.push_back(read(member));
      return ValueTuple::make(tupleType, std::move(members));
    }
    case TypeCode::Vector: return readVector(TypeVector::cast(type));
    case TypeCode::Set: {
      auto setType = TypeSet::cast(type);
      auto set = ValueSet::make(setType);
      // The count is checked against the least size of an element before the loop starts, so a
      // huge count in a short stream fails here and not after many reads.
      uint64_t count = readCount("readSet", minimumSize(setType->elementType));
      // Elements read as the element type fit it and belong to nobody else:
      // they go in unchecked and uncopied.
      for (uint64_t i = 0; i < count; ++i)
        set->addRead(read(setType->elementType));
      return set;
    }
    case TypeCode::Map: {
      auto mapType = TypeMap::cast(type);
      auto map = ValueMap::make(mapType);
      uint64_t count = readCount("readMap", minimumSize(mapType->itemType));
      // Keys and values read as their types fit them and belong to nobody
      // else: they go in unchecked and uncopied.
      for (uint64_t i = 0; i < count; ++i) {
        // The key is read in a statement of its own because C++ does not fix the order in which
        // arguments are evaluated. With both reads inside the call, the value could be taken from
        // the key's bytes.
        auto key = read(mapType->keyType);
        map->setRead(std::move(key), read(mapType->elementType));
      }
      return map;
    }
    case TypeCode::XArray: return readXArray(TypeXArray::cast(type));
    case TypeCode::Structure: {
      // Each field is read as its own type: no default is made only to be
      // replaced, and no check is made again. The type's code was the
      // dispatch, so the type is a structure type.
      auto structureType = std::static_pointer_cast<TypeStructure>(type);
      // Fetched before structureType is moved from. The parameter type still shares ownership of
      // the structure, so fields can be used while the lambda runs.
      const auto &fields = structureType->fields();
      return ValueStructure::makeRead(std::move(structureType),
                                      [&](std::size_t i) { return read(fields[i]->type()); });
    }
    default: throw PanicErrors::unhandledType(Component, "readType", type);
    }
  }

  // Made on first use and kept for the whole read, so values without counted containers need no
  // sizer. It comes from the codec the stream names, because the size of an item depends on the
  // encoding.
  const std::shared_ptr<StreamSizing> &sizing() {
    if (!_sizing)
      _sizing = Codec::check(_stream->codecName())->createSizer();
    return _sizing;
  }

  uint64_t minimumSize(const std::shared_ptr<Type> &type) { return TypeSizer::leastSize(type, sizing()); }

  // A count of items of at least minBytes each, checked against what the
  // stream still holds; items that take no byte draw on the budget of the
  // whole read.
  uint64_t readCount(const std::string &context, uint64_t minBytes) {
    // With a least size of 8, a count of 1000 is acceptable only if the stream still holds 8000
    // bytes. Items of size 0, such as voids, would pass that test with any count, so they are
    // charged to _zeroSized, which nested containers share.
    uint64_t count = _stream->readUInt64();
    if (minBytes == 0) {
      _zeroSized.take(count, Component, context);
    } else {
      StreamReadingHelper::checkCount(*_stream, count, minBytes, Component, context);
    }
    return count;
  }

  std::shared_ptr<Value> readVector(const std::shared_ptr<TypeVector> &type) {
    // The flag and the codec are handed to make along with the type; the store that results
    // decides which of the three ways below fills the vector.
    auto vector = ValueVector::make(type, _packSized, Codec::check(_stream->codecName()));
    const uint64_t elementMinimum = minimumSize(type->elementType);
    const uint64_t count = readCount("readVector", elementMinimum);
    // Packed elements are taken as one block of bytes instead of value by value. If either
    // condition fails, each element is read on its own.
    if (_packSized && vector->isPackSized()) {
      auto &store = static_cast<ValueVectorStoreSized &>(*vector->store());
      // The product is checked for overflow before it is used: 2^61 elements of 8 bytes make 2^64,
      // which would wrap to 0 in 64 bits and pass the next check.
      const uint64_t total =
          StreamReadingHelper::checkedProduct(count, store.elementSize(), Component, "readVector");
      StreamReadingHelper::checkBytes(*_stream, total, Component, "readVector");
      store.readBytes(*_stream, total);
      return vector;
    }
    // The count is not used as the capacity directly; what is reserved also depends on the stream
    // and on the least size of an element.
    vector->reserve(StreamReadingHelper::reservable(*_stream, count, elementMinimum));
    // Elements read as the element type fit it and cannot hold the new
    // vector: they go into the store unchecked.
    const auto &store = vector->store();
    // The cast is made once, ahead of the loop, so that elements go to the generic store through
    // its own class. Other stores take them through the common interface in the second loop.
    if (auto *generic = dynamic_cast<ValueVectorStoreGeneric *>(store.get())) {
      for (uint64_t i = 0; i < count; ++i) {
        generic->append(read(type->elementType));
      }
      return vector;
    }
    for (uint64_t i = 0; i < count; ++i) {
      store->append(read(type->elementType));
    }
    return vector;
  }

  // The position list must write back as it was read: every position once,
  // the nil end marker last.
  std::shared_ptr<Value> readXArray(const std::shared_ptr<TypeXArray> &type) {
    // The stream holds three counted lists in this order: positions, deleted positions, and pairs
    // of position and value. They are collected in a memento, and the array receives them together
    // at the end, so an error on the way leaves no half-filled array behind.
    auto array = ValueXArray::make(type);
    ValueXArray::Memento memento;
    const uint64_t uuidSize = sizing()->sizeOfUUId();
    uint64_t count = readCount("readXArray", uuidSize);
    memento.positions.reserve(StreamReadingHelper::reservable(*_stream, count, uuidSize));
    // Serves only to find repeats; memento.positions keeps the order of the stream.
    std::set<UUId> listed;
    for (uint64_t i = 0; i < count; ++i) {
      UUId position = _stream->readUUId();
      if (!listed.insert(position).second) {
        throw ContainerErrors::positionAlreadyDefined(Component, "readXArray", position);
      }
      memento.positions.push_back(position);
    }
    // The empty test must come first, as back() on an empty vector is undefined. Since repeats
    // were refused above, a nil in last place is also the only one: A, B, nil passes, while A,
    // nil, B does not. The shortest valid list is the marker alone.
    if (memento.positions.empty() || !(memento.positions.back() == UUId::Invalid())) {
      throw ContainerErrors::positionNotFound(Component, "readXArray", UUId::Invalid());
    }
    count = readCount("readXArray", uuidSize);
    for (uint64_t i = 0; i < count; ++i) {
      memento.deletedPositions.insert(_stream->readUUId());
    }
    // Saturating, because a sum that wrapped round would give a small entry size and let a far too
    // large count through.
    const uint64_t entrySize = StreamReadingHelper::saturatingAdd(uuidSize, minimumSize(type->elementType));
    count = readCount("readXArray", entrySize);
    for (uint64_t i = 0; i < count; ++i) {
      UUId position = _stream->readUUId();
      // Read before the position is looked up, since the next entry starts after these bytes even
      // when this value is dropped.
      auto value = read(type->elementType);
      // The first value of a position stands; a repeat is read and dropped.
      memento.elements.emplace(position, std::move(value));
    }
    array->setMemento(std::move(memento));
    return array;
  }

  std::shared_ptr<Value> readOptional(const std::shared_ptr<TypeOptional> &type) {
    // A false flag ends the optional, with no content bytes after it.
    if (!_stream->readBool()) {
      return ValueOptional::make(type);
    }
    return ValueOptional::make(type, read(type->elementType));
  }

  std::shared_ptr<Value> readAny() {
    if (!_stream->readBool()) {
      return ValueAny::make(nullptr);
    }
    // The content's type comes first, then the content. The registry is asked for only here, so an
    // empty any can be read without definitions. The content goes through read again, so an any
    // within an any counts towards the depth.
    std::shared_ptr<Type> type = TypeReader::read(_stream, registry("readAny"));
    return ValueAny::make(read(type));
  }

  std::shared_ptr<Value> readVariant(const std::shared_ptr<TypeVariant> &type) {
    uint8_t index = _stream->readUInt8();
    // The index counts in declared order, as TypeVariant::index does. With three alternatives, 0
    // to 2 are valid and 3 raises the error; without this test the access below would run past the
    // end.
    if (index >= type->types.size()) {
      throw TypeErrors::notAVariantIndex(Component, "readVariant", type, index);
    }
    return ValueVariant::make(type, read(type->types[index]));
  }

  std::shared_ptr<Value> readKey(const std::shared_ptr<TypeKey> &type) {
    // The instance id precedes the concept id in the stream, although make takes them the other
    // way round. Two separate statements fix that order.
    UUId instanceId = _stream->readUUId();
    UUId conceptId = _stream->readUUId();
    return ValueKey::make(type, registry("readKey")->checkConcept(conceptId), instanceId);
  }

  // Definitions may be null for a read that meets no key and no filled any, so the check is made
  // at the point of need and not on entry. The context names the kind that needed them.
  const std::shared_ptr<const Definitions> &registry(const std::string &context) const {
    if (!_definitions) {
      throw ContainerErrors::unexpectedNullValue(Component, context);
    }
    return _definitions;
  }

  std::shared_ptr<StreamReading> _stream;
  std::shared_ptr<const Definitions> _definitions;
  bool _packSized;
  // Null until sizing() is first called.
  std::shared_ptr<StreamSizing> _sizing;
  // One budget for the whole read: if each container had its own, nesting would multiply the
  // number of items without bytes.
  StreamZeroSizeBudget _zeroSized;
  uint64_t _depth = 0;
};

} // namespace

std::shared_ptr<Value> read(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamReading> &stream,
                            const std::shared_ptr<const Definitions> &definitions, bool packSized) {
  // Refused here because the reader dereferences the stream without a check. A null type is caught
  // later, in Reader::read. Every call has its own Reader, so depth and budget start afresh.
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "read");
  }
  return Reader(stream, definitions, packSized).read(type);
}

} // namespace Tavik::ValueReader
