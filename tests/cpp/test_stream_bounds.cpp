// The one home of input bounds (StreamReadingHelper), and the faults that
// hostile bytes found in the readers built on it: each case is a few bytes.

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsWriter.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamBinarySizer.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamRawSizer.h"
#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamTokenBinaryReader.h"
#include "Tavik_StreamTokenBinarySizer.h"
#include "Tavik_StreamTokenBinaryWriter.h"
#include "Tavik_StreamWriterBlob.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeCode.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"
#include "test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

namespace test_stream_bounds {

using namespace Tavik;
using TestSupport::expectError;
using TestSupport::expectErrorIn;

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

// The binary type form of a type, with no reader's bounds applied: the bytes
// an outside writer could send.
Blob unboundBytes(const std::shared_ptr<Type> &type) {
  auto encoder = StreamBinaryCodec::Instance()->createEncoder();
  TypeWriter::writeForDigest(type, encoder);
  return encoder->endEncoding();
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

  // A mat's element count is bound as a whole, not each dimension alone: 18
  // bytes must not stand for a default value of a gigabyte.
  const Blob wide = cat({bytes({18, 2}), u64(65536), u64(16384)});
  expectError([&] { TypeDecoder::decode(wide, codec, nullptr); }, "TypeErrors", 54,
              "the 65536 x 16384 elements read from outside pass the limit of 16777216 [readType].",
              "Tavik.TypeReader");
  for (const auto &[columns, rows] : std::vector<std::pair<uint64_t, uint64_t>>{
           {4096, 4096}, {1, TypeReader::MaxDimension}, {TypeReader::MaxDimension, 0}}) {
    auto fits = TypeMat::make(TypeUInt8::Instance(), columns, rows);
    EXPECT_EQ(TypeDecoder::decode(TypeEncoder::encode(fits, codec), codec, nullptr)->runtimeId,
              fits->runtimeId);
  }
  expectError(
      [&] {
        TypeDecoder::decode(TypeEncoder::encode(TypeMat::make(TypeUInt8::Instance(), 4097, 4096), codec),
                            codec, nullptr);
      },
      "TypeErrors", 54);
  // The registry's reader of field types bounds them alike, and its writer
  // writes nothing that the reader would refuse.
  const NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Grid", "");
  descriptor->addField("cells", TypeMat::make(TypeUInt8::Instance(), 8192, 4096), "");
  definitions->createStructure(shop, descriptor);
  expectError(
      [&] { DefinitionsEncoder::encode(definitions, codec); }, "TypeErrors", 54,
      "the 8192 x 4096 elements to be written pass the limit of 16777216 that readers take [writeType].",
      "Tavik.DefinitionsWriter");
  auto fitting = Definitions::make();
  auto fits = TypeStructureDescriptor::make("Grid", "");
  fits->addField("cells", TypeMat::make(TypeUInt8::Instance(), 4096, 4096), "");
  fitting->createStructure(shop, fits);
  Blob grown = DefinitionsEncoder::encode(fitting, codec);
  const Blob stored = cat({bytes({18, 2}), u64(4096), u64(4096)});
  auto at = std::search(grown.begin(), grown.end(), stored.begin(), stored.end());
  ASSERT_NE(at, grown.end());
  const Blob wider = u64(8192);
  std::copy(wider.begin(), wider.end(), at + 2);
  expectError([&] { DefinitionsDecoder::decode(grown, codec); }, "TypeErrors", 54,
              "the 8192 x 4096 elements read from outside pass the limit of 16777216 [readTypeMat].",
              "Tavik.DefinitionsReader");
}

// Types from outside are bound per vec and mat only: what one of their
// values holds in all is not the reader's concern, so images, channels and
// planes that older builds stored read back. What a default would hold is
// bound where a default is made (test_value.cpp). 89 bytes stand for a tuple
// of eight vec<double, 2^24>: the type reads, in an any box too, and writes
// back the same bytes.
TEST(StreamBounds, TypesHoldingManyElementsInAllReadAndWriteBack) {
  auto codec = StreamBinaryCodec::Instance();
  const uint64_t limit = TypeReader::MaxDimension;
  auto vec = [](uint64_t size) { return TypeVec::make(TypeDouble::Instance(), size); };
  auto tuple = [&](uint64_t count, const std::shared_ptr<Type> &member) {
    return TypeTuple::make(member, count);
  };
  const auto full = vec(limit);
  const auto half = vec(limit / 2);
  // The binary form of a tuple of count vec<double, size>, written by hand.
  auto vecs = [](uint64_t count, uint64_t size) {
    Blob blob = cat({bytes({19}), u64(count)});
    for (uint64_t i = 0; i < count; ++i)
      blob = cat({blob, bytes({17, 11}), u64(size)});
    return blob;
  };
  EXPECT_EQ(vecs(8, limit).size(), 89u);
  EXPECT_EQ(vecs(8, limit), unboundBytes(tuple(8, full)));

  const std::vector<std::pair<std::string, std::shared_ptr<Type>>> cases = {
      {"eight vecs", tuple(8, full)},
      {"24 vecs", tuple(24, full)},
      {"one past a vec", TypeTuple::make({full, TypeUInt8::Instance()})},
      {"through optional and variant",
       TypeTuple::make({TypeOptional::make(full), TypeVariant::make({full, TypeInt32::Instance()}), full})},
      {"inside a vector", TypeVector::make(tuple(2, full))},
      {"nested tuples", TypeTuple::make({tuple(2, half), half})},
      {"mats", tuple(5, TypeMat::make(TypeUInt8::Instance(), 4096, 4096))},
  };
  for (const auto &[name, type] : cases) {
    SCOPED_TRACE(name);
    const Blob written = TypeEncoder::encode(type, codec);
    EXPECT_EQ(written, unboundBytes(type));
    auto read = TypeDecoder::decode(written, codec, nullptr);
    EXPECT_EQ(read->runtimeId, type->runtimeId);
    EXPECT_EQ(TypeEncoder::encode(read, codec), written);
    // In an any box, as values, opcodes and packets carry types, the type
    // reads and the value after it must be paid for by its bytes.
    const Tavik::Error error = TestSupport::thrown([&] {
      ValueDecoder::decode(cat({bytes({1}), written}), codec, TypeAny::Instance(), Definitions::make(),
                           false);
    });
    EXPECT_EQ(error.domain, "StreamErrors") << error.message;
  }

  // Shared members cost nothing to count: 2^70 vec elements in 70 levels.
  std::shared_ptr<Type> doubling = vec(1);
  for (int i = 0; i < 70; ++i)
    doubling = tuple(2, doubling);
  EXPECT_EQ(doubling->footprint, Max);
  EXPECT_EQ(TypeTuple::make({doubling, doubling})->footprint, Max);
}

// Registries whose structures and documents hold more than a vec in all are
// written and read back the same, from a program's registry or from bytes.
TEST(StreamBounds, RegistriesHoldingManyElementsInAllReadAndWriteBack) {
  const NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto half = TypeVec::make(TypeDouble::Instance(), TypeReader::MaxDimension / 2);
  auto structure = [&](const std::shared_ptr<Definitions> &definitions, const std::string &name,
                       const std::vector<std::shared_ptr<Type>> &fields) {
    auto descriptor = TypeStructureDescriptor::make(name, "");
    for (size_t i = 0; i < fields.size(); ++i)
      descriptor->addField("f" + std::to_string(i), fields[i], "");
    return definitions->createStructure(shop, descriptor);
  };
  const std::vector<std::pair<std::string, std::function<void(const std::shared_ptr<Definitions> &)>>> cases =
      {
          {"three fields",
           [&](const auto &d) {
             structure(d, "Wide", {half, half, TypeInt8::Instance()});
           }},
          {"one tuple field", [&](const auto &d) { structure(d, "Wide", {TypeTuple::make(half, 3)}); }},
          {"a used structure",
           [&](const auto &d) {
             auto inner = structure(d, "Half", {half});
             structure(d, "Wide", {inner, TypeVariant::make({TypeString::Instance(), inner}), inner});
           }},
          {"a document of an attachment",
           [&](const auto &d) {
             auto item = d->createConcept(shop, "Item", "");
             d->createAttachment(shop, "doc", item, TypeTuple::make(half, 4), "");
           }},
      };
  for (const auto &codec : std::vector<std::shared_ptr<StreamCodecInstancing>>{
           StreamBinaryCodec::Instance(), StreamTokenBinaryCodec::Instance(), StreamRawCodec::Instance()}) {
    for (const auto &[name, build] : cases) {
      SCOPED_TRACE(name);
      auto definitions = Definitions::make();
      build(definitions);
      const Blob written = DefinitionsEncoder::encode(definitions, codec);
      auto read = DefinitionsDecoder::decode(written, codec);
      EXPECT_EQ(read->hexDigest(), definitions->hexDigest());
      EXPECT_EQ(DefinitionsEncoder::encode(read, codec), written);
    }
  }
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

// ---- one budget for the values that take no byte ---------------------------------

// The budget of every read, whatever its stream holds.
constexpr uint64_t Budget = StreamReadingHelper::ZeroSizeBudget;

// A tuple of count voids: count + 1 values of no byte, in one type object.
std::shared_ptr<Type> voidTuple(uint64_t count) {
  return TypeTuple::make(std::vector<std::shared_ptr<Type>>(count, TypeVoid::Instance()));
}

// The document-set opcode of a zero key with a vector<void> of count items.
Blob voidsOpcode(uint64_t count) { return cat({bytes({0}), Blob(48), bytes({21, 0}), u64(count)}); }

Blob readFile(const std::string &name) {
  std::ifstream in(std::string(TAVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What f adds to the peak of resident memory, in bytes, run in a child
// process whose high-water mark is reset first; nothing when the system
// cannot reset it.
std::optional<int64_t> peakGrowth(const std::function<void()> &f) {
  int fds[2];
  if (pipe(fds) != 0) {
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto highWater = [] {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
          return int64_t(std::stoll(line.substr(6))) * 1024;
        }
      }
      return int64_t(-1);
    };
    int64_t growth = -1;
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (reset.good()) {
      const int64_t before = highWater();
      try {
        f();
      } catch (...) {
      }
      growth = highWater() - before;
    }
    [[maybe_unused]] auto written = write(fds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(fds[1]);
  int64_t growth = -1;
  const bool read = pid > 0 && ::read(fds[0], &growth, sizeof growth) == sizeof growth;
  close(fds[0]);
  if (pid > 0) {
    waitpid(pid, nullptr, 0);
  }
  if (!read || growth < 0) {
    return std::nullopt;
  }
  return growth;
}

// A file, a blob and any other stream take the same number of values that
// take no byte: the eight bytes of a vector<void> of the whole budget read
// back from a decoder over them and from a reader over a byte source alike,
// one more is refused by both.
TEST(StreamReadingHelper, ZeroSizeBudgetIsOneForEveryStream) {
  auto voids = TypeVector::make(TypeVoid::Instance());
  for (const uint64_t count : {Budget, Budget + 1}) {
    SCOPED_TRACE(count);
    const Blob blob = u64(count);
    if (count <= Budget) {
      EXPECT_EQ(
          ValueVector::cast(ValueDecoder::decode(blob, StreamBinaryCodec::Instance(), voids, nullptr, false))
              ->size(),
          count);
      EXPECT_EQ(ValueVector::cast(readFromSource(voids, blob))->size(), count);
      continue;
    }
    expectError([&] { ValueDecoder::decode(blob, StreamBinaryCodec::Instance(), voids, nullptr, false); },
                "StreamErrors", 2, "Prematurely reached the end of the stream [readVector].");
    expectError([&] { readFromSource(voids, blob); }, "StreamErrors", 2,
                "Prematurely reached the end of the stream [readVector].");
  }

  // Readers nested in one read take from its budget; the next read has its own.
  const Blob hundred(100);
  auto decoder = StreamBinaryCodec::Instance()->createDecoder(hundred);
  for (int read = 0; read < 2; ++read) {
    StreamReadScope outer(*decoder);
    {
      StreamReadScope inner(*decoder);
      inner.takeZeroSized(Budget - 2, 1, "C", "op");
    }
    outer.takeZeroSized(1, 2, "C", "op");
    SCOPED_TRACE(read);
    expectError([&] { outer.takeZeroSized(1, 1, "C", "op"); }, "StreamErrors", 2,
                "Prematurely reached the end of the stream [op].", "C");
    // count x weight beyond 64 bits is refused too.
    expectError([&] { outer.takeZeroSized(uint64_t(1) << 32, uint64_t(1) << 32, "C", "op"); }, "StreamErrors",
                2);
  }
}

// A value pays for every value of it that takes no byte when it claims them:
// the items of a count times the empty parts of one item, and the empty
// parts of the whole value and of any box. Up to the budget it decodes; one
// more is refused before anything is made.
TEST(StreamBounds, ValuesThatTakeNoBytePayForEveryPart) {
  auto codec = StreamBinaryCodec::Instance();
  auto empty = TypeTuple::make({});
  auto pair = TypeTuple::make({TypeVoid::Instance(), empty});          // 3 values, no byte
  auto half = TypeTuple::make({TypeUInt8::Instance(), empty});         // 1 value of no byte in 1 byte
  auto variant = TypeVariant::make({TypeUInt8::Instance(), pair});     // at most 3 values of no byte
  auto deep = TypeTuple::make({pair, TypeOptional::make(pair), half}); // 3 + 3 + 1 in 2 bytes
  struct Case {
    std::string name;
    std::shared_ptr<Type> type;
    // The bytes of a value that claims n values of no byte.
    std::function<Blob(uint64_t)> blob;
    uint64_t weight;
    std::string context;
  };
  const std::vector<Case> cases = {
      {"vector<tuple<>>", TypeVector::make(empty), [](uint64_t n) { return u64(n); }, 1, "readVector"},
      {"vector<pair>", TypeVector::make(pair), [](uint64_t n) { return u64(n / 3); }, 3, "readVector"},
      {"set<void>", TypeSet::make(TypeVoid::Instance()), [](uint64_t n) { return u64(n); }, 1, "readSet"},
      {"vector<variant>", TypeVector::make(variant),
       [](uint64_t n) {
         return cat({u64(n / 3), Blob(n / 3, 1)});
       },
       3, "readVector"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The largest claim that fits the budget, and one more.
    const uint64_t fits = Budget / c.weight * c.weight;
    EXPECT_NO_THROW(ValueDecoder::decode(c.blob(fits), codec, c.type, nullptr, false));
    expectError([&] { ValueDecoder::decode(c.blob(fits + c.weight), codec, c.type, nullptr, false); },
                "StreamErrors", 2, "Prematurely reached the end of the stream [" + c.context + "].",
                "Tavik.ValueReader");
  }
  // Items that take a byte each bring no budget of their own.
  EXPECT_NO_THROW(
      ValueDecoder::decode(cat({u64(Budget), Blob(Budget)}), codec, TypeVector::make(half), nullptr, false));
  expectError(
      [&] {
        ValueDecoder::decode(cat({u64(Budget + 1), Blob(Budget + 1)}), codec, TypeVector::make(half), nullptr,
                             false);
      },
      "StreamErrors", 2, "Prematurely reached the end of the stream [readVector].");
  // A whole value and an any box pay for their parts that take no byte.
  EXPECT_NO_THROW(ValueDecoder::decode(Blob(8), codec, deep, nullptr, false));
  // 1024 x 1024 + 1 values of no byte
  auto wide = TypeTuple::make(std::vector<std::shared_ptr<Type>>(1024, voidTuple(1023)));
  expectError([&] { ValueDecoder::decode(Blob(), codec, wide, nullptr, false); }, "StreamErrors", 2,
              "Prematurely reached the end of the stream [readValue].", "Tavik.ValueReader");
  // A boxed structure of the registry brings no more budget than its id.
  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Wide", "");
  for (uint64_t i = 0; i < 1024; ++i) {
    descriptor->addField("f" + std::to_string(i), voidTuple(1023), "");
  }
  auto structure = definitions->createStructure(
      NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop"), descriptor);
  auto boxed = cat({bytes({1}), TypeEncoder::encode(structure, codec)});
  ASSERT_LT(boxed.size(), 32u);
  expectError([&] { ValueDecoder::decode(boxed, codec, TypeAny::Instance(), definitions, false); },
              "StreamErrors", 2, "Prematurely reached the end of the stream [readAny].", "Tavik.ValueReader");
}

// The readers that read many values from one stream hold one budget for all
// of them: each value alone fits, all of them together do not.
TEST(StreamBounds, ReadersOfManyValuesShareOneBudget) {
  auto codec = StreamBinaryCodec::Instance();
  struct Case {
    std::string name;
    std::function<Blob(uint64_t)> blob; // count values of half a budget each
    std::function<void(const Blob &)> decode;
  };
  const std::vector<Case> cases = {
      {"opcodes",
       [](uint64_t count) {
         Blob blob = u64(count);
         for (uint64_t i = 0; i < count; ++i)
           blob = cat({blob, voidsOpcode(Budget / 2)});
         return blob;
       },
       [&](const Blob &blob) { ValueOpcodeDecoder::decode(blob, codec, Definitions::make()); }},
      {"path",
       [](uint64_t count) {
         Blob blob = u64(2 * count);
         for (uint64_t i = 0; i < count; ++i)
           blob = cat({blob, bytes({1, 2, 5, 1, 21, 0}), u64(Budget / 2)}); // an entry
         return blob;
       },
       [&](const Blob &blob) { PathDecoder::decode(blob, codec, Definitions::make()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(c.decode(c.blob(1)));
    expectError([&] { c.decode(c.blob(3)); }, "StreamErrors", 2,
                "Prematurely reached the end of the stream [readVector].", "Tavik.ValueReader");
  }
  // A registry's field defaults: each alone fits, together they do not.
  auto shop = NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto voids = TypeVector::make(TypeVoid::Instance());
  auto many = Value::create(voids);
  for (uint64_t i = 0; i < Budget / 2; ++i) {
    ValueVector::cast(many)->append(ValueVoid::Instance());
  }
  auto registry = [&](int fields) {
    auto definitions = Definitions::make();
    auto descriptor = TypeStructureDescriptor::make("Holder", "");
    for (int i = 0; i < fields; ++i) {
      descriptor->addField("f" + std::to_string(i), voids, many, "");
    }
    definitions->createStructure(shop, descriptor);
    return definitions;
  };
  EXPECT_NO_THROW(DefinitionsDecoder::decode(DefinitionsEncoder::encode(registry(1), codec), codec));
  // Three are refused when written, to an encoder (below) and to a byte sink
  // alike, as their reader would refuse them: by the writer of the default
  // that passes the budget.
  auto sink = StreamWriterBlob::make();
  expectError([&] { DefinitionsWriter::write(registry(3), StreamBinaryWriter::make(sink)); }, "StreamErrors",
              6, "", "Tavik.ValueWriter");
}

// ---- writers tally the values that take no byte as readers pay for them -----------

// The stream writing codec's form to a byte sink, which cannot tell what it
// wrote: it takes what an encoder takes, no more.
std::shared_ptr<StreamWriting> writerOf(const std::string &codec,
                                        const std::shared_ptr<StreamRawWriting> &sink) {
  if (codec == StreamBinaryCodec::Instance()->name())
    return StreamBinaryWriter::make(sink);
  if (codec == StreamTokenBinaryCodec::Instance()->name())
    return StreamTokenBinaryWriter::make(sink);
  return StreamRawWriter::make(sink);
}

struct SinkWriter {
  std::shared_ptr<StreamWriterBlob> sink = StreamWriterBlob::make();
  std::shared_ptr<StreamWriting> writer;
  explicit SinkWriter(const std::string &codec) : writer(writerOf(codec, sink)) {}
};

std::vector<std::shared_ptr<StreamCodecInstancing>> allCodecs() {
  return {StreamBinaryCodec::Instance(), StreamTokenBinaryCodec::Instance(), StreamRawCodec::Instance()};
}

std::shared_ptr<ValueVector> voidsOf(uint64_t count) {
  auto vector = ValueVector::cast(Value::create(TypeVector::make(TypeVoid::Instance())));
  for (uint64_t i = 0; i < count; ++i) {
    vector->append(ValueVoid::Instance());
  }
  return vector;
}

// Whether the reader of the codec takes bytes as the value's type.
bool decodes(const Blob &bytes, const std::shared_ptr<StreamCodecInstancing> &codec,
             const std::shared_ptr<Type> &type, const std::shared_ptr<Value> &expected) {
  try {
    auto back = ValueDecoder::decode(bytes, codec, type, Definitions::make(), false);
    EXPECT_TRUE(back->equal(expected)) << codec->name();
    return true;
  } catch (const Error &error) {
    EXPECT_EQ(error.domain, "StreamErrors");
    EXPECT_EQ(error.code, 2) << error.what();
    return false;
  }
}

// Up to the budget a vector<void> encodes, is written to a byte sink as the
// same bytes and decodes; one more is refused by the encoder and by the
// writer to a byte sink alike, naming the limit, in every codec.
TEST(StreamBounds, WritersTakeWhatTheReadersTake) {
  auto value = voidsOf(Budget);
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name());
    const Blob encoded = ValueEncoder::encode(value, codec);
    EXPECT_TRUE(decodes(encoded, codec, value->type(), value));
    SinkWriter written(codec->name());
    ValueWriter::write(value, written.writer);
    EXPECT_EQ(written.sink->blob(), encoded);
  }
  value->append(ValueVoid::Instance());
  const std::string refusal =
      "the data holds 1048577 values that take no byte, past the limit of 1048576 [writeValue].";
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name());
    expectError([&] { ValueEncoder::encode(value, codec); }, "StreamErrors", 6, refusal, "Tavik.ValueWriter");
    SinkWriter written(codec->name());
    expectError([&] { ValueWriter::write(value, written.writer); }, "StreamErrors", 6, refusal,
                "Tavik.ValueWriter");
    EXPECT_TRUE(written.sink->blob().empty());
  }
}

// The writers of many values tally all of them in one write, as their
// readers pay for them out of one budget: each value alone fits, together
// they do not, and the writer of the value that passes the budget refuses it.
TEST(StreamBounds, WritersOfManyValuesTallyThemTogether) {
  auto codec = StreamBinaryCodec::Instance();
  const uint64_t half = Budget / 2;
  auto opcode = ValueOpcodeDecoder::decode(cat({u64(1), voidsOpcode(half)}), codec, Definitions::make());
  ValueOpcodes three = {opcode[0], opcode[0], opcode[0]};
  EXPECT_EQ(ValueOpcodeDecoder::decode(ValueOpcodeEncoder::encode(opcode, codec), codec, Definitions::make())
                .size(),
            1u);
  expectError([&] { ValueOpcodeEncoder::encode(three, codec); }, "StreamErrors", 6,
              "the data holds " + std::to_string(3 * half) + " values that take no byte, past the limit of " +
                  std::to_string(Budget) + " [writeValue].",
              "Tavik.ValueWriter");

  auto entry = Path::makeEntry(voidsOf(half));
  EXPECT_TRUE(
      PathDecoder::decode(PathEncoder::encode(entry, codec), codec, Definitions::make())->equals(entry));
  auto entries = Path::make()->path(entry)->path(entry)->path(entry);
  expectError([&] { PathEncoder::encode(entries, codec); }, "StreamErrors", 6, "", "Tavik.ValueWriter");

  auto definitions = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Holder", "");
  for (int i = 0; i < 3; ++i) {
    descriptor->addField("f" + std::to_string(i), TypeVector::make(TypeVoid::Instance()), voidsOf(half), "");
  }
  definitions->createStructure(NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop"),
                               descriptor);
  expectError([&] { DefinitionsEncoder::encode(definitions, codec); }, "StreamErrors", 6, "",
              "Tavik.ValueWriter");
}

// Random values near the budget, of types whose parts take no byte in every
// way the reader counts them (items, members, boxes, any boxes, nested
// counts), each beside a vector<void> that brings it within a few thousand of
// the budget: under every codec, a value encodes exactly when the writer to a
// byte sink takes it, and the reader takes its bytes, and then reads back
// equal.
TEST(StreamBounds, WhatEncodesDecodesNearTheBudget) {
  std::minstd_rand random(20261216);
  auto pick = [&](uint64_t low, uint64_t high) {
    return low + std::uniform_int_distribution<uint64_t>(0, high - low)(random);
  };
  auto empty = TypeTuple::make({});
  auto pair = TypeTuple::make({TypeVoid::Instance(), empty});
  auto half = TypeTuple::make({TypeUInt8::Instance(), empty});
  auto voids = TypeVector::make(TypeVoid::Instance());
  auto filled = [](const std::shared_ptr<Type> &type, uint64_t count) {
    auto vector = ValueVector::cast(Value::create(TypeVector::make(type)));
    for (uint64_t i = 0; i < count; ++i)
      vector->append(Value::create(type));
    return vector;
  };
  const std::vector<std::function<std::shared_ptr<Value>()>> shapes = {
      [&] { return voidsOf(pick(4000, 4300)); },
      [&] { return filled(pair, pick(1300, 1450)); },
      [&] { return filled(half, pick(4000, 9000)); },
      [&] {
        auto outer = ValueVector::cast(Value::create(TypeVector::make(voids)));
        for (uint64_t i = pick(1, 8); i > 0; --i)
          outer->append(voidsOf(pick(400, 700)));
        return outer;
      },
      [&] { return ValueAny::make(voidsOf(pick(4000, 4300))); },
      [&] {
        auto anys = ValueVector::cast(Value::create(TypeVector::make(TypeAny::Instance())));
        for (uint64_t i = pick(1, 6); i > 0; --i)
          anys->append(ValueAny::make(i % 2 ? std::shared_ptr<Value>(voidsOf(pick(500, 900)))
                                            : Value::create(TypeOptional::make(pair))));
        return anys;
      },
      [&] {
        auto members =
            TypeTuple::make({voids, TypeOptional::make(pair), TypeSet::make(TypeVoid::Instance())});
        auto tuple = ValueTuple::cast(Value::create(members));
        tuple->set(0, voidsOf(pick(4000, 4300)));
        return tuple;
      },
      [&] {
        auto map = ValueMap::cast(Value::create(TypeMap::make(TypeUInt8::Instance(), voids)));
        for (uint64_t i = pick(1, 12); i > 0; --i)
          map->set(ValueUInt8::make(uint8_t(i)), voidsOf(pick(200, 450)));
        return map;
      },
      // Types too wide or too deep for a glance: 70 empty tuples beside the
      // items, and the items twelve tuples down.
      [&] {
        std::vector<std::shared_ptr<Type>> members(70, empty);
        members.push_back(voids);
        auto tuple = ValueTuple::cast(Value::create(TypeTuple::make(members)));
        tuple->set(70, voidsOf(pick(3900, 4300)));
        return tuple;
      },
      [&] {
        std::shared_ptr<Value> nested = voidsOf(pick(4000, 4300));
        for (int level = 0; level < 12; ++level) {
          auto type = TypeTuple::make({TypeUInt8::Instance(), nested->type()});
          nested = ValueTuple::make(type, {ValueUInt8::make(1), nested});
        }
        return nested;
      },
      [&] {
        auto array = ValueXArray::make(TypeXArray::make(pair));
        for (uint64_t i = pick(30, 250); i > 0; --i)
          array->append(Value::create(pair));
        return array;
      },
  };
  const std::shared_ptr<Value> pad = voidsOf(Budget - 4150);
  int encoded = 0;
  int refused = 0;
  for (int round = 0; round < 33; ++round) {
    auto part = shapes[round % shapes.size()]();
    auto value = ValueTuple::make({pad, part});
    for (const auto &codec : allCodecs()) {
      SCOPED_TRACE(std::to_string(round) + " " + codec->name() + " " + part->type()->representation());
      SinkWriter written(codec->name());
      bool writable = true;
      try {
        ValueWriter::write(value, written.writer);
      } catch (const Error &error) {
        EXPECT_EQ(error.code, 6) << error.what();
        writable = false;
      }
      try {
        const Blob bytes = ValueEncoder::encode(value, codec);
        EXPECT_TRUE(writable);
        EXPECT_EQ(bytes, written.sink->blob());
        EXPECT_TRUE(decodes(bytes, codec, value->type(), value));
        ++encoded;
      } catch (const Error &error) {
        EXPECT_EQ(error.code, 6) << error.what();
        EXPECT_FALSE(writable);
        ++refused;
      }
    }
  }
  EXPECT_GT(encoded, 15);
  EXPECT_GT(refused, 15);
}

// ---- records without members or fields take no byte --------------------------

// A vector of count copies of the element value.
std::shared_ptr<ValueVector> vectorOf(const std::shared_ptr<Value> &element, uint64_t count) {
  auto vector = ValueVector::cast(Value::create(TypeVector::make(element->type())));
  for (uint64_t i = 0; i < count; ++i) {
    vector->append(Value::copy(element));
  }
  return vector;
}

// An empty tuple, a structure without fields, and the records made only of
// them are values that take no byte, each one paid for by the reader as a
// void is: a vector of them encodes up to the budget, and one element more is
// refused by the encoder with the limit, and by the writer to a byte sink, in
// every codec, at the top, nested, and as a field default of a registry.
TEST(StreamBounds, EmptyRecordsCountAsTheReaderCharges) {
  auto nothing = TypeTest::structure("Nothing", {});
  auto empty = TypeTuple::make({});
  struct Case {
    std::string name;
    std::shared_ptr<Value> element;
    uint64_t weight; // the values of no byte in one element
  };
  const std::vector<Case> cases = {
      {"tuple<>", Value::create(empty), 1},
      {"Nothing", Value::create(nothing), 1},
      {"tuple<Nothing, tuple<>>", Value::create(TypeTuple::make({nothing, empty})), 3},
      {"Pair{a: Nothing, b: tuple<tuple<>>}",
       Value::create(TypeTest::structure("Pair", {{"a", nothing}, {"b", TypeTuple::make({empty})}})), 4},
  };
  for (const auto &c : cases) {
    const uint64_t fits = Budget / c.weight;
    auto value = vectorOf(c.element, fits);
    // Nested: the same vector inside a vector and a tuple.
    auto outer = ValueVector::cast(Value::create(TypeVector::make(value->type())));
    outer->append(value);
    const auto nested = ValueTuple::make({ValueInt32::make(7), outer});
    for (const auto &codec : allCodecs()) {
      SCOPED_TRACE(codec->name() + " " + c.name);
      EXPECT_TRUE(decodes(ValueEncoder::encode(value, codec), codec, value->type(), value));
      EXPECT_TRUE(decodes(ValueEncoder::encode(nested, codec), codec, nested->type(), nested));
      value->append(Value::copy(c.element));
      expectError([&] { ValueEncoder::encode(value, codec); }, "StreamErrors", 6,
                  "the data holds " + std::to_string((fits + 1) * c.weight) +
                      " values that take no byte, past the limit of " + std::to_string(Budget) +
                      " [writeValue].",
                  "Tavik.ValueWriter");
      SinkWriter written(codec->name());
      expectError([&] { ValueWriter::write(value, written.writer); }, "StreamErrors", 6, "",
                  "Tavik.ValueWriter");
      expectErrorIn([&] { ValueEncoder::encode(nested, codec); }, "StreamErrors", 6, "writeValue",
                    "Tavik.ValueWriter");
      value->resize(fits);
    }
  }
  // Field defaults of a registry: one past the budget is refused where its
  // structure is made (its id is a digest of the default's written form);
  // two within it each are refused when the registry is encoded; one within
  // the budget encodes and reads back.
  auto registry = [&](std::vector<uint64_t> counts) {
    auto definitions = Definitions::make();
    auto none = definitions->createStructure(TypeTest::geo(), TypeStructureDescriptor::make("Nothing", ""));
    for (size_t i = 0; i < counts.size(); ++i) {
      auto descriptor = TypeStructureDescriptor::make("Holder" + std::to_string(i), "");
      descriptor->addField("marks", TypeVector::make(none), vectorOf(Value::create(none), counts[i]), "");
      definitions->createStructure(TypeTest::geo(), descriptor);
    }
    return definitions;
  };
  expectError([&] { registry({Budget + 1}); }, "StreamErrors", 6,
              "the data holds 1048577 values that take no byte, past the limit of 1048576 [writeValue].",
              "Tavik.ValueWriter");
  const auto within = registry({100});
  const auto past = registry({Budget / 2 + 1, Budget / 2});
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name() + " field default");
    const Blob small = DefinitionsEncoder::encode(within, codec);
    EXPECT_EQ(DefinitionsEncoder::encode(DefinitionsDecoder::decode(small, codec), codec), small);
    expectErrorIn([&] { DefinitionsEncoder::encode(past, codec); }, "StreamErrors", 6, "writeValue",
                  "Tavik.ValueWriter");
  }
}

// A random type made of records (tuples and structures), vectors, numbers
// and strings, with empty tuples, structures without fields and voids among
// them, at most depth levels deep.
class RandomRecords {
public:
  explicit RandomRecords(uint32_t seed) : _random(seed) {}

  uint64_t pick(uint64_t low, uint64_t high) {
    return low + std::uniform_int_distribution<uint64_t>(0, high - low)(_random);
  }

  std::shared_ptr<Type> type(int depth) {
    const uint64_t choice = pick(0, depth > 0 ? 9 : 5);
    switch (choice) {
    case 0: return TypeTuple::make({});
    case 1: return TypeTest::structure("Empty" + std::to_string(_names++), {});
    case 2: return TypeVoid::Instance();
    case 3: return TypeUInt8::Instance();
    case 4: return TypeInt32::Instance();
    case 5: return TypeString::Instance();
    case 6: return TypeVector::make(type(depth - 1));
    case 7: {
      std::vector<std::shared_ptr<Type>> members;
      for (uint64_t i = pick(0, 3); i > 0; --i)
        members.push_back(type(depth - 1));
      return TypeTuple::make(members);
    }
    default: {
      std::vector<TypeTest::Field> fields;
      for (uint64_t i = pick(0, 3); i > 0; --i) {
        // A field is never void.
        auto field = type(depth - 1);
        fields.push_back(
            {"f" + std::to_string(i), field->typeCode == TypeCode::Void ? TypeTuple::make({}) : field});
      }
      return TypeTest::structure("Record" + std::to_string(_names++), fields);
    }
    }
  }

  // A value of the type whose vectors hold up to most elements each.
  std::shared_ptr<Value> value(const std::shared_ptr<Type> &type, uint64_t most) {
    switch (type->typeCode) {
    case TypeCode::UInt8: return ValueUInt8::make(uint8_t(pick(0, 255)));
    case TypeCode::Int32: return ValueInt32::make(int32_t(pick(0, 1000)) - 500);
    case TypeCode::String: return ValueString::make(std::string(pick(0, 3), 'x'));
    case TypeCode::Vector: {
      auto vector = ValueVector::cast(Value::create(type));
      const auto &element = static_cast<const TypeVector &>(*type).elementType;
      for (uint64_t i = pick(0, most); i > 0; --i)
        vector->append(value(element, most));
      return vector;
    }
    case TypeCode::Tuple: {
      std::vector<std::shared_ptr<Value>> members;
      for (const auto &member : static_cast<const TypeTuple &>(*type).types)
        members.push_back(value(member, most));
      return ValueTuple::make(std::static_pointer_cast<TypeTuple>(type), members);
    }
    case TypeCode::Structure: {
      auto structure = ValueStructure::cast(Value::create(type));
      for (const auto &field : static_cast<const TypeStructure &>(*type).fields())
        structure->set(field->name(), value(field->type(), most));
      return structure;
    }
    default: return Value::create(type);
    }
  }

private:
  std::minstd_rand _random;
  int _names = 0;
};

// Whether a value of the type takes no byte in any codec's form: a void, or
// a record whose members all take none.
bool takesNoByte(const Type &type) {
  switch (type.typeCode) {
  case TypeCode::Void: return true;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const TypeTuple &>(type).types)
      if (!takesNoByte(*member))
        return false;
    return true;
  case TypeCode::Structure:
    for (const auto &field : static_cast<const TypeStructure &>(type).fields())
      if (!takesNoByte(*field->type()))
        return false;
    return true;
  default: return false;
  }
}

// The values in the value that take no byte, itself among them.
uint64_t noByteValues(const Value &value) {
  uint64_t count = takesNoByte(*value.type()) ? 1 : 0;
  switch (value.typeCode()) {
  case TypeCode::Vector: {
    const auto &vector = static_cast<const ValueVector &>(value);
    for (uint64_t i = 0; i < vector.size(); ++i)
      count += noByteValues(*vector.at(i));
    break;
  }
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const ValueTuple &>(value).members())
      count += noByteValues(*member);
    break;
  case TypeCode::Structure:
    for (const auto &field : static_cast<const ValueStructure &>(value).values())
      count += noByteValues(*field);
    break;
  default: break;
  }
  return count;
}

// Random records near the budget: a vector of random elements filled until
// it holds a random number of values of no byte, beside a vector<void> that
// brings the whole around the budget. Under every codec, a value encodes
// exactly when it holds no more of them than the budget, and then reads back
// equal; past it the encoder and the writer to a byte sink refuse it alike.
TEST(StreamBounds, RandomRecordsNearTheBudgetReadBackAsWritten) {
  RandomRecords random(20260611);
  int encoded = 0;
  int refused = 0;
  const std::shared_ptr<Value> pad = voidsOf(Budget - 4300);
  for (int round = 0; round < 24; ++round) {
    const auto element = random.type(3);
    auto vector = ValueVector::cast(Value::create(TypeVector::make(element)));
    const uint64_t target = random.pick(3800, 4800);
    uint64_t held = 0;
    for (int i = 0; held < target && i < 6000; ++i) {
      auto item = random.value(element, 3);
      held += noByteValues(*item);
      vector->append(item);
    }
    // At the top, or inside a record beside other members.
    std::shared_ptr<Value> value = vector;
    if (round % 3 == 1)
      value = ValueTuple::make({ValueString::make("head"), vector, Value::create(TypeTuple::make({}))});
    if (round % 3 == 2) {
      auto type =
          TypeTest::structure("Outer" + std::to_string(round),
                              {{"items", vector->type()}, {"nothing", TypeTest::structure("None", {})}});
      auto structure = ValueStructure::cast(Value::create(type));
      structure->set("items", vector);
      value = structure;
    }
    value = ValueTuple::make({pad, value});
    const uint64_t tally = noByteValues(*value);
    const bool fits = tally <= Budget;
    for (const auto &codec : allCodecs()) {
      SCOPED_TRACE(std::to_string(round) + " " + codec->name() + " " + value->type()->representation() + " " +
                   std::to_string(tally));
      SinkWriter written(codec->name());
      try {
        ValueWriter::write(value, written.writer);
        EXPECT_TRUE(fits);
      } catch (const Error &error) {
        EXPECT_FALSE(fits);
        EXPECT_EQ(error.code, 6) << error.what();
      }
      try {
        const Blob bytes = ValueEncoder::encode(value, codec);
        EXPECT_TRUE(fits);
        EXPECT_EQ(bytes, written.sink->blob());
        EXPECT_TRUE(decodes(bytes, codec, value->type(), value));
        ++encoded;
      } catch (const Error &error) {
        EXPECT_FALSE(fits);
        EXPECT_EQ(error.domain, "StreamErrors");
        EXPECT_EQ(error.code, 6) << error.what();
        EXPECT_NE(error.message.find("the data holds " + std::to_string(tally) + " values that take no byte"),
                  std::string::npos)
            << error.message;
        ++refused;
      }
    }
  }
  EXPECT_GT(encoded, 12);
  EXPECT_GT(refused, 12);
}

// A structure of two fields of the structure before it, 48 times over: its
// least size and its parts that take no byte are worked out once per type,
// not once per path to it (2^48 of them).
TEST(StreamBounds, TypesThatShareTheirPartsAreWorkedOutOnce) {
  auto codec = StreamBinaryCodec::Instance();
  for (const auto &leaf : std::vector<std::shared_ptr<Type>>{TypeUInt8::Instance(), TypeTuple::make({})}) {
    std::shared_ptr<Type> type = leaf;
    for (int level = 0; level < 48; ++level) {
      auto descriptor = TypeStructureDescriptor::make("S", "");
      descriptor->addField("a", type, "");
      descriptor->addField("b", type, "");
      const TypeName name("S" + std::to_string(level));
      type = TypeStructure::make(name, TypeHasher::hashStructure(name, descriptor), descriptor);
    }
    // Whether it is of fixed size, and that size, too.
    auto sizer = codec->createSizer();
    EXPECT_TRUE(TypeSizer::isSized(type));
    EXPECT_EQ(TypeSizer::sizeOf(type, sizer), TypeSizer::sizeOf(leaf, sizer) << 48);
    auto vector = TypeVector::make(type);
    EXPECT_EQ(ValueVector::cast(ValueDecoder::decode(u64(0), codec, vector, nullptr, false))->size(), 0u);
    expectError(
        [&] {
          ValueDecoder::decode(cat({u64(1), Blob(64)}), codec, vector, nullptr, false);
        },
        "StreamErrors", 2, "Prematurely reached the end of the stream [readVector].", "Tavik.ValueReader");
  }
}

// Inputs found by fuzzing, each once far more costly than its size (seconds
// and hundreds of megabytes from a kilobyte): every one is refused at its
// first claim past the budget, before the items are made, with the error of
// any other claim past it, and the memory it takes stays small.
TEST(StreamBounds, InputsThatClaimEmptyItemsAreRefusedAtTheClaim) {
  auto codec = StreamBinaryCodec::Instance();
  struct Case {
    std::string file;
    std::function<void(const Blob &)> decode;
  };
  const std::vector<Case> cases = {
      {"opcodes-empty-items.bin",
       [&](const Blob &blob) { ValueOpcodeDecoder::decode(blob, codec, Definitions::make()); }},
      {"path-empty-items.bin",
       [&](const Blob &blob) { PathDecoder::decode(blob, codec, Definitions::make()); }},
      {"registry-empty-field-defaults.bin",
       [&](const Blob &blob) { DefinitionsDecoder::decode(blob, codec); }},
      // A type followed by a value of that type, read from one decoder.
      {"type-and-value-empty-vectors.bin",
       [&](const Blob &blob) {
         std::shared_ptr<StreamReading> decoder = codec->createDecoder(blob);
         auto definitions = Definitions::make();
         auto type = TypeReader::read(decoder, definitions);
         ValueReader::read(type, decoder, definitions, true);
       }},
  };
  std::vector<Blob> blobs;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    blobs.push_back(readFile(c.file));
    ASSERT_FALSE(blobs.back().empty()) << c.file;
    expectError([&] { c.decode(blobs.back()); }, "StreamErrors", 2,
                "Prematurely reached the end of the stream [readVector].", "Tavik.ValueReader");
  }
  // They took 100 to 800 MB. A decode now makes at most what the budget
  // allows before it is refused, whatever the shape of the claims. Measured
  // in a process of its own, started afresh for this test alone: what a
  // process's allocator holds from the tests that ran before in it (freed
  // pages kept resident, a sanitizer's quarantine) would change the figures.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // What the budget itself lets any read make: a vector of that many
        // empty tuples from its eight bytes.
        const std::optional<int64_t> allowed = peakGrowth([&] {
          ValueDecoder::decode(u64(Budget), codec, TypeVector::make(TypeTuple::make({})), nullptr, false);
        });
        bool within = true;
        for (size_t i = 0; i < cases.size(); ++i) {
          const auto growth = peakGrowth([&] { cases[i].decode(blobs[i]); });
          if (growth && allowed && *growth >= 2 * *allowed + (int64_t(8) << 20)) {
            std::fprintf(stderr, "%s grew the peak by %lld bytes; the budget's own read by %lld\n",
                         cases[i].file.c_str(), static_cast<long long>(*growth),
                         static_cast<long long>(*allowed));
            within = false;
          }
        }
        std::fflush(stderr);
        std::_Exit(within ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// A registry written into a byte sink's stream gives the bytes of its encode
// in every codec, many small defaults or one large: as its encoding where the
// stream takes its codec's encodings, by the walk inside a write already under
// way on the stream, which then tallies its values that take no byte too (the
// outer write is refused then, with what it wrote).
TEST(StreamBounds, RegistryWrittenIntoAStreamIsItsEncoding) {
  auto shop = NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto definitions = Definitions::make();
  auto doubles = TypeVector::make(TypeDouble::Instance());
  for (int i = 0; i < 20; ++i) {
    auto numbers = ValueVector::cast(Value::create(doubles));
    for (int j = 0; j < 100 * (i + 1); ++j)
      numbers->append(ValueDouble::make(j * 0.5));
    auto descriptor = TypeStructureDescriptor::make("S" + std::to_string(i), "");
    descriptor->addField("points", doubles, numbers, "");
    definitions->createStructure(shop, descriptor);
  }
  auto voids = TypeStructureDescriptor::make("Voids", "");
  voids->addField("voids", TypeVector::make(TypeVoid::Instance()), voidsOf(Budget / 2), "");
  definitions->createStructure(shop, voids);
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name());
    const Blob encoded = DefinitionsEncoder::encode(definitions, codec);
    SinkWriter alone(codec->name());
    DefinitionsWriter::write(definitions, alone.writer);
    EXPECT_EQ(alone.sink->blob(), encoded);
    // Inside a write under way, after half the budget of values that take no
    // byte, the registry's own half of it joins the tally and is refused.
    SinkWriter joined(codec->name());
    {
      StreamWriteScope scope(*joined.writer);
      DefinitionsWriter::write(definitions, joined.writer);
      EXPECT_EQ(joined.sink->blob(), encoded);
      scope.addZeroSized(Budget / 2, "Test", "write");
      expectError([&] { DefinitionsWriter::write(definitions, joined.writer); }, "StreamErrors", 6, "",
                  "Tavik.ValueWriter");
    }
  }
}

// A byte sink that keeps what it takes, and the most it took in one write.
class PieceSink final : public StreamRawWriting {
public:
  void write(const uint8_t *bytes, uint64_t count) override {
    taken.insert(taken.end(), bytes, bytes + count);
    largest = std::max(largest, count);
  }
  uint64_t offset() override { return taken.size(); }
  Blob taken;
  uint64_t largest = 0;
};

// A registry of many megabytes of stored defaults of every shape the encoders
// write their own way (element values, a packed vector, a vec, a long text,
// records of leaves) reaches a byte sink's stream in pieces of at most a few
// megabytes, made as it is encoded, and the pieces are the bytes of its
// encode in every codec. A registry refused for a type or for what its
// defaults tally together leaves the sink empty, though defaults larger than
// a piece are written before the refused part.
TEST(StreamBounds, RegistryReachesAStreamInBoundedPieces) {
  constexpr uint64_t Piece = uint64_t(2) << 20;
  auto shop = NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto doubles = TypeVector::make(TypeDouble::Instance());
  auto field = [&](const std::shared_ptr<Definitions> &definitions, const std::string &name,
                   const std::shared_ptr<const Value> &value) {
    auto descriptor = TypeStructureDescriptor::make(name, "");
    descriptor->addField("f", value, "");
    return definitions->createStructure(shop, descriptor);
  };
  auto points = ValueVector::cast(Value::create(doubles));
  for (int i = 0; i < 600000; ++i)
    points->append(ValueDouble::make(i * 0.5));
  UUId pointsId;
  auto large = [&] {
    auto definitions = Definitions::make();
    pointsId = field(definitions, "Points", points)->runtimeId;
    return definitions;
  };

  auto definitions = large();
  auto packed = ValueVector::make(doubles, true, StreamBinaryCodec::Instance());
  for (int i = 0; i < 200000; ++i)
    packed->append(ValueDouble::make(i * 0.25));
  field(definitions, "Packed", packed);
  auto vec = ValueVec::make(TypeVec::make(TypeDouble::Instance(), 200000));
  vec->set(199999, ValueDouble::make(1.5));
  field(definitions, "Vec", vec);
  field(definitions, "Text", ValueString::make(std::string(1500000, 'x')));
  auto recordDescriptor = TypeStructureDescriptor::make("Record", "");
  recordDescriptor->addField("n", TypeInt32::Instance(), "");
  recordDescriptor->addField("x", TypeDouble::Instance(), "");
  recordDescriptor->addField("name", TypeString::Instance(), "");
  auto record = definitions->createStructure(shop, recordDescriptor);
  auto records = ValueVector::cast(Value::create(TypeVector::make(record)));
  for (int i = 0; i < 100000; ++i) {
    auto one = ValueStructure::cast(Value::create(record));
    one->set("n", ValueInt32::make(i));
    one->set("name", ValueString::make("record " + std::to_string(i)));
    records->append(one);
  }
  field(definitions, "Records", records);
  for (int i = 0; i < 50; ++i)
    field(definitions, "Small" + std::to_string(i), ValueInt32::make(i + 1));
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name());
    const Blob encoded = DefinitionsEncoder::encode(definitions, codec);
    EXPECT_GT(encoded.size(), 4 * Piece);
    auto sink = std::make_shared<PieceSink>();
    DefinitionsWriter::write(definitions, writerOf(codec->name(), sink));
    EXPECT_TRUE(sink->taken == encoded);
    EXPECT_LE(sink->largest, Piece);
  }

  // Refused, behind the large default (in a structure that the refused ones
  // hold, and so written first): a vec past what readers take, and defaults
  // that each fit the budget of values that take no byte but not together.
  // Their neighbour, one of those defaults, is written.
  auto behind = [&](const std::shared_ptr<Definitions> &definitions, const std::string &name,
                    const std::shared_ptr<Type> &type, const std::shared_ptr<const Value> &value) {
    auto descriptor = TypeStructureDescriptor::make(name, "");
    descriptor->addField("points", definitions->checkStructure(pointsId), "");
    if (value)
      descriptor->addField("f", value, "");
    else
      descriptor->addField("f", type, "");
    definitions->createStructure(shop, descriptor);
  };
  auto wide = large();
  behind(wide, "Wide", TypeVec::make(TypeUInt8::Instance(), 20000000), nullptr);
  auto voids = large();
  behind(voids, "Voids", nullptr, voidsOf(Budget / 2 + 1));
  behind(voids, "MoreVoids", nullptr, voidsOf(Budget / 2));
  auto fits = large();
  behind(fits, "Voids", nullptr, voidsOf(Budget / 2 + 1));
  for (const auto &codec : allCodecs()) {
    SCOPED_TRACE(codec->name());
    auto sink = std::make_shared<PieceSink>();
    expectError([&] { DefinitionsWriter::write(wide, writerOf(codec->name(), sink)); }, "TypeErrors", 53, "",
                DefinitionsWriter::Component);
    expectError([&] { DefinitionsWriter::write(voids, writerOf(codec->name(), sink)); }, "StreamErrors", 6,
                "", "Tavik.ValueWriter");
    EXPECT_TRUE(sink->taken.empty());
    DefinitionsWriter::write(fits, writerOf(codec->name(), sink));
    EXPECT_TRUE(sink->taken == DefinitionsEncoder::encode(fits, codec));
  }
}

} // namespace test_stream_bounds
