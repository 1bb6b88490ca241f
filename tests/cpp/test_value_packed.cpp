// Packed vectors: their elements are written into and read out of the store's
// bytes without codec objects, and a vector whose store speaks the stream's
// codec is written in one piece. Both shortcuts must give exactly the bytes,
// digests, values and errors of the element-by-element path.
#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueHasher.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueWriter.h"

#include "type_test_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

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
