// Random values: the candidate types, the ranges of the numbers, sizes, keys
// of concepts, clubs and any_concept, the refusals, and a property test:
// every random value encodes and decodes back equal in all three codecs, and
// answers the same code with and without a virtual call.
#include "Tavik_BlobId.h"
#include "Tavik_Fuzzer.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include "type_test_support.h"
#include "utility_test_support.h"

#include <gtest/gtest.h>

namespace test_fuzzer {

using namespace Tavik;
using TypeTest::expectError;

namespace {

// Repeats for the checks that rest on chance, such as both bools turning up or an optional being
// nil at least once. Fewer repeats raise the odds that a correct fuzzer fails by bad luck.
constexpr int Draws = 200;

// Widens a scalar of the ten numeric types to double, so one range table can serve them together.
// A double holds whole numbers exactly up to 2^53, far beyond the ranges tested here, so the two
// 64-bit casts lose nothing.
double number(const std::shared_ptr<Value> &value) {
  switch (value->typeCode()) {
  case TypeCode::UInt8: return ValueUInt8::cast(value)->value;
  case TypeCode::UInt16: return ValueUInt16::cast(value)->value;
  case TypeCode::UInt32: return ValueUInt32::cast(value)->value;
  case TypeCode::UInt64: return static_cast<double>(ValueUInt64::cast(value)->value);
  case TypeCode::Int8: return ValueInt8::cast(value)->value;
  case TypeCode::Int16: return ValueInt16::cast(value)->value;
  case TypeCode::Int32: return ValueInt32::cast(value)->value;
  case TypeCode::Int64: return static_cast<double>(ValueInt64::cast(value)->value);
  case TypeCode::Float: return ValueFloat::cast(value)->value;
  case TypeCode::Double: return ValueDouble::cast(value)->value;
  // ADD_FAILURE records the failure without leaving the function, so control goes on to the return
  // of 0. That 0 would pass a range of -10 to 10, so the recorded failure is what makes the test
  // fail.
  default: ADD_FAILURE() << "not a number";
  }
  return 0;
}

} // namespace

TEST(Fuzzer, CandidateTypes) {
  // Without definitions the list holds just the built-in types, in this fixed order, with the key
  // of any_concept last.
  auto empty = Fuzzer::make(Definitions::make());
  std::vector<std::string> names;
  for (const auto &type : empty->types()) {
    names.push_back(type->representation());
  }
  const std::vector<std::string> expected = {
      "bool",  "uint8", "uint16", "uint32", "uint64",  "int8",   "int16", "int32",
      "int64", "float", "double", "uuid",   "blob_id", "string", "blob",  "key<any_concept>"};
  EXPECT_EQ(names, expected);

  UtilityTest::Registry r;
  auto fuzzer = Fuzzer::make(r.defs);
  const auto &types = fuzzer->types();
  // The 16 built-in types, one for r.color, two for r.point and r.label, two keys of concepts and
  // two keys of clubs make 23. The ASSERT ends the test before the indexes below could run past a
  // shorter list.
  ASSERT_EQ(types.size(), 16u + 1 + 2 + 2 + 2);
  // Pointers are compared here: the list must hold the very type objects of the definitions. They
  // start at 15 because the key of any_concept, at 15 in the bare list, gives way to them and ends
  // up last, at 22.
  EXPECT_EQ(types[15], r.color);
  EXPECT_EQ(types[16], r.point);
  EXPECT_EQ(types[17], r.label);
  // The test makes its own key types, so keys of concepts and clubs are matched by their text
  // instead of by pointer.
  EXPECT_EQ(types[18]->representation(), TypeKey::make(r.animal)->representation());
  EXPECT_EQ(types[19]->representation(), TypeKey::make(r.cat)->representation());
  // The order of the clubs is read from the definitions, so the test does not depend on which club
  // comes first.
  const auto clubs = r.defs->clubs();
  EXPECT_EQ(types[20]->representation(), TypeKey::make(clubs.at(0))->representation());
  EXPECT_EQ(types[21]->representation(), TypeKey::make(clubs.at(1))->representation());
  EXPECT_EQ(types.back(), TypeAnyConcept::InstanceTypeKey());
  for (int i = 0; i < Draws; ++i) {
    const auto &type = fuzzer->randomType();
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end());
  }
}

TEST(Fuzzer, NumbersStaySmall) {
  auto fuzzer = Fuzzer::make(Definitions::make());
  struct Range {
    std::shared_ptr<Type> type;
    double low, high;
    // Marks a half-open range: a real draw stays below high, while a whole number may equal it.
    bool real;
  };
  const std::vector<Range> ranges = {
      {TypeUInt8::Instance(), 1, 10, false},   {TypeUInt16::Instance(), 1, 10, false},
      {TypeUInt32::Instance(), 1, 10, false},  {TypeUInt64::Instance(), 1, 10, false},
      {TypeInt8::Instance(), -10, 10, false},  {TypeInt16::Instance(), -10, 10, false},
      {TypeInt32::Instance(), -10, 10, false}, {TypeInt64::Instance(), -10, 10, false},
      {TypeFloat::Instance(), -10, 10, true},  {TypeDouble::Instance(), -10, 10, true},
  };
  for (const Range &range : ranges) {
    // A set drops repeats, so its size is the number of distinct draws. Unsigned types have ten
    // possible values, 1 to 10, and signed ones 21, so more than three is a modest demand.
    std::set<double> seen;
    for (int i = 0; i < Draws; ++i) {
      double x = number(fuzzer->fuzzType(range.type));
      EXPECT_GE(x, range.low) << range.type->representation();
      if (range.real) {
        EXPECT_LT(x, range.high) << range.type->representation();
      } else {
        EXPECT_LE(x, range.high) << range.type->representation();
      }
      seen.insert(x);
    }
    // Not one repeated value: the draws do vary.
    EXPECT_GT(seen.size(), 3u) << range.type->representation();
  }
  // Both truth values have to turn up. With even odds, 200 draws miss one of them with a chance of
  // 2 in 2^200.
  std::set<bool> bools;
  for (int i = 0; i < Draws; ++i) {
    bools.insert(ValueBool::cast(fuzzer->fuzzType(TypeBool::Instance()))->value);
  }
  EXPECT_EQ(bools.size(), 2u);
}

TEST(Fuzzer, TextsBlobsIdsAndSizes) {
  auto fuzzer = Fuzzer::make(Definitions::make());
  // No size has been set yet, so this string and the blob below show the default size, 3.
  const std::string text = ValueString::cast(fuzzer->fuzzType(TypeString::Instance()))->value;
  ASSERT_EQ(text.size(), 3u);
  for (char c : text) {
    EXPECT_TRUE(c >= 'a' && c <= 'z') << text;
  }
  EXPECT_EQ(ValueBlob::cast(fuzzer->fuzzType(TypeBlob::Instance()))->value.size(), 3u);
  // Commit ids are not drawn at random: the value equals a default CommitId.
  EXPECT_EQ(ValueCommitId::cast(fuzzer->fuzzCommitId())->value, CommitId());
  EXPECT_EQ(ValueBlobId::cast(fuzzer->fuzzType(TypeBlobId::Instance()))->value, BlobId::Invalid());
  BlobId::Bytes bytes;
  bytes.fill(0x5a);
  // The fuzzer hands out the id held in this field instead of inventing one. It is Invalid until
  // set, so a test that needs a particular blob id has to assign it before drawing.
  fuzzer->blobId = BlobId(bytes);
  EXPECT_EQ(ValueBlobId::cast(fuzzer->fuzzType(TypeBlobId::Instance()))->value, BlobId(bytes));
  EXPECT_NE(ValueUUId::cast(fuzzer->fuzzUUId())->value, ValueUUId::cast(fuzzer->fuzzUUId())->value);

  // Sizes are looked up when a value is made, so changing them on a live fuzzer affects the next
  // draw. Zero has to give an empty value, not an error.
  fuzzer->stringSize = 0;
  fuzzer->blobSize = 0;
  fuzzer->vectorSize = 0;
  fuzzer->setSize = 0;
  fuzzer->mapSize = 0;
  fuzzer->xarraySize = 0;
  EXPECT_TRUE(ValueString::cast(fuzzer->fuzzString())->value.empty());
  EXPECT_TRUE(ValueBlob::cast(fuzzer->fuzzBlob())->value.empty());
  EXPECT_EQ(ValueVector::cast(fuzzer->fuzzType(TypeVector::make(TypeInt8::Instance())))->size(), 0u);
  EXPECT_TRUE(ValueSet::cast(fuzzer->fuzzType(TypeSet::make(TypeInt8::Instance())))->empty());
  EXPECT_TRUE(
      ValueMap::cast(fuzzer->fuzzType(TypeMap::make(TypeInt8::Instance(), TypeBool::Instance())))->empty());
  EXPECT_EQ(ValueXArray::cast(fuzzer->fuzzType(TypeXArray::make(TypeInt8::Instance())))->size(), 0u);

  // For sets and maps the size is an upper bound, since equal elements or keys merge. Bool has two
  // values, so a size of 3 leaves one or two elements; a fuzzer that insisted on three distinct
  // ones would never finish.
  fuzzer->setSize = 3;
  fuzzer->mapSize = 3;
  for (int i = 0; i < 20; ++i) {
    auto set = ValueSet::cast(fuzzer->fuzzType(TypeSet::make(TypeBool::Instance())));
    EXPECT_GE(set->size(), 1u);
    EXPECT_LE(set->size(), 2u);
    EXPECT_LE(
        ValueMap::cast(fuzzer->fuzzType(TypeMap::make(TypeBool::Instance(), TypeInt8::Instance())))->size(),
        2u);
  }
}

TEST(Fuzzer, CompoundsAreFilled) {
  UtilityTest::Registry r;
  auto fuzzer = Fuzzer::make(r.defs);
  auto mat = ValueMat::cast(fuzzer->fuzzType(TypeMat::make(TypeFloat::Instance(), 2, 3)));
  // The elements of the 2 by 3 mat are read through one flat index, 0 to 5.
  for (uint64_t i = 0; i < 6; ++i) {
    double x = number(mat->at(i));
    EXPECT_GE(x, -10);
    EXPECT_LT(x, 10);
  }
  auto vec = ValueVec::cast(fuzzer->fuzzType(TypeVec::make(TypeUInt32::Instance(), 4)));
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_GE(number(vec->at(i)), 1); // never the zero of a fresh vec
  }
  // Fields are filled by the same rules as values on their own, and nested structures are filled
  // too: "text" gets the default three letters, and "x" inside "place" is a drawn number.
  auto label = ValueStructure::cast(fuzzer->fuzzType(r.label));
  EXPECT_EQ(ValueString::cast(label->at("text"))->value.size(), 3u);
  EXPECT_GE(number(ValueStructure::cast(label->at("place"))->at("x")), -10);

  // Counts the optionals that hold a value. The count has to lie strictly between 0 and Draws,
  // which proves that both nil and filled ones occur.
  int present = 0;
  for (int i = 0; i < Draws; ++i) {
    present +=
        ValueOptional::cast(fuzzer->fuzzType(TypeOptional::make(TypeInt8::Instance())))->isNil() ? 0 : 1;
  }
  EXPECT_GT(present, 0);
  EXPECT_LT(present, Draws);
}

TEST(Fuzzer, Keys) {
  UtilityTest::Registry r;
  auto fuzzer = Fuzzer::make(r.defs);
  auto animal = ValueKey::cast(fuzzer->fuzzType(TypeKey::make(r.animal)));
  EXPECT_EQ(animal->typeConcept, r.animal);
  // A default UUId would mean that no instance id was drawn.
  EXPECT_FALSE(animal->instanceId == UUId());
  // A key of a club names one of the club's concepts, not the club. One draw is enough here
  // because r.cat is the sole outcome expected.
  auto pet = ValueKey::cast(fuzzer->fuzzType(TypeKey::make(r.pets)));
  EXPECT_EQ(pet->typeConcept, r.cat);
  // A club with no concept to choose from is no error: the key stays as ValueKey::make leaves it,
  // with the default instance id.
  auto nobody = ValueKey::cast(fuzzer->fuzzType(TypeKey::make(r.nobody)));
  EXPECT_TRUE(nobody->equal(ValueKey::make(TypeKey::make(r.nobody))));
  EXPECT_TRUE(nobody->instanceId == UUId());
  // Equality with the full set checks two things: no foreign concept is drawn, and both defined
  // ones turn up within 50 draws.
  std::set<std::string> concepts;
  for (int i = 0; i < 50; ++i) {
    concepts.insert(
        ValueKey::cast(fuzzer->fuzzType(TypeAnyConcept::InstanceTypeKey()))->typeConcept->representation());
  }
  EXPECT_EQ(concepts, (std::set<std::string>{r.animal->representation(), r.cat->representation()}));

  auto bare = Fuzzer::make(Definitions::make());
  // With no concept defined, a key of any_concept falls back to the Invalid concept but still gets
  // a drawn instance id, unlike the key of the empty club above.
  auto any = ValueKey::cast(bare->fuzzType(TypeAnyConcept::InstanceTypeKey()));
  EXPECT_EQ(any->typeConcept, TypeConcept::Invalid());
  EXPECT_FALSE(any->instanceId == UUId());
}

TEST(Fuzzer, Refusals) {
  UtilityTest::Registry r;
  auto fuzzer = Fuzzer::make(r.defs);
  // A concept, a club and any_concept have no values of their own, just keys, so asking for a
  // value of one is a panic. The key types made from them are accepted, as the Keys test shows.
  expectError([&] { fuzzer->fuzzType(r.animal); }, "PanicErrors", 0,
              "Panic: unhandled type " + r.animal->representation() + " [fuzzType].");
  expectError([&] { fuzzer->fuzzType(r.pets); }, "PanicErrors", 0);
  expectError([&] { fuzzer->fuzzType(TypeAnyConcept::Instance()); }, "PanicErrors", 0);
  // No case to choose: an index error, never a distribution over [0, -1].
  auto noCases = TypeEnumeration::make(TypeName(UtilityTest::Zoo, "None"), UUId::create(),
                                       TypeEnumerationDescriptor::make("None", ""));
  expectError([&] { fuzzer->fuzzType(noCases); }, "ContainerErrors", -2,
              "Index 0 is out of range [fuzzEnumeration].");

  // The deepest type there is: deeper ones are refused as they are made.
  std::shared_ptr<Type> deep = TypeInt8::Instance();
  // Starting at 1 counts the int8 as the first level, so MaxDepth - 1 tuples go around it. With a
  // limit of 4, for example, three tuples would be made.
  for (uint64_t i = 1; i < StreamReadingHelper::MaxDepth; ++i) {
    deep = TypeTuple::make({deep});
  }
  // The fuzzer must manage a type right at the limit. One more tuple already fails in
  // TypeTuple::make, so fuzzType needs no deeper case.
  EXPECT_EQ(fuzzer->fuzzType(deep)->type()->runtimeId, deep->runtimeId);
  expectError([&] { TypeTuple::make({deep}); }, "StreamErrors", 4);
}

TEST(Fuzzer, EveryValueRoundTripsInEveryCodec) {
  UtilityTest::Registry r;
  auto fuzzer = Fuzzer::make(r.defs);
  // A copy, so that adding the compounds leaves the fuzzer's own list alone. The candidate list
  // has no containers, hence the twelve extra types: 35 in all, ten values of each, three codecs,
  // 1050 round trips.
  std::vector<std::shared_ptr<Type>> types = fuzzer->types();
  const std::vector<std::shared_ptr<Type>> compounds = {
      TypeVec::make(TypeDouble::Instance(), 3),
      TypeMat::make(TypeInt16::Instance(), 2, 3),
      TypeTuple::make({TypeString::Instance(), r.color, TypeUUId::Instance()}),
      TypeOptional::make(r.point),
      TypeVector::make(TypeBlob::Instance()),
      TypeSet::make(TypeInt32::Instance()),
      TypeMap::make(TypeString::Instance(), r.label),
      TypeXArray::make(TypeFloat::Instance()),
      TypeAny::Instance(),
      TypeVariant::make({TypeUInt8::Instance(), TypeString::Instance(), r.point}),
      TypeVector::make(TypeAny::Instance()),
      TypeCommitId::Instance(),
  };
  types.insert(types.end(), compounds.begin(), compounds.end());
  const std::vector<std::shared_ptr<StreamCodecInstancing>> codecs = {
      StreamBinaryCodec::Instance(), StreamRawCodec::Instance(), StreamTokenBinaryCodec::Instance()};
  for (const auto &type : types) {
    // One draw would reach a single branch of an optional, a variant or an any; ten give the
    // others a chance.
    for (int i = 0; i < 10; ++i) {
      auto value = fuzzer->fuzzType(type);
      // The value reports the type that was asked for, even for any and variant, whose content has
      // a type of its own.
      EXPECT_EQ(value->type()->runtimeId, type->runtimeId) << type->representation();
      // The code a class names to its base is the code it answers.
      EXPECT_EQ(value->code(), value->typeCode()) << type->representation();
      for (const auto &codec : codecs) {
        Blob bytes = ValueEncoder::encode(value, codec);
        auto back = ValueDecoder::decode(bytes, codec, type, r.defs, false);
        // Equality is asked of the decoded value, and the message prints the original, so a random
        // failure can be rebuilt by hand.
        EXPECT_TRUE(back->equal(value)) << type->representation() << " " << value->representation();
      }
    }
  }
}

} // namespace test_fuzzer
