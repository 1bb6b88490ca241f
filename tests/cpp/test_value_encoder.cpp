// The value writer walks the in-memory "StreamBinary" and "StreamRaw"
// encoders as their own classes, and those encoders grow their blob ahead of
// the writes. Both must leave the bytes exactly as the generic walk lays them
// down over a byte sink, and as the stream hasher digests them, for values
// large enough to cross many growth steps.
#include "Tavik_Codec.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoderBuffer.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamTokenBinaryWriter.h"
#include "Tavik_StreamWriterBlob.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTreeNodes.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"

#include "test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_value_encoder {

using namespace Tavik;

namespace {

std::shared_ptr<TypeStructure> itemType() {
  return TypeTest::structure("Item", {{"id", TypeInt32::Instance()},
                                      {"name", TypeString::Instance()},
                                      {"score", TypeDouble::Instance()},
                                      {"note", TypeOptional::make(TypeString::Instance())}});
}

std::shared_ptr<ValueStructure> item(const std::shared_ptr<TypeStructure> &type, int32_t i) {
  auto value = ValueStructure::make(type);
  value->set("id", ValueInt32::make(i));
  // Names of 1 to 40 bytes, so that texts of every length meet the step ends.
  value->set("name", ValueString::make(std::string(std::size_t(i % 40 + 1), char('a' + i % 26))));
  value->set("score", ValueDouble::make(i * 0.25));
  if (i % 3 == 0)
    value->set("note", ValueOptional::make(TypeOptional::make(TypeString::Instance()),
                                           ValueString::make("note-" + std::to_string(i))));
  return value;
}

std::vector<std::shared_ptr<Value>> values() {
  const auto type = itemType();
  // The same structure type a second time: another object with the same id,
  // whose values a vector of the first accepts.
  const auto twin = itemType();
  auto items = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
  for (int32_t i = 0; i < 30000; ++i)
    items->append(item(i % 1000 == 7 ? twin : type, i));
  auto one = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
  one->append(item(type, 5));
  auto nested =
      ValueVector::make(TypeVector::make(TypeVector::make(type)), true, Codec::check("StreamBinary"));
  for (int32_t i = 0; i < 300; ++i) {
    auto inner = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
    for (int32_t j = 0; j < i % 7; ++j)
      inner->append(item(type, i * 7 + j));
    nested->append(inner);
  }
  auto map = ValueMap::make(TypeMap::make(TypeInt64::Instance(), TypeString::Instance()));
  for (int64_t i = 0; i < 20000; ++i)
    map->set(ValueInt64::make(i * 7919 % 20000), ValueString::make("value-" + std::to_string(i)));
  auto set = ValueSet::make(TypeSet::make(TypeString::Instance()));
  for (int i = 0; i < 5000; ++i)
    set->add(ValueString::make(std::string(std::size_t(i % 70000 / 5000 + i % 17), 'x') + std::to_string(i)));
  auto doubles =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, Codec::check("StreamBinary"));
  for (int i = 0; i < 40000; ++i)
    doubles->append(ValueDouble::make(i * 0.5));
  return {
      items, one, nested, map, set, doubles, ValueString::make(std::string(StreamEncoderBuffer::Step, 'y'))};
}

std::shared_ptr<StreamWriting> writerOver(const std::string &codec,
                                          const std::shared_ptr<StreamWriterBlob> &sink) {
  if (codec == "StreamBinary")
    return StreamBinaryWriter::make(sink);
  if (codec == "StreamRaw")
    return StreamRawWriter::make(sink);
  return StreamTokenBinaryWriter::make(sink);
}

// Maps of int64 to string in the shapes a tree takes: keys in ascending and
// descending order, scattered, and scattered with every third key removed
// again; sizes around the one where the writer walks large maps its own way.
struct ValueEncoderMapShape {
  const char *name;
  int64_t size;
  int64_t step;
  bool removeThirds;
};

std::shared_ptr<ValueMap> shapedMap(const ValueEncoderMapShape &shape) {
  auto map = ValueMap::make(TypeMap::make(TypeInt64::Instance(), TypeString::Instance()));
  for (int64_t i = 0; i < shape.size; ++i) {
    const int64_t key = shape.step == -1 ? shape.size - i : i * shape.step % shape.size;
    map->set(ValueInt64::make(key - shape.size / 2),
             ValueString::make(std::string(std::size_t(key % 23), 'k')));
  }
  if (shape.removeThirds)
    for (int64_t key = 0; key < shape.size; key += 3)
      map->discard(ValueInt64::make(key - shape.size / 2));
  return map;
}

const ValueEncoderMapShape MapShapes[] = {
    {"empty", 0, 1, false},
    {"one", 1, 1, false},
    {"below", 4095, 7919, false},
    {"at", 4096, 7919, false},
    {"above", 4097, 1, false},
    {"descending", 9000, -1, false},
    {"scattered", 30011, 7919, false},
    {"thinned", 30011, 7919, true},
};

} // namespace

TEST(ValueEncoder, MapsWriteTheirEntriesInKeyOrder) {
  for (const auto &shape : MapShapes) {
    const auto map = shapedMap(shape);
    // The entries in the tree's own order, written one call at a time.
    auto sink = StreamWriterBlob::make();
    auto stream = StreamBinaryWriter::make(sink);
    stream->writeUInt64(map->size());
    for (const auto &[key, value] : map->entries()) {
      stream->writeInt64(static_cast<const ValueInt64 &>(*key).value);
      stream->writeString(static_cast<const ValueString &>(*value).value);
    }
    const Blob encoded = ValueEncoder::encode(map, Codec::check("StreamBinary"));
    ASSERT_EQ(encoded.size(), sink->blob().size()) << shape.name;
    EXPECT_TRUE(encoded == sink->blob()) << shape.name;
  }
}

TEST(ValueEncoder, TreePositionsFollowTheTreesOrder) {
  for (const auto &shape : MapShapes) {
    const auto map = shapedMap(shape);
    const auto positions = ValueTreeNodes::inOrder(map->entries());
    ASSERT_EQ(positions.size(), map->size()) << shape.name;
    std::size_t i = 0;
    for (auto it = map->entries().begin(); it != map->entries().end(); ++it, ++i)
      ASSERT_TRUE(positions[i] == it) << shape.name << " at " << i;
    auto set = ValueSet::make(TypeSet::make(TypeInt64::Instance()));
    for (const auto &entry : map->entries())
      set->add(entry.first);
    const auto elements = ValueTreeNodes::inOrder(set->elements());
    ASSERT_EQ(elements.size(), set->size()) << shape.name;
    i = 0;
    for (auto it = set->elements().begin(); it != set->elements().end(); ++it, ++i)
      ASSERT_TRUE(elements[i] == it) << shape.name << " at " << i;
  }
}

TEST(ValueEncoder, EncodersGiveTheBytesOfTheGenericWalk) {
  const auto all = values();
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    const auto codec = Codec::check(name);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Blob encoded = ValueEncoder::encode(all[i], codec);
      auto sink = StreamWriterBlob::make();
      ValueWriter::write(all[i], writerOver(name, sink));
      ASSERT_EQ(encoded.size(), sink->blob().size()) << name << " value " << i;
      EXPECT_TRUE(encoded == sink->blob()) << name << " value " << i;
      // Without the reservation ahead, the blob grows step by step.
      auto encoder = codec->createEncoder();
      ValueWriter::write(all[i], encoder);
      EXPECT_TRUE(encoder->endEncoding() == encoded) << name << " value " << i;
      if (std::string(name) == "StreamBinary") {
        auto hashing = HashSHA1::make();
        ValueWriter::write(all[i], StreamHasher::make(hashing));
        EXPECT_EQ(hashing->hexDigest(), HashSHA1::hash(encoded.data(), encoded.size())) << "value " << i;
      }
    }
  }
}

TEST(ValueEncoder, ReservationsOfAnySizeChangeNoByte) {
  const auto all = values();
  const auto codec = Codec::check("StreamBinary");
  const Blob expected = ValueEncoder::encode(all[0], codec);
  for (uint64_t reserve : {uint64_t(0), uint64_t(1), StreamEncoderBuffer::Step - 1, uint64_t(expected.size()),
                           uint64_t(expected.size()) * 3}) {
    auto encoder = codec->createEncoder();
    encoder->writeUInt8(9);
    encoder->reserve(reserve);
    ValueWriter::write(all[0], encoder);
    encoder->reserve(reserve);
    encoder->writeUInt8(10);
    Blob got = encoder->endEncoding();
    ASSERT_EQ(got.size(), expected.size() + 2) << reserve;
    EXPECT_EQ(got.front(), 9);
    EXPECT_EQ(got.back(), 10);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 1)) << reserve;
  }
}

TEST(ValueEncoder, NullStreamIsRefused) {
  // The value is checked first, then the stream, even for a value that
  // writes nothing.
  for (ValuePtr value : {ValuePtr(ValueInt8::make(1)), ValuePtr(ValueVoid::Instance())}) {
    TestSupport::expectError([&] { ValueWriter::write(value, nullptr); }, "ContainerErrors", 0,
                             "Unexpected null value [writeValue].", "Tavik.ValueWriter");
  }
}

} // namespace test_value_encoder
