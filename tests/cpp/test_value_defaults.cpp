// What a default value holds in place, and the bound on making one: types of
// any size are made, read and written; a default past the budget is refused
// wherever it would be made, before anything is allocated.
#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_Definitions.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Path.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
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
#include "Tavik_ValueVectorStoring.h"
#include "Tavik_ValueXArray.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace test_value_defaults {

using namespace Tavik;
using TestSupport::expectError;

namespace {

const NameSpace Geo(UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");
constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
// A vec of the largest size a type reader takes: 2^27 bytes of doubles.
const uint64_t Full = TypeReader::MaxDimension;

std::shared_ptr<Type> vec(uint64_t size) { return TypeVec::make(TypeDouble::Instance(), size); }

std::shared_ptr<TypeStructure> structure(const std::shared_ptr<Definitions> &definitions,
                                         const std::string &name,
                                         const std::vector<std::shared_ptr<Type>> &fields) {
  auto descriptor = TypeStructureDescriptor::make(name, "");
  for (size_t i = 0; i < fields.size(); ++i)
    descriptor->addField("f" + std::to_string(i), fields[i], "");
  return definitions->createStructure(Geo, descriptor);
}

std::string refused(const std::string &text, uint64_t bytes, const std::string &operation) {
  return "the default value of " + text + " would hold " + std::to_string(bytes) +
         " bytes in place, past the limit of 536870912 [" + operation + "].";
}

} // namespace

TEST(ValueDefaults, FootprintsCountWhatADefaultHolds) {
  auto definitions = Definitions::make();
  auto big = vec(1000);
  auto listed = ValueVector::make(TypeVector::make(big), false, StreamBinaryCodec::Instance());
  listed->append(Value::create(big));
  listed->append(Value::create(big));
  auto withDefault = TypeStructureDescriptor::make("Listed", "");
  withDefault->addField("items", listed, "");
  withDefault->addField("n", TypeInt8::Instance(), "");
  const auto listedType = definitions->createStructure(Geo, withDefault);
  struct Case {
    std::string name;
    std::shared_ptr<Type> type;
    uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {"a scalar is one slot", TypeInt8::Instance(), 16},
      {"so is a string", TypeString::Instance(), 16},
      {"a small vec", TypeVec::make(TypeUInt8::Instance(), 3), 16},
      {"a vec holds its elements", big, 8000},
      {"a mat too", TypeMat::make(TypeFloat::Instance(), 4, 20), 320},
      {"an empty mat", TypeMat::make(TypeUInt16::Instance(), 0, 5), 16},
      {"an empty tuple", TypeTuple::make(std::vector<std::shared_ptr<Type>>{}), 16},
      {"a tuple adds up", TypeTuple::make({TypeInt8::Instance(), vec(4), big}), 16 + 32 + 8000},
      {"an optional holds nothing", TypeOptional::make(big), 16},
      {"a collection no item", TypeVector::make(big), 16},
      {"nor does a map", TypeMap::make(TypeString::Instance(), big), 16},
      {"a variant its first member", TypeVariant::make({big, TypeInt8::Instance()}), 8000},
      {"only its first", TypeVariant::make({TypeInt8::Instance(), big}), 16},
      {"a structure adds up its fields", structure(definitions, "Pair", {big, TypeOptional::make(big), big}),
       16016},
      {"a stored default is shared, so only its slot", listedType, 16 + 16},
      {"saturating", TypeTuple::make(TypeVec::make(TypeDouble::Instance(), uint64_t(1) << 62), 3), Max},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type->footprint, c.bytes);
    if (c.bytes <= 1 << 20 && c.name.find("shared") == std::string::npos) {
      EXPECT_EQ(ValueDefaults::footprint(*Value::create(c.type)), c.bytes);
    }
  }
  // The value made reaches the stored default it shares, and so counts it.
  EXPECT_EQ(ValueDefaults::footprint(*Value::create(listedType)), 16 + 2 * 8000 + 16);
  EXPECT_EQ(ValueDefaults::footprint(*listed), 16 + 2 * 8000);
}

TEST(ValueDefaults, DefaultsPastTheBudgetAreRefusedBeforeTheyAreMade) {
  const auto four = TypeTuple::make(vec(Full), 4);
  const auto past = TypeTuple::make({vec(Full), vec(Full), vec(Full), vec(Full), TypeInt8::Instance()});
  // Four vecs of doubles of the largest size are the budget exactly.
  EXPECT_EQ(four->footprint, ValueDefaults::MaxBytes);
  EXPECT_NO_THROW(ValueDefaults::check(*four, "C", "create"));
  const std::string pastText = past->representation();
  expectError([&] { ValueDefaults::check(*past, "C", "create"); }, "TypeErrors", 55,
              refused(pastText, ValueDefaults::MaxBytes + 16, "create"), "C");

  const auto eight = TypeTuple::make(vec(Full), 8);
  expectError([&] { Value::create(eight); }, "TypeErrors", 55,
              refused(eight->representation(), uint64_t(1) << 30, "create"), "Tavik.Value");
  expectError([&] { Value::create(TypeVariant::make({past, TypeInt8::Instance()})); }, "TypeErrors", 55);
  expectError([&] { Value::create(TypeVec::make(TypeDouble::Instance(), uint64_t(1) << 27)); }, "TypeErrors",
              55);
  // What holds it without a default of it is made.
  for (const auto &holder : std::vector<std::shared_ptr<Type>>{
           TypeOptional::make(past), TypeVector::make(past), TypeMap::make(TypeString::Instance(), past),
           TypeVariant::make({TypeInt8::Instance(), past}), TypeTuple::make(TypeOptional::make(past), 64)}) {
    EXPECT_EQ(Value::create(holder)->type()->runtimeId, holder->runtimeId);
  }
  // A vector's items are defaults each.
  auto items = ValueVector::make(TypeVector::make(past), false, StreamBinaryCodec::Instance());
  expectError([&] { items->resize(1); }, "TypeErrors", 55,
              refused(pastText, ValueDefaults::MaxBytes + 16, "resize"), "Tavik.ValueVector");
  EXPECT_EQ(items->size(), 0u);

  // Structures that hold structures: each level doubles, counted once per
  // structure. Sixty levels are made, read and written; their default is
  // refused at once.
  auto definitions = Definitions::make();
  std::shared_ptr<Type> level = structure(definitions, "S0", {vec(2)});
  std::vector<std::shared_ptr<Type>> levels = {level};
  for (int i = 1; i <= 60; ++i) {
    level = structure(definitions, "S" + std::to_string(i), {level, level});
    levels.push_back(level);
  }
  EXPECT_EQ(levels[25]->footprint, ValueDefaults::MaxBytes);
  EXPECT_EQ(levels[26]->footprint, ValueDefaults::MaxBytes * 2);
  EXPECT_EQ(levels[60]->footprint, Max);
  expectError([&] { Value::create(levels[26]); }, "TypeErrors", 55,
              refused("Geo::S26", ValueDefaults::MaxBytes * 2, "create"), "Tavik.Value");
  expectError([&] { ValueStructure::make(TypeStructure::cast(levels[60])); }, "TypeErrors", 55,
              refused("Geo::S60", Max, "make"), "Tavik.ValueStructure");
  EXPECT_EQ(ValueDefaults::footprint(*Value::create(levels[10])), 16u << 10);
}

// The JSON and BSON decoders fill the fields a document leaves out with their
// defaults: those are bound together, and only those.
TEST(ValueDefaults, FieldsLeftOutOfADocumentAreBoundTogether) {
  auto definitions = Definitions::make();
  auto wide = structure(definitions, "Wide", {vec(Full), vec(Full), vec(Full), vec(Full), vec(Full)});
  auto descriptor = TypeStructureDescriptor::make("Tagged", "");
  for (int i = 0; i < 5; ++i)
    descriptor->addField("v" + std::to_string(i), vec(Full), "");
  descriptor->addField("x", TypeInt8::Instance(), "");
  auto tagged = definitions->createStructure(Geo, descriptor);
  const uint64_t five = 5 * (uint64_t(1) << 27);
  expectError([&] { JsonValueDecoder::json_decode("{}", wide, definitions); }, "TypeErrors", 55,
              refused("Geo::Wide", five, "decodeStructure"));
  expectError([&] { JsonValueDecoder::json_decode("{}", tagged, definitions); }, "TypeErrors", 55,
              refused("Geo::Tagged", five + 16, "decodeStructure"));
  expectError([&] { JsonValueDecoder::json_decode(R"({"x": 1})", tagged, definitions); }, "TypeErrors", 55,
              refused("Geo::Tagged", five, "decodeStructure"));
  // BSON {"x": 1}: one int32 element.
  const Blob bson = {12, 0, 0, 0, 0x10, 'x', 0, 1, 0, 0, 0, 0};
  expectError([&] { JsonValueDecoder::bson_decode(bson, tagged, definitions); }, "TypeErrors", 55,
              refused("Geo::Tagged", five, "decodeStructure"));
  // Within the budget, the fields left out take their defaults.
  auto small = structure(definitions, "Small", {vec(4), TypeInt8::Instance()});
  auto decoded = ValueStructure::cast(JsonValueDecoder::json_decode(R"({"f1": 3})", small, definitions));
  EXPECT_TRUE(decoded->equal(ValueStructure::cast(
      JsonValueDecoder::json_decode(R"({"f0": [0.0, 0.0, 0.0, 0.0], "f1": 3})", small, definitions))));
  EXPECT_EQ(decoded->values()[0]->type()->runtimeId, vec(4)->runtimeId);
}

// One call's defaults share one budget: what it took is refused past
// MaxBytes in all, with the call's total, and the budget is left as it was.
TEST(ValueDefaults, ABudgetBindsTheDefaultsOfOneCallTogether) {
  const auto type = vec(4);
  ValueDefaults::Budget budget;
  budget.take(*type, ValueDefaults::MaxBytes - 16, "C", "op");
  budget.take(*type, 16, "C", "op"); // just the budget
  expectError([&] { budget.take(*type, 1, "C", "op"); }, "TypeErrors", 55,
              "the defaults of this call would hold 536870913 bytes in place, past the limit of 536870912: "
              "the default value of vec<double, 4> adds 1 [op].",
              "C");
  EXPECT_EQ(budget.spent(), ValueDefaults::MaxBytes);
  expectError([&] { budget.take(*type, 3, Max, "C", "op"); }, "TypeErrors", 55,
              "the defaults of this call would hold " + std::to_string(Max) +
                  " bytes in place, past the limit of 536870912: 3 default values of vec<double, 4> add " +
                  std::to_string(Max) + " [op].",
              "C");
  budget.rewind(16);
  EXPECT_EQ(budget.spent(), 16u);
  budget.rewind(32); // never forward
  EXPECT_EQ(budget.spent(), 16u);
}

// Whether a value is its type's default, worked out without making the
// default when that would cost: bit for bit, as the binary forms tell.
TEST(ValueDefaults, TypeDefaultsAreToldWithoutMakingThem) {
  auto definitions = Definitions::make();
  auto pair = structure(definitions, "Two", {vec(3), TypeInt8::Instance()});
  auto stored = TypeStructureDescriptor::make("Stored", "");
  auto ones = ValueVec::make(TypeVec::cast(vec(2)));
  ones->set(0, ValueDouble::make(1.0));
  stored->addField("v", ones, "");
  auto withStored = definitions->createStructure(Geo, stored);
  auto negativeZero = ValueVec::make(TypeVec::cast(vec(3)));
  negativeZero->set(1, ValueDouble::make(-0.0));
  auto changedPair = Value::create(pair);
  ValueStructure::cast(changedPair)->set("f1", ValueInt8::make(1));
  // mat<float, 2, 3>: 2 columns of 3 rows, the identity's ones at 0 and 4
  const auto tall = TypeMat::make(TypeFloat::Instance(), 2, 3);
  auto zeros = ValueMat::make(TypeMat::cast(tall));
  zeros->set(0, ValueFloat::Zero());
  zeros->set(4, ValueFloat::Zero());
  auto negativeZeroMat = ValueMat::make(TypeMat::cast(tall));
  negativeZeroMat->set(1, ValueFloat::make(-0.0f));
  auto scaled = ValueMat::make(TypeMat::cast(tall));
  scaled->set(4, ValueFloat::make(2.0f));
  auto one = ValueVector::make(TypeVector::make(TypeInt8::Instance()), false, StreamBinaryCodec::Instance());
  one->append(ValueInt8::make(0));
  struct Case {
    std::string name;
    std::shared_ptr<Value> value;
    std::shared_ptr<Type> type;
    bool isDefault;
  };
  const std::vector<Case> cases = {
      {"a vec of zeros", Value::create(vec(3)), vec(3), true},
      {"-0.0 is not 0.0", negativeZero, vec(3), false},
      {"a vec of another size", Value::create(vec(2)), vec(3), false},
      {"a structure at its defaults", Value::create(pair), pair, true},
      {"one field changed", changedPair, pair, false},
      {"a stored default counts as the field's", Value::create(withStored), withStored, true},
      {"a tuple", Value::create(TypeTuple::make({vec(2), TypeInt8::Instance()})),
       TypeTuple::make({vec(2), TypeInt8::Instance()}), true},
      {"an empty vector", Value::create(TypeVector::make(TypeInt8::Instance())),
       TypeVector::make(TypeInt8::Instance()), true},
      {"a vector holding a zero", one, TypeVector::make(TypeInt8::Instance()), false},
      {"a mat's identity", Value::create(tall), tall, true},
      {"a mat of zeros is not", zeros, tall, false},
      {"a mat of another diagonal", scaled, tall, false},
      {"a mat in a tuple", Value::create(TypeTuple::make({tall, TypeInt8::Instance()})),
       TypeTuple::make({tall, TypeInt8::Instance()}), true},
      {"a scalar", ValueInt8::make(0), TypeInt8::Instance(), true},
      {"another kind", ValueInt8::make(0), TypeInt16::Instance(), false},
      {"a variant's first member", Value::create(TypeVariant::make({vec(2), TypeInt8::Instance()})),
       TypeVariant::make({vec(2), TypeInt8::Instance()}), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueDefaults::isTypeDefault(c.value, c.type), c.isDefault);
    EXPECT_EQ(ValueDefaults::equalsTypeDefault(c.value, c.type), c.isDefault || c.value == negativeZero);
  }
  // -0.0 off the diagonal is the identity as values compare, not bit for bit
  EXPECT_FALSE(ValueDefaults::isTypeDefault(negativeZeroMat, tall));
  EXPECT_TRUE(ValueDefaults::equalsTypeDefault(negativeZeroMat, tall));
  // A type whose default is past the budget has none to compare with.
  const auto past = TypeTuple::make({vec(Full), vec(Full), vec(Full), vec(Full), TypeInt8::Instance()});
  EXPECT_FALSE(ValueDefaults::isTypeDefault(ValueInt8::make(0), past));
}

// A structure's fields left out of a document or a mapping take their
// defaults when it is read: a stored default is copied then, once, and a copy
// made before that makes its own.
TEST(ValueDefaults, FieldsGivenNoneWaitForTheirDefaults) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Stored", "");
  auto points = ValueVector::make(TypeVector::make(vec(2)), false, StreamBinaryCodec::Instance());
  points->append(Value::create(vec(2)));
  descriptor->addField("i0", TypeInt32::Instance(), "");
  descriptor->addField("pts", points, "");
  auto stored = definitions->createStructure(Geo, descriptor);
  const auto &kept = stored->fields()[1]->defaultValue();
  auto decoded = ValueStructure::cast(JsonValueDecoder::json_decode(R"({"i0": 5})", stored, definitions));
  auto copied = decoded->copy();
  auto given = ValueStructure::makeGiven(stored, {ValueInt32::make(5), nullptr});
  for (const auto &value : {decoded, copied, given}) {
    auto pts = ValueVector::cast(value->at("pts"));
    EXPECT_NE(pts.get(), kept.get());
    EXPECT_TRUE(pts->equal(kept));
    pts->append(Value::create(vec(2)));
  }
  EXPECT_EQ(ValueVector::cast(std::const_pointer_cast<Value>(kept))->size(), 1u);
  EXPECT_EQ(ValueVector::cast(decoded->at("pts"))->size(), 2u);
  EXPECT_EQ(TestSupport::thrown([&] { ValueStructure::makeGiven(stored, {nullptr}); }).domain,
            "GeneralErrors");
}

// A field left out refers to the stored default that the registry holds:
// reading, copying, hashing and writing the structure leave it shared, and
// only a caller who takes it to change it (at) gets a copy of its own.
TEST(ValueDefaults, StoredDefaultsAreSharedUntilTakenToChange) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Stored", "");
  auto points = ValueVector::make(TypeVector::make(vec(2)), false, StreamBinaryCodec::Instance());
  for (int i = 0; i < 1000; ++i)
    points->append(Value::create(vec(2)));
  descriptor->addField("i0", TypeInt32::Instance(), "");
  descriptor->addField("pts", points, "");
  auto stored = definitions->createStructure(Geo, descriptor);
  const auto &kept = stored->fields()[1]->defaultValue();
  // Shared, a stored default costs a structure its slot only.
  EXPECT_EQ(stored->footprint, 32u);
  std::string records = "[";
  for (int i = 0; i < 20000; ++i)
    records += i ? R"(,{"i0": 5})" : R"({"i0": 5})";
  records += "]";
  auto decoded =
      ValueVector::cast(JsonValueDecoder::json_decode(records, TypeVector::make(stored), definitions));
  ASSERT_EQ(decoded->size(), 20000u);
  auto first = ValueStructure::cast(decoded->at(0));
  auto made = ValueStructure::make(stored);
  auto given = ValueStructure::makeGiven(stored, {ValueInt32::make(5), nullptr});
  auto copied = first->copy();
  for (const auto &value : {first, ValueStructure::cast(decoded->at(19999)), made, given, copied}) {
    EXPECT_EQ(value->values()[1].get(), kept.get());
  }
  EXPECT_EQ(first->hash(), given->hash());
  EXPECT_TRUE(first->equal(given));
  EXPECT_TRUE(ValueDefaults::isTypeDefault(made, stored));
  // Taken to change, a copy of its own; the registry's and the others' stay.
  auto pts = ValueVector::cast(first->at("pts"));
  EXPECT_NE(pts.get(), kept.get());
  EXPECT_EQ(first->at("pts").get(), pts.get()); // copied once
  pts->append(Value::create(vec(2)));
  EXPECT_EQ(ValueVector::cast(std::const_pointer_cast<Value>(kept))->size(), 1000u);
  EXPECT_EQ(copied->values()[1].get(), kept.get());
  EXPECT_EQ(ValueVector::cast(first->values()[1])->size(), 1001u);
  // A stored default of an immutable kind is shared as it is.
  auto named = TypeStructureDescriptor::make("Named", "");
  named->addField("name", ValueString::make("cam"), "");
  auto namedType = definitions->createStructure(Geo, named);
  auto namedValue = ValueStructure::make(namedType);
  EXPECT_EQ(namedValue->at("name").get(), namedType->fields()[0]->defaultValue().get());
}

// resize makes the slots its caller asks for, as far as memory holds; only
// what each new default holds beyond its slot is bound, as one default.
TEST(ValueDefaults, AResizePaysForTheSlotsItAsksFor) {
  auto definitions = Definitions::make();
  auto big = structure(definitions, "Big", {vec(Full)});
  auto small = structure(definitions, "Small", {vec(1000), TypeInt8::Instance()});
  struct Case {
    std::string name;
    std::shared_ptr<Type> element;
    uint64_t size;
    std::string refusal; // "" when made
  };
  const uint64_t beyond = (uint64_t(1) << 27) - 16;
  const std::vector<Case> cases = {
      {"int8, packed", TypeInt8::Instance(), 60000000, ""},
      {"int8 slots", TypeInt8::Instance(), 1000000, ""},
      {"small structures", small, 10000, ""},
      {"five of Big pass it", big, 5,
       "the defaults of this call would hold " + std::to_string(5 * beyond) +
           " bytes in place, past the limit of 536870912: 5 default values of Geo::Big add " +
           std::to_string(5 * beyond) + " [resize]."},
      {"a count no memory holds of Big", big, Max,
       "the defaults of this call would hold " + std::to_string(Max) +
           " bytes in place, past the limit of 536870912: " + std::to_string(Max) +
           " default values of Geo::Big add " + std::to_string(Max) + " [resize]."},
  };
  // A slot is all a scalar's default holds: no count of them is bound.
  EXPECT_EQ(ValueDefaults::beyondSlot(*TypeInt8::Instance()), 0u);
  EXPECT_EQ(ValueDefaults::beyondSlot(*big), beyond);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const bool packed = c.name.find("packed") != std::string::npos;
    auto items = ValueVector::make(TypeVector::make(c.element), packed, StreamBinaryCodec::Instance());
    if (c.refusal.empty()) {
      items->resize(c.size);
      EXPECT_EQ(items->size(), c.size);
      EXPECT_TRUE(ValueDefaults::isTypeDefault(items->at(c.size - 1), c.element));
    } else {
      expectError([&] { items->resize(c.size); }, "TypeErrors", 55, c.refusal, "Tavik.ValueVector");
      EXPECT_EQ(items->size(), 0u);
    }
  }
}

// A default made for one field alone (a model's marked field) is kept as it
// is, not made again; a caller's default is copied, since the caller keeps it.
TEST(ValueDefaults, ADefaultMadeForAFieldIsKeptAsItIs) {
  auto descriptor = TypeStructureDescriptor::make("Kept", "");
  const auto made = Value::create(vec(1000));
  descriptor->addFieldTaking("taken", vec(1000), made, "");
  descriptor->addField("given", vec(1000), made, "");
  EXPECT_EQ(descriptor->fields()[0]->defaultValue().get(), made.get());
  EXPECT_NE(descriptor->fields()[1]->defaultValue().get(), made.get());
  EXPECT_TRUE(descriptor->fields()[1]->defaultValue()->equal(made));
  expectError([&] { descriptor->addFieldTaking("taken", vec(2), nullptr, ""); }, "TypeErrors", 40);
}

// The roads that only read a structure leave a stored default shared and
// write no slot; the roads that hand a field out to be changed give the
// structure its own copy first.
TEST(ValueDefaults, OnlyRoadsThatHandOutAFieldCopyItsStoredDefault) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Roads", "");
  auto points = ValueVector::make(TypeVector::make(vec(2)), false, StreamBinaryCodec::Instance());
  points->append(Value::create(vec(2)));
  descriptor->addField("i0", TypeInt32::Instance(), "");
  descriptor->addField("pts", points, "");
  auto type = definitions->createStructure(Geo, descriptor);
  const auto &kept = type->fields()[1]->defaultValue();
  const auto pts = Path::makeField("pts");
  const auto first = Path::makeField("pts")->index(0);
  using Structure = std::shared_ptr<ValueStructure>;
  struct Case {
    std::string name;
    std::function<void(const Structure &)> road;
    bool copies;
  };
  const std::vector<Case> cases = {
      {"read", [](const Structure &s) { s->read("pts"); }, false},
      {"values", [](const Structure &s) { (void)s->values()[1]->hash(); }, false},
      {"representation", [](const Structure &s) { s->representation(); }, false},
      {"hash", [](const Structure &s) { s->hash(); }, false},
      {"equal and compare",
       [&](const Structure &s) {
         EXPECT_TRUE(s->equal(ValueStructure::make(type)));
         EXPECT_EQ(s->compare(ValueStructure::make(type)), 1);
       },
       false},
      {"copy", [](const Structure &s) { s->copy(); }, false},
      {"json", [](const Structure &s) { JsonValueEncoder::json_encode(s); }, false},
      {"bson", [](const Structure &s) { JsonValueEncoder::bson_encode(s); }, false},
      {"binary", [](const Structure &s) { ValueEncoder::encode(s, StreamBinaryCodec::Instance()); }, false},
      {"diff",
       [&](const Structure &s) {
         ValueOpcodeHelper::diff({UUId(), UUId(), UUId()}, s, ValueStructure::make(type), true);
       },
       false},
      {"path read", [&](const Structure &s) { pts->read(s); }, false},
      {"path type", [&](const Structure &s) { first->type(s); }, false},
      {"path isApplicable", [&](const Structure &s) { EXPECT_TRUE(first->isApplicable(s)); }, false},
      {"at", [](const Structure &s) { s->at("pts"); }, true},
      {"path at", [&](const Structure &s) { first->at(s); }, true},
      {"path atStored", [&](const Structure &s) { pts->atStored(s, "replay"); }, true},
      {"path set inside it", [&](const Structure &s) { first->set(s, Value::create(vec(2))); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto structure = ValueStructure::make(type);
    c.road(structure);
    EXPECT_EQ(structure->values()[1].get() != kept.get(), c.copies);
    // A copy made after the road shares what the structure still shares.
    EXPECT_EQ(structure->copy()->values()[1].get() != kept.get(), c.copies);
  }
  EXPECT_EQ(ValueVector::cast(std::const_pointer_cast<Value>(kept))->size(), 1u);
}

// Threads that take the fields of the same structures to change get one
// copy per field and structure, all of them the same one, while threads that
// read, copy and write structures sharing the same stored defaults write
// nothing: the registry's defaults stay as they were.
TEST(ValueDefaults, ThreadsTakingSharedDefaultsShareOneCopyEach) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Track", "");
  auto points = ValueVector::make(TypeVector::make(vec(2)), false, StreamBinaryCodec::Instance());
  for (int i = 0; i < 4; ++i)
    points->append(Value::create(vec(2)));
  std::vector<std::string> names = {"name"};
  descriptor->addField("name", ValueString::make("track"), "");
  for (int i = 0; i < 8; ++i) {
    names.push_back("pts" + std::to_string(i));
    descriptor->addField(names.back(), points, "");
  }
  auto type = definitions->createStructure(Geo, descriptor);
  const auto &kept = type->fields()[1]->defaultValue();
  const auto before = Value::copy(kept);
  constexpr int Rounds = 60;
  constexpr int Takers = 4;
  constexpr int Readers = 2;
  for (int round = 0; round < Rounds; ++round) {
    const auto taken = ValueStructure::make(type);    // at() and copy() on several threads
    const auto readOnly = ValueStructure::make(type); // read roads only
    const std::string text = JsonValueEncoder::json_encode(readOnly);
    std::vector<std::vector<std::shared_ptr<Value>>> seen(Takers);
    std::vector<std::string> texts(Readers);
    std::atomic<int> waiting{Takers + Readers};
    const auto together = [&] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0)
        std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Takers; ++t)
      threads.emplace_back([&, t] {
        together();
        for (size_t i = 0; i < names.size(); ++i)
          seen[t].push_back(taken->at(names[(i + t) % names.size()]));
        // A copy taken meanwhile holds the slots as they stood, each whole.
        EXPECT_TRUE(taken->copy()->equal(readOnly));
      });
    for (int t = 0; t < Readers; ++t)
      threads.emplace_back([&, t] {
        together();
        texts[t] = JsonValueEncoder::json_encode(readOnly);
        EXPECT_TRUE(readOnly->read("pts0")->equal(kept));
        EXPECT_EQ(readOnly->hash(), ValueStructure::make(type)->hash());
      });
    for (auto &thread : threads)
      thread.join();
    // Every taker saw the same field values, in whatever order it asked.
    for (int t = 0; t < Takers; ++t)
      for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(seen[t][i].get(), taken->read(names[(i + t) % names.size()]).get()) << t << " " << i;
    EXPECT_EQ(taken->read("name").get(), type->fields()[0]->defaultValue().get()); // immutable, shared
    for (size_t i = 1; i < names.size(); ++i) {
      EXPECT_NE(taken->read(names[i]).get(), type->fields()[i]->defaultValue().get());
      EXPECT_EQ(readOnly->values()[i].get(), type->fields()[i]->defaultValue().get());
    }
    for (const auto &read : texts)
      EXPECT_EQ(read, text);
    ValueVector::cast(taken->at("pts0"))->append(Value::create(vec(2)));
  }
  EXPECT_TRUE(kept->equal(before));
  EXPECT_EQ(ValueVector::cast(std::const_pointer_cast<Value>(kept))->size(), 4u);
}

// Whether a caller holding a structure of kind S can take a field to change.
template <class S>
concept TakesFieldsToChange = requires(S &structure) {
  { structure.at(std::string()) } -> std::convertible_to<std::shared_ptr<Value>>;
};

// values(), read() and at() of a structure held const give fields that cannot
// be changed through them; only at() of a structure held to change (which
// copies a shared field first) gives one to change: a caller reaches a stored
// default for reading only.
static_assert(std::is_same_v<decltype(std::declval<const ValueStructure &>().values()[0]),
                             const std::shared_ptr<const Value> &>);
static_assert(std::is_same_v<decltype(*std::declval<const ValueStructure &>().values().begin()),
                             const std::shared_ptr<const Value> &>);
static_assert(std::is_same_v<decltype(std::declval<const ValueStructure &>().read(std::string())),
                             const std::shared_ptr<const Value> &>);
static_assert(std::is_same_v<decltype(std::declval<const ValueStructure &>().at(std::string())),
                             const std::shared_ptr<const Value> &>);
static_assert(TakesFieldsToChange<ValueStructure> && !TakesFieldsToChange<const ValueStructure>);
// A tuple held const (a stored default read through a structure) gives its
// members const as well.
static_assert(
    std::is_same_v<decltype(std::declval<const ValueTuple &>().at(0)), const std::shared_ptr<const Value> &>);
static_assert(std::is_same_v<decltype(std::declval<const ValueTuple &>().members()[0]),
                             const std::shared_ptr<const Value> &>);
static_assert(std::is_same_v<decltype(std::declval<ValueTuple &>().at(0)), std::shared_ptr<Value>>);

// The roads that take a container held const read it or copy from it: a
// structure held const gives a field for reading (a left-out one as its
// stored default itself), and extend, update, updateKeys and set(tuple) take
// such a container and copy what they would share with it, so that a change
// through the container they filled reaches neither the stored default nor
// the registry. From a container held to change they share, as before.
TEST(ValueDefaults, ConstRoadsReadOrCopy) {
  auto definitions = Definitions::make();
  const auto codec = StreamBinaryCodec::Instance();
  const auto numsType = TypeVector::make(TypeDouble::Instance());
  auto nums = ValueVector::make(numsType, false, codec);
  nums->append(ValueDouble::make(1.0));
  const auto rowsType = TypeVector::make(numsType);
  auto rows = ValueVector::make(rowsType, false, codec);
  rows->append(Value::copy(nums));
  const auto mapType = TypeMap::make(TypeInt32::Instance(), numsType);
  auto map = ValueMap::make(mapType);
  map->set(ValueInt32::make(1), Value::copy(nums));
  auto descriptor = TypeStructureDescriptor::make("ConstRoads", "");
  descriptor->addField("rows", rows, "");
  descriptor->addField("map", map, "");
  descriptor->addField("entry", ValueTuple::make({ValueInt32::make(1), Value::copy(nums)}), "");
  descriptor->addField("n", ValueInt32::make(7), "");
  auto type = definitions->createStructure(Geo, descriptor);
  const std::string digest = definitions->hexDigest();
  std::vector<std::string> kept;
  for (const auto &field : type->fields())
    kept.push_back(field->defaultValue()->representation());
  const std::shared_ptr<const ValueStructure> held = ValueStructure::make(type);
  const std::shared_ptr<const Value> asValue = held;
  // Reads: the stored default itself, and the same through a cast.
  EXPECT_EQ(held->at("rows").get(), type->fields()[0]->defaultValue().get());
  EXPECT_EQ(ValueStructure::cast(asValue)->at("map").get(), held->read("map").get());
  EXPECT_EQ(held->at("n")->hash(), ValueInt32::make(7)->hash());
  TestSupport::expectErrorIn([&] { held->at("missing"); }, "TypeErrors", 41, "");

  const auto two = ValueDouble::make(2.0);
  auto extended = ValueVector::make(rowsType, false, codec);
  extended->extend(ValueVector::cast(held->at("rows")));
  ASSERT_EQ(extended->size(), 1u);
  ValueVector::cast(extended->at(0))->append(two);
  auto updated = ValueMap::make(mapType);
  updated->update(ValueMap::cast(held->at("map")));
  ValueVector::cast(updated->at(ValueInt32::make(1)))->append(two);
  auto keysUpdated = ValueMap::make(mapType);
  keysUpdated->set(ValueInt32::make(1), ValueVector::make(numsType, false, codec));
  keysUpdated->set(ValueInt32::make(2), ValueVector::make(numsType, false, codec));
  keysUpdated->updateKeys(ValueMap::cast(held->at("map")));
  EXPECT_EQ(keysUpdated->size(), 2u);
  ValueVector::cast(keysUpdated->at(ValueInt32::make(1)))->append(two);
  EXPECT_TRUE(ValueVector::cast(keysUpdated->at(ValueInt32::make(2)))->empty());
  auto set = ValueMap::make(mapType);
  set->set(ValueTuple::cast(held->at("entry")));
  ValueVector::cast(set->at(ValueInt32::make(1)))->append(two);
  for (const auto &changed : {extended->representation(), updated->representation(),
                              keysUpdated->representation(), set->representation()})
    EXPECT_NE(changed.find("2.0"), std::string::npos) << changed;
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(type->fields()[i]->defaultValue()->representation(), kept[i]) << i;
  EXPECT_EQ(definitions->hexDigest(), digest);
  EXPECT_EQ(ValueStructure::make(type)->representation(), held->representation());

  // The neighbours: a container held to change is shared from, a vector held
  // const extends itself, and immutable elements come over as they are.
  auto source = ValueVector::make(rowsType, false, codec);
  source->append(Value::copy(nums));
  auto sharing = ValueVector::make(rowsType, false, codec);
  sharing->extend(source);
  EXPECT_EQ(sharing->at(0).get(), source->at(0).get());
  auto sourceMap = ValueMap::make(mapType);
  sourceMap->set(ValueInt32::make(3), Value::copy(nums));
  auto sharingMap = ValueMap::make(mapType);
  sharingMap->update(sourceMap);
  EXPECT_EQ(sharingMap->at(ValueInt32::make(3)).get(), sourceMap->at(ValueInt32::make(3)).get());
  const std::shared_ptr<const ValueVector> itself = source;
  source->extend(itself);
  ASSERT_EQ(source->size(), 2u);
  EXPECT_NE(source->at(0).get(), source->at(1).get());
  EXPECT_TRUE(source->at(0)->equal(source->at(1)));
  auto plain = ValueVector::make(numsType, false, codec);
  plain->extend(std::shared_ptr<const ValueVector>(nums));
  EXPECT_TRUE(plain->equal(nums));
}

// A change through any road that hands a field out reaches the structure it
// was made on (or the copy it was made on) and nothing else: the registry
// keeps its stored defaults and its digest, and every other structure that
// left the fields out, made before or after, by any road, reads the defaults.
TEST(ValueDefaults, AChangeReachesItsStructureOnly) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Reach", "");
  auto nums =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), false, StreamBinaryCodec::Instance());
  nums->append(ValueDouble::make(1.0));
  auto map = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeInt32::Instance()));
  map->set(ValueInt32::make(1), ValueInt32::make(1));
  descriptor->addField("i0", TypeInt32::Instance(), "");
  descriptor->addField("nums", nums, "");
  descriptor->addField("m", map, "");
  descriptor->addField("t", ValueTuple::make({Value::copy(nums), ValueInt32::make(1)}), "");
  auto type = definitions->createStructure(Geo, descriptor);
  const std::string digest = definitions->hexDigest();
  const std::string pristine = ValueStructure::make(type)->representation();
  const std::string keptNums = type->fields()[1]->defaultValue()->representation();
  const std::string keptMap = type->fields()[2]->defaultValue()->representation();
  const std::string keptTuple = type->fields()[3]->defaultValue()->representation();
  const ValueOpcodeKey key{UUId(), UUId(), UUId()};
  using Structure = std::shared_ptr<ValueStructure>;
  const auto replay = [](const Structure &s, const std::shared_ptr<ValueOpcode> &opcode) {
    std::shared_ptr<Value> document = s;
    ValueProcessor::get(ValueProcessor::Mode::Strict, true, {opcode}, document);
    EXPECT_EQ(document.get(), s.get());
  };
  const auto two = ValueDouble::make(2.0);
  struct Road {
    std::string name;
    // Changes a field of s, or of a structure made from s; returns what it changed.
    std::function<Structure(const Structure &)> change;
  };
  const std::vector<Road> roads = {
      {"at",
       [&](const Structure &s) {
         ValueVector::cast(s->at("nums"))->append(two);
         return s;
       }},
      {"at of a map",
       [&](const Structure &s) {
         ValueMap::cast(s->at("m"))->set(ValueInt32::make(2), ValueInt32::make(2));
         return s;
       }},
      {"at of a tuple, then its member",
       [&](const Structure &s) {
         ValueVector::cast(ValueTuple::cast(s->at("t"))->at(0))->append(two);
         return s;
       }},
      {"path at inside a tuple",
       [&](const Structure &s) {
         ValueVector::cast(Path::makeField("t")->index(0)->at(s))->append(two);
         return s;
       }},
      {"path at",
       [&](const Structure &s) {
         ValueVector::cast(Path::makeField("nums")->at(s))->append(two);
         return s;
       }},
      {"path set inside",
       [&](const Structure &s) {
         Path::makeField("nums")->index(0)->set(s, two);
         return s;
       }},
      {"replay of an update inside",
       [&](const Structure &s) {
         replay(s, ValueOpcodeDocumentUpdate::make(key, Path::makeField("nums")->index(0), two));
         return s;
       }},
      {"replay of a map union",
       [&](const Structure &s) {
         auto more = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeInt32::Instance()));
         more->set(ValueInt32::make(2), ValueInt32::make(2));
         replay(s, ValueOpcodeMapUnion::make(key, Path::makeField("m"), more));
         return s;
       }},
      {"copy then at",
       [&](const Structure &s) {
         auto copied = s->copy();
         ValueVector::cast(copied->at("nums"))->append(two);
         return copied;
       }},
      {"value copy then at",
       [&](const Structure &s) {
         auto copied = ValueStructure::cast(Value::copy(s));
         ValueVector::cast(copied->at("nums"))->append(two);
         return copied;
       }},
  };
  struct Made {
    std::string name;
    std::function<Structure()> make;
  };
  const std::vector<Made> makers = {
      {"make", [&] { return ValueStructure::make(type); }},
      {"json", [&] { return ValueStructure::cast(JsonValueDecoder::json_decode("{}", type, definitions)); }},
      {"given the stored default",
       [&] {
         return ValueStructure::makeGiven(
             type, {nullptr, std::const_pointer_cast<Value>(type->fields()[1]->defaultValue()), nullptr,
                    std::const_pointer_cast<Value>(type->fields()[3]->defaultValue())});
       }},
      {"read after a first read",
       [&] {
         auto s = ValueStructure::make(type);
         EXPECT_EQ(s->representation(), pristine);
         return s;
       }},
  };
  for (const auto &made : makers) {
    for (const auto &road : roads) {
      SCOPED_TRACE(made.name + ", " + road.name);
      const auto structure = made.make(), sibling = made.make();
      const auto changed = road.change(structure);
      EXPECT_NE(changed->representation(), pristine);
      EXPECT_EQ(structure->representation() != pristine, changed == structure);
      EXPECT_EQ(sibling->representation(), pristine);
      EXPECT_EQ(made.make()->representation(), pristine);
      EXPECT_EQ(type->fields()[1]->defaultValue()->representation(), keptNums);
      EXPECT_EQ(type->fields()[2]->defaultValue()->representation(), keptMap);
      EXPECT_EQ(type->fields()[3]->defaultValue()->representation(), keptTuple);
      EXPECT_EQ(definitions->hexDigest(), digest);
    }
  }
}

// A container held const (a stored default read through a structure that
// shares it) gives what it holds const, at every depth: no road of a const
// container hands out a nested value to change.
template <class R>
constexpr bool readsConst = std::is_same_v<std::remove_cvref_t<R>, std::shared_ptr<const Value>>;
static_assert(readsConst<decltype(std::declval<const ValueVector &>().at(0))>);
static_assert(readsConst<decltype(std::declval<const ValueVector &>().front())>);
static_assert(readsConst<decltype(std::declval<const ValueVector &>().back())>);
static_assert(readsConst<decltype(std::declval<const ValueMap &>().at(nullptr))>);
static_assert(readsConst<decltype(std::declval<const ValueMap &>().get(nullptr))>);
static_assert(readsConst<decltype(std::declval<const ValueMap &>().entries().begin()->second)>);
static_assert(std::is_same_v<decltype(std::declval<const ValueMap &>().entry(nullptr)),
                             std::shared_ptr<const ValueTuple>>);
static_assert(
    std::is_same_v<decltype(std::declval<const ValueMap &>().values()), std::shared_ptr<const ValueVector>>);
static_assert(
    std::is_same_v<decltype(std::declval<const ValueMap &>().items()), std::shared_ptr<const ValueVector>>);
static_assert(readsConst<decltype(std::declval<const ValueOptional &>().unwrap())>);
static_assert(readsConst<decltype(std::declval<const ValueAny &>().unwrap())>);
static_assert(readsConst<decltype(std::declval<const ValueVariant &>().unwrap())>);
static_assert(readsConst<decltype(std::declval<const ValueXArray &>().at(uint64_t(0)))>);
static_assert(readsConst<decltype(std::declval<const ValueXArray &>().at(UUId()))>);
static_assert(readsConst<decltype(std::declval<const ValueXArray &>().items()[0].second)>);
static_assert(readsConst<decltype((*std::declval<const ValueXArray &>().elements().begin()).second)>);
static_assert(std::is_same_v<decltype(std::declval<const ValueXArray &>().toVector()),
                             std::shared_ptr<const ValueVector>>);
static_assert(readsConst<decltype(std::declval<const ValueSet &>().at(0))>);
// So does the store of a vector held const, and a store held const can lend
// its elements to no store held to change.
static_assert(readsConst<decltype(std::declval<const ValueVector &>().store()->at(0))>);
static_assert(readsConst<decltype(std::declval<const ValueVectorStoreGeneric &>().at(0))>);
static_assert(readsConst<decltype(std::declval<const ValueVectorStoreGeneric &>().elements()[0])>);
static_assert(readsConst<decltype(std::declval<const ValueVectorStoreSized &>().at(0))>);
template <class S>
concept ExtendsFrom = requires(ValueVectorStoring &store, const std::shared_ptr<S> &other) {
  store.extend(other);
};
static_assert(ExtendsFrom<ValueVectorStoring> && !ExtendsFrom<const ValueVectorStoring>);
// Held to change, the same calls give them to change.
static_assert(std::is_same_v<decltype(std::declval<ValueVector &>().at(0)), std::shared_ptr<Value>>);
static_assert(std::is_same_v<decltype(std::declval<ValueVector &>().store()->at(0)), std::shared_ptr<Value>>);
static_assert(std::is_same_v<decltype(std::declval<ValueMap &>().at(nullptr)), std::shared_ptr<Value>>);
static_assert(std::is_same_v<decltype(std::declval<ValueOptional &>().unwrap()), std::shared_ptr<Value>>);

// A stored default that holds a structure or a vector below its top level,
// in each kind of container: a change through every road to change that a
// structure which left the field out offers reaches that structure alone;
// its siblings, later structures, the registry's defaults and its digest
// stay as they were.
TEST(ValueDefaults, AChangeBelowTheTopOfASharedDefaultReachesItsStructureOnly) {
  auto definitions = Definitions::make();
  auto pointDescriptor = TypeStructureDescriptor::make("Pt", "");
  pointDescriptor->addField("x", TypeInt32::Instance(), "");
  auto point = definitions->createStructure(Geo, pointDescriptor);
  const auto doubles = TypeVector::make(TypeDouble::Instance());
  const auto numbers = [&] {
    auto v = ValueVector::make(doubles, false, StreamBinaryCodec::Instance());
    v->append(ValueDouble::make(1.0));
    return v;
  };
  const auto seven = ValueInt32::make(7);
  auto points = ValueVector::make(TypeVector::make(point), false, StreamBinaryCodec::Instance());
  points->append(ValueStructure::make(point));
  points->append(ValueStructure::make(point));
  auto nested = ValueVector::make(TypeVector::make(doubles), false, StreamBinaryCodec::Instance());
  nested->append(numbers());
  auto byKey = ValueMap::make(TypeMap::make(TypeInt32::Instance(), doubles));
  byKey->set(seven, numbers());
  auto pointByKey = ValueMap::make(TypeMap::make(TypeInt32::Instance(), point));
  pointByKey->set(seven, ValueStructure::make(point));
  auto variantType = TypeVariant::make({TypeInt32::Instance(), point});
  auto array = ValueXArray::make(TypeXArray::make(point));
  array->append(ValueStructure::make(point));
  auto descriptor = TypeStructureDescriptor::make("Deep", "");
  descriptor->addField("points", points, "");
  descriptor->addField("nested", nested, "");
  descriptor->addField("byKey", byKey, "");
  descriptor->addField("pointByKey", pointByKey, "");
  descriptor->addField("maybe", ValueOptional::make(TypeOptional::make(point), ValueStructure::make(point)),
                       "");
  descriptor->addField("maybeNumbers", ValueOptional::make(TypeOptional::make(doubles), numbers()), "");
  // An any or a variant is no field's default of its own, but sits below one.
  auto boxes = ValueVector::make(TypeVector::make(TypeAny::Instance()), false, StreamBinaryCodec::Instance());
  boxes->append(ValueAny::make(ValueStructure::make(point)));
  descriptor->addField("boxed", boxes, "");
  auto eithers = ValueVector::make(TypeVector::make(variantType), false, StreamBinaryCodec::Instance());
  eithers->append(ValueVariant::make(variantType, ValueStructure::make(point)));
  descriptor->addField("either", eithers, "");
  descriptor->addField("pair", ValueTuple::make({numbers(), ValueStructure::make(point)}), "");
  descriptor->addField("array", array, "");
  auto type = definitions->createStructure(Geo, descriptor);
  const std::string digest = definitions->hexDigest();
  const std::string pristine = ValueStructure::make(type)->representation();
  std::vector<std::string> kept;
  for (const auto &field : type->fields())
    kept.push_back(field->defaultValue()->representation());

  using Structure = std::shared_ptr<ValueStructure>;
  const auto moved = [](const std::shared_ptr<Value> &p) {
    ValueStructure::cast(p)->set("x", ValueInt32::make(5));
  };
  const auto grown = [](const std::shared_ptr<Value> &v) {
    ValueVector::cast(v)->append(ValueDouble::make(2.0));
  };
  const auto vectorOf = [](const Structure &s, const std::string &name) {
    return ValueVector::cast(s->at(name));
  };
  const auto mapOf = [](const Structure &s, const std::string &name) { return ValueMap::cast(s->at(name)); };
  const auto constOf = [](const Structure &s) { return std::shared_ptr<const ValueStructure>(s); };
  struct Road {
    std::string name;
    std::function<void(const Structure &)> change;
  };
  const std::vector<Road> roads = {
      {"vector<struct> at", [&](const Structure &s) { moved(vectorOf(s, "points")->at(1)); }},
      {"vector<struct> front", [&](const Structure &s) { moved(vectorOf(s, "points")->front()); }},
      {"vector<struct> back", [&](const Structure &s) { moved(vectorOf(s, "points")->back()); }},
      {"vector<struct> path set",
       [&](const Structure &s) {
         Path::makeField("points")->index(0)->field("x")->set(s, ValueInt32::make(5));
       }},
      {"vector<struct> path at",
       [&](const Structure &s) { moved(Path::makeField("points")->index(0)->at(s)); }},
      {"vector<struct> store at", [&](const Structure &s) { moved(vectorOf(s, "points")->store()->at(1)); }},
      {"vector<vector> at", [&](const Structure &s) { grown(vectorOf(s, "nested")->at(0)); }},
      {"vector<vector> store at", [&](const Structure &s) { grown(vectorOf(s, "nested")->store()->at(0)); }},
      {"vector<vector> store extended into another",
       [&](const Structure &s) {
         auto mine = ValueVector::make(TypeVector::make(doubles), false, StreamBinaryCodec::Instance());
         mine->store()->extend(vectorOf(s, "nested")->store());
         grown(mine->store()->at(0));
       }},
      {"vector<vector> extended into another",
       [&](const Structure &s) {
         auto mine = ValueVector::make(TypeVector::make(doubles), false, StreamBinaryCodec::Instance());
         mine->extend(vectorOf(s, "nested"));
         grown(mine->at(0));
       }},
      {"map<K, vector> at", [&](const Structure &s) { grown(mapOf(s, "byKey")->at(seven)); }},
      {"map<K, vector> get", [&](const Structure &s) { grown(mapOf(s, "byKey")->get(seven)); }},
      {"map<K, vector> entry", [&](const Structure &s) { grown(mapOf(s, "byKey")->entry(seven)->at(1)); }},
      {"map<K, vector> values", [&](const Structure &s) { grown(mapOf(s, "byKey")->values()->at(0)); }},
      {"map<K, vector> items",
       [&](const Structure &s) { grown(ValueTuple::cast(mapOf(s, "byKey")->items()->at(0))->at(1)); }},
      {"map<K, vector> updated into",
       [&](const Structure &s) {
         auto mine = ValueMap::make(TypeMap::make(TypeInt32::Instance(), doubles));
         mine->update(mapOf(s, "byKey"));
         grown(mine->at(seven));
       }},
      {"map<K, vector> path at",
       [&](const Structure &s) { grown(Path::makeField("byKey")->key(seven)->at(s)); }},
      {"map<K, struct> at", [&](const Structure &s) { moved(mapOf(s, "pointByKey")->at(seven)); }},
      {"map<K, struct> path set",
       [&](const Structure &s) {
         Path::makeField("pointByKey")->key(seven)->field("x")->set(s, ValueInt32::make(5));
       }},
      {"optional<struct> unwrap",
       [&](const Structure &s) { moved(ValueOptional::cast(s->at("maybe"))->unwrap()); }},
      {"optional<struct> path at",
       [&](const Structure &s) { moved(Path::makeField("maybe")->unwrap()->at(s)); }},
      {"optional<vector> unwrap",
       [&](const Structure &s) { grown(ValueOptional::cast(s->at("maybeNumbers"))->unwrap()); }},
      {"any unwrap",
       [&](const Structure &s) { moved(ValueAny::cast(vectorOf(s, "boxed")->at(0))->unwrap()); }},
      {"any path at",
       [&](const Structure &s) { moved(Path::makeField("boxed")->index(0)->unwrap()->at(s)); }},
      {"variant unwrap",
       [&](const Structure &s) { moved(ValueVariant::cast(vectorOf(s, "either")->at(0))->unwrap()); }},
      {"tuple member struct", [&](const Structure &s) { moved(ValueTuple::cast(s->at("pair"))->at(1)); }},
      {"tuple member vector", [&](const Structure &s) { grown(ValueTuple::cast(s->at("pair"))->at(0)); }},
      {"position array at",
       [&](const Structure &s) { moved(ValueXArray::cast(s->at("array"))->at(uint64_t(0))); }},
      {"position array items",
       [&](const Structure &s) { moved(ValueXArray::cast(s->at("array"))->items()[0].second); }},
      {"position array vector",
       [&](const Structure &s) { moved(ValueXArray::cast(s->at("array"))->toVector()->at(0)); }},
      {"copy then at", [&](const Structure &s) { moved(ValueVector::cast(s->copy()->at("points"))->at(0)); }},
      // From the structure held const, which gives the stored defaults
      // themselves: what the container filled holds are copies.
      {"a copy: vector<struct> extended from const",
       [&](const Structure &s) {
         auto mine = ValueVector::make(TypeVector::make(point), false, StreamBinaryCodec::Instance());
         mine->extend(ValueVector::cast(constOf(s)->at("points")));
         moved(mine->at(1));
       }},
      {"a copy: vector<any> extended from const",
       [&](const Structure &s) {
         auto mine =
             ValueVector::make(TypeVector::make(TypeAny::Instance()), false, StreamBinaryCodec::Instance());
         mine->extend(ValueVector::cast(constOf(s)->at("boxed")));
         moved(ValueAny::cast(mine->at(0))->unwrap());
       }},
      {"a copy: map<K, struct> updated from const",
       [&](const Structure &s) {
         auto mine = ValueMap::make(TypeMap::make(TypeInt32::Instance(), point));
         mine->update(ValueMap::cast(constOf(s)->at("pointByKey")));
         moved(mine->at(seven));
       }},
      {"a copy: map<K, vector> updateKeys from const",
       [&](const Structure &s) {
         auto mine = ValueMap::make(TypeMap::make(TypeInt32::Instance(), doubles));
         mine->set(seven, numbers());
         mine->updateKeys(ValueMap::cast(constOf(s)->at("byKey")));
         grown(mine->at(seven));
       }},
  };
  for (const auto &road : roads) {
    SCOPED_TRACE(road.name);
    const auto structure = ValueStructure::make(type), sibling = ValueStructure::make(type);
    EXPECT_EQ(structure->representation(), pristine);
    road.change(structure);
    // extend and update share the elements of the structure's own copy: the
    // structure sees the change too, and only a copy of the structure, or of
    // what it holds const, does not.
    const bool changesItself = road.name.find("copy") == std::string::npos;
    EXPECT_EQ(structure->representation() != pristine, changesItself);
    EXPECT_EQ(sibling->representation(), pristine);
    EXPECT_EQ(ValueStructure::make(type)->representation(), pristine);
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(type->fields()[i]->defaultValue()->representation(), kept[i]) << type->fields()[i]->name();
    EXPECT_EQ(definitions->hexDigest(), digest);
  }
}

// Readers of one structure run beside the thread that takes its fields to
// change and so gives them their first copies: each reader sees, in every
// slot, the stored default or its copy, equal values, and never a slot
// half written; the copies are published whole. (The takers change nothing
// until the readers are done: a change is for one thread at a time.)
TEST(ValueDefaults, ReadersOfOneStructureRunBesideItsFirstCopies) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Beside", "");
  auto points = ValueVector::make(TypeVector::make(vec(2)), false, StreamBinaryCodec::Instance());
  for (int i = 0; i < 4; ++i)
    points->append(Value::create(vec(2)));
  std::vector<std::string> names = {"name"};
  descriptor->addField("name", ValueString::make("track"), "");
  for (int i = 0; i < 8; ++i) {
    names.push_back("pts" + std::to_string(i));
    descriptor->addField(names.back(), points, "");
  }
  auto type = definitions->createStructure(Geo, descriptor);
  const auto reference = ValueStructure::make(type);
  const std::string text = JsonValueEncoder::json_encode(reference);
  const Blob bytes = ValueEncoder::encode(reference, StreamBinaryCodec::Instance());
  constexpr int Rounds = 40;
  constexpr int Takers = 2;
  constexpr int Readers = 3;
  for (int round = 0; round < Rounds; ++round) {
    const auto s = ValueStructure::make(type);
    std::vector<std::vector<std::shared_ptr<Value>>> taken(Takers);
    std::atomic<int> waiting{Takers + Readers};
    const auto together = [&] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0)
        std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Takers; ++t)
      threads.emplace_back([&, t] {
        together();
        for (size_t i = 0; i < names.size(); ++i)
          taken[t].push_back(s->at(names[(i * (t + 1)) % names.size()]));
      });
    for (int t = 0; t < Readers; ++t)
      threads.emplace_back([&, t] {
        together();
        for (int pass = 0; pass < 3; ++pass) {
          std::size_t i = 0;
          for (const auto &value : s->values())
            EXPECT_TRUE(value->equal(reference->values()[i++]));
          const std::string &name = names[(pass + t) % names.size()];
          EXPECT_TRUE(s->read(name)->equal(reference->read(name)));
          switch ((pass + t) % 3) {
          case 0: EXPECT_EQ(JsonValueEncoder::json_encode(s), text); break;
          case 1: EXPECT_EQ(ValueEncoder::encode(s, StreamBinaryCodec::Instance()), bytes); break;
          default:
            EXPECT_EQ(s->hash(), reference->hash());
            EXPECT_TRUE(s->copy()->equal(reference));
            EXPECT_EQ(s->compare(reference), 1);
          }
        }
      });
    for (auto &thread : threads)
      thread.join();
    // Each field was copied once, and both takers got that one copy.
    for (int t = 0; t < Takers; ++t)
      for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(taken[t][i].get(), s->read(names[(i * (t + 1)) % names.size()]).get());
    for (size_t i = 1; i < names.size(); ++i)
      EXPECT_NE(s->read(names[i]).get(), type->fields()[i]->defaultValue().get());
    // Now the taker alone changes them, and the registry keeps its defaults.
    for (size_t i = 1; i < names.size(); ++i)
      ValueVector::cast(s->at(names[i]))->append(Value::create(vec(2)));
    EXPECT_EQ(JsonValueEncoder::json_encode(ValueStructure::make(type)), text);
  }
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_EQ(ValueVector::cast(type->fields()[i]->defaultValue())->size(), 4u);
}

// A set left to its stored default is the registry's own, shared by every
// structure that leaves the field out: threads collecting the blob ids of such
// structures, each its own, read the one set at once, and each finds them all.
TEST(ValueDefaults, ThreadsCollectingBlobIdsOfASharedDefaultSetFindThemAll) {
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Files", "");
  auto ids = ValueSet::make(TypeSet::make(TypeBlobId::Instance()));
  constexpr int Ids = 3000;
  for (int i = 0; i < Ids; ++i) {
    const std::string text = "blob " + std::to_string(i);
    ids->add(ValueBlobId::make(BlobId(BlobLayout::parse("uchar-1"),
                                      Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size()))));
  }
  descriptor->addField("n", TypeInt32::Instance(), "");
  descriptor->addField("ids", ids, "");
  auto type = definitions->createStructure(Geo, descriptor);
  constexpr int Threads = 8;
  for (int round = 0; round < 20; ++round) {
    std::vector<uint64_t> found(Threads);
    std::atomic<int> waiting{Threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&, t] {
        const auto files = ValueStructure::make(type);
        files->read("n");
        waiting.fetch_sub(1);
        while (waiting.load() > 0)
          std::this_thread::yield();
        for (int again = 0; again < 4; ++again)
          found[t] += BlobIdCollector::collect(files).size();
      });
    for (auto &thread : threads)
      thread.join();
    for (int t = 0; t < Threads; ++t)
      ASSERT_EQ(found[t], 4u * Ids) << round << " " << t;
  }
}

// A stored default whose reads by index move caches inside it (a set's
// cursor and order, a position array's places and counts), at any depth, is
// not shared: each structure that leaves the field out gets its own copy when
// first read, charged as a copy, so that threads reading different
// structures by index never read one such value. Other defaults stay shared.
TEST(ValueDefaults, DefaultsWhoseReadsMoveCachesAreCopiedPerStructure) {
  auto definitions = Definitions::make();
  constexpr int Items = 300;
  auto set = ValueSet::make(TypeSet::make(TypeInt32::Instance()));
  auto positions = ValueXArray::make(TypeXArray::make(TypeInt32::Instance()));
  for (int i = 0; i < Items; ++i) {
    set->add(ValueInt32::make(3 * i));
    positions->append(ValueInt32::make(3 * i));
  }
  auto boxedType = TypeOptional::make(set->type());
  auto boxed = ValueOptional::make(boxedType, set->copy());
  const auto number = [](const std::shared_ptr<const Value> &value) {
    return static_cast<const ValueInt32 &>(*value).value;
  };
  using Structure = std::shared_ptr<ValueStructure>;
  struct Case {
    std::string name;
    std::shared_ptr<Value> stored;
    // The item at index i, read as readers do.
    std::function<int32_t(const Structure &, uint64_t)> nth;
  };
  const std::vector<Case> cases = {
      {"set", set,
       [&](const Structure &s, uint64_t i) {
         const auto path = Path::makeField("items")->index(i);
         EXPECT_EQ(path->type(s)->typeCode, TypeCode::Int32);
         const int32_t read = number(path->read(s));
         EXPECT_EQ(number(ValueSet::cast(s->read("items"))->at(i)), read);
         return read;
       }},
      {"xarray", positions,
       [&](const Structure &s, uint64_t i) {
         const auto array = std::static_pointer_cast<const ValueXArray>(s->read("items"));
         EXPECT_EQ(array->index(*array->position(i)), i);
         return number(array->at(i));
       }},
      {"set in an optional", boxed,
       [&](const Structure &s, uint64_t i) {
         return number(Path::makeField("items")->unwrap()->index(i)->read(s));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto descriptor = TypeStructureDescriptor::make("Cached" + std::to_string(&c - cases.data()), "");
    descriptor->addField("n", TypeInt32::Instance(), "");
    descriptor->addField("items", c.stored, "");
    auto type = definitions->createStructure(Geo, descriptor);
    const auto &field = *type->fields()[1];
    const auto &kept = field.defaultValue();
    EXPECT_FALSE(field.defaultShared());
    EXPECT_EQ(ValueDefaults::fieldFootprint(field), field.defaultFootprint());
    constexpr int Threads = 8;
    for (int round = 0; round < 3; ++round) {
      std::vector<int> wrong(Threads);
      std::atomic<int> waiting{Threads};
      std::vector<std::thread> threads;
      for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
          const auto structure = ValueStructure::make(type);
          if (structure->read("items").get() == kept.get())
            ++wrong[t];
          waiting.fetch_sub(1);
          while (waiting.load() > 0)
            std::this_thread::yield();
          // From a place of each thread's own, forwards and back.
          for (int step = 0; step < Items; ++step) {
            const int i = (t * 37 + (step % 2 ? step : Items - step)) % Items;
            if (c.nth(structure, i) != 3 * i)
              ++wrong[t];
          }
        });
      for (auto &thread : threads)
        thread.join();
      for (int t = 0; t < Threads; ++t)
        ASSERT_EQ(wrong[t], 0) << round << " " << t;
    }
    EXPECT_TRUE(kept->equal(c.stored));
  }
  // A default of a kind without such caches is shared, and costs a slot.
  auto plain = TypeStructureDescriptor::make("Plain", "");
  plain->addField("items", set->toVector(), "");
  auto plainType = definitions->createStructure(Geo, plain);
  EXPECT_TRUE(plainType->fields()[0]->defaultShared());
  EXPECT_EQ(ValueStructure::make(plainType)->read("items").get(),
            plainType->fields()[0]->defaultValue().get());
  EXPECT_EQ(plainType->footprint, Type::SlotBytes);
}

} // namespace test_value_defaults
