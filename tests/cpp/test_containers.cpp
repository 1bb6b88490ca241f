// Containers of the value model: numeric element storage, vec and mat,
// tuples and structures, vectors and their stores, position-addressed
// arrays, sets and maps. Byte layouts are held against Python's struct in
// tests/python/test_containers.py.
#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_NumericArray.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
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
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueXArray.h"

#include "stack_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <type_traits>

namespace test_containers {

using namespace Tavik;

namespace {

using StackTest::runWithStack;
using TestSupport::expectErrorIn;
using TestSupport::thrown;

// The second argument of expectErrorIn is the domain an error must carry, and the number after it
// is the code within that domain; context and component may follow. Under C the tests below tie 0
// to a null value, -1 to an absent key or element, -2 to an index out of range, 21 to a container
// that would hold itself, and 30 and 31 to a position that is not listed or is listed already.
const std::string C = "ContainerErrors";
const std::string T = "TypeErrors";

std::shared_ptr<Value> i32(int32_t v) { return ValueInt32::make(v); }
std::shared_ptr<Value> str(const std::string &v) { return ValueString::make(v); }

// The pack flag is a request, not a promise: an element type without a usable fixed size gets the
// generic store all the same, which isPackSized tells. Tests that depend on the packed store must
// use an element type that allows it, such as int32.
std::shared_ptr<ValueVector>
vectorOf(const std::shared_ptr<Type> &element, bool pack = false,
         const std::shared_ptr<StreamCodecInstancing> &codec = StreamBinaryCodec::Instance()) {
  return ValueVector::make(TypeVector::make(element), pack, codec);
}

// The type's id is built from the first sixteen characters of the name, padded with zero bytes.
// Two structures whose names agree in those sixteen characters would get the same id, so keep test
// names short and distinct.
std::shared_ptr<TypeStructure> structure(const std::string &name,
                                         const std::function<void(TypeStructureDescriptor &)> &fields) {
  auto descriptor = TypeStructureDescriptor::make(name, "");
  fields(*descriptor);
  UUId::Bytes bytes{};
  for (size_t i = 0; i < name.size() && i < 16; ++i)
    bytes[i] = static_cast<uint8_t>(name[i]);
  return TypeStructure::make(TypeName(name), UUId(bytes), descriptor);
}

// The number goes into the last byte, so different numbers give different positions and the same
// number gives the same one again. That lets two arrays be built with matching positions.
UUId pos(uint8_t n) {
  UUId::Bytes bytes{};
  bytes[15] = n;
  return UUId(bytes);
}

} // namespace

// ---- numeric element storage ------------------------------------------------

TEST(NumericArray, MakesZerosAndRefusesOtherKinds) {
  auto array = NumericArray::make(TypeUInt8::Instance(), 3);
  EXPECT_EQ(array->representation("r"), "(0, 0, 0)");
  EXPECT_EQ(NumericArray::make(TypeDouble::Instance(), 0)->representation("r"), "()");
  EXPECT_EQ(NumericArray::make(TypeDouble::Instance(), 0)->hash(), 0u);
  expectErrorIn([] { NumericArray::make(TypeString::Instance(), 1); }, "PanicErrors", 0, "make",
                "Tavik.NumericArray");
}

TEST(NumericArray, SetChecksNullThenKindThenIndex) {
  auto array = NumericArray::make(TypeFloat::Instance(), 2);
  // This call is wrong in two ways, null and index 9 of 2, and so is the next one, with a wrong
  // kind and the same index. The code reported tells which check ran first: null, then kind, then
  // index.
  expectErrorIn([&] { array->set("set", 9, nullptr); }, C, 0, "set", "Tavik.NumericArray");
  expectErrorIn([&] { array->set("set", 9, i32(1)); }, T, 110, "set", "Tavik.NumericArray");
  expectErrorIn([&] { array->set("set", 2, ValueFloat::make(1)); }, C, -2, "set");
  expectErrorIn([&] { array->at("at", 2); }, C, -2, "at");
  array->set("set", 1, ValueFloat::make(2.5f));
  EXPECT_EQ(array->representation("r"), "(0.0, 2.5)");
  // The array stores plain numbers, so at wraps the number in a new value object on every call.
  // Two reads of one index give equal values but different pointers.
  EXPECT_NE(array->at("at", 1), array->at("at", 1));
  // The typed accessors hand out the raw storage, so asking a float array for doubles must be an
  // error; otherwise the caller would read the bytes under the wrong type.
  expectErrorIn([&] { array->getDoubles("g"); }, T, 51, "", "Tavik.NumericArray");
  EXPECT_EQ(array->getFloats("g")[1], 2.5f);
}

TEST(NumericArray, EqualityOrderAndHash) {
  // Fills an array through set, converting the doubles to the element kind. Float, int8 and uint8
  // are handled; for another kind no branch runs and the array would keep its zeros, so add a
  // branch before using one.
  auto make = [](const std::shared_ptr<Type> &type, std::vector<double> values) {
    auto array = NumericArray::make(type, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (type->typeCode == TypeCode::Float)
        array->set("s", i, ValueFloat::make(float(values[i])));
      else if (type->typeCode == TypeCode::Int8)
        array->set("s", i, ValueInt8::make(int8_t(values[i])));
      else if (type->typeCode == TypeCode::UInt8)
        array->set("s", i, ValueUInt8::make(uint8_t(values[i])));
    }
    return array;
  };
  std::shared_ptr<Type> f = TypeFloat::Instance();
  // The two zeros differ in their bits but are equal, so their hashes must agree too: equal arrays
  // with different hashes would break a lookup by hash.
  EXPECT_TRUE(make(f, {0.0})->equal("e", make(f, {-0.0})));
  EXPECT_EQ(make(f, {0.0})->hash(), make(f, {-0.0})->hash());
  double nan = std::numeric_limits<double>::quiet_NaN();
  auto a = make(f, {nan}), b = make(f, {nan});
  // NaN is unequal to NaN element by element, yet an array is equal to itself, because the same
  // object counts as equal without its elements being compared.
  EXPECT_FALSE(a->equal("e", b));
  EXPECT_TRUE(a->equal("e", a));
  // The results of compare are 0 for less, 1 for equal and 2 for greater. Under this order NaN
  // comes after 1.0, hence 2 one way and 0 the other, so arrays with NaN can still be sorted
  // although equal calls them different.
  EXPECT_EQ(a->compare("c", b), 1); // total order: NaN equals NaN
  EXPECT_EQ(a->compare("c", make(f, {1.0})), 2);
  EXPECT_EQ(make(f, {1.0})->compare("c", a), 0);
  std::shared_ptr<Type> i8 = TypeInt8::Instance(), u8 = TypeUInt8::Instance();
  EXPECT_EQ(make(i8, {9})->compare("c", make(i8, {1, 1})), 0); // shorter first
  EXPECT_EQ(make(i8, {-1})->compare("c", make(i8, {1})), 0);
  // The order follows the element kind: 255 is above 1 as uint8, while the same bits read as int8
  // are -1, which the line before places below 1.
  EXPECT_EQ(make(u8, {255})->compare("c", make(u8, {1})), 2);
  // The hash takes the element widened with its sign: int8 -1 becomes sixty-four one bits and is
  // then combined with the starting value 0.
  EXPECT_EQ(make(i8, {-1})->hash(), Value::combineHash(0, 0xffffffffffffffffULL));
  expectErrorIn([&] { make(i8, {1})->equal("equal", make(u8, {1})); }, T, 51, "", "Tavik.NumericArray");
}

// ---- vec and mat --------------------------------------------------------------

TEST(VecMat, IdentityDefaultAndColumnMajorLayout) {
  // The dimensions are columns first, then rows: two columns of three. The default is the
  // identity, stored column after column, so the six elements read 1, 0, 0 for the first column
  // and 0, 1, 0 for the second.
  auto mat = ValueMat::cast(Value::create(TypeMat::make(TypeInt32::Instance(), 2, 3)));
  const int32_t *raw = mat->array()->getInt32s("t");
  std::vector<int32_t> elements(raw, raw + 6);
  EXPECT_EQ(elements, (std::vector<int32_t>{1, 0, 0, 0, 1, 0}));
  auto m = ValueMat::make(TypeMat::make(TypeUInt8::Instance(), 2, 3));
  m->set(1, 2, ValueUInt8::make(7));
  // Column 1, row 2 lies at linear index 1 * 3 + 2 = 5, the last of the six elements. Column 2 and
  // linear index 6 are therefore the first ones out of range.
  EXPECT_EQ(m->at(5)->representation(), "7");
  expectErrorIn([&] { m->at(2, 0); }, C, -2, "at", "Tavik.ValueMat");
  expectErrorIn([&] { m->at(6); }, C, -2, "at");
  EXPECT_EQ(ValueMat::make(TypeMat::make(TypeInt8::Instance(), 2, 2))->representation(), "[(1, 0), (0, 1)]");
  auto square = ValueMat::make(TypeMat::make(TypeFloat::Instance(), 2, 2));
  EXPECT_EQ(square->toVector()->representation(), "[1.0, 0.0, 0.0, 1.0]");
  // Clearing one diagonal element tells a copy of the stored numbers from a new matrix: the latter
  // would start as the identity again and give 1.0 here.
  square->set(0, 0, ValueFloat::make(0));
  EXPECT_EQ(square->copy()->at(0)->representation(), "0.0");
}

TEST(VecMat, ChecksNameTheirComponents) {
  auto vec = ValueVec::make(TypeVec::make(TypeFloat::Instance(), 3));
  auto mat = ValueMat::make(TypeMat::make(TypeFloat::Instance(), 2, 2));
  // A vec leaves the kind check to its numeric storage and reports that component, while a mat
  // checks first and reports itself. The component is part of the expected error, so moving a
  // check between the two layers shows here.
  expectErrorIn([&] { vec->set(0, i32(1)); }, T, 110, "set", "Tavik.NumericArray");
  expectErrorIn([&] { mat->set(0, 0, i32(1)); }, T, 110, "set", "Tavik.ValueMat");
  expectErrorIn([&] { mat->set(0, 0, nullptr); }, C, 0, "set", "Tavik.ValueMat");
  expectErrorIn([&] { vec->equal(nullptr); }, C, 0, "equal");
  // A null argument to equal is an error, but a value of another type is a plain false, even a vec
  // that differs just in its size.
  EXPECT_FALSE(vec->equal(i32(1)));
  auto vec4 = ValueVec::make(TypeVec::make(TypeFloat::Instance(), 4));
  EXPECT_FALSE(vec->equal(vec4));
  // Values of different types are not ordered by their content: the runtime ids of their types
  // decide, so the expected result is computed from those ids.
  EXPECT_EQ(vec->compare(vec4), vec->type()->runtimeId.compare(vec4->type()->runtimeId));
  // A vec of size zero is allowed: it prints as empty parentheses, turns into an empty vector and
  // has no index that at would take, not even 0.
  auto empty = ValueVec::make(TypeVec::make(TypeDouble::Instance(), 0));
  EXPECT_EQ(empty->representation(), "()");
  EXPECT_TRUE(empty->toVector()->empty());
  expectErrorIn([&] { empty->at(0); }, C, -2, "at");
}

TEST(VecMat, MatrixWithoutRowsHasNoLinearIndex) {
  // Three columns of zero rows hold no element, so index 0 must be refused by both at and set with
  // an index error. The three columns still show in the text as empty tuples.
  auto mat = ValueMat::make(TypeMat::make(TypeInt32::Instance(), 3, 0));
  EXPECT_FALSE(mat->isAValidIndex(0));
  expectErrorIn([&] { mat->at(0); }, C, -2, "at", "Tavik.ValueMat");
  expectErrorIn([&] { mat->set(0, i32(1)); }, C, -2, "set", "Tavik.ValueMat");
  EXPECT_EQ(mat->representation(), "[(), (), ()]");
}

// ---- tuples and structures ---------------------------------------------------

TEST(TupleStructure, StructureDefaultsAreCopiedNotShared) {
  // The default vector holds one element, so the test can tell a field that got a copy of the
  // default, [1], from one that started empty.
  auto vectorType = TypeVector::make(TypeInt32::Instance());
  auto defaultVector = ValueVector::make(vectorType, false, StreamBinaryCodec::Instance());
  defaultVector->append(i32(1));
  auto type = structure("S1", [&](TypeStructureDescriptor &d) {
    d.addField("x", TypeInt32::Instance(), "");
    d.addField("y", TypeString::Instance(), str("d"), "");
    d.addField("v", vectorType, defaultVector, "");
    d.addField("m", TypeMat::make(TypeInt8::Instance(), 2, 2), "");
  });
  auto a = ValueStructure::make(type), b = ValueStructure::make(type);
  EXPECT_EQ(a->representation(), "{x=0, y='d', v=[1], m=[(1, 0), (0, 1)]}");
  // Appending through one structure must reach neither the other structure nor the default kept by
  // the type. If the default were shared, both later checks would read [1, 2].
  ValueVector::cast(a->at("v"))->append(i32(2));
  EXPECT_EQ(b->at("v")->representation(), "[1]");
  EXPECT_EQ(type->check("v")->defaultValue()->representation(), "[1]");
  expectErrorIn([&] { a->at("nope"); }, T, 41, "", "Tavik.TypeStructure");
  // The name is unknown and the value is null; the null error wins, so set checks the value before
  // it looks up the field.
  expectErrorIn([&] { a->set("nope", nullptr); }, C, 0, "set");
  expectErrorIn([&] { a->set("x", str("s")); }, T, 110, "set", "Tavik.ValueStructure");
  // The refused string left the old number in place: the type check comes before anything is
  // stored.
  EXPECT_EQ(a->at("x")->representation(), "0");
}

namespace {

// A structure with a field of each kind of default: the shared constants,
// empty containers, a nested structure, a copied default and kinds whose
// defaults are made at once.
std::shared_ptr<TypeStructure> everyDefaultStructure() {
  // The static local builds the type once, so the tests that call this get the same type object
  // and structures made by different calls can be compared with each other.
  static const auto type = [] {
    auto point = structure("DefaultPoint", [](TypeStructureDescriptor &d) {
      d.addField("x", TypeDouble::Instance(), "");
      d.addField("y", TypeDouble::Instance(), "");
    });
    auto outer = structure("DefaultOuter", [&](TypeStructureDescriptor &d) {
      d.addField("p", point, "");
      d.addField("m", TypeMat::make(TypeInt8::Instance(), 2, 2), "");
    });
    // The default holds 7 rather than nothing, so a field that wrongly received a new empty vector
    // would not match the expected [7].
    auto defaultVector =
        ValueVector::make(TypeVector::make(TypeInt32::Instance()), false, StreamBinaryCodec::Instance());
    defaultVector->append(i32(7));
    return structure("EveryDefault", [&](TypeStructureDescriptor &d) {
      d.addField("i", TypeInt64::Instance(), "");
      d.addField("s", TypeString::Instance(), "");
      d.addField("v", TypeVector::make(TypeDouble::Instance()), "");
      d.addField("st", TypeSet::make(TypeInt32::Instance()), "");
      d.addField("mp", TypeMap::make(TypeInt32::Instance(), TypeString::Instance()), "");
      d.addField("o", TypeOptional::make(TypeInt32::Instance()), "");
      d.addField("a", TypeAny::Instance(), "");
      d.addField("p", point, "");
      d.addField("outer", outer, "");
      d.addField("vec", TypeVec::make(TypeFloat::Instance(), 3), "");
      d.addField("t", TypeTuple::make({TypeInt8::Instance(), point}), "");
      d.addField("var", TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()}), "");
      d.addField("x", TypeXArray::make(TypeInt32::Instance()), "");
      d.addField("dv", defaultVector->type(), defaultVector, "");
      d.addField("ds", TypeString::Instance(), str("d"), "");
    });
  }();
  return type;
}

// The structure with every field at its default made at once, as the
// reference for one made by make.
std::shared_ptr<ValueStructure> eagerDefaults(const std::shared_ptr<TypeStructure> &type) {
  std::vector<std::shared_ptr<Value>> values;
  // The values are gathered in field order because makeRead takes them by place, not by name. A
  // declared default is copied, so the reference does not share the type's own object; a field
  // without one gets the default of its type.
  for (const auto &field : type->fields())
    values.push_back(field->defaultValue() ? Value::copy(field->defaultValue())
                                           : Value::create(field->type()));
  return ValueStructure::makeRead(type, std::move(values));
}

} // namespace

// Defaults that make leaves for the first read are there for every reader,
// as the ones made at once, mutable ones new and held; fields set before the
// first read keep what was set.
TEST(TupleStructure, DefaultsMadeOnFirstReadAreTheSameForEveryReader) {
  const auto type = everyDefaultStructure();
  const auto codec = StreamBinaryCodec::Instance();
  const auto reference = eagerDefaults(type);
  // The encoded bytes of the reference are taken once up front, so the encode reader below
  // compares against bytes that no later read can influence.
  const Blob referenceBytes = ValueEncoder::encode(reference, codec);
  using Read = std::function<void(const std::shared_ptr<ValueStructure> &)>;
  // Each entry is one way of reading a structure. The loop below runs it on a structure nothing
  // has read yet, so every kind of read gets to be the one that has to fill in the defaults.
  const std::vector<std::pair<std::string, Read>> readers = {
      {"representation", [&](auto &s) { EXPECT_EQ(s->representation(), reference->representation()); }},
      {"description", [&](auto &s) { EXPECT_EQ(s->description(), reference->description()); }},
      {"hash", [&](auto &s) { EXPECT_EQ(s->hash(), reference->hash()); }},
      {"equal", [&](auto &s) { EXPECT_TRUE(s->equal(reference)); }},
      {"equal other way", [&](auto &s) { EXPECT_TRUE(reference->equal(s)); }},
      {"compare", [&](auto &s) { EXPECT_EQ(s->compare(reference), 1); }},
      {"compare other way", [&](auto &s) { EXPECT_EQ(reference->compare(s), 1); }},
      {"copy", [&](auto &s) { EXPECT_TRUE(s->copy()->equal(reference)); }},
      {"encode", [&](auto &s) { EXPECT_EQ(ValueEncoder::encode(s, codec), referenceBytes); }},
      {"at", [&](auto &s) { EXPECT_EQ(s->at("v")->representation(), "[]"); }},
      {"values",
       [&](auto &s) {
         // The size is asserted first, because the loop indexes the reference with the same number
         // and must not run past it.
         ASSERT_EQ(s->values().size(), reference->values().size());
         for (std::size_t i = 0; i < s->values().size(); ++i)
           EXPECT_TRUE(s->values()[i]->equal(reference->values()[i])) << i;
       }},
  };
  for (const auto &[name, read] : readers) {
    SCOPED_TRACE(name);
    // A new structure for each reader is essential: a second reader on the same structure would
    // find the defaults already made and prove nothing about its own path.
    auto s = ValueStructure::make(type);
    read(s);
    // Each mutable default is its own, held, and made once.
    auto again = ValueStructure::make(type);
    for (const char *field : {"v", "p", "dv", "outer", "o", "a", "st", "mp", "x"}) {
      // Three properties are held here: two structures never share the object, the object is
      // marked as held by its structure, and reading by name gives the very pointer that values
      // gives at the field's index, so no read made a second one.
      EXPECT_NE(s->at(field), again->at(field)) << field;
      EXPECT_TRUE(s->at(field)->isHeld()) << field;
      EXPECT_EQ(s->at(field).get(), s->values()[type->check(field)->index()].get()) << field;
    }
    // Changing the vector of one structure must leave the sibling and the type's default at [7].
    // Both are checked, since either could have been shared by mistake.
    ValueVector::cast(s->at("dv"))->append(i32(8));
    EXPECT_EQ(again->at("dv")->representation(), "[7]");
    EXPECT_EQ(type->check("dv")->defaultValue()->representation(), "[7]");
  }
  // Set before any read, and set after the defaults were made.
  auto s = ValueStructure::make(type);
  // No read has happened yet, so the defaults are still waiting when these fields are set. The
  // first read that follows must fill in the other fields without overwriting these.
  s->set("v", reference->at("v"));
  s->set("s", str("set"));
  auto p = ValueStructure::make(TypeStructure::cast(type->check("p")->type()));
  // Only x is set on the nested structure, so the text {x=1.5, y=0.0} needs one field kept as set
  // and the other filled in from its default.
  p->set("x", ValueDouble::make(1.5));
  s->set("p", p);
  EXPECT_EQ(s->at("s")->representation(), "'set'");
  EXPECT_EQ(s->at("p")->representation(), "{x=1.5, y=0.0}");
  // By now the reads above have filled in the defaults, so this is the other order: an ordinary
  // replacement of a default that already exists.
  s->set("i", ValueInt64::make(3));
  EXPECT_EQ(s->at("i")->representation(), "3");
  EXPECT_EQ(s->at("o")->representation(), reference->at("o")->representation());
  // Every field set before any read: nothing waits any more.
  auto full = ValueStructure::make(type);
  // With every field set beforehand the first read has no default left to make; equal must still
  // work and find just the values that were set.
  for (const auto &field : type->fields())
    full->set(field->name(), reference->at(field->name()));
  EXPECT_TRUE(full->equal(reference));
}

// Threads that read one new structure at the same time all see the same
// defaults.
TEST(TupleStructure, DefaultsMadeOnceForReadersOnManyThreads) {
  const auto type = everyDefaultStructure();
  for (int round = 0; round < 20; ++round) {
    // Defaults are made once per structure, so each round needs a new one to give the threads
    // something to race for. Twenty rounds give the race more chances to show.
    auto s = ValueStructure::make(type);
    constexpr int Threads = 4;
    // Addresses are recorded, not contents: two threads that each made their own default would
    // hold equal values at different addresses. Each thread writes to its own inner vector, so the
    // recording needs no lock, and the structure outlives the threads, so the addresses stay
    // meaningful.
    std::vector<std::vector<const Value *>> seen(Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&, t] {
        // Each thread reports in and then spins until all four have, so that the first reads begin
        // as close together as possible. Without this the first thread could finish before the
        // last one starts.
        ++ready;
        while (ready.load() < Threads) {
        }
        // Half the threads copy the structure first, which reads it too.
        if (t % 2)
          s->copy();
        for (const auto &value : s->values())
          seen[t].push_back(value.get());
      });
    for (auto &thread : threads)
      thread.join();
    for (int t = 1; t < Threads; ++t)
      EXPECT_EQ(seen[t], seen[0]);
  }
}

// Short and long field lists are looked up differently: both find each field
// by its name and refuse an unknown one with the type's error, after the null
// check.
TEST(TupleStructure, FieldsAreFoundByNameInShortAndLongStructures) {
  for (int count : {1, 8, 9, 30}) {
    // The name carries the field count, because the type's id is derived from the name and the
    // four types must not share one.
    auto type = structure("Fields" + std::to_string(count), [&](TypeStructureDescriptor &d) {
      for (int i = 0; i < count; ++i)
        d.addField("field" + std::to_string(i), TypeInt32::Instance(), "");
    });
    auto s = ValueStructure::make(type);
    // Field i holds i * 10, so a lookup that lands on a neighbour is caught: field7 must give 70,
    // and 60 or 80 would betray an index off by one.
    for (int i = 0; i < count; ++i)
      s->set("field" + std::to_string(i), i32(i * 10));
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(s->at("field" + std::to_string(i))->representation(), std::to_string(i * 10)) << count;
    // The unknown names are near misses: empty, the common prefix alone, the name one past the
    // last field, such as field8 with eight fields, and a known name in another case.
    for (const std::string &name :
         std::vector<std::string>{"", "field", "field" + std::to_string(count), "Field0"}) {
      expectErrorIn([&] { s->at(name); }, T, 41, "", "Tavik.TypeStructure");
      expectErrorIn([&] { s->set(name, i32(1)); }, T, 41, "", "Tavik.TypeStructure");
      expectErrorIn([&] { s->set(name, nullptr); }, C, 0, "set", "Tavik.ValueStructure");
    }
    expectErrorIn([&] { s->set("field0", str("s")); }, T, 110, "set", "Tavik.ValueStructure");
    EXPECT_EQ(s->at("field0")->representation(), "0");
  }
}

TEST(TupleStructure, TupleOperations) {
  auto tuple = ValueTuple::make({i32(1), vectorOf(TypeInt32::Instance())});
  expectErrorIn([&] { tuple->set(0, nullptr); }, C, 0, "set");
  expectErrorIn([&] { tuple->set(2, i32(1)); }, C, -2, "set");
  expectErrorIn([&] { tuple->set(0, str("x")); }, T, 110, "set", "Tavik.ValueTuple");
  // Unlike set, replace leaves the tuple alone and gives a new one. The elements it does not
  // replace are copied too, hence the different pointers for the vector at index 1; a change made
  // through one tuple does not reach the other.
  auto replaced = tuple->replace(0, i32(5));
  EXPECT_EQ(replaced->at(0)->representation(), "5");
  EXPECT_EQ(tuple->at(0)->representation(), "1");
  EXPECT_NE(replaced->at(1), tuple->at(1));
  // Both tuples print alike, but int64 in place of int32 makes another tuple type. They are
  // unequal, and their order comes from the runtime ids of the two types.
  auto other = ValueTuple::make({ValueInt64::make(1), vectorOf(TypeInt32::Instance())});
  EXPECT_FALSE(tuple->equal(other));
  EXPECT_EQ(tuple->compare(other), tuple->type()->runtimeId.compare(other->type()->runtimeId));
  auto empty = ValueTuple::cast(Value::create(TypeTuple::make(std::vector<std::shared_ptr<Type>>{})));
  EXPECT_EQ(empty->representation(), "()");
  EXPECT_EQ(empty->hash(), 0u);
  // Plain elements of a tuple are described without their types, while an any names the type of
  // what it wraps. The first fourteen characters already show both: a bare 1, then 2:int32
  // followed by the start of any.
  auto anyTuple = ValueTuple::make({i32(1), ValueAny::make(i32(2))});
  EXPECT_EQ(anyTuple->description().substr(0, 14), "(1, 2:int32:an");
  expectErrorIn([] { ValueTuple::make({i32(1), nullptr}); }, C, 0, "make");
}

// ---- vectors -----------------------------------------------------------------

TEST(Vector, StoreChoice) {
  EXPECT_TRUE(vectorOf(TypeInt32::Instance(), true)->isPackSized());
  // Asking for packing is not an error when the element type has no fixed size: the vector falls
  // back to the generic store and works as usual.
  EXPECT_FALSE(vectorOf(TypeString::Instance(), true)->isPackSized());
  EXPECT_FALSE(vectorOf(TypeInt32::Instance(), false)->isPackSized());
  // An element that encodes in no byte cannot be packed.
  auto empty = structure("E1", [](TypeStructureDescriptor &) {});
  auto vector = vectorOf(empty, true);
  EXPECT_FALSE(vector->isPackSized());
  // Elements that take no bytes must still be counted. A size worked out from a byte count could
  // not tell three of them from none.
  vector->resize(3);
  EXPECT_EQ(vector->size(), 3u);
}

TEST(Vector, ChecksAndTheirOrder) {
  // Both stores go through the same calls and must give the same errors and texts, so callers need
  // not know which one they have.
  for (bool pack : {false, true}) {
    auto vector = vectorOf(TypeInt32::Instance(), pack);
    expectErrorIn([&] { vector->at(0); }, C, -2, "at");
    expectErrorIn([&] { vector->set(0, i32(1)); }, C, -2, "set");
    expectErrorIn([&] { vector->pop(0); }, C, -2, "pop");
    expectErrorIn([&] { vector->exchange(0, 0); }, C, -2, "exchange");
    expectErrorIn([&] { vector->append(nullptr); }, C, 0, "append");
    expectErrorIn([&] { vector->append(str("x")); }, T, 110, "append", "Tavik.ValueVector");
    // An insert index may equal the size, which appends. The three inserts build [1], then [1, 3],
    // then [1, 2, 3]; index 4 is refused afterwards because it is one beyond the size of 3.
    vector->insert(0, i32(1));
    vector->insert(1, i32(3));
    vector->insert(1, i32(2));
    expectErrorIn([&] { vector->insert(4, i32(1)); }, C, -2, "insert");
    EXPECT_EQ(vector->representation(), "[1, 2, 3]");
    // The error names index as its context, not remove, because remove first looks the value up
    // with index and the null check happens there. An absent value is reported by remove itself.
    expectErrorIn([&] { vector->remove(nullptr); }, C, 0, "index");
    expectErrorIn([&] { vector->remove(i32(9)); }, C, 20, "remove");
    vector->remove(i32(2));
    vector->exchange(0, 1);
    EXPECT_EQ(vector->representation(), "[3, 1]");
    EXPECT_EQ(vector->count(i32(3)), 1u);
    EXPECT_EQ(vector->description(), "[3, 1]:vector<int32>");
    // The source and the target are the same vector, so the elements to copy must be fixed before
    // appending starts. A loop that watched the growing size would not end, and [3, 1] must become
    // exactly [3, 1, 3, 1].
    vector->extend(vector);
    EXPECT_EQ(vector->representation(), "[3, 1, 3, 1]");
    EXPECT_EQ(*vector->index(i32(1)), 1u);
    EXPECT_EQ(vector->pop(0)->representation(), "3");
    EXPECT_EQ(vector->back()->representation(), "1");
  }
}

TEST(Vector, SharingOfStoredElements) {
  auto generic = vectorOf(TypeInt32::Instance());
  auto packed = vectorOf(TypeInt32::Instance(), true);
  generic->append(i32(4));
  packed->append(i32(4));
  // The generic store keeps the value objects and hands out the stored one, while the packed store
  // keeps encoded bytes and builds a new object for each read. Code that compares pointers or
  // changes what at returned must not assume either.
  EXPECT_EQ(generic->at(0), generic->at(0));
  EXPECT_NE(packed->at(0), packed->at(0));
  EXPECT_TRUE(packed->at(0)->equal(packed->at(0)));
  // Growing from one to three adds two slots, and for int32 both share a single default object.
  // For structures, which can be changed in place, each slot must get its own, or a change at
  // index 0 would show at index 1 as well.
  generic->resize(3);
  EXPECT_EQ(generic->at(1), generic->at(2));
  auto s = structure("S2", [](TypeStructureDescriptor &d) { d.addField("x", TypeString::Instance(), ""); });
  auto structs = vectorOf(s);
  structs->resize(2);
  EXPECT_NE(structs->at(0), structs->at(1));
  // A copy of a vector copies elements that can change, and it keeps the kind of store, as the
  // last check shows for the packed vector.
  auto copy = structs->copy();
  EXPECT_NE(copy->at(0), structs->at(0));
  EXPECT_TRUE(copy->equal(structs));
  EXPECT_TRUE(packed->copy()->isPackSized());
}

// The plain-number path must do what append and at through value objects do,
// in every store and codec, refusals included.
template <class V, class N>
void expectPlainNumbersMatchValues(const std::shared_ptr<Type> &element, const std::vector<N> &numbers) {
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    auto codec = Codec::check(name);
    for (bool pack : {false, true}) {
      SCOPED_TRACE(std::string(name) + (pack ? " packed " : " generic ") + element->representation());
      auto plain = vectorOf(element, pack, codec);
      auto objects = vectorOf(element, pack, codec);
      plain->appendNumbers(numbers.data(), numbers.size());
      for (N number : numbers)
        objects->append(V::make(number));
      EXPECT_EQ(plain->isPackSized(), objects->isPackSized());
      EXPECT_TRUE(plain->equal(objects));
      EXPECT_EQ(ValueEncoder::encode(plain, codec), ValueEncoder::encode(objects, codec));
      std::vector<N> back(numbers.size());
      plain->readNumbers(0, back.size(), back.data());
      // Comparing the bytes is stricter than comparing the numbers: it also tells -0.0 from 0.0,
      // which the operator == calls equal.
      EXPECT_EQ(std::memcmp(back.data(), numbers.data(), numbers.size() * sizeof(N)), 0);
      std::vector<N> middle(2);
      plain->readNumbers(1, 2, middle.data());
      EXPECT_EQ(std::memcmp(middle.data(), numbers.data() + 1, 2 * sizeof(N)), 0);
      // Reading nothing from just past the last element is allowed; only a read that needs an
      // element out of range fails.
      plain->readNumbers(numbers.size(), 0, middle.data());
      // Past the end: the error at gives for the first index out of range.
      const Error atEnd = TestSupport::thrown([&] { objects->at(numbers.size()); });
      // A read of size numbers from index 1 runs one past the end. With four numbers it copies
      // indices 1 to 3 into places 0 to 2 and then fails at index 4, with the message that at
      // gives for 4. So the place size - 2 must hold the last number even though the call threw.
      const Error readPast = TestSupport::thrown([&] { plain->readNumbers(1, numbers.size(), back.data()); });
      EXPECT_EQ(readPast.message, atEnd.message);
      EXPECT_EQ(back[numbers.size() - 2], numbers.back());
      // The start is the largest 64-bit index, and start plus count wraps round to 0. A range
      // check on that sum alone would let the read through; the error must be the one at gives for
      // this index.
      const Error readFar = TestSupport::thrown([&] { plain->readNumbers(~uint64_t(0), 1, back.data()); });
      EXPECT_EQ(readFar.message, TestSupport::thrown([&] { objects->at(~uint64_t(0)); }).message);
      // Another kind: the errors of append and of the cast, nothing appended.
      auto strings = vectorOf(TypeString::Instance(), pack, codec);
      // One string is stored so that the read further down has an element of the wrong kind to
      // meet; on an empty vector it could run into an index error instead.
      strings->append(str("x"));
      const Error append = TestSupport::thrown([&] { strings->append(V::make(numbers[0])); });
      // The bulk append must raise the same message as appending one value object, and the size
      // check after it shows that nothing was stored before the refusal.
      EXPECT_EQ(TestSupport::thrown([&] { strings->appendNumbers(numbers.data(), 1); }).message,
                append.message);
      EXPECT_EQ(strings->size(), 1u);
      const Error cast = TestSupport::thrown([&] { V::cast(strings->at(0)); });
      EXPECT_EQ(TestSupport::thrown([&] { strings->readNumbers(0, 1, back.data()); }).message, cast.message);
      auto doubles = vectorOf(TypeDouble::Instance(), pack, codec);
      // When N is double the vector would rightly accept the numbers, so the mismatch between two
      // numeric kinds can be tried for the other types alone.
      if constexpr (!std::is_same_v<N, double>) {
        const Error other = TestSupport::thrown([&] { doubles->append(V::make(numbers[0])); });
        EXPECT_EQ(TestSupport::thrown([&] { doubles->appendNumbers(numbers.data(), 1); }).message,
                  other.message);
        EXPECT_TRUE(doubles->empty());
      }
    }
  }
}

// The lists hold values that a careless conversion would damage: a negative zero, the largest
// int32, 1 << 40, which does not fit in 32 bits, and the largest uint8 and uint16.
TEST(Vector, PlainNumbersInBulkMatchValueObjects) {
  expectPlainNumbersMatchValues<ValueDouble, double>(TypeDouble::Instance(), {1.5, -0.0, 1e300, -2.25});
  expectPlainNumbersMatchValues<ValueFloat, float>(TypeFloat::Instance(), {0.5f, -3.0f, 7.0f});
  expectPlainNumbersMatchValues<ValueInt32, int32_t>(TypeInt32::Instance(), {1, -2, 2147483647, 9});
  expectPlainNumbersMatchValues<ValueUInt8, uint8_t>(TypeUInt8::Instance(), {0, 255, 7});
  expectPlainNumbersMatchValues<ValueInt64, int64_t>(TypeInt64::Instance(), {-1, 1LL << 40, 3});
  expectPlainNumbersMatchValues<ValueUInt16, uint16_t>(TypeUInt16::Instance(), {65535, 1, 2});
}

// Bytes that the codec refuses (a wrong token) give at's error at that
// element; the numbers before it are read.
TEST(Vector, PlainNumbersOfBytesTheCodecRefuses) {
  auto codec = Codec::check("StreamTokenBinary");
  auto vector = vectorOf(TypeDouble::Instance(), true, codec);
  const double numbers[] = {1.0, 2.0, 3.0};
  vector->appendNumbers(numbers, 3);
  // This is a reference to the bytes inside the vector's own store, not a copy, so the flip below
  // changes what the vector reads. The cast relies on the vector really being packed.
  auto &bytes = std::static_pointer_cast<ValueVectorStoreSized>(vector->store())->bytes();
  ASSERT_EQ(bytes.size(), 27u);
  // Twenty-seven bytes for three doubles make nine per element: one byte of token and eight of
  // data. Byte 9 is thus the token of the element at index 1, and flipping its bits makes that
  // element unreadable while its neighbours stay intact.
  bytes[9] ^= 0xff;
  const Error at = TestSupport::thrown([&] { vector->at(1); });
  double back[3] = {0, 0, 0};
  EXPECT_EQ(TestSupport::thrown([&] { vector->readNumbers(0, 3, back); }).message, at.message);
  // The first number was delivered before the error at index 1. Reading from index 2 works as
  // well, because elements of a fixed size are reached directly, without decoding the broken one.
  EXPECT_EQ(back[0], 1.0);
  vector->readNumbers(2, 1, back);
  EXPECT_EQ(back[0], 3.0);
}

TEST(Vector, PackedIndexComparesEncodings) {
  // The packed store finds a value by its encoded bytes, not by equal. So 0.0 skips the -0.0 at
  // index 0 and is found at 2, while NaN, unequal to itself as a number, is found at 1.
  auto vector = vectorOf(TypeFloat::Instance(), true);
  vector->append(ValueFloat::make(-0.0f));
  vector->append(ValueFloat::make(std::nanf("")));
  vector->append(ValueFloat::make(0.0f));
  EXPECT_EQ(*vector->index(ValueFloat::make(0.0f)), 2u);
  EXPECT_EQ(*vector->index(ValueFloat::make(std::nanf(""))), 1u);
}

TEST(Vector, OrderAndMixedStores) {
  auto a = vectorOf(TypeInt32::Instance()), b = vectorOf(TypeInt32::Instance());
  a->append(i32(9));
  b->append(i32(1));
  b->append(i32(2));
  // Length decides first: [9] comes before [1, 2] although 9 is greater than 1.
  EXPECT_EQ(a->compare(b), 0);
  EXPECT_EQ(b->compare(a), 2);
  auto packed = vectorOf(TypeInt32::Instance(), true);
  // The two extends cross the stores in both directions, from generic into packed and from packed
  // into generic, and both must keep the order of the elements.
  packed->extend(b);
  a->extend(packed);
  EXPECT_EQ(a->representation(), "[9, 1, 2]");
  // Bytes of another codec are re-encoded, not appended as they stand.
  auto token = vectorOf(TypeInt32::Instance(), true, Codec::check("StreamTokenBinary"));
  token->extend(packed);
  // At this point token holds [1, 2] in the bytes of its own codec. Appended as they stand they
  // would be misread by the other codec, so the elements have to be decoded and encoded again to
  // give [1, 2, 1, 2].
  packed->extend(token);
  EXPECT_EQ(token->representation(), "[1, 2]");
  EXPECT_EQ(packed->representation(), "[1, 2, 1, 2]");
  expectErrorIn([&] { a->extend(vectorOf(TypeInt64::Instance())); }, T, 110, "extend");
  expectErrorIn([&] { a->extend(nullptr); }, C, 0, "extend");
  EXPECT_EQ(vectorOf(TypeInt32::Instance())->representation(), "[]");
  EXPECT_EQ(vectorOf(TypeInt32::Instance())->hash(), 0u);
}

// ---- a container never holds itself -------------------------------------------

TEST(Containment, ContainersRefuseThemselves) {
  const int64_t code = 21;
  auto vector = vectorOf(TypeAny::Instance());
  expectErrorIn([&] { vector->append(ValueAny::make(vector)); }, C, code, "append", "Tavik.ValueVector");
  auto inner = vectorOf(TypeAny::Instance());
  // The chain is one step longer here: vector holds inner, so inner may not take vector. A check
  // of direct containment alone would miss it and close a ring.
  vector->append(ValueAny::make(inner));
  expectErrorIn([&] { inner->append(ValueAny::make(vector)); }, C, code, "append");
  EXPECT_EQ(inner->size(), 0u);
  auto map = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeAny::Instance()));
  expectErrorIn([&] { map->set(i32(1), ValueAny::make(map)); }, C, code, "set", "Tavik.ValueMap");
  EXPECT_TRUE(map->empty());
  auto set = ValueSet::make(TypeSet::make(TypeAny::Instance()));
  expectErrorIn([&] { set->add(ValueAny::make(set)); }, C, code, "add", "Tavik.ValueSet");
  auto array = ValueXArray::make(TypeXArray::make(TypeAny::Instance()));
  // The expected context is insert, since append on this array goes through insert and the check
  // runs there.
  expectErrorIn([&] { array->append(ValueAny::make(array)); }, C, code, "insert", "Tavik.ValueXArray");
  auto other = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeAny::Instance()));
  // Here the receiver is hidden in the values of the map passed to update: other holds map under
  // key 1, so merging it would make map hold itself.
  other->set(i32(1), ValueAny::make(map));
  expectErrorIn([&] { map->update(other); }, C, code, "update");
  // Values of types that cannot hold the container pass untouched.
  auto numbers = vectorOf(TypeVector::make(TypeInt32::Instance()));
  numbers->append(vectorOf(TypeInt32::Instance()));
  EXPECT_EQ(numbers->size(), 1u);
}

TEST(Containment, BoxesRefuseToWrapWhatHoldsThem) {
  const int64_t code = 21;
  auto box = ValueAny::make(nullptr);
  auto vector = vectorOf(TypeAny::Instance());
  // The vector stores this very box, not a copy of it, so wrapping the vector afterwards would
  // close a ring from the box's side. The refusal must leave the box nil.
  vector->append(box);
  expectErrorIn([&] { box->wrap(vector); }, C, code, "wrap", "Tavik.ValueAny");
  EXPECT_TRUE(box->isNil());
  expectErrorIn([&] { box->wrap(box); }, C, code, "wrap", "Tavik.ValueAny");
  box->wrap(i32(5)); // an unrelated value still goes in
  EXPECT_FALSE(box->isNil());
}

// The check walks a value only when the container is held somewhere; an audit
// walks every value in full beside it and counts where the two disagree.

namespace {

std::shared_ptr<ValueAny> anyOf(std::shared_ptr<Value> value) { return ValueAny::make(std::move(value)); }

std::shared_ptr<TypeVector> anyVectorType() { return TypeVector::make(TypeAny::Instance()); }

std::shared_ptr<ValueVector> anyVector() { return vectorOf(TypeAny::Instance()); }

std::shared_ptr<TypeStructure> linkStructure() {
  // One shared type for all callers: structures made from separately built types would bring the
  // cost and the doubts of several type objects into every test.
  static const auto type =
      structure("Link", [](TypeStructureDescriptor &d) { d.addField("next", TypeAny::Instance(), ""); });
  return type;
}

// One way of storing a value into a container that holds any: the receiver
// it makes, and the store of an any box (or, for extend and update, of a
// container of the receiver's type holding the box) under its context.
struct ContainmentStore {
  // The context and the component are those the refusal must report. Each call of receiver makes a
  // new container, so one case cannot leave anything behind for the next.
  std::string context;
  std::string component;
  std::function<std::shared_ptr<Value>()> receiver;
  std::function<void(const std::shared_ptr<Value> &, const std::shared_ptr<ValueAny> &)> store;
};

std::vector<ContainmentStore> containmentStores() {
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeAny::Instance());
  auto optionalType = TypeOptional::make(TypeAny::Instance());
  auto variantType = TypeVariant::make({TypeInt32::Instance(), TypeAny::Instance()});
  auto tupleType = TypeTuple::make({TypeInt32::Instance(), TypeAny::Instance()});
  auto arrayType = TypeXArray::make(TypeAny::Instance());
  auto setType = TypeSet::make(TypeAny::Instance());
  auto vector = [] { return std::static_pointer_cast<Value>(anyVector()); };
  // Used by set and insert, which address an element by its index: set at 0 needs an element to
  // replace, and insert at 1 needs a size of at least one.
  auto filled = [] {
    auto v = anyVector();
    v->append(anyOf(nullptr));
    return std::static_pointer_cast<Value>(v);
  };
  auto map = [=] { return std::static_pointer_cast<Value>(ValueMap::make(mapType)); };
  auto array = [=] { return std::static_pointer_cast<Value>(ValueXArray::make(arrayType)); };
  return {
      {"append", "Tavik.ValueVector", vector, [](auto &r, auto &v) { ValueVector::cast(r)->append(v); }},
      {"set", "Tavik.ValueVector", filled, [](auto &r, auto &v) { ValueVector::cast(r)->set(0, v); }},
      {"insert", "Tavik.ValueVector", filled, [](auto &r, auto &v) { ValueVector::cast(r)->insert(1, v); }},
      {"extend", "Tavik.ValueVector", vector,
       [](auto &r, auto &v) {
         // extend takes a whole vector, so the box goes into a second one first. The receiver then
         // meets the value one level deeper than with append.
         auto other = anyVector();
         other->append(v);
         ValueVector::cast(r)->extend(other);
       }},
      {"set", "Tavik.ValueMap", map, [](auto &r, auto &v) { ValueMap::cast(r)->set(i32(1), v); }},
      {"setDefault", "Tavik.ValueMap", map,
       [](auto &r, auto &v) { ValueMap::cast(r)->setDefault(i32(1), v); }},
      {"update", "Tavik.ValueMap", map,
       [=](auto &r, auto &v) {
         auto other = ValueMap::make(mapType);
         other->set(i32(2), v);
         ValueMap::cast(r)->update(other);
       }},
      {"updateKeys", "Tavik.ValueMap",
       [=] {
         // updateKeys replaces the values of keys already present and ignores the others. Without
         // key 2 in the receiver nothing would be stored and nothing refused.
         auto m = ValueMap::make(mapType);
         m->set(i32(2), anyOf(nullptr));
         return std::static_pointer_cast<Value>(m);
       },
       [=](auto &r, auto &v) {
         auto other = ValueMap::make(mapType);
         other->set(i32(2), v);
         ValueMap::cast(r)->updateKeys(other);
       }},
      {"add", "Tavik.ValueSet", [=] { return std::static_pointer_cast<Value>(ValueSet::make(setType)); },
       [](auto &r, auto &v) { ValueSet::cast(r)->add(v); }},
      {"insert", "Tavik.ValueXArray", array, [](auto &r, auto &v) { ValueXArray::cast(r)->append(v); }},
      {"set", "Tavik.ValueXArray", array,
       [](auto &r, auto &v) { ValueXArray::cast(r)->set(UUId::Invalid(), v); }},
      {"wrap", "Tavik.ValueAny", [] { return std::static_pointer_cast<Value>(anyOf(nullptr)); },
       [](auto &r, auto &v) { ValueAny::cast(r)->wrap(v); }},
      {"wrap", "Tavik.ValueOptional",
       [=] { return std::static_pointer_cast<Value>(ValueOptional::make(optionalType)); },
       [](auto &r, auto &v) { ValueOptional::cast(r)->wrap(v); }},
      {"wrap", "Tavik.ValueVariant",
       [=] { return std::static_pointer_cast<Value>(ValueVariant::make(variantType, i32(0))); },
       [](auto &r, auto &v) { ValueVariant::cast(r)->wrap(v); }},
      {"set", "Tavik.ValueTuple",
       [=] {
         // The any is the second element and is the one that set(1, ...) replaces; the int32 in
         // front has a type that could not take the box.
         return std::static_pointer_cast<Value>(ValueTuple::make(tupleType, {i32(0), anyOf(nullptr)}));
       },
       [](auto &r, auto &v) { ValueTuple::cast(r)->set(1, v); }},
      {"set", "Tavik.ValueStructure",
       [] { return std::static_pointer_cast<Value>(ValueStructure::make(linkStructure())); },
       [](auto &r, auto &v) { ValueStructure::cast(r)->set("next", v); }},
  };
}

// Shapes of values that hold a target: directly, through a subvalue that two
// parents share, and at the bottom of a diamond whose every level holds the
// level below twice.
std::shared_ptr<ValueAny> holding(const std::shared_ptr<Value> &target, int shape) {
  switch (shape) {
  case 0: return anyOf(target);
  case 1: {
    // One vector around the target is reached along two paths, through a structure and through a
    // map, so the walk meets the same subvalue twice and must still answer correctly both times.
    auto shared = anyVector();
    shared->append(anyOf(target));
    auto left = ValueStructure::make(linkStructure());
    left->set("next", anyOf(shared));
    auto right = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeAny::Instance()));
    right->set(i32(1), anyOf(shared));
    auto both = anyVector();
    both->append(anyOf(left));
    both->append(anyOf(right));
    return anyOf(both);
  }
  default: {
    // Twelve levels that each hold the one below twice give 2^12 = 4096 paths down to the target,
    // with only one vector per level. A walk that followed every path would repeat its work, while
    // one that remembers what it has seen stays short.
    std::shared_ptr<Value> level = anyOf(target);
    for (int i = 0; i < 12; ++i) {
      auto next = anyVector();
      next->append(anyOf(level));
      next->append(anyOf(level));
      level = next;
    }
    return anyOf(level);
  }
  }
}

// The same shapes around a value that does not hold the target.
std::shared_ptr<ValueAny> notHolding(int shape) { return holding(anyVector(), shape); }

} // namespace

TEST(Containment, EveryStoreRefusesWhatHoldsTheReceiverAndKeepsIt) {
  // The first pass relies on the marks that say whether a container is held; the second has an
  // audit beside it that walks in full. Running both shows that the audit itself is not what makes
  // the refusals work.
  for (bool audited : {false, true}) {
    std::optional<ValueContainment::Audit> audit;
    if (audited)
      audit.emplace();
    for (const auto &store : containmentStores()) {
      for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(store.component + " " + store.context + " shape " + std::to_string(shape) +
                     (audited ? ", audited" : ""));
        auto receiver = store.receiver();
        // The text of the receiver is taken before the attempt, so the comparison after the
        // refusal can show that the failed store changed nothing.
        const std::string before = receiver->representation();
        expectErrorIn([&] { store.store(receiver, holding(receiver, shape)); }, C, 21, store.context,
                      store.component);
        EXPECT_EQ(receiver->representation(), before);
        // A receiver that something holds is walked, and the same shapes
        // without it pass.
        auto holder = anyVector();
        // Once holder contains the receiver, the check may no longer skip the walk. The store that
        // follows passes a value without the receiver in it, so this also shows that walking does
        // not refuse too much.
        holder->append(anyOf(receiver));
        store.store(receiver, notHolding(shape));
        // A box that the receiver keeps cannot take the receiver back. A set
        // keeps a copy of what it is given, and setDefault keeps what it has.
        auto box = anyOf(nullptr);
        // After this store the receiver holds the box itself, and holder holds the receiver, so
        // wrapping holder would close a ring through the box. With setDefault, key 1 is already
        // taken by the store just above, so the box is not kept and may wrap holder.
        store.store(receiver, box);
        if (store.context == "add" || store.context == "setDefault")
          box->wrap(holder);
        else
          expectErrorIn([&] { box->wrap(holder); }, C, 21, "wrap", "Tavik.ValueAny");
      }
    }
    if (audit) {
      // At least one walk must have taken place, or the audited pass would have compared nothing
      // and zero mismatches would mean little.
      EXPECT_GT(audit->walks(), 0u);
      EXPECT_EQ(audit->mismatches(), 0u);
    }
  }
}

TEST(Containment, ContainersNobodyHoldsAreNotWalked) {
  ValueContainment::Audit audit;
  // Chains built bottom up store into a new container at every level.
  std::shared_ptr<Value> chain = anyVector();
  // Each round stores twice, once into a new structure and once into a new vector. Neither
  // receiver is held by anything yet, so 200 rounds make 400 checks and no walk. Walking on each
  // store instead would cost more with every level of the chain.
  for (int i = 0; i < 200; ++i) {
    auto next = ValueStructure::make(linkStructure());
    next->set("next", anyOf(chain));
    auto vector = anyVector();
    vector->append(anyOf(next));
    chain = vector;
  }
  EXPECT_EQ(audit.walks(), 0u);
  EXPECT_EQ(audit.checks(), 400u);
  EXPECT_EQ(audit.mismatches(), 0u);
  // Once held, the receiver is walked: the chain holds its bottom, which
  // refuses it.
  auto top = anyVector();
  // This store makes chain a held container without causing a walk, as top itself is held nowhere.
  // The append below therefore accounts for the single walk counted.
  top->append(anyOf(chain));
  expectErrorIn([&] { ValueVector::cast(chain)->append(anyOf(top)); }, C, 21, "append");
  EXPECT_EQ(audit.walks(), 1u);
  EXPECT_EQ(audit.mismatches(), 0u);
}

namespace {

// A container that holds an empty vector<any>, and the way back to that
// vector: each kind that holds values, with the vector at its first place.
struct ContainmentHolder {
  // wrap builds the container around the vector given to it, and inner fetches the vector that the
  // container really holds. The two can differ: a set stores a copy, and a copied or decoded
  // container has a vector of its own, so the tests must ask inner.
  std::string name;
  std::function<std::shared_ptr<Value>(const std::shared_ptr<Value> &)> wrap;
  std::function<std::shared_ptr<ValueVector>(const std::shared_ptr<Value> &)> inner;
};

std::vector<ContainmentHolder> containmentHolders() {
  auto inner = anyVectorType();
  auto innerStructure = structure("Holder", [&](TypeStructureDescriptor &d) { d.addField("v", inner, ""); });
  auto mapType = TypeMap::make(TypeInt32::Instance(), inner);
  auto keyMapType = TypeMap::make(inner, TypeInt32::Instance());
  auto setType = TypeSet::make(inner);
  auto arrayType = TypeXArray::make(inner);
  auto optionalType = TypeOptional::make(inner);
  auto tupleType = TypeTuple::make({TypeInt32::Instance(), inner});
  auto variantType = TypeVariant::make({TypeInt32::Instance(), inner});
  auto vectorType = TypeVector::make(inner);
  // Map keys and set elements are handed out as const. The tests need to append to the vector they
  // get back, so the const is removed here, once for all kinds.
  auto cast = [](const std::shared_ptr<Value const> &v) {
    return ValueVector::cast(std::const_pointer_cast<Value>(v));
  };
  return {
      {"vector",
       [=](auto &v) {
         auto o = ValueVector::make(vectorType, false, StreamBinaryCodec::Instance());
         o->append(v);
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueVector::cast(o)->at(0)); }},
      {"map value",
       [=](auto &v) {
         auto o = ValueMap::make(mapType);
         o->set(i32(1), v);
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueMap::cast(o)->at(i32(1))); }},
      {"map key",
       [=](auto &v) {
         auto o = ValueMap::make(keyMapType);
         o->set(v, i32(1));
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueMap::cast(o)->min()); }},
      {"set",
       [=](auto &v) {
         auto o = ValueSet::make(setType);
         o->add(v);
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueSet::cast(o)->min()); }},
      {"xarray",
       [=](auto &v) {
         auto o = ValueXArray::make(arrayType);
         o->append(v);
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueXArray::cast(o)->at(uint64_t(0))); }},
      {"optional",
       [=](auto &v) { return std::static_pointer_cast<Value>(ValueOptional::make(optionalType, v)); },
       [=](auto &o) { return cast(ValueOptional::cast(o)->unwrap()); }},
      {"tuple",
       [=](auto &v) {
         return std::static_pointer_cast<Value>(ValueTuple::make(tupleType, {i32(0), v}));
       },
       [=](auto &o) { return cast(ValueTuple::cast(o)->at(1)); }},
      {"variant",
       [=](auto &v) { return std::static_pointer_cast<Value>(ValueVariant::make(variantType, v)); },
       [=](auto &o) { return cast(ValueVariant::cast(o)->unwrap()); }},
      {"any", [=](auto &v) { return std::static_pointer_cast<Value>(anyOf(v)); },
       [=](auto &o) { return cast(ValueAny::cast(o)->unwrap()); }},
      {"structure",
       [=](auto &v) {
         auto o = ValueStructure::make(innerStructure);
         o->set("v", v);
         return std::static_pointer_cast<Value>(o);
       },
       [=](auto &o) { return cast(ValueStructure::cast(o)->at("v")); }},
  };
}

} // namespace

// Containers that come out of a copy, a decoder or a default hold their
// values without the checked stores: those values are marked all the same.
TEST(Containment, ValuesHeldWithoutACheckedStoreAreMarked) {
  using Remake = std::function<std::shared_ptr<Value>(const std::shared_ptr<Value> &)>;
  // Each remake turns a container into one of the same content that came about differently. With
  // the six decodings added by the loop below, three codecs times packed or not, there are eight.
  std::vector<std::pair<std::string, Remake>> remakes = {
      {"as built", [](auto &v) { return v; }},
      {"copy", [](auto &v) { return Value::copy(v); }},
  };
  for (const char *codec : {"StreamBinary", "StreamRaw", "StreamTokenBinary"})
    for (bool pack : {false, true})
      remakes.emplace_back(std::string("decoded ") + codec + (pack ? " packed" : ""), [=](auto &v) {
        auto c = Codec::check(codec);
        return ValueDecoder::decode(ValueEncoder::encode(v, c), c, v->type(), Definitions::make(), pack);
      });
  // Defaults: the fields of a new structure, the slots a vector grows by.
  auto fieldType =
      structure("Defaults", [](TypeStructureDescriptor &d) { d.addField("v", anyVectorType(), ""); });
  // The element type is itself a vector<any>, so growing this vector puts new empty vectors into
  // its slots without any call of append or set.
  auto grownType = TypeVector::make(anyVectorType());
  using Made = std::pair<std::shared_ptr<Value>, std::shared_ptr<ValueVector>>;
  std::vector<std::pair<std::string, std::function<Made()>>> cases = {
      {"structure default",
       [=] {
         auto made = Value::create(fieldType);
         return Made{made, ValueVector::cast(ValueStructure::cast(made)->at("v"))};
       }},
      {"resize",
       [=] {
         auto grown = ValueVector::make(grownType, false, StreamBinaryCodec::Instance());
         grown->resize(2);
         return Made{grown, ValueVector::cast(grown->at(1))};
       }},
  };
  // Ten kinds of container times eight remakes make eighty cases, next to the two for defaults.
  // The remake is captured by a new name of its own, because names from a structured binding
  // cannot be captured directly before C++20.
  for (const auto &holder : containmentHolders())
    for (const auto &[how, remake] : remakes)
      cases.emplace_back(holder.name + ", " + how, [holder, remake = remake] {
        auto root = remake(holder.wrap(anyVector()));
        return Made{root, holder.inner(root)};
      });
  // Without an audit the marks alone decide; with one, it finds no check
  // where they would have decided wrong.
  for (bool audited : {false, true}) {
    for (const auto &[name, make] : cases) {
      SCOPED_TRACE(name + (audited ? ", audited" : ""));
      std::optional<ValueContainment::Audit> audit;
      if (audited)
        audit.emplace();
      auto [root, inner] = make();
      // The root holds inner, so the append must be refused. If inner had come out of a copy, a
      // decoder or a default without its mark, the check would take it for unheld, skip the walk
      // and let the ring close.
      expectErrorIn([&, root = root, inner = inner] { inner->append(anyOf(root)); }, C, 21, "append",
                    "Tavik.ValueVector");
      EXPECT_TRUE(inner->empty());
      if (audit) {
        EXPECT_EQ(audit->mismatches(), 0u);
      }
    }
  }
}

// Values shared between threads are marked by each thread that stores them;
// the marks stay sound there too.
TEST(Containment, ThreadsStoringOneSharedValue) {
  // The one value that all threads use; everything else is made inside the loop of one thread.
  // Storing it marks it as held, so that mark is what the threads may write at the same time.
  auto shared = anyVector();
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto mine = anyVector();
        mine->append(anyOf(shared));
        auto top = anyVector();
        top->append(anyOf(mine));
        try {
          // top holds mine, so mine must refuse it in each round of each thread: 4 * 200 = 800
          // refusals. A lost mark would lower the count, and an error with another code is not
          // counted.
          mine->append(anyOf(top));
        } catch (const Error &error) {
          refused += error.code == 21 ? 1 : 0;
        }
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(refused.load(), 800);
  EXPECT_TRUE(shared->isHeld());
  // The mark is for values that can hold others. A number cannot be part of a ring, so it stays
  // unmarked even when a box wraps it.
  EXPECT_FALSE(ValueInt32::make(1)->isHeld());
  auto box = anyOf(nullptr);
  box->wrap(i32(1));
  EXPECT_FALSE(box->unwrap()->isHeld());
}

// ---- deep values ----------------------------------------------------------------

namespace {

// Deep enough to expose recursion: a stack of 1 << 20 bytes shared by 100000 levels leaves about
// ten bytes per level, less than any call frame needs.
const int64_t DeepLevels = 100000;

// Chains of DeepLevels levels, each level a new container holding the one
// below: through each kind that holds values.
std::vector<std::pair<std::string, std::function<std::shared_ptr<Value>()>>> deepChains() {
  // Turns a function that adds one level into a function that builds the whole chain. Nothing is
  // built until that result is called, so a test can choose the thread and the stack on which the
  // building happens.
  auto chain = [](auto next) {
    return [next] {
      std::shared_ptr<Value> last = anyVector();
      // The empty vector at the bottom counts as the first level, so the loop adds the other
      // 99999. The value is moved into its box, which leaves the chain with no owner but the level
      // above it, and dropping the top then releases all levels.
      for (int64_t i = 1; i < DeepLevels; ++i)
        last = next(anyOf(std::move(last)));
      return last;
    };
  };
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeAny::Instance());
  auto setType = TypeSet::make(TypeAny::Instance());
  auto arrayType = TypeXArray::make(TypeAny::Instance());
  auto optionalType = TypeOptional::make(TypeAny::Instance());
  auto tupleType = TypeTuple::make({TypeAny::Instance()});
  auto variantType = TypeVariant::make({TypeInt32::Instance(), TypeAny::Instance()});
  using Make = std::function<std::shared_ptr<Value>(std::shared_ptr<ValueAny>)>;
  std::vector<std::pair<std::string, Make>> levels = {
      {"vector",
       [](auto box) {
         auto v = anyVector();
         v->append(box);
         return v;
       }},
      {"structure",
       [](auto box) {
         auto s = ValueStructure::make(linkStructure());
         s->set("next", box);
         return s;
       }},
      {"map",
       [=](auto box) {
         auto m = ValueMap::make(mapType);
         m->set(i32(0), box);
         return m;
       }},
      {"set",
       [=](auto box) {
         auto s = ValueSet::make(setType);
         s->add(box);
         return s;
       }},
      {"xarray",
       [=](auto box) {
         auto a = ValueXArray::make(arrayType);
         a->append(box);
         return a;
       }},
      {"optional", [=](auto box) { return ValueOptional::make(optionalType, box); }},
      {"tuple", [=](auto box) { return ValueTuple::make(tupleType, {box}); }},
      {"variant", [=](auto box) { return ValueVariant::make(variantType, box); }},
      {"any", [](auto box) { return box; }},
  };
  std::vector<std::pair<std::string, std::function<std::shared_ptr<Value>()>>> chains;
  // In the row for any, the level function returns the box it is given, so that chain consists of
  // boxes inside boxes with no other container between them.
  for (auto &[name, make] : levels)
    chains.emplace_back(name, chain(make));
  return chains;
}

} // namespace

TEST(DeepValues, ChainsOfEveryKindAreBuiltAndDestroyed) {
  for (const auto &[name, build] : deepChains()) {
    SCOPED_TRACE(name);
    auto value = build();
    EXPECT_TRUE(ValueContainment::holdsValues(value->code()));
    // The explicit reset destroys the chain here, inside the trace, so a failure in the
    // destruction is tied to the kind being tried.
    value.reset();
  }
}

TEST(DeepValues, ChainsAreDestroyedUnderASmallStack) {
  for (const auto &[name, build] : deepChains()) {
    SCOPED_TRACE(name);
    bool built = false;
    // Both the building and the destruction run on the small stack, as value goes out of scope
    // inside the lambda. The flag carries the result out, so the expectation is made on the normal
    // thread.
    runWithStack(1 << 20, [&, build = build] {
      auto value = build();
      built = value != nullptr;
    });
    EXPECT_TRUE(built);
  }
  // A value built here and dropped there, and a diamond dropped there: each
  // shared level is destroyed once, by its last owner.
  auto deep = deepChains().front().second();
  std::shared_ptr<Value> diamond = anyVector();
  // Each of the 100000 levels holds the one below twice, so the number of paths doubles with each
  // level. Destruction must follow the owner counts and release a level with its last owner;
  // visiting it once per path would not end.
  for (int64_t i = 0; i < DeepLevels; ++i) {
    auto next = anyVector();
    next->append(anyOf(diamond));
    next->append(anyOf(diamond));
    diamond = next;
  }
  runWithStack(1 << 20, [&] {
    // The values were built on the normal stack and lose their last owner here, so it is the
    // destruction alone that must cope with the small one.
    deep.reset();
    diamond.reset();
  });
  EXPECT_EQ(deep, nullptr);
  EXPECT_EQ(diamond, nullptr);
}

// ---- position-addressed arrays -------------------------------------------------

TEST(XArray, PositionsAndVisibility) {
  auto array = ValueXArray::make(TypeXArray::make(TypeInt32::Instance()));
  // A new array is not quite empty: it lists the end marker, UUId::Invalid(), which append inserts
  // in front of. The marker counts neither in the size nor in the text as long as no value is set
  // there.
  EXPECT_EQ(array->positions(), std::vector<UUId>{UUId::Invalid()});
  EXPECT_EQ(array->size(), 0u);
  EXPECT_EQ(array->representation(), "[]");
  EXPECT_TRUE(array->hasPosition(UUId::Invalid()));
  UUId p = array->append(i32(1));
  EXPECT_EQ(array->positions()[0], p);
  // With nothing to append there is no first position to return, so extend gives the end marker.
  EXPECT_EQ(array->extend(vectorOf(TypeInt32::Instance())), UUId::Invalid());
  // The context tells the path: an unknown place to insert before is found by insertPosition,
  // which insert calls, while a position that is already listed, in the next line, is refused by
  // insert itself.
  expectErrorIn([&] { array->insert(pos(9), i32(2)); }, C, 30, "insertPosition");
  expectErrorIn([&] { array->insert(UUId::Invalid(), i32(2), p); }, C, 31, "insert");
  expectErrorIn([&] { array->insertPosition(p, UUId::Invalid()); }, C, 31, "insertPosition");
  // The end marker is listed, yet it cannot be disabled and is reported as not found. Without it
  // there would be no place for append to insert in front of.
  expectErrorIn([&] { array->disablePosition(UUId::Invalid()); }, C, 30, "disablePosition");
  expectErrorIn([&] { array->disablePosition(pos(9)); }, C, 30, "disablePosition");
  EXPECT_EQ(array->positions().size(), 2u);
  UUId q = array->insert(p, i32(0), pos(7));
  EXPECT_EQ(array->representation(), "[0, 1]");
  // Disabling hides a position and drops its value but keeps its place in the order: index still
  // gives 0, while at gives null and the size falls to 1.
  array->disablePosition(q);
  EXPECT_EQ(array->at(q), nullptr);
  EXPECT_TRUE(array->isDisabled(q));
  EXPECT_EQ(*array->index(q), 0u);
  EXPECT_EQ(array->size(), 1u);
  auto before = array->copy();
  // A value can be set on a disabled position. It can be read by its position but stays out of the
  // size and the items, yet it does count for equal, which is why the copy taken before no longer
  // matches.
  array->set(q, i32(5));
  EXPECT_EQ(array->at(q)->representation(), "5");
  EXPECT_EQ(array->size(), 1u);
  EXPECT_FALSE(array->equal(before));
  // remove takes the value and leaves the position listed and enabled, so setting it again brings
  // it back into view. That differs from disabling, after which a new value stays hidden.
  array->remove(p);
  EXPECT_EQ(array->at(p), nullptr);
  array->set(p, i32(6));
  // The end marker can carry a value too, and it then appears last. The disabled q still holds 5,
  // but the text shows just 6 and 8.
  array->set(UUId::Invalid(), i32(8));
  EXPECT_EQ(array->representation(), "[6, 8]");
  expectErrorIn([&] { array->at(uint64_t(2)); }, C, -2, "at");
  EXPECT_EQ(array->hash(), array->toVector()->hash());
  EXPECT_EQ(*array->positionOf(i32(8)), UUId::Invalid());
}

TEST(XArray, EqualityFollowsPositions) {
  auto type = TypeXArray::make(TypeInt32::Instance());
  auto a = ValueXArray::make(type), b = ValueXArray::make(type);
  a->insert(UUId::Invalid(), i32(1), pos(1));
  b->insert(UUId::Invalid(), i32(1), pos(1));
  EXPECT_TRUE(a->equal(b));
  a->insertPosition(UUId::Invalid(), pos(2));
  b->insertPosition(UUId::Invalid(), pos(2));
  // Both arrays list positions 1, 2 and the end marker and print as [3], but one holds the 3 at
  // position 1 and the other at position 2. Equality looks at positions, so they differ.
  a->set(pos(1), i32(3));
  b->remove(pos(1));
  b->set(pos(2), i32(3));
  EXPECT_FALSE(a->equal(b));
  auto vector = ValueVector::cast(Value::create(TypeVector::make(TypeInt32::Instance())));
  vector->append(i32(2));
  auto copy = ValueXArray::make(TypeXArray::make(TypeVector::make(TypeInt32::Instance())));
  copy->append(vector);
  auto copied = copy->copy();
  ValueVector::cast(copied->at(uint64_t(0)))->append(i32(3));
  EXPECT_EQ(vector->size(), 1u);
  // append stored the vector itself, and the memento hands out that same stored object, so a
  // change through the memento reaches vector. The copy above had its own element, so its append
  // left vector at size 1.
  ValueVector::cast(copy->memento().elements.begin()->second)->append(i32(4));
  EXPECT_EQ(vector->size(), 2u);
}

namespace {

// The position array as it was first written: a plain order walked for
// every lookup, with the same checks in the same order. The seeded test
// below runs random operations on both and wants the same answers, errors
// and states.
struct LinearXArray {
  // The order starts with the end marker alone, as in a new array, and the marker is never taken
  // out, so there is always a position to pick.
  std::vector<UUId> positions{UUId::Invalid()};
  std::set<UUId> disabled;
  std::map<UUId, std::shared_ptr<Value>> values;
  const std::string c = ValueXArray::Component;

  bool listed(const UUId &p) const {
    return std::find(positions.begin(), positions.end(), p) != positions.end();
  }
  void check(const std::string &context, const UUId &p) const {
    if (!listed(p))
      throw ContainerErrors::positionNotFound(c, context, p);
  }
  std::vector<std::pair<UUId, std::shared_ptr<Value>>> items() const {
    std::vector<std::pair<UUId, std::shared_ptr<Value>>> out;
    // Both tests are needed: set can store a value on a disabled position, which must stay hidden,
    // and a listed position need not have a value.
    for (const auto &p : positions)
      if (!disabled.count(p) && values.count(p))
        out.emplace_back(p, values.at(p));
    return out;
  }
  // Counts all listed positions, hidden and empty ones included, while position below counts the
  // visible ones alone. The two are therefore not inverses once a position has been disabled or
  // has lost its value.
  std::optional<uint64_t> index(const UUId &p) const {
    auto it = std::find(positions.begin(), positions.end(), p);
    if (it == positions.end())
      return std::nullopt;
    return static_cast<uint64_t>(it - positions.begin());
  }
  std::optional<UUId> position(uint64_t i) const {
    auto all = items();
    if (i >= all.size())
      return std::nullopt;
    return all[i].first;
  }
  // An unknown place to insert before is reported ahead of a position that is listed twice; with
  // both faults the first one wins. The array must agree on this order, since the test compares
  // the error texts.
  void insertPosition(const UUId &before, const UUId &p) {
    auto it = std::find(positions.begin(), positions.end(), before);
    if (it == positions.end())
      throw ContainerErrors::positionNotFound(c, "insertPosition", before);
    if (listed(p))
      throw ContainerErrors::positionAlreadyDefined(c, "insertPosition", p);
    positions.insert(it, p);
  }
  void disablePosition(const UUId &p) {
    if (!p.isValid())
      throw ContainerErrors::positionNotFound(c, "disablePosition", p);
    check("disablePosition", p);
    values.erase(p);
    disabled.insert(p);
  }
  // Here the duplicate is checked first and under the context insert. What remains, an unknown
  // place to insert before, is left to insertPosition, which reports it under its own name.
  void insert(const UUId &before, const std::shared_ptr<Value> &v, const UUId &p) {
    if (listed(p))
      throw ContainerErrors::positionAlreadyDefined(c, "insert", p);
    insertPosition(before, p);
    values[p] = v;
  }
  // Setting does not clear the disabled mark, so the value is kept but not shown.
  void set(const UUId &p, const std::shared_ptr<Value> &v) {
    check("set", p);
    values[p] = v;
  }
  void remove(const UUId &p) {
    check("remove", p);
    values.erase(p);
  }
  // A listed position without a value gives null; only a position that is not listed is an error.
  std::shared_ptr<Value> at(const UUId &p) const {
    check("at", p);
    auto it = values.find(p);
    return it == values.end() ? nullptr : it->second;
  }
};

// Turns both the answer and the error of an operation into text, so that one string comparison
// covers results, refusals and the exact message of a refusal.
std::string xarrayOutcome(const std::function<std::string()> &f) {
  try {
    return f();
  } catch (const Error &error) {
    return "error " + error.component + " " + std::to_string(error.code) + " " + error.message;
  }
}

std::string xarrayValueText(const std::shared_ptr<Value> &value) {
  return value ? value->representation() : "null";
}

// The order of two arrays of one type as their whole states order them: the
// positions, then the disabled ones, then the values by position.
int xarrayStateOrder(const ValueXArray &a, const ValueXArray &b) {
  const auto x = a.memento(), y = b.memento();
  if (x.positions != y.positions)
    return x.positions < y.positions ? 0 : 2;
  if (x.deletedPositions != y.deletedPositions)
    return x.deletedPositions < y.deletedPositions ? 0 : 2;
  if (x.elements.size() != y.elements.size())
    return x.elements.size() < y.elements.size() ? 0 : 2;
  for (auto i = x.elements.begin(), j = y.elements.begin(); i != x.elements.end(); ++i, ++j) {
    if (i->first != j->first)
      return i->first < j->first ? 0 : 2;
    // The first pair that does not compare equal settles the order. The sizes were found equal
    // above, so both iterators reach their ends together.
    if (const int order = i->second->compare(j->second); order != 1)
      return order;
  }
  return 1;
}

} // namespace

TEST(XArray, LookupsAnswerAsAWalkOfTheOrderWould) {
  auto type = TypeXArray::make(TypeInt32::Instance());
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The generator is seeded with the loop number, so a failing seed gives the same operations
    // when run again.
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto array = ValueXArray::make(type);
    auto previous = array->copy();
    LinearXArray model;
    // Numbers from 1 to 239 are handed out once each as new positions. The range from 250 to 254
    // is left apart for positions that this counter does not produce.
    uint8_t fresh = 1;
    // A listed position most of the time, else the end marker or one never listed.
    auto somePosition = [&]() -> UUId {
      // Out of ten draws on average one gives the end marker, one a number from 250 to 254 and
      // eight a position from the order, so most operations succeed and the refusals are still
      // visited often.
      const uint32_t roll = pick(10);
      if (roll == 0)
        return UUId::Invalid();
      if (roll == 1)
        return pos(static_cast<uint8_t>(250 + pick(5)));
      return model.positions[pick(static_cast<uint32_t>(model.positions.size()))];
    };
    // Mostly appends early, so that the order grows, then every kind of change.
    const int steps = 300 + static_cast<int>(seed) * 40;
    for (int step = 0; step < steps; ++step) {
      // The first sixty steps draw from 0 to 2, which only insert. After that fourteen operations
      // are possible, and 11 to 13 all fall to the default branch, the search for a value.
      const uint32_t op = step < 60 ? pick(3) : pick(14);
      const auto value = i32(static_cast<int32_t>(pick(7)));
      std::string got, want;
      switch (op) {
      case 0:
      case 1: { // append at a new position, or insert in front of any
        // Once the counter is used up, the position comes from somePosition and is mostly one
        // already listed, so late insertions exercise the refusal of duplicates.
        const UUId p = fresh < 240 ? pos(fresh++) : somePosition();
        const UUId before = op == 0 ? UUId::Invalid() : somePosition();
        got = xarrayOutcome([&] { return array->insert(before, value, p).uuidString(); });
        want = xarrayOutcome([&] {
          model.insert(before, value, p);
          return p.uuidString();
        });
        break;
      }
      case 2: {
        const UUId p = fresh < 240 ? pos(fresh++) : somePosition();
        const UUId before = somePosition();
        got = xarrayOutcome([&] {
          array->insertPosition(before, p);
          return std::string();
        });
        want = xarrayOutcome([&] {
          model.insertPosition(before, p);
          return std::string();
        });
        break;
      }
      case 3:
      case 4: {
        const UUId p = somePosition();
        got = xarrayOutcome([&] {
          array->set(p, value);
          return std::string();
        });
        want = xarrayOutcome([&] {
          model.set(p, value);
          return std::string();
        });
        break;
      }
      case 5: {
        const UUId p = somePosition();
        got = xarrayOutcome([&] {
          array->remove(p);
          return std::string();
        });
        want = xarrayOutcome([&] {
          model.remove(p);
          return std::string();
        });
        break;
      }
      case 6: {
        const UUId p = somePosition();
        got = xarrayOutcome([&] {
          array->disablePosition(p);
          return std::string();
        });
        want = xarrayOutcome([&] {
          model.disablePosition(p);
          return std::string();
        });
        break;
      }
      case 7:
      case 8: { // indexed reads, also past the end
        // The bound is two more than the number of visible values, so the index can be the size or
        // one beyond it. With three visible values it runs from 0 to 4, and 3 and 4 must fail.
        const uint64_t i = pick(static_cast<uint32_t>(model.items().size() + 2));
        got = xarrayOutcome([&] { return xarrayValueText(array->at(i)); });
        want = xarrayOutcome([&] {
          auto p = model.position(i);
          if (!p)
            throw ContainerErrors::indexOutOfRange(model.c, "at", i);
          return xarrayValueText(model.at(*p));
        });
        auto a = array->position(i), b = model.position(i);
        EXPECT_EQ(a.has_value(), b.has_value());
        if (a && b) {
          EXPECT_EQ(*a, *b);
        }
        break;
      }
      case 9: {
        // The picked position may be unlisted. Then index gives nothing, hasPosition gives false
        // and at throws, and all three must agree with the walk.
        const UUId p = somePosition();
        EXPECT_EQ(array->index(p), model.index(p));
        EXPECT_EQ(array->hasPosition(p), model.listed(p));
        got = xarrayOutcome([&] { return xarrayValueText(array->at(p)); });
        want = xarrayOutcome([&] { return xarrayValueText(model.at(p)); });
        break;
      }
      case 10: { // the whole state taken out and put back, on a copy now and then
        auto memento = array->memento();
        if (pick(2) == 0) {
          // The copy is changed at once, before anything has read it, so state that is prepared on
          // the first read cannot hide a mistake in a change made earlier. The model gets the same
          // change to stay in step.
          array = array->copy();
          // A change before anything reads the copy.
          const UUId p = model.positions[pick(static_cast<uint32_t>(model.positions.size()))];
          if (pick(2) == 0) {
            array->remove(p);
            model.remove(p);
          } else {
            array->set(p, value);
            model.set(p, value);
          }
          EXPECT_EQ(xarrayOutcome([&] { return xarrayValueText(array->at(uint64_t(0))); }),
                    xarrayOutcome([&] {
                      if (model.items().empty())
                        throw ContainerErrors::indexOutOfRange(model.c, "at", 0);
                      return xarrayValueText(model.items()[0].second);
                    }));
        } else {
          // The other way round: the state goes into an empty array through setMemento, and all
          // checks below then run on the rebuilt one.
          array = ValueXArray::make(type);
          array->setMemento(memento);
        }
        break;
      }
      default: { // a value looked for
        // The stored numbers lie between 0 and 6, so repeats are common and positionOf must give
        // the first visible one in order, not just any match.
        auto a = array->positionOf(value);
        std::optional<UUId> b;
        for (const auto &[p, v] : model.items())
          if (!b && v->equal(value))
            b = p;
        EXPECT_EQ(a, b);
        break;
      }
      }
      ASSERT_EQ(got, want) << "step " << step << ", operation " << op;
      ASSERT_EQ(array->positions(), model.positions) << "step " << step;
      const auto items = model.items();
      ASSERT_EQ(array->size(), items.size()) << "step " << step;
      // The values are compared as pointers here and below, so the array must hold the very
      // objects that were stored, also after a copy or a memento.
      ASSERT_EQ(array->items(), items) << "step " << step;
      auto memento = array->memento();
      ASSERT_EQ(memento.deletedPositions, model.disabled);
      ASSERT_EQ(memento.elements, model.values);
      // elements gives const values in a form of its own, so they are gathered into a map like the
      // model's. A position that appeared twice would be swallowed by emplace, hence the separate
      // comparison of the sizes below.
      std::map<UUId, std::shared_ptr<Value>> held;
      for (const auto &[p, v] : array->elements())
        held.emplace(p, std::const_pointer_cast<Value>(v));
      ASSERT_EQ(held, model.values) << "step " << step;
      ASSERT_EQ(array->elements().size(), model.values.size()) << "step " << step;
      // Against the state of the step before, and against a copy of itself.
      const int order = xarrayStateOrder(*array, *previous);
      ASSERT_EQ(array->compare(previous), order) << "step " << step;
      // Swapping the operands exchanges less and greater: 2 - order turns 0 into 2 and 2 into 0
      // and leaves equal at 1.
      ASSERT_EQ(previous->compare(array), 2 - order) << "step " << step;
      ASSERT_EQ(array->equal(previous), order == 1) << "step " << step;
      auto copied = array->copy();
      ASSERT_TRUE(array->equal(copied) && array->compare(copied) == 1) << "step " << step;
      // The state is kept as a copy, since array goes on changing. Comparing neighbouring steps
      // gives pairs that are equal or differ in one change, which is where an order is easiest to
      // get wrong.
      previous = copied;
    }
    for (uint64_t i = 0; i < model.items().size(); ++i)
      EXPECT_EQ(array->position(i), model.position(i));
  }
}

// A state that is not whole is refused where it comes in: by setMemento, and
// so by the binary reader of every codec and the JSON reader, all with the
// one error of setMemento. A refused memento leaves the array as it was.
TEST(XArray, StatesThatAreNotWholeAreRefusedAtEveryEntry) {
  auto type = TypeXArray::make(TypeInt32::Instance());
  const UUId end = UUId::Invalid();
  // named is the position that the error has to mention. It matters where a state has two faults,
  // as in the last case, where the disabled position must be reported before a value could be.
  struct Case {
    std::vector<UUId> positions;
    std::vector<UUId> disabled;
    std::vector<UUId> held;
    int64_t code;
    UUId named;
  };
  const std::vector<Case> cases = {
      {{}, {}, {}, 30, end},                                   // nothing at all
      {{pos(1)}, {}, {pos(1)}, 30, end},                       // no end marker
      {{end, pos(1)}, {}, {}, 30, end},                        // end marker not last
      {{end, end}, {}, {}, 31, end},                           // end marker twice
      {{pos(1), pos(1), end}, {}, {pos(1)}, 31, pos(1)},       // a position twice
      {{pos(1), end}, {}, {pos(2)}, 30, pos(2)},               // a value off the list
      {{pos(1), end}, {pos(2)}, {}, 30, pos(2)},               // disabled off the list
      {{pos(2), end}, {pos(1)}, {pos(1), pos(2)}, 30, pos(1)}, // both: disabled first
  };
  const std::vector<std::shared_ptr<StreamCodecInstancing>> codecs = {
      StreamBinaryCodec::Instance(), StreamRawCodec::Instance(), StreamTokenBinaryCodec::Instance()};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.positions.size()) + " positions, code " + std::to_string(c.code));
    ValueXArray::Memento memento{c.positions, {c.disabled.begin(), c.disabled.end()}, {}};
    for (const auto &position : c.held)
      memento.elements.emplace(position, i32(7));
    auto array = ValueXArray::make(type);
    // The array gets some content first; otherwise a refusal that had emptied it could not be told
    // from one that left it alone.
    const UUId kept = array->append(i32(1));
    const Error refused = thrown([&] { array->setMemento(memento); });
    EXPECT_EQ(refused.domain, C);
    EXPECT_EQ(refused.code, c.code);
    EXPECT_EQ(refused.component, ValueXArray::Component);
    // This error is made for its message only; the domain, the code and the component of the
    // refusal are checked separately above.
    const Error expected = c.code == 30 ? ContainerErrors::positionNotFound("", "setMemento", c.named)
                                        : ContainerErrors::positionAlreadyDefined("", "setMemento", c.named);
    EXPECT_EQ(refused.message, expected.message);
    EXPECT_EQ(array->positions(), (std::vector<UUId>{kept, end}));
    EXPECT_EQ(array->size(), 1u);

    // Compares all four parts of an error with the one from setMemento, so an entry that did its
    // own check with a slightly different text would fail.
    auto same = [&](const std::function<void()> &read, const std::string &entry) {
      const Error error = thrown(read);
      EXPECT_EQ(error.domain, refused.domain) << entry;
      EXPECT_EQ(error.code, refused.code) << entry;
      EXPECT_EQ(error.component, refused.component) << entry;
      EXPECT_EQ(error.message, refused.message) << entry;
    };
    for (const auto &codec : codecs) {
      auto encoder = codec->createEncoder();
      // The stream is written by hand, since no array can be brought into such a state and then
      // encoded. It holds three counted lists: the positions, the disabled ones, and the values
      // each preceded by its position.
      encoder->writeUInt64(memento.positions.size());
      for (const auto &position : memento.positions)
        encoder->writeUUId(position);
      encoder->writeUInt64(memento.deletedPositions.size());
      for (const auto &position : memento.deletedPositions)
        encoder->writeUUId(position);
      encoder->writeUInt64(memento.elements.size());
      for (const auto &[position, value] : memento.elements) {
        encoder->writeUUId(position);
        encoder->writeInt32(7);
      }
      const Blob blob = encoder->endEncoding();
      same([&] { ValueDecoder::decode(blob, codec, type, nullptr, false); }, codec->name());
    }
    auto list = [](const auto &ids) {
      std::string text;
      for (const auto &id : ids)
        text += (text.empty() ? "\"" : ",\"") + id.uuidString() + "\"";
      return "[" + text + "]";
    };
    std::string elements;
    for (const auto &position : memento.elements)
      elements += (elements.empty() ? "\"" : ",\"") + position.first.uuidString() + "\":7";
    // The JSON form has the same three parts in one array: two lists of ids and an object from id
    // to value. The state with a value but no end marker gives one id, an empty list and an object
    // with that id mapped to 7.
    const std::string json =
        "[" + list(memento.positions) + "," + list(memento.deletedPositions) + ",{" + elements + "}]";
    same([&] { JsonValueDecoder::json_decode(json, type, Definitions::make()); }, json);
  }
}

// ---- sets ----------------------------------------------------------------------

TEST(Set, MembershipAndCopies) {
  auto type = TypeSet::make(TypeVector::make(TypeInt32::Instance()));
  auto set = ValueSet::make(type);
  auto v = vectorOf(TypeInt32::Instance());
  v->append(i32(1));
  set->add(v);
  auto stored = set->at(0);
  // The element is already present, so the set keeps the object it has and drops the new one; the
  // pointer at index 0 does not change.
  set->add(v->copy());
  EXPECT_EQ(set->size(), 1u);
  EXPECT_EQ(set->at(0), stored);
  // The set stored a copy of v, so growing v cannot alter an element in place, which would break
  // the order the set relies on. After this v is [1, 2] and no longer in the set, so remove fails
  // and discard does nothing.
  v->append(i32(2));
  EXPECT_EQ(set->representation(), "{[1]}");
  expectErrorIn([&] { set->add(nullptr); }, C, 0, "add");
  expectErrorIn([&] { set->add(i32(1)); }, T, 110, "add", "Tavik.ValueSet");
  expectErrorIn([&] { set->remove(v); }, C, -1, "remove");
  set->discard(v);
  // Looking for a value of another type is answered with not found, while adding one is an error.
  EXPECT_FALSE(set->index(i32(1)).has_value());
  EXPECT_EQ(*set->index(stored), 0u);
  expectErrorIn([&] { set->at(1); }, C, -2, "at");
  auto empty = ValueSet::make(type);
  // All five reads need an element and report an empty set in the same way, as an index out of
  // range.
  for (auto f : std::vector<std::function<void()>>{[&] { empty->pop(); }, [&] { empty->popMax(); },
                                                   [&] { empty->min(); }, [&] { empty->max(); },
                                                   [&] { empty->at(0); }})
    expectErrorIn(f, C, -2);
  EXPECT_EQ(empty->representation(), "{}");
  EXPECT_EQ(empty->hash(), 0u);
}

// Reads by index answer what a walk from the first element answers, whatever
// the order of the reads and whatever changed the set between them.
TEST(Set, ReadsByIndexAnswerAsAWalkFromTheFirstWould) {
  auto type = TypeSet::make(TypeInt32::Instance());
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto set = ValueSet::make(type);
    auto other = ValueSet::make(type);
    // The last index read is kept across changes and replaced sets, so the next read may start
    // near an element that has been removed or moved since.
    uint64_t last = 0;
    for (int step = 0; step < 3000; ++step) {
      const uint32_t op = pick(12);
      const auto value = i32(static_cast<int32_t>(pick(400)));
      if (op == 0) {
        set->add(value);
      } else if (op == 1) {
        set->discard(value);
      } else if (op == 2 && !set->empty()) {
        pick(2) ? set->pop() : set->popMax();
      } else if (op == 3) {
        other->add(value);
        pick(2) ? set->unionUpdate(other) : set->symmetricDifferenceUpdate(other);
      } else if (op == 4 && pick(20) == 0) {
        // This branch also asks for a draw of 0 from twenty, so it is rare; when the draw fails,
        // the step goes on to the read below.
        set = pick(2) ? set->copy() : set->union_(other);
      } else if (!set->empty()) {
        // Mostly the next or the previous index, as loops read them.
        const uint64_t size = set->size();
        const uint32_t how = pick(4);
        // With last at 0, last - 1 wraps to the largest 64-bit number. The bound below brings it
        // back to size - 1, as it does for an index past the end after the set has shrunk.
        uint64_t i = how == 0   ? pick(static_cast<uint32_t>(size))
                     : how == 1 ? last + 1
                     : how == 2 ? last - 1
                                : last;
        if (i >= size)
          i = size - 1;
        last = i;
        // The reference walks from the first element and the pointers are compared, so an equal
        // value in another object would not pass. The walk is slow but has no remembered place
        // that could go stale.
        ASSERT_EQ(set->at(i), *std::next(set->elements().begin(), static_cast<std::ptrdiff_t>(i))) << step;
      }
      // The size is one past the last index, and it is also the right probe for an empty set,
      // where it is 0.
      if (step % 500 == 0)
        expectErrorIn([&] { set->at(set->size()); }, C, -2, "at");
    }
  }
}

TEST(Set, AlgebraWithItselfAndOthers) {
  auto type = TypeSet::make(TypeInt32::Instance());
  auto make = [&](std::vector<int32_t> values) {
    auto set = ValueSet::make(type);
    for (auto v : values)
      set->add(i32(v));
    return set;
  };
  auto a = make({1, 2, 3}), b = make({3, 4});
  EXPECT_EQ(a->union_(b)->representation(), "{1, 2, 3, 4}");
  EXPECT_EQ(a->intersection(b)->representation(), "{3}");
  // The common element is taken from the left operand: index 0 of the result is the very object at
  // index 2 of a. The union with itself below shares elements in the same way.
  EXPECT_EQ(a->intersection(b)->at(0), a->at(2));
  EXPECT_EQ(a->difference(b)->representation(), "{1, 2}");
  EXPECT_EQ(a->symmetricDifference(b)->representation(), "{1, 2, 4}");
  EXPECT_FALSE(a->isDisjoint(b));
  EXPECT_TRUE(make({1})->isSubset(a));
  EXPECT_TRUE(a->isSuperset(make({1, 3})));
  EXPECT_EQ(a->union_(a)->at(0), a->at(0));
  EXPECT_TRUE(a->difference(a)->empty());
  // An in-place operation with the set as its own operand would change the elements it is walking
  // through. The union must leave all three, and the symmetric difference and the difference must
  // empty the set.
  a->unionUpdate(a);
  EXPECT_EQ(a->size(), 3u);
  EXPECT_TRUE(a->isSubset(a));
  EXPECT_FALSE(a->isDisjoint(a));
  // Two empty sets share no element and are disjoint, while a set with elements is not disjoint
  // from itself.
  EXPECT_TRUE(make({})->isDisjoint(make({})));
  auto c = a->copy();
  c->symmetricDifferenceUpdate(c);
  EXPECT_TRUE(c->empty());
  a->differenceUpdate(a);
  EXPECT_TRUE(a->empty());
  auto other = ValueSet::make(TypeSet::make(TypeInt64::Instance()));
  expectErrorIn([&] { b->union_(other); }, T, 110, "union_");
  expectErrorIn([&] { b->unionUpdate(nullptr); }, C, 0, "unionUpdate");
  EXPECT_EQ(make({7, 8, 9})->compare(make({1, 2})), 2);
  auto anys = ValueSet::make(TypeSet::make(TypeAny::Instance()));
  anys->add(ValueAny::make(i32(5)));
  // The text of a set wraps an any as Any(5), while its description spells out the type of the
  // wrapped value and then that of the set.
  EXPECT_EQ(anys->representation(), "{Any(5)}");
  EXPECT_EQ(anys->description(), "{5:int32:any}:set<any>");
}

// ---- maps ----------------------------------------------------------------------

TEST(Map, EntriesKeysAndValues) {
  auto map = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeVector::make(TypeInt32::Instance())));
  auto key = i32(1);
  auto v = vectorOf(TypeInt32::Instance());
  map->set(key, v);
  auto storedKey = map->min();
  // Setting an equal key replaces the value but keeps the key object that was stored first, as the
  // pointer comparison shows.
  map->set(i32(1), vectorOf(TypeInt32::Instance()));
  EXPECT_EQ(map->min(), storedKey);
  EXPECT_EQ(map->size(), 1u);
  auto w = ValueVector::cast(map->at(i32(1)));
  // at hands out the stored value and not a copy, so the append is visible in the map.
  w->append(i32(3));
  EXPECT_EQ(map->representation(), "{1: [3]}");
  expectErrorIn([&] { map->set(i32(2), nullptr); }, C, 0, "set");
  expectErrorIn([&] { map->set(str("k"), v); }, T, 110, "set", "Tavik.ValueMap");
  EXPECT_EQ(map->size(), 1u);
  expectErrorIn([&] { map->at(i32(5)); }, C, -1, "at");
  expectErrorIn([&] { map->remove(i32(5)); }, C, -1, "remove");
  map->discard(i32(5));
  EXPECT_FALSE(map->contains(i32(5)));
  EXPECT_EQ(map->get(i32(5)), nullptr);
  EXPECT_EQ(map->get(i32(5), v), v);
  // Key 1 is present, so setDefault gives back the stored value and ignores v. Key 2 is absent, so
  // v itself is stored and returned.
  EXPECT_EQ(map->setDefault(i32(1), v), w);
  EXPECT_EQ(map->setDefault(i32(2), v), v);
  auto copy = map->copy();
  // The copy has its own values: appending to its vector leaves w at one element.
  ValueVector::cast(copy->at(i32(1)))->append(i32(4));
  EXPECT_EQ(w->size(), 1u);
  EXPECT_EQ(map->keys()->representation(), "{1, 2}");
  EXPECT_EQ(map->values()->at(0), w);
  EXPECT_EQ(map->items()->representation(), "[(1, [3]), (2, [])]");
  // popItem takes the entry with the smallest key and returns it as a tuple, leaving key 2.
  auto item = map->popItem();
  EXPECT_EQ(item->representation(), "(1, [3])");
  map->update(map);
  EXPECT_EQ(map->size(), 1u);
  expectErrorIn([&] { map->set(std::shared_ptr<ValueTuple>()); }, C, 0, "set");
  const auto entry = map->entry(i32(2));
  map->set(ValueTuple::make({entry->at(0), entry->at(1)}));
  auto wrong = ValueMap::make(TypeMap::make(TypeInt64::Instance(), TypeInt32::Instance()));
  expectErrorIn([&] { map->update(wrong); }, T, 110, "update");
  expectErrorIn([&] { map->discardKeys(ValueSet::make(TypeSet::make(TypeInt64::Instance()))); }, T, 110,
                "discardKeys");
  map->clear();
  // On an empty map the index error comes before any look at the key, even a null one. With a
  // default given, pop returns it instead of failing.
  expectErrorIn([&] { map->pop(nullptr); }, C, -2, "pop");
  EXPECT_EQ(map->pop(i32(1), v), v);
  expectErrorIn([&] { map->min(); }, C, -2, "min");
  EXPECT_EQ(map->representation(), "{}");
  EXPECT_EQ(map->hash(), 0u);
}

// Keys of every kind that set places by comparing them in place, and one it
// places by compare: scattered, repeated (the later value replaces), at the
// ends of their ranges. The reference keeps the entries by a linear search
// on equal and sorts them by compare.
TEST(Map, SetPlacesKeysInCompareOrder) {
  struct KeyKind {
    const char *name;
    std::shared_ptr<Type> type;
    std::function<std::shared_ptr<Value>(int64_t)> make;
  };
  const std::vector<KeyKind> kinds = {
      {"uint8", TypeUInt8::Instance(), [](int64_t n) { return ValueUInt8::make(uint8_t(n)); }},
      {"uint16", TypeUInt16::Instance(), [](int64_t n) { return ValueUInt16::make(uint16_t(n)); }},
      {"uint32", TypeUInt32::Instance(), [](int64_t n) { return ValueUInt32::make(uint32_t(n)); }},
      {"uint64", TypeUInt64::Instance(), [](int64_t n) { return ValueUInt64::make(uint64_t(n)); }},
      {"int8", TypeInt8::Instance(), [](int64_t n) { return ValueInt8::make(int8_t(n)); }},
      {"int16", TypeInt16::Instance(), [](int64_t n) { return ValueInt16::make(int16_t(n)); }},
      {"int32", TypeInt32::Instance(), [](int64_t n) { return ValueInt32::make(int32_t(n)); }},
      {"int64", TypeInt64::Instance(), [](int64_t n) { return ValueInt64::make(n); }},
      {"string", TypeString::Instance(),
       [](int64_t n) { return ValueString::make(n % 5 == 0 ? std::string() : std::to_string(n) + "\xe9"); }},
      {"double", TypeDouble::Instance(), [](int64_t n) { return ValueDouble::make(double(n) / 3); }},
  };
  // The ends of the integer ranges become repeats in the narrow kinds: as uint8, 256 turns into 0
  // and -1 into 255, so keys that differ here collide there and the later value must win.
  std::vector<int64_t> numbers = {0, 1, -1, INT64_MAX, INT64_MIN, 127, 128, -128, 255, 256, 65535, -65536};
  for (int64_t i = 0; i < 3000; ++i)
    numbers.push_back((i * 7919) % 2003 - 1000 + (i % 7 == 0 ? (int64_t(1) << 40) : 0));
  for (const auto &kind : kinds) {
    auto map = ValueMap::make(TypeMap::make(kind.type, TypeString::Instance()));
    std::vector<std::pair<std::shared_ptr<Value>, std::string>> expected;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      auto key = kind.make(numbers[i]);
      const std::string text = std::to_string(i);
      map->set(key, str(text));
      // The search goes by compare alone, without assuming any order, so the reference does not
      // depend on the placing that is under test.
      auto found = std::find_if(expected.begin(), expected.end(),
                                [&](const auto &entry) { return entry.first->compare(key) == 1; });
      if (found == expected.end())
        expected.emplace_back(key, text);
      else
        found->second = text;
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto &a, const auto &b) { return a.first->compare(b.first) == 0; });
    ASSERT_EQ(map->size(), expected.size()) << kind.name;
    std::size_t i = 0;
    // The map is walked in its own order next to the sorted reference. The sizes were asserted
    // equal first, so the index stays within the reference.
    for (const auto &[key, value] : map->entries()) {
      ASSERT_EQ(key->compare(expected[i].first), 1) << kind.name << " at " << i;
      ASSERT_EQ(ValueString::cast(value)->value, expected[i].second) << kind.name << " at " << i;
      ++i;
    }
  }
}

TEST(Map, MergesAndText) {
  auto type = TypeMap::make(TypeInt32::Instance(), TypeString::Instance());
  auto a = ValueMap::make(type), b = ValueMap::make(type);
  a->set(i32(1), str("a"));
  b->set(i32(1), str("x"));
  b->set(i32(2), str("y"));
  auto c = a->copy();
  // updateKeys takes over the value for key 1 and passes over key 2, which c lacks, while update
  // on a adds it.
  c->updateKeys(b);
  EXPECT_EQ(c->representation(), "{1: 'x'}");
  a->update(b);
  EXPECT_EQ(a->representation(), "{1: 'x', 2: 'y'}");
  EXPECT_EQ(a->max(), b->max()); // an inserted entry shares the other map's key
  auto keys = ValueSet::make(TypeSet::make(TypeInt32::Instance()));
  keys->add(i32(2));
  keys->add(i32(3));
  // Key 3 is in the set but not in the map; such keys are skipped without an error.
  a->discardKeys(keys);
  EXPECT_EQ(a->representation(), "{1: 'x'}");
  EXPECT_EQ(a->description(), "{1: 'x'}:map<int32, string>");
  auto anys = ValueMap::make(TypeMap::make(TypeInt32::Instance(), TypeAny::Instance()));
  anys->set(i32(1), ValueAny::make(i32(2)));
  EXPECT_EQ(anys->descriptionIn(NameSpace()), "{1: 2:int32:any}:map<int32, any>");
}

// Iterators over a set or a map hold a tree cursor: every operation that
// inserts or removes counts, one that only replaces a value does not.
TEST(SetMap, ChangeCountFollowsInsertionsAndRemovals) {
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeString::Instance());
  auto keys = ValueSet::make(TypeSet::make(TypeInt32::Instance()));
  keys->add(i32(2));
  auto other = ValueMap::make(mapType);
  // Key 1 is in the test maps and key 5 is not. So update inserts an entry and must count, while
  // updateKeys only replaces the value at 1 and must not.
  other->set(i32(1), str("o"));
  other->set(i32(5), str("p"));
  struct MapCase {
    const char *name;
    std::function<void(ValueMap &)> change;
    bool counts;
  };
  const std::vector<MapCase> mapCases = {
      {"set new key", [](ValueMap &m) { m.set(i32(9), str("n")); }, true},
      {"set present key", [](ValueMap &m) { m.set(i32(1), str("n")); }, false},
      {"setRead new key", [](ValueMap &m) { m.setRead(i32(9), str("n")); }, true},
      {"setRead present key", [](ValueMap &m) { m.setRead(i32(2), str("n")); }, false},
      {"setReadAscending new key", [](ValueMap &m) { m.setReadAscending(i32(9), str("n")); }, true},
      {"setReadAscending present key", [](ValueMap &m) { m.setReadAscending(i32(2), str("n")); }, false},
      {"setDefault new key", [](ValueMap &m) { m.setDefault(i32(0), str("n")); }, true},
      {"setDefault present key", [](ValueMap &m) { m.setDefault(i32(1), str("n")); }, false},
      {"pop", [](ValueMap &m) { m.pop(i32(1)); }, true},
      {"pop with default, present", [](ValueMap &m) { m.pop(i32(1), str("d")); }, true},
      {"pop with default, absent", [](ValueMap &m) { m.pop(i32(7), str("d")); }, false},
      {"popItem", [](ValueMap &m) { m.popItem(); }, true},
      {"remove", [](ValueMap &m) { m.remove(i32(2)); }, true},
      {"discard present", [](ValueMap &m) { m.discard(i32(2)); }, true},
      {"discard absent", [](ValueMap &m) { m.discard(i32(7)); }, false},
      {"clear", [](ValueMap &m) { m.clear(); }, true},
      {"update", [&](ValueMap &m) { m.update(other); }, true},
      {"updateKeys", [&](ValueMap &m) { m.updateKeys(other); }, false},
      {"discardKeys", [&](ValueMap &m) { m.discardKeys(keys); }, true},
  };
  for (const auto &c : mapCases) {
    // Each case starts from a new map of keys 1 and 2, so the count before and after reflects a
    // single operation.
    auto map = ValueMap::make(mapType);
    map->set(i32(1), str("a"));
    map->set(i32(2), str("b"));
    uint64_t before = map->changes();
    c.change(*map);
    // What matters is whether the count moved, not by how much, so an operation that inserts
    // several entries may count once or more often.
    EXPECT_EQ(map->changes() != before, c.counts) << c.name;
  }

  auto setType = TypeSet::make(TypeInt32::Instance());
  auto operand = ValueSet::make(setType);
  // With {2, 4} against a set of {1, 2}, each in-place operation changes the elements: the union
  // adds 4, the intersection drops 1, the difference drops 2, and the symmetric difference drops 2
  // and adds 4.
  operand->add(i32(2));
  operand->add(i32(4));
  struct SetCase {
    const char *name;
    // The set is passed as a shared pointer, not as a reference like the map above, because the
    // cases where it is its own operand need the pointer for the argument.
    std::function<void(const std::shared_ptr<ValueSet> &)> change;
    bool counts;
  };
  const std::vector<SetCase> setCases = {
      {"add new", [](const auto &s) { s->add(i32(9)); }, true},
      {"add present", [](const auto &s) { s->add(i32(1)); }, false},
      {"addRead new", [](const auto &s) { s->addRead(i32(0)); }, true},
      {"addRead present", [](const auto &s) { s->addRead(i32(2)); }, false},
      {"remove", [](const auto &s) { s->remove(i32(1)); }, true},
      {"discard present", [](const auto &s) { s->discard(i32(1)); }, true},
      {"discard absent", [](const auto &s) { s->discard(i32(7)); }, false},
      {"pop", [](const auto &s) { s->pop(); }, true},
      {"popMax", [](const auto &s) { s->popMax(); }, true},
      {"clear", [](const auto &s) { s->clear(); }, true},
      {"unionUpdate", [&](const auto &s) { s->unionUpdate(operand); }, true},
      {"intersectionUpdate", [&](const auto &s) { s->intersectionUpdate(operand); }, true},
      {"differenceUpdate", [&](const auto &s) { s->differenceUpdate(operand); }, true},
      {"symmetricDifferenceUpdate", [&](const auto &s) { s->symmetricDifferenceUpdate(operand); }, true},
      {"differenceUpdate with itself", [](const auto &s) { s->differenceUpdate(s); }, true},
      {"unionUpdate with itself", [](const auto &s) { s->unionUpdate(s); }, false},
  };
  for (const auto &c : setCases) {
    auto set = ValueSet::make(setType);
    set->add(i32(1));
    set->add(i32(2));
    uint64_t before = set->changes();
    c.change(set);
    EXPECT_EQ(set->changes() != before, c.counts) << c.name;
  }
}

// ---- decoding hostile bytes -----------------------------------------------------

TEST(ContainerDecoding, HostileBytesRaiseErrors) {
  // Gives the eight raw bytes of a count, so a stream can announce a number of elements that does
  // not fit the bytes behind it.
  auto u64 = [](uint64_t v) {
    Blob blob(8);
    std::memcpy(blob.data(), &v, 8);
    return blob;
  };
  auto cat = [](Blob a, const Blob &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // No type nests that deep: values do, through any boxes. Each step is a
  // vector of one any box holding the next vector (two levels).
  auto deep = std::shared_ptr<Type>(TypeVector::make(TypeAny::Instance()));
  Blob deepBytes;
  // Each step adds a count of one and the type of the next vector. Two levels per step make 300
  // levels of nested values from about 1650 bytes, so the depth has to be limited by the reader
  // and not by the length of the input.
  for (int i = 0; i < 150; ++i) {
    deepBytes = cat(deepBytes, u64(1));
    deepBytes.insert(deepBytes.end(), {uint8_t(1), uint8_t(TypeCode::Vector), uint8_t(TypeCode::Any)});
  }
  auto empty = structure("E3", [](TypeStructureDescriptor &) {});
  // An oversized count must be refused before memory is reserved for it. The second case announces
  // (1 << 62) + 1 elements of four bytes: that product wraps to 4 in 64 bits and would seem to fit
  // in the eight bytes given. The matrix is one byte short of its 24. Void and the empty structure
  // take no bytes, so for them the remaining length cannot be the bound.
  struct Case {
    std::shared_ptr<Type> type;
    Blob bytes;
    std::string domain;
    int64_t code;
  };
  std::vector<Case> cases = {
      {TypeVector::make(TypeUInt8::Instance()), u64(~0ULL), "StreamErrors", 2},
      {TypeVector::make(TypeInt32::Instance()), cat(u64((1ULL << 62) + 1), Blob(8)), "StreamErrors", 2},
      {TypeSet::make(TypeInt32::Instance()), u64(1ULL << 40), "StreamErrors", 2},
      {TypeMap::make(TypeInt32::Instance(), TypeString::Instance()), u64(1ULL << 61), "StreamErrors", 2},
      {TypeXArray::make(TypeInt32::Instance()), u64(1ULL << 60), "StreamErrors", 2},
      {TypeMat::make(TypeInt32::Instance(), 2, 3), Blob(23), "StreamErrors", 2},
      {TypeVec::make(TypeDouble::Instance(), 1ULL << 40), Blob(8), "StreamErrors", 2},
      {TypeVector::make(TypeVoid::Instance()), u64(~0ULL), "StreamErrors", 2},
      {TypeVector::make(empty), u64(1ULL << 63), "StreamErrors", 2},
      {deep, deepBytes, "StreamErrors", 4},
  };
  // Packed and generic vectors are filled along different paths, so each input is tried with both
  // and must give the same domain and code.
  for (const auto &c : cases)
    for (bool pack : {false, true})
      for (const char *codec : {"StreamBinary", "StreamRaw"})
        expectErrorIn(
            [&] { ValueDecoder::decode(c.bytes, Codec::check(codec), c.type, Definitions::make(), pack); },
            c.domain, c.code);
}

TEST(ContainerDecoding, RoundTripsInEveryCodec) {
  auto map = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeVector::make(TypeDouble::Instance())));
  auto v = vectorOf(TypeDouble::Instance());
  v->append(ValueDouble::make(1.5));
  map->set(str("k"), v);
  auto array = ValueXArray::make(TypeXArray::make(map->type()));
  array->append(map);
  // A position without a value that is then disabled puts an entry into each part of the array's
  // state, so a codec that dropped one part would break the equality below. The text cannot show
  // this, since the position is hidden.
  array->insertPosition(UUId::Invalid(), pos(4));
  array->disablePosition(pos(4));
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    auto codec = Codec::check(name);
    for (bool pack : {false, true}) {
      auto back = ValueDecoder::decode(ValueEncoder::encode(array, codec), codec, array->type(),
                                       Definitions::make(), pack);
      EXPECT_TRUE(back->equal(array)) << name;
      EXPECT_EQ(back->representation(), "[{'k': [1.5]}]");
    }
  }
}

// The reader fills sets and maps without the checks and copies of add and
// set; whatever order and repeats the bytes hold, the result must be what
// add and set make of the same elements.
TEST(ContainerDecoding, ReadSetsAndMapsMatchAddAndSet) {
  struct Entry {
    int32_t key;
    std::string value;
  };
  // The entries come in order, scattered with repeats, all under one key, and none at all. The
  // second list must end as 1: b, 3: c, 4: f, 5: e, the last value for each repeated key.
  const std::vector<std::vector<Entry>> streams = {
      {{1, "a"}, {2, "b"}, {3, "c"}},
      {{3, "a"}, {1, "b"}, {3, "c"}, {5, "d"}, {5, "e"}, {4, "f"}},
      {{7, "a"}, {7, "b"}, {7, "c"}},
      {},
  };
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeString::Instance());
  auto setType = TypeSet::make(TypeVector::make(TypeInt32::Instance()));
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    auto codec = Codec::check(name);
    for (const auto &entries : streams) {
      // The bytes are written entry by entry, because encoding a real map or set would already
      // have sorted the elements and removed the repeats. The count in front therefore includes
      // the repeats.
      auto mapBytes = codec->createEncoder();
      auto setBytes = codec->createEncoder();
      mapBytes->writeUInt64(entries.size());
      setBytes->writeUInt64(entries.size());
      auto expectedMap = ValueMap::make(mapType);
      auto expectedSet = ValueSet::make(setType);
      for (const auto &entry : entries) {
        mapBytes->writeInt32(entry.key);
        mapBytes->writeString(entry.value);
        expectedMap->set(i32(entry.key), str(entry.value));
        auto element = vectorOf(TypeInt32::Instance());
        element->append(i32(entry.key));
        // An element of the set is a vector, so its own length of one comes before the number.
        setBytes->writeUInt64(1);
        setBytes->writeInt32(entry.key);
        expectedSet->add(element);
      }
      auto map = ValueDecoder::decode(mapBytes->endEncoding(), codec, mapType, Definitions::make(), false);
      auto set = ValueDecoder::decode(setBytes->endEncoding(), codec, setType, Definitions::make(), false);
      EXPECT_TRUE(map->equal(expectedMap)) << name << " " << map->representation();
      EXPECT_TRUE(set->equal(expectedSet)) << name << " " << set->representation();
      EXPECT_EQ(map->representation(), expectedMap->representation());
      // Encoding both again compares the order as well as the contents of the result.
      EXPECT_EQ(ValueEncoder::encode(map, codec), ValueEncoder::encode(expectedMap, codec)) << name;
      EXPECT_EQ(ValueEncoder::encode(set, codec), ValueEncoder::encode(expectedSet, codec)) << name;
    }
  }
}

// Entries read in any order, ascending or not, with repeated keys: the map
// holds what set gives, a repeated key keeps the key stored first and takes
// the last value, and only insertions count as changes.
TEST(ContainerDecoding, AscendingReadMatchesSet) {
  const std::vector<std::vector<std::pair<int32_t, std::string>>> orders = {
      {{1, "a"}, {2, "b"}, {3, "c"}},
      {{3, "a"}, {2, "b"}, {1, "c"}},
      {{3, "a"}, {1, "b"}, {3, "c"}, {5, "d"}, {5, "e"}, {4, "f"}, {0, "g"}},
      {{7, "a"}, {7, "b"}, {7, "c"}},
      {},
  };
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeString::Instance());
  for (const auto &entries : orders) {
    auto expected = ValueMap::make(mapType);
    auto map = ValueMap::make(mapType);
    std::map<int32_t, std::shared_ptr<Value>> firstKeys;
    for (const auto &[key, text] : entries) {
      expected->set(i32(key), str(text));
      auto k = i32(key);
      // emplace keeps the first key object seen for each number and ignores later ones, which is
      // the rule the map itself has to follow.
      firstKeys.emplace(key, k);
      map->setReadAscending(k, str(text));
    }
    EXPECT_TRUE(map->equal(expected)) << map->representation();
    EXPECT_EQ(map->representation(), expected->representation());
    // Repeated keys must not count: the third order has seven entries but five different keys, and
    // the fourth has three entries and one key.
    EXPECT_EQ(map->changes(), firstKeys.size());
    for (const auto &[key, k] : firstKeys)
      EXPECT_EQ(map->entry(k)->at(0), k) << key;
  }
}

// Sets and maps keep their tree nodes in blocks of their own: emptying,
// refilling, copying and the in-place algebra must leave every container
// with exactly its own elements.
TEST(ContainerNodes, EmptyRefillCopyAndAlgebra) {
  auto mapType = TypeMap::make(TypeInt32::Instance(), TypeString::Instance());
  auto map = ValueMap::make(mapType);
  // Each round fills the same map again after the round before has emptied it, so nodes that were
  // given back are used anew.
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t i = 0; i < 300; ++i)
      map->set(i32((i * 37) % 300), str(std::to_string(i + round)));
    EXPECT_EQ(map->size(), 300u);
    auto copy = map->copy();
    // Half the entries go while the copy is alive. The copy must keep its 300, which shows that
    // the two maps share no nodes.
    for (int32_t i = 0; i < 300; i += 2)
      map->remove(i32(i));
    EXPECT_EQ(copy->size(), 300u);
    EXPECT_EQ(map->size(), 150u);
    for (int32_t i = 1; i < 300; i += 2)
      map->discard(i32(i));
    EXPECT_TRUE(map->empty());
    // Key 37 was set at i = 1, so the copy must still give the text of 1 + round after the
    // original has been emptied.
    EXPECT_EQ(ValueString::cast(copy->at(i32(37)))->value, std::to_string(1 + round));
  }
  auto setType = TypeSet::make(TypeInt32::Instance());
  auto evens = ValueSet::make(setType);
  auto all = ValueSet::make(setType);
  for (int32_t i = 0; i < 200; ++i) {
    all->add(i32(i));
    if (i % 2 == 0)
      evens->add(i32(i));
  }
  auto odds = all->copy();
  odds->differenceUpdate(evens);
  EXPECT_EQ(odds->size(), 100u);
  EXPECT_EQ(all->size(), 200u);
  // The set is its own operand here and must end up empty; it is then filled from two other sets
  // instead of by add.
  all->symmetricDifferenceUpdate(all);
  EXPECT_TRUE(all->empty());
  all->unionUpdate(odds);
  all->unionUpdate(evens);
  // The sources are emptied after the unions. If all had taken over their nodes instead of making
  // its own, its elements would be gone or damaged by the checks that follow.
  evens->clear();
  odds->clear();
  EXPECT_EQ(all->size(), 200u);
  EXPECT_EQ(all->min()->representation(), "0");
  EXPECT_EQ(all->max()->representation(), "199");
  EXPECT_EQ(all->at(150)->representation(), "150");
}

} // namespace test_containers
