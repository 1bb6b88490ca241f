// Values of every non-container kind: texts, hashes, equality and order,
// defaults, copies, casts and the errors of the value model.
#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVoid.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace test_value {

using namespace Tavik;

namespace {

// The id is a literal, so the type ids hashed from it are the same in every run.
const NameSpace Geo(UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");

// Makes a new type object at each call, but always with the same runtimeId, since the id is hashed
// from the same name and cases. Tests below rely on this to check that types are matched by id and
// not by object.
std::shared_ptr<TypeEnumeration> color() {
  auto descriptor = TypeEnumerationDescriptor::make("Color", "");
  descriptor->addCase("red", "");
  descriptor->addCase("green", "");
  descriptor->addCase("blue", "");
  TypeName name(Geo, "Color");
  return TypeEnumeration::make(name, TypeHasher::hashEnumeration(name, descriptor), descriptor);
}

// The parent may be null. It takes part in the hash, so the same name under another parent is
// another concept.
std::shared_ptr<TypeConcept> concept_(const std::string &name, const std::shared_ptr<TypeConcept> &parent) {
  TypeName typeName(Geo, name);
  return TypeConcept::make(typeName, TypeHasher::hashConcept(typeName, parent), parent, "");
}

std::shared_ptr<TypeOptional> optionalOf(std::shared_ptr<Type> type) {
  return TypeOptional::make(std::move(type));
}

using TestSupport::thrown;

// One value with its two texts: representation is the bare value, description adds the type.
struct TextCase {
  ValuePtr value;
  std::string representation;
  std::string description;
};

TEST(Value, RepresentationsAndDescriptions) {
  auto variant = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  auto colorType = color();
  // Floating-point values keep a fraction, so 2.0 does not look like an integer, and 1e20f prints
  // the exact value of the nearest float. Quotes inside a string are not escaped. A void has the
  // same text twice, and a variant shows the type of the member it holds, 5:int32, and not its
  // own.
  const std::vector<TextCase> cases = {
      {ValueBool::True(), "true", "true:bool"},
      {ValueInt8::make(-128), "-128", "-128:int8"},
      {ValueUInt8::make(255), "255", "255:uint8"},
      {ValueUInt64::make(18446744073709551615ULL), "18446744073709551615", "18446744073709551615:uint64"},
      {ValueInt64::make(std::numeric_limits<int64_t>::min()), "-9223372036854775808",
       "-9223372036854775808:int64"},
      {ValueDouble::make(-0.0), "-0.0", "-0.0:double"},
      {ValueDouble::make(2.0), "2.0", "2.0:double"},
      {ValueDouble::make(1e-7), "1e-07", "1e-07:double"},
      {ValueFloat::make(0.1f), "0.1", "0.1:float"},
      {ValueFloat::make(1e20f), "100000002004087734272.0", "100000002004087734272.0:float"},
      {ValueDouble::make(-INFINITY), "-inf", "-inf:double"},
      {ValueString::make("abc"), "'abc'", "'abc':string"},
      {ValueString::Empty(), "''", "'':string"},
      {ValueString::make("it's"), "'it's'", "'it's':string"},
      {ValueBlob::make(4), "blob(4)", "blob(4):blob"},
      {ValueBlobId::Invalid(), std::string(40, '0'), std::string(40, '0') + ":blob_id"},
      {ValueCommitId::make(), std::string(40, '0'), std::string(40, '0') + ":commit_id"},
      {ValueUUId::Invalid(), "00000000-0000-0000-0000-000000000000",
       "00000000-0000-0000-0000-000000000000:uuid"},
      {ValueVoid::Instance(), "void", "void"},
      {ValueAny::make(nullptr), "nil", "nil:any"},
      {ValueAny::make(ValueInt32::make(5)), "Any(5)", "5:int32:any"},
      {ValueOptional::make(optionalOf(TypeInt32::Instance())), "nil", "nil:optional<int32>"},
      {ValueOptional::make(optionalOf(TypeInt32::Instance()), ValueInt32::make(5)), "Optional(5)",
       "Optional(5):optional<int32>"},
      {ValueOptional::make(optionalOf(variant), ValueVariant::make(variant, ValueInt32::make(5))),
       "Optional(5)", "Optional(5:int32):optional<int32|string>"},
      {ValueOptional::make(optionalOf(TypeAny::Instance()), ValueAny::make(ValueString::make("x"))),
       "Optional(Any('x'))", "Optional('x':string:any):optional<any>"},
      {ValueVariant::make(variant, ValueInt32::make(5)), "5", "5:int32"},
      {ValueEnumeration::make(colorType, "red"), ".red", ".red:Geo::Color"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.value->representation(), c.representation) << c.description;
    EXPECT_EQ(c.value->description(), c.description) << c.representation;
  }
  // descriptionIn also shortens names nested in a type: an optional of Geo::Color becomes
  // optional<Color>.
  EXPECT_EQ(ValueEnumeration::make(colorType, "red")->descriptionIn(Geo), ".red:Color");
  EXPECT_EQ(ValueVoid::Instance()->descriptionIn(Geo), "void");
  EXPECT_EQ(ValueOptional::make(optionalOf(colorType))->descriptionIn(Geo), "nil:optional<Color>");
}

TEST(Value, Hashes) {
  auto colorType = color();
  // Signed integers are sign-extended to 64 bits, so int8 -1 gives all ones. Floats use their bit
  // pattern, except that -0.0 gives 0: it equals 0.0, and equal values must hash alike. An any
  // hashes like its content, and nil gives 0.
  const std::vector<std::pair<ValuePtr, uint64_t>> cases = {
      {ValueBool::True(), 1},
      {ValueBool::False(), 0},
      {ValueInt8::make(-1), 0xffffffffffffffffULL},
      {ValueInt16::make(-2), 0xfffffffffffffffeULL},
      {ValueUInt8::make(255), 255},
      {ValueUInt32::make(0xdeadbeef), 0xdeadbeef},
      {ValueFloat::One(), 0x3f800000},
      {ValueFloat::make(-0.0f), 0},
      {ValueDouble::One(), 0x3ff0000000000000ULL},
      {ValueDouble::make(-0.0), 0},
      {ValueBlob::Empty(), 0},
      {ValueBlob::make(Blob{1}), Blob{1}.hash()},
      {ValueUUId::Invalid(), 0},
      {ValueString::make("abc"), std::hash<std::string>()("abc")},
      {ValueVoid::Instance(), TypeVoid::Instance()->runtimeId.hash()},
      {ValueAny::make(nullptr), 0},
      {ValueAny::make(ValueInt8::make(7)), 7},
      {ValueOptional::make(optionalOf(TypeInt8::Instance())), 0},
      {ValueEnumeration::make(colorType, "green"),
       colorType->runtimeId.hash() ^ std::hash<std::string>()("green")},
  };
  for (const auto &[value, hash] : cases) {
    EXPECT_EQ(value->hash(), hash) << value->description();
  }
  auto id = UUId::parse("00112233-4455-6677-8899-aabbccddeeff");
  auto a = concept_("A", nullptr);
  // The hash of a key mixes its instance id with the id of its concept. h1 is also shifted into
  // the sum, so swapping the two ids gives another result. The unsigned additions may wrap around.
  uint64_t h1 = id.hash(), h2 = a->runtimeId.hash();
  EXPECT_EQ(ValueKey::make(TypeKey::make(a), id)->hash(),
            h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2)));
}

// The shared constants are read by many threads; their hash caches must not race.
TEST(Value, SharedConstantsHashFromManyThreads) {
  // A new string, so nothing has asked for its hash before the threads start.
  auto text = ValueString::make(std::string(4096, 'x'));
  std::vector<std::thread> threads;
  std::vector<uint64_t> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on while the thread runs, and each thread
    // writes only its own slot. The empty blob hashes to 0, so the XOR leaves the hash of the
    // text.
    threads.emplace_back([&, i] { seen[i] = text->hash() ^ ValueBlob::Empty()->hash(); });
  }
  for (auto &t : threads) {
    t.join();
  }
  for (uint64_t h : seen) {
    EXPECT_EQ(h, std::hash<std::string>()(text->value));
  }
}

// The fields equal and compare are listed apart because they can disagree. compare is 0 when a
// sorts before b, 1 when neither comes first and 2 when a sorts after b.
struct OrderCase {
  ValuePtr a;
  ValuePtr b;
  bool equal;
  int compare;
};

TEST(Value, EqualAndCompare) {
  const double nan = std::nan("");
  auto o8 = optionalOf(TypeInt8::Instance());
  auto o16 = optionalOf(TypeInt16::Instance());
  auto v1 = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  // Has the same members as v1 in another order, so it is another type with another id. Variants
  // of both types holding the same int32 are still equal, because the content decides.
  auto v2 = TypeVariant::make({TypeString::Instance(), TypeInt32::Instance()});
  auto colorType = color();
  auto red = ValueEnumeration::make(colorType, "red");
  auto green = ValueEnumeration::make(colorType, "green");
  auto blue = ValueEnumeration::make(colorType, "blue");
  // Values of different types are unequal but still ordered, even when the numbers match: int32 5
  // sorts before int64 5. Strings compare as unsigned bytes, so 0x80 comes after z, and a shorter
  // text comes before a longer one that starts with it. The colours sort blue, green, red, which
  // is alphabetical and the reverse of their declaration. A NaN sorts after all other numbers,
  // infinity included.
  const std::vector<OrderCase> cases = {
      {ValueInt8::make(1), ValueString::make("a"), false, 0},
      {ValueString::make("a"), ValueInt8::make(1), false, 2},
      {ValueInt32::make(5), ValueInt64::make(5), false, 0},
      {ValueBool::True(), ValueUInt8::Zero(), false, 0},
      {ValueUInt64::make(18446744073709551615ULL), ValueUInt64::make(1), false, 2},
      {ValueInt64::make(-1), ValueInt64::make(1), false, 0},
      {ValueDouble::make(-0.0), ValueDouble::Zero(), true, 1},
      // NaN: IEEE for equal, a total order for compare.
      {ValueDouble::make(nan), ValueDouble::make(nan), false, 1},
      {ValueDouble::make(nan), ValueDouble::One(), false, 2},
      {ValueDouble::One(), ValueDouble::make(nan), false, 0},
      {ValueFloat::make(NAN), ValueFloat::make(-INFINITY), false, 2},
      {ValueFloat::make(INFINITY), ValueFloat::make(NAN), false, 0},
      {ValueString::make("ab"), ValueString::make("abc"), false, 0},
      {ValueString::make("abc"), ValueString::make("b"), false, 0},
      {ValueString::make("b"), ValueString::make("abc"), false, 2},
      {ValueString::make("\x80"), ValueString::make("z"), false, 2},
      {ValueString::make("ab"), ValueString::make("ab"), true, 1},
      {ValueString::make("x"), ValueBlob::make(Blob{'x'}), false, 0},
      {ValueBlob::make(Blob{1, 2}), ValueBlob::make(Blob{1, 2}), true, 1},
      {ValueBlob::make(Blob{1}), ValueBlob::make(Blob{1, 0}), false, 0},
      {ValueBlobId::make(), ValueBlobId::Invalid(), true, 1},
      {ValueVoid::Instance(), ValueBool::False(), false, 0},
      {ValueBool::False(), ValueVoid::Instance(), false, 2},
      {blue, green, false, 0},
      {green, red, false, 0},
      {red, ValueEnumeration::make(color(), 0), true, 1},
      {red, ValueOptional::make(o8), false, 2},
      // Nil optionals of different types: equal, yet ordered by their types.
      {ValueOptional::make(o8), ValueOptional::make(o16), true, o8->runtimeId.compare(o16->runtimeId)},
      {ValueOptional::make(o8), ValueOptional::make(o8, ValueInt8::Zero()), false, 0},
      {ValueOptional::make(o8, ValueInt8::One()), ValueOptional::make(o8, ValueInt8::One()), true, 1},
      {ValueAny::make(nullptr), ValueAny::make(nullptr), true, 1},
      {ValueAny::make(nullptr), ValueAny::make(ValueInt8::Zero()), false, 0},
      {ValueAny::make(ValueInt32::make(9)), ValueAny::make(ValueString::make("a")), false, 0},
      {ValueAny::make(ValueInt32::make(9)), ValueAny::make(ValueInt32::make(9)), true, 1},
      {ValueVariant::make(v1, ValueInt32::make(5)), ValueInt32::make(5), false, 2},
      {ValueVariant::make(v1, ValueInt32::make(5)), ValueVariant::make(v2, ValueInt32::make(5)), true, 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.a->equal(c.b), c.equal) << c.a->description() << " vs " << c.b->description();
    EXPECT_EQ(c.a->compare(c.b), c.compare) << c.a->description() << " vs " << c.b->description();
  }
  auto nanValue = ValueDouble::make(nan);
  // The same object is equal to itself even when it holds NaN, whereas the two separate NaN values
  // in the table are not. Code that compares a value with itself cannot use this to detect NaN.
  EXPECT_TRUE(nanValue->equal(nanValue));
  EXPECT_EQ(nanValue->compare(nanValue), 1);
}

TEST(Value, NullArgumentsAreRefusedByEveryKind) {
  auto colorType = color();
  auto a = concept_("A", nullptr);
  const std::vector<ValuePtr> values = {
      ValueVoid::Instance(),
      ValueBool::True(),
      ValueUInt16::One(),
      ValueDouble::Zero(),
      ValueString::Empty(),
      ValueBlob::Empty(),
      ValueUUId::Invalid(),
      ValueCommitId::Invalid(),
      ValueAny::make(nullptr),
      ValueOptional::make(optionalOf(TypeInt8::Instance())),
      ValueVariant::make(TypeVariant::make({TypeInt8::Instance()}), ValueInt8::Zero()),
      ValueEnumeration::make(colorType),
      ValueKey::make(TypeKey::make(a))};
  for (const auto &value : values) {
    // The context selects the method to call and is also the operation that the message must name
    // in brackets.
    for (const char *context : {"equal", "compare"}) {
      Error error = thrown([&] {
        if (std::string(context) == "equal") {
          value->equal(nullptr);
        } else {
          value->compare(nullptr);
        }
      });
      EXPECT_EQ(error.domain, "ContainerErrors");
      EXPECT_EQ(error.code, 0);
      EXPECT_EQ(error.message, std::string("Unexpected null value [") + context + "].");
    }
  }
  auto variantType = TypeVariant::make({TypeInt8::Instance()});
  // A variant has no empty state, so null is refused when it is made.
  EXPECT_EQ(thrown([&] { ValueVariant::make(variantType, nullptr); }).message,
            "Unexpected null value [make].");
  // make(nullptr) gives a nil any, but wrap(nullptr) is an error. A filled box is emptied with
  // clear, not by wrapping null.
  EXPECT_EQ(thrown([&] { ValueAny::make(nullptr)->wrap(nullptr); }).code, 0);
  EXPECT_EQ(thrown([&] { ValueOptional::make(optionalOf(TypeInt8::Instance()))->wrap(nullptr); }).message,
            "Unexpected null value [wrap].");
}

TEST(Value, StringsWithNulAreRefused) {
  // The length 3 is needed because the literal alone would end at the NUL and give just the text
  // a.
  Error error = thrown([] { ValueString::make(std::string("a\0b", 3)); });
  EXPECT_EQ(error.component, "Tavik.ValueString");
  EXPECT_EQ(error.domain, "ContainerErrors");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.message, "Unexpected NUL character in a string [make].");
}

// The search for a NUL reads short texts a word at a time: a NUL anywhere in a
// text of any length is found, and bytes next to zero (0x01, 0x80, 0xff) are
// not taken for one.
TEST(Value, StringsWithNulAreRefusedAtEveryPosition) {
  for (const unsigned char fill : {0x01, 0x80, 0xff, 0x7f, 0x61}) {
    // Lengths 0 to 48 include every remainder that 8-byte words can leave, from texts shorter than
    // one word up to six full words.
    for (std::size_t size = 0; size <= 48; ++size) {
      std::string text(size, char(fill));
      EXPECT_EQ(ValueString::make(text)->value, text) << size;
      // The form with pointer and length must accept and refuse the same texts as the one that
      // takes a string.
      EXPECT_EQ(ValueString::make(text.data(), size)->value, text) << size;
      // Puts a single NUL at each position in turn, 1176 texts for each fill byte over all the
      // lengths.
      for (std::size_t at = 0; at < size; ++at) {
        std::string holed = text;
        holed[at] = '\0';
        EXPECT_EQ(thrown([&] { ValueString::make(holed); }).code, 1) << size << " " << at;
        Error fromBytes = thrown([&] { ValueString::make(holed.data(), size); });
        EXPECT_EQ(fromBytes.message, "Unexpected NUL character in a string [make].") << size << " " << at;
        EXPECT_EQ(fromBytes.code, 1);
      }
    }
  }
}

TEST(Value, CreateGivesTheDefaults) {
  // Comparing shared pointers checks identity: the default is the shared constant itself and not
  // just an equal value.
  EXPECT_EQ(Value::create(TypeBool::Instance()), ValueBool::False());
  EXPECT_EQ(Value::create(TypeBool::Instance()), Value::create(TypeBool::Instance()));
  EXPECT_EQ(Value::create(TypeInt32::Instance()), ValueInt32::Zero());
  EXPECT_EQ(Value::create(TypeString::Instance()), ValueString::Empty());
  EXPECT_EQ(Value::create(TypeBlobId::Instance()), ValueBlobId::Invalid());
  EXPECT_EQ(ValueVoid::cast(Value::create(TypeVoid::Instance())), ValueVoid::Instance());
  EXPECT_TRUE(ValueAny::cast(Value::create(TypeAny::Instance()))->isNil());
  EXPECT_TRUE(ValueOptional::cast(Value::create(optionalOf(TypeInt8::Instance())))->isNil());
  // The default of a variant is the default of its first member. The string comes first here, so
  // the variant holds the shared empty string.
  auto variant = Value::create(TypeVariant::make({TypeString::Instance(), TypeInt8::Instance()}));
  EXPECT_EQ(ValueVariant::cast(variant)->unwrap(), ValueString::Empty());
  auto colorType = color();
  // The default of an enum is its first declared case, the one with index 0.
  EXPECT_EQ(Value::create(colorType)->representation(), ".red");
  EXPECT_TRUE(ValueEnumeration::make(colorType, 0)->equal(ValueEnumeration::make(colorType)));
  auto a = concept_("A", nullptr);
  auto key = ValueKey::cast(Value::create(TypeKey::make(a)));
  // The default key has the invalid concept and the nil id, even though its type names the concept
  // A. A default key therefore refers to no instance.
  EXPECT_EQ(key->typeConcept, TypeConcept::Invalid());
  EXPECT_EQ(key->representation(), "00000000-0000-0000-0000-000000000000");

  // A concept has no values of its own, only keys to its instances, so the message asks for
  // key<Geo::A>.
  Error error = thrown([&] { Value::create(a); });
  EXPECT_EQ(error.domain, "TypeErrors");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.message, "expected key<Geo::A>, got Geo::A [create].");
  EXPECT_EQ(thrown([] { Value::create(TypeAnyConcept::Instance()); }).code, 1);

  auto empty = TypeEnumerationDescriptor::make("None", "");
  auto none = TypeEnumeration::make(TypeName("None"), UUId::create(), empty);
  // With no first case there is no default, and the failure arrives as std::out_of_range and not
  // as the library's Error. Callers that catch only Error would miss it.
  EXPECT_THROW(Value::create(none), std::out_of_range);
}

TEST(Value, CopyKeepsImmutablesAndCopiesBoxes) {
  // None of these values can change its content, so copy may return the same object.
  for (ValuePtr value : {ValuePtr(ValueInt32::make(1)), ValuePtr(ValueString::make("s")),
                         ValuePtr(ValueKey::make(TypeKey::make(concept_("A", nullptr))))}) {
    EXPECT_EQ(Value::copy(value), value);
  }
  // An any inside an optional makes two nested boxes. The copy must have a new object at both
  // levels, otherwise a change through the copy would reach the original.
  auto inner = ValueAny::make(ValueInt8::One());
  auto outer = ValueOptional::make(optionalOf(TypeAny::Instance()), inner);
  auto copied = ValueOptional::cast(Value::copy(outer));
  ASSERT_NE(copied, outer);
  EXPECT_NE(copied->unwrap(), inner);
  EXPECT_TRUE(copied->equal(outer));
  // Empties the inner box of the copy only; the next check shows that the original still holds its
  // value.
  ValueAny::cast(copied->unwrap())->clear();
  EXPECT_FALSE(inner->isNil());
  EXPECT_EQ(ValueAny::cast(copied->unwrap())->copy()->isNil(), true);
  auto variantType = TypeVariant::make({TypeAny::Instance()});
  auto variant = ValueVariant::make(variantType, ValueAny::make(ValueInt8::One()));
  auto variantCopy = ValueVariant::cast(Value::copy(variant));
  EXPECT_NE(variantCopy->unwrap(), variant->unwrap());
  // Only the boxes are duplicated. The type object is shared between a variant and its copy.
  EXPECT_EQ(variantCopy->typeVariant(), variantType);
}

TEST(Value, CastsAndTypeChecks) {
  auto u8 = ValueUInt8::make(1);
  // cast does not convert between number types: a uint8 is not an int8, although the value 1 would
  // fit. The component names the class that was asked to cast.
  Error error = thrown([&] { ValueInt8::cast(u8); });
  EXPECT_EQ(error.code, 110);
  EXPECT_EQ(error.component, "Tavik.ValueInt8");
  EXPECT_EQ(error.message, "expected int8, got uint8 [cast].");
  ValuePtr i8 = ValueInt8::make(1);
  // A successful cast returns the same object under its own type and not a new value.
  EXPECT_EQ(ValueInt8::cast(i8), i8);
  EXPECT_EQ(thrown([] { ValueInt16::cast(ValueString::make("a")); }).message,
            "expected int16, got string [cast].");
  EXPECT_EQ(thrown([] { ValueUUId::cast(ValuePtr(ValueString::make("a"))); }).message,
            "expected uuid, got string [cast].");
  EXPECT_EQ(thrown([] { ValueVoid::cast(ValueInt8::Zero()); }).message, "expected void, got int8 [cast].");
  EXPECT_EQ(thrown([] { ValueEnumeration::cast(ValuePtr(ValueInt8::Zero())); }).message,
            "expected enum, got int8 [cast].");
  ValueConstPtr constU64 = ValueUInt64::One();
  EXPECT_EQ(ValueUInt64::cast(constU64)->value, 1u);

  // The component and the operation are passed in by the caller, so the error points to the code
  // that made the check.
  error = thrown([] { ValueInt32::Zero()->checkType("Tavik.X", "add", TypeInt64::Instance().get()); });
  EXPECT_EQ(error.component, "Tavik.X");
  EXPECT_EQ(error.message, "expected int64, got int32 [add].");
  auto colorType = color();
  auto red = ValueEnumeration::make(colorType, "red");
  // color() makes another type object with the same id, and the check must pass without throwing.
  red->checkType("c", "x", color().get());
  EXPECT_EQ(thrown([&] { red->checkType("c", "x", optionalOf(colorType).get()); }).code, 110);
  // Also called Color and also with a case red, but under a random id. Values of the two types are
  // unequal, and their order comes from the type ids.
  auto otherDescriptor = TypeEnumerationDescriptor::make("Color", "");
  otherDescriptor->addCase("red", "");
  auto other = TypeEnumeration::make(TypeName("Color"), UUId::create(), otherDescriptor);
  EXPECT_EQ(thrown([&] { red->checkType("c", "x", other.get()); }).code, 110);
  EXPECT_FALSE(red->equal(ValueEnumeration::make(other, "red")));
  EXPECT_EQ(red->compare(ValueEnumeration::make(other, "red")),
            colorType->runtimeId.compare(other->runtimeId));
}

TEST(Value, Boxes) {
  auto o32 = optionalOf(TypeInt32::Instance());
  auto optional = ValueOptional::make(o32);
  Error error = thrown([&] { optional->unwrap(); });
  EXPECT_EQ(error.code, 10);
  EXPECT_EQ(error.message, "Try to unwrap empty optional<int32> [unwrap].");
  EXPECT_EQ(thrown([] { ValueAny::make(nullptr)->unwrap(); }).message, "Try to unwrap empty any [unwrap].");
  // A refused wrap changes nothing: the optional is still nil afterwards.
  error = thrown([&] { optional->wrap(ValueString::make("x")); });
  EXPECT_EQ(error.message, "expected int32, got string [wrap].");
  EXPECT_TRUE(optional->isNil());
  // make stores the value without comparing its type, so a string ends up in an optional<int32>.
  // Only wrap checks, so a caller of make has to bring a value of the right type.
  auto unchecked = ValueOptional::make(o32, ValueString::make("x"));
  EXPECT_FALSE(unchecked->isNil());
  optional->wrap(ValueInt32::make(3));
  EXPECT_EQ(optional->representation(), "Optional(3)");
  optional->clear();
  EXPECT_TRUE(optional->isNil());

  auto variantType = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  // Unlike the optional, a variant checks the type already in make, and again in wrap. The error
  // lists the members of the variant.
  error = thrown([&] { ValueVariant::make(variantType, ValueInt8::Zero()); });
  EXPECT_EQ(error.code, 74);
  EXPECT_EQ(error.message, "the type int8 is not a member of variant int32|string [make].");
  auto variant = ValueVariant::make(variantType, ValueInt32::Zero());
  EXPECT_EQ(thrown([&] { variant->wrap(ValueInt8::Zero()); }).message,
            "the type int8 is not a member of variant int32|string [wrap].");
  variant->wrap(ValueString::make("s"));
  EXPECT_EQ(variant->representation(), "'s'");

  auto held = ValueAny::make(nullptr);
  auto any = ValueAny::make(held);
  // An any holds the object it is given and not a copy. Wrapping a value in the inner any is
  // therefore seen through the outer one, which prints Any(Any(1)).
  ValueAny::cast(any->unwrap())->wrap(ValueInt8::One());
  EXPECT_EQ(any->representation(), "Any(Any(1))");
}

// The concepts form the chain A, B below A, C below B, with Other standing alone. A is the only
// concept registered in the club. The same id is used for each key, so differences come from the
// concept or from the type of the key.
TEST(Value, Keys) {
  auto a = concept_("A", nullptr);
  auto b = concept_("B", a);
  auto c = concept_("C", b);
  auto other = concept_("Other", nullptr);
  TypeName clubName(Geo, "Club");
  auto club = TypeClub::make(clubName, TypeHasher::hashClub(clubName), "");
  club->registerMembership(a);
  auto id = UUId::parse("00112233-4455-6677-8899-aabbccddeeff");
  const std::string idText = id.uuidString();

  auto keyB = ValueKey::make(TypeKey::make(b), id);
  EXPECT_EQ(keyB->typeConcept, b);
  EXPECT_EQ(keyB->description(), idText + ":key<Geo::B>");
  // descriptionIn leaves out the instance id and gives only the type, whereas description has
  // both.
  EXPECT_EQ(keyB->descriptionIn(Geo), "key<B>");
  // The new key has the type of the parent but keeps its own concept, shown in brackets:
  // key<Geo::A>(Geo::B). That is how it can be turned back later.
  auto parent = keyB->toParentKey();
  EXPECT_EQ(parent->detailTypeRepresentation(), "key<Geo::A>(Geo::B)");
  EXPECT_EQ(parent->descriptionIn(Geo), "key<A>(B)");
  // A is the root, so the key cannot climb further, and asking for it anyway fails with code 10.
  EXPECT_FALSE(parent->hasParentKey());
  EXPECT_EQ(thrown([&] { parent->toParentKey(); }).code, 10);

  // B itself is not registered in the club, only its parent A. The conversion still works, so here
  // the parents count, unlike in isMember of the club.
  auto clubKey = keyB->toClubKey(club);
  EXPECT_EQ(clubKey->detailTypeRepresentation(), "key<Geo::Club>(Geo::B)");
  EXPECT_FALSE(clubKey->hasParentKey());
  EXPECT_EQ(thrown([&] { ValueKey::make(TypeKey::make(other), id)->toClubKey(club); }).code, 20);
  auto anyKey = keyB->toAnyConcept();
  EXPECT_EQ(anyKey->detailTypeRepresentation(), "key<any_concept>(Geo::B)");
  // The type of a key plays no part in comparing or hashing. Two keys with the same concept and
  // instance id are equal, whether typed as key<any_concept> or key<Geo::B>, so both find the same
  // entry in a hashed container.
  EXPECT_TRUE(anyKey->equal(keyB));
  EXPECT_EQ(anyKey->compare(keyB), 1);
  EXPECT_EQ(anyKey->hash(), keyB->hash());
  // Goes back from any_concept to the key's own concept, which the key has kept all along.
  EXPECT_EQ(anyKey->toConceptKey()->description(), keyB->description());
  EXPECT_EQ(anyKey->toKey(TypeKey::make(a))->detailTypeRepresentation(), "key<Geo::A>(Geo::B)");
  EXPECT_EQ(keyB->toMemberKey(b)->description(), keyB->description());
  // A key may go to its own concept or up to a parent, but not down: the instance is a B, and
  // nothing shows that it is also a C.
  Error error = thrown([&] { keyB->toMemberKey(c); });
  EXPECT_EQ(error.code, 11);
  EXPECT_TRUE(keyB->isMember(a));
  EXPECT_FALSE(keyB->isMember(c));

  // Lists the key once per concept in its chain, from the root down to its own concept, all with
  // the same id. A club key gives just one entry.
  auto keys = ValueKey::keys(ValueKey::make(TypeKey::make(c), id));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0]->detailTypeRepresentation(), "key<Geo::A>(Geo::C)");
  EXPECT_EQ(keys[1]->detailTypeRepresentation(), "key<Geo::B>(Geo::C)");
  EXPECT_EQ(keys[2]->detailTypeRepresentation(), "key<Geo::C>");
  EXPECT_EQ(ValueKey::keys(clubKey).size(), 1u);

  // A club and any_concept do not say which concept an id belongs to. Without an id the key gets
  // the invalid concept; with one, make refuses. The form with three arguments, used below, names
  // the concept itself.
  for (auto keyType : {TypeKey::make(club), TypeAnyConcept::InstanceTypeKey()}) {
    EXPECT_EQ(ValueKey::make(keyType)->typeConcept, TypeConcept::Invalid());
    error = thrown([&] { ValueKey::make(keyType, id); });
    EXPECT_EQ(error.domain, "KeyErrors");
    EXPECT_EQ(error.code, 2);
  }
  EXPECT_EQ(thrown([&] { ValueKey::make(TypeKey::make(club), id); }).message,
            "the type Geo::Club is not a concept [make].");

  auto keyOfA = ValueKey::make(TypeKey::make(a), a, id);
  auto keyOfOther = ValueKey::make(TypeKey::make(other), other, id);
  // The same instance id under two concepts means two different instances. They are unequal and
  // sort by the ids of the concepts.
  EXPECT_FALSE(keyOfA->equal(keyOfOther));
  EXPECT_EQ(keyOfA->compare(keyOfOther), a->runtimeId.compare(other->runtimeId));
  EXPECT_EQ(keyOfA->compare(ValueInt8::Zero()), 2);
  keyB->checkType("c", "x", TypeKey::make(b).get());
  // checkType wants the exact key type. A key<B> is refused for key<A>, although B is a member of
  // A, so the caller has to convert with toParentKey or toKey first.
  EXPECT_EQ(thrown([&] { keyB->checkType("c", "x", TypeKey::make(a).get()); }).code, 110);
}

TEST(ValueBinaryForm, RoundTripsInEveryCodec) {
  // User types enter a registry only through its create operations.
  auto definitions = Definitions::make();
  auto colors = TypeEnumerationDescriptor::make("Color", "");
  for (const char *name : {"red", "green", "blue"}) {
    colors->addCase(name, "");
  }
  auto colorType = definitions->createEnumeration(Geo, colors);
  // The registry must give the id that TypeHasher computes for the same name and cases, otherwise
  // values could not be matched across the two ways of making a type.
  EXPECT_EQ(colorType->runtimeId, color()->runtimeId);
  auto shape = definitions->createConcept(Geo, "Shape", "");
  auto variantType = TypeVariant::make({TypeString::Instance(), TypeDouble::Instance()});
  auto id = UUId::parse("00112233-4455-6677-8899-aabbccddeeff");
  // The nested any is the hardest entry: the type passed to decode says only any, so the enum
  // inside has to be recognised while decoding.
  const std::vector<ValuePtr> values = {
      ValueVoid::Instance(),
      ValueBool::True(),
      ValueUInt64::make(18446744073709551615ULL),
      ValueInt16::make(-300),
      ValueFloat::make(-1.5f),
      ValueDouble::make(1e300),
      ValueString::make("text"),
      ValueBlob::make(Blob{0, 1, 255}),
      ValueBlobId::make(BlobId(BlobId::Bytes{1, 2, 3})),
      ValueUUId::make(),
      ValueAny::make(ValueAny::make(ValueEnumeration::make(colorType, "blue"))),
      ValueOptional::make(optionalOf(TypeKey::make(shape)), ValueKey::make(TypeKey::make(shape), id)),
      ValueVariant::make(variantType, ValueDouble::make(2.5)),
  };
  for (const char *name : {"StreamBinary", "StreamTokenBinary", "StreamRaw"}) {
    auto codec = Codec::check(name);
    for (const auto &value : values) {
      Blob bytes = ValueEncoder::encode(value, codec);
      ValuePtr back = ValueDecoder::decode(bytes, codec, value->type(), definitions, false);
      EXPECT_TRUE(back->equal(value)) << name << " " << value->description();
      EXPECT_EQ(back->description(), value->description());
      // Encoding the decoded value must give the same bytes again, so nothing is lost or reordered
      // on the way, not even where equal would not notice.
      EXPECT_EQ(ValueEncoder::encode(back, codec), bytes);
    }
  }
  auto keyBytes =
      ValueEncoder::encode(ValueKey::make(TypeKey::make(shape), id), StreamBinaryCodec::Instance());
  EXPECT_EQ(keyBytes.size(), 32u);
  // Without definitions the key cannot be decoded, because its concept has to be looked up there,
  // and code 0 is reported.
  EXPECT_EQ(thrown([&] {
              ValueDecoder::decode(keyBytes, StreamBinaryCodec::Instance(), TypeKey::make(shape), nullptr,
                                   false);
            }).code,
            0);
  // Compares pointers: reading the byte 1 as a bool gives the shared True constant and not a new
  // object.
  EXPECT_EQ(ValueReader::read(TypeBool::Instance(), StreamBinaryCodec::Instance()->createDecoder(Blob{1}),
                              definitions, false),
            ValueBool::True());
}

TEST(ContainerErrors, Messages) {
  const UUId position = UUId::parse("00112233-4455-6677-8899-aabbccddeeff");
  // Messages print a position in curly braces, unlike the plain form that the texts of values use.
  const std::string braced = "{00112233-4455-6677-8899-aabbccddeeff}";
  // Each row has an error, its code and its full message. Code -2 stands both for an index out of
  // range and for an empty container, so the code alone does not tell the two apart.
  const std::vector<std::tuple<Error, int64_t, std::string>> cases = {
      {ContainerErrors::indexOutOfRange("C", "at", 7), -2, "Index 7 is out of range [at]."},
      {ContainerErrors::indexOutOfRange("C", "at", 2, 3), -2, "Index (2, 3) is out of range [at]."},
      {ContainerErrors::empty("C", "pop"), -2, "container is empty [pop]."},
      {ContainerErrors::keyNotFound("C", "at", ValueString::make("k")), -1, "Key 'k' not found [at]."},
      {ContainerErrors::unexpectedNullValue("C", "equal"), 0, "Unexpected null value [equal]."},
      {ContainerErrors::unwrapEmpty("C", "unwrap", TypeAny::Instance()), 10,
       "Try to unwrap empty any [unwrap]."},
      {ContainerErrors::notInContainer("C", "remove", ValueInt8::One()), 20, "1 not in container [remove]."},
      {ContainerErrors::positionNotFound("C", "at", position), 30, "Position " + braced + " not found [at]."},
      {ContainerErrors::positionAlreadyDefined("C", "insert", position), 31,
       "Position " + braced + " is ready defined [insert]."},
      {ContainerErrors::noElementAtPosition("C", "resolve", position), 32,
       "no element at position " + braced + " [resolve]."},
      {KeyErrors::unexpectedKeyType("C", "k", TypeInt8::Instance()), 1,
       "Expected a type for a concept, a club or any_concept, got int8 [k]."},
      {KeyErrors::isInvalid("C", "get"), 10, "the instanceId of the key is invalid [get]."},
  };
  // The component is whatever the caller passed in, here C, while the domain checked at the end is
  // fixed by the error class.
  for (const auto &[error, code, message] : cases) {
    EXPECT_EQ(error.component, "C");
    EXPECT_EQ(error.code, code) << message;
    EXPECT_EQ(error.message, message);
  }
  EXPECT_EQ(ContainerErrors::empty("Tavik.ValueMap", "pop").domain, "ContainerErrors");
  EXPECT_EQ(KeyErrors::isInvalid("C", "get").domain, "KeyErrors");
}

} // namespace

} // namespace test_value
