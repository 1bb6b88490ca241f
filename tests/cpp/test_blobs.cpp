// Blob encoders, views and packs: element bytes, in-place reads, the "BLPK"
// layout and the refusals of a pack read from untrusted bytes. The bytes are
// also held against Python's struct and hashlib in tests/python/test_blobs.py.
#include "Tavik_BlobEncoder.h"
#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobPack.h"
#include "Tavik_BlobPackDescriptor.h"
#include "Tavik_BlobView.h"
#include "Tavik_Error.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVec.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVec.h"

#include "type_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace test_blobs {

using namespace Tavik;
using TypeTest::expectError;
using TypeTest::thrown;

namespace {

// The address sanitizer's allocator ends the process on a request it cannot
// serve instead of throwing std::bad_alloc: sizes that fit in 64 bits but not
// in memory are tried only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool CanAskForTooMuch = false;
#else
constexpr bool CanAskForTooMuch = true;
#endif

// The high half of each byte comes first, so the text reads in the order of the bytes in memory.
std::string hex(const Blob &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Takes two digits per byte; a single digit left at the end is ignored.
Blob unhex(const std::string &text) {
  Blob out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The size of the vec type comes from the number of items, so three items give a vec of three and
// a different count gives a different type.
std::shared_ptr<ValueVec> vecOf(const std::shared_ptr<Type> &element,
                                const std::vector<std::shared_ptr<Value>> &items) {
  auto vec = ValueVec::make(TypeVec::make(element, items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    vec->set(i, items[i]);
  }
  return vec;
}

// Writes the low byte first, as the pack format does, and overwrites eight bytes starting at the
// given position, all of which must already exist in the blob.
void putU64(Blob &blob, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    blob[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

} // namespace

TEST(BlobEncoderLayout, TypesByDataType) {
  struct Case {
    const char *layout;
    std::shared_ptr<Type> element;
  };
  const std::vector<Case> cases = {
      {"uchar-1", TypeUInt8::Instance()},   {"ushort-1", TypeUInt16::Instance()},
      {"uint-1", TypeUInt32::Instance()},   {"ulong-1", TypeUInt64::Instance()},
      {"char-1", TypeInt8::Instance()},     {"short-1", TypeInt16::Instance()},
      {"int-1", TypeInt32::Instance()},     {"long-1", TypeInt64::Instance()},
      {"half-1", TypeUInt16::Instance()},   {"float-1", TypeFloat::Instance()},
      {"double-1", TypeDouble::Instance()},
  };
  // A layout with one component uses the element type itself, not a vec of size 1. Half has no
  // value type of its own here and is carried as uint16.
  for (const Case &c : cases) {
    auto layout = BlobEncoderLayout::make(BlobLayout::parse(c.layout));
    EXPECT_EQ(layout->elementType(), c.element) << c.layout;
    EXPECT_EQ(layout->type(), c.element) << c.layout;
  }
  auto half2 = BlobEncoderLayout::make(BlobLayout::parse("half-2"));
  EXPECT_EQ(half2->elementType(), TypeUInt16::Instance());
  EXPECT_EQ(half2->type()->representation(), "vec<uint16, 2>");

  // Both layouts come from the unchecked constructor. An unknown data type panics, and a component
  // count of zero is refused as a layout error.
  expectError([] { BlobEncoderLayout::make(BlobLayout(static_cast<BlobLayout::DataType>(11), 1)); },
              "PanicErrors", 10, "Panic: unhandled BlobLayout.DataType [elementType_].");
  expectError([] { BlobEncoderLayout::make(BlobLayout(BlobLayout::DataType::Float, 0)); }, "BlobLayoutErrors",
              3);
}

TEST(BlobEncoder, WritesLittleEndianElements) {
  struct Case {
    const char *layout;
    std::vector<std::shared_ptr<Value const>> values;
    const char *bytes;
  };
  // 1.5f has the bits 0x3fc00000 and is written as 00 00 c0 3f; -2 as a short is 0xfffe and is
  // written as fe ff. Half values are raw 16-bit patterns, so 0x3c00 is stored as it stands,
  // without any conversion.
  const std::vector<Case> cases = {
      {"float-1", {ValueFloat::make(1.5f)}, "0000c03f"},
      {"short-1", {ValueInt16::make(-2)}, "feff"},
      {"uchar-3",
       {vecOf(TypeUInt8::Instance(), {ValueUInt8::make(1), ValueUInt8::make(2), ValueUInt8::make(3)})},
       "010203"},
      {"double-1", {ValueDouble::make(-0.5), ValueDouble::make(2.0)}, "000000000000e0bf0000000000000040"},
      {"ulong-1", {ValueUInt64::make(0x0102030405060708ULL)}, "0807060504030201"},
      {"half-2",
       {vecOf(TypeUInt16::Instance(), {ValueUInt16::make(0x3c00), ValueUInt16::make(0xc000)})},
       "003c00c0"},
      {"int-1", {}, ""},
  };
  for (const Case &c : cases) {
    auto encoder = BlobEncoder::make(BlobLayout::parse(c.layout));
    for (const auto &value : c.values) {
      encoder->write(value);
    }
    auto blob = encoder->endEncoding();
    EXPECT_EQ(hex(blob->value), c.bytes) << c.layout;
    // Elements follow each other without padding: two doubles take 2 * 8 = 16 bytes, and no values
    // give an empty blob.
    EXPECT_EQ(blob->value.size(), c.values.size() * BlobLayout::parse(c.layout).byteCount());
  }
}

TEST(BlobEncoder, RefusesOtherTypesAndUseAfterEnd) {
  auto encoder = BlobEncoder::make(BlobLayout::parse("uchar-3"));
  // A layout with three components takes a vec per write, so a single uint8 is refused even though
  // it has the right element type.
  Error wrong = thrown([&] { encoder->write(ValueUInt8::make(1)); });
  EXPECT_EQ(wrong.domain, "TypeErrors");
  EXPECT_EQ(wrong.component, "Tavik.BlobEncoder");
  // A vec of another size is another type.
  expectError([&] { encoder->write(vecOf(TypeUInt8::Instance(), {ValueUInt8::make(1)})); }, "TypeErrors",
              110);
  expectError([&] { encoder->write(nullptr); }, "ContainerErrors", 0);
  encoder->write(
      vecOf(TypeUInt8::Instance(), {ValueUInt8::make(7), ValueUInt8::make(8), ValueUInt8::make(9)}));
  // Only the accepted vec is in the result, so the three refused writes before it left no bytes in
  // the stream.
  EXPECT_EQ(hex(encoder->endEncoding()->value), "070809");
  // Encoding ends once: a second end is refused rather than giving the same blob again.
  expectError([&] { encoder->endEncoding(); }, "StreamErrors", 1, "Stream is ended [endEncoding].");
  // The message names writeUInt8 because a vec is written through its elements, and the first of
  // them meets the ended stream.
  expectError(
      [&] {
        encoder->write(
            vecOf(TypeUInt8::Instance(), {ValueUInt8::make(1), ValueUInt8::make(2), ValueUInt8::make(3)}));
      },
      "StreamErrors", 1, "Stream is ended [writeUInt8].");

  auto scalar = BlobEncoder::make(BlobLayout::parse("float-1"));
  scalar->endEncoding();
  expectError([&] { scalar->write(ValueFloat::make(1)); }, "StreamErrors", 1,
              "Stream is ended [writeFloat].");
}

TEST(BlobView, ReadsElementsInPlace) {
  // The second element is 00 00 20 c1, which read from the low byte up is 0xc1200000, or -10.
  auto floats = BlobView::make(BlobLayout::parse("float-1"), ValueBlob::make(unhex("0000c03f000020c1")));
  EXPECT_EQ(floats->count(), 2u);
  EXPECT_EQ(floats->dataCount(), 2u);
  EXPECT_EQ(ValueFloat::cast(floats->at(0))->value, 1.5f);
  EXPECT_EQ(ValueFloat::cast(floats->at(1))->value, -10.0f);

  // Holds the floats 1 to 6, which the float-3 view below sees as two elements: count() gives 2
  // and dataCount() gives 2 * 3 = 6.
  Blob bytes(24);
  for (int i = 0; i < 6; ++i) {
    float f = static_cast<float>(i + 1);
    std::memcpy(bytes.data() + 4 * i, &f, 4);
  }
  auto blob = ValueBlob::make(bytes);
  auto vecs = BlobView::make(BlobLayout::parse("float-3"), blob);
  EXPECT_EQ(vecs->count(), 2u);
  EXPECT_EQ(vecs->dataCount(), 6u);
  // Element 1 starts at byte 12 and covers the floats 4, 5 and 6.
  auto second = vecs->at(1);
  EXPECT_EQ(second->type()->representation(), "vec<float, 3>");
  EXPECT_EQ(second->representation(), ValueVec::cast(second)->representation());
  EXPECT_TRUE(second->equal(
      vecOf(TypeFloat::Instance(), {ValueFloat::make(4), ValueFloat::make(5), ValueFloat::make(6)})));
  // The comparison is by address: the view holds the caller's blob, not a copy of it.
  EXPECT_EQ(vecs->blob(), blob);

  // Another holder writes the bytes: the next read sees them; the value read
  // before does not change.
  float nine = 9.0f;
  // Byte 12 is the first component of element 1. The view reads 9 there from now on, while the
  // value read earlier still holds 4.
  std::memcpy(blob->value.data() + 12, &nine, 4);
  EXPECT_EQ(ValueFloat::cast(ValueVec::cast(vecs->at(1))->at(0))->value, 9.0f);
  EXPECT_EQ(ValueFloat::cast(ValueVec::cast(second)->at(0))->value, 4.0f);

  // The explicit uint64_t selects the form that takes an element count and makes its own blob of
  // zeros: 4 elements of 2 shorts are 16 bytes.
  auto zeros = BlobView::make(BlobLayout::parse("short-2"), uint64_t(4));
  EXPECT_EQ(zeros->count(), 4u);
  EXPECT_EQ(zeros->blob()->value.size(), 16u);
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(
        zeros->at(i)->equal(vecOf(TypeInt16::Instance(), {ValueInt16::make(0), ValueInt16::make(0)})));
  }
}

TEST(BlobView, EncoderBytesReadBack) {
  // Each of the eleven data types appears once, with component counts from 1 to 4.
  const std::vector<std::string> layouts = {"uchar-1", "ushort-2", "uint-3", "ulong-1", "char-4",  "short-1",
                                            "int-2",   "long-3",   "half-1", "float-2", "double-4"};
  for (const std::string &text : layouts) {
    BlobLayout layout = BlobLayout::parse(text);
    auto encoder = BlobEncoder::make(layout);
    auto type = encoder->encoderLayout()->type();
    std::vector<std::shared_ptr<Value>> written;
    // A view of a single element turns raw bytes into a value of the right type: its blob is
    // filled with a pattern and the element is then read out.
    auto source = BlobView::make(layout, uint64_t(1));
    for (int i = 0; i < 5; ++i) {
      // Distinct elements from a pattern of bytes.
      for (size_t b = 0; b < source->blob()->value.size(); ++b) {
        // For a one-byte element the five rounds give 1, 32, 63, 30 and 61, so a mix-up in the
        // order would be noticed.
        source->blob()->value[b] = static_cast<uint8_t>((i * 31 + b * 7 + 1) & 0x3f); // no NaN
      }
      // The value keeps what it read, so refilling the source blob in the next round does not
      // alter the ones already collected.
      written.push_back(source->at(0));
      encoder->write(written.back());
    }
    auto view = BlobView::make(layout, encoder->endEncoding());
    // This has to stop the test on a mismatch, because the loop below uses the view's count to
    // index the written values.
    ASSERT_EQ(view->count(), written.size()) << text;
    for (uint64_t i = 0; i < view->count(); ++i) {
      EXPECT_TRUE(view->at(i)->equal(written[i])) << text << " " << i;
    }
  }
}

TEST(BlobView, Refusals) {
  expectError([] { BlobView::make(BlobLayout::parse("ushort-3"), ValueBlob::make(std::size_t(7))); },
              "BlobLayoutErrors", 0, "the size of the blob 7 is not a multiple of the size of an element 6.");
  // Zero bytes are a multiple of any element size, so the empty blob is accepted, and even index 0
  // is then out of range.
  auto empty = BlobView::make(BlobLayout::parse("float-1"), ValueBlob::make(std::size_t(0)));
  EXPECT_EQ(empty->count(), 0u);
  EXPECT_EQ(empty->dataCount(), 0u);
  expectError([&] { empty->at(0); }, "ContainerErrors", -2, "Index 0 is out of range [at].");
  auto two = BlobView::make(BlobLayout::parse("int-1"), uint64_t(2));
  expectError([&] { two->at(2); }, "ContainerErrors", -2, "Index 2 is out of range [at].");
  // In 64 bits this index times 4, plus 4, wraps to 0, so a check of the end position in bytes
  // alone would let it through.
  expectError([&] { two->at(std::numeric_limits<uint64_t>::max()); }, "ContainerErrors", -2);
  // A layout without components has an element size of 0, so it must be refused before a size is
  // divided by it, whether a count or a blob is given.
  expectError([] { BlobView::make(BlobLayout(BlobLayout::DataType::Int, 0), uint64_t(3)); },
              "BlobLayoutErrors", 3);
  expectError(
      [] { BlobView::make(BlobLayout(BlobLayout::DataType::Int, 0), ValueBlob::make(std::size_t(4))); },
      "BlobLayoutErrors", 3);
  // The null pointer needs its type spelled out to select the form that takes a blob.
  expectError([] { BlobView::make(BlobLayout::parse("int-1"), std::shared_ptr<ValueBlob>()); },
              "ContainerErrors", 0);
}

// count x byteCount must neither wrap around nor ask for more than can be
// allocated; a wrapped product would give a small view of the wrong count.
TEST(BlobView, RefusesSizesThatDoNotFit) {
  const uint64_t wraps = (uint64_t(1) << 62) + 1; // x 4 wraps to 4
  expectError([&] { BlobView::make(BlobLayout::parse("float-1"), wraps); }, "BlobLayoutErrors", 4,
              "a blob of 4611686018427387905 elements of size 4 is too large.");
  expectError([] { BlobView::make(BlobLayout::parse("double-255"), std::numeric_limits<uint64_t>::max()); },
              "BlobLayoutErrors", 4);
  if (CanAskForTooMuch) {
    // This size fits in 64 bits, so the failure comes from the allocation, and it must surface as
    // the same layout error.
    expectError([] { BlobView::make(BlobLayout::parse("uchar-1"), uint64_t(1) << 62); }, "BlobLayoutErrors",
                4);
  }
}

// A blob that shrank after the view was made is never read past its end.
TEST(BlobView, ChecksTheBlobsCurrentSize) {
  auto view = BlobView::make(BlobLayout::parse("int-2"), uint64_t(3));
  // An int-2 element takes 8 bytes. Element 0 still lies within the 12 that remain, but element 1
  // would need bytes 8 to 15. The count stays the one the view was made with, so at has to look at
  // the blob's real size.
  view->blob()->value.resize(12); // one and a half elements
  EXPECT_EQ(view->count(), 3u);
  EXPECT_NO_THROW(view->at(0));
  expectError([&] { view->at(1); }, "ContainerErrors", -2, "Index 1 is out of range [at].");
  view->blob()->value.clear();
  expectError([&] { view->at(0); }, "ContainerErrors", -2);
}

TEST(BlobPack, WritesTheFormat) {
  auto emptyPack = BlobPack::make(BlobPackDescriptor::make());
  // The header is 16 bytes: the four letters BLPK, four zero bytes, and the number of entries in
  // the last eight.
  EXPECT_EQ(hex(emptyPack->blob()->value), "424c504b000000000000000000000000");
  EXPECT_TRUE(emptyPack->regions().empty());
  EXPECT_TRUE(BlobPack::make(emptyPack->blob())->regions().empty());

  auto one = BlobPackDescriptor::make();
  // The data starts after the 16-byte header and one 64-byte entry, at 80. Five elements of 12
  // bytes end at 140, and the blob is filled up to the next multiple of 8, which is 144.
  one->addRegion("a", BlobLayout::parse("float-3"), 5);
  auto pack = BlobPack::make(one);
  ASSERT_EQ(pack->blob()->value.size(), 144u);
  auto a = pack->check("a");
  EXPECT_EQ(a->offset(), 80u);
  EXPECT_EQ(a->byteCount(), 60u);
  EXPECT_EQ(a->count(), 5u);
  EXPECT_EQ(a->dataCount(), 15u);
  EXPECT_EQ(a->blob(), pack->blob());

  auto two = BlobPackDescriptor::make();
  two->addRegion("a", BlobLayout::parse("uchar-1"), 3);
  two->addRegion("b", BlobLayout::parse("double-1"), 2);
  two->addRegion("", BlobLayout::parse("int-4"), 0);
  two->addRegion("c", BlobLayout::parse("half-1"), 1);
  auto packed = BlobPack::make(two);
  // Four entries put the first region at 16 + 4 * 64 = 272. It ends at 275, so the next starts at
  // 280 and ends at 296. The region without elements takes no room, so the last one also starts at
  // 296, ends at 298, and the blob is filled up to 304.
  const std::vector<std::pair<uint64_t, uint64_t>> placed = {{272, 3}, {280, 16}, {296, 0}, {296, 2}};
  ASSERT_EQ(packed->regions().size(), placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(packed->regions()[i]->offset(), placed[i].first) << i;
    EXPECT_EQ(packed->regions()[i]->byteCount(), placed[i].second) << i;
  }
  EXPECT_EQ(packed->blob()->value.size(), 304u);
  // The descriptor is only read: it serves again.
  EXPECT_EQ(BlobPack::make(two)->blob()->value, packed->blob()->value);
}

TEST(BlobPack, ReadsBackWhatItWrote) {
  auto descriptor = BlobPackDescriptor::make();
  // The first two names differ only in case and must stay two regions. The third has 31
  // characters, the longest name allowed.
  descriptor->addRegion("positions", BlobLayout::parse("float-3"), 7);
  descriptor->addRegion("Positions", BlobLayout::parse("ushort-1"), 3);
  descriptor->addRegion(std::string(31, 'x'), BlobLayout::parse("double-2"), 1);
  auto written = BlobPack::make(descriptor);
  // A new blob made from the bytes alone, so everything compared below has to come out of the
  // format.
  auto blob = ValueBlob::make(written->blob()->value);
  auto read = BlobPack::make(blob);
  ASSERT_EQ(read->regions().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    auto w = written->regions()[i];
    auto r = read->regions()[i];
    EXPECT_EQ(r->name(), w->name());
    EXPECT_EQ(r->blobLayout(), w->blobLayout());
    EXPECT_EQ(r->count(), w->count());
    EXPECT_EQ(r->dataCount(), w->dataCount());
    EXPECT_EQ(r->offset(), w->offset());
    EXPECT_EQ(r->byteCount(), w->byteCount());
  }
  EXPECT_EQ(read->blob(), blob);
  EXPECT_EQ(read->query("Positions")->blobLayout(), BlobLayout::parse("ushort-1"));
  // query answers an unknown name with null, while check throws.
  EXPECT_EQ(read->query("zz"), nullptr);
  expectError([&] { read->check("zz"); }, "BlobPackErrors", 0, "no such region zz.");

  // Regions are windows onto the caller's blob.
  auto region = read->check("Positions");
  // The write goes through the pack's blob and is read through the caller's, at the offset where
  // the region begins.
  read->blob()->value[region->offset()] = 0xab;
  EXPECT_EQ(blob->value[region->offset()], 0xab);
}

TEST(BlobPackDescriptor, Refusals) {
  auto descriptor = BlobPackDescriptor::make();
  descriptor->addRegion("a", BlobLayout::parse("float-1"), 1);
  descriptor->addRegion("A", BlobLayout::parse("float-1"), 1);
  // One character too many: the name field has 32 bytes, and one of them is needed for the closing
  // NUL.
  const std::string long32(32, 'n');
  expectError([&] { descriptor->addRegion(long32, BlobLayout::parse("float-1"), 1); },
              "BlobPackDescriptorErrors", 1, "item's name is limited to 31 chars, got " + long32 + ".");
  expectError([&] { descriptor->addRegion("a", BlobLayout::parse("int-1"), 1); }, "BlobPackDescriptorErrors",
              0, "the name a is already registered for an item.");
  // A name cut at its NUL when written could not be told from another.
  descriptor->addRegion("b", BlobLayout::parse("float-1"), 1);
  // The length is passed explicitly, because a string made from the literal alone would end at the
  // NUL and be just "a".
  expectError([&] { descriptor->addRegion(std::string("a\0x", 3), BlobLayout::parse("float-1"), 1); },
              "BlobPackDescriptorErrors", 2, "item's name must not hold a NUL byte.");
  expectError([&] { descriptor->addRegion(std::string("\0", 1), BlobLayout::parse("float-1"), 1); },
              "BlobPackDescriptorErrors", 2);
  // A bad layout is refused when the region is added, not later when the pack is made.
  expectError([&] { descriptor->addRegion("z", BlobLayout(BlobLayout::DataType::Float, 0), 1); },
              "BlobLayoutErrors", 3);
  expectError([&] { descriptor->addRegion("z", BlobLayout(static_cast<BlobLayout::DataType>(12), 1), 1); },
              "PanicErrors", 10);
  // Only a, A and b are registered; the refused calls left no region behind.
  EXPECT_EQ(descriptor->regions().size(), 3u);

  auto huge = BlobPackDescriptor::make();
  // 2^60 elements of 16 bytes are 2^64 bytes, which wraps to 0. The descriptor accepts the region,
  // and the size is judged when the pack is made.
  huge->addRegion("big", BlobLayout::parse("double-2"), uint64_t(1) << 60);
  expectError([&] { BlobPack::make(huge); }, "BlobPackErrors", 2, "the region big does not fit in a blob.");
  auto sum = BlobPackDescriptor::make();
  // This region's own size fits in 64 bits; adding the 80 bytes of header and entry in front of it
  // makes the end wrap.
  sum->addRegion("x", BlobLayout::parse("uchar-1"), std::numeric_limits<uint64_t>::max() - 40);
  expectError([&] { BlobPack::make(sum); }, "BlobPackErrors", 2);
  if (CanAskForTooMuch) {
    auto unallocatable = BlobPackDescriptor::make();
    // Nothing wraps here, so it is the allocation that fails, and it is reported with the same
    // code as a size that wraps.
    unallocatable->addRegion("y", BlobLayout::parse("uchar-1"), uint64_t(1) << 62);
    expectError([&] { BlobPack::make(unallocatable); }, "BlobPackErrors", 2);
  }
}

TEST(BlobPack, RefusesWhatIsNoPack) {
  // The pack that the cases below damage, built once by calling the lambda in place. Its entries
  // start at 16 and 80 and its data at 144: region a covers 144 to 146, region b 152 to 167, and
  // the blob has 168 bytes. Within an entry the name is at 0, the data type at 32, the component
  // count at 36, the element count at 40, the offset at 48 and the byte size at 56.
  auto pack = [] {
    auto descriptor = BlobPackDescriptor::make();
    descriptor->addRegion("a", BlobLayout::parse("uchar-1"), 3);
    descriptor->addRegion("b", BlobLayout::parse("double-1"), 2);
    return BlobPack::make(descriptor)->blob()->value;
  }();
  const std::string prefix = "the blob content is not a BlobPack: ";
  struct Case {
    std::string name;
    Blob bytes;
    std::string reason;
  };
  std::vector<Case> cases;
  cases.push_back({"3 bytes", unhex("424c50"), "blob size < 4."});
  cases.push_back({"other magic", unhex("424c504c000000000000000000000000"), "magic not found."});
  cases.push_back({"magic only", unhex("424c504b"), "blob is to small to read entries."});
  cases.push_back({"15 bytes", unhex("424c504b0000000000000000000000"), "blob is to small to read entries."});
  cases.push_back(
      {"n = 1, no entry", unhex("424c504b000000000100000000000000"), "blob is to small to read entries."});
  {
    Blob huge = unhex("424c504b000000000000000000000000");
    putU64(huge, 8, std::numeric_limits<uint64_t>::max() / 64 + 2); // 16 + 64 n would wrap
    cases.push_back({"n wraps", huge, "blob is to small to read entries."});
  }
  {
    Blob shortData = pack;
    // Region a ends before byte 150 and still fits; region b reaches to 168 and does not.
    shortData.resize(150);
    cases.push_back({"data cut", shortData, "blob is too small for the maximum offset."});
  }
  {
    Blob wrapping = pack;
    // The sum wraps to 7, which would look like an end well inside the blob.
    putU64(wrapping, 16 + 64 + 48, std::numeric_limits<uint64_t>::max() - 8); // offset + 16 wraps
    cases.push_back({"offset wraps", wrapping, "blob is too small for the maximum offset."});
  }
  {
    Blob type = pack;
    // The known data types run from 0 to 10, so 11 is the first value past them.
    type[16 + 32] = 11;
    cases.push_back({"data type", type, "entry 0 has an unknown data type 11."});
  }
  {
    Blob none = pack;
    // Clears the component count of the second entry, so the message has to name entry 1.
    none[16 + 64 + 36] = 0;
    cases.push_back({"no component", none, "entry 1 has no component."});
  }
  {
    Blob size = pack;
    putU64(size, 16 + 40, uint64_t(1) << 63); // count x 8 wraps to 0
    putU64(size, 16 + 56, 0);
    cases.push_back(
        {"size wraps", size, "entry 0 has a size that is not its count times the size of an element."});
  }
  {
    Blob mismatch = pack;
    // Region b has two doubles and so needs 16 bytes; the stored size must match that exactly, not
    // just fit in the blob.
    putU64(mismatch, 16 + 64 + 56, 15);
    cases.push_back({"size mismatch", mismatch,
                     "entry 1 has a size that is not its count times the size of an element."});
  }
  {
    Blob unterminated = pack;
    // Fills all 32 bytes of the name, so looking for its end would run on into the data type
    // field.
    std::memset(unterminated.data() + 16, 'q', 32);
    cases.push_back({"name", unterminated, "entry 0 has a name without a NUL byte."});
  }
  for (const Case &c : cases) {
    auto blob = ValueBlob::make(c.bytes);
    expectError([&] { BlobPack::make(blob); }, "BlobPackErrors", 1, prefix + c.reason);
    // A refused blob belongs to the caller and must come back with its bytes unchanged.
    EXPECT_EQ(blob->value, c.bytes) << c.name;
  }

  // Accepted as they are: unaligned offsets, reserved bytes and bytes after the last region.
  Blob loose = pack;
  // Byte 37 lies just after the component count of entry 0, and its content is not looked at.
  loose[16 + 37] = 0xff;
  // 145 is not a multiple of 8, which the writer would have chosen, but 145 + 16 = 161 still lies
  // within the blob, so the entry is taken as it is.
  putU64(loose, 16 + 64 + 48, 145);
  loose.push_back(1);
  auto read = BlobPack::make(ValueBlob::make(loose));
  EXPECT_EQ(read->check("b")->offset(), 145u);
}

} // namespace test_blobs
