/*
 * Writes a value tree as JSON text or as a BSON blob. A recursive encoder leaves each finished
 * part in one result slot, from which the caller moves it into its parent before the next part is
 * encoded. Boxes also get the form of the held type, whose size is first computed from byte counts
 * that have to agree with what the encoder writes. For JSON text, a flag set during encoding
 * starts a second walk that finds the infinite or NaN number and reports its path; BSON skips that
 * step and has its document depth checked at the end.
 */
#include "Tavik_JsonValueEncoder.h"

#include "Tavik_Base64.h"
#include "Tavik_BsonHelper.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_JsonIndent.h"
#include "Tavik_JsonLexicon.h"
#include "Tavik_JsonValueEncoderErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_Path.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeFormSizeHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTextHelper.h"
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
#include "Tavik_ValueXArray.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavik::JsonValueEncoder {

const std::string Component = "Tavik.JsonValueEncoder";

namespace {

using Json = nlohmann::json;

// Bytes of a string as compact JSON text writes it, quotes and escapes included.
uint64_t jsonTextSize(std::string_view text) {
  uint64_t size = 2;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte of 0x80 or more would be negative, fall below 0x20 and
    // count as 6. It counts as 1, because json_encode writes such bytes unescaped.
    const auto byte = static_cast<unsigned char>(c);
    size += c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 2
            : byte < 0x20                                                                          ? 6
                                                                                                   : 1;
  }
  return size;
}

// Bytes of a compact JSON object of these members (name, bytes of the value),
// braces, colons and commas included.
uint64_t jsonObjectSize(std::initializer_list<std::pair<const std::string &, uint64_t>> members) {
  // Two braces and a comma between neighbours, so the list needs at least one member. A single
  // member a with a value of 4 bytes gives 2 + 3 + 1 + 4 = 10, the length of {"a":true}.
  uint64_t size = 2 + members.size() - 1;
  for (const auto &[name, value] : members) {
    size += jsonTextSize(name) + 1 + value;
  }
  return size;
}

// Bytes that a type's object takes in the compact JSON text of its type form,
// outside the objects of its member types: what Encoder::encodeType writes.
uint64_t jsonTypeOwnSize(const Type &type) {
  // Measures a default-made id in place of the real one, which relies on uuidString having the
  // same length for every id.
  const auto named = [](const std::string &className, const std::string &name) {
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(className)},
                           {JsonLexicon::Name, jsonTextSize(name)},
                           {JsonLexicon::RuntimeId, jsonTextSize(UUId().uuidString())}});
  };
  const auto element = [](const std::string &className) {
    // The 0 leaves only the name and colon of the member to count here; the element type's own
    // object is counted when that type is measured.
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(className)}, {JsonLexicon::ElementType, 0}});
  };
  const auto members = [](const std::string &className, uint64_t count) {
    // Brackets and commas only: three types give 2 + 2 = 4 and no types give 2. The test on count
    // keeps count - 1 from wrapping round at zero.
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(className)},
                           {JsonLexicon::Types, 2 + (count > 0 ? count - 1 : 0)}});
  };
  const auto number = [](uint64_t value) { return uint64_t(std::to_string(value).size()); };
  // The same call as in encodeType, so that the measured name is the written one.
  const auto userName = [](const TypeName &typeName) {
    return typeName.representationIn(NameSpace::Global());
  };
  // The casts rely on typeCode naming the actual class. A change to the members that encodeType
  // writes for a type has to be made here too, or the size check in encodeBox measures something
  // else.
  switch (type.typeCode) {
  case TypeCode::Vec:
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(JsonLexicon::TypeVec)},
                           {JsonLexicon::ElementType, 0},
                           {JsonLexicon::Size, number(static_cast<const TypeVec &>(type).size)}});
  case TypeCode::Mat: {
    const auto &mat = static_cast<const TypeMat &>(type);
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(JsonLexicon::TypeMat)},
                           {JsonLexicon::Columns, number(mat.columns)},
                           {JsonLexicon::ElementType, 0},
                           {JsonLexicon::Rows, number(mat.rows)}});
  }
  case TypeCode::Tuple:
    return members(JsonLexicon::TypeTuple, static_cast<const TypeTuple &>(type).types.size());
  case TypeCode::Variant:
    return members(JsonLexicon::TypeVariant, static_cast<const TypeVariant &>(type).types.size());
  case TypeCode::Optional: return element(JsonLexicon::TypeOptional);
  case TypeCode::Vector: return element(JsonLexicon::TypeVector);
  case TypeCode::Set: return element(JsonLexicon::TypeSet);
  case TypeCode::XArray: return element(JsonLexicon::TypeXArray);
  case TypeCode::Key: return element(JsonLexicon::TypeKey);
  case TypeCode::Map:
    return jsonObjectSize({{JsonLexicon::ClassName, jsonTextSize(JsonLexicon::TypeMap)},
                           {JsonLexicon::ElementType, 0},
                           {JsonLexicon::KeyType, 0}});
  case TypeCode::Any: return named(JsonLexicon::TypeAny, TypeAny::Instance()->typeName.name());
  case TypeCode::AnyConcept:
    return named(JsonLexicon::TypeAnyConcept, TypeAnyConcept::Instance()->typeName.name());
  case TypeCode::Enumeration:
    return named(JsonLexicon::TypeEnumeration,
                 userName(static_cast<const TypeEnumeration &>(type).typeName()));
  case TypeCode::Structure:
    return named(JsonLexicon::TypeStructure, userName(static_cast<const TypeStructure &>(type).typeName()));
  case TypeCode::Concept:
    return named(JsonLexicon::TypeConcept, userName(static_cast<const TypeConcept &>(type).typeName()));
  case TypeCode::Club:
    return named(JsonLexicon::TypeClub, userName(static_cast<const TypeClub &>(type).typeName()));
  default:
    if (const auto primitive = TypeHelper::queryPrimitive(type.typeCode)) {
      return named(JsonLexicon::TypePrimitive, primitive->typeName.name());
    }
    // Refused by the encoder as it comes to it.
    return 1;
  }
}

// Each operation leaves its result in _json; nested parts are built by
// recursive calls whose results are moved into their parent. Every value and
// every type enters one level, as the decoder counts them, so that what the
// decoder would refuse for its depth is refused here, before anything is
// made of it.
class Encoder {
public:
  // Moving out leaves null in _json, so a second take without an encode in between gives null, not
  // the same result again.
  Json take() { return std::move(_json); }

  void encodeValue(const Value &value) {
    // Values and types count on the same _depth, so the type form inside a box starts from the
    // depth that the box has already reached.
    const StreamDepthGuard guard(_depth, Component, "encodeValue");
    switch (value.typeCode()) {
    case TypeCode::Void: _json = nullptr; return;
    case TypeCode::Bool: _json = static_cast<const ValueBool &>(value).value; return;
    case TypeCode::UInt8: _json = uint64_t(static_cast<const ValueUInt8 &>(value).value); return;
    case TypeCode::UInt16: _json = uint64_t(static_cast<const ValueUInt16 &>(value).value); return;
    case TypeCode::UInt32: _json = uint64_t(static_cast<const ValueUInt32 &>(value).value); return;
    // Kept as an unsigned integer and not passed through a double, so 18446744073709551615 appears
    // in the text with all its digits.
    case TypeCode::UInt64: _json = static_cast<const ValueUInt64 &>(value).value; return;
    case TypeCode::Int8: _json = int64_t(static_cast<const ValueInt8 &>(value).value); return;
    case TypeCode::Int16: _json = int64_t(static_cast<const ValueInt16 &>(value).value); return;
    case TypeCode::Int32: _json = int64_t(static_cast<const ValueInt32 &>(value).value); return;
    case TypeCode::Int64: _json = static_cast<const ValueInt64 &>(value).value; return;
    // Widening to double is exact but shows in the text: a float of 0.1 is written as
    // 0.10000000149011612. Both floating kinds go through number so that infinities and NaN are
    // noticed.
    case TypeCode::Float: number(double(static_cast<const ValueFloat &>(value).value)); return;
    case TypeCode::Double: number(static_cast<const ValueDouble &>(value).value); return;
    case TypeCode::BlobId: _json = static_cast<const ValueBlobId &>(value).value.hexString(); return;
    case TypeCode::CommitId: _json = static_cast<const ValueCommitId &>(value).value.hexString(); return;
    case TypeCode::UUId: _json = static_cast<const ValueUUId &>(value).value.uuidString(); return;
    case TypeCode::String: _json = static_cast<const ValueString &>(value).value; return;
    // A Base64 string in BSON too, not a BSON binary, since both outputs are made from the same
    // Json tree.
    case TypeCode::Blob: _json = Base64::encode(static_cast<const ValueBlob &>(value).value); return;
    // The pointer from toVector is a temporary that lives until the whole statement ends, which
    // keeps the vector alive while encodeVector runs over it.
    case TypeCode::Vec: encodeVector(*static_cast<const ValueVec &>(value).toVector()); return;
    case TypeCode::Mat: encodeVector(*static_cast<const ValueMat &>(value).toVector()); return;
    case TypeCode::Tuple: {
      Json array = Json::array();
      for (const auto &member : static_cast<const ValueTuple &>(value).members()) {
        encodeValue(*member);
        array.push_back(take());
      }
      _json = std::move(array);
      return;
    }
    case TypeCode::Optional: {
      const auto &optional = static_cast<const ValueOptional &>(value);
      // An optional adds no wrapper: a held 5 is written as plain 5, and nil as null.
      if (optional.isNil()) {
        _json = nullptr;
      } else {
        encodeValue(*optional.unwrap());
      }
      return;
    }
    case TypeCode::Vector: encodeVector(static_cast<const ValueVector &>(value)); return;
    case TypeCode::Set: {
      Json array = Json::array();
      for (const auto &element : static_cast<const ValueSet &>(value).elements()) {
        encodeValue(*element);
        array.push_back(take());
      }
      _json = std::move(array);
      return;
    }
    case TypeCode::Map: {
      // An array of pairs, since JSON member names can only be strings while a key here may be any
      // value: 1 to true and 2 to false become [[1,true],[2,false]].
      Json array = Json::array();
      for (const auto &[key, element] : static_cast<const ValueMap &>(value).entries()) {
        Json entry = Json::array();
        // The key's result has to be taken before the element is encoded, because both pass
        // through _json.
        encodeValue(*key);
        entry.push_back(take());
        encodeValue(*element);
        entry.push_back(take());
        array.push_back(std::move(entry));
      }
      _json = std::move(array);
      return;
    }
    case TypeCode::XArray: encodeXArray(static_cast<const ValueXArray &>(value)); return;
    case TypeCode::Any: {
      const auto &any = static_cast<const ValueAny &>(value);
      if (any.isNil()) {
        _json = nullptr;
      } else {
        encodeBox(*any.unwrap());
      }
      return;
    }
    // There is no nil branch as for any: a variant is taken to hold a value, and unwrap is
    // dereferenced directly.
    case TypeCode::Variant: encodeBox(*static_cast<const ValueVariant &>(value).unwrap()); return;
    case TypeCode::Enumeration: _json = value.representation(); return;
    case TypeCode::Structure: {
      const auto &structure = static_cast<const ValueStructure &>(value);
      const auto &fields = TypeStructure::cast(structure.type())->fields();
      const auto &values = structure.values();
      // Made an object from the start, so that a structure without fields writes {} and not null;
      // to_bson accepts nothing but an object at the top.
      Json object = Json::object();
      // Fields and values are matched by index, and the shorter list ends the loop. Json sorts
      // members by name, so their order in the output is not the field order.
      for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        encodeValue(*values[i]);
        object[fields[i]->name()] = take();
      }
      _json = std::move(object);
      return;
    }
    case TypeCode::Key: {
      const auto &key = static_cast<const ValueKey &>(value);
      // The instance id comes first, then the runtime id of the concept, by which the reader looks
      // the concept up.
      _json = Json::array({key.instanceId.uuidString(), key.typeConcept->runtimeId.uuidString()});
      return;
    }
    default: throw PanicErrors::unhandledType(Component, "encodeValue", value.type());
    }
  }

  void encodeVector(const ValueVector &vector) {
    // A default Json is null and would stay so if nothing were pushed; the explicit array makes an
    // empty vector write [].
    Json array = Json::array();
    const uint64_t size = vector.size();
    for (uint64_t i = 0; i < size; ++i) {
      encodeValue(*vector.at(i));
      array.push_back(take());
    }
    _json = std::move(array);
  }

  void encodeType(const std::shared_ptr<Type> &type) {
    // Every nested element, key or member type comes back through here and takes a level, so a
    // long chain of optionals is stopped by the same bound as nested values.
    const StreamDepthGuard guard(_depth, Component, "encodeType");
    Json object = Json::object();
    switch (type->typeCode) {
    case TypeCode::Vec: {
      const auto &vec = static_cast<const TypeVec &>(*type);
      // What the decoder would refuse is not written.
      TypeReader::checkDimension(vec.size, Component, "encodeType");
      object[JsonLexicon::ClassName] = JsonLexicon::TypeVec;
      encodeType(vec.elementType);
      object[JsonLexicon::ElementType] = take();
      object[JsonLexicon::Size] = vec.size;
      break;
    }
    case TypeCode::Mat: {
      const auto &mat = static_cast<const TypeMat &>(*type);
      // Each dimension has to pass alone before the pair is checked together, as arguments are
      // evaluated before the call. C++ leaves open which of the two is checked first, so with both
      // out of range either may be reported.
      TypeReader::checkMatDimensions(TypeReader::checkDimension(mat.columns, Component, "encodeType"),
                                     TypeReader::checkDimension(mat.rows, Component, "encodeType"), Component,
                                     "encodeType");
      object[JsonLexicon::ClassName] = JsonLexicon::TypeMat;
      encodeType(mat.elementType);
      object[JsonLexicon::ElementType] = take();
      object[JsonLexicon::Columns] = mat.columns;
      object[JsonLexicon::Rows] = mat.rows;
      break;
    }
    case TypeCode::Tuple:
      object[JsonLexicon::ClassName] = JsonLexicon::TypeTuple;
      encodeTypes(static_cast<const TypeTuple &>(*type).types);
      object[JsonLexicon::Types] = take();
      break;
    case TypeCode::Optional:
      element(object, JsonLexicon::TypeOptional, static_cast<const TypeOptional &>(*type).elementType);
      break;
    case TypeCode::Vector:
      element(object, JsonLexicon::TypeVector, static_cast<const TypeVector &>(*type).elementType);
      break;
    case TypeCode::Set:
      element(object, JsonLexicon::TypeSet, static_cast<const TypeSet &>(*type).elementType);
      break;
    case TypeCode::Map: {
      const auto &map = static_cast<const TypeMap &>(*type);
      object[JsonLexicon::ClassName] = JsonLexicon::TypeMap;
      // The key type's form has to be moved out before the element type is encoded over it.
      encodeType(map.keyType);
      object[JsonLexicon::KeyType] = take();
      encodeType(map.elementType);
      object[JsonLexicon::ElementType] = take();
      break;
    }
    case TypeCode::XArray:
      element(object, JsonLexicon::TypeXArray, static_cast<const TypeXArray &>(*type).elementType);
      break;
    case TypeCode::Any: {
      const auto any = TypeAny::Instance();
      named(object, JsonLexicon::TypeAny, any->typeName.name(), any->runtimeId);
      break;
    }
    case TypeCode::Variant:
      object[JsonLexicon::ClassName] = JsonLexicon::TypeVariant;
      encodeTypes(static_cast<const TypeVariant &>(*type).types);
      object[JsonLexicon::Types] = take();
      break;
    // User types are written as a name and a runtime id, without their cases or fields. That ends
    // the recursion even for a structure whose fields lead back to its own type, and leaves it to
    // the reader to find the definition by id.
    case TypeCode::Enumeration:
      named(object, JsonLexicon::TypeEnumeration,
            static_cast<const TypeEnumeration &>(*type).typeName().representationIn(NameSpace::Global()),
            type->runtimeId);
      break;
    case TypeCode::Structure:
      named(object, JsonLexicon::TypeStructure,
            static_cast<const TypeStructure &>(*type).typeName().representationIn(NameSpace::Global()),
            type->runtimeId);
      break;
    case TypeCode::Key:
      element(object, JsonLexicon::TypeKey, static_cast<const TypeKey &>(*type).elementType);
      break;
    case TypeCode::Concept:
      named(object, JsonLexicon::TypeConcept,
            static_cast<const TypeConcept &>(*type).typeName().representationIn(NameSpace::Global()),
            type->runtimeId);
      break;
    case TypeCode::Club:
      named(object, JsonLexicon::TypeClub,
            static_cast<const TypeClub &>(*type).typeName().representationIn(NameSpace::Global()),
            type->runtimeId);
      break;
    case TypeCode::AnyConcept: {
      const auto anyConcept = TypeAnyConcept::Instance();
      named(object, JsonLexicon::TypeAnyConcept, anyConcept->typeName.name(), anyConcept->runtimeId);
      break;
    }
    default:
      if (auto shared = TypeHelper::queryPrimitive(type->typeCode)) {
        encodeTypePrimitive(*shared);
        // Returns past the assignment below, which would replace the form just made with the still
        // empty object.
        return;
      }
      throw PanicErrors::unhandledType(Component, "encodeType", type);
    }
    _json = std::move(object);
  }

  void encodeTypePrimitive(const TypePrimitive &type) {
    Json object = Json::object();
    named(object, JsonLexicon::TypePrimitive, type.typeName.name(), type.runtimeId);
    _json = std::move(object);
  }

  // Keeps the order of the types. The array is a local because each encodeType overwrites _json.
  void encodeTypes(const std::vector<std::shared_ptr<Type>> &types) {
    Json array = Json::array();
    for (const auto &type : types) {
      encodeType(type);
      array.push_back(take());
    }
    _json = std::move(array);
  }

  // Whether a float or double written so far is infinite or not a number,
  // which JSON text writes as null.
  bool wroteNonFinite() const { return _nonFinite; }

private:
  void number(double value) {
    // Once set, the flag stays set, so a later finite number does not hide an earlier infinite
    // one. The number itself is still stored, which is what lets BSON carry it.
    _nonFinite = _nonFinite || !std::isfinite(value);
    _json = value;
  }

  // The object belongs to the caller and is not _json, so the recursive encodeType can use the
  // slot without disturbing the members already set.
  void element(Json &object, const std::string &className, const std::shared_ptr<Type> &elementType) {
    object[JsonLexicon::ClassName] = className;
    encodeType(elementType);
    object[JsonLexicon::ElementType] = take();
  }

  static void named(Json &object, const std::string &className, const std::string &name,
                    const UUId &runtimeId) {
    object[JsonLexicon::ClassName] = className;
    object[JsonLexicon::Name] = name;
    object[JsonLexicon::RuntimeId] = runtimeId.uuidString();
  }

  // The type form of what the box holds, then the held value.
  void encodeBox(const Value &held) {
    // Members shared in memory are written out wherever they stand, so the
    // type form can be exponentially larger than the type: refused before
    // any of it is built.
    const auto type = held.type();
    // A tuple that names one shared type twice, nested 30 levels deep, is 31 type objects in
    // memory but would write 2^30 innermost ones, over a billion.
    TypeFormSizeHelper::check(
        *type, TypeFormSizeHelper::Form::Json,
        TypeFormSizeHelper::size(*type, TypeFormSizeHelper::Form::Json, jsonTypeOwnSize), Component,
        "encodeType");
    Json object = Json::object();
    // The type goes next to the value because the value alone is ambiguous: a UInt8 of 5 and an
    // Int64 of 5 both write 5. When a box holds another box, the value member is again such an
    // object.
    encodeType(held.type());
    object[JsonLexicon::Type] = take();
    encodeValue(held);
    object[JsonLexicon::Value] = take();
    _json = std::move(object);
  }

  void encodeXArray(const ValueXArray &array) {
    // One memento supplies all three parts, so they describe the same state of the array.
    const ValueXArray::Memento memento = array.memento();
    Json positions = Json::array();
    for (const auto &position : memento.positions) {
      positions.push_back(position.uuidString());
    }
    Json disabled = Json::array();
    for (const auto &position : memento.deletedPositions) {
      disabled.push_back(position.uuidString());
    }
    // An object keyed by the position's text, which Json sorts by name. The order of the elements
    // is therefore carried by the positions array alone.
    Json elements = Json::object();
    for (const auto &[position, element] : memento.elements) {
      encodeValue(*element);
      elements[position.uuidString()] = take();
    }
    // The reader has to tell the parts apart by place: positions, deleted positions, elements.
    _json = Json::array({std::move(positions), std::move(disabled), std::move(elements)});
  }

  // Holds the result of the last finished encode call until take moves it out. Containers still
  // being filled have to live in locals, since any nested call overwrites this.
  Json _json;
  bool _nonFinite = false;
  uint64_t _depth = 0;
};

} // namespace

// A walk with an explicit stack, made only once a writer saw such a number.
[[noreturn]] void refuseNonFinite(const std::shared_ptr<const Value> &root, const std::string &context) {
  // Each entry owns its value, so an element of a vector that toVector returned for one round of
  // the loop is still alive when its own turn comes.
  struct Pending {
    std::shared_ptr<const Value> value;
    // The path of the value: the path of its parent (depth - 1 components)
    // and one more component, made by step.
    std::size_t depth;
    // A function instead of a ready path, so that no Path is built unless a number has to be
    // reported. It runs after the loop that made it has moved on and must capture by value.
    std::function<void(Path &)> step;
  };
  // The root has depth 0 and no step; its children have depth 1 and one step each.
  std::vector<Pending> pending{{root, 0, nullptr}};
  // The steps of the path to the value at hand.
  std::vector<std::function<void(Path &)>> steps;
  std::vector<Pending> children;
  while (!pending.empty()) {
    Pending at = std::move(pending.back());
    pending.pop_back();
    // Drops the steps left over from the previous branch. After a[1], the steps are field a and
    // index 1; an entry for field b has depth 1, so both go and its own step is added. The walk is
    // depth first, so the steps that remain are those of the parent and resize only shrinks the
    // list.
    steps.resize(at.depth > 0 ? at.depth - 1 : 0);
    if (at.step) {
      steps.push_back(std::move(at.step));
    }
    const Value &value = *at.value;
    // The depth for the children of this value: with two steps leading here, they get 3 and later
    // keep exactly these two.
    const std::size_t depth = steps.size() + 1;
    children.clear();
    auto child = [&](std::shared_ptr<const Value> v, std::function<void(Path &)> step) {
      // A null member is passed over and gets no entry, since the top of the loop dereferences
      // every value it takes.
      if (v) {
        children.push_back({std::move(v), depth, std::move(step)});
      }
    };
    auto indexed = [&](const std::shared_ptr<const Value> &v, uint64_t i) {
      child(v, [i](Path &path) { path.index(i); });
    };
    switch (value.typeCode()) {
    case TypeCode::Float:
    case TypeCode::Double: {
      // Infinity and NaN survive the widening from float, so one test serves both kinds.
      const double number = value.typeCode() == TypeCode::Float
                                ? double(static_cast<const ValueFloat &>(value).value)
                                : static_cast<const ValueDouble &>(value).value;
      if (std::isfinite(number)) {
        // Leaves only the switch: a finite number adds no children, and the walk goes on with the
        // next entry.
        break;
      }
      auto path = Path::make();
      // Replays the steps from the root down, so the path reads in the same order as the nesting.
      for (const auto &step : steps) {
        step(*path);
      }
      throw JsonValueEncoderErrors::notFinite(context, TypeTextHelper::representation(value.type().get()),
                                              value.representation(), path->representation());
    }
    case TypeCode::Vec:
    case TypeCode::Mat:
    case TypeCode::Vector: {
      // A plain vector shares ownership with the entry instead of being copied, while vec and mat
      // go through toVector as they do in the encoder.
      const std::shared_ptr<const ValueVector> vector =
          value.typeCode() == TypeCode::Vec   ? static_cast<const ValueVec &>(value).toVector()
          : value.typeCode() == TypeCode::Mat ? static_cast<const ValueMat &>(value).toVector()
                                              : std::static_pointer_cast<const ValueVector>(at.value);
      for (uint64_t i = 0; i < vector->size(); ++i)
        indexed(vector->at(i), i);
      break;
    }
    case TypeCode::Tuple: {
      const auto &members = static_cast<const ValueTuple &>(value).members();
      for (uint64_t i = 0; i < members.size(); ++i)
        indexed(members[i], i);
      break;
    }
    case TypeCode::Optional:
      if (const auto &optional = static_cast<const ValueOptional &>(value); !optional.isNil())
        child(optional.unwrap(), [](Path &path) { path.unwrap(); });
      break;
    case TypeCode::Any:
      if (const auto &any = static_cast<const ValueAny &>(value); !any.isNil())
        child(any.unwrap(), [](Path &path) { path.unwrap(); });
      break;
    case TypeCode::Variant:
      child(static_cast<const ValueVariant &>(value).unwrap(), [](Path &path) { path.unwrap(); });
      break;
    case TypeCode::Set: {
      // Sets are iterated, not indexed, so the place is counted by hand. The step captures i
      // before it is raised and keeps its own number.
      uint64_t i = 0;
      for (const auto &element : static_cast<const ValueSet &>(value).elements()) {
        child(element, [i](Path &path) { path.element(i); });
        ++i;
      }
      break;
    }
    case TypeCode::Map:
      for (const auto &[key, element] : static_cast<const ValueMap &>(value).entries()) {
        std::shared_ptr<const Value> k = key;
        // Both paths are built from the same key, but entry leads to the key itself and key to the
        // element stored under it, so a NaN in either place is told apart.
        child(k, [k](Path &path) { path.entry(k); });
        child(element, [k](Path &path) { path.key(k); });
      }
      break;
    case TypeCode::XArray:
      for (const auto &[position, element] : static_cast<const ValueXArray &>(value).memento().elements) {
        // Copied because the step outlives this loop and the elements it runs over.
        const UUId p = position;
        child(element, [p](Path &path) { path.position(p); });
      }
      break;
    case TypeCode::Structure: {
      const auto &structure = static_cast<const ValueStructure &>(value);
      const auto &fields = TypeStructure::cast(structure.type())->fields();
      const auto values = structure.values();
      // The same bound as in encodeValue, so that exactly the values that were written are
      // visited.
      for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        const std::string name = fields[i]->name();
        child(values[i], [name](Path &path) { path.field(name); });
      }
      break;
    }
    // The remaining kinds hold neither floating numbers nor further values, so they end their
    // branch.
    default: break;
    }
    // The first child is taken first.
    for (auto c = children.rbegin(); c != children.rend(); ++c) {
      pending.push_back(std::move(*c));
    }
  }
  // Reached if the encoder set its flag but this walk met no such number. A kind that encodeValue
  // learns to descend into has to be added to the switch above as well, or a bad number inside it
  // ends here without its path.
  throw PanicErrors::panic(Component, context, "a number without a JSON form was not found again");
}

std::string json_encode(const std::shared_ptr<const Value> &value, int indent) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "json_encode");
  }
  // Checked before encoding, so a refused indent costs no walk over the value.
  JsonIndent::check(Component, "json_encode", indent);
  Encoder encoder;
  encoder.encodeValue(*value);
  if (encoder.wroteNonFinite()) {
    // JSON text would write it as null, which reads back as no number.
    refuseNonFinite(value, "json_encode");
  }
  return encoder.take().dump(indent, ' ', false, Json::error_handler_t::strict);
}

// Takes a structure and not just any value, because a BSON document is an object at its top and a
// structure is what encodes to one.
Blob bson_encode(const std::shared_ptr<const ValueStructure> &structure) {
  if (!structure) {
    throw ContainerErrors::unexpectedNullValue(Component, "bson_encode");
  }
  Encoder encoder;
  encoder.encodeValue(*structure);
  // wroteNonFinite is not asked here, as a BSON double can hold infinity and NaN. The library
  // raises its own exception for a member name with a zero byte in it, since BSON ends names with
  // that byte.
  std::vector<uint8_t> bytes = Json::to_bson(encoder.take());
  Blob blob;
  // Assigning through the base class moves the buffer into the blob without copying the bytes.
  static_cast<std::vector<uint8_t> &>(blob) = std::move(bytes);
  // Maps and position arrays take a document more per level than values do:
  // the decoder's bound on documents holds for what is handed out as well.
  BsonHelper::checkDepth(blob, Component, "bson_encode");
  return blob;
}

} // namespace Tavik::JsonValueEncoder
