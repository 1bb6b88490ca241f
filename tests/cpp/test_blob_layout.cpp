/*
 * Checks how a blob's element layout is parsed, sized and ordered, how layout and bytes together
 * give a blob id, and how a stream reaches that same id from pieces. A stream is made with its
 * full size, takes appends until nothing remains, and gives its id only once closed. Several tests
 * use a refused call and then carry on with the same stream, to show that the refusal changed
 * nothing. The last test reads back the fields of the blob records.
 */
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_blob_layout {

using Tavik::Blob;
using Tavik::BlobId;
using Tavik::BlobLayout;
using Tavik::BlobStream;

namespace {

struct Failure {
  std::string domain;
  int64_t code;
  std::string message;
};

// When nothing is thrown the result has the code -1, which none of the expected failures use, so a
// refusal that does not happen is seen as a mismatch. Errors that are not Tavik::Error pass
// through.
template <class F> Failure failureOf(F &&f) {
  try {
    f();
  } catch (const Tavik::Error &e) {
    return {e.domain, e.code, e.message};
  }
  return {"none", -1, ""};
}

} // namespace

TEST(BlobLayout, ParseAndTexts) {
  auto f3 = BlobLayout::parse("float-3");
  EXPECT_EQ(f3.dataType(), BlobLayout::DataType::Float);
  EXPECT_EQ(f3.components(), 3);
  EXPECT_EQ(f3.representation(), "float-3");
  EXPECT_EQ(f3.dataTypeRepresentation(), "float");
  EXPECT_EQ(f3.byteCount(), 12u);
  EXPECT_EQ(BlobLayout::parse("double-16").byteCount(), 128u);
  // Leading zeros are read as part of the number and do not survive in the text, so equal layouts
  // have one spelling.
  EXPECT_EQ(BlobLayout::parse("uchar-007").representation(), "uchar-7");
  // An empty part after the last dash is dropped, unlike the empty part in the middle of
  // "float--3", which counts as a missing component.
  EXPECT_EQ(BlobLayout::parse("uint-2-"), BlobLayout::make("uint", 2));
  // 255 is the largest component count; 255 * 8 = 2040 shows that the product is not held in the
  // one byte that the count fits in.
  EXPECT_EQ(BlobLayout::make("double", 255).byteCount(), 2040u);
  auto half = BlobLayout::make("half", 4);
  EXPECT_EQ(half.byteCount(), 8u);
  EXPECT_EQ(half.dataTypeByteCount(), 2u);

  const std::vector<std::pair<std::string, uint64_t>> sizes = {
      {"uchar", 1}, {"ushort", 2}, {"uint", 4}, {"ulong", 8}, {"char", 1},  {"short", 2},
      {"int", 4},   {"long", 8},   {"half", 2}, {"float", 4}, {"double", 8}};
  // The position in the table is also the expected enum value, from uchar at 0 to double at 10, so
  // the rows must stay in the order of DataType.
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto layout = BlobLayout::make(sizes[i].first, 1);
    EXPECT_EQ(static_cast<int>(layout.dataType()), static_cast<int>(i));
    EXPECT_EQ(layout.dataTypeByteCount(), sizes[i].second);
    EXPECT_EQ(layout.representation(), sizes[i].first + "-1");
  }
}

TEST(BlobLayout, ParseFailures) {
  // The rows separate the stages of parsing: first both parts must be present, then the data type
  // must be known, then the number must be readable. 256 already fails in the number parser, while
  // 0 is a readable number and fails the range check after it.
  const std::vector<std::pair<std::string, Failure>> rows = {
      {"float", {"BlobLayoutErrors", 1, "the component specifier is missing in float."}},
      {"", {"BlobLayoutErrors", 1, "the component specifier is missing in ."}},
      {"-", {"BlobLayoutErrors", 1, "the component specifier is missing in -."}},
      {"float-", {"BlobLayoutErrors", 1, "the component specifier is missing in float-."}},
      {"float--3", {"BlobLayoutErrors", 1, "the component specifier is missing in float--3."}},
      {"Float-3", {"BlobLayoutErrors", 2, "the data type Float is unknown."}},
      {"-3", {"BlobLayoutErrors", 2, "the data type  is unknown."}},
      {"float-0", {"BlobLayoutErrors", 3, "the layout component must be in range [1, 255]."}},
      {"float-256", {"NumberParserErrors", 10, "256 is not in the range of uint8_t [parse]."}},
      {"float-x", {"NumberParserErrors", 0, "x is not in a unsigned integer [parse]."}},
  };
  for (const auto &[text, expected] : rows) {
    auto got = failureOf([&] { BlobLayout::parse(text); });
    EXPECT_EQ(got.domain, expected.domain) << text;
    EXPECT_EQ(got.code, expected.code) << text;
    EXPECT_EQ(got.message, expected.message) << text;
  }
  // Both arguments are wrong here, and code 2 shows that the data type is judged before the
  // component count.
  EXPECT_EQ(failureOf([] { BlobLayout::make("quad", 0); }).code, 2);
  EXPECT_EQ(failureOf([] { BlobLayout::make("uchar", 0); }).code, 3);
  // The constructor takes the values unchecked, unlike make and parse, so an unknown data type
  // panics only when its text or size is asked for.
  auto bad = BlobLayout(static_cast<BlobLayout::DataType>(11), 1);
  auto panic = failureOf([&] { bad.representation(); });
  EXPECT_EQ(panic.domain, "PanicErrors");
  EXPECT_EQ(panic.message, "Panic: unhandled DataType [to_string].");
  EXPECT_EQ(failureOf([&] { bad.byteCount(); }).message, "Panic: unhandled DataType [sizeOf].");
}

TEST(BlobLayout, OrderAndSizeMismatch) {
  auto uchar1 = BlobLayout::make("uchar", 1), uchar2 = BlobLayout::make("uchar", 2);
  auto ushort1 = BlobLayout::make("ushort", 1);
  // The data type decides first and the component count only breaks ties, so uchar-2 sorts before
  // ushort-1.
  EXPECT_TRUE(uchar2 < ushort1);
  EXPECT_TRUE(uchar1 < uchar2);
  EXPECT_FALSE(uchar2 < uchar1);
  EXPECT_TRUE(uchar2 == BlobLayout::parse("uchar-2"));
  auto e = Tavik::BlobLayoutErrors::sizeMismatch("Tavik.Test", 12, 100);
  EXPECT_EQ(e.message, "the size of the blob 100 is not a multiple of the size of an element 12.");
  EXPECT_EQ(e.code, 0);
}

TEST(BlobId, ContentIds) {
  auto uchar = BlobLayout::parse("uchar-1");
  // An empty blob has a regular id of its own, which is not the invalid one.
  EXPECT_EQ(BlobId(uchar, Blob()).hexString(), "031ee8071545c35ffdc0aa20da07ce2e36ce543f");
  Blob abc{0x61, 0x62, 0x63};
  EXPECT_EQ(BlobId(uchar, abc).hexString(), "2651856eea04db7d4823d1914b1ad78618d13417");
  // The layout is part of what the id is made from: the same bytes read as another data type are
  // another blob.
  EXPECT_NE(BlobId(uchar, abc), BlobId(BlobLayout::parse("char-1"), abc));
}

TEST(BlobStream, PiecesGiveTheIdOfTheWholeBlob) {
  auto layout = BlobLayout::parse("uchar-1");
  Blob ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto whole = BlobId(layout, ten);

  auto stream = BlobStream::make(Tavik::UUId::create(), layout, 10);
  stream->append(ten.data(), 4);
  // Closing after 4 of 10 bytes is refused and leaves the stream open, so the rest can still be
  // appended.
  auto missing = failureOf([&] { stream->close(); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.message, "missing 6 bytes to close the stream for the expected size of 10 bytes.");
  EXPECT_FALSE(stream->isClosed());
  EXPECT_EQ(failureOf([&] { stream->blobId(); }).message, "the blob stream is not closed.");
  stream->append(nullptr, 0);
  EXPECT_EQ(stream->offset(), 4u);

  // a piece beyond what remains is refused and changes nothing
  auto tooMany = failureOf([&] { stream->append(ten.data(), 7); });
  EXPECT_EQ(tooMany.domain, "BlobStreamErrors");
  EXPECT_EQ(tooMany.code, 3);
  EXPECT_EQ(tooMany.message, "appending 7 bytes exceeds the 6 bytes remaining in the stream.");
  EXPECT_EQ(stream->offset(), 4u);
  EXPECT_EQ(stream->remaining(), 6u);

  // These six bytes complete the blob. The id matches only if the refused seven-byte piece added
  // nothing to the running hash.
  stream->append(ten.data() + 4, 6);
  stream->close();
  // Closing a closed stream is accepted and leaves its id as it was.
  stream->close();
  EXPECT_EQ(stream->blobId(), whole);
  EXPECT_EQ(stream->blobId(), whole);
  EXPECT_EQ(stream->offset(), 10u);
  EXPECT_EQ(stream->remaining(), 0u);
  auto closed = failureOf([&] { stream->append(ten.data(), 1); });
  EXPECT_EQ(closed.code, 0);
  EXPECT_EQ(closed.message, "the blob stream is closed.");
  EXPECT_EQ(stream->blobId(), whole);
  EXPECT_EQ(stream->offset(), 10u);

  // The id must not depend on where the pieces are cut, so the same bytes go in one at a time.
  auto bytewise = BlobStream::make(Tavik::UUId::create(), layout, 10);
  for (uint8_t &b : ten) {
    bytewise->append(&b, 1);
  }
  bytewise->close();
  EXPECT_EQ(bytewise->blobId(), whole);

  // With an expected size of zero nothing is left to append, so the stream can be closed at once.
  auto empty = BlobStream::make(Tavik::UUId(), layout, 0);
  empty->close();
  EXPECT_EQ(empty->blobId().hexString(), "031ee8071545c35ffdc0aa20da07ce2e36ce543f");
}

TEST(BlobRecords, Fields) {
  auto layout = BlobLayout::parse("float-3");
  Blob bytes(24);
  auto data = Tavik::BlobData::make(BlobId(layout, bytes), layout, bytes);
  EXPECT_EQ(data->size(), 24u);
  EXPECT_EQ(data->blobId(), BlobId(layout, bytes));
  // The record keeps what it is given: the id is the invalid one, and the size is not a multiple
  // of the 12-byte element.
  auto info = Tavik::BlobInfo::make(BlobId::Invalid(), layout, 2000000001, true, 7);
  EXPECT_TRUE(info->chunked());
  EXPECT_EQ(info->rowId(), 7);
  EXPECT_EQ(info->size(), 2000000001u);
  // The arguments are four plain integers in a row, in the order count, total, smallest, largest,
  // so a swap would compile.
  auto stats = Tavik::BlobStatistics::make(3, 30, 5, 20);
  EXPECT_EQ(stats->count(), 3u);
  EXPECT_EQ(stats->totalSize(), 30u);
  EXPECT_EQ(stats->minSize(), 5u);
  EXPECT_EQ(stats->maxSize(), 20u);
}

} // namespace test_blob_layout
