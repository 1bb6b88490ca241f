// Packed vectors: their elements are written into and read out of the store's
// bytes without codec objects, and a vector whose store speaks the stream's
// codec is written in one piece. Both shortcuts must give exactly the bytes,
// digests, values and errors of the element-by-element path.
#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_NumericArray.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueHasher.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueWriter.h"

#include "type_test_types.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace test_value_packed {

using namespace Tavik;

namespace {

const char *const Codecs[] = {"StreamBinary", "StreamRaw", "StreamTokenBinary"};

// An element of each sized kind; the numbers differ per index so that a
// wrong offset or byte order shows.
struct Kind {
  std::shared_ptr<Type> type;
  std::function<std::shared_ptr<Value>(int)> element;
};

std::vector<Kind> sizedKinds() {
  auto defaults = [](const std::shared_ptr<Type> &type) {
    return Kind{type, [type](int) { return Value::create(type); }};
  };
  return {
      {TypeBool::Instance(), [](int i) { return ValueBool::from(i % 3 == 1); }},
      {TypeUInt8::Instance(), [](int i) { return ValueUInt8::make(uint8_t(250 + i)); }},
      {TypeUInt16::Instance(), [](int i) { return ValueUInt16::make(uint16_t(0xfe00 + i)); }},
      {TypeUInt32::Instance(), [](int i) { return ValueUInt32::make(0xfedcba00u + i); }},
      {TypeUInt64::Instance(), [](int i) { return ValueUInt64::make(0xfedcba9876543200ull + i); }},
      {TypeInt8::Instance(), [](int i) { return ValueInt8::make(int8_t(-3 + i)); }},
      {TypeInt16::Instance(), [](int i) { return ValueInt16::make(int16_t(-300 + i)); }},
      {TypeInt32::Instance(), [](int i) { return ValueInt32::make(-70000 + i); }},
      {TypeInt64::Instance(), [](int i) { return ValueInt64::make(-5000000000ll + i); }},
      {TypeFloat::Instance(), [](int i) { return ValueFloat::make(i == 2 ? -0.0f : 1.5f * i); }},
      {TypeDouble::Instance(),
       [](int i) {
         return ValueDouble::make(i == 2 ? std::numeric_limits<double>::quiet_NaN() : -0.25 * i);
       }},
      defaults(TypeUUId::Instance()),
      defaults(TypeBlobId::Instance()),
      defaults(TypeCommitId::Instance()),
      defaults(TypeTest::enumeration("Color", {"red", "green"})),
      defaults(TypeVec::make(TypeFloat::Instance(), 3)),
      defaults(TypeMat::make(TypeDouble::Instance(), 2, 2)),
      defaults(TypeTuple::make({TypeInt32::Instance(), TypeDouble::Instance()})),
      defaults(TypeTest::structure("Pair", {{"a", TypeInt16::Instance()}, {"b", TypeUInt64::Instance()}})),
  };
}

std::string digest(const std::shared_ptr<Value> &value) {
  auto hashing = HashSHA1::make();
  ValueHasher::hash(value, hashing);
  return hashing->hexDigest();
}

} // namespace

TEST(PackedVector, SameBytesDigestsAndValuesAsTheGenericStore) {
  for (const auto &kind : sizedKinds()) {
    auto type = TypeVector::make(kind.type);
    for (const char *name : Codecs) {
      auto codec = Codec::check(name);
      auto packed = ValueVector::make(type, true, codec);
      auto generic = ValueVector::make(type, false, codec);
      ASSERT_TRUE(packed->isPackSized()) << kind.type->representation();
      for (int i = 0; i < 5; ++i) {
        packed->append(kind.element(i));
        generic->append(kind.element(i));
      }
      // set, insert and pop move bytes inside the store.
      packed->set(1, kind.element(4));
      generic->set(1, kind.element(4));
      packed->insert(0, kind.element(3));
      generic->insert(0, kind.element(3));
      packed->pop(2);
      generic->pop(2);
      const std::string what = kind.type->representation() + " in " + name;
      EXPECT_EQ(packed->representation(), generic->representation()) << what;
      for (uint64_t i = 0; i < generic->size(); ++i) {
        EXPECT_EQ(packed->at(i)->representation(), generic->at(i)->representation()) << what;
      }
      for (const char *other : Codecs) {
        auto stream = Codec::check(other);
        EXPECT_EQ(ValueEncoder::encode(packed, stream), ValueEncoder::encode(generic, stream))
            << what << ", written in " << other;
      }
      EXPECT_EQ(digest(packed), digest(generic)) << what;
      auto back = ValueDecoder::decode(ValueEncoder::encode(packed, codec), codec, type, nullptr, true);
      EXPECT_EQ(back->representation(), generic->representation()) << what;
    }
  }
}

namespace {

// A plain vector of the numbers N of element, taken in bulk, and the same
// numbers appended one by one.
template <class N, class Scalar>
std::pair<std::shared_ptr<ValueVector>, std::shared_ptr<ValueVector>>
adoptedAndAppended(const std::shared_ptr<Type> &element, const std::vector<N> &numbers) {
  auto type = TypeVector::make(element);
  auto adopted = ValueVector::make(type, false, Codec::check("StreamBinary"));
  auto &store = dynamic_cast<ValueVectorStoreGeneric &>(*adopted->store());
  store.adoptNumbers(element->typeCode, numbers.data(), numbers.size(), sizeof(N));
  auto appended = ValueVector::make(type, false, Codec::check("StreamBinary"));
  for (N number : numbers)
    appended->append(Scalar::make(number));
  return {adopted, appended};
}

} // namespace

// Numbers a plain store takes in bulk answer as the same numbers appended:
// not packed, the same encodings and digests in every codec (written from the
// numbers, whatever was asked of the elements), the same elements, lookups
// and changes.
TEST(PlainVectorAdoptedNumbers, AnswerAsTheSameNumbersAppended) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::function<std::pair<std::shared_ptr<ValueVector>, std::shared_ptr<ValueVector>>()>> cases =
      {
          [] {
            return adoptedAndAppended<uint8_t, ValueUInt8>(TypeUInt8::Instance(), {0, 1, 255, 7});
          },
          [] {
            return adoptedAndAppended<uint16_t, ValueUInt16>(TypeUInt16::Instance(), {0, 65535, 9});
          },
          [] {
            return adoptedAndAppended<uint32_t, ValueUInt32>(TypeUInt32::Instance(), {4000000000u, 1});
          },
          [] {
            return adoptedAndAppended<uint64_t, ValueUInt64>(TypeUInt64::Instance(), {~0ull, 0, 5});
          },
          [] {
            return adoptedAndAppended<int8_t, ValueInt8>(TypeInt8::Instance(), {-128, 127, -1});
          },
          [] {
            return adoptedAndAppended<int16_t, ValueInt16>(TypeInt16::Instance(), {-300, 300});
          },
          [] {
            return adoptedAndAppended<int32_t, ValueInt32>(TypeInt32::Instance(), {-70000, 70000, 0});
          },
          [] {
            return adoptedAndAppended<int64_t, ValueInt64>(TypeInt64::Instance(), {-5000000000ll, 3});
          },
          [] {
            return adoptedAndAppended<float, ValueFloat>(TypeFloat::Instance(), {1.5f, -0.0f, 0.0f});
          },
          [nan] {
            return adoptedAndAppended<double, ValueDouble>(TypeDouble::Instance(), {1.5, -0.0, 0.0, nan});
          },
      };
  for (const auto &make : cases) {
    auto [adopted, appended] = make();
    const std::string what = adopted->type()->representation();
    EXPECT_FALSE(adopted->isPackSized()) << what;
    EXPECT_EQ(adopted->size(), appended->size()) << what;
    ASSERT_NE(adopted->numbers(), nullptr);
    for (const char *name : Codecs) {
      EXPECT_EQ(ValueEncoder::encode(adopted, Codec::check(name)),
                ValueEncoder::encode(appended, Codec::check(name)))
          << what << " in " << name;
    }
    EXPECT_EQ(digest(adopted), digest(appended)) << what;
    EXPECT_EQ(adopted->representation(), appended->representation()) << what;
    EXPECT_EQ(adopted->hash(), appended->hash()) << what;
    for (uint64_t i = 0; i < appended->size(); ++i) {
      // Each finds its own elements (a nan only as that very object), and
      // the other's alike.
      EXPECT_EQ(adopted->index(adopted->at(i)), appended->index(appended->at(i))) << what << " at " << i;
      EXPECT_EQ(adopted->index(appended->at(i)), appended->index(adopted->at(i))) << what << " at " << i;
      EXPECT_EQ(adopted->count(adopted->at(i)), appended->count(appended->at(i))) << what << " at " << i;
    }
    auto copy = adopted->copy();
    EXPECT_TRUE(copy->equal(adopted)) << what;
    adopted->pop(0);
    appended->pop(0);
    adopted->append(appended->at(0));
    appended->append(appended->at(0));
    // Changed, it still keeps numbers.
    EXPECT_NE(adopted->numbers(), nullptr);
    EXPECT_EQ(ValueEncoder::encode(adopted, Codec::check("StreamTokenBinary")),
              ValueEncoder::encode(appended, Codec::check("StreamTokenBinary")))
        << what;
    EXPECT_EQ(copy->size(), adopted->size()) << what;
  }
}

// Readers on several threads at once may each be the first to ask for an
// element: the elements are made once, and every reader sees them all.
TEST(PlainVectorAdoptedNumbers, ElementsAreMadeOnceForReadersOnManyThreads) {
  std::vector<double> numbers(4096);
  for (size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = 0.5 * static_cast<double>(i);
  for (int round = 0; round < 20; ++round) {
    auto [adopted, appended] = adoptedAndAppended<double, ValueDouble>(TypeDouble::Instance(), numbers);
    std::shared_ptr<const ValueVector> shared = adopted;
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        for (uint64_t i = static_cast<uint64_t>(t); i < numbers.size(); i += 97)
          if (valueAs<ValueDouble>(*shared->at(i)).value != numbers[i])
            ++wrong;
      });
    }
    for (auto &reader : readers)
      reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(adopted->equal(appended));
  }
}

// A true bool may come from outside as any byte but 0. A packed read keeps
// the elements' bytes as they come, yet must store such a bool as the codec
// writes it (1), so that the vector writes back, digests and finds its
// elements as a plain read of the same bytes does.
TEST(PackedVector, TrueBoolsReadFromAnyNonZeroByteWriteBackAsOne) {
  const std::vector<std::shared_ptr<Type>> types = {
      TypeBool::Instance(),
      TypeTuple::make({TypeInt32::Instance(), TypeBool::Instance()}),
      TypeTest::structure("Flags",
                          {{"on", TypeBool::Instance()},
                           {"n", TypeUInt8::Instance()},
                           {"inner", TypeTuple::make({TypeBool::Instance(), TypeInt16::Instance()})}}),
  };
  // Every bool of the element true, or every one false; the rest alike.
  const auto element = [](const std::shared_ptr<Type> &type, bool truth) {
    const auto flag = ValueBool::from(truth);
    switch (type->typeCode) {
    case TypeCode::Bool: return std::shared_ptr<Value>(flag);
    case TypeCode::Tuple: return std::shared_ptr<Value>(ValueTuple::make({ValueInt32::make(-7), flag}));
    default: {
      auto structure = ValueStructure::cast(Value::create(type));
      structure->set("on", flag);
      structure->set("n", ValueUInt8::make(1));
      structure->set("inner", ValueTuple::make({flag, ValueInt16::make(0x0101)}));
      return std::shared_ptr<Value>(structure);
    }
    }
  };
  for (const auto &type : types) {
    auto vectorType = TypeVector::make(type);
    for (const char *name : Codecs) {
      auto codec = Codec::check(name);
      const std::string what = type->representation() + " in " + name;
      auto trues = ValueVector::make(vectorType, false, codec);
      auto falses = ValueVector::make(vectorType, false, codec);
      for (int i = 0; i < 3; ++i) {
        trues->append(element(type, true));
        falses->append(element(type, false));
      }
      const Blob canonical = ValueEncoder::encode(trues, codec);
      const Blob cleared = ValueEncoder::encode(falses, codec);
      ASSERT_EQ(canonical.size(), cleared.size()) << what;
      // The bytes in which the two differ are the bools'.
      Blob damaged = canonical;
      const uint8_t truths[] = {0x0e, 0x80, 0xff, 0x02};
      int bools = 0;
      for (std::size_t at = 0; at < canonical.size(); ++at)
        if (canonical[at] != cleared[at]) {
          ASSERT_EQ(canonical[at], 1) << what;
          damaged[at] = truths[bools++ % 4];
        }
      ASSERT_GT(bools, 2) << what;
      auto plain = ValueDecoder::decode(damaged, codec, vectorType, nullptr, false);
      auto packed = ValueVector::cast(ValueDecoder::decode(damaged, codec, vectorType, nullptr, true));
      ASSERT_TRUE(packed->isPackSized()) << what;
      EXPECT_TRUE(packed->equal(plain)) << what;
      EXPECT_TRUE(packed->equal(trues)) << what;
      EXPECT_EQ(ValueEncoder::encode(plain, codec), canonical) << what;
      EXPECT_EQ(ValueEncoder::encode(packed, codec), canonical) << what;
      EXPECT_EQ(digest(packed), digest(plain)) << what;
      EXPECT_EQ(digest(packed), digest(trues)) << what;
      EXPECT_EQ(packed->index(element(type, true)), std::optional<uint64_t>(0)) << what;
      EXPECT_EQ(packed->count(element(type, true)), 3u) << what;
    }
  }
}

TEST(PackedVector, IndexComparesEncodingsOfNumbers) {
  auto vector =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, Codec::check("StreamBinary"));
  vector->append(ValueDouble::make(0.0));
  vector->append(ValueDouble::make(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(vector->index(ValueDouble::make(-0.0)).has_value());
  EXPECT_EQ(vector->index(ValueDouble::make(std::numeric_limits<double>::quiet_NaN())), 1u);
  EXPECT_TRUE(std::isnan(ValueDouble::cast(vector->at(1))->value));
}

TEST(PackedVector, WrongTokenInReadBytesRaisesTheCodecError) {
  auto codec = StreamTokenBinaryCodec::Instance();
  auto type = TypeVector::make(TypeInt32::Instance());
  auto vector = ValueVector::make(type, true, codec);
  vector->append(ValueInt32::make(7));
  vector->append(ValueInt32::make(8));
  Blob bytes = ValueEncoder::encode(vector, codec);
  bytes[bytes.size() - 5] = 8; // the second element's token now says int64
  auto back = ValueVector::cast(ValueDecoder::decode(bytes, codec, type, nullptr, true));
  EXPECT_EQ(ValueInt32::cast(back->at(0))->value, 7);
  try {
    back->at(1);
    ADD_FAILURE() << "a wrong token was read as an int32";
  } catch (const Error &error) {
    EXPECT_EQ(error.domain, "StreamErrors") << error.what();
    EXPECT_EQ(error.code, 11) << error.what();
  }
}

TEST(PackedVector, NumbersCrossThreadsAndOutliveTheirMaker) {
  // Numbers made on one thread, released on another after the first has
  // ended, and made again: every block goes back to a heap or a cache once.
  std::vector<std::shared_ptr<Value>> made;
  std::thread maker([&] {
    for (int i = 0; i < 5000; ++i)
      made.push_back(ValueInt64::make(i));
  });
  maker.join();
  std::thread releaser([&] {
    made.resize(2500);
    for (int i = 0; i < 3000; ++i)
      EXPECT_EQ(ValueInt64::cast(ValueInt64::make(i))->value, i);
  });
  releaser.join();
  EXPECT_EQ(ValueInt64::cast(made[2499])->value, 2499);
  made.clear();
}

TEST(PackedVector, ElementsReadAgainNeverChangeOnesStillHeld) {
  // Reading a packed vector builds an element again in the object of one
  // read before it only when nobody holds that object any more: every value
  // still held, here or on another thread, keeps its number.
  auto vector =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, Codec::check(Codec::StreamBinary));
  constexpr int Count = 257;
  for (int i = 0; i < Count; ++i)
    vector->append(ValueDouble::make(i * 0.5));
  const auto number = [](const std::shared_ptr<Value> &value) { return ValueDouble::cast(value)->value; };
  for (int keepEvery : {1, 2, 3, 4, 5, 7, Count + 1}) {
    std::vector<std::pair<int, std::shared_ptr<Value>>> kept;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < Count; ++i) {
        auto element = vector->at(i);
        ASSERT_EQ(number(element), i * 0.5) << keepEvery;
        if (i % keepEvery == 0)
          kept.emplace_back(i, std::move(element));
      }
    }
    std::set<const Value *> objects;
    for (const auto &[i, element] : kept) {
      EXPECT_EQ(number(element), i * 0.5) << keepEvery;
      objects.insert(element.get());
    }
    EXPECT_EQ(objects.size(), kept.size()) << keepEvery;
  }
  const auto first = vector->at(0);
  const auto again = vector->at(0);
  EXPECT_NE(first.get(), again.get());
  EXPECT_TRUE(first->equal(again));

  // Elements handed to another thread, which checks and drops them while
  // this one reads on.
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::pair<int, std::shared_ptr<Value>>> handed;
  bool done = false;
  int checked = 0;
  int handedCount = 0;
  std::thread taker([&] {
    for (;;) {
      std::unique_lock<std::mutex> guard(lock);
      ready.wait(guard, [&] { return done || !handed.empty(); });
      if (handed.empty())
        return;
      auto [i, element] = std::move(handed.front());
      handed.pop_front();
      guard.unlock();
      EXPECT_EQ(number(element), i * 0.5);
      ++checked;
    }
  });
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < Count; ++i) {
      auto element = vector->at(i);
      ASSERT_EQ(number(element), i * 0.5);
      if ((i + round) % 3 == 0) {
        ++handedCount;
        std::lock_guard<std::mutex> guard(lock);
        handed.emplace_back(i, std::move(element));
        ready.notify_one();
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    ready.notify_one();
  }
  taker.join();
  EXPECT_EQ(checked, handedCount);
}

TEST(PackedVector, LookupsAndBulkReadsMatchTheElementPath) {
  for (const auto &kind : sizedKinds()) {
    auto type = TypeVector::make(kind.type);
    for (const char *name : Codecs) {
      auto codec = Codec::check(name);
      const std::string what = kind.type->representation() + " in " + name;
      auto packed = ValueVector::make(type, true, codec);
      auto generic = ValueVector::make(type, false, codec);
      for (int i = 0; i < 5; ++i) {
        packed->append(kind.element(i));
        generic->append(kind.element(i));
      }
      // index compares encodings: the first element encoded as the probe is.
      for (int i = 0; i < 6; ++i) {
        auto probe = kind.element(i);
        std::optional<uint64_t> expected;
        for (uint64_t j = 0; j < generic->size() && !expected; ++j)
          if (ValueEncoder::encode(generic->at(j), codec) == ValueEncoder::encode(probe, codec))
            expected = j;
        EXPECT_EQ(packed->index(probe), expected) << what << ", element " << i;
        EXPECT_EQ(packed->count(probe), generic->count(probe)) << what << ", element " << i;
      }
      packed->resize(7);
      generic->resize(7);
      EXPECT_EQ(ValueEncoder::encode(packed, codec), ValueEncoder::encode(generic, codec)) << what;

      // A vector read in one piece from the middle of a stream leaves the
      // stream where the element path leaves it, and a stream cut inside the
      // vector fails as the element path does.
      auto encoder = codec->createEncoder();
      ValueWriter::write(generic, encoder);
      encoder->writeInt32(-7);
      const Blob bytes = encoder->endEncoding();
      for (bool pack : {true, false}) {
        auto decoder = codec->createDecoder(bytes);
        auto back = ValueReader::read(type, decoder, nullptr, pack);
        EXPECT_EQ(ValueVector::cast(back)->isPackSized(), pack) << what;
        EXPECT_EQ(back->representation(), generic->representation()) << what;
        EXPECT_EQ(decoder->readInt32(), -7) << what;
        EXPECT_FALSE(decoder->hasMore()) << what;
      }
      auto tail = codec->createEncoder();
      tail->writeInt32(-7);
      const auto tailSize = static_cast<std::ptrdiff_t>(tail->endEncoding().size());
      const Blob cut(bytes.begin(), bytes.end() - tailSize - 1);
      std::string errors[2];
      for (bool pack : {true, false}) {
        try {
          ValueReader::read(type, codec->createDecoder(cut), nullptr, pack);
          ADD_FAILURE() << what << ": a cut stream was read";
        } catch (const Error &error) {
          errors[pack] = error.domain + " " + std::to_string(error.code);
        }
      }
      EXPECT_EQ(errors[true], errors[false]) << what;
    }
  }
}

namespace {

// A value of a sized type whose leaves all follow the seed. Floats take the
// seed modulo 6 from {0, 1.5, -2, -0, NaN, 1.5}, and members get the seed plus
// a multiple of 6: in a structure of floats only, seeds 0 and 3 give values
// that are equal (0 and -0) with different bytes, seeds 1 and 5 equal values
// with the same bytes, and seed 4 a value equal to nothing.
std::shared_ptr<Value> seeded(const std::shared_ptr<Type> &type, int seed) {
  const double floats[] = {0.0, 1.5, -2.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 1.5};
  const double number = floats[seed % 6];
  auto fill = [&](NumericArray &array, const std::shared_ptr<Type> &elementType, uint64_t size) {
    for (uint64_t i = 0; i < size; ++i)
      array.set("test", i, seeded(elementType, seed + 6 * int(i)));
  };
  switch (type->typeCode) {
  case TypeCode::Bool: return ValueBool::from(seed % 2 == 1);
  case TypeCode::UInt8: return ValueUInt8::make(uint8_t(200 + seed));
  case TypeCode::UInt16: return ValueUInt16::make(uint16_t(0xfe00 + seed));
  case TypeCode::UInt32: return ValueUInt32::make(0xfedcba00u + seed);
  case TypeCode::UInt64: return ValueUInt64::make(0xfedcba9876543200ull + seed);
  case TypeCode::Int8: return ValueInt8::make(int8_t(-3 + seed));
  case TypeCode::Int16: return ValueInt16::make(int16_t(-300 + seed));
  case TypeCode::Int32: return ValueInt32::make(-70000 + seed);
  case TypeCode::Int64: return ValueInt64::make(-5000000000ll + seed);
  case TypeCode::Float: return ValueFloat::make(float(number));
  case TypeCode::Double: return ValueDouble::make(number);
  case TypeCode::UUId: {
    UUId::Bytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8_t(seed * 16 + i);
    return ValueUUId::make(UUId(bytes));
  }
  case TypeCode::BlobId: {
    BlobId::Bytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8_t(seed * 20 + i);
    return ValueBlobId::make(BlobId(bytes));
  }
  case TypeCode::CommitId: {
    CommitId::Bytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8_t(255 - seed * 20 - i);
    return ValueCommitId::make(CommitId(bytes));
  }
  case TypeCode::Enumeration: {
    auto enumeration = TypeEnumeration::cast(type);
    return ValueEnumeration::make(enumeration, uint8_t(seed % enumeration->cases().size()));
  }
  case TypeCode::Vec: {
    auto vecType = TypeVec::cast(type);
    auto vec = ValueVec::make(vecType);
    fill(*vec->array(), vecType->elementType, vecType->size);
    return vec;
  }
  case TypeCode::Mat: {
    auto matType = TypeMat::cast(type);
    auto mat = ValueMat::make(matType);
    fill(*mat->array(), matType->elementType, matType->size());
    return mat;
  }
  case TypeCode::Tuple: {
    auto tupleType = TypeTuple::cast(type);
    std::vector<std::shared_ptr<Value>> members;
    for (std::size_t i = 0; i < tupleType->types.size(); ++i)
      members.push_back(seeded(tupleType->types[i], seed + 6 * int(i)));
    return ValueTuple::make(tupleType, members);
  }
  case TypeCode::Structure: {
    auto structureType = TypeStructure::cast(type);
    auto structure = ValueStructure::make(structureType);
    const auto &fields = structureType->fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
      structure->set(fields[i]->name(), seeded(fields[i]->type(), seed + 6 * int(i)));
    return structure;
  }
  default: throw std::logic_error("not a sized type");
  }
}

const std::shared_ptr<TypeStructure> &pairType() {
  static const auto type =
      TypeTest::structure("Pair", {{"a", TypeInt16::Instance()}, {"b", TypeUInt64::Instance()}});
  return type;
}

// The same fields under another name: the same bytes, another type.
const std::shared_ptr<TypeStructure> &twinType() {
  static const auto type =
      TypeTest::structure("Twin", {{"a", TypeInt16::Instance()}, {"b", TypeUInt64::Instance()}});
  return type;
}

// Every sized kind that the layout covers, nested ones too.
std::vector<std::shared_ptr<Type>> laidTypes() {
  auto color = TypeTest::enumeration("Color", {"red", "green", "blue"});
  auto floats = TypeTest::structure("Floats", {{"f", TypeFloat::Instance()},
                                               {"d", TypeDouble::Instance()},
                                               {"v", TypeVec::make(TypeFloat::Instance(), 3)}});
  return {
      TypeBool::Instance(),
      TypeUInt8::Instance(),
      TypeUInt16::Instance(),
      TypeUInt32::Instance(),
      TypeUInt64::Instance(),
      TypeInt8::Instance(),
      TypeInt16::Instance(),
      TypeInt32::Instance(),
      TypeInt64::Instance(),
      TypeFloat::Instance(),
      TypeDouble::Instance(),
      TypeUUId::Instance(),
      TypeBlobId::Instance(),
      TypeCommitId::Instance(),
      color,
      TypeVec::make(TypeFloat::Instance(), 3),
      TypeVec::make(TypeInt16::Instance(), 4),
      TypeMat::make(TypeDouble::Instance(), 2, 2),
      TypeMat::make(TypeUInt8::Instance(), 3, 2),
      TypeTuple::make({TypeInt32::Instance(), TypeDouble::Instance(), TypeBool::Instance()}),
      pairType(),
      floats,
      TypeTest::structure("Nested", {{"id", TypeUUId::Instance()},
                                     {"color", color},
                                     {"inner", pairType()},
                                     {"t", TypeTuple::make({TypeBool::Instance(),
                                                            TypeMat::make(TypeFloat::Instance(), 2, 2)})},
                                     {"flag", TypeBool::Instance()}}),
      TypeTuple::make({floats, color, TypeCommitId::Instance()}),
  };
}

ValueVectorStoreSized &storeOf(const std::shared_ptr<ValueVector> &vector) {
  return static_cast<ValueVectorStoreSized &>(*vector->store());
}

// The element path: one decoder per element over its bytes.
std::shared_ptr<Value> decodeElement(const ValueVectorStoreSized &store, const std::shared_ptr<Type> &type,
                                     uint64_t index) {
  const auto first = store.bytes().begin() + std::ptrdiff_t(index * store.elementSize());
  const Blob element(first, first + std::ptrdiff_t(store.elementSize()));
  return ValueDecoder::decode(element, store.codec(), type, nullptr, true);
}

// What a call gives, as text: its answer, or the whole error.
std::string outcome(const std::function<std::string()> &f) {
  try {
    return f();
  } catch (const Error &error) {
    return "error " + error.component + " " + error.domain + " " + std::to_string(error.code) + " " +
           error.message;
  }
}

// Everything observable of a value read back: texts, hash, kind, the type
// object itself and the bytes it writes.
std::string observed(const std::shared_ptr<Value> &value,
                     const std::shared_ptr<StreamCodecInstancing> &codec) {
  const Blob bytes = ValueEncoder::encode(value, codec);
  return value->representation() + " | " + value->description() + " | " + std::to_string(value->hash()) +
         " | " + std::to_string(int(value->typeCode())) + " | " +
         std::to_string(reinterpret_cast<uintptr_t>(value->type().get())) + " | " +
         std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(PackedVectorLayout, EveryOperationMatchesTheElementPath) {
  for (const auto &type : laidTypes()) {
    auto vectorType = TypeVector::make(type);
    for (const char *name : Codecs) {
      auto codec = Codec::check(name);
      const std::string what = type->representation() + " in " + name;
      auto packed = ValueVector::make(vectorType, true, codec);
      auto generic = ValueVector::make(vectorType, false, codec);
      ASSERT_TRUE(packed->isPackSized()) << what;
      EXPECT_TRUE(storeOf(packed).laysOut()) << what;
      for (const auto &vector : {packed, generic}) {
        for (int seed = 0; seed < 6; ++seed)
          vector->append(seeded(type, seed));
        vector->set(1, seeded(type, 6));
        vector->insert(0, seeded(type, 7));
        vector->insert(vector->size(), seeded(type, 8));
        vector->pop(2);
      }
      const auto &store = storeOf(packed);
      ASSERT_EQ(packed->size(), generic->size()) << what;
      for (uint64_t i = 0; i < generic->size(); ++i) {
        // The store holds exactly the codec's encoding of each element, and
        // at reads what the codec's reader reads.
        const auto first = store.bytes().begin() + std::ptrdiff_t(i * store.elementSize());
        EXPECT_EQ(Blob(first, first + std::ptrdiff_t(store.elementSize())),
                  ValueEncoder::encode(generic->at(i), codec))
            << what << ", element " << i;
        EXPECT_EQ(observed(packed->at(i), codec), observed(decodeElement(store, type, i), codec))
            << what << ", element " << i;
      }
      for (int seed = 0; seed < 10; ++seed) {
        auto probe = seeded(type, seed);
        std::optional<uint64_t> expected;
        for (uint64_t j = 0; j < generic->size() && !expected; ++j)
          if (ValueEncoder::encode(generic->at(j), codec) == ValueEncoder::encode(probe, codec))
            expected = j;
        EXPECT_EQ(packed->index(probe), expected) << what << ", seed " << seed;
        EXPECT_EQ(packed->count(probe), generic->count(probe)) << what << ", seed " << seed;
      }

      // A wrong-typed value fails as it fails on the generic vector: same
      // check, same error, nothing changed.
      const Blob before = store.bytes();
      for (const auto &wrong : {std::shared_ptr<Value>(ValueString::make("x")), seeded(twinType(), 1),
                                std::shared_ptr<Value>()}) {
        using Op = std::function<std::string(const std::shared_ptr<ValueVector> &)>;
        const Op ops[] = {
            [&](const auto &v) { return v->append(wrong), std::string("appended"); },
            [&](const auto &v) { return v->set(1, wrong), std::string("set"); },
            [&](const auto &v) { return v->insert(1, wrong), std::string("inserted"); },
            [&](const auto &v) { return std::to_string(v->index(wrong).value_or(99)); },
            [&](const auto &v) { return std::to_string(v->count(wrong)); },
        };
        for (const auto &op : ops)
          EXPECT_EQ(outcome([&] { return op(packed); }), outcome([&] { return op(generic); })) << what;
      }
      EXPECT_EQ(store.bytes(), before) << what;
    }
  }
}

TEST(PackedVectorLayout, CountHoldsToEqualForFloats) {
  auto floats = TypeTest::structure("Floats", {{"f", TypeFloat::Instance()},
                                               {"d", TypeDouble::Instance()},
                                               {"v", TypeVec::make(TypeFloat::Instance(), 3)}});
  for (const auto &type : std::vector<std::shared_ptr<Type>>{
           TypeFloat::Instance(), TypeDouble::Instance(), TypeVec::make(TypeDouble::Instance(), 2), floats}) {
    for (const char *name : Codecs) {
      auto packed = ValueVector::make(TypeVector::make(type), true, Codec::check(name));
      for (int seed = 0; seed < 6; ++seed)
        packed->append(seeded(type, seed));
      const std::string what = type->representation() + " in " + name;
      // 0 and -0 are equal values with different bytes; NaN equals nothing,
      // not even itself, although index finds its bytes.
      EXPECT_EQ(packed->count(seeded(type, 0)), 2u) << what;
      EXPECT_EQ(packed->count(seeded(type, 3)), 2u) << what;
      EXPECT_EQ(packed->count(seeded(type, 4)), 0u) << what;
      EXPECT_EQ(packed->count(seeded(type, 1)), 2u) << what;
      EXPECT_EQ(packed->index(seeded(type, 3)), 3u) << what;
      EXPECT_EQ(packed->index(seeded(type, 4)), 4u) << what;
    }
  }
}

// Bytes from outside may hold a wrong token, a wrong array header, an
// enumeration index past the last case or a bool other than 0 and 1: at and
// count give what the codec's reader gives for them, errors included.
TEST(PackedVectorLayout, DamagedBytesReadAsTheCodecReadsThem) {
  for (const auto &type : laidTypes()) {
    for (const char *name : Codecs) {
      auto codec = Codec::check(name);
      auto packed = ValueVector::make(TypeVector::make(type), true, codec);
      for (int seed = 0; seed < 3; ++seed)
        packed->append(seeded(type, seed));
      auto &store = storeOf(packed);
      const Blob intact = store.bytes();
      const uint64_t size = store.elementSize();
      auto probe = seeded(type, 1);
      for (uint64_t at = size; at < 2 * size; ++at) {
        for (uint8_t damage : {uint8_t(0x02), uint8_t(0xff)}) {
          store.bytes() = intact;
          store.bytes()[at] = damage;
          const std::string what = type->representation() + " in " + name + ", byte " + std::to_string(at) +
                                   " = " + std::to_string(damage);
          EXPECT_EQ(outcome([&] { return observed(packed->at(1), codec); }),
                    outcome([&] { return observed(decodeElement(store, type, 1), codec); }))
              << what;
          EXPECT_EQ(outcome([&] { return std::to_string(packed->count(probe)); }), outcome([&] {
                      uint64_t found = 0;
                      for (uint64_t i = 0; i < packed->size(); ++i)
                        found += probe->equal(decodeElement(store, type, i)) ? 1 : 0;
                      return std::to_string(found);
                    }))
              << what;
        }
      }
    }
  }
}

namespace {

// A packed vector of the type holding elements 0 to count - 1 of seeded,
// checked against a generic one: the same bytes, and every element read back
// with the element type's own objects.
void expectPackedAsGeneric(const std::shared_ptr<Type> &type,
                           const std::shared_ptr<StreamCodecInstancing> &codec, int count,
                           const std::string &what) {
  auto vectorType = TypeVector::make(type);
  auto packed = ValueVector::make(vectorType, true, codec);
  auto generic = ValueVector::make(vectorType, false, codec);
  ASSERT_TRUE(packed->isPackSized()) << what;
  for (int i = 0; i < count; ++i) {
    packed->append(seeded(type, i));
    generic->append(seeded(type, i));
  }
  EXPECT_EQ(ValueEncoder::encode(packed, codec), ValueEncoder::encode(generic, codec)) << what;
  for (int i = 0; i < count; ++i) {
    auto element = packed->at(uint64_t(i));
    EXPECT_TRUE(element->equal(generic->at(uint64_t(i)))) << what << ", element " << i;
    EXPECT_EQ(element->type().get(), type.get()) << what;
    if (type->typeCode == TypeCode::Structure) {
      const auto &fields = TypeStructure::cast(type)->fields();
      const auto values = ValueStructure::cast(element)->values();
      for (std::size_t f = 0; f < fields.size(); ++f)
        EXPECT_EQ(values[f]->type().get(), fields[f]->type().get()) << what << ", field " << f;
    }
  }
}

} // namespace

// What a packed store learns of its element type is kept per type object and
// codec: a type made after another one died, perhaps at its address, with
// other fields or the same runtime id, is laid out as itself.
TEST(PackedVectorShapes, FollowTheTypeObjectAndNotItsAddressOrId) {
  const std::vector<std::vector<TypeTest::Field>> layouts = {
      {{"a", TypeInt16::Instance()}, {"b", TypeUInt64::Instance()}},
      {{"a", TypeDouble::Instance()}, {"b", TypeInt8::Instance()}, {"c", TypeUInt32::Instance()}},
      {{"a", TypeTest::enumeration("Shade", {"light", "dark"})},
       {"b", TypeVec::make(TypeInt16::Instance(), 3)}},
      {{"a", TypeUInt64::Instance()}, {"b", TypeInt16::Instance()}},
  };
  for (const char *name : Codecs) {
    auto codec = Codec::check(name);
    for (int round = 0; round < 40; ++round) {
      auto type = TypeTest::structure("Shaped", layouts[std::size_t(round) % layouts.size()]);
      expectPackedAsGeneric(type, codec, 4, std::string(name) + ", round " + std::to_string(round));
    }
    // Two objects of one runtime id with different fields.
    auto sameId = [](const std::vector<TypeTest::Field> &fields) {
      auto descriptor = TypeStructureDescriptor::make("Pair", "");
      for (const auto &field : fields)
        descriptor->addField(field.name, field.type, "");
      return TypeStructure::make(pairType()->typeName(), pairType()->runtimeId, descriptor);
    };
    auto first = sameId({{"a", TypeInt16::Instance()}});
    auto second = sameId({{"a", TypeDouble::Instance()}, {"b", TypeUInt8::Instance()}});
    expectPackedAsGeneric(first, codec, 3, std::string(name) + ", first of one id");
    expectPackedAsGeneric(second, codec, 3, std::string(name) + ", second of one id");
  }
}

TEST(PackedVectorShapes, ServeManyThreadsAndOutliveTheThreadThatMadeThem) {
  auto shared = TypeTest::structure("Shared", {{"id", TypeUUId::Instance()},
                                               {"inner", pairType()},
                                               {"color", TypeTest::enumeration("Hue", {"red", "blue"})}});
  const std::vector<std::shared_ptr<Type>> types = {shared, TypeDouble::Instance(), TypeInt32::Instance(),
                                                    TypeTuple::make({TypeBool::Instance(), pairType()})};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (const auto &type : types)
          expectPackedAsGeneric(type, Codec::check(Codecs[(t + round) % 3]), 3,
                                "thread " + std::to_string(t));
    });
  for (auto &thread : threads)
    thread.join();

  // A vector made on a thread that has ended keeps what its store learnt.
  std::shared_ptr<ValueVector> made;
  auto vectorType = TypeVector::make(shared);
  std::thread maker([&] {
    made = ValueVector::make(vectorType, true, Codec::check("StreamTokenBinary"));
    made->append(seeded(shared, 1));
  });
  maker.join();
  made->append(seeded(shared, 2));
  auto copy = made->copy();
  EXPECT_TRUE(copy->at(0)->equal(seeded(shared, 1)));
  EXPECT_TRUE(copy->at(1)->equal(seeded(shared, 2)));
  EXPECT_EQ(ValueEncoder::encode(made, Codec::check("StreamTokenBinary")),
            ValueEncoder::encode(copy, Codec::check("StreamTokenBinary")));
}

} // namespace test_value_packed
