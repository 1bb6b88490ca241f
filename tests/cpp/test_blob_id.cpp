/*
 * Runs one shared set of checks over both id types, for their text form, validity, hash, order and
 * parse errors, and then reads one id's hash from several threads. The checks are a template, so
 * BlobId and CommitId must keep the same interface and differ only in the error component and
 * domain passed in.
 */
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Error.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace test_blob_id {

using Tavik::BlobId;
using Tavik::CommitId;

namespace {

template <class Id> Id withByte(size_t index, uint8_t value) {
  typename Id::Bytes bytes{};
  bytes[index] = value;
  return Id(bytes);
}

template <class Id> void checkIdForm(const std::string &component, const std::string &domain) {
  EXPECT_EQ(Id::Invalid().hexString(), std::string(40, '0'));
  EXPECT_FALSE(Id::Invalid().isValid());
  // One non-zero byte is enough to be valid, even the last of the twenty.
  EXPECT_TRUE(withByte<Id>(19, 1).isValid());
  EXPECT_EQ(Id::Invalid().hash(), 0x40b4df4b522c8512ULL);
  EXPECT_EQ(Id::Invalid().hash(), 0x40b4df4b522c8512ULL);

  const std::string text = "2651856eea04db7d4823d1914b1ad78618d13417";
  Id id = Id::parse(text);
  EXPECT_EQ(id.hexString(), text);
  std::string upper = text;
  for (auto &c : upper) {
    c = static_cast<char>(toupper(c));
  }
  Id fromUpper = Id::parse(upper);
  EXPECT_EQ(fromUpper, id);
  EXPECT_EQ(fromUpper.hexString(), text);
  EXPECT_EQ(Id::parse(id.hexString()), id);
  EXPECT_EQ(id.bytes()[0], 0x26);
  // equal ids hash alike whether or not their caches are filled
  Id copy = id;
  EXPECT_EQ(id.hash(), Id(id.bytes()).hash());
  EXPECT_EQ(copy.hash(), id.hash());

  struct Bad {
    std::string text;
    int64_t code;
    std::string message;
  };
  std::string badG = std::string(5, 'a') + "g" + std::string(34, 'a');
  // Both bad texts are 40 characters long, so they pass the size check. Here z stands at index 3
  // and x at index 10, and only the first is reported.
  std::string twoBad = std::string(3, 'a') + "z" + std::string(6, 'a') + "x" + std::string(29, 'a');
  const std::vector<Bad> bads = {
      {std::string(39, 'a'), 0, "expected size 40, got 39 for " + std::string(39, 'a') + "."},
      {"", 0, "expected size 40, got 0 for ."},
      {badG, 1, "the character g at index 5 is not an hexa digit."},
      {twoBad, 1, "the character z at index 3 is not an hexa digit."},
      {std::string(39, 'a') + " ", 1, "the character   at index 39 is not an hexa digit."},
  };
  for (const auto &bad : bads) {
    try {
      Id::parse(bad.text);
      ADD_FAILURE() << bad.text;
    } catch (const Tavik::Error &e) {
      EXPECT_EQ(e.domain, domain);
      EXPECT_EQ(e.component, component);
      EXPECT_EQ(e.code, bad.code);
      EXPECT_EQ(e.message, bad.message);
    }
    // tryParse turns the same failures into an empty optional instead of throwing.
    EXPECT_FALSE(Id::tryParse(bad.text).has_value());
  }

  Id one = withByte<Id>(19, 1), two = withByte<Id>(19, 2), high = withByte<Id>(0, 1);
  EXPECT_LT(one, two);
  // The first byte weighs most: 1 at index 0 sorts above both 1 and 2 at index 19.
  EXPECT_LT(one, high);
  EXPECT_LT(two, high);
  EXPECT_FALSE(high < one);
  // compare gives 0 for less, 1 for equal and 2 for greater, not the usual negative, zero and
  // positive.
  EXPECT_EQ(one.compare(two), 0);
  EXPECT_EQ(one.compare(one), 1);
  EXPECT_EQ(high.compare(one), 2);
  EXPECT_NE(one, two);
  // ids sort as their texts sort
  EXPECT_LT(one.hexString(), high.hexString());
}

} // namespace

TEST(BlobId, FormParseOrderAndHash) { checkIdForm<BlobId>("Tavik.BlobId", "BlobIdErrors"); }

TEST(CommitId, FormParseOrderAndHash) { checkIdForm<CommitId>("Tavik.CommitId", "CommitIdErrors"); }

TEST(BlobId, SharedHashCacheAcrossThreads) {
  const BlobId id = BlobId::parse("031ee8071545c35ffdc0aa20da07ce2e36ce543f");
  // The expected hash comes from a separate object, so id itself has not been hashed when the
  // threads start.
  const uint64_t expected = BlobId(id.bytes()).hash();
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<uint64_t> seen(4);
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { seen[i] = id.hash(); });
  }
  for (auto &t : threads) {
    t.join();
  }
  for (auto h : seen) {
    EXPECT_EQ(h, expected);
  }
}

} // namespace test_blob_id
