/*
 * Builds a small type registry and draws random types and values over it. A Generator takes a
 * Registry and a seed, and its two public methods work as a pair: one draws a type, the other
 * builds a value for a given type. Both recurse through nested types, with a depth that falls on
 * the way down to keep the results small. They share one random engine, so a result depends on the
 * seed and on every draw made before it.
 */
#pragma once

// Shared by the JSON form tests: a small registry of user types (an
// enumeration, concepts, a club, structures) and a seeded generator of values
// of every kind over it.

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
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

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace JsonTest {

inline const Tavik::NameSpace Geo(Tavik::UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");

// Geo::Color {red, green, blue}; concepts Geo::Shape and Geo::Circle (a Shape)
// and Geo::Line; club Geo::Drawable holding Circle; structures Geo::Point
// {x: double, y: double} and Geo::Figure, whose fields cover the kinds.
struct Registry {
  Registry() {
    using namespace Tavik;
    definitions = Definitions::make();
    auto colors = TypeEnumerationDescriptor::make("Color", "");
    for (const char *name : {"red", "green", "blue"}) {
      colors->addCase(name, "");
    }
    color = definitions->createEnumeration(Geo, colors);
    shape = definitions->createConcept(Geo, "Shape", "");
    circle = definitions->createConcept(Geo, "Circle", shape, "");
    line = definitions->createConcept(Geo, "Line", "");
    drawable = definitions->createClub(Geo, "Drawable", "");
    // Makes a Circle key fit Drawable as well as Shape, which value() relies on when it picks a
    // concept for a key.
    definitions->createMembership(drawable, circle);
    auto points = TypeStructureDescriptor::make("Point", "");
    points->addField("x", TypeDouble::Instance(), "");
    points->addField("y", TypeDouble::Instance(), "");
    point = definitions->createStructure(Geo, points);
    auto figures = TypeStructureDescriptor::make("Figure", "");
    figures->addField("name", TypeString::Instance(), "");
    figures->addField("color", color, "");
    figures->addField("count", TypeUInt64::Instance(), "");
    figures->addField("corners", TypeVector::make(point), "");
    figures->addField("tags", TypeSet::make(TypeString::Instance()), "");
    figures->addField("owner", TypeKey::make(shape), "");
    figures->addField("extra", TypeAny::Instance(), "");
    figures->addField("scale", TypeOptional::make(TypeFloat::Instance()), "");
    figure = definitions->createStructure(Geo, figures);
  }

  std::shared_ptr<Tavik::Definitions> definitions;
  std::shared_ptr<Tavik::TypeEnumeration> color;
  std::shared_ptr<Tavik::TypeConcept> shape, circle, line;
  std::shared_ptr<Tavik::TypeClub> drawable;
  std::shared_ptr<Tavik::TypeStructure> point, figure;
};

// Random types and values of every kind, reproducible from a seed. Values
// avoid what the JSON form documents as not reading back: NaN and the
// infinities, and optionals that hold something written as null (void, a nil
// optional, a nil any). With bson set, uint64 stays at most 2^63 - 1.
class Generator {
public:
  Generator(const Registry &registry, uint32_t seed, bool bson = false)
      : _registry(registry), _random(seed), _bson(bson) {}

  // Draws a type by a numbered choice, where depth limits the nesting: at 0 only the leaf kinds,
  // cases 0 to 16, can come up. So type(1) can give a vector, whose element then comes from
  // type(0) and is a leaf. Ten cases lead to numeric(), which gives each number type the same
  // weight as a kind with one case.
  std::shared_ptr<Tavik::Type> type(int depth = 3) {
    using namespace Tavik;
    // 29 stands for cases 0 to 27 and the default, 17 for cases 0 to 16. A new case has to move
    // these counts too, and leaf kinds must stay numbered below the others.
    const int kinds = depth > 0 ? 29 : 17;
    switch (below(kinds)) {
    case 0: return TypeVoid::Instance();
    case 1: return TypeBool::Instance();
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return numeric();
    case 12: return TypeBlobId::Instance();
    case 13: return TypeCommitId::Instance();
    case 14: return TypeUUId::Instance();
    case 15: return TypeString::Instance();
    case 16: return below(2) ? TypeBlob::Instance() : std::static_pointer_cast<Type>(_registry.color);
    // Sizes start at 0: a vec has 0 to 3 elements, a mat 0 to 2 in each direction, so empty ones
    // are drawn too.
    case 17: return TypeVec::make(numeric(), below(4));
    case 18: return TypeMat::make(numeric(), below(3), below(3));
    case 19: {
      std::vector<std::shared_ptr<Type>> members;
      for (uint64_t i = below(4); i > 0; --i) {
        members.push_back(type(depth - 1));
      }
      return TypeTuple::make(std::move(members));
    }
    case 20: return TypeOptional::make(type(depth - 1));
    case 21: return TypeVector::make(type(depth - 1));
    case 22: return TypeSet::make(type(depth - 1));
    case 23: return TypeMap::make(type(depth - 1), type(depth - 1));
    case 24: return TypeXArray::make(type(depth - 1));
    case 25: return TypeAny::Instance();
    case 26:
      return TypeVariant::make(
          {TypeInt32::Instance(), TypeString::Instance(), TypeVector::make(numeric()), _registry.point});
    case 27: return below(2) ? _registry.point : _registry.figure;
    default: {
      switch (below(3)) {
      case 0: return TypeKey::make(_registry.shape);
      case 1: return TypeKey::make(_registry.drawable);
      default: return TypeAnyConcept::InstanceTypeKey();
      }
    }
    }
  }

  // Builds a value by the type's code, calling itself for members and elements. The type already
  // sets most of the nesting, so depth mainly limits sizes: at 0 or less, vectors, sets, maps and
  // xarrays come out empty. Depth may go negative, as for the fields of a structure built at depth
  // 0. A type code without a case gives nullptr.
  std::shared_ptr<Tavik::Value> value(const std::shared_ptr<Tavik::Type> &type, int depth = 3) {
    using namespace Tavik;
    switch (type->typeCode) {
    case TypeCode::Void: return ValueVoid::Instance();
    case TypeCode::Bool: return ValueBool::from(below(2));
    // The cast keeps the low bits, so the whole range is covered evenly: 0x1FF becomes 255 here.
    case TypeCode::UInt8: return ValueUInt8::make(uint8_t(bits()));
    case TypeCode::UInt16: return ValueUInt16::make(uint16_t(bits()));
    case TypeCode::UInt32: return ValueUInt32::make(uint32_t(bits()));
    case TypeCode::UInt64: {
      uint64_t number = edge<uint64_t>();
      // BSON has a signed 64-bit integer but no plain unsigned one. The shift turns 2^64 - 1 into
      // 2^63 - 1, the largest value that fits.
      return ValueUInt64::make(_bson ? number >> 1 : number);
    }
    case TypeCode::Int8: return ValueInt8::make(int8_t(bits()));
    case TypeCode::Int16: return ValueInt16::make(int16_t(bits()));
    case TypeCode::Int32: return ValueInt32::make(int32_t(bits()));
    case TypeCode::Int64: return ValueInt64::make(int64_t(edge<uint64_t>()));
    case TypeCode::Float: return ValueFloat::make(float(real()));
    case TypeCode::Double: return ValueDouble::make(real());
    case TypeCode::BlobId: return ValueBlobId::make(BlobId(bytes<20>()));
    case TypeCode::CommitId: return ValueCommitId::make(CommitId(bytes<20>()));
    case TypeCode::UUId: return ValueUUId::make(UUId(bytes<16>()));
    case TypeCode::String: return ValueString::make(text());
    case TypeCode::Blob: {
      Blob blob(below(6));
      for (auto &byte : blob) {
        byte = uint8_t(bits());
      }
      return ValueBlob::make(std::move(blob));
    }
    case TypeCode::Vec: {
      auto vecType = TypeVec::cast(type);
      auto vec = ValueVec::make(vecType);
      for (uint64_t i = 0; i < vecType->size; ++i) {
        vec->set(i, value(vecType->elementType));
      }
      return vec;
    }
    case TypeCode::Mat: {
      auto matType = TypeMat::cast(type);
      auto mat = ValueMat::make(matType);
      for (uint64_t i = 0; i < matType->size(); ++i) {
        mat->set(i, value(matType->elementType));
      }
      return mat;
    }
    case TypeCode::Tuple: {
      auto tupleType = TypeTuple::cast(type);
      std::vector<std::shared_ptr<Value>> members;
      for (const auto &member : tupleType->types) {
        members.push_back(value(member, depth - 1));
      }
      return ValueTuple::make(tupleType, std::move(members));
    }
    case TypeCode::Optional: {
      auto optionalType = TypeOptional::cast(type);
      if (below(3) == 0) {
        return ValueOptional::make(optionalType);
      }
      auto held = value(optionalType->elementType, depth - 1);
      // A null inside would read back as a nil optional, so it is made one here. For
      // optional<optional<int32>> with a nil inner value the outer one becomes nil, and an
      // optional of void is nil each time.
      if (writesNull(*held)) {
        return ValueOptional::make(optionalType);
      }
      return ValueOptional::make(optionalType, held);
    }
    case TypeCode::Vector: {
      auto vectorType = TypeVector::cast(type);
      auto vector = ValueVector::make(vectorType, false, StreamBinaryCodec::Instance());
      for (uint64_t i = count(depth); i > 0; --i) {
        vector->append(value(vectorType->elementType, depth - 1));
      }
      return vector;
    }
    case TypeCode::Set: {
      auto setType = TypeSet::cast(type);
      auto set = ValueSet::make(setType);
      // This counts draws, not elements: three draws for a set of bool leave at most two, since
      // one value repeats.
      for (uint64_t i = count(depth); i > 0; --i) {
        set->add(value(setType->elementType, depth - 1));
      }
      return set;
    }
    case TypeCode::Map: {
      auto mapType = TypeMap::cast(type);
      auto map = ValueMap::make(mapType);
      for (uint64_t i = count(depth); i > 0; --i) {
        map->set(value(mapType->keyType, depth - 1), value(mapType->elementType, depth - 1));
      }
      return map;
    }
    case TypeCode::XArray: {
      auto arrayType = TypeXArray::cast(type);
      auto array = ValueXArray::make(arrayType);
      for (uint64_t i = count(depth); i > 0; --i) {
        UUId position = array->append(value(arrayType->elementType, depth - 1));
        // About a third of the positions are disabled after their append, so arrays that mix both
        // kinds occur.
        if (below(3) == 0) {
          array->disablePosition(position);
        }
      }
      return array;
    }
    case TypeCode::Any: {
      if (below(4) == 0) {
        return ValueAny::make(nullptr);
      }
      // The held type is drawn afresh, through this-> because the parameter hides the method. The
      // recursion ends because depth falls each time and type(0) cannot give Any: value(any, 1)
      // holds a leaf.
      return ValueAny::make(value(this->type(std::max(depth - 1, 0)), depth - 1));
    }
    case TypeCode::Variant: {
      auto variantType = TypeVariant::cast(type);
      return ValueVariant::make(variantType,
                                value(variantType->types[below(variantType->types.size())], depth - 1));
    }
    case TypeCode::Enumeration: {
      auto enumerationType = TypeEnumeration::cast(type);
      return ValueEnumeration::make(enumerationType, uint8_t(below(enumerationType->cases().size())));
    }
    case TypeCode::Structure: {
      auto structureType = TypeStructure::cast(type);
      auto structure = ValueStructure::make(structureType);
      for (const auto &field : structureType->fields()) {
        // About one field in four is not set and keeps what ValueStructure::make gave it.
        if (below(4) != 0) {
          structure->set(field->name(), value(field->type(), depth - 1));
        }
      }
      return structure;
    }
    case TypeCode::Key: {
      auto keyType = TypeKey::cast(type);
      if (below(5) == 0) {
        return ValueKey::make(keyType);
      }
      // Circle fits each key type that type() draws: it is a Shape, a member of Drawable and a
      // concept. Line is neither a Shape nor in the club, so it is used only where any concept is
      // allowed.
      std::shared_ptr<TypeConcept> concept_ = _registry.circle;
      if (keyType->isAnyConcept() && below(2)) {
        concept_ = _registry.line;
      }
      return ValueKey::make(keyType, concept_, UUId(bytes<16>()));
    }
    default: return nullptr;
    }
  }

private:
  // Looking at the outermost level is enough, as value() has already dealt with an optional
  // further in. The casts are right only because the type code is tested first.
  static bool writesNull(const Tavik::Value &value) {
    using namespace Tavik;
    switch (value.typeCode()) {
    case TypeCode::Void: return true;
    case TypeCode::Optional: return static_cast<const ValueOptional &>(value).isNil();
    case TypeCode::Any: return static_cast<const ValueAny &>(value).isNil();
    default: return false;
    }
  }

  std::shared_ptr<Tavik::Type> numeric() {
    using namespace Tavik;
    static const std::vector<std::shared_ptr<Type>> kinds = {
        TypeUInt8::Instance(), TypeUInt16::Instance(), TypeUInt32::Instance(), TypeUInt64::Instance(),
        TypeInt8::Instance(),  TypeInt16::Instance(),  TypeInt32::Instance(),  TypeInt64::Instance(),
        TypeFloat::Instance(), TypeDouble::Instance()};
    return kinds[below(kinds.size())];
  }

  // Draws from 0 to n - 1. For n = 0 the bound would wrap to 2^64 - 1, so it returns 0 without a
  // draw.
  uint64_t below(uint64_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, n - 1)(_random);
  }
  uint64_t bits() { return std::uniform_int_distribution<uint64_t>()(_random); }
  uint64_t count(int depth) { return depth > 0 ? below(4) : 0; }

  // Mostly random bits, often the ends of the range.
  template <typename T> T edge() {
    // A quarter each for the two ends and half for random bits.
    switch (below(4)) {
    case 0: return std::numeric_limits<T>::max();
    case 1: return std::numeric_limits<T>::min();
    default: return T(bits());
    }
  }

  double real() {
    switch (below(5)) {
    case 0: return 0.0;
    // Compares equal to 0.0, so a lost sign shows only in a test that looks at the sign or the
    // bits.
    case 1: return -0.0;
    // Whole numbers from -1000 to 1000: a remainder of 0 gives -1000. The cast to a signed type
    // comes before the subtraction, which would wrap otherwise.
    case 2: return double(int64_t(bits() % 2001) - 1000);
    default: return std::uniform_real_distribution<double>(-1e6, 1e6)(_random);
    }
  }

  std::string text() {
    // Covers what JSON has to escape, and characters of two, three and four bytes in UTF-8. The
    // four-byte one lies beyond 16 bits, so a JSON escape needs a surrogate pair for it. Whole
    // pieces are joined, so no character is cut in the middle.
    static const std::vector<std::string> pieces = {"a",  "Z",  " ", "\"", "\\", "/",
                                                    "\n", "\t", "é", "€",  "𝄞",  "\x01"};
    std::string result;
    for (uint64_t i = below(6); i > 0; --i) {
      result += pieces[below(pieces.size())];
    }
    return result;
  }

  template <size_t N> std::array<uint8_t, N> bytes() {
    std::array<uint8_t, N> result{};
    for (auto &byte : result) {
      byte = uint8_t(bits());
    }
    return result;
  }

  // Kept by reference, so the registry has to outlive the generator.
  const Registry &_registry;
  // Every draw moves this engine on, so adding, removing or reordering one changes the later
  // results of a seed. The C++ standard leaves the algorithms of the distributions to the library,
  // so a seed's values can differ between standard libraries.
  std::mt19937 _random;
  bool _bson;
};

} // namespace JsonTest
