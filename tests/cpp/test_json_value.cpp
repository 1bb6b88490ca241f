// The JSON and BSON forms of values and types: the texts and bytes written,
// the reader's checks and errors, the bounds on what a document may claim,
// and the round trip of random values of every kind. The texts are also held
// against Python's json, struct and base64 in tests/python/test_json.py.
#include "json_test_support.h"
#include "test_support.h"

#include "Tavik_Error.h"
#include "Tavik_JsonLexicon.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeFormSizeHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

namespace test_json_value {

using namespace Tavik;
using JsonTest::Geo;
using TestSupport::expectError;

namespace {

const JsonTest::Registry &registry() {
  static const JsonTest::Registry instance;
  return instance;
}

std::string json(const std::shared_ptr<const Value> &value, int indent = -1) {
  return JsonValueEncoder::json_encode(value, indent);
}

std::shared_ptr<Value> decode(const std::string &text, const std::shared_ptr<Type> &type) {
  return JsonValueDecoder::json_decode(text, type, registry().definitions);
}

std::string hex(const Blob &blob) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : blob) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

Blob unhex(const std::string &text) {
  Blob blob;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    blob.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

Error thrown(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &error) {
    return error;
  }
  ADD_FAILURE() << "no Tavik::Error was thrown";
  return Error("", "", "", "", -999, "");
}

// The what() of a non-Tavik exception (the JSON library's own).
std::string libraryError(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &error) {
    ADD_FAILURE() << "a Tavik::Error instead of the library's: " << error.what();
  } catch (const std::exception &error) {
    return error.what();
  }
  ADD_FAILURE() << "no exception was thrown";
  return "";
}

std::shared_ptr<ValueStructure> structureOf(const std::string &name, const std::shared_ptr<Type> &type,
                                            const std::shared_ptr<Value> &value) {
  auto descriptor = TypeStructureDescriptor::make("S", "");
  descriptor->addField(name, type, "");
  auto structureType = TypeStructure::make(TypeName(Geo, "S"), UUId::create(), descriptor);
  auto structure = ValueStructure::make(structureType);
  structure->set(name, value);
  return structure;
}

TEST(JsonLexicon, TextsOfBothForms) {
  EXPECT_EQ(JsonLexicon::AttachmentFunctionPools, "attachment_function_pools");
  EXPECT_EQ(JsonLexicon::defaultValue, "default_value");
  EXPECT_EQ(JsonLexicon::TypeConcept, JsonLexicon::Concept);
  EXPECT_NE(&JsonLexicon::TypeConcept, &JsonLexicon::Concept);
  EXPECT_EQ(JsonLexicon::ClassName, "class_name");
  EXPECT_EQ(JsonLexicon::EnumerationCase, "enumeration_case");
}

TEST(JsonValueEncoder, TextsOfScalarsAndContainers) {
  const auto &r = registry();
  auto mat = ValueMat::make(TypeMat::make(TypeInt32::Instance(), 2, 3));
  for (uint64_t c = 0; c < 2; ++c) {
    for (uint64_t r = 0; r < 3; ++r) {
      mat->set(c, r, ValueInt32::make(int32_t(10 * c + r)));
    }
  }
  auto vector = ValueVector::make(TypeVector::make(TypeOptional::make(TypeInt8::Instance())), false,
                                  StreamBinaryCodec::Instance());
  vector->append(ValueOptional::make(TypeOptional::make(TypeInt8::Instance())));
  vector->append(ValueOptional::make(TypeOptional::make(TypeInt8::Instance()), ValueInt8::make(-3)));
  auto map = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeBool::Instance()));
  map->set(ValueString::make("b"), ValueBool::True());
  map->set(ValueString::make("a"), ValueBool::False());
  auto point = ValueStructure::make(r.point);
  point->set("y", ValueDouble::make(2.5));
  auto optionalOfNil = ValueOptional::make(TypeOptional::make(TypeOptional::make(TypeInt8::Instance())),
                                           ValueOptional::make(TypeOptional::make(TypeInt8::Instance())));
  auto circle = UUId::parse("00112233-4455-6677-8899-aabbccddeeff");

  const std::vector<std::pair<std::shared_ptr<Value>, std::string>> cases = {
      {ValueVoid::Instance(), "null"},
      {ValueBool::True(), "true"},
      {ValueUInt8::make(255), "255"},
      {ValueUInt64::make(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {ValueInt64::make(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {ValueFloat::make(0.1f), "0.10000000149011612"},
      {ValueDouble::make(1.0), "1.0"},
      {ValueBlobId::make(), "\"0000000000000000000000000000000000000000\""},
      {ValueUUId::make(circle), "\"00112233-4455-6677-8899-aabbccddeeff\""},
      {ValueString::make("é\"\n"), "\"é\\\"\\n\""},
      {ValueBlob::make(Blob{0x00, 0xff}), "\"AP8=\""},
      {ValueEnumeration::make(r.color, "red"), "\".red\""},
      {ValueXArray::make(TypeXArray::make(TypeInt8::Instance())),
       "[[\"00000000-0000-0000-0000-000000000000\"],[],{}]"},
      {mat, "[0,1,2,10,11,12]"},
      {vector, "[null,-3]"},
      {map, "[[\"a\",false],[\"b\",true]]"},
      {point, "{\"x\":0.0,\"y\":2.5}"},
      {optionalOfNil, "null"},
      {ValueAny::make(nullptr), "null"},
      {ValueKey::make(TypeKey::make(r.drawable), r.circle, circle),
       "[\"00112233-4455-6677-8899-aabbccddeeff\",\"" + r.circle->runtimeId.uuidString() + "\"]"},
  };
  for (const auto &[value, text] : cases) {
    EXPECT_EQ(json(value), text) << value->description();
  }

  // Members come out sorted by name, not in field order.
  auto descriptor = TypeStructureDescriptor::make("BA", "");
  descriptor->addField("b", TypeString::Instance(), "");
  descriptor->addField("a", TypeInt32::Instance(), "");
  auto ba = ValueStructure::make(TypeStructure::make(TypeName(Geo, "BA"), UUId::create(), descriptor));
  ba->set("b", ValueString::make("x"));
  ba->set("a", ValueInt32::make(1));
  EXPECT_EQ(json(ba), "{\"a\":1,\"b\":\"x\"}");
  EXPECT_EQ(json(ba, 2), "{\n  \"a\": 1,\n  \"b\": \"x\"\n}");
}

TEST(JsonValueEncoder, TypeFormsInsideBoxes) {
  const auto &r = registry();
  auto any = ValueAny::make(ValueStructure::make(r.point));
  EXPECT_EQ(json(any), "{\"type\":{\"class_name\":\"structure\",\"name\":\"Geo::Point\",\"runtime_id\":\"" +
                           r.point->runtimeId.uuidString() + "\"},\"value\":{\"x\":0.0,\"y\":0.0}}");
  auto primitive = ValueAny::make(ValueUInt8::make(7));
  EXPECT_EQ(json(primitive), "{\"type\":{\"class_name\":\"primitive\",\"name\":\"uint8\",\"runtime_id\":\"" +
                                 TypeUInt8::Instance()->runtimeId.uuidString() + "\"},\"value\":7}");
  auto mapType =
      TypeMap::make(TypeKey::make(TypeAnyConcept::Instance()), TypeVec::make(TypeFloat::Instance(), 2));
  auto variantType = TypeVariant::make({TypeString::Instance(), mapType});
  auto variant = ValueVariant::make(variantType, ValueMap::make(mapType));
  const std::string float_ = "{\"class_name\":\"primitive\",\"name\":\"float\",\"runtime_id\":\"" +
                             TypeFloat::Instance()->runtimeId.uuidString() + "\"}";
  const std::string anyConcept =
      "{\"class_name\":\"any_concept\",\"name\":\"any_concept\",\"runtime_id\":\"" +
      TypeAnyConcept::Instance()->runtimeId.uuidString() + "\"}";
  EXPECT_EQ(json(variant), "{\"type\":{\"class_name\":\"map\",\"element_type\":{\"class_name\":\"vec\","
                           "\"element_type\":" +
                               float_ +
                               ",\"size\":2},\"key_type\":{\"class_name\":\"key\","
                               "\"element_type\":" +
                               anyConcept + "}},\"value\":[]}");
}

// The bound on a type form counts the bytes of its compact text: a tuple of n
// copies of one member, whose text grows by the member and a comma each, is
// refused once its text would pass the bound, naming the size of that text.
TEST(JsonValueEncoder, TypeFormsPastTheBoundAreRefusedByTheirSize) {
  const auto &r = registry();
  const std::vector<std::shared_ptr<Type>> kinds = {
      TypeString::Instance(),
      TypeAny::Instance(),
      TypeAnyConcept::InstanceTypeKey(),
      TypeVec::make(TypeFloat::Instance(), 123456),
      TypeMat::make(TypeUInt16::Instance(), 7, 1000),
      TypeTuple::make(std::vector<std::shared_ptr<Type>>{}),
      TypeVariant::make({TypeString::Instance(), r.color}),
      TypeMap::make(TypeKey::make(r.shape), TypeSet::make(r.point)),
      TypeXArray::make(TypeKey::make(r.drawable)),
      TypeVector::make(r.figure),
  };
  // The text of the type form inside an any holding a nil optional<...>.
  const auto typeText = [](const std::shared_ptr<Type> &type) {
    return json(ValueAny::make(ValueOptional::make(TypeOptional::make(type)))).size() -
           std::string("{\"type\":,\"value\":null}").size();
  };
  const auto tuple = [](const std::shared_ptr<Type> &member, uint64_t count) {
    return TypeTuple::make(member, count);
  };
  for (const auto &kind : kinds) {
    const uint64_t one = typeText(tuple(kind, 1)), step = typeText(tuple(kind, 2)) - one;
    const uint64_t count = (TypeFormSizeHelper::MaxSize - one) / step + 2;
    const auto past = ValueAny::make(ValueOptional::make(TypeOptional::make(tuple(kind, count))));
    const Error error = TestSupport::thrown([&] { json(past); });
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.code, 56);
    EXPECT_EQ(error.component, "Tavik.JsonValueEncoder");
    const std::string tail = " would take " + std::to_string(one + (count - 1) * step) +
                             " bytes, past the limit of 67108864 [encodeType].";
    EXPECT_TRUE(error.message.starts_with("the JSON form of optional<tuple<") &&
                error.message.ends_with(tail))
        << kind->representation() << ": " << error.message;
    const auto holder = ValueStructure::make(r.figure);
    holder->set("extra", past);
    expectError([&] { JsonValueEncoder::bson_encode(holder); }, "TypeErrors", 56);
  }
}

TEST(JsonValueEncoder, LibraryErrors) {
  auto bad = ValueString::make("a\xff");
  EXPECT_NE(libraryError([&] { json(bad); }).find("invalid UTF-8 byte at index 1"), std::string::npos);
  // BSON copies the bytes of a string unchecked.
  EXPECT_EQ(hex(JsonValueEncoder::bson_encode(structureOf("a", TypeString::Instance(), bad))),
            "0f00000002610003000000"
            "61ff00"
            "00");
  auto top = structureOf("a", TypeUInt64::Instance(), ValueUInt64::make(uint64_t(1) << 63));
  EXPECT_EQ(
      libraryError([&] { JsonValueEncoder::bson_encode(top); }),
      "[json.exception.out_of_range.407] integer number 9223372036854775808 cannot be represented by BSON "
      "as it does not fit int64");
}

TEST(JsonValueEncoder, BsonOfStructures) {
  const std::vector<std::pair<std::shared_ptr<ValueStructure>, std::string>> cases = {
      {structureOf("a", TypeInt32::Instance(), ValueInt32::make(1)), "0c000000"
                                                                     "10"
                                                                     "6100"
                                                                     "01000000"
                                                                     "00"},
      {structureOf("a", TypeUInt64::Instance(), ValueUInt64::make(2147483648u)), "10000000"
                                                                                 "12"
                                                                                 "6100"
                                                                                 "0000008000000000"
                                                                                 "00"},
      {structureOf("a", TypeDouble::Instance(), ValueDouble::make(std::nan(""))), "10000000"
                                                                                  "01"
                                                                                  "6100"
                                                                                  "000000000000f87f"
                                                                                  "00"},
  };
  for (const auto &[structure, bytes] : cases) {
    EXPECT_EQ(hex(JsonValueEncoder::bson_encode(structure)), bytes);
  }
}

// JSON text has no number for NaN and the infinities: json_encode refuses
// them, naming the number and its path, wherever they sit; BSON keeps them.
TEST(JsonValueEncoder, NonFiniteNumbersAreRefusedWithTheirPath) {
  const auto &r = registry();
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  auto doubles =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), false, StreamBinaryCodec::Instance());
  doubles->append(ValueDouble::make(1.0));
  doubles->append(ValueDouble::make(nan));
  auto point = ValueStructure::make(r.point);
  point->set("y", ValueDouble::make(-inf));
  auto byKey = ValueMap::make(TypeMap::make(TypeDouble::Instance(), TypeString::Instance()));
  byKey->set(ValueDouble::make(inf), ValueString::make("far"));
  auto byValue = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeFloat::Instance()));
  byValue->set(ValueString::make("a"), ValueFloat::make(1.0f));
  byValue->set(ValueString::make("b"), ValueFloat::make(std::nanf("")));
  auto set = ValueSet::make(TypeSet::make(TypeDouble::Instance()));
  set->add(ValueDouble::make(2.0));
  set->add(ValueDouble::make(nan));
  auto optional = ValueOptional::make(TypeOptional::make(TypeDouble::Instance()), ValueDouble::make(inf));
  auto mat = ValueMat::make(TypeMat::make(TypeFloat::Instance(), 2, 2));
  mat->set(1, 0, ValueFloat::make(std::numeric_limits<float>::infinity()));
  auto tuple = ValueTuple::cast(Value::create(TypeTuple::make({TypeInt8::Instance(), TypeAny::Instance()})));
  tuple->set(1, ValueAny::make(doubles));
  auto array = ValueXArray::make(TypeXArray::make(TypeDouble::Instance()));
  const UUId position = array->insert(UUId::Invalid(), ValueDouble::make(nan));
  const std::vector<std::pair<std::shared_ptr<Value>, std::string>> cases = {
      {ValueDouble::make(nan), "the double nan at . has no JSON number [json_encode]."},
      {ValueFloat::make(-std::numeric_limits<float>::infinity()),
       "the float -inf at . has no JSON number [json_encode]."},
      {doubles, "the double nan at [1] has no JSON number [json_encode]."},
      {point, "the double -inf at .y has no JSON number [json_encode]."},
      {byKey, "the double inf at [inf].entry has no JSON number [json_encode]."},
      {byValue, "the float nan at ['b'] has no JSON number [json_encode]."},
      {set, "the double nan at .element[1] has no JSON number [json_encode]."},
      {optional, "the double inf at ! has no JSON number [json_encode]."},
      {mat, "the float inf at [2] has no JSON number [json_encode]."},
      {tuple, "the double nan at [1]![1] has no JSON number [json_encode]."},
      {array,
       "the double nan at [" + position.curlyBracedGuidString() + "] has no JSON number [json_encode]."},
  };
  for (const auto &[value, message] : cases) {
    SCOPED_TRACE(message);
    expectError([&] { json(value); }, "JsonValueEncoderErrors", 0, message, "Tavik.JsonValueEncoder");
  }
  // Finite numbers around them write as before, and BSON keeps the others.
  point->set("y", ValueDouble::make(std::numeric_limits<double>::max()));
  EXPECT_EQ(decode(json(point), r.point)->equal(point), true);
  auto kept = structureOf("a", TypeDouble::Instance(), ValueDouble::make(-inf));
  EXPECT_EQ(hex(JsonValueEncoder::bson_encode(kept)), "10000000"
                                                      "01"
                                                      "6100"
                                                      "000000000000f0ff"
                                                      "00");
}

struct DecodeError {
  std::string text;
  std::shared_ptr<Type> type;
  std::string domain;
  int64_t code;
  std::string message;
};

TEST(JsonValueDecoder, ErrorsOfEachStep) {
  const auto &r = registry();
  const std::string red = r.color->representation();
  const std::string nil = UUId().uuidString();
  const std::string unknown = "01010101-0101-0101-0101-010101010101";
  const std::string J = "JsonValueDecoderErrors", N = "NumberParserErrors", T = "TypeErrors";
  const std::string keyOfDrawable = "[\"" + nil + "\",\"" + r.line->runtimeId.uuidString() + "\"]";
  const std::vector<DecodeError> cases = {
      {"5.0", TypeUInt8::Instance(), J, 0, "expected json uint64_t [decodeUInt8]."},
      {"300", TypeUInt8::Instance(), N, 10, "300 is not in the range of uint8_t [decodeUInt8]."},
      {"1", TypeDouble::Instance(), J, 0, "expected json double [decodeDouble]."},
      {"\"1\"", TypeInt16::Instance(), J, 0, "expected json int64 [decodeInt16]."},
      {"1e39", TypeFloat::Instance(), N, 10,
       "999999999999999939709166371603178586112.000000 is not in the range of float (-3.4028234663852886e+38 "
       "to 3.4028234663852886e+38) [decodeFloat]."},
      {"0", TypeVoid::Instance(), J, 0, "expected json null [decodeVoid]."},
      {"1", TypeBool::Instance(), J, 0, "expected json bool [decodeBool]."},
      {"\"ab\"", TypeBlobId::Instance(), "BlobIdErrors", 0, ""},
      {"\"xyz\"", TypeBlob::Instance(), "Base64Errors", 0, "Invalid base64 length!"},
      {"\"a\\u0000b\"", TypeString::Instance(), "ContainerErrors", 1, ""},
      {"[1.0,2.0]", TypeVec::make(TypeFloat::Instance(), 3), J, 0, "expected json array[3] [decodeVec]."},
      {"[1,2]", TypeMat::make(TypeInt8::Instance(), 1, 3), J, 0, "expected json array[3] [decodeMat]."},
      {"{}", TypeTuple::make({}), J, 0, "expected json array[0] [decodeTuple]."},
      {"[[1,2,3]]", TypeMap::make(TypeInt8::Instance(), TypeInt8::Instance()), J, 0,
       "expected json array[2] [decodeMap(0)]."},
      {"[[1,2],[3]]", TypeMap::make(TypeInt8::Instance(), TypeInt8::Instance()), J, 0,
       "expected json array[2] [decodeMap(1)]."},
      {"{}", TypeSet::make(TypeInt8::Instance()), J, 0, "expected json array [decodeSet]."},
      {"[[300]]", TypeVector::make(TypeVector::make(TypeUInt8::Instance())), N, 10,
       "300 is not in the range of uint8_t [decodeUInt8]."},
      {"\"red\"", r.color, J, 10, "malformed enum case red while decoding decodeEnumeration."},
      {"\"a.b.red\"", r.color, J, 10, "malformed enum case a.b.red while decoding decodeEnumeration."},
      {"\".pink\"", r.color, T, 33, ""},
      {"{}", TypeAny::Instance(), J, 1, "expected member type [decodeAny]."},
      {"{\"type\":1}", TypeAny::Instance(), J, 2, "expected member type of type object [decodeAny]."},
      {"{\"type\":{\"class_name\":\"any\"}}", TypeAny::Instance(), J, 1,
       "expected member value [decodeAny]."},
      {"{\"type\":{}}", TypeAny::Instance(), J, 1, "expected member class_name [decodeType]."},
      {"{\"type\":{\"class_name\":\"reference\"}}", TypeAny::Instance(), J, 0,
       "expected json reference [decodeType]."},
      {"{\"type\":{\"class_name\":\"concept\",\"runtime_id\":\"" + r.shape->runtimeId.uuidString() +
           "\"},\"value\":1}",
       TypeAny::Instance(), T, 1, "expected key<Geo::Shape>, got Geo::Shape [decodeValue]."},
      {"{\"type\":{\"class_name\":\"structure\",\"runtime_id\":\"" + unknown + "\"},\"value\":{}}",
       TypeAny::Instance(), T, 85, ""},
      {"{\"type\":{\"class_name\":\"primitive\",\"runtime_id\":7},\"value\":1}", TypeAny::Instance(), J, 2,
       "expected member runtime_id of type string [TypePrimitive.runtimeId]."},
      {"{\"type\":{\"class_name\":\"vec\",\"size\":-1,\"element_type\":{}},\"value\":[]}",
       TypeAny::Instance(), N, 10, "-1 is not in the range of uint64_t [TypeVec.size]."},
      {"{\"type\":{\"class_name\":\"tuple\",\"types\":{}},\"value\":[]}", TypeAny::Instance(), J, 2,
       "expected member types of type array [decodeTypeTuple]."},
      {"{\"type\":{\"class_name\":\"primitive\",\"runtime_id\":\"" +
           TypeInt32::Instance()->runtimeId.uuidString() + "\"},\"value\":1}",
       TypeVariant::make({TypeString::Instance()}), J, 22,
       "the type int32 is not a member of variant<string> [decodeVariant]."},
      {"[]", TypeVariant::make({TypeString::Instance()}), J, 0, "expected json object [decodeVariant]."},
      {"[]", r.point, J, 0, "expected json object [decodeStructure]."},
      {keyOfDrawable, TypeKey::make(r.drawable), J, 21,
       "the concept Geo::Line is not a member of Geo::Drawable [decodeKeyClub]."},
      {"[\"" + nil + "\",\"" + unknown + "\"]", TypeKey::make(r.shape), T, 85, ""},
      {"[\"" + nil + "\"]", TypeKey::make(r.shape), J, 0, "expected json array[2] [decodeKeyConcept]."},
      {"[1,2]", TypeAnyConcept::InstanceTypeKey(), J, 0, "expected json string [decodeUUId]."},
      {"[[],[],{}]", TypeXArray::make(TypeInt8::Instance()), "ContainerErrors", 30,
       "Position {" + nil + "} not found [setMemento]."},
      {"[{},[],{}]", TypeXArray::make(TypeInt8::Instance()), J, 0,
       "expected json array [decodeXArray.positions]."},
      {"[[\"" + nil + "\"],{},{}]", TypeXArray::make(TypeInt8::Instance()), J, 0,
       "expected json array [decodeXArray.deletePositions]."},
      {"[[\"" + nil + "\"],[],[1]]", TypeXArray::make(TypeInt8::Instance()), "UUIdErrors", 1,
       "The literal 0 is a malformed UUId."},
  };
  for (const auto &c : cases) {
    const Error error = thrown([&] { decode(c.text, c.type); });
    EXPECT_EQ(error.domain, c.domain) << c.text << ": " << error.what();
    EXPECT_EQ(error.code, c.code) << c.text << ": " << error.what();
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.text;
    }
    if (c.domain == J || c.domain == N) {
      EXPECT_EQ(error.component, "Tavik.JsonValueDecoder") << c.text;
    }
  }
}

// Integers keep their true value: no two's-complement reinterpretation.
TEST(JsonValueDecoder, IntegersOutsideTheirKind) {
  const std::vector<std::tuple<std::string, std::shared_ptr<Type>, std::string>> refused = {
      {"-1", TypeUInt64::Instance(), "-1 is not in the range of uint64_t [decodeUInt64]."},
      {"-1", TypeUInt8::Instance(), "-1 is not in the range of uint8_t [decodeUInt8]."},
      {"-9223372036854775808", TypeUInt32::Instance(),
       "-9223372036854775808 is not in the range of uint32_t [decodeUInt32]."},
      {"18446744073709551615", TypeInt64::Instance(),
       "18446744073709551615 is not in the range of int64_t [decodeInt64]."},
      {"9223372036854775808", TypeInt64::Instance(),
       "9223372036854775808 is not in the range of int64_t [decodeInt64]."},
      {"18446744073709551615", TypeInt8::Instance(),
       "18446744073709551615 is not in the range of int8_t [decodeInt8]."},
      {"-129", TypeInt8::Instance(), "-129 is not in the range of int8_t [decodeInt8]."},
      {"65536", TypeUInt16::Instance(), "65536 is not in the range of uint16_t [decodeUInt16]."},
  };
  for (const auto &[text, type, message] : refused) {
    const Error error = thrown([&] { decode(text, type); });
    EXPECT_EQ(error.domain, "NumberParserErrors") << text;
    EXPECT_EQ(error.code, 10) << text;
    EXPECT_EQ(error.message, message);
  }
  EXPECT_EQ(ValueUInt64::cast(decode("18446744073709551615", TypeUInt64::Instance()))->value,
            std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ValueInt64::cast(decode("9223372036854775807", TypeInt64::Instance()))->value,
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ValueInt64::cast(decode("-9223372036854775808", TypeInt64::Instance()))->value,
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ValueInt8::cast(decode("-128", TypeInt8::Instance()))->value, -128);
  // BSON has signed integers only: a uint64 up to 2^63 - 1 reads back.
  auto top = structureOf("a", TypeUInt64::Instance(),
                         ValueUInt64::make(uint64_t(std::numeric_limits<int64_t>::max())));
  auto type = TypeStructure::cast(top->type());
  EXPECT_TRUE(JsonValueDecoder::bson_decode(JsonValueEncoder::bson_encode(top), type, registry().definitions)
                  ->equal(top));
  auto negative = Blob(unhex("10000000"
                             "12"
                             "6100"
                             "ffffffffffffffff"
                             "00"));
  EXPECT_EQ(thrown([&] { JsonValueDecoder::bson_decode(negative, type, registry().definitions); }).message,
            "-1 is not in the range of uint64_t [decodeUInt64].");
}

TEST(JsonValueDecoder, AcceptsMoreThanTheWriter) {
  const auto &r = registry();
  const std::string nil = UUId().uuidString();
  EXPECT_EQ(ValueDouble::cast(decode("1.0", TypeDouble::Instance()))->value, 1.0);
  EXPECT_EQ(ValueEnumeration::cast(decode("\"Geo::Color.blue\"", r.color))->enumerationCase->name(), "blue");
  // Missing members keep their defaults, unknown members are ignored.
  auto point = ValueStructure::cast(decode("{\"y\":3.0,\"z\":true}", r.point));
  EXPECT_EQ(ValueDouble::cast(point->at("x"))->value, 0.0);
  EXPECT_EQ(ValueDouble::cast(point->at("y"))->value, 3.0);
  // Later map entries replace earlier ones; equal set elements are kept once.
  auto map =
      ValueMap::cast(decode("[[1,2],[1,3]]", TypeMap::make(TypeInt8::Instance(), TypeInt8::Instance())));
  EXPECT_EQ(map->size(), 1u);
  EXPECT_EQ(ValueInt8::cast(map->at(ValueInt8::make(1)))->value, 3);
  EXPECT_EQ(ValueSet::cast(decode("[2,2,1]", TypeSet::make(TypeInt8::Instance())))->size(), 2u);
  // A nil concept id reads as the invalid concept; an empty third member of
  // a position array is no element.
  auto key = ValueKey::cast(decode("[\"" + nil + "\",\"" + nil + "\"]", TypeKey::make(r.shape)));
  EXPECT_EQ(key->typeConcept, TypeConcept::Invalid());
  // So does the invalid key of a club, the default of its type, though the
  // invalid concept is no member.
  auto invalid = ValueKey::make(TypeKey::make(r.drawable));
  EXPECT_TRUE(decode(json(invalid), TypeKey::make(r.drawable))->equal(invalid));
  EXPECT_TRUE(decode("[[\"" + nil + "\"],[],[]]", TypeXArray::make(TypeInt8::Instance()))
                  ->equal(ValueXArray::make(TypeXArray::make(TypeInt8::Instance()))));
  EXPECT_TRUE(ValueAny::cast(decode("null", TypeAny::Instance()))->isNil());
  EXPECT_TRUE(ValueOptional::cast(decode("null", TypeOptional::make(TypeInt8::Instance())))->isNil());
  // Keys of a concept take that concept or one below it, as the values of
  // their type hold, and refuse another concept or the invalid one with an id.
  TestSupport::expectError(
      [&] { decode("[\"" + nil + "\",\"" + r.line->runtimeId.uuidString() + "\"]", TypeKey::make(r.shape)); },
      "JsonValueDecoderErrors", 20, "the concept Geo::Line is not a child of Geo::Shape [decodeKeyConcept].",
      "Tavik.JsonValueDecoder");
  const std::string instance = "\"00112233-4455-4677-8899-aabbccddeeff\"";
  TestSupport::expectError(
      [&] { decode("[" + instance + ",\"" + nil + "\"]", TypeKey::make(r.shape)); }, "JsonValueDecoderErrors",
      20, "the concept Invalid is not a child of Geo::Shape [decodeKeyConcept].", "Tavik.JsonValueDecoder");
  auto own = ValueKey::cast(
      decode("[" + instance + ",\"" + r.shape->runtimeId.uuidString() + "\"]", TypeKey::make(r.shape)));
  EXPECT_EQ(own->typeConcept, r.shape);
}

TEST(JsonValueDecoder, LibraryErrorsOfMalformedDocuments) {
  for (const std::string text : {"[1,]", "/* c */ 1", "1 2", ""}) {
    EXPECT_NE(libraryError([&] { decode(text, TypeAny::Instance()); }).find("[json.exception.parse_error."),
              std::string::npos)
        << text;
  }
  auto type = registry().point;
  Blob trailing = unhex("0500000000"
                        "00");
  EXPECT_NE(libraryError([&] {
              JsonValueDecoder::bson_decode(trailing, type, registry().definitions);
            }).find("[json.exception.parse_error."),
            std::string::npos);
}

// A vector or a set is read from its text element by element as the text is
// parsed. Random texts, well formed or not, must give what reading the whole
// parsed document gives: the same value (and capacity), the same error, or the
// library's same syntax error. The whole-document reading is reached by
// wrapping the text in a one-element tuple, whose reader parses first.
TEST(JsonValueDecoder, StreamedContainersAnswerAsTheWholeDocument) {
  const std::vector<std::shared_ptr<Type>> elementTypes = {
      TypeUInt8::Instance(),
      TypeDouble::Instance(),
      TypeString::Instance(),
      TypeVector::make(TypeInt8::Instance()),
      TypeOptional::make(TypeInt32::Instance()),
      TypeTuple::make({TypeBool::Instance(), TypeInt64::Instance()}),
  };
  std::mt19937 rng(69);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::function<std::string(int)> item = [&](int depth) -> std::string {
    switch (pick(depth > 2 ? 8 : 11)) {
    case 0: return std::to_string(pick(300));
    case 1: return "-" + std::to_string(pick(200));
    case 2: return std::to_string(pick(100)) + ".5";
    case 3: return "\"s" + std::to_string(pick(5)) + "\"";
    case 4: return pick(2) ? "true" : "false";
    case 5: return "null";
    case 6: return "18446744073709551615";
    case 7: return "1e400";
    case 8: return "{\"a\":" + item(depth + 1) + ",\"a\":" + item(depth + 1) + "}";
    default: {
      std::string text = "[";
      for (uint32_t i = 0, n = pick(4); i < n; ++i)
        text += (i ? "," : "") + item(depth + 1);
      return text + "]";
    }
    }
  };
  int readBack = 0, refused = 0, malformed = 0;
  for (int round = 0; round < 3000; ++round) {
    const auto &element = elementTypes[pick(static_cast<uint32_t>(elementTypes.size()))];
    const std::shared_ptr<Type> type = pick(2) ? std::shared_ptr<Type>(TypeVector::make(element))
                                               : std::shared_ptr<Type>(TypeSet::make(element));
    std::string text = "[";
    for (uint32_t i = 0, n = pick(6); i < n; ++i)
      text += (i ? "," : "") + item(0);
    text += "]";
    switch (pick(8)) {
    case 0: text = text.substr(0, pick(static_cast<uint32_t>(text.size()))); break;
    case 1: text.insert(pick(static_cast<uint32_t>(text.size())), 1, "x,]}"[pick(4)]); break;
    case 2: text = item(0); break; // often no array at all
    default: break;
    }
    SCOPED_TRACE(type->representation() + " " + text);
    bool wellFormed = true;
    try {
      const auto parsed = nlohmann::json::parse(text);
    } catch (const std::exception &) {
      wellFormed = false;
    }
    if (!wellFormed) {
      ++malformed;
      EXPECT_EQ(libraryError([&] { decode(text, type); }),
                libraryError([&] { const auto parsed = nlohmann::json::parse(text); }));
      continue;
    }
    auto whole = [&] {
      auto tuple = ValueTuple::cast(decode("[" + text + "]", TypeTuple::make({type})));
      return tuple->at(0);
    };
    std::shared_ptr<Value> expected;
    std::optional<Error> expectedError;
    try {
      expected = whole();
    } catch (const Error &error) {
      expectedError = error;
    }
    if (expectedError) {
      ++refused;
      const Error error = thrown([&] { decode(text, type); });
      EXPECT_EQ(error.message, expectedError->message);
      EXPECT_EQ(error.code, expectedError->code);
      EXPECT_EQ(error.component, expectedError->component);
      continue;
    }
    ++readBack;
    auto value = decode(text, type);
    EXPECT_TRUE(value->equal(expected)) << value->representation() << " " << expected->representation();
    if (type->typeCode == TypeCode::Vector) {
      EXPECT_EQ(ValueVector::cast(value)->capacity(), ValueVector::cast(expected)->capacity());
    }
  }
  // Each outcome came up often enough to count.
  EXPECT_GT(readBack, 200);
  EXPECT_GT(refused, 200);
  EXPECT_GT(malformed, 200);
}

// The state of a position array is checked whole before it is installed, by
// the array itself (setMemento), as at every other entry.
TEST(JsonValueDecoder, MalformedPositionArrays) {
  const std::string nil = "\"" + UUId().uuidString() + "\"";
  const std::string p = "\"00000000-0000-0000-0000-000000000001\"";
  const std::string q = "\"00000000-0000-0000-0000-000000000002\"";
  auto type = TypeXArray::make(TypeInt8::Instance());
  for (const auto &[text, code] : std::vector<std::pair<std::string, int64_t>>{
           {"[[" + p + "],[],{}]", 30},                             // no end marker
           {"[[" + nil + "," + p + "],[],{}]", 30},                 // end marker not last
           {"[[" + nil + "," + nil + "],[],{}]", 31},               // end marker twice
           {"[[" + p + "," + p + "," + nil + "],[],{}]", 31},       // a position twice
           {"[[" + p + "," + nil + "],[" + q + "],{}]", 30},        // disabled but not listed
           {"[[" + p + "," + nil + "],[]," + "{" + q + ":1}]", 30}, // element not listed
       }) {
    const Error error = thrown([&] { decode(text, type); });
    EXPECT_EQ(error.domain, "ContainerErrors") << text;
    EXPECT_EQ(error.code, code) << text;
    EXPECT_EQ(error.component, ValueXArray::Component) << text;
    EXPECT_TRUE(error.message.find(" [setMemento].") != std::string::npos) << error.message;
  }
  auto array =
      ValueXArray::cast(decode("[[" + p + "," + q + "," + nil + "],[" + q + "],{" + p + ":5}]", type));
  EXPECT_EQ(array->size(), 1u);
  EXPECT_EQ(json(array), "[[" + p + "," + q + "," + nil + "],[" + q + "],{" + p + ":5}]");
}

// BSON keeps NaN and the infinities of both float kinds.
TEST(JsonValueDecoder, NonFiniteFromBson) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float number : {std::nanf(""), inf, -inf}) {
    auto top = structureOf("f", TypeFloat::Instance(), ValueFloat::make(number));
    auto back = JsonValueDecoder::bson_decode(JsonValueEncoder::bson_encode(top),
                                              TypeStructure::cast(top->type()), registry().definitions);
    const float read = ValueFloat::cast(ValueStructure::cast(back)->at("f"))->value;
    EXPECT_EQ(std::isnan(read), std::isnan(number));
    if (!std::isnan(number)) {
      EXPECT_EQ(read, number);
    }
  }
  auto huge = structureOf("f", TypeDouble::Instance(), ValueDouble::make(1e300));
  auto floatType = TypeStructure::cast(structureOf("f", TypeFloat::Instance(), ValueFloat::make(0))->type());
  EXPECT_EQ(thrown([&] {
              JsonValueDecoder::bson_decode(JsonValueEncoder::bson_encode(huge), floatType,
                                            registry().definitions);
            }).code,
            10);
}

std::string nestedAny(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) {
    text += "{\"type\":{\"class_name\":\"any\"},\"value\":";
  }
  text += "null";
  for (int i = 0; i < levels; ++i) {
    text += "}";
  }
  return text;
}

std::string nestedVectorType(int levels) {
  std::string type = "{\"class_name\":\"any\"}";
  for (int i = 0; i < levels; ++i) {
    type = "{\"class_name\":\"vector\",\"element_type\":" + type + "}";
  }
  return "{\"type\":" + type + ",\"value\":[]}";
}

// Nested BSON documents: each level one element "a" holding the next
// document, the innermost empty.
Blob nestedBson(int levels) {
  Blob blob;
  for (int i = levels - 1; i > 0; --i) {
    const uint32_t size = uint32_t(5 + 8 * i);
    const uint8_t header[] = {
        uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), 0x03, 'a', 0x00};
    blob.append(header, sizeof(header));
  }
  const uint8_t innermost[] = {0x05, 0, 0, 0, 0};
  blob.append(innermost, sizeof(innermost));
  blob.resize(blob.size() + uint64_t(levels - 1), 0);
  return blob;
}

TEST(JsonValueDecoder, NestingIsBounded) {
  const int deep = int(StreamReadingHelper::MaxDepth) + 10;
  EXPECT_NO_THROW(decode(nestedAny(100), TypeAny::Instance()));
  for (const std::string &text : {nestedAny(deep), nestedVectorType(deep), nestedAny(100000)}) {
    const Error error = thrown([&] { decode(text, TypeAny::Instance()); });
    EXPECT_EQ(error.domain, "StreamErrors");
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.component, "Tavik.JsonValueDecoder");
  }
  // Deep BSON is refused before the library reads it, whatever it holds.
  auto type = registry().point;
  const Error bson =
      thrown([&] { JsonValueDecoder::bson_decode(nestedBson(200000), type, registry().definitions); });
  EXPECT_EQ(bson.domain, "StreamErrors");
  EXPECT_EQ(bson.code, 4);
  EXPECT_EQ(bson.message, "the data nests deeper than 256 levels [bson_decode].");
  // Within the bound the library reads it and the reader ignores the member.
  EXPECT_NO_THROW(JsonValueDecoder::bson_decode(nestedBson(200), type, registry().definitions));
}

// Sizes that a type in the document claims are not allocated unless the
// document holds that many elements.
TEST(JsonValueDecoder, ClaimedSizesAreNotAllocated) {
  const std::string element = "{\"class_name\":\"primitive\",\"runtime_id\":\"" +
                              TypeDouble::Instance()->runtimeId.uuidString() + "\"}";
  auto vec = [&](const std::string &size) {
    return "{\"type\":{\"class_name\":\"vec\",\"size\":" + size + ",\"element_type\":" + element +
           "},\"value\":[1.0]}";
  };
  auto mat = [&](const std::string &columns, const std::string &rows) {
    return "{\"type\":{\"class_name\":\"mat\",\"columns\":" + columns + ",\"rows\":" + rows +
           ",\"element_type\":" + element + "},\"value\":[0.5]}";
  };
  // A size the type reader accepts is checked against the array without
  // being allocated; past the bound the type itself is refused, as the
  // binary type reader refuses it.
  struct Case {
    std::string text;
    std::string domain;
    int64_t code;
    std::string message;
  } cases[] = {
      {vec("16777216"), "JsonValueDecoderErrors", -1, "expected json array[16777216] [decodeVec]."},
      {mat("4096", "4096"), "JsonValueDecoderErrors", -1, "expected json array[16777216] [decodeMat]."},
      {vec("16777217"), "TypeErrors", 53,
       "the dimension 16777217 read from outside passes the limit of 16777216 [decodeTypeVec]."},
      {vec("4611686018427387904"), "TypeErrors", 53,
       "the dimension 4611686018427387904 read from outside passes the limit of 16777216 [decodeTypeVec]."},
      {mat("1073741824", "1024"), "TypeErrors", 53,
       "the dimension 1073741824 read from outside passes the limit of 16777216 [decodeTypeMat]."},
      {mat("4294967296", "4294967296"), "TypeErrors", 53,
       "the dimension 4294967296 read from outside passes the limit of 16777216 [decodeTypeMat]."},
      {mat("4097", "4096"), "TypeErrors", 54,
       "the 4097 x 4096 elements read from outside pass the limit of 16777216 [decodeTypeMat]."},
      {mat("16777216", "2"), "TypeErrors", 54,
       "the 16777216 x 2 elements read from outside pass the limit of 16777216 [decodeTypeMat]."},
  };
  for (const auto &c : cases) {
    const Error error = thrown([&] { decode(c.text, TypeAny::Instance()); });
    EXPECT_EQ(error.domain, c.domain) << c.text;
    if (c.code >= 0) {
      EXPECT_EQ(error.code, c.code) << c.text;
    }
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST(JsonValueRoundTrip, RandomValuesOfEveryKind) {
  const auto &r = registry();
  JsonTest::Generator generator(r, 20261215);
  std::set<TypeCode> kinds;
  for (int i = 0; i < 600; ++i) {
    auto type = generator.type();
    auto value = generator.value(type);
    kinds.insert(type->typeCode);
    const std::string text = json(value, i % 3 == 0 ? 2 : -1);
    auto back = decode(text, type);
    ASSERT_TRUE(back->equal(value)) << text << "\n" << value->description();
    EXPECT_EQ(json(back), json(value));
  }
  EXPECT_EQ(kinds.size(), 30u);
}

TEST(JsonValueRoundTrip, RandomStructuresThroughBson) {
  const auto &r = registry();
  JsonTest::Generator generator(r, 4242, true);
  for (int i = 0; i < 300; ++i) {
    for (const auto &type : {r.point, r.figure}) {
      auto value = ValueStructure::cast(generator.value(type));
      auto back = JsonValueDecoder::bson_decode(JsonValueEncoder::bson_encode(value), type, r.definitions);
      ASSERT_TRUE(back->equal(value)) << json(value);
    }
  }
}

} // namespace

} // namespace test_json_value
