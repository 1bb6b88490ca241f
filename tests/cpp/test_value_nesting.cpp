// One nesting bound for values and types, from memory to the streams: what a
// writer accepts, its reader reads back; what the reader would refuse, the
// writer refuses; and no walk over a value of any depth runs out of stack.
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_Error.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_HtmlValueRenderer.h"
#include "Tavik_HtmlValueRendererPretty.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMDefinitionsRendererHtml.h"
#include "Tavik_KQMDefinitionsRendererText.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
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
#include "Tavik_ValueHasher.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include "stack_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_value_nesting {

using namespace Tavik;

namespace {

constexpr uint64_t Bound = StreamReadingHelper::MaxDepth;

// The stack that the walks must fit in: 1 MiB, or more under the address
// sanitizer, whose frames carry guard zones around every local.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t SmallStack = std::size_t(8) << 20;
#else
constexpr std::size_t SmallStack = std::size_t(1) << 20;
#endif
const std::vector<std::string> CodecNames = {"StreamRaw", "StreamBinary", "StreamTokenBinary"};

// The levels a value takes as the binary reader counts them: one per value.
uint64_t levels(const Value &value) {
  uint64_t deepest = 0;
  auto below = [&](const std::shared_ptr<Value const> &child) {
    if (child)
      deepest = std::max(deepest, levels(*child));
  };
  switch (value.typeCode()) {
  case TypeCode::Optional:
    if (!static_cast<const ValueOptional &>(value).isNil())
      below(static_cast<const ValueOptional &>(value).unwrap());
    break;
  case TypeCode::Any:
    if (!static_cast<const ValueAny &>(value).isNil())
      below(static_cast<const ValueAny &>(value).unwrap());
    break;
  case TypeCode::Variant: below(static_cast<const ValueVariant &>(value).unwrap()); break;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const ValueTuple &>(value).members())
      below(member);
    break;
  case TypeCode::Vector: {
    const auto &vector = static_cast<const ValueVector &>(value);
    for (uint64_t i = 0; i < vector.size(); ++i)
      below(vector.at(i));
    break;
  }
  case TypeCode::Set:
    for (const auto &element : static_cast<const ValueSet &>(value).elements())
      below(element);
    break;
  case TypeCode::Map:
    for (const auto &[key, element] : static_cast<const ValueMap &>(value).entries()) {
      below(key);
      below(element);
    }
    break;
  case TypeCode::XArray:
    for (const auto &[position, element] : static_cast<const ValueXArray &>(value).elements())
      below(element);
    break;
  case TypeCode::Structure:
    for (const auto &field : static_cast<const ValueStructure &>(value).values())
      below(field);
    break;
  default: break;
  }
  return deepest + 1;
}

// Random types and values of a seeded generator, built to stand near the
// bound: the first levels are boxes and containers chosen at random, down to
// the depth asked for, then leaves.
class Builder {
public:
  explicit Builder(uint32_t seed) : _random(seed) {}

  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(_random); }

  // A type of exactly depth levels, or the refusal of the factory when depth
  // passes the bound.
  std::shared_ptr<Type> type(uint64_t depth) {
    if (depth <= 1) {
      const std::vector<std::shared_ptr<Type>> leaves = {TypeInt32::Instance(), TypeString::Instance(),
                                                         TypeBool::Instance(), TypeAny::Instance()};
      return below(2) ? TypeAny::Instance() : leaves[below(leaves.size())];
    }
    if (depth == 2 && below(4) == 0)
      return TypeVec::make(TypeInt16::Instance(), 1 + below(3));
    auto inner = type(depth - 1);
    switch (below(8)) {
    case 0: return TypeOptional::make(inner);
    case 1: return TypeVector::make(inner);
    case 2: return TypeSet::make(inner);
    case 3:
      return below(2) ? TypeMap::make(TypeInt32::Instance(), inner)
                      : TypeMap::make(inner, TypeString::Instance());
    case 4: return TypeTuple::make({TypeInt32::Instance(), inner});
    case 5: {
      // A second member of another kind, so that the two never coincide.
      std::shared_ptr<Type> other = TypeInt8::Instance();
      if (inner->typeCode == TypeCode::Int8)
        other = TypeInt16::Instance();
      return TypeVariant::make({inner, other});
    }
    default: return TypeXArray::make(inner);
    }
  }

  // A value of the type whose containers hold one element each (one nesting
  // side of a map), so that its size stays its depth, and whose
  // any boxes go on for about boxes levels more.
  std::shared_ptr<Value> value(const std::shared_ptr<Type> &type, uint64_t boxes) {
    switch (type->typeCode) {
    case TypeCode::Int32: return ValueInt32::make(static_cast<int32_t>(below(1000)));
    case TypeCode::Int8: return ValueInt8::make(static_cast<int8_t>(below(100)));
    case TypeCode::Int16: return ValueInt16::make(static_cast<int16_t>(below(100)));
    case TypeCode::String: return ValueString::make(std::string(below(4), 'a' + char(below(26))));
    case TypeCode::Bool: return ValueBool::from(below(2) == 1);
    case TypeCode::Vec: return Value::create(type);
    case TypeCode::Any: {
      if (boxes == 0)
        return ValueAny::make(below(2) ? ValueInt32::make(1) : nullptr);
      auto inner = TypeVector::make(TypeAny::Instance());
      return ValueAny::make(value(inner, boxes - 1));
    }
    case TypeCode::Optional: {
      const auto optional = TypeOptional::cast(type);
      return ValueOptional::make(optional, value(optional->elementType, boxes));
    }
    case TypeCode::Vector: {
      const auto vector = ValueVector::cast(Value::create(type));
      const auto &element = TypeVector::cast(type)->elementType;
      // A vector of any boxes spends one level of the boxes' allowance itself.
      const uint64_t next = element->typeCode == TypeCode::Any && boxes > 0 ? boxes - 1 : boxes;
      vector->append(value(element, next));
      return vector;
    }
    case TypeCode::Set: {
      const auto set = ValueSet::cast(Value::create(type));
      set->add(value(TypeSet::cast(type)->elementType, boxes));
      return set;
    }
    case TypeCode::Map: {
      const auto mapType = TypeMap::cast(type);
      const auto map = ValueMap::cast(Value::create(type));
      // Only one side nests: the values stay as large as they are deep.
      if (mapType->elementType->typeCode == TypeCode::String)
        map->set(value(mapType->keyType, boxes), Value::create(mapType->elementType));
      else
        map->set(Value::create(mapType->keyType), value(mapType->elementType, boxes));
      return map;
    }
    case TypeCode::Tuple: {
      const auto tuple = TypeTuple::cast(type);
      return ValueTuple::make(tuple, {value(tuple->types[0], boxes), value(tuple->types[1], boxes)});
    }
    case TypeCode::Variant: {
      const auto variant = TypeVariant::cast(type);
      const auto &member = variant->types[0];
      return ValueVariant::make(variant, value(member, boxes));
    }
    case TypeCode::XArray: {
      const auto array = ValueXArray::cast(Value::create(type));
      array->append(value(TypeXArray::cast(type)->elementType, boxes));
      return array;
    }
    default: return Value::create(type);
    }
  }

private:
  std::mt19937 _random;
};

std::shared_ptr<Value> anyChain(uint64_t steps) {
  const auto type = TypeVector::make(TypeAny::Instance());
  std::shared_ptr<Value> v = Value::create(type);
  for (uint64_t i = 0; i < steps; ++i) {
    auto next = ValueVector::cast(Value::create(type));
    next->append(ValueAny::make(std::move(v)));
    v = std::move(next);
  }
  return v;
}

// A structure type registered in definitions, so that the boxes holding its
// values read back.
std::shared_ptr<TypeStructure>
structureType(Definitions &definitions, const std::string &name,
              const std::vector<std::pair<std::string, std::shared_ptr<Type>>> &fields) {
  auto descriptor = TypeStructureDescriptor::make(name, "");
  for (const auto &[field, type] : fields)
    descriptor->addField(field, type, "");
  return definitions.createStructure(
      NameSpace(UUId::parseStr("3f1d2c4b-5a69-4788-9a0b-1c2d3e4f5a6b"), "Nest"), descriptor);
}

// The value inside steps vectors of one any box each, two levels a step.
std::shared_ptr<Value> boxed(std::shared_ptr<Value> v, uint64_t steps) {
  const auto type = TypeVector::make(TypeAny::Instance());
  for (uint64_t i = 0; i < steps; ++i) {
    auto next = ValueVector::cast(Value::create(type));
    next->append(ValueAny::make(std::move(v)));
    v = std::move(next);
  }
  return v;
}

// In every codec: a value within the bound encodes and reads back equal,
// packed and not; one past it is refused with the depth error.
void expectReadBackOrRefused(const std::shared_ptr<Value> &value, const std::shared_ptr<Type> &type,
                             const std::shared_ptr<const Definitions> &definitions, int &encoded,
                             int &refused) {
  const uint64_t depth = levels(*value);
  for (const auto &name : CodecNames) {
    const auto codec = Codec::check(name);
    Blob blob;
    try {
      blob = ValueEncoder::encode(value, codec);
    } catch (const Error &e) {
      EXPECT_GT(depth, Bound) << name << ": " << e.what();
      EXPECT_EQ(e.domain, "StreamErrors");
      EXPECT_EQ(e.code, 4);
      ++refused;
      continue;
    }
    EXPECT_LE(depth, Bound) << name;
    for (const bool pack : {false, true})
      EXPECT_TRUE(ValueDecoder::decode(blob, codec, type, definitions, pack)->equal(value))
          << name << " at depth " << depth << (pack ? " packed" : "");
    ++encoded;
  }
}

} // namespace

TEST(ValueNesting, TypesPastTheBoundAreRefusedAsTheyAreMadeAndTheRestReadBack) {
  Builder builder(20261216);
  const auto definitions = Definitions::make();
  for (int round = 0; round < 60; ++round) {
    const uint64_t depth = Bound - 4 + builder.below(8);
    std::shared_ptr<Type> type;
    try {
      type = builder.type(depth);
    } catch (const Error &e) {
      EXPECT_GT(depth, Bound) << e.what();
      EXPECT_EQ(e.domain, "StreamErrors");
      EXPECT_EQ(e.code, 4);
      EXPECT_NE(e.message.find("deeper than 256 levels [make]"), std::string::npos) << e.message;
      continue;
    }
    ASSERT_LE(depth, Bound);
    EXPECT_EQ(type->depth, depth);
    for (const auto &name : CodecNames) {
      const auto codec = Codec::check(name);
      const auto read = TypeDecoder::decode(TypeEncoder::encode(type, codec), codec, definitions);
      EXPECT_EQ(read->runtimeId, type->runtimeId) << name << " " << depth;
      EXPECT_EQ(read->depth, depth) << name;
    }
  }
}

TEST(ValueNesting, WhatEncodesDecodesToAnEqualValueAndOnlyWhatCannotBeReadIsRefused) {
  Builder builder(661);
  const auto definitions = Definitions::make();
  int encoded = 0;
  int refused = 0;
  for (int round = 0; round < 120; ++round) {
    // Types a little below the bound, values that the boxes carry around it.
    const auto type = builder.type(Bound - 40 + builder.below(41));
    const auto value = builder.value(type, builder.below(60));
    expectReadBackOrRefused(value, type, definitions, encoded, refused);
  }
  // Both sides of the bound were met.
  EXPECT_GT(encoded, 30);
  EXPECT_GT(refused, 30);
}

// Records that hold vectors of sized records, packed or not, in vectors of one
// or more records, boxed twice in one value at two depths around the bound:
// the writer's in-place paths refuse exactly what the reader would.
TEST(ValueNesting, RecordsWithPackedVectorsRoundTripOrAreRefusedAtTheirDepth) {
  const auto definitions = Definitions::make();
  const auto binary = Codec::check("StreamBinary");
  const auto point = structureType(*definitions, "NestPoint",
                                   {{"x", TypeDouble::Instance()}, {"y", TypeDouble::Instance()}});
  const auto pair = structureType(*definitions, "NestPair", {{"a", point}, {"b", point}});
  const auto pairs = TypeVector::make(pair);
  const auto doubles = TypeVector::make(TypeDouble::Instance());
  const auto holder = structureType(*definitions, "NestHolder",
                                    {{"id", TypeInt32::Instance()}, {"pairs", pairs}, {"values", doubles}});
  const auto holders = TypeVector::make(holder);
  const auto top = TypeVector::make(TypeAny::Instance());
  std::mt19937 random(4242);
  const auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
  const auto makePoint = [&] {
    auto p = ValueStructure::make(point);
    p->set("x", ValueDouble::make(below(100) * 0.5));
    p->set("y", ValueDouble::make(below(100) * 0.25));
    return p;
  };
  const auto makeHolders = [&] {
    auto list = ValueVector::make(holders, below(2) == 1, binary);
    const uint32_t count = 1 + below(3);
    for (uint32_t i = 0; i < count; ++i) {
      auto h = ValueStructure::make(holder);
      h->set("id", ValueInt32::make(int32_t(i)));
      auto ps = ValueVector::make(pairs, below(4) != 0, binary);
      for (uint32_t j = below(3); j > 0; --j) {
        auto pr = ValueStructure::make(pair);
        pr->set("a", makePoint());
        pr->set("b", makePoint());
        ps->append(pr);
      }
      h->set("pairs", ps);
      auto vs = ValueVector::make(doubles, below(2) == 1, binary);
      for (uint32_t j = below(3); j > 0; --j)
        vs->append(ValueDouble::make(j * 1.5));
      h->set("values", vs);
      list->append(h);
    }
    return list;
  };
  int encoded = 0;
  int refused = 0;
  for (int round = 0; round < 80; ++round) {
    auto value = ValueVector::cast(Value::create(top));
    value->append(ValueAny::make(boxed(makeHolders(), 119 + below(10))));
    value->append(ValueAny::make(boxed(makeHolders(), 119 + below(10))));
    expectReadBackOrRefused(value, top, definitions, encoded, refused);
  }
  EXPECT_GT(encoded, 30);
  EXPECT_GT(refused, 30);
}

TEST(ValueNesting, WritersRefuseExactlyWhereTheirReadersWould) {
  const auto definitions = Definitions::make();
  const auto type = TypeVector::make(TypeAny::Instance());
  // 127 steps around an empty vector stand 255 levels deep; an any box holding
  // a number in that vector puts the number on level 257.
  auto inner = ValueVector::cast(Value::create(type));
  inner->append(ValueAny::make(ValueInt32::make(1)));
  std::shared_ptr<Value> past = inner;
  std::shared_ptr<Value> within = Value::create(type);
  for (int i = 0; i < 127; ++i) {
    for (auto *v : {&past, &within}) {
      auto next = ValueVector::cast(Value::create(type));
      next->append(ValueAny::make(*v));
      *v = next;
    }
  }
  ASSERT_EQ(levels(*within), Bound - 1);
  ASSERT_EQ(levels(*past), Bound + 1);
  for (const auto &name : CodecNames) {
    const auto codec = Codec::check(name);
    EXPECT_TRUE(ValueDecoder::decode(ValueEncoder::encode(within, codec), codec, type, definitions, false)
                    ->equal(within));
    SCOPED_TRACE(name);
    TestSupport::expectErrorIn([&] { ValueEncoder::encode(past, codec); }, "StreamErrors", 4, "writeValue",
                               "Tavik.ValueWriter");
  }
  // JSON counts the types in the boxes too, one level per type: within the
  // bound of values, a chain of boxes still passes the decoder's, and so is
  // written; one step deeper it is refused before anything is made.
  EXPECT_TRUE(JsonValueDecoder::json_decode(JsonValueEncoder::json_encode(anyChain(126)), type, definitions)
                  ->equal(anyChain(126)));
  TestSupport::expectErrorIn([&] { JsonValueEncoder::json_encode(past); }, "StreamErrors", 4, "encodeType",
                             "Tavik.JsonValueEncoder");
  int written = 0;
  int refused = 0;
  for (uint64_t steps = 120; steps < 130; ++steps) {
    const auto chain = anyChain(steps);
    std::string text;
    try {
      text = JsonValueEncoder::json_encode(chain);
    } catch (const Error &e) {
      EXPECT_EQ(e.code, 4) << e.what();
      ++refused;
      continue;
    }
    EXPECT_TRUE(JsonValueDecoder::json_decode(text, type, definitions)->equal(chain)) << steps;
    ++written;
  }
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
}

TEST(ValueNesting, ARegistryIsStoredOnlyWhenItsTypesReadBack) {
  // The reader reads a structure's field types one level below the
  // structure: a field type at the bound itself cannot be read back.
  for (uint64_t depth : {Bound - 1, Bound}) {
    std::shared_ptr<Type> type = TypeInt32::Instance();
    for (uint64_t level = 1; level < depth; ++level)
      type = TypeVector::make(type);
    ASSERT_EQ(type->depth, depth);
    auto definitions = Definitions::make();
    auto descriptor = TypeStructureDescriptor::make("Deep", "");
    descriptor->addField("items", type, "");
    definitions->createStructure(NameSpace(UUId::create(), "Nesting"), descriptor);
    for (const auto &name : CodecNames) {
      SCOPED_TRACE(name + " " + std::to_string(depth));
      const auto codec = Codec::check(name);
      if (depth == Bound) {
        TestSupport::expectErrorIn([&] { DefinitionsEncoder::encode(definitions, codec); }, "StreamErrors", 4,
                                   "writeType", "Tavik.DefinitionsWriter");
        continue;
      }
      const auto read = DefinitionsDecoder::decode(DefinitionsEncoder::encode(definitions, codec), codec);
      EXPECT_EQ(read->hexDigest(), definitions->hexDigest());
    }
  }
}

TEST(ValueNesting, EveryWalkOverAMillionLevelsAnswersOrRefusesOnASmallStack) {
  StackTest::runWithStack(SmallStack, [] {
    auto deep = anyChain(1000000);
    auto other = anyChain(1000000);
    const auto sha1 = HashSHA1::make();
    const std::vector<std::pair<std::string, std::function<void()>>> walks = {
        {"copy", [&] { Value::copy(deep); }},
        {"representation", [&] { deep->representation(); }},
        {"description", [&] { deep->description(); }},
        {"hash", [&] { deep->hash(); }},
        {"equal", [&] { deep->equal(other); }},
        {"compare", [&] { deep->compare(other); }},
        {"digest", [&] { ValueHasher::hash(deep, sha1); }},
        {"json", [&] { JsonValueEncoder::json_encode(deep); }},
        {"html", [&] { HtmlValueRenderer::description(deep); }},
        {"html pretty", [&] { HtmlValueRendererPretty::render(deep, true); }},
        {"StreamRaw", [&] { ValueEncoder::encode(deep, Codec::check("StreamRaw")); }},
        {"StreamBinary", [&] { ValueEncoder::encode(deep, Codec::check("StreamBinary")); }},
        {"StreamTokenBinary", [&] { ValueEncoder::encode(deep, Codec::check("StreamTokenBinary")); }},
    };
    for (const auto &[name, walk] : walks) {
      SCOPED_TRACE(name);
      TestSupport::expectError(walk, "StreamErrors", 4);
    }
    // Torn down here, on the small stack.
    deep.reset();
    other.reset();
  });
}

// A registry whose structures each hold the next as a field: a structure is
// one level of type depth, so the chain is as long as the source makes it.
std::string structureChainSource(int length) {
  std::ostringstream source;
  source << "namespace Chain {00000000-0000-0000-0000-0000000000c1} {\n";
  for (int i = 0; i + 1 < length; ++i)
    source << "struct S" << i << " { S" << i + 1 << " f; };\n";
  source << "struct S" << length - 1 << " { int32 f; };\n};\n";
  return source.str();
}

struct ParsedChain {
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
  std::shared_ptr<Type> first;
};

ParsedChain parseStructureChain(const std::string &text) {
  auto builder = KQMBuilder::make();
  builder->append("chain.kqm", text);
  auto report = KQMParseReport::make();
  ParsedChain chain;
  EXPECT_TRUE(KQMHelper::parse(builder, report, chain.model, chain.definitions));
  if (chain.definitions)
    for (const auto &structure : chain.definitions->structures())
      if (structure->typeName().name() == "S0")
        chain.first = structure;
  return chain;
}

// The walks that reach every structure of a chain from its first one answer
// or refuse with the nesting error, and the parse, the registry and its model
// are torn down, on a 1 MiB stack.
TEST(ValueNesting, AChainOfStructuresIsWalkedFromItsFirstAndDroppedOnASmallStack) {
  const std::string text = structureChainSource(50000);
  StackTest::runWithStack(SmallStack, [&] {
    ParsedChain chain = parseStructureChain(text);
    ASSERT_NE(chain.first, nullptr);
    const auto sizer = StreamBinaryCodec::Instance()->createSizer();
    const auto last = TypeInt32::Instance();
    EXPECT_TRUE(TypeSizer::isSized(chain.first));
    EXPECT_EQ(TypeSizer::sizeOf(chain.first, sizer), TypeSizer::sizeOf(last, sizer));
    EXPECT_LE(TypeSizer::leastSize(chain.first, sizer), TypeSizer::sizeOf(chain.first, sizer));
    EXPECT_TRUE(ValueContainment::mayHold(*chain.first, *last));
    EXPECT_FALSE(ValueContainment::mayHold(*chain.first, *TypeString::Instance()));
    EXPECT_FALSE(HtmlTypeRenderer::render(chain.first).empty());
    // Its default holds a default of every structure of the chain.
    TestSupport::expectError([&] { Value::create(chain.first); }, "StreamErrors", 4);
    // Torn down here, on the small stack.
    chain = ParsedChain();
  });
}

// Walks over a whole registry go one structure after another: none descends
// along the chain.
TEST(ValueNesting, AChainOfStructuresIsStoredConvertedAndRenderedOnASmallStack) {
  const std::string text = structureChainSource(10000);
  StackTest::runWithStack(SmallStack, [&] {
    ParsedChain chain = parseStructureChain(text);
    ASSERT_NE(chain.definitions, nullptr);
    const auto &definitions = chain.definitions;
    for (const auto &name : CodecNames) {
      SCOPED_TRACE(name);
      const auto codec = Codec::check(name);
      EXPECT_EQ(
          DefinitionsDecoder::decode(DefinitionsEncoder::encode(definitions, codec), codec)->hexDigest(),
          definitions->hexDigest());
    }
    const auto converted = DefinitionsToKQMDefinitions::convert(definitions);
    EXPECT_EQ(KQMDefinitionsToDefinitions::convert(converted)->hexDigest(), definitions->hexDigest());
    const std::string json = JsonKQMDefinitionsEncoder::json_encode(chain.model);
    EXPECT_EQ(JsonKQMDefinitionsEncoder::json_encode(JsonKQMDefinitionsDecoder::json_decode(json)), json);
    auto configuration = KQMDefinitionsRenderConfiguration::make(true, true);
    const std::string rendered = KQMDefinitionsRenderer::render(
        chain.model, configuration, KQMDefinitionsRendererText::make(configuration), {});
    EXPECT_NE(rendered.find("S9999"), std::string::npos);
    EXPECT_FALSE(KQMDefinitionsRenderer::render(chain.model, configuration,
                                                KQMDefinitionsRendererHtml::make(configuration), {})
                     .empty());
  });
}

} // namespace test_value_nesting
