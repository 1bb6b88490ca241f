#include "Tavik_ValueReader.h"

#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryDecoder.h"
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
#include "Tavik_TypePartsHelper.h"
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
#include "Tavik_ValueZeroSize.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Tavik::ValueReader {

const std::string Component = "Tavik.ValueReader";

namespace {

// The context of the guard that every value read enters, made once rather
// than per value.
const std::string ValueReaderReadContext = "readValue";
const std::string ValueReaderVectorContext = "readVector";

// One read call: the stream, the registry and the flag, carried through
// every nested value, and the depth reached.
class Reader {
public:
  Reader(const std::shared_ptr<StreamReading> &stream, const std::shared_ptr<const Definitions> &definitions,
         bool packSized, KeyReading keys)
      : _stream(stream), _definitions(definitions), _packSized(packSized), _keys(keys),
        _codec(stream->codec()), _binary(typeid(*stream) == typeid(StreamBinaryDecoder)
                                             ? static_cast<StreamBinaryDecoder *>(stream.get())
                                             : nullptr),
        _scope(*stream) {}

  // The whole value: the parts of it that take no byte are paid for first.
  std::shared_ptr<Value> readWhole(const std::shared_ptr<Type> &type) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, "readValue");
    }
    if (const uint64_t free = freeOf(type).values; free > 0) {
      _scope.takeZeroSized(1, free, Component, "readValue");
    }
    return read(type);
  }

  std::shared_ptr<Value> read(const std::shared_ptr<Type> &type) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, "readValue");
    }
    StreamDepthGuard guard(_depth, Component, ValueReaderReadContext);
    return readKind(type);
  }

private:
  // The kinds read with one stream call and made with no type object.
  static bool isLeaf(TypeCode code) { return code >= TypeCode::Bool && code <= TypeCode::Blob; }

  // S is the stream's own class where the reader knows it (the in-memory
  // binary decoder, whose single reads are inline), StreamReading otherwise:
  // the same calls in the same order either way.
  template <class S> static std::shared_ptr<Value> readLeaf(S &s, TypeCode code) {
    switch (code) {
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
    default: return ValueBlob::make(s.readBlob());
    }
  }

  std::shared_ptr<Value> readKind(const std::shared_ptr<Type> &type) {
    const TypeCode code = type->typeCode;
    if (isLeaf(code)) {
      return _binary ? readLeaf(*_binary, code) : readLeaf(*_stream, code);
    }
    StreamReading &s = *_stream;
    switch (code) {
    case TypeCode::Void: return ValueVoid::Instance();
    case TypeCode::Optional: return readOptional(TypeOptional::cast(type));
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
    case TypeCode::Concept:
    case TypeCode::Club:
    case TypeCode::AnyConcept: throw TypeErrors::expectedAbstractionKey(Component, "readType", type);
    default: throw PanicErrors::unhandledType(Component, "readType", type);
    }
  }

  std::shared_ptr<Value> readContainer(const std::shared_ptr<Type> &type) {
    switch (type->typeCode) {
    case TypeCode::Vec: {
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
      for (const auto &member : tupleType->types)
        members.push_back(read(member));
      return ValueTuple::make(tupleType, std::move(members));
    }
    case TypeCode::Vector: return readVector(vectorFacts(type));
    case TypeCode::Set: {
      auto setType = TypeSet::cast(type);
      auto set = ValueSet::make(setType);
      uint64_t count = readItemCount("readSet", setType->elementType);
      // Elements read as the element type fit it and belong to nobody else:
      // they go in unchecked and uncopied.
      for (uint64_t i = 0; i < count; ++i)
        set->addRead(read(setType->elementType));
      return set;
    }
    case TypeCode::Map: {
      auto mapType = TypeMap::cast(type);
      auto map = ValueMap::make(mapType);
      uint64_t count = readItemCount("readMap", mapType->itemType);
      // Keys and values read as their types fit them and belong to nobody
      // else: they go in unchecked and uncopied.
      for (uint64_t i = 0; i < count; ++i) {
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
      const auto &fields = structureType->fields();
      if (_binary && _depth < StreamReadingHelper::MaxDepth) {
        // A field of one stream call would only enter a level and leave it,
        // which the depth allows: it is read in place.
        StreamBinaryDecoder &s = *_binary;
        return ValueStructure::makeRead(std::move(structureType), [&](std::size_t i) {
          const auto &fieldType = fields[i]->type();
          return fieldType && isLeaf(fieldType->typeCode) ? readLeaf(s, fieldType->typeCode)
                                                          : read(fieldType);
        });
      }
      return ValueStructure::makeRead(std::move(structureType),
                                      [&](std::size_t i) { return read(fields[i]->type()); });
    }
    default: throw PanicErrors::unhandledType(Component, "readType", type);
    }
  }

  const std::shared_ptr<StreamSizing> &sizing() {
    if (!_sizing)
      _sizing = (_codec ? _codec : Codec::check(_stream->codecName()))->createSizer();
    return _sizing;
  }

  // What the reader needs to know of a type, worked out once per type of the
  // read (the entry keeps the type alive, so that its address names it).
  struct Sizes {
    std::shared_ptr<Type> type;
    // The least encoded size of one value.
    uint64_t least;
    // The values one value makes that take no byte (its parts that encode in
    // nothing, and itself if it does), whatever bytes it is read from.
    uint64_t free;
  };

  // The entry last asked for is kept at hand: the elements of a vector of
  // records ask for the same few types over and over. Entries never move.
  const Sizes &sizes(const std::shared_ptr<Type> &type) {
    if (_lastSizes && _lastSizes->type.get() == type.get()) {
      return *_lastSizes;
    }
    auto found = _sizes.find(type.get());
    if (found == _sizes.end()) {
      const Sizes entry{type, leastOf(type), freeOf(type).values};
      found = _sizes.emplace(type.get(), entry).first;
    }
    _lastSizes = &found->second;
    return found->second;
  }

  uint64_t minimumSize(const std::shared_ptr<Type> &type) { return sizes(type).least; }

  static bool hasParts(const Type &type, bool boxes) { return TypePartsHelper::hasParts(type, boxes); }
  template <class F> static void forParts(const Type &type, bool boxes, F &&f) {
    TypePartsHelper::forParts(type, boxes, std::forward<F>(f));
  }

  // A fact of every part of root, worked out once (TypePartsHelper::walk).
  // The types stay alive while the read lasts: their roots are the read's
  // type and the types held by _sizes.
  template <class T, class Leaf, class Node>
  static T walk(const std::shared_ptr<Type> &root, bool boxes, std::unordered_map<const Type *, T> &memo,
                Leaf &&leaf, Node &&node) {
    return TypePartsHelper::walk<T>(
        root, memo, [boxes](const Type &type, auto &&f) { forParts(type, boxes, f); },
        [boxes](const Type &type) { return hasParts(type, boxes); }, std::forward<Leaf>(leaf),
        std::forward<Node>(node));
  }

  // The least encoded size of a value of the type, as TypeSizer::leastSize
  // gives it.
  uint64_t leastOf(const std::shared_ptr<Type> &type) {
    return walk<uint64_t>(
        type, false, _least,
        [this](const std::shared_ptr<Type> &leaf) { return TypeSizer::leastSizeOfWhole(leaf, sizing()); },
        [](const Type &, const std::vector<uint64_t> &parts) {
          uint64_t total = 0;
          for (uint64_t part : parts)
            total = StreamReadingHelper::saturatingAdd(total, part);
          return total;
        });
  }

  // What a value of a type makes without taking a byte, as the value writer
  // tallies it too.
  ValueZeroSize::Free freeOf(const std::shared_ptr<Type> &type) { return _zero.freeOf(type); }

  // Pays for count values of the type out of the read's budget of values
  // that take no byte, before any of them is made.
  void takeFree(uint64_t count, const std::shared_ptr<Type> &type, const std::string &context) {
    const uint64_t free = sizes(type).free;
    if (free > 0 && count > 0) {
      _scope.takeZeroSized(count, free, Component, context);
    }
  }

  // A count of items of at least minBytes each, checked against what the
  // stream still holds; the parts of the items (of type item) that take no
  // byte are paid for out of the budget of the whole read.
  uint64_t readCount(const std::string &context, uint64_t minBytes, const std::shared_ptr<Type> &item) {
    uint64_t count = 0;
    if (_binary) {
      count = _binary->readUInt64();
      StreamReadingHelper::checkCount(_binary->bytesLeft(), count, minBytes, Component, context);
    } else {
      count = _stream->readUInt64();
      StreamReadingHelper::checkCount(*_stream, count, minBytes, Component, context);
    }
    if (item) {
      takeFree(count, item, context);
    }
    return count;
  }

  // The same for items of one type, each at least its least encoded size;
  // what the type's parts weigh is only worked out for a count above 0, so
  // that an empty container of a type of many parts walks none of them.
  uint64_t readItemCount(const std::string &context, const std::shared_ptr<Type> &item) {
    const uint64_t count = _binary ? _binary->readUInt64() : _stream->readUInt64();
    if (count == 0) {
      return 0;
    }
    const uint64_t minBytes = minimumSize(item);
    if (_binary) {
      StreamReadingHelper::checkCount(_binary->bytesLeft(), count, minBytes, Component, context);
    } else {
      StreamReadingHelper::checkCount(*_stream, count, minBytes, Component, context);
    }
    takeFree(count, item, context);
    return count;
  }

  // What a vector read needs of a vector type, worked out once per type of
  // the read: the type as a vector type, and the shape of its packed store
  // when vectors are read packed (null when its elements are not sized).
  struct VectorFacts {
    std::shared_ptr<TypeVector> type;
    std::shared_ptr<const ValueVectorStoreSized::Shape> shape;
    bool shapeKnown = false;
  };

  // The entry last asked for is kept at hand, as for sizes. Entries never
  // move. The cast is made once, when the entry is.
  VectorFacts &vectorFacts(const std::shared_ptr<Type> &type) {
    if (_lastVector && _lastVector->type.get() == type.get()) {
      return *_lastVector;
    }
    auto found = _vectors.find(type.get());
    if (found == _vectors.end()) {
      VectorFacts entry;
      entry.type = TypeVector::cast(type);
      found = _vectors.emplace(type.get(), std::move(entry)).first;
    }
    _lastVector = &found->second;
    return found->second;
  }

  // The vector as ValueVector::make(type, _packSized && _codec, _codec)
  // makes it, with the packed store's shape looked up once per read.
  std::shared_ptr<ValueVector> makeVector(VectorFacts &facts) {
    if (!_packSized || !_codec) {
      return ValueVector::make(facts.type, false, _codec);
    }
    if (!facts.shapeKnown) {
      facts.shape = ValueVectorStoreSized::shapeOf(facts.type->elementType, _codec);
      facts.shapeKnown = true;
    }
    if (facts.shape) {
      return ValueVector::make(facts.type, _codec, facts.shape);
    }
    return ValueVector::make(facts.type, true, _codec);
  }

  std::shared_ptr<Value> readVector(VectorFacts &facts) {
    const std::shared_ptr<TypeVector> &type = facts.type;
    // Packed, a vector keeps its elements' bytes as they stand, for the codec
    // of the stream to decode later: a stream of no known codec reads it
    // element by element.
    auto vector = makeVector(facts);
    const uint64_t count = readItemCount(ValueReaderVectorContext, type->elementType);
    if (count == 0) {
      return vector;
    }
    const uint64_t elementMinimum = minimumSize(type->elementType);
    if (_packSized && vector->isPackSized()) {
      auto &store = static_cast<ValueVectorStoreSized &>(*vector->store());
      const uint64_t total = StreamReadingHelper::checkedProduct(count, store.elementSize(), Component,
                                                                 ValueReaderVectorContext);
      if (_binary) {
        StreamReadingHelper::checkBytes(_binary->bytesLeft(), total, Component, ValueReaderVectorContext);
        if (total > 0) {
          // The decoder holds them: taken in place, as readBytes would.
          const uint8_t *bytes = _binary->readInPlace(total);
          store.bytes().assign(bytes, bytes + total);
        }
      } else {
        StreamReadingHelper::checkBytes(*_stream, total, Component, ValueReaderVectorContext);
        store.readBytes(*_stream, total);
      }
      store.settleBools(0);
      return vector;
    }
    vector->reserve(_binary ? StreamReadingHelper::reservable(_binary->bytesLeft(), count, elementMinimum)
                            : StreamReadingHelper::reservable(*_stream, count, elementMinimum));
    // Elements read as the element type fit it and cannot hold the new
    // vector: they go into the store unchecked.
    const auto &store = vector->store();
    if (auto *generic = dynamic_cast<ValueVectorStoreGeneric *>(store.get())) {
      if (_binary && type->elementType && type->elementType->typeCode == TypeCode::Structure) {
        readStructures(*generic, std::static_pointer_cast<TypeStructure>(type->elementType), count);
        return vector;
      }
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

  // count elements of a structure type from the in-memory binary decoder,
  // with the calls and checks of read for each: every element enters its
  // level, and a field of one stream call, which would only enter a level
  // and leave it, is read in place where the depth allows it.
  void readStructures(ValueVectorStoreGeneric &store, const std::shared_ptr<TypeStructure> &type,
                      uint64_t count) {
    const auto &fields = type->fields();
    // How each field is read, worked out once for all the elements: a leaf
    // by its code, a vector with its facts and an optional with its type
    // directly, without the dispatch of read on the field's type.
    std::vector<FieldPlan> plans;
    plans.reserve(fields.size());
    for (const auto &field : fields) {
      const auto &fieldType = field->type();
      FieldPlan plan;
      if (fieldType && isLeaf(fieldType->typeCode)) {
        plan.how = FieldRead::Leaf;
        plan.leaf = fieldType->typeCode;
      } else if (fieldType && fieldType->typeCode == TypeCode::Vector) {
        plan.how = FieldRead::Vector;
        plan.vector = &vectorFacts(fieldType);
      } else if (fieldType && fieldType->typeCode == TypeCode::Optional) {
        plan.how = FieldRead::Optional;
        plan.optional = TypeOptional::cast(fieldType);
      }
      plans.push_back(std::move(plan));
    }
    StreamBinaryDecoder &s = *_binary;
    for (uint64_t i = 0; i < count; ++i) {
      StreamDepthGuard guard(_depth, Component, ValueReaderReadContext);
      const bool inPlace = _depth < StreamReadingHelper::MaxDepth;
      store.append(ValueStructure::makeRead(type, [&](std::size_t f) -> std::shared_ptr<Value> {
        const FieldPlan &plan = plans[f];
        switch (plan.how) {
        case FieldRead::Leaf:
          if (inPlace)
            return readLeafInline(s, plan.leaf);
          break;
        case FieldRead::Vector: {
          // The levels read enters for the field's value.
          StreamDepthGuard level(_depth, Component, ValueReaderReadContext);
          return readVector(*plan.vector);
        }
        case FieldRead::Optional: {
          StreamDepthGuard level(_depth, Component, ValueReaderReadContext);
          return readOptional(plan.optional);
        }
        case FieldRead::Other: break;
        }
        return read(fields[f]->type());
      }));
    }
  }

  enum class FieldRead : uint8_t { Leaf, Vector, Optional, Other };
  struct FieldPlan {
    FieldRead how = FieldRead::Other;
    TypeCode leaf = TypeCode::Void;
    // An entry of _vectors, which never moves.
    VectorFacts *vector = nullptr;
    std::shared_ptr<TypeOptional> optional;
  };

  [[gnu::always_inline]] static std::shared_ptr<Value> readLeafInline(StreamBinaryDecoder &s, TypeCode code) {
    switch (code) {
    case TypeCode::Int32: return ValueInt32::make(s.readInt32());
    case TypeCode::Int64: return ValueInt64::make(s.readInt64());
    case TypeCode::Double: return ValueDouble::make(s.readDouble());
    case TypeCode::String: {
      uint64_t length = 0;
      const char *bytes = s.readStringInPlace(length);
      return ValueString::make(bytes, length);
    }
    default: return readLeaf(s, code);
    }
  }

  // The state read is installed by setMemento, which refuses one that is not
  // whole (so that it writes back as it was read and every use of it works).
  std::shared_ptr<Value> readXArray(const std::shared_ptr<TypeXArray> &type) {
    auto array = ValueXArray::make(type);
    ValueXArray::Memento memento;
    const uint64_t uuidSize = sizing()->sizeOfUUId();
    uint64_t count = readCount("readXArray", uuidSize, nullptr);
    memento.positions.reserve(StreamReadingHelper::reservable(*_stream, count, uuidSize));
    for (uint64_t i = 0; i < count; ++i) {
      memento.positions.push_back(_stream->readUUId());
    }
    count = readCount("readXArray", uuidSize, nullptr);
    for (uint64_t i = 0; i < count; ++i) {
      memento.deletedPositions.insert(_stream->readUUId());
    }
    const uint64_t entrySize = StreamReadingHelper::saturatingAdd(uuidSize, minimumSize(type->elementType));
    count = readCount("readXArray", entrySize, type->elementType);
    for (uint64_t i = 0; i < count; ++i) {
      UUId position = _stream->readUUId();
      auto value = read(type->elementType);
      // The first value of a position stands; a repeat is read and dropped.
      memento.elements.emplace(position, std::move(value));
    }
    array->setMemento(std::move(memento));
    return array;
  }

  std::shared_ptr<Value> readOptional(const std::shared_ptr<TypeOptional> &type) {
    if (!(_binary ? _binary->readBool() : _stream->readBool())) {
      return ValueOptional::make(type);
    }
    return ValueOptional::make(type, read(type->elementType));
  }

  std::shared_ptr<Value> readAny() {
    if (!_stream->readBool()) {
      return ValueAny::make(nullptr);
    }
    std::shared_ptr<Type> type = TypeReader::read(_stream, registry("readAny"));
    takeFree(1, type, "readAny");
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
    auto concept_ = registry("readKey")->checkConcept(conceptId);
    if (_keys == KeyReading::Checked && !ValueKey::admits(*type, concept_, instanceId)) {
      throw KeyErrors::notAKeyOfType(Component, "readKey", concept_, type);
    }
    return ValueKey::make(type, concept_, instanceId);
  }

  const std::shared_ptr<const Definitions> &registry(const std::string &context) const {
    if (!_definitions) {
      throw ContainerErrors::unexpectedNullValue(Component, context);
    }
    return _definitions;
  }

  std::shared_ptr<StreamReading> _stream;
  std::shared_ptr<const Definitions> _definitions;
  bool _packSized;
  KeyReading _keys;
  std::shared_ptr<StreamCodecInstancing> _codec;
  // The stream as itself when it is the in-memory binary decoder, else null.
  StreamBinaryDecoder *_binary;
  std::shared_ptr<StreamSizing> _sizing;
  std::unordered_map<const Type *, Sizes> _sizes;
  const Sizes *_lastSizes = nullptr;
  std::unordered_map<const Type *, VectorFacts> _vectors;
  VectorFacts *_lastVector = nullptr;
  std::unordered_map<const Type *, uint64_t> _least;
  ValueZeroSize _zero;
  StreamReadScope _scope;
  uint64_t _depth = 0;
};

} // namespace

std::shared_ptr<Value> read(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamReading> &stream,
                            const std::shared_ptr<const Definitions> &definitions, bool packSized,
                            KeyReading keys) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "read");
  }
  return Reader(stream, definitions, packSized, keys).readWhole(type);
}

} // namespace Tavik::ValueReader
