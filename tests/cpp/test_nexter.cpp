// Successor values: every kind, the wrap-arounds of the numbers, containers
// grown or advanced on a copy, and the refusals.
#include "Tavik_Nexter.h"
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

#include "type_test_support.h"
#include "utility_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace test_nexter {

using namespace Tavik;
using TypeTest::expectError;

namespace {

// Builds a Bool set from a literal list, so that inputs and expected results can be written side
// by side in one line.
std::shared_ptr<ValueSet> boolSet(std::initializer_list<bool> items) {
  auto set = ValueSet::make(TypeSet::make(TypeBool::Instance()));
  for (bool b : items) {
    set->add(ValueBool::from(b));
  }
  return set;
}

} // namespace

// Table-driven: each value is stepped once and compared with the expected successor through equal,
// which works across kinds because both sides are held as plain Value pointers.
TEST(Nexter, Scalars) {
  struct Case {
    std::shared_ptr<Value const> value;
    std::shared_ptr<Value const> successor;
  };
  // Integers step by one and wrap from their maximum to their minimum, so Int8 127 gives -128.
  // Floats add 1, and rounding shows: at 16777216 neighbouring floats are 2 apart, so adding 1
  // lands on the same number, and the lowest float likewise stays put. The largest float is a case
  // of its own: plain addition would leave it unchanged, yet it must wrap to the lowest. Strings
  // grow by a plus sign and blobs by a zero byte.
  const std::vector<Case> cases = {
      {ValueVoid::Instance(), ValueVoid::Instance()},
      {ValueBool::from(true), ValueBool::from(false)},
      {ValueBool::from(false), ValueBool::from(true)},
      {ValueUInt8::make(255), ValueUInt8::make(0)},
      {ValueUInt8::make(7), ValueUInt8::make(8)},
      {ValueUInt16::make(65535), ValueUInt16::make(0)},
      {ValueUInt32::make(4294967295u), ValueUInt32::make(0)},
      {ValueUInt64::make(std::numeric_limits<uint64_t>::max()), ValueUInt64::make(0)},
      {ValueInt8::make(127), ValueInt8::make(-128)},
      {ValueInt8::make(-1), ValueInt8::make(0)},
      {ValueInt16::make(32767), ValueInt16::make(-32768)},
      {ValueInt32::make(std::numeric_limits<int32_t>::max()),
       ValueInt32::make(std::numeric_limits<int32_t>::min())},
      {ValueInt64::make(std::numeric_limits<int64_t>::max()),
       ValueInt64::make(std::numeric_limits<int64_t>::min())},
      {ValueFloat::make(1.5f), ValueFloat::make(2.5f)},
      {ValueFloat::make(16777216.0f), ValueFloat::make(16777216.0f)},
      {ValueFloat::make(3.4028235e38f), ValueFloat::make(-3.4028235e38f)},
      {ValueFloat::make(-3.4028235e38f), ValueFloat::make(-3.4028235e38f)},
      {ValueDouble::make(1.7976931348623157e308), ValueDouble::make(-1.7976931348623157e308)},
      {ValueDouble::make(-0.5), ValueDouble::make(0.5)},
      {ValueString::make(""), ValueString::make("+")},
      {ValueString::make("a"), ValueString::make("a+")},
      {ValueBlob::make(Blob()), ValueBlob::make(Blob{0})},
      {ValueBlob::make(Blob{1, 2}), ValueBlob::make(Blob{1, 2, 0})},
      {ValueBlobId::make(BlobId::Invalid()), ValueBlobId::make(BlobId::Invalid())},
      {ValueCommitId::make(), ValueCommitId::make()},
  };
  // A failed row prints the input and the successor it got, since the line number alone would not
  // tell which row of the table broke.
  for (const Case &c : cases) {
    auto successor = Nexter::next(c.value);
    EXPECT_TRUE(successor->equal(c.successor))
        << c.value->description() << " -> " << successor->description();
  }
  // NaN is unequal to itself under ==, so the result is tested with isnan instead of being a row
  // in the table.
  EXPECT_TRUE(std::isnan(ValueFloat::cast(Nexter::next(ValueFloat::make(NAN)))->value));

  // The successor of a UUId is not a function of its input: stepping the same id twice must give
  // two different ids, so no expected value could be listed in the table.
  auto uuid = ValueUUId::make(UUId::create());
  auto first = ValueUUId::cast(Nexter::next(uuid));
  EXPECT_NE(first->value, uuid->value);
  EXPECT_NE(ValueUUId::cast(Nexter::next(uuid))->value, first->value);
}

// An id with content steps to the invalid id, and the table in Scalars shows that the invalid id
// steps to itself, so a chain of blob ids settles after one step.
TEST(Nexter, IdentifiersBecomeZero) {
  BlobId::Bytes twenty;
  twenty.fill(0xee);
  auto successor = Nexter::next(ValueBlobId::make(BlobId(twenty)));
  EXPECT_EQ(ValueBlobId::cast(successor)->value, BlobId::Invalid());
}

// Two rules run through this test. Containers of fixed size advance their first element, while
// growable ones gain an element. In both cases the work happens on a copy, which is why the
// original is checked again after the step.
TEST(Nexter, ContainersAreCopiedThenChanged) {
  auto vec = ValueVec::make(TypeVec::make(TypeInt32::Instance(), 3));
  vec->set(0, ValueInt32::make(4));
  auto vecNext = ValueVec::cast(Nexter::next(vec));
  EXPECT_TRUE(vecNext->at(0)->equal(ValueInt32::make(5)));
  EXPECT_TRUE(vec->at(0)->equal(ValueInt32::make(4)));

  auto mat = ValueMat::make(TypeMat::make(TypeUInt8::Instance(), 2, 3));
  // The first element wraps from 255 to 0 and nothing carries over into the others, so the 9 at
  // row 1, column 2 survives.
  mat->set(0, 0, ValueUInt8::make(255));
  mat->set(1, 2, ValueUInt8::make(9));
  auto matNext = ValueMat::cast(Nexter::next(mat));
  EXPECT_TRUE(matNext->at(0, 0)->equal(ValueUInt8::make(0)));
  EXPECT_TRUE(matNext->at(1, 2)->equal(ValueUInt8::make(9)));

  // A vec or mat without elements, like a tuple without members, has no first element.
  auto empty = ValueVec::make(TypeVec::make(TypeFloat::Instance(), 0));
  EXPECT_TRUE(Nexter::next(empty)->equal(empty));
  auto emptyTuple = ValueTuple::make(TypeTuple::make(std::vector<std::shared_ptr<Type>>{}), {});
  EXPECT_TRUE(Nexter::next(emptyTuple)->equal(emptyTuple));

  // Only member 0 advances, from x to x+; the Bool keeps its value although it has a successor of
  // its own.
  auto tuple = ValueTuple::make(TypeTuple::make({TypeString::Instance(), TypeBool::Instance()}),
                                {ValueString::make("x"), ValueBool::from(true)});
  auto tupleNext = ValueTuple::cast(Nexter::next(tuple));
  EXPECT_TRUE(tupleNext->at(0)->equal(ValueString::make("x+")));
  EXPECT_TRUE(tupleNext->at(1)->equal(ValueBool::from(true)));
  EXPECT_TRUE(tuple->at(0)->equal(ValueString::make("x")));

  // An empty optional is first filled with 0, and only a filled one steps the value it holds, so
  // the chain runs from empty to 0 to 1.
  auto optionalType = TypeOptional::make(TypeInt32::Instance());
  auto filled = ValueOptional::cast(Nexter::next(ValueOptional::make(optionalType)));
  EXPECT_TRUE(filled->unwrap()->equal(ValueInt32::make(0)));
  EXPECT_TRUE(ValueOptional::cast(Nexter::next(filled))->unwrap()->equal(ValueInt32::make(1)));

  auto vector = ValueVector::make(TypeVector::make(TypeUInt16::Instance()), false, nullptr);
  auto vectorNext = ValueVector::cast(Nexter::next(vector));
  // ASSERT rather than EXPECT, because the next line reads element 0 and must not run if nothing
  // was appended.
  ASSERT_EQ(vectorNext->size(), 1u);
  EXPECT_TRUE(vectorNext->at(0)->equal(ValueUInt16::make(0)));
  EXPECT_EQ(vector->size(), 0u);

  auto xarray = ValueXArray::make(TypeXArray::make(TypeString::Instance()));
  xarray->append(ValueString::make("q"));
  auto xarrayNext = ValueXArray::cast(Nexter::next(xarray));
  EXPECT_EQ(xarrayNext->size(), 2u);
  EXPECT_EQ(xarray->size(), 1u);
  EXPECT_TRUE(xarrayNext->at(uint64_t(1))->equal(ValueString::make("")));
}

TEST(Nexter, SetsAndMapsGrowByTheSuccessorOfTheirMaximum) {
  // An empty set receives false. With false as the maximum, its successor true is added. Once both
  // are present the maximum is true, whose successor false is already a member, so the set stays
  // as it is.
  EXPECT_TRUE(Nexter::next(boolSet({}))->equal(boolSet({false})));
  EXPECT_TRUE(Nexter::next(boolSet({false}))->equal(boolSet({false, true})));
  EXPECT_TRUE(Nexter::next(boolSet({false, true}))->equal(boolSet({false, true})));

  // Maps apply the same rule to their keys: an empty map gets key 0, together with a value for it.
  auto map = ValueMap::make(TypeMap::make(TypeUInt8::Instance(), TypeString::Instance()));
  auto first = ValueMap::cast(Nexter::next(map));
  ASSERT_EQ(first->size(), 1u);
  EXPECT_TRUE(first->at(ValueUInt8::make(0))->equal(ValueString::make("")));
  map->set(ValueUInt8::make(0), ValueString::make("zero"));
  map->set(ValueUInt8::make(255), ValueString::make("max"));
  // The greatest key, 255, wraps to 0, which is already taken. The entry is therefore overwritten
  // instead of added: the size stays 2 and "zero" is lost in the copy, while the original map
  // keeps it.
  auto wrapped = ValueMap::cast(Nexter::next(map));
  EXPECT_EQ(wrapped->size(), 2u);
  EXPECT_TRUE(wrapped->at(ValueUInt8::make(0))->equal(ValueString::make("")));
  EXPECT_TRUE(map->at(ValueUInt8::make(0))->equal(ValueString::make("zero")));
}

TEST(Nexter, BoxesAndUserTypes) {
  UtilityTest::Registry r;
  // An empty box is filled with a UInt64 0, and from then on the content is stepped, giving 1. The
  // result is still a box, unlike the variant below, which comes back as the bare Int32 6.
  auto emptyAny = ValueAny::make(nullptr);
  auto anyNext = ValueAny::cast(Nexter::next(emptyAny));
  EXPECT_TRUE(anyNext->unwrap()->equal(ValueUInt64::make(0)));
  EXPECT_TRUE(ValueAny::cast(Nexter::next(anyNext))->unwrap()->equal(ValueUInt64::make(1)));

  auto variantType = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  auto variant = ValueVariant::make(variantType, ValueInt32::make(5));
  EXPECT_TRUE(Nexter::next(variant)->equal(ValueInt32::make(6)));

  // Enumerations go round in a cycle: red gives green, and blue leads back to red instead of
  // failing.
  auto blue = ValueEnumeration::make(r.color, "blue");
  EXPECT_TRUE(Nexter::next(blue)->equal(ValueEnumeration::make(r.color, "red")));
  EXPECT_TRUE(
      Nexter::next(ValueEnumeration::make(r.color, "red"))->equal(ValueEnumeration::make(r.color, "green")));

  // One field advances and the rest are carried over, so place must still equal the one in the
  // original.
  auto label = ValueStructure::make(r.label);
  label->set("text", ValueString::make("hi"));
  auto labelNext = ValueStructure::cast(Nexter::next(label));
  EXPECT_TRUE(labelNext->at("text")->equal(ValueString::make("hi+")));
  EXPECT_TRUE(labelNext->at("place")->equal(label->at("place")));
  EXPECT_TRUE(label->at("text")->equal(ValueString::make("hi")));

  // The new key takes its concept from the key type, not from the old key: a key made for cat
  // under the animal key type steps to one for animal, with a different instance id.
  auto catKey = ValueKey::make(TypeKey::make(r.animal), r.cat, UUId::create());
  auto keyNext = ValueKey::cast(Nexter::next(catKey));
  EXPECT_EQ(keyNext->typeKey, catKey->typeKey);
  EXPECT_EQ(keyNext->typeConcept, r.animal);
  EXPECT_NE(keyNext->instanceId, catKey->instanceId);

  // Not every key type has a successor, and these two must be refused, as must a null value. The
  // calls sit in lambdas so that they run inside expectError and not before it.
  expectError([&] { Nexter::next(ValueKey::make(TypeKey::make(r.pets))); }, "KeyErrors", 2);
  expectError([&] { Nexter::next(ValueKey::make(TypeAnyConcept::InstanceTypeKey())); }, "KeyErrors", 2);
  expectError([] { Nexter::next(nullptr); }, "ContainerErrors", 0);
}

// The successor of a variant is the held value's; a container of variants
// must get it wrapped back, or it would hold a value not of its element type.
TEST(Nexter, VariantElementsStayVariants) {
  auto variantType = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  auto optionalType = TypeOptional::make(variantType);
  // The held variant 5 steps to a bare Int32 6, which has to be wrapped again before the optional
  // may hold it.
  auto optional = ValueOptional::make(optionalType, ValueVariant::make(variantType, ValueInt32::make(5)));
  auto held = ValueOptional::cast(Nexter::next(optional))->unwrap();
  EXPECT_TRUE(held->equal(ValueVariant::make(variantType, ValueInt32::make(6))));

  auto set = ValueSet::make(TypeSet::make(variantType));
  // The maximum "a" yields "a+", which must be turned back into a variant before it is added; the
  // lookup below therefore also uses a variant.
  set->add(ValueVariant::make(variantType, ValueString::make("a")));
  auto setNext = ValueSet::cast(Nexter::next(set));
  EXPECT_EQ(setNext->size(), 2u);
  EXPECT_TRUE(setNext->contains(ValueVariant::make(variantType, ValueString::make("a+"))));

  auto tuple = ValueTuple::make(TypeTuple::make({variantType}),
                                {ValueVariant::make(variantType, ValueInt32::make(1))});
  // Checks the type code and not the number, because a member left unwrapped would report the code
  // of Int32.
  EXPECT_EQ(ValueTuple::cast(Nexter::next(tuple))->at(0)->typeCode(), TypeCode::Variant);
}

TEST(Nexter, DeepValuesRaiseInsteadOfOverflowingTheStack) {
  std::shared_ptr<Value> value = ValueUInt8::make(1);
  // Each round puts the previous value into another box, so reaching the UInt8 means going down
  // 300 levels, which must end in an error.
  for (int i = 0; i < 300; ++i) {
    value = ValueAny::make(value);
  }
  expectError([&] { Nexter::next(value); }, "StreamErrors", 4);
  std::shared_ptr<Value> shallow = ValueUInt8::make(1);
  // 200 levels must still pass. The limit thus lies somewhere between 200 and 300, and the test
  // leaves its exact place open.
  for (int i = 0; i < 200; ++i) {
    shallow = ValueAny::make(shallow);
  }
  EXPECT_NO_THROW(Nexter::next(shallow));
}

} // namespace test_nexter
