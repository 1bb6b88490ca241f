// What the walks over values ask of a type, worked out once per type object:
// the answers against the rules applied member by member, on types that
// share their members, and on types far too wide or deep to unfold.
#include "Tavik_BlobIdCollector.h"
#include "Tavik_Error.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueElementLayout.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreSized.h"

#include "type_test_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace test_type_facts {

using namespace Tavik;
using TypeTest::Field;

namespace {

// The facts as the rules state them, member by member; memoised only so that
// types sharing their members stay quick to check.
class Reference {
public:
  struct Facts {
    bool blobId, sized, hasBool, setOrMap;
    uint64_t levels, nodes;
    bool operator==(const Facts &) const = default;
  };

  const Facts &of(const Type &type) {
    if (auto found = _memo.find(&type); found != _memo.end())
      return found->second;
    Facts facts{};
    const TypeCode code = type.typeCode;
    facts.blobId = code == TypeCode::BlobId || code == TypeCode::Any;
    facts.setOrMap = code == TypeCode::Set || code == TypeCode::Map;
    facts.hasBool = code == TypeCode::Bool;
    facts.sized = (code >= TypeCode::Bool && code <= TypeCode::UUId) || code == TypeCode::Vec ||
                  code == TypeCode::Mat || code == TypeCode::Enumeration;
    facts.levels = 1;
    facts.nodes = 1;
    auto element = [&](const std::shared_ptr<Type> &member) { return of(*member); };
    switch (code) {
    case TypeCode::Optional:
    case TypeCode::Vector:
    case TypeCode::Set: {
      const auto &inner = code == TypeCode::Optional ? static_cast<const TypeOptional &>(type).elementType
                          : code == TypeCode::Vector ? static_cast<const TypeVector &>(type).elementType
                                                     : static_cast<const TypeSet &>(type).elementType;
      facts.blobId = element(inner).blobId;
      break;
    }
    case TypeCode::XArray: {
      const Facts inner = element(static_cast<const TypeXArray &>(type).elementType);
      facts.blobId = inner.blobId;
      facts.setOrMap = inner.setOrMap;
      break;
    }
    case TypeCode::Map: {
      const auto &map = static_cast<const TypeMap &>(type);
      facts.blobId = element(map.keyType).blobId || element(map.elementType).blobId;
      break;
    }
    case TypeCode::Variant:
      for (const auto &member : static_cast<const TypeVariant &>(type).types) {
        facts.blobId = facts.blobId || element(member).blobId;
        facts.setOrMap = facts.setOrMap || element(member).setOrMap;
      }
      break;
    case TypeCode::Tuple:
    case TypeCode::Structure: {
      std::vector<std::shared_ptr<Type>> members;
      if (code == TypeCode::Tuple)
        members = static_cast<const TypeTuple &>(type).types;
      else
        for (const auto &field : static_cast<const TypeStructure &>(type).fields())
          members.push_back(field->type());
      facts.sized = true;
      uint64_t deepest = 1;
      for (const auto &member : members) {
        const Facts inner = element(member);
        facts.blobId = facts.blobId || inner.blobId;
        facts.setOrMap = facts.setOrMap || inner.setOrMap;
        facts.hasBool = facts.hasBool || inner.hasBool;
        facts.sized = facts.sized && inner.sized;
        deepest = std::max(deepest, inner.levels);
        facts.nodes += inner.nodes;
      }
      facts.levels = deepest + 1;
      break;
    }
    default: break;
    }
    return _memo.emplace(&type, facts).first->second;
  }

private:
  std::map<const Type *, Facts> _memo;
};

Reference::Facts answered(const std::shared_ptr<Type> &type) {
  return {BlobIdCollector::useBlobId(type),    TypeSizer::isSized(type),
          TypeFactsHelper::holdsBool(*type),   TypeHelper::useSetOrMap(type),
          TypeFactsHelper::sizedLevels(*type), TypeFactsHelper::unfoldedNodes(*type)};
}

// struct S_i { S_{i-1} l; S_{i-1} r; int32 n; }, S_0 holding one bottom.
std::shared_ptr<TypeStructure> chain(unsigned depth, const std::shared_ptr<Type> &bottom,
                                     const std::string &prefix = "S") {
  auto level = TypeTest::structure(prefix + "0", {Field{"x", bottom}});
  for (unsigned i = 1; i <= depth; ++i)
    level = TypeTest::structure(prefix + std::to_string(i),
                                {Field{"l", level}, Field{"r", level}, Field{"n", TypeInt32::Instance()}});
  return level;
}

} // namespace

TEST(TypeFacts, EveryFactFollowsTheRulesOnTypesThatShareTheirMembers) {
  // Each new type takes its members from those made before it, so that later
  // ones reach earlier ones along many paths; a kind's factory may refuse the
  // members drawn (a set of any, a repeated variant member), which only skips
  // that draw.
  std::vector<std::shared_ptr<Type>> pool{TypeBool::Instance(),
                                          TypeInt32::Instance(),
                                          TypeDouble::Instance(),
                                          TypeString::Instance(),
                                          TypeBlobId::Instance(),
                                          TypeUUId::Instance(),
                                          TypeAny::Instance(),
                                          TypeBlob::Instance(),
                                          TypeVec::make(TypeFloat::Instance(), 3),
                                          TypeMat::make(TypeUInt8::Instance(), 2, 2),
                                          TypeTest::enumeration("E", {"a", "b"}),
                                          TypeTest::structure("Empty", {})};
  std::mt19937 random(87);
  auto pick = [&] { return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]; };
  auto some = [&](std::size_t most) {
    std::vector<std::shared_ptr<Type>> members;
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(1, most)(random); n > 0; --n)
      members.push_back(pick());
    return members;
  };
  for (int made = 0; made < 400; ++made) {
    try {
      switch (std::uniform_int_distribution<int>(0, 7)(random)) {
      case 0: pool.push_back(TypeOptional::make(pick())); break;
      case 1: pool.push_back(TypeVector::make(pick())); break;
      case 2: pool.push_back(TypeSet::make(pick())); break;
      case 3: pool.push_back(TypeMap::make(pick(), pick())); break;
      case 4: pool.push_back(TypeXArray::make(pick())); break;
      case 5: pool.push_back(TypeTuple::make(some(3))); break;
      case 6: pool.push_back(TypeVariant::make(some(3))); break;
      default: {
        std::vector<Field> fields;
        for (const auto &member : some(3))
          fields.push_back(Field{"f" + std::to_string(fields.size()), member});
        pool.push_back(TypeTest::structure("R" + std::to_string(made), fields));
      }
      }
    } catch (const Error &) {
    }
  }
  Reference reference;
  // The newest first, so that the facts of most types are worked out as the
  // members of others.
  for (auto type = pool.rbegin(); type != pool.rend(); ++type) {
    Reference::Facts expected = reference.of(**type);
    expected.levels = std::min<uint64_t>(expected.levels, TypeFactsHelper::MaxLevels);
    expected.nodes = std::min<uint64_t>(expected.nodes, TypeFactsHelper::MaxNodes);
    EXPECT_EQ(answered(*type), expected) << (*type)->representation();
  }
}

TEST(TypeFacts, SharedLevelsAreLookedAtOnceHoweverManyPathsReachThem) {
  // 2^200 paths from the top to S_0: only an answer from the distinct
  // objects ends. The nodes saturate; the width overflows and says so.
  auto wide = chain(200, TypeInt32::Instance(), "W");
  EXPECT_TRUE(TypeSizer::isSized(wide));
  EXPECT_FALSE(BlobIdCollector::useBlobId(wide));
  EXPECT_FALSE(BlobIdCollector::useBlobId(TypeVector::make(wide)));
  EXPECT_FALSE(TypeHelper::useSetOrMap(TypeXArray::make(wide)));
  EXPECT_EQ(TypeFactsHelper::sizedLevels(*wide), 202u);
  EXPECT_EQ(TypeFactsHelper::unfoldedNodes(*wide), TypeFactsHelper::MaxNodes);
  EXPECT_THROW(TypeSizer::sizeOf(wide, StreamBinaryCodec::Instance()->createSizer()), Error);
  // No element of it can be held, so its vectors are not packed, as those of
  // elements that take no byte; an empty one reads back all the same.
  auto vectorType = TypeVector::make(wide);
  EXPECT_FALSE(ValueVector::make(vectorType, true, StreamBinaryCodec::Instance())->isPackSized());
  auto read = ValueDecoder::decode(Blob(8, 0), StreamBinaryCodec::Instance(), vectorType, nullptr, true);
  EXPECT_EQ(ValueVector::cast(read)->size(), 0u);
  EXPECT_FALSE(ValueVector::cast(read)->isPackSized());
  auto held = chain(200, TypeBlobId::Instance(), "H");
  EXPECT_TRUE(BlobIdCollector::useBlobId(TypeOptional::make(held)));
  EXPECT_EQ(TypeSizer::leastSize(TypeVector::make(held), StreamBinaryCodec::Instance()->createSizer()), 8u);

  // An honest neighbour of the same shape, small enough to unfold: the exact
  // width, 2 * width(S_{i-1}) + 4 a level.
  uint64_t width = 4;
  for (int i = 1; i <= 20; ++i)
    width = 2 * width + 4;
  EXPECT_EQ(
      TypeSizer::sizeOf(chain(20, TypeInt32::Instance(), "N"), StreamBinaryCodec::Instance()->createSizer()),
      width);
}

TEST(TypeFacts, AChainAsLongAsTheRegistryIsWalkedWithoutRecursion) {
  auto level = TypeTest::structure("C0", {Field{"x", TypeBool::Instance()}});
  for (int i = 1; i <= 100000; ++i)
    level = TypeTest::structure("C" + std::to_string(i), {Field{"a", level}});
  EXPECT_TRUE(TypeSizer::isSized(level));
  EXPECT_TRUE(TypeFactsHelper::holdsBool(*level));
  EXPECT_EQ(TypeFactsHelper::sizedLevels(*level), TypeFactsHelper::MaxLevels);
  EXPECT_EQ(TypeFactsHelper::unfoldedNodes(*level), 100002u);
}

TEST(TypeFacts, ThreadsAskingOneFreshTypeAtOnceGetOneAnswer) {
  auto shared = chain(60, TypeBlobId::Instance(), "T");
  std::vector<Reference::Facts> answers(8);
  std::vector<std::thread> threads;
  for (auto &answer : answers)
    threads.emplace_back([&answer, &shared] { answer = answered(shared); });
  for (auto &thread : threads)
    thread.join();
  for (const auto &answer : answers) {
    EXPECT_EQ(answer, answers.front());
    EXPECT_TRUE(answer.blobId && answer.sized && !answer.hasBool && answer.levels == 62);
  }
}

TEST(TypeFacts, ElementsTooWideToLayOutGoThroughTheCodec) {
  // Nodes of chain(d): 2^(d+2) - 2. At 10 levels the layout holds them; at
  // 11 it does not, and the packed store encodes and decodes each element
  // instead, with the same bytes.
  auto codec = StreamBinaryCodec::Instance();
  for (unsigned depth : {10u, 11u}) {
    auto element = chain(depth, TypeInt32::Instance(), "L" + std::to_string(depth) + "_");
    const uint64_t nodes = (uint64_t(1) << (depth + 2)) - 2;
    EXPECT_EQ(TypeFactsHelper::unfoldedNodes(*element), nodes);
    auto vector = ValueVector::make(TypeVector::make(element), true, codec);
    ASSERT_TRUE(vector->isPackSized());
    EXPECT_EQ(vector->packedStore()->laysOut(), nodes <= ValueElementLayout::MaxSteps) << depth;
    auto value = Value::create(element);
    vector->append(value);
    vector->append(Value::create(element));
    EXPECT_TRUE(vector->at(0)->equal(value)) << depth;
    EXPECT_EQ(vector->index(value), std::optional<uint64_t>(0)) << depth;
  }
}

} // namespace test_type_facts
