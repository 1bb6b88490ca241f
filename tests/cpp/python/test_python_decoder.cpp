// The typed and deducing decoders against Python inputs: the values they make
// and the exact refusals, with the path of the offending element.

#include "python_test_support.h"

#include "../type_test_types.h"

#include "P_TavikDecoder.h"
#include "P_TavikDecoderDeduce.h"
#include "P_TavikDecoderDeep.h"
#include "P_TavikDecoderErrors.h"
#include "P_TavikError.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Definitions.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace test_python_decoder {

using namespace PythonTest;
using TypePtr = std::shared_ptr<Tavik::Type>;

namespace {

// Feeds Python objects, written as source text, to the typed, deducing and plain-projection
// decoders and compares the value or the exact refusal. Tables of Case go through runCase, which
// also checks that no Python error stays pending and that the context's path is back where it
// began. Other tests reduce a whole decode to one string with outcomeOf, so that two ways of
// decoding the same object can be compared, such as with and without remembered refusals. This
// constant is the error domain that most of the tables expect.
const std::string Decoder = "P_TavikDecoderErrors";

TypePtr int8() { return Tavik::TypeInt8::Instance(); }
TypePtr uint8() { return Tavik::TypeUInt8::Instance(); }
TypePtr int32() { return Tavik::TypeInt32::Instance(); }
TypePtr int64() { return Tavik::TypeInt64::Instance(); }
TypePtr float32() { return Tavik::TypeFloat::Instance(); }
TypePtr float64() { return Tavik::TypeDouble::Instance(); }
TypePtr string() { return Tavik::TypeString::Instance(); }
TypePtr vector(TypePtr e) { return Tavik::TypeVector::make(std::move(e)); }
TypePtr set(TypePtr e) { return Tavik::TypeSet::make(std::move(e)); }
TypePtr optional(TypePtr e) { return Tavik::TypeOptional::make(std::move(e)); }
TypePtr map(TypePtr k, TypePtr v) { return Tavik::TypeMap::make(std::move(k), std::move(v)); }
TypePtr variant(std::vector<TypePtr> members) { return Tavik::TypeVariant::make(std::move(members)); }

// The type is made once and shared by all cases. Its cases count from 0, so True, which Python
// treats as 1, decodes to green. The helper in TypeTest puts the name into the namespace Geo that
// the messages show.
std::shared_ptr<Tavik::TypeEnumeration> colour() {
  static auto type = TypeTest::enumeration("Colour", {"red", "green"});
  return type;
}

std::shared_ptr<Tavik::TypeStructure> point() {
  static auto type = TypeTest::structure("Point", {{"x", int32()}, {"y", int32()}});
  return type;
}

// A refusal: domain, code and message; an acceptance: the value's description.
struct Case {
  // Null in the table of the deducing decoder, which is given no type.
  TypePtr type;
  std::string python;
  std::string domain; // empty for an accepted object
  // Compared only for a refusal. Since 0 is also a real refusal code, the domain and not the code
  // tells the two kinds of case apart.
  int64_t code;
  std::string text; // message, or the description of the value made
};

// Evaluates the Python source, decodes it and checks either the description of the value or the
// thrown error. Both branches test whether the domain is empty, so an unexpected acceptance and an
// unexpected refusal are each reported with what came instead.
void runCase(P_TavikDecoderContext &context, const Case &c,
             const std::function<Tavik::ValuePtr(P_TavikDecoderContext &, PyObject *)> &decode) {
  SCOPED_TRACE(c.python);
  Ref object = eval(c.python);
  // This returns from runCase only; the caller's loop goes on with the next case.
  ASSERT_NE(object.get(), nullptr);
  // The callers pass one context through their whole table, so a path part left behind by one case
  // would show up in the messages of the following ones.
  const std::string before = context.str();
  try {
    auto value = decode(context, object.get());
    EXPECT_TRUE(c.domain.empty()) << "accepted: " << value->description();
    EXPECT_EQ(value->description(), c.text);
  } catch (const Tavik::Error &e) {
    EXPECT_FALSE(c.domain.empty()) << "refused: " << e.what();
    expectError(e, c.domain, c.code, c.text);
  }
  // The decoder has to turn a failed Python conversion into a Tavik::Error and clear the Python
  // error. The clear below keeps a failure here from spoiling the next case.
  EXPECT_FALSE(PyErr_Occurred());
  PyErr_Clear();
  EXPECT_EQ(context.str(), before) << "the path is restored";
}

} // namespace

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class TypedDecoder : public Fixture {};
class DeducingDecoder : public Fixture {};

TEST_F(TypedDecoder, AcceptsAndRefusesWithPaths) {
  // The subclasses show where an exact type is required: S('x') is taken as a string, but S('') is
  // refused as base64 text for a blob and F(1.0) is refused as a double.
  run("import array\nclass S(str): pass\nclass F(float): pass\n");
  // Taken from the type itself, so the expected text follows whatever representation the type
  // gives.
  const std::string vecType = Tavik::TypeVec::make(int64(), 3)->representation();
  const auto v8s = variant({int8(), string()});
  // The code tells where a number failed. For uint8, -1 cannot be read as an unsigned integer at
  // all (code 10), while 300 is read and then found to be above 255 (code 11); for int8, -129 is
  // read as a signed integer first and so gets code 11 as well. The end of the path names the
  // offending element, as in at(1).vector.at(0) for the 300 in [[1], [300]].
  const std::vector<Case> cases = {
      // scalars: the paths of uint8 and bool stop at their parent
      {uint8(), "300", Decoder, 11, "value is not in the range of 'uint8' while decoding 'create'."},
      {uint8(), "-1", Decoder, 10, "Python As UnsignedLongLong failed while decoding 'create'."},
      {uint8(), "True", "", 0, "1:uint8"},
      {Tavik::TypeUInt64::Instance(), "2**64", Decoder, 10,
       "Python As UnsignedLongLong failed while decoding 'create.uint64'."},
      {int64(), "2**63", Decoder, 10, "Python As LongLong failed while decoding 'create.int64'."},
      {int8(), "-129", Decoder, 11, "value is not in the range of 'int8' while decoding 'create.int8'."},
      {int8(), "'1'", Decoder, 0, "expected type 'long', got 'str' while decoding 'create.int8'."},
      {Tavik::TypeBool::Instance(), "1", Decoder, 0,
       "expected type 'bool', got 'int' while decoding 'create'."},
      {float64(), "True", Decoder, 0, "expected type 'float', got 'bool' while decoding 'create.double'."},
      {float64(), "F(1.0)", Decoder, 0, "expected type 'float', got 'F' while decoding 'create.double'."},
      {float64(), "1", "", 0, "1.0:double"},
      {float64(), "10**400", Decoder, 10, "Python As double failed while decoding 'create.double'."},
      {float32(), "3.5e38", Decoder, 11,
       "value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while "
       "decoding 'create.float'."},
      {float32(), "float('inf')", Decoder, 11,
       "value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while "
       "decoding 'create.float'."},
      {float32(), "float('nan')", "", 0, "nan:float"},
      {Tavik::TypeVoid::Instance(), "42", "", 0, "void"},
      {string(), "S('x')", "", 0, "'x':string"},
      {string(), "b'x'", Decoder, 0, "expected type 'str', got 'bytes' while decoding 'create.string'."},
      {string(), "'\\ud800'", Decoder, 10, "Python As UTF8 failed while decoding 'create.string'."},
      {Tavik::TypeBlob::Instance(), "memoryview(b'abcd')[::2]", Decoder, 40,
       "require a not empty continuous buffer of unsigned byte 'create.blob.blob'."},
      {Tavik::TypeBlob::Instance(), "array.array('f', [1, 2, 3, 4])", "", 0, "blob(16):blob"},
      {Tavik::TypeBlob::Instance(), "''", "", 0, "blob(0):blob"},
      {Tavik::TypeBlob::Instance(), "S('')", Decoder, 0,
       "expected type 'buffer|str(base64)', got 'S' while decoding 'create.blob'."},
      {Tavik::TypeBlob::Instance(), "'abc'", "Base64Errors", 0, "Invalid base64 length!"},
      {Tavik::TypeUUId::Instance(), "'{00112233-4455-6677-8899-aabbccddeeff}'", "UUIdErrors", 1,
       "The literal {00112233-4455-6677-8899-aabbccddeeff} is a malformed UUId."},
      // sequences
      {vector(uint8()), "[1, 2, 300]", Decoder, 11,
       "value is not in the range of 'uint8' while decoding 'create.vector.at(2)'."},
      {vector(vector(int8())), "[[1], [300]]", Decoder, 11,
       "value is not in the range of 'int8' while decoding 'create.vector.at(1).vector.at(0).int8'."},
      {Tavik::TypeVec::make(int64(), 3), "[1, 2]", Decoder, 1,
       "expected seq of size 3, got 2 while decoding 'create.vec'."},
      {Tavik::TypeVec::make(int64(), 3), "(1, 2, 3)", "", 0, "(1, 2, 3):" + vecType},
      {vector(int64()), "{1, 2}", Decoder, 0,
       "expected type 'seq type', got 'set' while decoding 'create.vector'."},
      {vector(string()), "'ab'", "", 0, "['a', 'b']:vector<string>"},
      // lists of numbers take the native path; what it leaves, the general one refuses
      {vector(int64()), "[1, 2**63]", Decoder, 10,
       "Python As LongLong failed while decoding 'create.vector.at(1).int64'."},
      {vector(int64()), "[-2**63, -2**63 - 1]", Decoder, 10,
       "Python As LongLong failed while decoding 'create.vector.at(1).int64'."},
      {vector(int64()), "[1, 2**64 + 5]", Decoder, 10,
       "Python As LongLong failed while decoding 'create.vector.at(1).int64'."},
      {vector(int64()), "[1, 'a']", Decoder, 0,
       "expected type 'long', got 'str' while decoding 'create.vector.at(1).int64'."},
      {vector(int64()), "[1, True, 2.0]", Decoder, 0,
       "expected type 'long', got 'float' while decoding 'create.vector.at(2).int64'."},
      {vector(int64()), "[-2**63, 2**63 - 1, 0]", "", 0,
       "[-9223372036854775808, 9223372036854775807, 0]:vector<int64>"},
      {vector(float64()), "[1, 2.5, 10**400]", Decoder, 10,
       "Python As double failed while decoding 'create.vector.at(2).double'."},
      {Tavik::TypeMat::make(int32(), 2, 2), "[[1, 2], [3]]", Decoder, 1,
       "expected seq of size 2, got 1 while decoding 'create.mat'."},
      {Tavik::TypeMat::make(int32(), 2, 2), "[[1, 2], [3, 2**40]]", Decoder, 11,
       "value is not in the range of 'int32' while decoding 'create.mat.at(1,1).int32'."},
      {Tavik::TypeTuple::make({int64(), string()}), "(1, 2)", Decoder, 0,
       "expected type 'str', got 'int' while decoding 'create.tuple.at(1).string'."},
      {Tavik::TypeXArray::make(int64()), "{}", Decoder, 0,
       "expected type 'seq type', got 'dict' while decoding 'create.xarray'."},
      // set, map, optional
      {set(string()), "'aba'", "", 0, "{'a', 'b'}:set<string>"},
      {set(string()), "{'k': 1}", "", 0, "{'k'}:set<string>"},
      {set(int64()), "5", Decoder, 0, "expected type 'seq type', got 'int' while decoding 'create.set'."},
      {map(string(), int64()), "[('a', 1)]", Decoder, 0,
       "expected type 'dict', got 'list' while decoding 'create.map'."},
      {map(string(), int64()), "{'a': 'b'}", Decoder, 0,
       "expected type 'long', got 'str' while decoding 'create.map.at(0).value.int64'."},
      {optional(optional(int8())), "None", "", 0, "nil:optional<optional<int8>>"},
      {optional(int8()), "300", Decoder, 11,
       "value is not in the range of 'int8' while decoding 'create.optional.int8'."},
      // variant: the first member by type code that accepts wins
      {v8s, "300", Decoder, 0,
       "expected type '" + v8s->representation() + "', got 'int' while decoding 'create.variant'."},
      {variant({float64(), int64()}), "2", "", 0, "2:int64"},
      // enumeration: bare, own text, qualified
      {colour(), "'green'", "", 0, ".green:Geo::Colour"},
      {colour(), "'.green'", "", 0, ".green:Geo::Colour"},
      {colour(), "'Geo::Colour.green.extra'", "", 0, ".green:Geo::Colour"},
      {colour(), "'Colour.red'", Decoder, 22,
       "expected enumeration named 'Geo::Colour', got 'Colour' while decoding 'create.enum('Geo::Colour')'."},
      {colour(), "''", Decoder, 21, "empty enumeration case while decoding 'create.enum('Geo::Colour')'."},
      {colour(), "True", "", 0, ".green:Geo::Colour"},
      {colour(), "2.0", Decoder, 0,
       "expected type 'str | int', got 'float' while decoding 'create.enum('Geo::Colour')'."},
      // structure: fields by name, the position only while the key is read
      {point(), "{'x': 'a'}", Decoder, 0,
       "expected type 'long', got 'str' while decoding 'create.struct('Geo::Point').x.int32'."},
      {point(), "{'z': 1}", Decoder, 23,
       "expected field 'z' for structure 'Geo::Point' while decoding 'create.struct('Geo::Point')'."},
      {point(), "{1: 2}", Decoder, 0,
       "expected type 'str', got 'int' while decoding 'create.struct('Geo::Point').at(0)'."},
      {point(), "[1]", Decoder, 0,
       "expected type 'mapping', got 'list' while decoding 'create.struct('Geo::Point')'."},
      // any goes to the deducing decoder, below the typed path
      {Tavik::TypeAny::Instance(), "[1, frozenset()]", Decoder, 23,
       "unhandled Python type 'frozenset' while decoding 'create.List.at(1)'."},
      {Tavik::TypeKey::make(TypeTest::concept_("Thing")), "'k'", Decoder, 0,
       "expected type 'Key', got 'str' while decoding 'create'."},
      {TypeTest::concept_("Thing"), "1", "TypeErrors", 1,
       "expected key<Geo::Thing>, got Geo::Thing [create]."},
  };
  // The operation name given here is the root of every path in the expected messages.
  P_TavikDecoderContext context("create");
  for (const auto &c : cases) {
    runCase(context, c,
            [&c](P_TavikDecoderContext &ctx, PyObject *o) { return P_TavikDecoder::decode(ctx, o, c.type); });
  }
}

TEST_F(TypedDecoder, ListsOfNativeNumbersMatchTheItemByItemPath) {
  // Items of a list may be converted without the general path; a tuple always
  // takes it. Both give the same values, and the same refusal at the same
  // position.
  run("class I(int): pass\nclass F(float): pass\n");
  // The rows sit on the edges of the element types: 2**63 - 1 and -2**63 are the outermost int64
  // values, and the next number on either side must be refused. For float64, 2**80 converts while
  // 10**400 is too large. The last row is the empty sequence.
  const std::vector<std::string> items = {
      "1, -2, 2**63 - 1, -2**63",
      "0.5, -0.0, float('nan'), 1, 2**80",
      "1, 2**63",
      "1, -2**63 - 1",
      "1.5, 10**400",
      "1, True, 2",
      "I(3), F(2.5)",
      "1, 'a'",
      "1, None",
      "",
  };
  // One row can end differently by type: in the first, int64 takes all four numbers, int32 refuses
  // 2**63 - 1 at position 2, and uint8 already refuses -2 at position 1.
  for (const TypePtr &type : {int64(), float64(), int32(), uint8()}) {
    for (const auto &text : items) {
      // Index 0 holds the outcome for the list, index 1 the one for the tuple.
      std::string outcome[2];
      for (int tuple = 0; tuple < 2; ++tuple) {
        // The trailing comma makes a tuple even of a single item. Empty text gets none, because
        // "(,)" is not valid Python while "()" is.
        Ref object = eval(tuple ? "(" + text + (text.empty() ? "" : ",") + ")" : "[" + text + "]");
        ASSERT_NE(object.get(), nullptr);
        P_TavikDecoderContext context("create");
        try {
          outcome[tuple] = P_TavikDecoder::decode(context, object.get(), vector(type))->description();
        } catch (const Tavik::Error &e) {
          // A refusal is written out with domain, code and message, so it can be compared like a
          // value. The message carries the path, so a refusal at another position counts as a
          // difference.
          outcome[tuple] = e.domain + " " + std::to_string(e.code) + " " + e.message;
        }
        EXPECT_FALSE(PyErr_Occurred());
        PyErr_Clear();
        EXPECT_EQ(context.str(), "create");
      }
      EXPECT_EQ(outcome[0], outcome[1]) << type->representation() << " of " << text;
    }
  }
}

TEST_F(TypedDecoder, UnknownEnumerationCaseNamesThePath) {
  P_TavikDecoderContext context("create");
  Ref blue = eval("'blue'");
  try {
    P_TavikDecoder::decode(context, blue.get(), colour());
    // FAIL() records the failure and returns from the test; it does not throw, so the handler
    // below does not see it.
    FAIL();
  } catch (const Tavik::Error &e) {
    EXPECT_EQ(e.code, 33);
    // Only the path is searched for, in square brackets at this place, unlike the "while decoding"
    // form of the decoder's own messages.
    EXPECT_NE(e.message.find("[create.enum('Geo::Colour')]."), std::string::npos) << e.message;
  }
}

TEST_F(TypedDecoder, StructureKeepsDefaultsOfFieldsNotNamed) {
  P_TavikDecoderContext context("create");
  // y is left out and the decode must still succeed, whereas a field the structure does not have,
  // like z in the table above, is refused with code 23.
  Ref object = eval("{'x': 1}");
  auto value = P_TavikDecoder::decode(context, object.get(), point());
  EXPECT_EQ(value->representation().find("x=1") != std::string::npos, true) << value->representation();
}

TEST_F(TypedDecoder, WrapperOfTheExpectedTypeIsSharedAndOfAnotherTypeRefused) {
  standIn<Tavik::ValueVector>(P_Tavik_ValueVector_Type, "kqtavik.ValueVector");
  auto type = Tavik::TypeVector::make(int64());
  auto held = Tavik::ValueVector::make(type, false, Tavik::StreamBinaryCodec::Instance());
  Ref wrapper(P_Tavik_ValueVector_New(held));
  ASSERT_NE(wrapper.get(), nullptr);
  // Equal pointers prove that checkValue hands back the held value and not a copy.
  EXPECT_EQ(P_TavikWrapper::checkValue(wrapper.get(), type).get(), held.get());
  // The expected type comes from a second make call here, and the wrapper must still be accepted
  // and shared.
  EXPECT_EQ(P_TavikWrapper::checkValue(wrapper.get(), Tavik::TypeVector::make(int64())).get(), held.get());
  try {
    // A wrapper is not converted element by element as a list would be. The held vector is empty,
    // so the refusal can only come from its type.
    P_TavikWrapper::checkValue(wrapper.get(), vector(int32()));
    FAIL();
  } catch (const Tavik::Error &e) {
    EXPECT_EQ(e.component, "P_Tavik.P_TavikDecoder");
    expectError(e, "TypeErrors", 110, "expected vector<int32>, got vector<int64> [checkValue].");
  }
}

TEST_F(TypedDecoder, VariantAttemptsLeaveNoPendingErrorOrPath) {
  P_TavikDecoderContext context("checkValue");
  Ref object = eval("'x'");
  // 'x' fits only the string member. Whatever an attempt at int8 adds to the path has to be gone
  // when the decode returns.
  auto value = P_TavikDecoder::decode(context, object.get(), variant({int8(), string()}));
  EXPECT_EQ(Tavik::ValueVariant::cast(value)->unwrap()->typeCode(), Tavik::TypeCode::String);
  EXPECT_EQ(context.str(), "checkValue");
}

TEST_F(TypedDecoder, StringWithNulIsRefusedNotCut) {
  P_TavikDecoderContext context("create");
  // The doubled backslash leaves \0 for Python to read, so the object has three characters with a
  // NUL in the middle. Read as a C string it would silently become "a".
  Ref object = eval("'a\\0b'");
  try {
    P_TavikDecoder::decode(context, object.get(), string());
    FAIL();
  } catch (const Tavik::Error &e) {
    // The refusal arrives under a domain other than the decoder's own, so the test checks the
    // domain alone.
    EXPECT_EQ(e.domain, "ContainerErrors");
  }
}

namespace {

// What a decode ends with: the value made, the refusal, or the Python error,
// and where the context stood.
template <class Decode> std::string outcomeOf(const char *operation, bool remember, Decode decode) {
  P_TavikDecoderContext context(operation);
  // Must be set before decode runs, since this switch is the only difference between the two runs
  // that are compared.
  context.setRemembersRefusals(remember);
  std::string outcome;
  try {
    outcome = "value " + decode(context)->description();
  } catch (const Tavik::Error &e) {
    // The component is part of the text too, so two refusals count as equal only if they also name
    // the same origin.
    outcome = "error " + e.component + ":" + e.domain + ":" + std::to_string(e.code) + ":" + e.message;
  } catch (...) {
    // P_TavikError_Raise takes no argument and works on the exception being handled, so it has to
    // be called inside this handler. takeError then fetches the Python error it has set, for
    // instance a RecursionError.
    P_TavikError_Raise();
    const Raised raised = takeError();
    outcome = "python " + raised.type + ":" + raised.message;
  }
  // A leftover error becomes part of the outcome and makes the comparison fail; clearing it keeps
  // it out of the next decode.
  if (PyErr_Occurred()) {
    outcome += " with an error pending";
    PyErr_Clear();
  }
  // The final path is added for values and refusals alike, so a decode that does not restore the
  // context gives a different string.
  return outcome + " at " + context.str();
}

std::string decodeOutcome(PyObject *object, const TypePtr &type, bool remember) {
  // The operation name "checkValue" is the root of the paths in the outcome, and
  // NestedVariantsOfSharedStructuresAreRefusedWithTheOuterPath expects it in its text.
  return outcomeOf("checkValue", remember, [&](P_TavikDecoderContext &context) {
    return P_TavikDecoder::decode(context, object, type);
  });
}

// Random types of a few levels; variants often share their members' parts.
struct RandomTypes {
  // A reference to the generator that also draws the objects, so one seed fixes the whole series.
  std::mt19937 &random;
  // Numbers the structures R0, R1 and so on, so that no two drawn by the same RandomTypes carry
  // one name.
  int structures = 0;

  TypePtr make(int depth) {
    // At depth 0 only the three scalar kinds can come up, which ends the recursion. Above that, 7
    // and 8 both fall to the default branch, so variants are drawn twice as often as any other
    // kind.
    const int kind = depth == 0 ? static_cast<int>(random() % 3) : static_cast<int>(random() % 9);
    switch (kind) {
    case 0: return int8();
    case 1: return string();
    case 2: return float64();
    case 3: return optional(make(depth - 1));
    case 4: return vector(make(depth - 1));
    case 5: return set(make(depth - 1));
    case 6: {
      const TypePtr field = make(depth - 1);
      return TypeTest::structure("R" + std::to_string(structures++), {{"a", field}, {"b", int8()}});
    }
    default: {
      const TypePtr shared = make(depth - 1);
      // The first member occurs again inside the second, for example int8 beside optional<int8>.
      // An object refused by the first is thus tried against the same type once more, which is the
      // situation remembered refusals are for.
      std::vector<TypePtr> members{shared, random() % 2 ? optional(shared) : vector(shared)};
      if (random() % 2) {
        members.push_back(make(depth - 1));
      }
      try {
        return variant(members);
      } catch (const Tavik::Error &) {
        // When the variant type refuses the drawn members, a variant of the shared one alone takes
        // their place and the series goes on.
        return variant({shared});
      }
    }
    }
  }
};

// Random Python source of a few levels.
std::string randomObject(std::mt19937 &random, int depth) {
  // At depth 0 only the five plain objects can come up, so the nesting ends there; lists and dicts
  // need a depth of at least 1.
  const int kind = depth == 0 ? static_cast<int>(random() % 5) : static_cast<int>(random() % 8);
  switch (kind) {
  // Gives -20 to 279, so that some numbers fit int8 and those from 128 on are refused by it.
  case 0: return std::to_string(static_cast<int>(random() % 300) - 20);
  case 1: return "'s" + std::to_string(random() % 3) + "'";
  case 2: return "2.5";
  case 3: return "None";
  case 4: return "'x'";
  case 5: return "[" + randomObject(random, depth - 1) + ", " + randomObject(random, depth - 1) + "]";
  case 6: return "{'a': " + randomObject(random, depth - 1) + "}";
  // The keys a and b are the field names of the structures RandomTypes makes, so some of these
  // dicts match a structure and others fail only in one field.
  default: return "{'a': " + randomObject(random, depth - 1) + ", 'b': " + randomObject(random, 0) + "}";
  }
}

} // namespace

// Variants that remember what their members refused answer as if every
// member were tried again: the same values, refusals, paths and errors.
// Seeded random types and objects: the outcome with refusals remembered is
// the outcome without.
void expectRememberingChangesNoOutcome(unsigned seed,
                                       std::string (*outcome)(PyObject *, const TypePtr &, bool)) {
  std::mt19937 random(seed);
  // Types and objects take turns at the same generator. One more draw anywhere would change
  // everything that follows it, and with it the number of refusals counted below.
  RandomTypes types{random};
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    const TypePtr type = types.make(1 + static_cast<int>(random() % 5));
    // Four objects for each of 300 types make 1200 comparisons.
    for (int trial = 0; trial < 4; ++trial) {
      const std::string source = randomObject(random, static_cast<int>(random() % 5));
      SCOPED_TRACE(type->representation() + " <- " + source);
      Ref object = eval(source);
      ASSERT_NE(object.get(), nullptr);
      const std::string remembered = outcome(object.get(), type, true);
      // The same Python object is decoded again with remembering off; value, message, path and
      // pending error are all in the string.
      EXPECT_EQ(remembered, outcome(object.get(), type, false));
      // Counts the outcomes that begin with "error", which are refusals by a Tavik::Error; Python
      // errors are left out.
      refused += remembered.rfind("error", 0) == 0 ? 1 : 0;
    }
  }
  // Without enough refusals the comparison would say little about remembering them, so more than
  // 200 of the 1200 outcomes must be refusals.
  EXPECT_GT(refused, 200);
}

TEST_F(TypedDecoder, RememberedRefusalsChangeNoOutcome) {
  expectRememberingChangesNoOutcome(69, decodeOutcome);
}

// What the plain-projection reader ends with, as decodeOutcome tells it.
std::string deepOutcome(PyObject *object, const TypePtr &type, bool remember) {
  // Made once for all calls and left empty, as the decoder takes definitions beside the type.
  static const auto definitions = Tavik::Definitions::make();
  return outcomeOf("loads", remember, [&](P_TavikDecoderContext &context) {
    return P_TavikDecoderDeep::decode(context, object, type, definitions);
  });
}

// The plain-projection reader remembers refusals as the typed decoder does,
// with the same outcomes as when it tries every member again.
TEST_F(TypedDecoder, ProjectionReaderRememberedRefusalsChangeNoOutcome) {
  expectRememberingChangesNoOutcome(70, deepOutcome);
  // The element map made for one xarray member is no other member's: the
  // second member takes the elements that the first refused.
  const std::string id = "'6d0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a'";
  // The last part maps the first position to 's', which an xarray of int8 must refuse and an
  // xarray of string can take. If the refused attempt left its element map in use, the second
  // member would fail too.
  Ref xarray = eval("[[" + id + ", '00000000-0000-0000-0000-000000000000'], [], {" + id + ": 's'}]");
  const TypePtr members = variant({Tavik::TypeXArray::make(int8()), Tavik::TypeXArray::make(string())});
  const std::string outcome = deepOutcome(xarray.get(), optional(members), true);
  EXPECT_EQ(outcome, deepOutcome(xarray.get(), optional(members), false));
  // Two equal outcomes could both be refusals, so the test also requires that a value was made.
  EXPECT_EQ(outcome.rfind("value ", 0), 0u) << outcome;
}

// 18 levels of variant<S, optional<S>>, each S a structure of the level
// below, and a Python object that every level refuses at its bottom.
std::pair<TypePtr, std::string> nestedSharedVariants(const std::string &prefix) {
  TypePtr type = int8();
  std::string source = "'x'";
  for (int level = 1; level <= 18; ++level) {
    // The prefix and the level give each structure its own name, and the prefixes D and N keep the
    // two tests apart.
    const TypePtr structure = TypeTest::structure(prefix + std::to_string(level), {{"a", type}});
    // Each level offers the same structure twice, directly and inside the optional. If every
    // attempt were repeated, the work would double per level, up to 2^18 = 262144 attempts at the
    // innermost type.
    type = variant({structure, optional(structure)});
    // Adds one dict around the source per level, so 'x' meets int8 only after all 18 structures
    // have been entered.
    source = "{'a': " + source + "}";
  }
  return {type, source};
}

// Nested variants of shared structures are refused at once, with the outer path.
TEST_F(TypedDecoder, ProjectionReaderRefusesNestedVariantsOfSharedStructuresAtOnce) {
  const auto [type, source] = nestedSharedVariants("D");
  Ref object = eval(source);
  // Decoded only with remembering on, as the other way would repeat the doubled attempts.
  const std::string outcome = deepOutcome(object.get(), type, true);
  // The message names the whole outer variant and 'dict', not the inner 'x' that caused the
  // refusal, and the path stops at loads.variant. The end of the string shows the context back at
  // its root.
  EXPECT_EQ(outcome, "error P_Tavik:P_TavikDecoderErrors:0:expected type '" + type->representation() +
                         "', got 'dict' while decoding 'loads.variant'. at loads");
}

// Members that share a structure try it once per nesting level: 18 levels
// are refused at once, with the path and message of every member tried.
TEST_F(TypedDecoder, NestedVariantsOfSharedStructuresAreRefusedWithTheOuterPath) {
  const auto [type, source] = nestedSharedVariants("N");
  Ref object = eval(source);
  const std::string outcome = decodeOutcome(object.get(), type, true);
  // The same refusal as from the plain-projection reader, only with checkValue as the root of the
  // path.
  EXPECT_EQ(outcome, "error P_Tavik:P_TavikDecoderErrors:0:expected type '" + type->representation() +
                         "', got 'dict' while decoding 'checkValue.variant'. at checkValue");
}

TEST_F(TypedDecoder, SelfContainingListEndsInRecursionError) {
  // The list is its own only element, so decoding goes one level deeper at each step and never
  // reaches a scalar.
  run("loop = []\nloop.append(loop)\n");
  Ref loop = eval("loop");
  P_TavikDecoderContext context("create");
  try {
    // The type any passes the list on to the deducing decoder, so the recursion limit has to hold
    // behind the typed entry as well.
    P_TavikDecoder::decode(context, loop.get(), Tavik::TypeAny::Instance());
    FAIL();
  } catch (...) {
    // Sets the matching Python error from the exception in flight, whatever its C++ type, so that
    // takeError can read its name.
    P_TavikError_Raise();
  }
  EXPECT_EQ(takeError().type, "RecursionError");
  // Every level that was entered must have taken its part off the path while the exception passed
  // through.
  EXPECT_EQ(context.str(), "create");
  // Removes only the name; the list still refers to itself and is left to Python's cycle
  // collector.
  run("del loop\n");
}

TEST_F(DeducingDecoder, ChoosesTypesFromTheObjects) {
  // Empty containers have no element to deduce from and get fixed types: any for a list, int64 for
  // a set, string to any for a dict. A number too large for int64, such as 2**63, is refused and
  // not given a wider type. An unhandled element of a list or tuple is named by its position,
  // while one in a set leaves the path empty.
  const std::vector<Case> cases = {
      {nullptr, "frozenset()", Decoder, 23, "unhandled Python type 'frozenset' while decoding ''."},
      {nullptr, "[1, frozenset()]", Decoder, 23,
       "unhandled Python type 'frozenset' while decoding 'List.at(1)'."},
      {nullptr, "(1, range(2))", Decoder, 23, "unhandled Python type 'range' while decoding 'Tuple.at(1)'."},
      {nullptr, "{frozenset()}", Decoder, 23, "unhandled Python type 'frozenset' while decoding ''."},
      {nullptr, "{'k': frozenset()}", Decoder, 23,
       "unhandled Python type 'frozenset' while decoding 'at(0).value'."},
      {nullptr, "2**63", Decoder, 10, "Python As LongLong failed while decoding 'int64'."},
      {nullptr, "7", "", 0, "7:int64"},
      {nullptr, "None", "", 0, "void"},
      {nullptr, "(b'x',)", "", 0, "(blob(1)):tuple<blob>"},
      {nullptr, "[1, 2]", "", 0, "[1, 2]:vector<int64>"},
      {nullptr, "[]", "", 0, "[]:vector<any>"},
      {nullptr, "set()", "", 0, "{}:set<int64>"},
      {nullptr, "{}", "", 0, "{}:map<string, any>"},
  };
  // Created without an operation name, so the paths in this table begin with the element itself,
  // as in List.at(1).
  P_TavikDecoderContext context;
  for (const auto &c : cases) {
    runCase(context, c,
            [](P_TavikDecoderContext &ctx, PyObject *o) { return P_TavikDecoderDeduce::decode(ctx, o); });
  }
}

TEST_F(DeducingDecoder, VariantMembersInByteOrderOfTheirTexts) {
  P_TavikDecoderContext context;
  // The order of the members must not depend on the order of the objects: [1, 'a', 2.5] gives
  // double, int64, string, and ['a', 1] gives int64 before string. In a dict the keys and the
  // values each get a variant of their own.
  const std::vector<std::pair<std::string, TypePtr>> cases = {
      {"[1, 'a', 2.5]", vector(variant({float64(), int64(), string()}))},
      {"['a', 1]", vector(variant({int64(), string()}))},
      {"[[1], ['a']]", vector(variant({vector(int64()), vector(string())}))},
      {"{1: 'a', 'b': 2.0}", map(variant({int64(), string()}), variant({float64(), string()}))},
  };
  for (const auto &[python, type] : cases) {
    Ref object = eval(python);
    auto value = P_TavikDecoderDeduce::decode(context, object.get());
    // Compares the ids of the types, since the wanted types are made separately from the deduced
    // ones.
    EXPECT_EQ(value->type()->runtimeId, type->runtimeId) << python << ": " << value->type()->description();
  }
}

TEST_F(DeducingDecoder, VariantValuesOfOneVariantTypeAreNotBoxedAgain) {
  standIn<Tavik::ValueVariant>(P_Tavik_ValueVariant_Type, "kqtavik.ValueVariant");
  // Both values get this one type object, although each holds an int64; the deduced element type
  // must be the variant and not what it currently holds.
  auto type = Tavik::TypeVariant::cast(variant({int64(), string()}));
  Ref a(P_Tavik_ValueVariant_New(Tavik::ValueVariant::make(type, Tavik::ValueInt64::make(1))));
  Ref b(P_Tavik_ValueVariant_New(Tavik::ValueVariant::make(type, Tavik::ValueInt64::make(2))));
  Ref list(PyList_New(0));
  // PyList_Append takes a reference of its own, so a and b go on owning theirs.
  PyList_Append(list.get(), a.get());
  PyList_Append(list.get(), b.get());
  P_TavikDecoderContext context;
  auto value = P_TavikDecoderDeduce::decode(context, list.get());
  auto vector = Tavik::ValueVector::cast(value);
  // The local named vector hides the helper of that name, so the type is made through TypeVector
  // directly. Boxing the values again would give a vector of another variant and so another id.
  EXPECT_EQ(vector->type()->runtimeId, Tavik::TypeVector::make(type)->runtimeId);
  EXPECT_EQ(vector->size(), 2u);
}

TEST_F(DeducingDecoder, SelfContainingListEndsInRecursionError) {
  run("loop = []\nloop.append(loop)\n");
  Ref loop = eval("loop");
  P_TavikDecoderContext context;
  try {
    // Calls the deducing decoder directly, where the test of the typed decoder reaches it through
    // any; the endless nesting must end in the same Python error.
    P_TavikDecoderDeduce::decode(context, loop.get());
    FAIL();
  } catch (...) {
    P_TavikError_Raise();
  }
  EXPECT_EQ(takeError().type, "RecursionError");
  run("del loop\n");
}

} // namespace test_python_decoder
