/*
 * Makes random values by recursion over a type. fuzzType picks a method by type code, and the
 * methods for composite types call fuzzType again for their elements, so each nested value passes
 * the depth guard there. Numbers, strings and blobs draw from a generator freshly seeded from the
 * fuzzer's device, while optional presence and the choice of a random type advance the shared
 * generators. The candidates for a random type are gathered once, in the constructor, and serve
 * both fuzz() and fuzzAny.
 */
#include "Tavik_Fuzzer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_UUId.h"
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
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

namespace Tavik {

const std::string Fuzzer::Component = "Tavik.Fuzzer";

namespace {

const std::string FuzzType = "fuzzType";
const char Letters[] = "abcdefghijklmnopqrstuvwxyz";

// The two generators the whole process shares, seeded on first use (safely
// under concurrent first use) from the device of the fuzzer that asks first.
std::minstd_rand &presenceGenerator(std::random_device &device) {
  static std::minstd_rand generator(device());
  return generator;
}

std::minstd_rand &typeGenerator(std::random_device &device) {
  static std::minstd_rand generator(device());
  return generator;
}

// A real in [-10, 10). The standard distribution may round up to its upper
// bound in float arithmetic; such a draw is taken again.
template <class T> T drawReal(std::minstd_rand &generator) {
  std::uniform_real_distribution<T> distribution(T(-10), T(10));
  T x = distribution(generator);
  while (x >= T(10)) {
    x = distribution(generator);
  }
  return x;
}

} // namespace

// A null registry is accepted: the list then holds the 15 primitive types and key<any_concept>, 16
// entries. With two enumerations, one structure and one concept it holds 15 + 2 + 1 + 1 + 1 = 20.
Fuzzer::Fuzzer(Token, std::shared_ptr<Definitions const> definitions)
    : definitions(std::move(definitions)), _randomDevice("/dev/urandom") {
  _types = {TypeBool::Instance(),   TypeUInt8::Instance(),  TypeUInt16::Instance(), TypeUInt32::Instance(),
            TypeUInt64::Instance(), TypeInt8::Instance(),   TypeInt16::Instance(),  TypeInt32::Instance(),
            TypeInt64::Instance(),  TypeFloat::Instance(),  TypeDouble::Instance(), TypeUUId::Instance(),
            TypeBlobId::Instance(), TypeString::Instance(), TypeBlob::Instance()};
  // this-> is needed: the plain name means the constructor's parameter, which was moved from in
  // the initializer list.
  if (this->definitions) {
    for (const auto &enumeration : this->definitions->enumerations()) {
      _types.push_back(enumeration);
    }
    for (const auto &structure : this->definitions->structures()) {
      _types.push_back(structure);
    }
    // Concepts and clubs enter as key types because fuzzType has no value for a bare concept or
    // club and would throw when one was picked.
    for (const auto &concept_ : this->definitions->concepts()) {
      _types.push_back(TypeKey::make(concept_));
    }
    for (const auto &club : this->definitions->clubs()) {
      _types.push_back(TypeKey::make(club));
    }
  }
  // Added with or without a registry.
  _types.push_back(TypeAnyConcept::InstanceTypeKey());
}

std::shared_ptr<Fuzzer> Fuzzer::make(std::shared_ptr<Definitions const> definitions) {
  return std::make_shared<Fuzzer>(Token(), std::move(definitions));
}

// Builds a fuzzer for this one value, so every call opens the random device again. The blob id
// must be set before fuzzType runs, since fuzzBlobId reads it at any depth of the value.
std::shared_ptr<Value> Fuzzer::fuzz(const std::shared_ptr<Type> &type,
                                    std::shared_ptr<Definitions const> definitions,
                                    const std::optional<BlobId> &blobId) {
  std::shared_ptr<Fuzzer> fuzzer = make(std::move(definitions));
  fuzzer->blobId = blobId;
  return fuzzer->fuzzType(type);
}

// Takes one number from the device per call, so generators made here share no state with each
// other or with the process-wide ones.
std::minstd_rand Fuzzer::seeded() { return std::minstd_rand(_randomDevice()); }

// Both bounds are included, and low must not exceed high.
int64_t Fuzzer::drawInteger(int64_t low, int64_t high) {
  std::minstd_rand generator = seeded();
  return std::uniform_int_distribution<int64_t>(low, high)(generator);
}

// The result lies in [0, count - 1]: a count of 3 gives 0, 1 or 2. The count must be at least 1,
// because 0 - 1 wraps to the largest uint64_t and the index would then be unbounded in practice.
uint64_t Fuzzer::drawIndex(uint64_t count) {
  std::minstd_rand generator = seeded();
  return std::uniform_int_distribution<uint64_t>(0, count - 1)(generator);
}

// The reference points into _types, which is not changed after construction, so it stays valid as
// long as the fuzzer. The upper bound size() - 1 relies on the list holding at least the primitive
// types.
const std::shared_ptr<Type> &Fuzzer::randomType() {
  std::uniform_int_distribution<std::size_t> distribution(0, _types.size() - 1);
  return _types[distribution(typeGenerator(_randomDevice))];
}

std::shared_ptr<Value> Fuzzer::fuzz() {
  std::shared_ptr<Type> type = randomType();
  return fuzzType(type);
}

std::shared_ptr<Value> Fuzzer::fuzzType(const std::shared_ptr<Type> &type) {
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(Component, FuzzType);
  }
  // The guard is a local, so it lives until the value and everything nested in it is finished. A
  // vector of optionals of int32 has three guards alive while a present number is drawn.
  StreamDepthGuard guard(_depth, Component, FuzzType);
  switch (type->typeCode) {
  case TypeCode::Void: return ValueVoid::Instance();
  case TypeCode::Bool: return fuzzBool();
  case TypeCode::UInt8: return fuzzUInt8();
  case TypeCode::UInt16: return fuzzUInt16();
  case TypeCode::UInt32: return fuzzUInt32();
  case TypeCode::UInt64: return fuzzUInt64();
  case TypeCode::Int8: return fuzzInt8();
  case TypeCode::Int16: return fuzzInt16();
  case TypeCode::Int32: return fuzzInt32();
  case TypeCode::Int64: return fuzzInt64();
  case TypeCode::Float: return fuzzFloat();
  case TypeCode::Double: return fuzzDouble();
  case TypeCode::BlobId: return fuzzBlobId();
  case TypeCode::CommitId: return fuzzCommitId();
  case TypeCode::UUId: return fuzzUUId();
  case TypeCode::String: return fuzzString();
  case TypeCode::Blob: return fuzzBlob();
  case TypeCode::Vec: return fuzzVec(TypeVec::cast(type));
  case TypeCode::Mat: return fuzzMat(TypeMat::cast(type));
  case TypeCode::Tuple: return fuzzTuple(TypeTuple::cast(type));
  case TypeCode::Optional: return fuzzOptional(TypeOptional::cast(type));
  case TypeCode::Vector: return fuzzVector(TypeVector::cast(type));
  case TypeCode::Set: return fuzzSet(TypeSet::cast(type));
  case TypeCode::Map: return fuzzMap(TypeMap::cast(type));
  case TypeCode::XArray: return fuzzXArray(TypeXArray::cast(type));
  case TypeCode::Any: return fuzzAny();
  case TypeCode::Variant: return fuzzVariant(TypeVariant::cast(type));
  case TypeCode::Enumeration: return fuzzEnumeration(TypeEnumeration::cast(type));
  case TypeCode::Structure: return fuzzStructure(TypeStructure::cast(type));
  case TypeCode::Key: return fuzzKey(TypeKey::cast(type));
  // Type codes without a case, bare concepts and clubs among them, leave the switch and reach the
  // throw below.
  default: break;
  }
  throw PanicErrors::unhandledType(Component, FuzzType, type);
}

// Draws 0 or 1 with equal chance; 1 gives true.
std::shared_ptr<Value> Fuzzer::fuzzBool() { return ValueBool::from(drawInteger(0, 1) == 1); }

// The 8-bit kinds are drawn as wider integers and narrowed: the standard
// distribution is not defined for character-sized types.
std::shared_ptr<Value> Fuzzer::fuzzUInt8() {
  return ValueUInt8::make(static_cast<uint8_t>(drawInteger(1, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzUInt16() {
  return ValueUInt16::make(static_cast<uint16_t>(drawInteger(1, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzUInt32() {
  return ValueUInt32::make(static_cast<uint32_t>(drawInteger(1, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzUInt64() {
  return ValueUInt64::make(static_cast<uint64_t>(drawInteger(1, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzInt8() {
  return ValueInt8::make(static_cast<int8_t>(drawInteger(-10, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzInt16() {
  return ValueInt16::make(static_cast<int16_t>(drawInteger(-10, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzInt32() {
  return ValueInt32::make(static_cast<int32_t>(drawInteger(-10, 10)));
}
std::shared_ptr<Value> Fuzzer::fuzzInt64() { return ValueInt64::make(drawInteger(-10, 10)); }

std::shared_ptr<Value> Fuzzer::fuzzFloat() {
  std::minstd_rand generator = seeded();
  return ValueFloat::make(drawReal<float>(generator));
}

std::shared_ptr<Value> Fuzzer::fuzzDouble() {
  std::minstd_rand generator = seeded();
  return ValueDouble::make(drawReal<double>(generator));
}

// Without a blobId set, the value holds the invalid id, so it refers to no blob; the result is not
// random in either case.
std::shared_ptr<Value> Fuzzer::fuzzBlobId() {
  return blobId ? ValueBlobId::make(*blobId) : ValueBlobId::make(BlobId::Invalid());
}

// Nothing is drawn here: the value is whatever ValueCommitId::make gives without arguments.
std::shared_ptr<Value> Fuzzer::fuzzCommitId() { return ValueCommitId::make(); }

std::shared_ptr<Value> Fuzzer::fuzzUUId() { return ValueUUId::make(UUId::create()); }

std::shared_ptr<Value> Fuzzer::fuzzString() {
  std::minstd_rand generator = seeded();
  // Covers the 26 letters at indices 0 to 25 and leaves out the terminating null at index 26 of
  // Letters.
  std::uniform_int_distribution<int> distribution(0, 25);
  std::string text;
  text.reserve(stringSize);
  for (uint64_t i = 0; i < stringSize; ++i) {
    text += Letters[distribution(generator)];
  }
  return ValueString::make(std::move(text));
}

std::shared_ptr<Value> Fuzzer::fuzzBlob() {
  std::minstd_rand generator = seeded();
  // Drawn as int for the same reason as the 8-bit numbers; the bounds 0 to 255 make the narrowing
  // to uint8_t lossless.
  std::uniform_int_distribution<int> distribution(0, 255);
  Blob bytes;
  bytes.reserve(blobSize);
  for (uint64_t i = 0; i < blobSize; ++i) {
    bytes.push_back(static_cast<uint8_t>(distribution(generator)));
  }
  return ValueBlob::make(std::move(bytes));
}

// The length comes from the type, not from the settable sizes, and every position is filled.
std::shared_ptr<Value> Fuzzer::fuzzVec(const std::shared_ptr<TypeVec> &type) {
  std::shared_ptr<ValueVec> vec = ValueVec::make(type);
  for (uint64_t i = 0; i < type->size; ++i) {
    vec->set(i, fuzzType(type->elementType));
  }
  return vec;
}

// Filled column by column, with the column as the first index of set: 2 columns and 3 rows take
// six calls of fuzzType, (0, 0), (0, 1), (0, 2), then (1, 0) and so on.
std::shared_ptr<Value> Fuzzer::fuzzMat(const std::shared_ptr<TypeMat> &type) {
  std::shared_ptr<ValueMat> mat = ValueMat::make(type);
  for (uint64_t column = 0; column < type->columns; ++column) {
    for (uint64_t row = 0; row < type->rows; ++row) {
      mat->set(column, row, fuzzType(type->elementType));
    }
  }
  return mat;
}

// One value per member type, in the type's order, so values[i] has the type types[i].
std::shared_ptr<Value> Fuzzer::fuzzTuple(const std::shared_ptr<TypeTuple> &type) {
  std::vector<std::shared_ptr<Value>> values;
  values.reserve(type->types.size());
  for (const auto &memberType : type->types) {
    values.push_back(fuzzType(memberType));
  }
  return ValueTuple::make(type, std::move(values));
}

// Presence is drawn first and an element is made only when it is needed. An absent optional ends
// the recursion on its branch.
std::shared_ptr<Value> Fuzzer::fuzzOptional(const std::shared_ptr<TypeOptional> &type) {
  std::uniform_int_distribution<int> distribution(0, 1);
  if (distribution(presenceGenerator(_randomDevice)) == 1) {
    return ValueOptional::make(type, fuzzType(type->elementType));
  }
  return ValueOptional::make(type);
}

// Makes exactly vectorSize elements, each with its own draw; a size of 0 leaves the vector empty.
std::shared_ptr<Value> Fuzzer::fuzzVector(const std::shared_ptr<TypeVector> &type) {
  std::shared_ptr<ValueVector> vector = ValueVector::make(type, false, StreamBinaryCodec::Instance());
  for (uint64_t i = 0; i < vectorSize; ++i) {
    vector->append(fuzzType(type->elementType));
  }
  return vector;
}

// setSize counts the draws, not the distinct elements: for a set of bool, the default three draws
// must repeat at least one value.
std::shared_ptr<Value> Fuzzer::fuzzSet(const std::shared_ptr<TypeSet> &type) {
  std::shared_ptr<ValueSet> set = ValueSet::make(type);
  for (uint64_t i = 0; i < setSize; ++i) {
    set->add(fuzzType(type->elementType));
  }
  return set;
}

std::shared_ptr<Value> Fuzzer::fuzzMap(const std::shared_ptr<TypeMap> &type) {
  std::shared_ptr<ValueMap> map = ValueMap::make(type);
  for (uint64_t i = 0; i < mapSize; ++i) {
    // The key is made in a statement of its own: as two arguments of one call, key and element
    // would be made in an order that C++ leaves unspecified. As with sets, mapSize counts draws,
    // and keys may repeat.
    std::shared_ptr<Value> key = fuzzType(type->keyType);
    map->set(key, fuzzType(type->elementType));
  }
  return map;
}

std::shared_ptr<Value> Fuzzer::fuzzXArray(const std::shared_ptr<TypeXArray> &type) {
  std::shared_ptr<ValueXArray> xarray = ValueXArray::make(type);
  for (uint64_t i = 0; i < xarraySize; ++i) {
    xarray->append(fuzzType(type->elementType));
  }
  return xarray;
}

// The random type may itself lead to another any value, for example through a structure's field.
// Each level goes back through fuzzType, so the depth count carries on across the any.
std::shared_ptr<Value> Fuzzer::fuzzAny() {
  std::shared_ptr<Type> type = randomType();
  return ValueAny::make(fuzzType(type));
}

// Members are chosen by position with equal chance, whatever their types. For a variant without
// members, at() throws std::out_of_range.
std::shared_ptr<Value> Fuzzer::fuzzVariant(const std::shared_ptr<TypeVariant> &type) {
  const std::shared_ptr<Type> &member = type->types.at(drawIndex(type->types.size()));
  return ValueVariant::make(type, fuzzType(member));
}

std::shared_ptr<Value> Fuzzer::fuzzEnumeration(const std::shared_ptr<TypeEnumeration> &type) {
  const auto &cases = type->cases();
  // Must come before drawIndex, which cannot take a count of 0.
  if (cases.empty()) {
    throw ContainerErrors::indexOutOfRange(Component, "fuzzEnumeration", 0);
  }
  return ValueEnumeration::make(type, cases[drawIndex(cases.size())]);
}

// Every field gets a random value; defaults play no part in the result once the loop is done.
std::shared_ptr<Value> Fuzzer::fuzzStructure(const std::shared_ptr<TypeStructure> &type) {
  std::shared_ptr<ValueStructure> structure = ValueStructure::make(type);
  for (const auto &field : type->fields()) {
    structure->set(field->name(), fuzzType(field->type()));
  }
  return structure;
}

// The key type decides where the concept comes from: its own element concept, a random member of
// its club, or, for the remaining key types, a random concept of the registry. Keys made with a
// concept get a fresh instance id, so they do not point at an existing instance.
std::shared_ptr<Value> Fuzzer::fuzzKey(const std::shared_ptr<TypeKey> &type) {
  if (type->isConcept()) {
    return ValueKey::make(type, TypeConcept::cast(type->elementType), UUId::create());
  }
  if (type->isClub()) {
    std::vector<std::shared_ptr<TypeConcept>> members = TypeClub::cast(type->elementType)->members();
    // A club without members offers no concept to draw, so the key is made from its type alone.
    if (members.empty()) {
      return ValueKey::make(type);
    }
    return ValueKey::make(type, members[drawIndex(members.size())], UUId::create());
  }
  // A null registry counts as one without concepts.
  std::vector<std::shared_ptr<TypeConcept>> concepts =
      definitions ? definitions->concepts() : std::vector<std::shared_ptr<TypeConcept>>();
  if (concepts.empty()) {
    // With no concept to choose from, the key still gets a new instance id but carries the invalid
    // concept.
    return ValueKey::make(type, TypeConcept::Invalid(), UUId::create());
  }
  return ValueKey::make(type, concepts[drawIndex(concepts.size())], UUId::create());
}

} // namespace Tavik
