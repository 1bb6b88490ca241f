// The one home of input bounds (StreamReadingHelper), and the faults that
// hostile bytes found in the readers built on it: each case is a few bytes.

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamBinarySizer.h"
#include "Tavik_StreamRawSizer.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamTokenBinaryReader.h"
#include "Tavik_StreamTokenBinarySizer.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace test_stream_bounds {

using namespace Tavik;
using TestSupport::expectError;

namespace {

constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();

Blob u64(uint64_t v) {
  Blob blob(8);
  std::memcpy(blob.data(), &v, 8);
  return blob;
}

Blob cat(std::initializer_list<Blob> parts) {
  Blob all;
  for (const auto &part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

Blob bytes(std::initializer_list<uint8_t> list) { return Blob(list); }

// A reader over a byte source: it cannot tell how many bytes remain.
std::shared_ptr<StreamReading> sourceReader(const Blob &blob) {
  return StreamBinaryReader::make(StreamReaderBlob::make(blob));
}

std::shared_ptr<Value> readFromSource(const std::shared_ptr<Type> &type, const Blob &blob) {
  return ValueReader::read(type, sourceReader(blob), Definitions::make(), false);
}

} // namespace

// ---- the helper ---------------------------------------------------------------

TEST(StreamReadingHelper, CountsAndBytesAgainstWhatRemains) {
  const Blob blob(100);
  auto decoder = StreamBinaryCodec::Instance()->createDecoder(blob);
  decoder->readUInt32();
  auto reader = sourceReader(Blob(100));
  EXPECT_EQ(StreamReadingHelper::remaining(*decoder), std::optional<uint64_t>(96));
  EXPECT_EQ(StreamReadingHelper::remaining(*reader), std::nullopt);

  StreamReadingHelper::checkCount(*decoder, 12, 8, "C", "op");
  StreamReadingHelper::checkCount(*decoder, Max, 0, "C", "op"); // zero-size items go to the budget
  StreamReadingHelper::checkCount(*reader, Max, 8, "C", "op");  // a reader cannot tell
  expectError([&] { StreamReadingHelper::checkCount(*decoder, 13, 8, "C", "op"); }, "StreamErrors", 2,
              "Prematurely reached the end of the stream [op].", "C");
  // count x minBytes overflows 64 bits: still refused.
  expectError([&] { StreamReadingHelper::checkCount(*decoder, uint64_t(1) << 61, 16, "C", "op"); },
              "StreamErrors", 2);
  StreamReadingHelper::checkBytes(*decoder, 96, "C", "op");
  expectError([&] { StreamReadingHelper::checkBytes(*decoder, 97, "C", "op"); }, "StreamErrors", 2);

  EXPECT_EQ(StreamReadingHelper::reservable(*decoder, Max, 8), 12u);
  EXPECT_EQ(StreamReadingHelper::reservable(*decoder, 5, 8), 5u);
  EXPECT_EQ(StreamReadingHelper::reservable(*decoder, Max, 0), 96u);
  EXPECT_EQ(StreamReadingHelper::reservable(*reader, Max, 8), StreamReadingHelper::ReserveLimit);
}

TEST(StreamReadingHelper, ArithmeticBudgetAndDepth) {
  EXPECT_EQ(StreamReadingHelper::checkedProduct(uint64_t(1) << 32, uint64_t(1) << 31, "C", "op"), uint64_t(1)
                                                                                                      << 63);
  expectError([] { StreamReadingHelper::checkedProduct(uint64_t(1) << 32, uint64_t(1) << 32, "C", "op"); },
              "StreamErrors", 2);
  EXPECT_EQ(StreamReadingHelper::saturatingAdd(Max - 1, 1), Max);
  EXPECT_EQ(StreamReadingHelper::saturatingAdd(Max, Max), Max);

  StreamZeroSizeBudget budget(10);
  budget.take(6, "C", "op");
  budget.take(4, "C", "op");
  expectError([&] { budget.take(1, "C", "op"); }, "StreamErrors", 2);

  uint64_t depth = 0;
  {
    std::vector<std::unique_ptr<StreamDepthGuard>> levels;
    for (uint64_t i = 0; i < StreamReadingHelper::MaxDepth; ++i) {
      levels.push_back(std::make_unique<StreamDepthGuard>(depth, "C", "op"));
    }
    EXPECT_EQ(depth, StreamReadingHelper::MaxDepth);
    expectError([&] { StreamDepthGuard one(depth, "C", "op"); }, "StreamErrors", 4,
                "the data nests deeper than 256 levels [op].", "C");
    EXPECT_EQ(depth, StreamReadingHelper::MaxDepth);
  }
  EXPECT_EQ(depth, 0u);
}

// ---- faults found by hostile bytes ------------------------------------------------

// Over a byte source, a vec or mat is read in bounded pieces: a false size
// ends at the end of the data, never in a std::length_error or in an
// allocation of the whole size.
TEST(StreamBounds, ArraysOverByteSourcesGrowAsBytesArrive) {
  const std::vector<std::shared_ptr<Type>> types = {
      TypeVec::make(TypeUInt64::Instance(), uint64_t(1) << 62),
      TypeVec::make(TypeUInt8::Instance(), uint64_t(1) << 32),
      TypeMat::make(TypeUInt64::Instance(), 65536, 65536),
  };
  for (const auto &type : types) {
    expectError([&] { readFromSource(type, Blob(64)); }, "StreamErrors", 2);
  }
  // What fits is read whole.
  auto vec = ValueVec::make(TypeVec::make(TypeInt32::Instance(), 300000));
  vec->set(299999, ValueInt32::make(-7));
  auto back = readFromSource(vec->type(), ValueEncoder::encode(vec, StreamBinaryCodec::Instance()));
  EXPECT_TRUE(back->equal(vec));
}

// The token codec checks its own stored count before the bounds do.
TEST(StreamBounds, TokenArrayCountIsCheckedByTheCodecFirst) {
  auto codec = StreamTokenBinaryCodec::Instance();
  auto two = ValueVec::make(TypeVec::make(TypeUInt8::Instance(), 2));
  const Blob blob = ValueEncoder::encode(two, codec);
  auto three = TypeVec::make(TypeUInt8::Instance(), 3);
  auto reads = {
      std::function<void()>([&] { ValueDecoder::decode(blob, codec, three, nullptr, false); }),
      std::function<void()>([&] {
        ValueReader::read(three, StreamTokenBinaryReader::make(StreamReaderBlob::make(blob)), nullptr, false);
      }),
  };
  for (const auto &read : reads) {
    const Error error = TestSupport::thrown(read);
    EXPECT_EQ(error.domain, "GeneralErrors");
    EXPECT_NE(error.message.find("failed assertion count == size"), std::string::npos) << error.message;
  }
}

// Items that take no byte share one budget over the whole read: once one
// inner vector has taken from it, the next at the budget is refused (each
// alone used to pass, and 40 of them came from 328 bytes).
TEST(StreamBounds, ZeroSizeItemsShareOneBudget) {
  auto outer = TypeVector::make(TypeVector::make(TypeTuple::make({})));
  Blob blob = cat({u64(40), u64(1)});
  for (int i = 1; i < 40; ++i) {
    blob = cat({blob, u64(StreamReadingHelper::ZeroSizeBudget)});
  }
  for (bool pack : {false, true}) {
    expectError([&] { ValueDecoder::decode(blob, StreamBinaryCodec::Instance(), outer, nullptr, pack); },
                "StreamErrors", 2, "Prematurely reached the end of the stream [readVector].");
  }
}

// vec sizes and mat dimensions read from bytes are bound, alone and inside
// an any box; types made by programs are not.
TEST(StreamBounds, DimensionsFromBytesAreBound) {
  auto codec = StreamBinaryCodec::Instance();
  const Blob mat = cat({bytes({18, 10}), u64(4294967295u), u64(0)});
  expectError([&] { TypeDecoder::decode(mat, codec, nullptr); }, "TypeErrors", 53,
              "the dimension 4294967295 read from outside passes the limit of 16777216 [readType].");
  const Blob anyMat = cat({bytes({1}), mat});
  expectError([&] { ValueDecoder::decode(anyMat, codec, TypeAny::Instance(), Definitions::make(), false); },
              "TypeErrors", 53);
  const Blob vec = cat({bytes({17, 2}), u64(TypeReader::MaxDimension + 1)});
  expectError([&] { TypeDecoder::decode(vec, codec, nullptr); }, "TypeErrors", 53);
  auto atLimit = TypeVec::make(TypeUInt8::Instance(), TypeReader::MaxDimension);
  EXPECT_EQ(TypeDecoder::decode(TypeEncoder::encode(atLimit, codec), codec, nullptr)->runtimeId,
            atLimit->runtimeId);
  EXPECT_EQ(TypeMat::make(TypeFloat::Instance(), 4294967295u, 0)->columns, 4294967295u);
}

// An xarray's position list must write back as it was read; the smallest
// valid xarray (the end marker alone) bounds the count of xarrays.
TEST(StreamBounds, PositionListsThatWouldNotWriteBackAreRefused) {
  auto codec = StreamBinaryCodec::Instance();
  auto type = TypeXArray::make(TypeInt32::Instance());
  const Blob nil(16, 0);
  const Blob p(16, 7);
  struct Case {
    Blob positions;
    int64_t code;
  };
  const std::vector<Case> cases = {
      {u64(0), 30},                   // no end marker
      {cat({u64(1), p}), 30},         // no end marker
      {cat({u64(2), nil, p}), 30},    // end marker not last
      {cat({u64(2), nil, nil}), 31},  // end marker twice
      {cat({u64(3), p, p, nil}), 31}, // a position twice
  };
  for (const auto &c : cases) {
    expectError(
        [&] {
          ValueDecoder::decode(cat({c.positions, u64(0), u64(0)}), codec, type, nullptr, false);
        },
        "ContainerErrors", c.code);
  }
  // Two xarrays without positions, followed by enough bytes for the count.
  auto vector = TypeVector::make(type);
  expectError(
      [&] {
        ValueDecoder::decode(cat({u64(2), u64(0), u64(0), u64(0), u64(0), u64(0), u64(0), Blob(40)}), codec,
                             vector, nullptr, false);
      },
      "ContainerErrors", 30);
  auto array = ValueXArray::make(type);
  array->append(ValueInt32::make(3));
  const Blob blob = ValueEncoder::encode(array, codec);
  auto back = ValueDecoder::decode(blob, codec, type, nullptr, false);
  EXPECT_EQ(ValueEncoder::encode(back, codec), blob);
}

// Registry and prototype texts holding a NUL byte would be cut by the
// writers: they are refused when read.
TEST(StreamBounds, TextsWithNulBytesAreRefused) {
  auto codec = StreamBinaryCodec::Instance();
  const Blob prototype = cat({u64(3), bytes({'a', 0, 'b'}), u64(0), bytes({0})});
  expectError([&] { FunctionPrototypeReader::read(codec->createDecoder(prototype), Definitions::make()); },
              "ContainerErrors", 1, "Unexpected NUL character in a string [read].",
              "Tavik.FunctionPrototypeReader");

  auto definitions = Definitions::make();
  definitions->createConcept(NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop"), "Thing",
                             "things");
  Blob blob = DefinitionsEncoder::encode(definitions, codec);
  const std::string doc = "things";
  auto at = std::search(blob.begin(), blob.end(), doc.begin(), doc.end());
  ASSERT_NE(at, blob.end());
  at[2] = 0; // "th\0ngs"
  expectError([&] { DefinitionsDecoder::decode(blob, codec); }, "ContainerErrors", 1, "",
              "Tavik.DefinitionsReader");
}

TEST(StreamBounds, SizersRefuseSizesThatOverflow) {
  const std::vector<std::shared_ptr<StreamSizing>> sizers = {
      StreamBinarySizer::make(), StreamRawSizer::make(), StreamTokenBinarySizer::make()};
  for (const auto &sizer : sizers) {
    expectError([&] { sizer->sizeOfDoubles(uint64_t(1) << 61); }, "StreamErrors", 5);
    expectError([&] { sizer->sizeOfUInt16s(Max / 2 + 1); }, "StreamErrors", 5);
    expectError([&] { sizer->sizeOfFloats(uint64_t(1) << 62); }, "StreamErrors", 5);
    EXPECT_EQ(sizer->sizeOfUInt8s(0) + 8 * (uint64_t(1) << 40), sizer->sizeOfUInt64s(uint64_t(1) << 40));
  }
  // The token codec's array header counts too.
  expectError([] { StreamTokenBinarySizer::make()->sizeOfDoubles((uint64_t(1) << 61) - 1); }, "StreamErrors",
              5);
  expectError([] { StreamTokenBinarySizer::make()->sizeOfUInt8s(Max); }, "StreamErrors", 5);
  EXPECT_EQ(StreamBinarySizer::make()->sizeOfDoubles((uint64_t(1) << 61) - 1), Max - 7);
  EXPECT_EQ(StreamBinarySizer::make()->sizeOfUInt8s(Max), Max);
}

} // namespace test_stream_bounds
