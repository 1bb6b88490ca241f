/*
 * Pairs the user types and attachments of two registries by text, then rewrites types, values and
 * attachments of the source in terms of the target. make runs check, which fills the two id maps
 * that the other methods read. type rebuilds composite types around the paired user types. value
 * goes through bytes: ValueMapper encodes the source value with the concept ids of its keys
 * replaced, and the decoder reads those bytes back with the mapped type against the target. What
 * ValueMapper writes must therefore stay in step, field by field, with what the decoder expects.
 */
#include "Tavik_DefinitionsMapper.h"

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalkLevel.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"
#include "Tavik_ValueZeroSize.h"

#include <stdexcept>

namespace Tavik {

const std::string DefinitionsMapper::Component = "Tavik.DefinitionsMapper";

namespace {

// Writes one value in the binary value form with every key's concept id
// translated into the target's.
class ValueMapper {
public:
  ValueMapper(std::shared_ptr<StreamWriting> stream, std::map<UUId, UUId> typeIds)
      : _stream(std::move(stream)), _typeIds(std::move(typeIds)) {}

  // Recurses through containers and writes their parts in a fixed order. Fields, cases and variant
  // members go out by position and without names, so the bytes get their meaning from the type
  // they are decoded with.
  void writeValue(const std::shared_ptr<Value const> &value) {
    if (!value) {
      throw ContainerErrors::unexpectedNullValue(DefinitionsMapper::Component, "writeValue");
    }
    const Value &v = *value;
    // The decoder that reads the mapped value back refuses what passes the
    // bound exactly; this walk only has to stop there too.
    const ValueWalkLevel level(DefinitionsMapper::Component, "writeValue",
                               ValueContainment::holdsValues(v.code()));
    switch (v.typeCode()) {
    // Void leaves no byte in the stream, which is why value() has to tally such values separately.
    case TypeCode::Void: return;
    case TypeCode::Bool:
    case TypeCode::UInt8:
    case TypeCode::UInt16:
    case TypeCode::UInt32:
    case TypeCode::UInt64:
    case TypeCode::Int8:
    case TypeCode::Int16:
    case TypeCode::Int32:
    case TypeCode::Int64:
    case TypeCode::Float:
    case TypeCode::Double:
    case TypeCode::BlobId:
    case TypeCode::CommitId:
    case TypeCode::UUId:
    case TypeCode::String:
    case TypeCode::Blob:
      // One stream write of the payload, exactly as the value writer makes it.
      ValueWriter::write(value, _stream);
      return;
    case TypeCode::Vec: _writeStorage("writeVec", valueAs<ValueVec>(v).array()); return;
    case TypeCode::Mat: _writeStorage("writeMat", valueAs<ValueMat>(v).array()); return;
    // No count is written, since the number of members is part of the tuple type. An empty tuple
    // therefore writes nothing at all.
    case TypeCode::Tuple: {
      const auto &tuple = valueAs<ValueTuple>(v);
      for (uint64_t i = 0; i < tuple.size(); ++i) {
        writeValue(tuple.at(i));
      }
      return;
    }
    case TypeCode::Optional: {
      const auto &optional = valueAs<ValueOptional>(v);
      // The flag is true when a value follows. A nil optional is the flag alone.
      _stream->writeBool(!optional.isNil());
      if (!optional.isNil()) {
        writeValue(optional.unwrap());
      }
      return;
    }
    case TypeCode::Vector: {
      const auto &vector = valueAs<ValueVector>(v);
      const uint64_t size = vector.size();
      // The length is not part of the type, so it must come before the elements for a reader to
      // know where they end. Sets and maps follow the same rule.
      _stream->writeUInt64(size);
      for (uint64_t i = 0; i < size; ++i) {
        writeValue(vector.at(i));
      }
      return;
    }
    case TypeCode::Set: {
      const auto &set = valueAs<ValueSet>(v);
      _stream->writeUInt64(set.size());
      for (const auto &element : set.elements()) {
        writeValue(element);
      }
      return;
    }
    case TypeCode::Map: {
      const auto &map = valueAs<ValueMap>(v);
      _stream->writeUInt64(map.size());
      // The count is of entries, not of values: a map of 2 entries writes 2, then key, element,
      // key, element.
      for (const auto &[key, element] : map.entries()) {
        writeValue(key);
        writeValue(element);
      }
      return;
    }
    case TypeCode::XArray: {
      // All three sections come from one memento, so they describe the same state of the array.
      // Each has its own count: the positions, the deleted positions, then the elements paired
      // with their positions. Position ids are written as they are, because only concept ids
      // differ between the registries.
      const auto memento = valueAs<ValueXArray>(v).memento();
      _stream->writeUInt64(memento.positions.size());
      for (const auto &position : memento.positions) {
        _stream->writeUUId(position);
      }
      _stream->writeUInt64(memento.deletedPositions.size());
      for (const auto &position : memento.deletedPositions) {
        _stream->writeUUId(position);
      }
      _stream->writeUInt64(memento.elements.size());
      for (const auto &[position, element] : memento.elements) {
        _stream->writeUUId(position);
        writeValue(element);
      }
      return;
    }
    case TypeCode::Any: {
      const auto &any = valueAs<ValueAny>(v);
      _stream->writeBool(!any.isNil());
      if (!any.isNil()) {
        const auto &held = any.unwrap();
        TypeWriter::write(held->type(), _stream);
        writeValue(held);
      }
      return;
    }
    case TypeCode::Variant: {
      const auto &held = valueAs<ValueVariant>(v).unwrap();
      auto variantType = v.type();
      auto index = static_cast<const TypeVariant &>(*variantType).index(held->type());
      // This tests whether a place was found, not whether it is zero: the first place is a valid
      // result.
      if (!index) {
        throw TypeErrors::notAVariantMember(DefinitionsMapper::Component, "writeVariant", variantType,
                                            held->type());
      }
      // The byte is the held type's place in the source variant. It selects the right member on
      // decoding only if the mapped variant keeps the source's member order.
      _stream->writeUInt8(*index);
      writeValue(held);
      return;
    }
    case TypeCode::Enumeration: {
      const auto &enumeration = valueAs<ValueEnumeration>(v);
      auto enumerationType = v.type();
      // The case is written as its index in the source enumeration. If the paired target
      // enumeration lists its cases in another order, the same number names another case there.
      _stream->writeUInt8(
          static_cast<const TypeEnumeration &>(*enumerationType).index(enumeration.enumerationCase));
      return;
    }
    case TypeCode::Structure: {
      const auto &structure = valueAs<ValueStructure>(v);
      auto structureType = v.type();
      // Fields go out in the order the source type declares them, each read by name from the
      // value. Since no name is written, a target structure with its fields in another order would
      // take each value into the wrong field.
      for (const auto &field : static_cast<const TypeStructure &>(*structureType).fields()) {
        writeValue(structure.read(field->name()));
      }
      return;
    }
    case TypeCode::Key: {
      const auto &key = valueAs<ValueKey>(v);
      // The instance id is kept and only the concept id after it is translated. A key whose
      // concept has no pair raises std::out_of_range from the lookup, which ends the whole
      // encoding.
      _stream->writeUUId(key.instanceId);
      _stream->writeUUId(DefinitionsHelper::at(_typeIds, key.typeConcept->runtimeId));
      return;
    }
    default: throw PanicErrors::unhandledType(DefinitionsMapper::Component, "writeValue", v.type());
    }
  }

private:
  // Shared by Vec and Mat, with context naming the calling case in errors. The getter and the
  // stream call on each line must be for the same element type as the case; a numeric type without
  // a line here ends in the panic error.
  void _writeStorage(const std::string &context, const std::shared_ptr<NumericArray> &array) {
    const NumericArray &elements = *array;
    const uint64_t size = elements.size(context);
    switch (elements.elementTypeCode()) {
    case TypeCode::UInt8: _stream->writeUInt8s(elements.getUInt8s(context), size); return;
    case TypeCode::UInt16: _stream->writeUInt16s(elements.getUInt16s(context), size); return;
    case TypeCode::UInt32: _stream->writeUInt32s(elements.getUInt32s(context), size); return;
    case TypeCode::UInt64: _stream->writeUInt64s(elements.getUInt64s(context), size); return;
    case TypeCode::Int8: _stream->writeInt8s(elements.getInt8s(context), size); return;
    case TypeCode::Int16: _stream->writeInt16s(elements.getInt16s(context), size); return;
    case TypeCode::Int32: _stream->writeInt32s(elements.getInt32s(context), size); return;
    case TypeCode::Int64: _stream->writeInt64s(elements.getInt64s(context), size); return;
    case TypeCode::Float: _stream->writeFloats(elements.getFloats(context), size); return;
    case TypeCode::Double: _stream->writeDoubles(elements.getDoubles(context), size); return;
    default:
      throw PanicErrors::unhandledTypeCode(DefinitionsMapper::Component, context, elements.elementTypeCode());
    }
  }

  std::shared_ptr<StreamWriting> _stream;
  std::map<UUId, UUId> _typeIds;
};

// Text to runtime id over one kind's list; the first entry of a text wins.
template <class List, class Text> std::map<std::string, UUId> byText(const List &list, Text text) {
  std::map<std::string, UUId> ids;
  for (const auto &entry : list) {
    ids.emplace(text(*entry), entry->runtimeId);
  }
  return ids;
}

// Each source text must exist in the target, while extra target entries are ignored: source {A}
// against target {A, B} pairs, and the reverse fails on B. The first missing text throws, and ids
// may by then hold the pairs found before it, so callers should pass a map they can discard.
void pair(const std::map<std::string, UUId> &source, const std::map<std::string, UUId> &target,
          std::map<UUId, UUId> &ids, const std::string &prefix, const std::string &suffix) {
  for (const auto &[text, sourceId] : source) {
    auto found = target.find(text);
    if (found == target.end()) {
      throw std::logic_error(prefix + text + suffix);
    }
    ids[sourceId] = found->second;
  }
}
} // namespace

DefinitionsMapper::DefinitionsMapper(Token, std::shared_ptr<Definitions const> source,
                                     std::shared_ptr<Definitions const> target)
    : _source(std::move(source)), _target(std::move(target)) {}

std::shared_ptr<DefinitionsMapper> DefinitionsMapper::make(std::shared_ptr<Definitions const> source,
                                                           std::shared_ptr<Definitions const> target) {
  if (!source || !target) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  auto mapper = std::make_shared<DefinitionsMapper>(Token(), std::move(source), std::move(target));
  // The id maps are empty until check has run, so it must come before the mapper is handed out. If
  // pairing fails, the exception leaves make and the caller gets no mapper.
  mapper->check();
  return mapper;
}

void DefinitionsMapper::check() {
  auto typeText = [](const Type &type) { return type.representation(); };
  auto attachmentText = [](const Attachment &attachment) { return attachment.identifier(); };
  // The pairs are collected in local maps and moved into the members only after the last pairing
  // has succeeded, so a failed check leaves the earlier maps as they were.
  std::map<UUId, UUId> typeIds;
  std::map<UUId, UUId> attachmentIds;
  // Each kind is paired against its own kind only, so a concept and a club with the same
  // representation are never paired with each other. The four kinds can still share one id map,
  // because it is looked up by runtime id.
  pair(byText(_source->concepts(), typeText), byText(_target->concepts(), typeText), typeIds,
       "concept not found ", "");
  pair(byText(_source->clubs(), typeText), byText(_target->clubs(), typeText), typeIds, "club not found ",
       "");
  pair(byText(_source->enumerations(), typeText), byText(_target->enumerations(), typeText), typeIds,
       "enumeration not found ", "");
  pair(byText(_source->structures(), typeText), byText(_target->structures(), typeText), typeIds,
       "structure not found ", "");
  pair(byText(_source->attachments(), attachmentText), byText(_target->attachments(), attachmentText),
       attachmentIds, "attachment with ", " not found");
  _typeIds = std::move(typeIds);
  _attachmentIds = std::move(attachmentIds);
}

// Descends through composite types and rebuilds each around its mapped parts, while a user type is
// replaced by the target's own object. A user type without a pair raises std::out_of_range,
// however deep it is nested.
std::shared_ptr<Type> DefinitionsMapper::type(const std::shared_ptr<Type> &type) {
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(Component, "type");
  }
  // Order and length are kept. Values depend on this: tuple members and variant places are encoded
  // by position.
  auto mapAll = [this](const std::vector<std::shared_ptr<Type>> &types) {
    std::vector<std::shared_ptr<Type>> mapped;
    mapped.reserve(types.size());
    for (const auto &member : types) {
      mapped.push_back(this->type(member));
    }
    return mapped;
  };
  switch (type->typeCode) {
  case TypeCode::Tuple: return TypeTuple::make(mapAll(static_cast<const TypeTuple &>(*type).types));
  case TypeCode::Variant: return TypeVariant::make(mapAll(static_cast<const TypeVariant &>(*type).types));
  case TypeCode::Optional:
    return TypeOptional::make(this->type(static_cast<const TypeOptional &>(*type).elementType));
  case TypeCode::Vector:
    return TypeVector::make(this->type(static_cast<const TypeVector &>(*type).elementType));
  case TypeCode::Set: return TypeSet::make(this->type(static_cast<const TypeSet &>(*type).elementType));
  case TypeCode::XArray:
    return TypeXArray::make(this->type(static_cast<const TypeXArray &>(*type).elementType));
  case TypeCode::Key: return TypeKey::make(this->type(static_cast<const TypeKey &>(*type).elementType));
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(*type);
    // C++ does not fix the order in which arguments are evaluated. Mapping the key in its own
    // statement makes a bad key type fail before a bad element type.
    auto key = this->type(map.keyType);
    return TypeMap::make(std::move(key), this->type(map.elementType));
  }
  case TypeCode::Enumeration:
    return _target->checkEnumeration(DefinitionsHelper::at(_typeIds, type->runtimeId));
  case TypeCode::Structure: return _target->checkStructure(DefinitionsHelper::at(_typeIds, type->runtimeId));
  case TypeCode::Concept: return _target->checkConcept(DefinitionsHelper::at(_typeIds, type->runtimeId));
  case TypeCode::Club: return _target->checkClub(DefinitionsHelper::at(_typeIds, type->runtimeId));
  default:
    // This relies on the numeric order of TypeCode: codes up to AnyConcept that have no case above
    // are returned unchanged. A new code that can hold a user type needs its own case, or it would
    // pass through here unmapped when placed below that bound.
    if (static_cast<uint8_t>(type->typeCode) > static_cast<uint8_t>(TypeCode::AnyConcept)) {
      throw PanicErrors::unhandledTypeCode(Component, "type", type->typeCode);
    }
    return type; // primitives, vec, mat, any and any_concept hold no user type
  }
}

std::shared_ptr<Value> DefinitionsMapper::value(const std::shared_ptr<Value const> &value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "value");
  }
  // The same codec serves for encoding and decoding, so the bytes are read back by the rules they
  // were written with.
  auto codec = StreamTokenBinaryCodec::Instance();
  auto encoder = codec->createEncoder();
  {
    // The decoder below pays for the values that take no byte out of the
    // budget of every read: they are tallied as it pays, so that a value past
    // the budget is refused with its limit before it is read.
    StreamWriteScope scope(*encoder);
    scope.addZeroSized(ValueZeroSize().tally(*value), Component, "value");
    ValueMapper(encoder, _typeIds).writeValue(value);
  }
  const Blob blob = encoder->endEncoding();
  // The value's own type refers to the source registry. Mapping it is what makes the decoder give
  // the encoded positions the target's fields, cases and members.
  auto mappedType = type(value->type());
  return ValueDecoder::decode(blob, codec, mappedType, _target, false, ValueReader::KeyReading::AsStored);
}

std::shared_ptr<Attachment>
DefinitionsMapper::attachment(const std::shared_ptr<Attachment> &attachment) const {
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, "attachment");
  }
  // The lookup goes by the runtime id of the source attachment, not by its identifier. An
  // attachment from some third registry with the same identifier but another id is refused with
  // std::out_of_range.
  return _target->checkAttachment(DefinitionsHelper::at(_attachmentIds, attachment->runtimeId));
}

} // namespace Tavik
