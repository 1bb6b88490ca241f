// The per-thread pages behind the small values (scalars, strings, structures):
// blocks freed on other threads or while a thread shuts down are neither lost
// nor handed out twice, the pages of an ended thread go back once their last
// block is freed, and structures of every size copy, move and round-trip. The
// sanitizer build checks the leaks, overflows and uses after free.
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

#include "Tavik_SmallObjectPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_small_object_pool {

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

// Values made after the thread's pages were given up come from the process's
// own pages and are whole.
TEST(SmallObjectPool, ValuesMadeAfterTheThreadEnds) {
  static std::string made;
  struct Maker {
    ~Maker() {
      auto value = item(42);
      auto other = ValueString::make(std::string(100, 'y'));
      made = value->representation() + "/" + std::to_string(other->value.size());
    }
  };
  std::thread([] {
    static thread_local Maker maker; // made first, so destroyed after the pages are given up
    (void)&maker;
    auto warm = item(1);
  }).join();
  ASSERT_EQ(made, item(42)->representation() + "/100");
}

// The pages of an ended thread that still hold values are abandoned, and each
// goes back once the last of its values is freed, on whatever thread.
TEST(SmallObjectPool, AbandonedPagesGoBackWithTheirLastValue) {
  // The shared constants the thread would make first live on.
  ASSERT_EQ(item(0)->values().size(), 3u);
  const auto before = SmallObjectPool::storeCounts();
  std::vector<std::shared_ptr<ValueStructure>> made;
  std::thread([&] {
    for (int i = 0; i < 5000; ++i)
      made.push_back(item(i));
  }).join();
  ASSERT_GT(SmallObjectPool::storeCounts().abandoned, before.abandoned);
  std::thread([&] {
    for (std::size_t i = 0; i < made.size(); i += 2)
      made[i].reset();
  }).join();
  for (std::size_t i = 1; i < made.size(); i += 2)
    ASSERT_EQ(made[i]->representation(), item(int32_t(i))->representation());
  made.clear();
  ASSERT_EQ(SmallObjectPool::storeCounts().abandoned, before.abandoned);
}

// Threads make values, trade them and free each other's while making more:
// every value read back is the one its maker made.
TEST(SmallObjectPool, ThreadsTradeValues) {
  constexpr int Threads = 4;
  constexpr int PerThread = 20000;
  std::mutex lock;
  std::vector<std::pair<int, std::shared_ptr<ValueStructure>>> shared;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::pair<int, std::shared_ptr<ValueStructure>>> taken;
      for (int i = 0; i < PerThread; ++i) {
        const int key = t * PerThread + i;
        auto value = item(key);
        {
          std::lock_guard<std::mutex> guard(lock);
          shared.emplace_back(key, std::move(value));
          if (shared.size() > 64) {
            taken.assign(shared.begin(), shared.begin() + 32);
            shared.erase(shared.begin(), shared.begin() + 32);
          }
        }
        for (auto &[k, v] : taken)
          if (ValueInt32::cast(v->at("id"))->value != k ||
              ValueString::cast(v->at("name"))->value != "item-" + std::to_string(k))
            ++wrong;
        taken.clear();
      }
    });
  }
  for (auto &thread : threads)
    thread.join();
  for (auto &[k, v] : shared)
    ASSERT_EQ(ValueInt32::cast(v->at("id"))->value, k);
  ASSERT_EQ(wrong.load(), 0);
}

// Freeing more empty pages than the cache keeps gives the rest back, and the
// pages are whole when taken again.
TEST(SmallObjectPool, TheCacheOfEmptyPagesIsBounded) {
  constexpr std::size_t Size = SmallObjectPool::MaxSize;
  const std::size_t count = (SmallObjectPool::CachedPages + 64) * (SmallObjectPool::PageSize / Size);
  for (int round = 0; round < 2; ++round) {
    std::vector<void *> blocks(count);
    for (std::size_t i = 0; i < count; ++i) {
      blocks[i] = SmallObjectPool::allocate(Size);
      std::memset(blocks[i], int(i % 251), Size);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto *bytes = static_cast<const unsigned char *>(blocks[i]);
      ASSERT_TRUE(bytes[0] == i % 251 && bytes[Size - 1] == i % 251) << i;
      SmallObjectPool::deallocate(blocks[i], Size);
    }
    ASSERT_EQ(SmallObjectPool::storeCounts().cached, SmallObjectPool::CachedPages);
  }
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

} // namespace test_small_object_pool
