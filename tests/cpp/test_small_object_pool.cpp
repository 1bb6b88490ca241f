// The per-thread block caches behind the small values (the scalars of a
// structure): blocks freed on other threads or while a thread shuts down are
// neither lost nor reused twice, and structures of every size copy, move and
// round-trip. The sanitizer build checks the leaks and overflows.
#include "Tavik_Blob.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"

#include "type_test_types.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Tavik;

namespace {

std::shared_ptr<TypeStructure> itemType() {
  static const auto type = TypeTest::structure(
      "PoolItem",
      {{"id", TypeInt32::Instance()}, {"name", TypeString::Instance()}, {"score", TypeDouble::Instance()}});
  return type;
}

std::shared_ptr<ValueStructure> item(int32_t i) {
  auto s = ValueStructure::make(itemType());
  s->set("id", ValueInt32::make(i));
  s->set("name", ValueString::make("item-" + std::to_string(i)));
  s->set("score", ValueDouble::make(i * 0.5));
  return s;
}

// Values made on one thread and released on another (while the maker still
// runs, and after it ended), then reused by the releasing thread.
TEST(SmallObjectPool, ValuesFreedOnAnotherThread) {
  constexpr int Count = 20000;
  std::vector<std::shared_ptr<ValueStructure>> made(Count);
  std::thread maker([&] {
    for (int i = 0; i < Count; ++i)
      made[i] = item(i);
  });
  maker.join();
  std::thread releaser([&] {
    auto own = item(-1); // this thread's caches are in use before the frees
    for (int i = 0; i < Count; i += 2)
      made[i].reset();
    std::vector<std::shared_ptr<ValueStructure>> again;
    for (int i = 0; i < Count; i += 2)
      again.push_back(item(i));
    for (int i = 0; i < Count / 2; ++i)
      ASSERT_EQ(again[i]->representation(), item(2 * i)->representation());
  });
  releaser.join();
  for (int i = 1; i < Count; i += 2)
    ASSERT_EQ(made[i]->representation(), item(i)->representation());
}

// A value released by a thread-local destructor that runs after the thread's
// caches were emptied goes to the heap, and one released before joins them.
TEST(SmallObjectPool, ValuesFreedWhileTheThreadEnds) {
  struct Holder {
    std::shared_ptr<Value> value;
  };
  std::thread([] {
    static thread_local Holder before; // destroyed after the caches
    before.value = ValueString::make("made before");
    static thread_local Holder after; // destroyed before the caches
    after.value = item(7);
    for (int i = 0; i < 1000; ++i)
      ValueString::make(std::string(i % 200, 'x'));
  }).join();
  SUCCEED();
}

TEST(SmallObjectPool, StructuresOfEverySizeCopyAndMove) {
  // Up to sixty fields, past the largest class.
  std::vector<TypeTest::Field> fields;
  for (int n = 0; n <= 60; ++n) {
    auto type = TypeTest::structure("Wide" + std::to_string(n), fields);
    auto s = ValueStructure::make(type);
    for (int i = 0; i < n; ++i)
      s->set("f" + std::to_string(i), ValueString::make(std::string(std::size_t(i), 'a' + i % 26)));
    auto copied = s->copy();
    ASSERT_TRUE(copied->equal(s));
    auto moved = std::move(copied);
    ASSERT_EQ(moved->representation(), s->representation());
    ASSERT_EQ(moved->values().size(), std::size_t(n));
    Blob bytes = ValueEncoder::encode(s, StreamBinaryCodec::Instance());
    ASSERT_TRUE(ValueDecoder::decode(bytes, StreamBinaryCodec::Instance(), type, nullptr, false)->equal(s));
    fields.push_back({"f" + std::to_string(n), TypeString::Instance()});
  }
}

// Many values at once, released and made again: the caches hand out each
// block once.
TEST(SmallObjectPool, ManyValuesRoundTrip) {
  auto type = TypeVector::make(itemType());
  auto vector = ValueVector::make(type, true, StreamBinaryCodec::Instance());
  for (int i = 0; i < 50000; ++i)
    vector->append(item(i));
  Blob bytes = ValueEncoder::encode(vector, StreamBinaryCodec::Instance());
  for (int round = 0; round < 3; ++round) {
    auto decoded = ValueDecoder::decode(bytes, StreamBinaryCodec::Instance(), type, nullptr, true);
    ASSERT_TRUE(decoded->equal(vector));
  }
}

} // namespace
