#include "Tavik_ValueWriter.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamRawEncoder.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamSizing.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHelper.h"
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
#include "Tavik_ValueContainment.h"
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
#include "Tavik_ValueVectorNumbers.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueXArray.h"
#include "Tavik_ValueZeroSize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Tavik::ValueWriter {

const std::string Component = "Tavik.ValueWriter";

namespace {

using Stream = std::shared_ptr<StreamWriting>;

// Elements of large containers sit wherever they were allocated: the walk
// asks for the ones a few steps ahead while it writes the current one, and
// for the members of a structure once the structure itself has arrived.
constexpr std::size_t PrefetchAhead = 8;

inline void prefetch(const void *address) { __builtin_prefetch(address); }

// How far into a small value its fields may reach (a string's inline text).
constexpr std::size_t ValueLineReach = 56;

inline void prefetchMembers(const Value &value, TypeCode code) {
  if (code == TypeCode::Structure)
    for (const auto &field : static_cast<const ValueStructure &>(value).values())
      prefetch(field.get());
}

// A packed store holds exactly the elements' encodings under its codec. When
// the stream writes that codec's encodings unchanged through writeUInt8s, they
// go out in one piece; every other stream (tokens, digests, another codec)
// walks the elements.
// S is the stream's own class where the writer knows it, as in Walk.
// Whether the stream's array writes (writeDoubles and the rest) put out
// exactly what its writes of the numbers one by one would: true of the
// "StreamBinary" and "StreamRaw" streams, whose arrays carry no header, and
// of the digest's stream; not of "StreamTokenBinary".
bool arraysAreElements(const StreamWriting &stream) {
  return stream.writesEncodingsOf(*StreamBinaryCodec::Instance()) ||
         stream.writesEncodingsOf(*StreamRawCodec::Instance()) || typeid(stream) == typeid(StreamHasher);
}

template <class S> bool writePackedBytes(const ValueVector &vector, S &stream) {
  if (!vector.isPackSized()) {
    return false;
  }
  const auto &store = static_cast<const ValueVectorStoreSized &>(*vector.store());
  if (!stream.writesEncodingsOf(*store.codec())) {
    return false;
  }
  const Blob &bytes = store.bytes();
  stream.writeUInt8s(bytes.data(), bytes.size());
  return true;
}

// The type codes of a structure type's fields, in field order, looked up once
// for all the elements of a container of that type.
class FieldCodes {
public:
  explicit FieldCodes(const TypeStructure &type) {
    const auto &fields = type.fields();
    _size = fields.size();
    // The codes of a structure of few fields stay inline: a vector of such
    // structures inside every element of another costs no allocation.
    TypeCode *codes = _inline;
    if (_size > MaxInline) {
      _many.resize(_size);
      codes = _many.data();
    }
    for (std::size_t i = 0; i < _size; ++i)
      codes[i] = fields[i]->type()->typeCode;
    _codes = codes;
    _leaves = _size > 0 && _size <= MaxLeaves && std::all_of(codes, codes + _size, [](TypeCode code) {
                return (code >= TypeCode::Bool && code <= TypeCode::Double) || code == TypeCode::String;
              });
  }
  FieldCodes(const FieldCodes &) = delete;
  FieldCodes &operator=(const FieldCodes &) = delete;
  const TypeCode *data() const { return _codes; }
  std::size_t size() const { return _size; }
  // Whether every field is a bool, a number or a string, and they are few:
  // an element is then written as one run.
  bool leaves() const { return _leaves; }

  static constexpr std::size_t MaxLeaves = 16;
  static constexpr std::size_t MaxInline = 16;

private:
  TypeCode _inline[MaxInline];
  std::vector<TypeCode> _many;
  const TypeCode *_codes = _inline;
  std::size_t _size = 0;
  bool _leaves = false;
};

// Whether every value of a sized type spans at most room levels (1 for a
// number, one more for each tuple or structure around it): a packed vector's
// elements are written from their bytes, without a walk that would count
// them. Worked out once per type object.
bool sizedWithin(const Type &type, uint64_t room) { return TypeFactsHelper::sizedLevels(type) <= room; }

// Whether a value holds at least one other value (of the kinds that hold
// others): read back, those stand one level below it.
bool holdsSomeValue(const Value &v, TypeCode code) {
  switch (code) {
  case TypeCode::Optional: return !valueAs<ValueOptional>(v).isNil();
  case TypeCode::Any: return !valueAs<ValueAny>(v).isNil();
  case TypeCode::Variant: return true;
  case TypeCode::Tuple: return !valueAs<ValueTuple>(v).members().empty();
  case TypeCode::Vector: return valueAs<ValueVector>(v).size() > 0;
  case TypeCode::Set: return valueAs<ValueSet>(v).size() > 0;
  case TypeCode::Map: return !valueAs<ValueMap>(v).entries().empty();
  case TypeCode::XArray: return !valueAs<ValueXArray>(v).elements().empty();
  case TypeCode::Structure: return !valueAs<ValueStructure>(v).values().empty();
  default: return false;
  }
}

// The walk over one value, making the same stream calls whatever S is. S is
// the stream's own class where the writer knows it (the in-memory encoders,
// whose number writes are inline), so that those calls need no dispatch;
// StreamWriting otherwise. The stream also travels as the shared pointer that
// the type and numeric array writers take.
template <class S> class Walk {
public:
  Walk(S &s, const Stream &stream) : _s(s), _stream(stream) {}

  // A value whose kind is not known ahead: its own type code decides.
  void value(const Value *value) {
    if (!value) {
      throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
    }
    known(*value, value->code());
  }

  // An element of a container: every element passed the check against the
  // element type, whose code it therefore has.
  void element(const Value *value, TypeCode code) {
    if (!value) {
      throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
    }
    known(*value, code);
  }

private:
  // One level of a value that holds others, for as long as it lives. The
  // reader enters one level per value, so what it would refuse is refused
  // here: a value past StreamReadingHelper::MaxDepth levels, or at that level
  // while it holds another (which would stand past it). Only the values that
  // hold others count here, so that the loops over leaves stay as they are.
  class Level {
  public:
    Level(uint64_t &depth, const Value &v, TypeCode code) : _depth(depth) {
      if (_depth + 1 >= StreamReadingHelper::MaxDepth) [[unlikely]]
        bottom(_depth + 1, v, code);
      ++_depth;
    }
    ~Level() { --_depth; }
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;

  private:
    [[gnu::cold]] static void bottom(uint64_t level, const Value &v, TypeCode code) {
      if (level > StreamReadingHelper::MaxDepth || holdsSomeValue(v, code))
        throw StreamReadingHelper::nestingTooDeep(Component, "writeValue");
    }
    uint64_t &_depth;
  };

  // Whether the elements of a container at this level, and their own members,
  // all stand within the bound: the loops that write such members in place
  // need no level of their own then.
  bool roomForMembersOfElements() const { return _depth + 2 <= StreamReadingHelper::MaxDepth; }

  // Whether the elements of a packed vector at this level stand within the
  // bound, members included; otherwise they are walked one by one.
  // The answer for the last element type of a tuple or structure kind is
  // kept with the room it was given: the packed vectors inside the elements
  // of a container are mostly of one type, at one level.
  // The vector's type is given when its container's type tells it (the same
  // content as the vector's own), else asked of the vector.
  bool packedWithinBound(const ValueVector &vector, uint64_t size, const TypeVector *given) {
    if (size == 0 || !vector.packedStore())
      return true;
    const uint64_t room = StreamReadingHelper::MaxDepth - _depth;
    std::shared_ptr<Type> own;
    if (!given) {
      own = vector.type();
      given = static_cast<const TypeVector *>(own.get());
    }
    const Type &elementType = *given->elementType;
    if (elementType.typeCode != TypeCode::Tuple && elementType.typeCode != TypeCode::Structure)
      return room >= 1;
    if (&elementType == _packedType && room == _packedRoom)
      return _packedWithin;
    _packedWithin = sizedWithin(elementType, room);
    _packedType = &elementType;
    _packedRoom = room;
    return _packedWithin;
  }

  // The kinds written with one stream call stay here, small enough to sit in
  // the loops over elements; the others go to composite.
  void known(const Value &v, TypeCode code) {
    switch (code) {
    case TypeCode::Void: return;
    case TypeCode::Bool: return _s.writeBool(valueAs<ValueBool>(v).value);
    case TypeCode::UInt8: return _s.writeUInt8(valueAs<ValueUInt8>(v).value);
    case TypeCode::UInt16: return _s.writeUInt16(valueAs<ValueUInt16>(v).value);
    case TypeCode::UInt32: return _s.writeUInt32(valueAs<ValueUInt32>(v).value);
    case TypeCode::UInt64: return _s.writeUInt64(valueAs<ValueUInt64>(v).value);
    case TypeCode::Int8: return _s.writeInt8(valueAs<ValueInt8>(v).value);
    case TypeCode::Int16: return _s.writeInt16(valueAs<ValueInt16>(v).value);
    case TypeCode::Int32: return _s.writeInt32(valueAs<ValueInt32>(v).value);
    case TypeCode::Int64: return _s.writeInt64(valueAs<ValueInt64>(v).value);
    case TypeCode::Float: return _s.writeFloat(valueAs<ValueFloat>(v).value);
    case TypeCode::Double: return _s.writeDouble(valueAs<ValueDouble>(v).value);
    case TypeCode::String: return _s.writeString(valueAs<ValueString>(v).value);
    default: return composite(v, code);
    }
  }

  // The values stand in the order of the type's fields, whose codes are given.
  // The structure is an element of the container being written, one level
  // below it, and its fields one further.
  void fields(const ValueStructure &structure, const TypeCode *codes, const TypeStructure &type) {
    ++_depth;
    struct Leave {
      uint64_t &depth;
      ~Leave() { --depth; }
    } leave{_depth};
    const auto values = structure.values();
    const auto &fields = type.fields();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (codes[i] == TypeCode::Vector)
        field(values[i].get(), *fields[i]->type());
      else
        element(values[i].get(), codes[i]);
    }
  }

  void structure(const ValueStructure &structure) {
    const auto &fields = structure.typeStructure()->fields();
    const auto values = structure.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
      field(values[i].get(), *fields[i]->type());
    }
  }

  // A field of the given type, which its value has the content of: a vector
  // is written with that type, so that it need not be asked for its own.
  void field(const Value *value, const Type &type) {
    if (value && type.typeCode == TypeCode::Vector) {
      const Level level(_depth, *value, TypeCode::Vector);
      return vector(valueAs<ValueVector>(*value), &static_cast<const TypeVector &>(type));
    }
    element(value, type.typeCode);
  }

  void variant(const ValueVariant &variant) {
    const std::shared_ptr<const Value> &held = variant.unwrap();
    std::shared_ptr<Type> heldType = held->type();
    std::optional<uint8_t> index = variant.typeVariant()->index(heldType);
    if (!index) {
      throw TypeErrors::notAVariantMember(Component, "writeVariant", variant.typeVariant(), heldType);
    }
    _s.writeUInt8(*index);
    value(held.get());
  }

  void xarray(const ValueXArray &array) {
    auto memento = array.memento();
    _s.writeUInt64(memento.positions.size());
    for (const auto &position : memento.positions) {
      _s.writeUUId(position);
    }
    _s.writeUInt64(memento.deletedPositions.size());
    for (const auto &position : memento.deletedPositions) {
      _s.writeUUId(position);
    }
    _s.writeUInt64(memento.elements.size());
    for (const auto &[position, element] : memento.elements) {
      _s.writeUUId(position);
      value(element.get());
    }
  }

  // A packed vector of the encoder's own encodings, within the bound, below
  // a growth step: its count and its bytes as one run, the bytes that
  // writeUInt64 and writeUInt8s would write. False, with nothing written,
  // when it cannot be.
  bool packedRun(const ValueVector &vector, const ValueVectorStoreSized &store, const TypeVector *given) {
    const Blob &bytes = store.bytes();
    if (!_s.isOpen() || bytes.size() >= StreamEncoderBuffer::Step)
      return false;
    const uint64_t n = store.size();
    if (!packedWithinBound(vector, n, given) || !writesEncodingsOf(*store.codec()))
      return false;
    StreamBufferEncoding::Run run = _s.takeRun(sizeof(uint64_t) + bytes.size());
    run.put<uint64_t>(n);
    run.putBytes(bytes.data(), bytes.size());
    return true;
  }

  // The encoder's answer for the codec of the last packed vector: the packed
  // vectors of a value mostly share one.
  bool writesEncodingsOf(const StreamCodecInstancing &codec) {
    if (&codec != _encodingsCodec) {
      _writesEncodings = _s.writesEncodingsOf(codec);
      _encodingsCodec = &codec;
    }
    return _writesEncodings;
  }

  void vector(const ValueVector &vector, const TypeVector *given = nullptr) {
    if constexpr (std::is_base_of_v<StreamBufferEncoding, S>) {
      if (const ValueVectorStoreSized *store = vector.packedStore();
          store && packedRun(vector, *store, given))
        return;
    }
    uint64_t n = vector.size();
    _s.writeUInt64(n);
    if (packedWithinBound(vector, n, given) && writePackedBytes(vector, _s)) {
      return;
    }
    if (const ValueVectorNumbers *numbers = vector.numbers()) {
      keptNumbers(*numbers);
      return;
    }
    if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get())) {
      std::shared_ptr<Type> own;
      if (!given) {
        own = vector.type();
        given = static_cast<const TypeVector *>(own.get());
      }
      const auto &elementType = given->elementType;
      const TypeCode code = elementType->typeCode;
      const auto &elements = generic->elements();
      const std::size_t size = elements.size();
      if (code == TypeCode::Structure && size > 1 && roomForMembersOfElements()) {
        // The elements' type is the vector's own structure type, as a rule:
        // its field codes serve them all.
        const auto *type = static_cast<const TypeStructure *>(elementType.get());
        const FieldCodes codes(*type);
        if constexpr (std::is_base_of_v<StreamBufferEncoding, S>) {
          // Nothing in the walk ends the encoder: open now, it stays open.
          if (codes.leaves() && !_s.isEnded())
            return leafElements(elements, type, codes);
        }
        // The loop asks for the elements PrefetchAhead steps ahead: the first
        // ones are asked for here, so that a short vector has them on time.
        for (std::size_t i = 0; i < std::min(size, PrefetchAhead); ++i)
          if (elements[i])
            prefetch(elements[i].get());
        for (std::size_t i = 0; i < size; ++i) {
          if (i + PrefetchAhead < size && elements[i + PrefetchAhead])
            prefetch(elements[i + PrefetchAhead].get());
          if (i + PrefetchAhead / 2 < size && elements[i + PrefetchAhead / 2])
            prefetchMembers(*elements[i + PrefetchAhead / 2], code);
          const Value *item = elements[i].get();
          if (item && static_cast<const ValueStructure *>(item)->typeStructure().get() == type)
            fields(static_cast<const ValueStructure &>(*item), codes.data(), *type);
          else
            element(item, code);
        }
        return;
      }
      for (std::size_t i = 0; i < size; ++i) {
        if (i + PrefetchAhead < size && elements[i + PrefetchAhead])
          prefetch(elements[i + PrefetchAhead].get());
        if (i + PrefetchAhead / 2 < size && elements[i + PrefetchAhead / 2])
          prefetchMembers(*elements[i + PrefetchAhead / 2], code);
        element(elements[i].get(), code);
      }
      return;
    }
    for (uint64_t i = 0; i < n; ++i) {
      value(vector.at(i).get());
    }
  }

  // Numbers a plain store keeps in place of element objects, each written
  // as its scalar value would be: in one array write where the stream's
  // array writes are exactly its writes of the elements one by one (the
  // plain codecs and the digest), else one by one.
  void keptNumbers(const ValueVectorNumbers &numbers) {
    const uint64_t count = numbers.size();
    const bool asArray = arraysAreElements(_s);
    ValueVectorNumbers::byKind(numbers.code(), [&]<class N>() {
      const uint8_t *bytes = numbers.data();
      if (asArray)
        return writeArray(reinterpret_cast<const N *>(bytes), count);
      for (uint64_t i = 0; i < count; ++i)
        writeNumber(numbers.number<N>(i));
    });
  }
  template <class N> void writeArray(const N *values, uint64_t count) {
    if constexpr (std::is_same_v<N, uint8_t>)
      _s.writeUInt8s(values, count);
    else if constexpr (std::is_same_v<N, uint16_t>)
      _s.writeUInt16s(values, count);
    else if constexpr (std::is_same_v<N, uint32_t>)
      _s.writeUInt32s(values, count);
    else if constexpr (std::is_same_v<N, uint64_t>)
      _s.writeUInt64s(values, count);
    else if constexpr (std::is_same_v<N, int8_t>)
      _s.writeInt8s(values, count);
    else if constexpr (std::is_same_v<N, int16_t>)
      _s.writeInt16s(values, count);
    else if constexpr (std::is_same_v<N, int32_t>)
      _s.writeInt32s(values, count);
    else if constexpr (std::is_same_v<N, int64_t>)
      _s.writeInt64s(values, count);
    else if constexpr (std::is_same_v<N, float>)
      _s.writeFloats(values, count);
    else
      _s.writeDoubles(values, count);
  }
  template <class N> void writeNumber(N value) {
    if constexpr (std::is_same_v<N, uint8_t>)
      _s.writeUInt8(value);
    else if constexpr (std::is_same_v<N, uint16_t>)
      _s.writeUInt16(value);
    else if constexpr (std::is_same_v<N, uint32_t>)
      _s.writeUInt32(value);
    else if constexpr (std::is_same_v<N, uint64_t>)
      _s.writeUInt64(value);
    else if constexpr (std::is_same_v<N, int8_t>)
      _s.writeInt8(value);
    else if constexpr (std::is_same_v<N, int16_t>)
      _s.writeInt16(value);
    else if constexpr (std::is_same_v<N, int32_t>)
      _s.writeInt32(value);
    else if constexpr (std::is_same_v<N, int64_t>)
      _s.writeInt64(value);
    else if constexpr (std::is_same_v<N, float>)
      _s.writeFloat(value);
    else
      _s.writeDouble(value);
  }

  // Elements of a structure type whose fields are all bools, numbers and
  // strings: each element of that very type is written as one run of the
  // encoder, with the bytes of its single writes; any other element (null,
  // of another type object, a null field, a long text) the usual way.
  void leafElements(const std::vector<std::shared_ptr<const Value>> &elements, const TypeStructure *type,
                    const FieldCodes &codes) {
    const std::size_t size = elements.size();
    // A run is written faster than an element's fields arrive: the
    // structures (whose field slots may lie on the next line) are asked for
    // further ahead.
    constexpr std::size_t Ahead = 2 * PrefetchAhead;
    for (std::size_t i = 0; i < size; ++i) {
      if (i + Ahead < size && elements[i + Ahead]) {
        const auto *ahead = reinterpret_cast<const char *>(elements[i + Ahead].get());
        prefetch(ahead);
        prefetch(ahead + 64);
      }
      if (i + Ahead / 2 < size && elements[i + Ahead / 2])
        prefetchMembers(*elements[i + Ahead / 2], TypeCode::Structure);
      const Value *item = elements[i].get();
      if (item && static_cast<const ValueStructure *>(item)->typeStructure().get() == type) {
        const auto &structure = static_cast<const ValueStructure &>(*item);
        if (!leafRun(structure, codes))
          fields(structure, codes.data(), *type);
      } else {
        element(item, TypeCode::Structure);
      }
    }
  }

  // One element as a run; false, with nothing written, when it cannot be.
  bool leafRun(const ValueStructure &structure, const FieldCodes &codes) {
    const auto values = structure.values();
    const TypeCode *code = codes.data();
    const std::size_t count = codes.size();
    uint64_t lengths[FieldCodes::MaxLeaves];
    uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Value *field = values[i].get();
      if (!field)
        return false;
      if (code[i] == TypeCode::String) {
        lengths[i] = StreamBytes::textLength(valueAs<ValueString>(*field).value);
        if (lengths[i] >= StreamEncoderBuffer::Step)
          return false;
        total += sizeof(uint64_t) + lengths[i];
      } else {
        total += code[i] == TypeCode::Bool ? 1 : TypeHelper::numberWidth(code[i]);
      }
    }
    StreamBufferEncoding::Run run = _s.takeRun(total);
    for (std::size_t i = 0; i < count; ++i) {
      const Value &v = *values[i];
      switch (code[i]) {
      case TypeCode::Bool: run.putBool(valueAs<ValueBool>(v).value); break;
      case TypeCode::UInt8: run.put(valueAs<ValueUInt8>(v).value); break;
      case TypeCode::UInt16: run.put(valueAs<ValueUInt16>(v).value); break;
      case TypeCode::UInt32: run.put(valueAs<ValueUInt32>(v).value); break;
      case TypeCode::UInt64: run.put(valueAs<ValueUInt64>(v).value); break;
      case TypeCode::Int8: run.put(valueAs<ValueInt8>(v).value); break;
      case TypeCode::Int16: run.put(valueAs<ValueInt16>(v).value); break;
      case TypeCode::Int32: run.put(valueAs<ValueInt32>(v).value); break;
      case TypeCode::Int64: run.put(valueAs<ValueInt64>(v).value); break;
      case TypeCode::Float: run.put(valueAs<ValueFloat>(v).value); break;
      case TypeCode::Double: run.put(valueAs<ValueDouble>(v).value); break;
      default: run.putText(valueAs<ValueString>(v).value, lengths[i]); break;
      }
    }
    return true;
  }

  void map(const ValueMap &map) {
    const auto type = std::static_pointer_cast<TypeMap>(map.type());
    const TypeCode keyCode = type->keyType->typeCode;
    const TypeCode elementCode = type->elementType->typeCode;
    const auto &entries = map.entries();
    _s.writeUInt64(entries.size());
    if (ValueTreeNodes::walkInOrderPays(entries)) {
      // Large maps whose nodes are not in key order: the positions in order
      // first, then the entries with the nodes, and then the keys and values,
      // a few positions ahead asked for (a value's first line and the one its
      // end may reach).
      const auto positions = ValueTreeNodes::inOrder(entries);
      const std::size_t size = positions.size();
      for (std::size_t i = 0; i < size; ++i) {
        if (i + 2 * PrefetchAhead < size)
          prefetch(&*positions[i + 2 * PrefetchAhead]);
        if (i + PrefetchAhead < size) {
          const auto &ahead = *positions[i + PrefetchAhead];
          prefetch(ahead.first.get());
          prefetch(ahead.second.get());
          prefetch(reinterpret_cast<const char *>(ahead.second.get()) + ValueLineReach);
        }
        this->element(positions[i]->first.get(), keyCode);
        this->element(positions[i]->second.get(), elementCode);
      }
      return;
    }
    auto ahead = entries.begin();
    for (std::size_t i = 0; i < PrefetchAhead && ahead != entries.end(); ++i)
      ++ahead;
    for (const auto &[key, element] : entries) {
      if (ahead != entries.end()) {
        prefetch(ahead->first.get());
        prefetch(ahead->second.get());
        ++ahead;
      }
      this->element(key.get(), keyCode);
      this->element(element.get(), elementCode);
    }
  }

  void composite(const Value &v, TypeCode code) {
    if (ValueContainment::holdsValues(code)) {
      const Level level(_depth, v, code);
      return holding(v, code);
    }
    switch (code) {
    case TypeCode::BlobId: return _s.writeBlobId(valueAs<ValueBlobId>(v).value);
    case TypeCode::CommitId: return _s.writeCommitId(valueAs<ValueCommitId>(v).value);
    case TypeCode::UUId: return _s.writeUUId(valueAs<ValueUUId>(v).value);
    case TypeCode::Blob: return _s.writeBlob(valueAs<ValueBlob>(v).value);
    case TypeCode::Enumeration: {
      const auto &enumeration = valueAs<ValueEnumeration>(v);
      return _s.writeUInt8(enumeration.typeEnumeration->index(enumeration.enumerationCase));
    }
    case TypeCode::Key: {
      const auto &key = valueAs<ValueKey>(v);
      _s.writeUUId(key.instanceId);
      _s.writeUUId(key.typeConcept->runtimeId);
      return;
    }
    case TypeCode::Vec: return valueAs<ValueVec>(v).array()->write("writeVec", _stream);
    case TypeCode::Mat: return valueAs<ValueMat>(v).array()->write("writeMat", _stream);
    default: throw PanicErrors::unhandledType(Component, "writeValue", v.type());
    }
  }

  // The kinds that hold other values, one level deeper.
  void holding(const Value &v, TypeCode code) {
    switch (code) {
    case TypeCode::Optional: {
      const auto &optional = valueAs<ValueOptional>(v);
      _s.writeBool(!optional.isNil());
      if (!optional.isNil()) {
        value(optional.unwrap().get());
      }
      return;
    }
    case TypeCode::Any: {
      const auto &any = valueAs<ValueAny>(v);
      _s.writeBool(!any.isNil());
      if (!any.isNil()) {
        TypeWriter::write(any.unwrap()->type(), _stream);
        value(any.unwrap().get());
      }
      return;
    }
    case TypeCode::Variant: return variant(valueAs<ValueVariant>(v));
    case TypeCode::Tuple:
      for (const auto &member : valueAs<ValueTuple>(v).members()) {
        value(member.get());
      }
      return;
    case TypeCode::Vector: return vector(valueAs<ValueVector>(v));
    case TypeCode::Set: {
      const auto &set = valueAs<ValueSet>(v);
      const TypeCode code = static_cast<const TypeSet &>(*set.type()).elementType->typeCode;
      _s.writeUInt64(set.size());
      for (const auto &item : set.elements()) {
        element(item.get(), code);
      }
      return;
    }
    case TypeCode::Map: return map(valueAs<ValueMap>(v));
    case TypeCode::XArray: return xarray(valueAs<ValueXArray>(v));
    case TypeCode::Structure: return structure(valueAs<ValueStructure>(v));
    default: throw PanicErrors::unhandledType(Component, "writeValue", v.type());
    }
  }

  S &_s;
  const Stream &_stream;
  // The levels of values holding others entered so far.
  uint64_t _depth = 0;
  // The last answer of packedWithinBound for a tuple or structure type; the
  // type outlives the walk, through the value that holds it.
  const Type *_packedType = nullptr;
  uint64_t _packedRoom = 0;
  bool _packedWithin = false;
  // The last codec asked of writesEncodingsOf, and the encoder's answer.
  const StreamCodecInstancing *_encodingsCodec = nullptr;
  bool _writesEncodings = false;
};

// The walk for the stream's own class when it is one of the in-memory
// encoders, for StreamWriting otherwise. The value is checked first, then
// the stream.
void writeValue(const Value *value, const Stream &stream) {
  if (!value || !stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  StreamWriting &s = *stream;
  if (typeid(s) == typeid(StreamBinaryEncoder))
    return Walk<StreamBinaryEncoder>(static_cast<StreamBinaryEncoder &>(s), stream).value(value);
  if (typeid(s) == typeid(StreamRawEncoder))
    return Walk<StreamRawEncoder>(static_cast<StreamRawEncoder &>(s), stream).value(value);
  Walk<StreamWriting>(s, stream).value(value);
}

uint64_t estimate(const Value &v, const std::string &codec, const std::shared_ptr<StreamSizing> &sizing,
                  uint64_t level);

// Containers of more elements than this are not walked whole for the
// estimate: the rest count at the mean of the first ones and an eighth. When
// the first ones differ in size by more than EstimateSpread times, the mean
// counts at no more than EstimateSpread times the least size of their type,
// so that first elements larger than the rest never reserve more than a few
// times what the whole takes. When they agree (elements of one shape, such as
// records that each hold a few more), the mean stands, but the reservation it
// adds past that bound stays within EstimateTrustedReach bytes. The buffer
// grows for whatever the estimate leaves out.
constexpr uint64_t EstimateWalk = 64;
constexpr uint64_t EstimateSpread = 4;
constexpr uint64_t EstimateTrustedReach = uint64_t(1) << 28;

// The estimate of count elements of the type, of which each(visit) hands the
// first ones to visit until it answers false: exact for sized types without
// visiting any.
template <class Each>
uint64_t elementsEstimate(uint64_t count, const std::shared_ptr<Type> &type, const std::string &codec,
                          const std::shared_ptr<StreamSizing> &sizing, uint64_t level, Each each) {
  // No element, nothing to weigh: the element type may be too wide to size
  // at all, when no element of it can ever be held.
  if (count == 0)
    return 0;
  if (TypeSizer::isSized(type))
    return count * TypeSizer::sizeOf(type, sizing);
  uint64_t total = 0;
  uint64_t walked = 0;
  uint64_t smallest = std::numeric_limits<uint64_t>::max();
  uint64_t largest = 0;
  each([&](const Value &element) {
    const uint64_t size = estimate(element, codec, sizing, level);
    total += size;
    smallest = std::min(smallest, size);
    largest = std::max(largest, size);
    return ++walked < EstimateWalk;
  });
  if (walked == count)
    return total;
  // The first elements are often a little smaller than the rest (shorter
  // numbers in names, say): an eighth more keeps the buffer from growing
  // once near its end.
  const uint64_t mean = total / walked + total / walked / 8;
  const uint64_t rest = count - walked;
  const uint64_t bound = EstimateSpread * TypeSizer::leastSize(type, sizing);
  const uint64_t bounded = rest * std::min(mean, bound);
  if (mean <= bound || largest / EstimateSpread > smallest)
    return total + bounded;
  const uint64_t reach = std::min(rest, EstimateTrustedReach / (mean - bound)) * (mean - bound);
  return total + bounded + reach;
}

// The value stands at level (1 for the whole value): past
// StreamReadingHelper::MaxDepth levels the write would be refused, and so is
// the estimate.
uint64_t estimate(const Value &v, const std::string &codec, const std::shared_ptr<StreamSizing> &sizing,
                  uint64_t level) {
  if (level > StreamReadingHelper::MaxDepth) [[unlikely]] {
    throw StreamReadingHelper::nestingTooDeep(Component, "writeValue");
  }
  const uint64_t below = level + 1;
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
  case TypeCode::String: return bytes(valueAs<ValueString>(v).value.size());
  case TypeCode::Blob: return bytes(valueAs<ValueBlob>(v).value.size());
  case TypeCode::Vec:
  case TypeCode::Mat: return TypeSizer::sizeOf(v.type(), sizing);
  case TypeCode::Optional: {
    const auto &optional = valueAs<ValueOptional>(v);
    return size.sizeOfBool() + (optional.isNil() ? 0 : estimate(*optional.unwrap(), codec, sizing, below));
  }
  case TypeCode::Any: {
    // The type inside is not counted: a few bytes for the common kinds.
    const auto &any = valueAs<ValueAny>(v);
    return size.sizeOfBool() + (any.isNil() ? 0 : 16 + estimate(*any.unwrap(), codec, sizing, below));
  }
  case TypeCode::Variant:
    return size.sizeOfUInt8() + estimate(*valueAs<ValueVariant>(v).unwrap(), codec, sizing, below);
  case TypeCode::Tuple: {
    uint64_t total = 0;
    for (const auto &member : valueAs<ValueTuple>(v).members())
      total += estimate(*member, codec, sizing, below);
    return total;
  }
  case TypeCode::Structure: {
    uint64_t total = 0;
    for (const auto &field : valueAs<ValueStructure>(v).values())
      total += estimate(*field, codec, sizing, below);
    return total;
  }
  case TypeCode::Vector: {
    const auto &vector = valueAs<ValueVector>(v);
    uint64_t total = size.sizeOfUInt64();
    if (vector.isPackSized()) {
      const auto &store = static_cast<const ValueVectorStoreSized &>(*vector.store());
      if (store.codec()->name() == codec)
        return total + store.bytes().size();
      return total + vector.size() * TypeSizer::sizeOf(TypeVector::cast(vector.type())->elementType, sizing);
    }
    if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get())) {
      if (generic->numbers())
        return total +
               vector.size() * TypeSizer::sizeOf(TypeVector::cast(vector.type())->elementType, sizing);
      const auto &elements = generic->elements();
      total += elementsEstimate(elements.size(), static_cast<const TypeVector &>(*vector.type()).elementType,
                                codec, sizing, below, [&](auto visit) {
                                  for (const auto &element : elements)
                                    if (!visit(*element))
                                      return;
                                });
    }
    return total;
  }
  case TypeCode::Set: {
    const auto &set = valueAs<ValueSet>(v);
    return size.sizeOfUInt64() + elementsEstimate(set.size(),
                                                  static_cast<const TypeSet &>(*set.type()).elementType,
                                                  codec, sizing, below, [&](auto visit) {
                                                    for (const auto &element : set.elements())
                                                      if (!visit(*element))
                                                        return;
                                                  });
  }
  case TypeCode::Map: {
    const auto &map = valueAs<ValueMap>(v);
    const auto type = std::static_pointer_cast<TypeMap>(map.type());
    const auto &entries = map.entries();
    uint64_t total = size.sizeOfUInt64();
    total += elementsEstimate(entries.size(), type->keyType, codec, sizing, below, [&](auto visit) {
      for (const auto &entry : entries)
        if (!visit(*entry.first))
          return;
    });
    total += elementsEstimate(entries.size(), type->elementType, codec, sizing, below, [&](auto visit) {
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
  if (!value || !stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  // What a reader pays for out of its budget of values that take no byte is
  // tallied before the write, in the write of the caller when it has one.
  StreamWriteScope scope(*stream);
  tally(value, stream);
  writeValue(value.get(), stream);
}

void tally(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream) {
  if (!value || !stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeValue");
  }
  StreamWriteScope scope(*stream);
  scope.addZeroSized(ValueZeroSize().tally(*value), Component, "writeValue");
}

uint64_t estimateSize(const std::shared_ptr<const Value> &value, const std::string &codecName,
                      const std::shared_ptr<StreamSizing> &sizing) {
  if (!value || !sizing) {
    return 0;
  }
  return estimate(*value, codecName, sizing, 1);
}

uint64_t leastSize(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing) {
  return TypeSizer::leastSize(type, sizing);
}

} // namespace Tavik::ValueWriter
