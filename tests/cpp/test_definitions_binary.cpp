#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"
#include "catalog_test_support.h"
#include "defs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_definitions_binary {

using namespace Tavik;
using DefsTest::braced;
using DefsTest::Catalog;
using DefsTest::expectError;
using DefsTest::Shop;
using DefsTest::Store;

namespace {

std::vector<std::shared_ptr<StreamCodecInstancing>> codecs() {
  return {StreamBinaryCodec::Instance(), StreamTokenBinaryCodec::Instance()};
}

// Replaces the first occurrence of from by to in the blob.
void patch(Blob &blob, const UUId &from, const UUId &to) {
  const auto &f = from.bytes();
  for (size_t i = 0; i + f.size() <= blob.size(); ++i) {
    if (std::memcmp(blob.data() + i, f.data(), f.size()) == 0) {
      std::memcpy(blob.data() + i, to.bytes().data(), f.size());
      return;
    }
  }
  FAIL() << "id not found in blob";
}

} // namespace

TEST(DefinitionsBinary, RoundTripsThroughBothCodecs) {
  Catalog c;
  for (const auto &codec : codecs()) {
    const Blob blob = DefinitionsEncoder::encode(c.defs, codec);
    EXPECT_EQ(DefinitionsEncoder::encode(c.defs, codec), blob); // same registry, same bytes
    auto back = DefinitionsDecoder::decode(blob, codec);
    EXPECT_EQ(back->hexDigest(), c.defs->hexDigest());
    EXPECT_EQ(DefinitionsEncoder::encode(back, codec), blob);
    EXPECT_TRUE(back->checkClub(c.media->runtimeId)->isMember(c.book));
    auto field = back->checkStructure(c.point->runtimeId)->check("x");
    ASSERT_NE(field->defaultValue(), nullptr);
    EXPECT_TRUE(field->defaultValue()->equal(ValueInt32::make(7)));
    EXPECT_EQ(back->checkStructure(c.point->runtimeId)->check("y")->defaultValue(), nullptr);
    EXPECT_EQ(back->checkConcept(c.item->runtimeId)->documentation(), "things");

    // Trailing bytes are not looked at.
    Blob longer = blob;
    longer.push_back(0xff);
    longer.push_back(0x00);
    EXPECT_EQ(DefinitionsDecoder::decode(longer, codec)->hexDigest(), c.defs->hexDigest());
  }
  auto empty = Definitions::make();
  const Blob blob = DefinitionsEncoder::encode(empty, StreamBinaryCodec::Instance());
  EXPECT_EQ(blob, Blob(16, 0));
  EXPECT_TRUE(DefinitionsDecoder::decode(blob, StreamBinaryCodec::Instance())->types().empty());
}

TEST(DefinitionsBinary, StoredIdThatDoesNotMatchContentIsRefused) {
  Catalog c;
  const UUId forged = UUId::parse("12345678-1234-4234-8234-123456789abc");
  struct Case {
    UUId id;
    std::string representation;
    std::string context;
  };
  auto attachment = c.defs->attachments();
  const std::vector<Case> cases = {
      {c.item->runtimeId, "Shop::Item", "readTypeConcept"},
      {c.media->runtimeId, "Shop::Media", "readTypeClub"},
      {c.color->runtimeId, "Shop::Color", "readTypeEnumeration"},
  };
  for (const auto &codec : codecs()) {
    for (const auto &k : cases) {
      Blob blob = DefinitionsEncoder::encode(c.defs, codec);
      patch(blob, k.id, forged);
      expectError([&] { DefinitionsDecoder::decode(blob, codec); }, "TypeErrors", 86,
                  "mismatch runtime ID for " + k.representation + " expected " + braced(forged) + ", got " +
                      braced(k.id) + " [" + k.context + "].",
                  "Tavik.DefinitionsReader");
    }
  }
  // An attachment's stored id comes last in its entry.
  const auto &last = attachment.back();
  Blob blob = DefinitionsEncoder::encode(c.defs, StreamBinaryCodec::Instance());
  ASSERT_EQ(std::memcmp(blob.data() + blob.size() - 16, last->runtimeId.bytes().data(), 16), 0);
  std::memcpy(blob.data() + blob.size() - 16, forged.bytes().data(), 16);
  expectError([&] { DefinitionsDecoder::decode(blob, StreamBinaryCodec::Instance()); }, "TypeErrors", 86,
              "mismatch runtime ID for " + last->representation() + " expected " + braced(forged) + ", got " +
                  braced(last->runtimeId) + " [readAttachment].");
}

TEST(DefinitionsBinary, HostileBytesRaiseErrors) {
  Catalog c;
  auto codec = StreamBinaryCodec::Instance();
  const Blob good = DefinitionsEncoder::encode(c.defs, codec);
  // Every cut short of the whole form fails with an error, never a crash.
  for (size_t size = 0; size < good.size(); size += 7) {
    Blob cut(good.begin(), good.begin() + size);
    EXPECT_THROW(DefinitionsDecoder::decode(cut, codec), Error) << size;
  }
  auto uint64le = [](uint64_t n) {
    Blob b(8);
    std::memcpy(b.data(), &n, 8);
    return b;
  };
  // A false type count, and a tuple announcing 2^62 members.
  Blob countOnly = uint64le(uint64_t{1} << 62);
  EXPECT_THROW(DefinitionsDecoder::decode(countOnly, codec), Error);
  Blob tuple = uint64le(1);
  tuple.push_back(19);
  Blob members = uint64le(uint64_t{1} << 62);
  tuple.insert(tuple.end(), members.begin(), members.end());
  tuple.push_back(1);
  EXPECT_THROW(DefinitionsDecoder::decode(tuple, codec), Error);
  // Nesting beyond the bound.
  Blob deep = uint64le(1);
  deep.insert(deep.end(), 100000, 21); // vector<vector<...
  deep.push_back(1);
  expectError([&] { DefinitionsDecoder::decode(deep, codec); }, "StreamErrors", 4, "",
              "Tavik.DefinitionsReader");
  // A code that names no type.
  Blob unknown = uint64le(1);
  unknown.push_back(33);
  expectError([&] { DefinitionsDecoder::decode(unknown, codec); }, "PanicErrors", 1, "",
              "Tavik.DefinitionsReader");
}

// The bytes of a registry written before must not change: a reader of stored
// registries compares nothing else.
TEST(DefinitionsBinary, BytesOfAKnownRegistryStayTheSame) {
  Catalog c;
  const Blob binary = DefinitionsEncoder::encode(c.defs, StreamBinaryCodec::Instance());
  const Blob token = DefinitionsEncoder::encode(c.defs, StreamTokenBinaryCodec::Instance());
  EXPECT_EQ(binary.size(), 913u);
  EXPECT_EQ(HashSHA1::hash(binary.data(), binary.size()), "2c52c9d613f1a3854d375c664195aab3ba792782");
  EXPECT_EQ(token.size(), 1012u);
  EXPECT_EQ(HashSHA1::hash(token.data(), token.size()), "81d78c50d6b782637591a6fe3571417e1ed5ef92");
}

// A vec or mat of more elements than the reader takes is refused when it is
// written, with the type writer's own error, wherever the registry holds it.
TEST(DefinitionsBinary, WriterRefusesVecAndMatTheReaderRefuses) {
  constexpr uint64_t limit = TypeReader::MaxDimension;
  auto uint8 = TypeUInt8::Instance();
  auto single = TypeFloat::Instance();
  struct Case {
    std::shared_ptr<Type> type;
    int64_t code;
  };
  const std::vector<Case> cases = {
      {TypeVec::make(uint8, limit + 1), 53},     {TypeVector::make(TypeVec::make(uint8, 20000000)), 53},
      {TypeMat::make(single, limit + 1, 1), 53}, {TypeMat::make(single, 1, limit + 1), 53},
      {TypeMat::make(single, 4097, 4096), 54},
  };
  for (const auto &k : cases) {
    // The same refusal, word for word, as the binary type form's.
    const Error expected =
        DefsTest::thrown([&] { TypeEncoder::encode(k.type, StreamBinaryCodec::Instance()); });
    EXPECT_EQ(expected.code, k.code) << expected.message;
    for (const bool inAttachment : {false, true}) {
      auto defs = Definitions::make();
      auto item = defs->createConcept(Shop, "Item", "");
      if (inAttachment) {
        defs->createAttachment(Shop, "big", item, k.type, "");
      } else {
        auto descriptor = TypeStructureDescriptor::make("Big", "");
        descriptor->addField("v", k.type, "");
        defs->createStructure(Shop, descriptor);
      }
      for (const auto &codec : codecs()) {
        expectError([&] { DefinitionsEncoder::encode(defs, codec); }, "TypeErrors", k.code, expected.message,
                    "Tavik.DefinitionsWriter");
      }
    }
  }
  // Fields within the bound each and more elements together, in a structure
  // and in a document type: the registry writes and reads back.
  {
    auto defs = Definitions::make();
    auto descriptor = TypeStructureDescriptor::make("Wide", "");
    descriptor->addField("v", TypeVec::make(uint8, limit / 2 + 1), "");
    descriptor->addField("w", TypeVec::make(uint8, limit / 2), "");
    defs->createStructure(Shop, descriptor);
    defs->createAttachment(Shop, "pair", defs->createConcept(Shop, "Item", ""),
                           TypeTuple::make({TypeVec::make(uint8, limit), TypeVec::make(uint8, 1)}), "");
    for (const auto &codec : codecs()) {
      EXPECT_EQ(DefinitionsDecoder::decode(DefinitionsEncoder::encode(defs, codec), codec)->hexDigest(),
                defs->hexDigest());
    }
  }
  // At the limit itself, the registry writes and reads back.
  auto defs = Definitions::make();
  auto descriptor = TypeStructureDescriptor::make("Edge", "");
  descriptor->addField("v", TypeVec::make(uint8, limit), "");
  defs->createStructure(Shop, descriptor);
  auto square = TypeStructureDescriptor::make("Square", "");
  square->addField("m", TypeMat::make(single, 4096, 4096), "");
  defs->createStructure(Shop, square);
  for (const auto &codec : codecs()) {
    EXPECT_EQ(DefinitionsDecoder::decode(DefinitionsEncoder::encode(defs, codec), codec)->hexDigest(),
              defs->hexDigest());
  }
}

// A structure's any default that holds a structure value is read against the
// registry being built: the held structure is written first, whichever of
// the two has the lower id and whichever was registered first.
TEST(DefinitionsBinary, AnyDefaultHoldingAStructureReadsBack) {
  auto heldDescriptor = [](const std::string &name) {
    auto descriptor = TypeStructureDescriptor::make(name, "");
    descriptor->addField("n", TypeInt32::Instance(), ValueInt32::make(3), "");
    return descriptor;
  };
  // Box { any a = <held>; vector<any> more = [<held>] }
  auto boxDescriptor = [](const std::shared_ptr<TypeStructure> &held) {
    auto value = ValueStructure::make(held);
    value->set("n", ValueInt32::make(5));
    auto list = ValueVector::make(TypeVector::make(TypeAny::Instance()), false, nullptr);
    list->append(ValueAny::make(value));
    auto descriptor = TypeStructureDescriptor::make("Box", "");
    descriptor->addField("a", TypeAny::Instance(), ValueAny::make(value), "");
    descriptor->addField("more", list->type(), list, "");
    return descriptor;
  };
  std::set<bool> heldIdLower;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Held" + std::to_string(i);
    for (const bool heldFirst : {true, false}) {
      auto defs = Definitions::make();
      std::shared_ptr<TypeStructure> held;
      std::shared_ptr<TypeStructure> box;
      if (heldFirst) {
        held = defs->createStructure(Shop, heldDescriptor(name));
        box = defs->createStructure(Shop, boxDescriptor(held));
      } else {
        // The held value's type comes from elsewhere: the box is refused
        // until the same structure is registered here.
        auto elsewhere = Definitions::make()->createStructure(Shop, heldDescriptor(name));
        try {
          defs->createStructure(Shop, boxDescriptor(elsewhere));
          ADD_FAILURE() << "a box holding an unregistered structure was made";
        } catch (const Error &error) {
          EXPECT_EQ(error.code, 85) << error.what();
        }
        held = defs->createStructure(Shop, heldDescriptor(name));
        ASSERT_EQ(held->runtimeId, elsewhere->runtimeId);
        box = defs->createStructure(Shop, boxDescriptor(elsewhere));
      }
      heldIdLower.insert(held->runtimeId < box->runtimeId);
      auto structures = defs->structures();
      ASSERT_EQ(structures.size(), 2u);
      EXPECT_EQ(structures[0], held) << name;
      for (const auto &codec : codecs()) {
        const Blob blob = DefinitionsEncoder::encode(defs, codec);
        auto back = DefinitionsDecoder::decode(blob, codec);
        EXPECT_EQ(back->hexDigest(), defs->hexDigest()) << name;
        EXPECT_EQ(DefinitionsEncoder::encode(back, codec), blob) << name;
        auto a = back->checkStructure(box->runtimeId)->check("a")->defaultValue();
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->equal(box->check("a")->defaultValue())) << name;
      }
    }
  }
  // Both id orders were met: the held structure's id above and below the box's.
  EXPECT_EQ(heldIdLower.size(), 2u);
}

} // namespace test_definitions_binary
