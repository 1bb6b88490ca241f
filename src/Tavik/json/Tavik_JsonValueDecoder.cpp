/*
 * Builds Tavik values from JSON text or BSON bytes. The type given by the caller steers the
 * reading: Decoder walks type and document together, recursing through containers, and reads type
 * descriptions out of the document only inside an any or a variant. Definitions turn runtime ids
 * into concepts, clubs, enumerations and structures. One Decoder serves one reading, so its depth
 * count and its budget for defaults span the whole value. A vector or a set at the top of a JSON
 * text goes through JsonArrayStream element by element instead; everything else is parsed whole
 * first.
 */
#include "Tavik_JsonValueDecoder.h"

#include "Tavik_Base64.h"
#include "Tavik_BlobId.h"
#include "Tavik_BsonHelper.h"
#include "Tavik_CommitId.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_JsonLexicon.h"
#include "Tavik_JsonValueDecoderErrors.h"
#include "Tavik_NumericParser.h"
#include "Tavik_NumericParserErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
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
#include "Tavik_UnwindHelper.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDefaults.h"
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
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>

namespace Tavik::JsonValueDecoder {

namespace {

using Json = nlohmann::json;
using JsonValueDecoderErrors::Component;

// The fixed text of each reading step, closing every error it raises.
const std::string DecodeValue = "decodeValue";
const std::string DecodeVoid = "decodeVoid";
const std::string DecodeBool = "decodeBool";
const std::string DecodeUInt8 = "decodeUInt8";
const std::string DecodeUInt16 = "decodeUInt16";
const std::string DecodeUInt32 = "decodeUInt32";
const std::string DecodeUInt64 = "decodeUInt64";
const std::string DecodeInt8 = "decodeInt8";
const std::string DecodeInt16 = "decodeInt16";
const std::string DecodeInt32 = "decodeInt32";
const std::string DecodeInt64 = "decodeInt64";
const std::string DecodeFloat = "decodeFloat";
const std::string DecodeDouble = "decodeDouble";
const std::string DecodeBlobId = "decodeBlobId";
const std::string DecodeCommitId = "decodeCommitId";
const std::string DecodeUUId = "decodeUUId";
const std::string DecodeString = "decodeString";
const std::string DecodeBlob = "decodeBlob";
const std::string DecodeVec = "decodeVec";
const std::string DecodeMat = "decodeMat";
const std::string DecodeTuple = "decodeTuple";
const std::string DecodeVector = "decodeVector";
const std::string DecodeSet = "decodeSet";
const std::string DecodeMap = "decodeMap";
const std::string DecodeXArray = "decodeXArray";
// Closes errors about the first part of an xarray, as the next constant does for the second; the
// count of three parts is checked under DecodeXArray.
const std::string DecodeXArrayPositions = "decodeXArray.positions";
const std::string DecodeXArrayDeletePositions = "decodeXArray.deletePositions";
const std::string DecodeAny = "decodeAny";
const std::string DecodeVariant = "decodeVariant";
const std::string DecodeEnumeration = "decodeEnumeration";
const std::string DecodeStructure = "decodeStructure";
// decodeKey picks one of these three by the key's element type, so that an error tells which kind
// of key was being read.
const std::string DecodeKeyConcept = "decodeKeyConcept";
const std::string DecodeKeyClub = "decodeKeyClub";
const std::string DecodeKeyAnyConcept = "decodeKeyAnyConcept";
const std::string DecodeType = "decodeType";
const std::string TypePrimitiveRuntimeId = "TypePrimitive.runtimeId";
const std::string DecodeTypeVec = "decodeTypeVec";
// Names the member itself when size is present but is no unsigned number. A size that is absent,
// or that fails the dimension check, is raised under DecodeTypeVec.
const std::string TypeVecSize = "TypeVec.size";
const std::string DecodeTypeMat = "decodeTypeMat";
const std::string TypeMatColumns = "TypeMat.columns";
const std::string TypeMatRows = "TypeMat.rows";
const std::string DecodeTypeTuple = "decodeTypeTuple";
const std::string DecodeTypeOptional = "decodeTypeOptional";
const std::string DecodeTypeVector = "decodeTypeVector";
const std::string DecodeTypeSet = "decodeTypeSet";
const std::string DecodeTypeMapKeyType = "decodeTypeMap.keyType";
const std::string DecodeTypeMapElementType = "decodeTypeMap.elementType";
const std::string DecodeTypeVariant = "decodeTypeVariant";
const std::string DecodeTypeXArray = "decodeTypeXArray";
const std::string DecodeTypeConcept = "decodeTypeConcept";
const std::string DecodeTypeClub = "decodeTypeClub";
const std::string DecodeTypeKey = "decodeTypeKey";
const std::string DecodeTypeEnumeration = "decodeTypeEnumeration";
const std::string DecodeTypeStructure = "decodeTypeStructure";
// Names the checks made before a BSON document is read: null arguments and nesting depth. Errors
// found while reading carry the texts of the reading steps.
const std::string BsonDocument = "bson_decode";

// The kind names of the range errors.
const std::string KindUInt64 = "uint64_t";
const std::string KindInt64 = "int64_t";

// ---- guards ------------------------------------------------------------------
// Each returns what it accepts or throws. Integers keep their true value: a
// negative number is never taken for an unsigned kind, nor an unsigned number
// above the int64 range for a signed kind (kind names the kind being read).

uint64_t checkIsUInt64(const std::string &context, const Json &value, const std::string &kind = KindUInt64) {
  // This test must come first, because is_number_integer is true of unsigned numbers too:
  // 18446744073709551615 would otherwise be read as int64, become -1 and be refused.
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>();
  }
  // Reached by numbers stored as signed. Text gives these only for a leading minus, but BSON
  // integers arrive signed even when positive, so 5 from BSON passes here while -5 is out of
  // range.
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number < 0) {
      throw NumericParserErrors::outOfRange(Component, context, std::to_string(number), kind);
    }
    return static_cast<uint64_t>(number);
  }
  // An integer text beyond 64 bits also ends here, not in the range error: the parser keeps such a
  // number as a float.
  throw JsonValueDecoderErrors::expectedType(context, "uint64_t");
}

int64_t checkIsInt64(const std::string &context, const Json &value, const std::string &kind = KindInt64) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    // The bound is tested on the unsigned number, before the cast. 9223372036854775807 passes;
    // 9223372036854775808 would turn negative if it were cast first.
    if (number > uint64_t(std::numeric_limits<int64_t>::max())) {
      throw NumericParserErrors::outOfRange(Component, context, std::to_string(number), kind);
    }
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) {
    return value.get<int64_t>();
  }
  throw JsonValueDecoderErrors::expectedType(context, "int64");
}

double checkIsDouble(const std::string &context, const Json &value) {
  // The number must have been stored as a float. In text that means a fraction or an exponent: 1.0
  // and 1e0 are accepted, while 1 is an integer to the parser and is refused.
  if (!value.is_number_float()) {
    throw JsonValueDecoderErrors::expectedType(context, "double");
  }
  return value.get<double>();
}

std::string checkIsString(const std::string &context, const Json &value) {
  if (!value.is_string()) {
    throw JsonValueDecoderErrors::expectedType(context, "string");
  }
  return value.get<std::string>();
}

// For the forms whose length is fixed by the type or by the format (vec, mat, tuple, key, map
// entry, xarray). Callers index up to n without further checks, so the length must match exactly,
// neither shorter nor longer.
void checkIsArray(const std::string &context, const Json &value, uint64_t n) {
  if (!value.is_array() || value.size() != n) {
    throw JsonValueDecoderErrors::expectedType(context, "array[" + std::to_string(n) + "]");
  }
}

void checkIsArray(const std::string &context, const Json &value) {
  if (!value.is_array()) {
    throw JsonValueDecoderErrors::expectedType(context, "array");
  }
}

// The reference points into the given document and holds only as long as that document lives. A
// value that is no object and an object without the member raise different errors; a member that
// is present but null is returned like any other.
const Json &checkMember(const std::string &context, const Json &value, const std::string &name) {
  if (!value.is_object()) {
    throw JsonValueDecoderErrors::expectedType(context, "object");
  }
  auto it = value.find(name);
  if (it == value.end()) {
    throw JsonValueDecoderErrors::expectedMember(context, name);
  }
  return *it;
}

std::string checkMemberString(const std::string &context, const Json &value, const std::string &name) {
  const Json &member = checkMember(context, value, name);
  if (!member.is_string()) {
    throw JsonValueDecoderErrors::expectedMemberType(context, name, "string");
  }
  return member.get<std::string>();
}

const Json &checkMemberObject(const std::string &context, const Json &value, const std::string &name) {
  const Json &member = checkMember(context, value, name);
  if (!member.is_object()) {
    throw JsonValueDecoderErrors::expectedMemberType(context, name, "object");
  }
  return member;
}

// Reads the types member, the list that tuple and variant types share, whatever the context says.
const Json &checkMemberArray(const std::string &context, const Json &value) {
  const Json &member = checkMember(context, value, JsonLexicon::Types);
  if (!member.is_array()) {
    throw JsonValueDecoderErrors::expectedMemberType(context, JsonLexicon::Types, "array");
  }
  return member;
}

// ---- decoder -----------------------------------------------------------------

class Decoder {
public:
  // The depth and the defaults budget start fresh with each Decoder, so one must be used for a
  // whole reading and not kept for the next.
  explicit Decoder(std::shared_ptr<const Definitions> definitions) : _definitions(std::move(definitions)) {}

  // The depth of the container whose elements are read one by one, as
  // decodeValue of the container holds it while it reads them.
  uint64_t &depth() { return _depth; }

  // The type alone decides which JSON form is accepted; nothing is guessed from the document.
  // Containers call back here for each element with their element type, and a failure at any level
  // leaves as an exception, so no partly read value is returned.
  std::shared_ptr<Value> decodeValue(const Json &value, const std::shared_ptr<Type> &type) {
    // Held until this call returns, so the count is that of the calls now open, decodeType's
    // included, and siblings do not add up. Without it the recursion would follow the document's
    // nesting with no bound of its own.
    StreamDepthGuard guard(_depth, Component, DecodeValue);
    switch (type->typeCode) {
    case TypeCode::Void:
      if (!value.is_null()) {
        throw JsonValueDecoderErrors::expectedType(DecodeVoid, "null");
      }
      return ValueVoid::Instance();
    case TypeCode::Bool:
      if (!value.is_boolean()) {
        throw JsonValueDecoderErrors::expectedType(DecodeBool, "bool");
      }
      return ValueBool::from(value.get<bool>());
    case TypeCode::UInt8:
      // The small integers are checked in two steps. For uint8, -1 is refused by checkIsUInt64,
      // which names uint8_t as the kind; 300 passes there and is left to the range check, which
      // must see it before it is narrowed.
      return ValueUInt8::make(NumericParser::checkRangeUInt8(Component, DecodeUInt8,
                                                             checkIsUInt64(DecodeUInt8, value, "uint8_t")));
    case TypeCode::UInt16:
      return ValueUInt16::make(NumericParser::checkRangeUInt16(
          Component, DecodeUInt16, checkIsUInt64(DecodeUInt16, value, "uint16_t")));
    case TypeCode::UInt32:
      return ValueUInt32::make(NumericParser::checkRangeUInt32(
          Component, DecodeUInt32, checkIsUInt64(DecodeUInt32, value, "uint32_t")));
    case TypeCode::UInt64: return ValueUInt64::make(checkIsUInt64(DecodeUInt64, value));
    case TypeCode::Int8:
      return ValueInt8::make(
          NumericParser::checkRangeInt8(Component, DecodeInt8, checkIsInt64(DecodeInt8, value, "int8_t")));
    case TypeCode::Int16:
      return ValueInt16::make(NumericParser::checkRangeInt16(Component, DecodeInt16,
                                                             checkIsInt64(DecodeInt16, value, "int16_t")));
    case TypeCode::Int32:
      return ValueInt32::make(NumericParser::checkRangeInt32(Component, DecodeInt32,
                                                             checkIsInt64(DecodeInt32, value, "int32_t")));
    case TypeCode::Int64: return ValueInt64::make(checkIsInt64(DecodeInt64, value));
    case TypeCode::Float: {
      const double number = checkIsDouble(DecodeFloat, value);
      // BSON keeps NaN and the infinities that the writer put there; only
      // finite numbers can lie outside the float range.
      if (!std::isfinite(number)) {
        return ValueFloat::make(static_cast<float>(number));
      }
      // The check takes the double, before narrowing: 1e300 is a fine double but has no finite
      // float.
      return ValueFloat::make(NumericParser::checkRangeFloat(Component, DecodeFloat, number));
    }
    case TypeCode::Double: return ValueDouble::make(checkIsDouble(DecodeDouble, value));
    case TypeCode::BlobId: return ValueBlobId::make(BlobId::parse(checkIsString(DecodeBlobId, value)));
    case TypeCode::CommitId:
      return ValueCommitId::make(CommitId::parse(checkIsString(DecodeCommitId, value)));
    case TypeCode::UUId: return decodeUUId(value);
    case TypeCode::String: return ValueString::make(checkIsString(DecodeString, value));
    case TypeCode::Blob: return ValueBlob::make(Base64::decode(checkIsString(DecodeBlob, value)));
    case TypeCode::Vec: return decodeVec(value, TypeVec::cast(type));
    case TypeCode::Mat: return decodeMat(value, TypeMat::cast(type));
    case TypeCode::Tuple: return decodeTuple(value, TypeTuple::cast(type));
    case TypeCode::Optional: {
      auto optionalType = TypeOptional::cast(type);
      // Null is taken by the outermost optional. For an optional of any, null gives an empty
      // optional and not one that holds an empty any. Anything else is read as the element itself,
      // without a wrapper in the document.
      if (value.is_null()) {
        return ValueOptional::make(optionalType);
      }
      return ValueOptional::make(optionalType, decodeValue(value, optionalType->elementType));
    }
    case TypeCode::Vector: return decodeVector(value, TypeVector::cast(type));
    case TypeCode::Set: return decodeSet(value, TypeSet::cast(type));
    case TypeCode::Map: return decodeMap(value, TypeMap::cast(type));
    case TypeCode::XArray: return decodeXArray(value, TypeXArray::cast(type));
    case TypeCode::Any: return decodeAny(value);
    case TypeCode::Variant: return decodeVariant(value, TypeVariant::cast(type));
    case TypeCode::Enumeration: return decodeEnumeration(value, TypeEnumeration::cast(type));
    case TypeCode::Structure: return decodeStructure(value, TypeStructure::cast(type));
    case TypeCode::Key: return decodeKey(value, TypeKey::cast(type));
    // These occur as types only to say what a key refers to. A value of them is always read
    // through a key type, so meeting one here means that the type asked for is wrong, not the
    // document.
    case TypeCode::Concept:
    case TypeCode::Club:
    case TypeCode::AnyConcept: throw TypeErrors::expectedAbstractionKey(Component, DecodeValue, type);
    default: throw PanicErrors::unhandledType(Component, DecodeValue, type);
    }
  }

  // Reads a type description, an object whose class_name selects the branch and the other members
  // needed. For example {"class_name":"vector","element_type":{"class_name":"any"}} recurses once
  // and gives a vector of any. Names compare exactly, and members that a branch does not use are
  // ignored.
  std::shared_ptr<Type> decodeType(const Json &object) {
    StreamDepthGuard guard(_depth, Component, DecodeType);
    const std::string className = checkMemberString(DecodeType, object, JsonLexicon::ClassName);
    if (className == JsonLexicon::TypeAny) {
      return TypeAny::Instance();
    }
    if (className == JsonLexicon::TypePrimitive) {
      // Types with a runtime id are resolved through the definitions and not built from the
      // document, which carries only the id.
      return _definitions->checkPrimitive(
          UUId::parse(checkMemberString(TypePrimitiveRuntimeId, object, JsonLexicon::RuntimeId)));
    }
    if (className == JsonLexicon::TypeVec) {
      // The size is checked before the element type is read, so a bad size is reported first even
      // when the element type is bad too.
      const uint64_t size = TypeReader::checkDimension(
          checkIsUInt64(TypeVecSize, checkMember(DecodeTypeVec, object, JsonLexicon::Size)), Component,
          DecodeTypeVec);
      auto element = decodeType(checkMemberObject(DecodeTypeVec, object, JsonLexicon::ElementType));
      return TypeVec::make(std::move(element), size);
    }
    if (className == JsonLexicon::TypeMat) {
      // Both members are fetched before either number is checked, so a missing rows is reported
      // ahead of a columns of the wrong kind.
      const Json &columnsMember = checkMember(DecodeTypeMat, object, JsonLexicon::Columns);
      const Json &rowsMember = checkMember(DecodeTypeMat, object, JsonLexicon::Rows);
      const uint64_t columns =
          TypeReader::checkDimension(checkIsUInt64(TypeMatColumns, columnsMember), Component, DecodeTypeMat);
      const uint64_t rows =
          TypeReader::checkDimension(checkIsUInt64(TypeMatRows, rowsMember), Component, DecodeTypeMat);
      // Each dimension has passed on its own by now; this checks the two together, before the mat
      // type is made.
      TypeReader::checkMatDimensions(columns, rows, Component, DecodeTypeMat);
      auto element = decodeType(checkMemberObject(DecodeTypeMat, object, JsonLexicon::ElementType));
      return TypeMat::make(std::move(element), columns, rows);
    }
    if (className == JsonLexicon::TypeTuple) {
      return TypeTuple::make(decodeTypes(checkMemberArray(DecodeTypeTuple, object)));
    }
    if (className == JsonLexicon::TypeOptional) {
      return TypeOptional::make(elementType(DecodeTypeOptional, object));
    }
    if (className == JsonLexicon::TypeVector) {
      return TypeVector::make(elementType(DecodeTypeVector, object));
    }
    if (className == JsonLexicon::TypeSet) {
      return TypeSet::make(elementType(DecodeTypeSet, object));
    }
    if (className == JsonLexicon::TypeMap) {
      // Key and element are read in separate statements because the order in which arguments are
      // evaluated is not fixed: when both are bad, the key's error is the one raised.
      auto key = decodeType(checkMemberObject(DecodeTypeMapKeyType, object, JsonLexicon::KeyType));
      auto element =
          decodeType(checkMemberObject(DecodeTypeMapElementType, object, JsonLexicon::ElementType));
      return TypeMap::make(std::move(key), std::move(element));
    }
    if (className == JsonLexicon::TypeVariant) {
      return TypeVariant::make(decodeTypes(checkMemberArray(DecodeTypeVariant, object)));
    }
    if (className == JsonLexicon::TypeXArray) {
      return TypeXArray::make(elementType(DecodeTypeXArray, object));
    }
    if (className == JsonLexicon::TypeConcept) {
      return _definitions->checkConcept(runtimeId(DecodeTypeConcept, object));
    }
    if (className == JsonLexicon::TypeClub) {
      return decodeTypeClub(object);
    }
    if (className == JsonLexicon::TypeAnyConcept) {
      return TypeAnyConcept::Instance();
    }
    if (className == JsonLexicon::TypeKey) {
      return decodeTypeKey(object);
    }
    if (className == JsonLexicon::TypeEnumeration) {
      return decodeTypeEnumeration(object);
    }
    if (className == JsonLexicon::TypeStructure) {
      return decodeTypeStructure(object);
    }
    throw JsonValueDecoderErrors::expectedType(DecodeType, className);
  }

  std::vector<std::shared_ptr<Type>> decodeTypes(const Json &array) {
    std::vector<std::shared_ptr<Type>> types;
    types.reserve(array.size());
    for (const auto &element : array) {
      types.push_back(decodeType(element));
    }
    return types;
  }

  std::shared_ptr<TypeClub> decodeTypeClub(const Json &object) {
    return _definitions->checkClub(runtimeId(DecodeTypeClub, object));
  }

  // The element type goes through decodeType like any other, which is where the concept, club and
  // any_concept branches matter to a value: the key made from them can be read by decodeKey.
  std::shared_ptr<TypeKey> decodeTypeKey(const Json &object) {
    return TypeKey::make(elementType(DecodeTypeKey, object));
  }

  std::shared_ptr<TypeEnumeration> decodeTypeEnumeration(const Json &object) {
    return _definitions->checkEnumeration(runtimeId(DecodeTypeEnumeration, object));
  }

  std::shared_ptr<TypeStructure> decodeTypeStructure(const Json &object) {
    return _definitions->checkStructure(runtimeId(DecodeTypeStructure, object));
  }

  // Shared by plain UUID values, xarray positions and both halves of a key, so an id has one
  // accepted form and one error text everywhere.
  std::shared_ptr<ValueUUId> decodeUUId(const Json &value) {
    return ValueUUId::make(UUId::parse(checkIsString(DecodeUUId, value)));
  }

private:
  // The common step of the types with one element_type member. It recurses into decodeType, so
  // nested element types count towards the depth.
  std::shared_ptr<Type> elementType(const std::string &context, const Json &object) {
    return decodeType(checkMemberObject(context, object, JsonLexicon::ElementType));
  }

  static UUId runtimeId(const std::string &context, const Json &object) {
    return UUId::parse(checkMemberString(context, object, JsonLexicon::RuntimeId));
  }

  // The array length is checked before the vec is made, so the size a type
  // claims is never allocated unless the document holds that many elements.
  std::shared_ptr<Value> decodeVec(const Json &value, const std::shared_ptr<TypeVec> &type) {
    checkIsArray(DecodeVec, value, type->size);
    auto vec = ValueVec::make(type);
    for (uint64_t i = 0; i < type->size; ++i) {
      vec->set(i, decodeValue(value[i], type->elementType));
    }
    return vec;
  }

  std::shared_ptr<Value> decodeMat(const Json &value, const std::shared_ptr<TypeMat> &type) {
    // A mat is one flat array of size() elements, not an array of arrays; index i of the document
    // is index i of the mat.
    const uint64_t size = type->size();
    checkIsArray(DecodeMat, value, size);
    auto mat = ValueMat::make(type);
    for (uint64_t i = 0; i < size; ++i) {
      mat->set(i, decodeValue(value[i], type->elementType));
    }
    return mat;
  }

  std::shared_ptr<Value> decodeTuple(const Json &value, const std::shared_ptr<TypeTuple> &type) {
    // Each position has its own type, so the count must match before value[i] and types[i] are
    // walked side by side.
    checkIsArray(DecodeTuple, value, type->types.size());
    std::vector<std::shared_ptr<Value>> members;
    members.reserve(type->types.size());
    for (size_t i = 0; i < type->types.size(); ++i) {
      members.push_back(decodeValue(value[i], type->types[i]));
    }
    return ValueTuple::make(type, std::move(members));
  }

  std::shared_ptr<Value> decodeVector(const Json &value, const std::shared_ptr<TypeVector> &type) {
    checkIsArray(DecodeVector, value);
    auto vector = ValueVector::make(type, false, StreamBinaryCodec::Instance());
    // The whole array is in memory here, so its length is known. The streamed road in
    // streamedContainer has no length to go by and trims at the end instead.
    vector->reserve(value.size());
    for (const auto &element : value) {
      vector->append(decodeValue(element, type->elementType));
    }
    return vector;
  }

  std::shared_ptr<Value> decodeSet(const Json &value, const std::shared_ptr<TypeSet> &type) {
    checkIsArray(DecodeSet, value);
    auto set = ValueSet::make(type);
    // Elements go to add in document order, and repeated ones are not looked for here. A set at
    // the top of a JSON text is filled by streamedContainer in the same way, so a change to one
    // belongs in the other.
    for (const auto &element : value) {
      set->add(decodeValue(element, type->elementType));
    }
    return set;
  }

  // A map is an array of [key, element] pairs and not a JSON object, since member names could only
  // be texts while keys may have any type.
  std::shared_ptr<Value> decodeMap(const Json &value, const std::shared_ptr<TypeMap> &type) {
    checkIsArray(DecodeMap, value);
    auto map = ValueMap::make(type);
    uint64_t index = 0;
    for (const auto &entry : value) {
      // The index marks the faulty pair: when the third entry is not a pair, the error closes with
      // decodeMap(2).
      checkIsArray(DecodeMap + "(" + std::to_string(index) + ")", entry, 2);
      // Read in its own statement so that a bad key is reported before a bad element of the same
      // pair.
      auto key = decodeValue(entry[0], type->keyType);
      map->set(key, decodeValue(entry[1], type->elementType));
      ++index;
    }
    return map;
  }

  std::shared_ptr<Value> decodeXArray(const Json &value, const std::shared_ptr<TypeXArray> &type) {
    // The three parts are, in order, the list of positions, the list of deleted positions and an
    // object from position to element. They are gathered in a memento and handed over in one go at
    // the end, so a failure in any part leaves no half-filled array.
    checkIsArray(DecodeXArray, value, 3);
    ValueXArray::Memento memento;
    const Json &positions = value[0];
    checkIsArray(DecodeXArrayPositions, positions);
    memento.positions.reserve(positions.size());
    for (const auto &position : positions) {
      memento.positions.push_back(decodeUUId(position)->value);
    }
    const Json &disabled = value[1];
    checkIsArray(DecodeXArrayDeletePositions, disabled);
    for (const auto &position : disabled) {
      memento.deletedPositions.insert(decodeUUId(position)->value);
    }
    // Member names give the positions: those of an array (indexes) or of a
    // single value (empty) are no ids and fail there. The first pair of a
    // position stands.
    for (const auto &item : value[2].items()) {
      // The member name is wrapped as a JSON string so that it passes through the same check as
      // the ids in the two lists.
      const UUId position = decodeUUId(Json(item.key()))->value;
      auto element = decodeValue(item.value(), type->elementType);
      memento.elements.emplace(position, std::move(element));
    }
    auto array = ValueXArray::make(type);
    array->setMemento(std::move(memento));
    return array;
  }

  std::shared_ptr<Value> decodeAny(const Json &value) {
    // Null is the any that holds nothing. Otherwise the document must be an object with a type and
    // a value, and the type is read first because the value cannot be understood without it.
    if (value.is_null()) {
      return ValueAny::make(nullptr);
    }
    auto type = decodeType(checkMemberObject(DecodeAny, value, JsonLexicon::Type));
    return ValueAny::make(decodeValue(checkMember(DecodeAny, value, JsonLexicon::Value), type));
  }

  std::shared_ptr<Value> decodeVariant(const Json &value, const std::shared_ptr<TypeVariant> &type) {
    if (!value.is_object()) {
      throw JsonValueDecoderErrors::expectedType(DecodeVariant, "object");
    }
    auto held = decodeType(checkMember(DecodeVariant, value, JsonLexicon::Type));
    auto element = decodeValue(checkMember(DecodeVariant, value, JsonLexicon::Value), held);
    // The membership test follows the reading of the element, so a value that does not fit its own
    // stated type raises that error first, even when the type is no member of the variant.
    if (!type->isMember(held)) {
      throw JsonValueDecoderErrors::notAMemberOfVariant(
          DecodeVariant, TypeTextHelper::description(held.get()), TypeTextHelper::description(type.get()));
    }
    return ValueVariant::make(type, std::move(element));
  }

  std::shared_ptr<Value> decodeEnumeration(const Json &value, const std::shared_ptr<TypeEnumeration> &type) {
    // The text has two parts joined by a dot. From Color.red the second part, red, is looked up in
    // the type asked for; red alone has one part and A.B.red has three, and both are refused.
    const std::string text = checkIsString(DecodeEnumeration, value);
    const std::vector<std::string> parts = StringHelper::split(text, '.');
    if (parts.size() != 2) {
      throw JsonValueDecoderErrors::malformedEnumerationCase(DecodeEnumeration, text);
    }
    return ValueEnumeration::make(type, type->check(DecodeEnumeration, parts[1]));
  }

  std::shared_ptr<Value> decodeStructure(const Json &value, const std::shared_ptr<TypeStructure> &type) {
    if (!value.is_object()) {
      throw JsonValueDecoderErrors::expectedType(DecodeStructure, "object");
    }
    // The fields the document leaves out take their defaults, which no byte
    // pays for: what they hold is taken from the call's budget before any is
    // made, and a stored default is copied only when the structure is read.
    const auto &fields = type->fields();
    // Runs parallel to fields. An entry left null marks a field that the document lacks, which is
    // how takeMissing tells them apart. Members that match no field are never looked at, so they
    // raise nothing.
    std::vector<std::shared_ptr<Value>> values(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      auto member = value.find(fields[i]->name());
      if (member != value.end()) {
        values[i] = decodeValue(*member, fields[i]->type());
      }
    }
    _defaults.takeMissing(*type, values, Component, DecodeStructure);
    return ValueStructure::makeGiven(type, std::move(values));
  }

  std::shared_ptr<Value> decodeKey(const Json &value, const std::shared_ptr<TypeKey> &type) {
    const std::string &context =
        type->isConcept() ? DecodeKeyConcept : (type->isClub() ? DecodeKeyClub : DecodeKeyAnyConcept);
    // A key is the pair [instance id, concept id]. The concept is written out because the key's
    // type may be a club or any concept, or a parent of the concept that the key holds.
    checkIsArray(context, value, 2);
    const UUId instanceId = decodeUUId(value[0])->value;
    auto concept_ = _definitions->checkConcept(decodeUUId(value[1])->value);
    // The one rule of keys on every road (ValueKey::admits): the invalid key
    // of every key type reads back, a club's included, since the writer
    // writes it; a concept's key holds that concept or one below it (a key
    // stored under a parent key keeps its own concept), a club's key a member
    // or a concept below one.
    if (!ValueKey::admits(*type, concept_, instanceId)) {
      if (type->isClub()) {
        throw JsonValueDecoderErrors::notAMemberOfClub(context, concept_->representation(),
                                                       TypeClub::cast(type->elementType)->representation());
      }
      throw JsonValueDecoderErrors::notAConceptChild(context, concept_->representation(),
                                                     type->elementType->representation());
    }
    return ValueKey::make(type, concept_, instanceId);
  }

  std::shared_ptr<const Definitions> _definitions;
  // Shared by decodeValue and decodeType, so types nested inside values count on from the depth of
  // the value around them.
  uint64_t _depth = 0;
  // The defaults of the fields that the document leaves out, in all.
  ValueDefaults::Budget _defaults;
};

// Reads a document that is one array, the form of a vector or a set: each
// element is read as soon as the parser has it whole, and its JSON dropped,
// so that the document is never held whole beside the value it makes. The
// answers are those of reading the whole document, errors included: the
// first element refused is remembered and raised only once the parser has
// found the whole text well formed, since a syntax error anywhere comes
// first when the text is parsed before it is read. A document that is not an
// array stops the parse at once (answering false), to be read whole.
class JsonArrayStream {
public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The callback receives each finished element once, in document order. The reference it is given
  // is good only during the call, since the element is dropped right after.
  explicit JsonArrayStream(std::function<void(const Json &)> take) : _take(std::move(take)) {}

  // Raises what reading an element raised first.
  void finish() {
    if (_refused)
      std::rethrow_exception(_refused);
  }

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool b) { return value(Json(b)); }
  bool number_integer(number_integer_t n) { return value(Json(n)); }
  bool number_unsigned(number_unsigned_t n) { return value(Json(n)); }
  bool number_float(number_float_t n, const string_t &) { return value(Json(n)); }
  bool string(string_t &text) { return value(Json(std::move(text))); }
  // JSON text has no binary values, but the parser's handler interface requires this method.
  bool binary(binary_t &bytes) { return value(Json(std::move(bytes))); }
  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool key(string_t &name) {
    // The name makes a null member, or finds the earlier one of the same name, and place then
    // overwrites it. After a refusal nothing is open, so there is no object to take the name.
    if (!_refused)
      _member = &(*_open.back()->get_ptr<Json::object_t *>())[name];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    // The first array is the container itself and is not built as JSON; only arrays inside an
    // element are.
    if (!_inArray) {
      _inArray = true;
      return true;
    }
    return open(Json::value_t::array);
  }
  // With nothing open and nothing nested, the bracket closes the container itself and there is no
  // element to finish. Calling close then would pop an empty list.
  bool end_array() { return _open.empty() && _nested == 0 ? true : close(); }
  // Being a template, it throws the parser's exception with its own type, so a syntax error and a
  // number overflow stay as distinct as they are when the text is parsed whole.
  template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &error) {
    throw error;
  }

private:
  // Where a value goes: the element itself, the end of the open array, or
  // the member named last of the open object (a later member of the same
  // name replacing an earlier one, as when the text is parsed whole).
  Json *place(Json &&value) {
    // Nothing is open, so the value starts a new element, whether it is complete already or a
    // container still to be filled.
    if (_open.empty()) {
      _element = std::move(value);
      return &_element;
    }
    Json &container = *_open.back();
    if (container.is_array()) {
      auto &array = *container.get_ptr<Json::array_t *>();
      array.push_back(std::move(value));
      // The address stays good while it is needed: nothing more is appended to this array until
      // the container just placed in it has been closed.
      return &array.back();
    }
    *_member = std::move(value);
    return _member;
  }

  bool value(Json &&value) {
    // False stops the parser. It happens only when the document's first event is no array, which
    // tells streamedContainer to give up.
    if (!_inArray)
      return false;
    // The parse goes on after a refusal only to find syntax errors further on; the values
    // themselves are dropped.
    if (_refused)
      return true;
    place(std::move(value));
    if (_open.empty())
      take();
    return true;
  }

  bool open(Json::value_t kind) {
    if (!_inArray)
      return false;
    // Nothing is built any more, but the brackets must still be counted, or the end of an inner
    // array would be taken for the end of the container.
    if (_refused) {
      ++_nested;
      return true;
    }
    // For [[1,2],3] the inner array is placed in _element and opened, 1 and 2 are appended to it,
    // its end empties _open and hands over [1,2]; then 3 is placed and handed over at once.
    _open.push_back(place(Json(kind)));
    return true;
  }

  bool close() {
    // In a vector of integers, [1,"x",[2]] is refused at "x"; the inner array then takes _nested
    // to 1 and back to 0, so that the last bracket is seen as the container's own.
    if (_refused) {
      if (_nested > 0)
        --_nested;
      return true;
    }
    _open.pop_back();
    if (_open.empty())
      take();
    return true;
  }

  void take() {
    try {
      _take(_element);
    } catch (...) {
      // Where cancelling a thread unwinds its stack, catch (...) meets that unwind too, and it
      // must not end here; hence this call comes before the exception is stored.
      UnwindHelper::passForcedUnwind();
      _refused = std::current_exception();
    }
    // Releases the element's JSON, after a refusal as well, so that at most one element is held at
    // a time.
    _element = Json();
  }

  std::function<void(const Json &)> _take;
  bool _inArray = false;
  // The containers open inside the current element, outermost first. They point into _element,
  // which must therefore not be replaced while this list has entries.
  std::vector<Json *> _open;
  // Set by key and used by the very next value or opening bracket; names read inside a nested
  // object may overwrite it, since the outer object sets it again before its next member.
  Json *_member = nullptr;
  Json _element;
  // Once an element is refused, what is left is only parsed: the arrays and
  // objects still open inside the element being built when it happened, and
  // those opened since.
  std::exception_ptr _refused;
  uint64_t _nested = 0;
};

// A vector or a set read from the text element by element, when the text is
// an array; nothing when it is not.
std::shared_ptr<Value> streamedContainer(const std::string &text, const std::shared_ptr<Type> &type,
                                         const std::shared_ptr<const Definitions> &definitions) {
  // One Decoder reads every element, so the defaults that they leave out are all paid from one
  // budget, as when the container is read whole. It is declared before the stream because the
  // callbacks refer to it.
  Decoder decoder(definitions);
  // decodeValue never runs for the container itself here, so its level is taken by hand. An
  // element thus stands at the same depth on both roads, and the same documents are refused for
  // nesting.
  StreamDepthGuard guard(decoder.depth(), Component, DecodeValue);
  std::shared_ptr<Value> result;
  std::function<void(const Json &)> take;
  std::shared_ptr<ValueVector> vector;
  if (type->typeCode == TypeCode::Vector) {
    auto vectorType = TypeVector::cast(type);
    vector = ValueVector::make(vectorType, false, StreamBinaryCodec::Instance());
    result = vector;
    take = [&decoder, vector, element = vectorType->elementType](const Json &json) {
      vector->append(decoder.decodeValue(json, element));
    };
  } else {
    auto setType = TypeSet::cast(type);
    auto set = ValueSet::make(setType);
    result = set;
    take = [&decoder, set, element = setType->elementType](const Json &json) {
      set->add(decoder.decodeValue(json, element));
    };
  }
  JsonArrayStream stream(std::move(take));
  // The last two arguments ask that nothing follow the document and that comments be refused,
  // matching Json::parse in json_decode; if they differed, the two roads would accept different
  // texts.
  if (!Json::sax_parse(text, &stream, Json::input_format_t::json, true, false))
    return nullptr;
  // Only now is the text known to be well formed, so a refused element may be raised.
  stream.finish();
  // The vector grew without knowing its final length, so the spare room is given back. Only the
  // vector branch sets this pointer.
  if (vector)
    vector->shrink_to_fit();
  return result;
}

} // namespace

std::shared_ptr<Value> json_decode(const std::string &text, const std::shared_ptr<Type> &type,
                                   const std::shared_ptr<const Definitions> &definitions) {
  // Checked before anything is parsed, since the type is read through at once and the definitions
  // are needed by the first runtime id.
  if (!type || !definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "json_decode");
  }
  // The two kinds whose documents grow with the value: read as they are
  // parsed (the other kinds' documents hold about what their values hold).
  if (type->typeCode == TypeCode::Vector || type->typeCode == TypeCode::Set) {
    // A null answer means that the text does not begin with an array. It is then parsed again
    // below, so that a syntax error is raised if there is one and otherwise the type error of
    // decodeVector or decodeSet.
    if (auto value = streamedContainer(text, type, definitions))
      return value;
  }
  // No filter callback, exceptions on, comments refused.
  const Json document = Json::parse(text, nullptr, true, false);
  return Decoder(definitions).decodeValue(document, type);
}

// Takes a structure type, not just any type, because a BSON document is at its top an object with
// named members.
std::shared_ptr<Value> bson_decode(const Blob &blob, const std::shared_ptr<TypeStructure> &type,
                                   const std::shared_ptr<const Definitions> &definitions) {
  if (!type || !definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, BsonDocument);
  }
  // Has to run on the raw bytes: the Decoder counts depth only once the document is built, which
  // is too late to bound the parsing itself.
  BsonHelper::checkDepth(blob, Component, BsonDocument);
  // The flags ask that the document fill the blob to its last byte and that errors be thrown, so a
  // failed parse never reaches the Decoder as a discarded value.
  const Json document = Json::from_bson(blob.begin(), blob.end(), true, true);
  return Decoder(definitions).decodeValue(document, type);
}

} // namespace Tavik::JsonValueDecoder
