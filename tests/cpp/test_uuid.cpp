/*
 * Tests the UUId value class: parsing and printing, the byte order behind comparison, the hash and
 * the creation of random ids. Ids are built from text and from raw bytes, and the two forms are
 * checked against each other. Failed parsing is checked in both ways it is reported, as a false
 * result of tryParse and as a Tavik::Error from parse. The last test creates ids in several
 * threads at once.
 */
#include "Tavik_Error.h"
#include "Tavik_UUId.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace test_uuid {

using Tavik::UUId;

namespace {
const std::string Nil = "00000000-0000-0000-0000-000000000000";
const std::string Sample = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
} // namespace

TEST(UUId, NilForms) {
  for (const UUId &u : {UUId(), UUId::Invalid(), UUId::parse(Nil), UUId(UUId::Bytes{})}) {
    EXPECT_EQ(u, UUId());
    EXPECT_FALSE(u.isValid());
    EXPECT_EQ(u.hash(), 0u);
  }
  // Compares addresses: Invalid returns a reference to one shared object and not a new value.
  EXPECT_EQ(&UUId::Invalid(), &UUId::Invalid());
  EXPECT_EQ(UUId().uuidString(), Nil);
  EXPECT_EQ(UUId().curlyBracedGuidString(), "{" + Nil + "}");
  EXPECT_EQ(UUId().curlyBracedGuidString().size(), 38u);
}

TEST(UUId, TextRoundTripAndCase) {
  UUId u = UUId::parse(Sample);
  EXPECT_TRUE(u.isValid());
  EXPECT_EQ(u.uuidString(), Sample);
  EXPECT_EQ(u.bytes()[0], 0x1b);
  EXPECT_EQ(u.bytes()[15], 0x27);
  EXPECT_EQ(UUId(u.bytes()), u);
  // Upper-case digits are accepted, but printing gives lower case, so the text of an id is not
  // kept as it was typed.
  UUId upper = UUId::parse("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
  EXPECT_EQ(upper, u);
  EXPECT_EQ(upper.uuidString(), Sample);
  EXPECT_EQ(UUId::parseStr(Sample.c_str()), u);
  EXPECT_EQ(UUId::tryParse(Sample), u);
}

TEST(UUId, MalformedTexts) {
  // The lengths given for the last two texts keep the NUL inside the string; a plain literal would
  // end before it.
  const std::vector<std::string> bad = {
      "",
      "abc",
      "{" + Sample + "}",
      Sample.substr(0, 35),
      Sample + "0",
      " " + Sample.substr(1),
      " " + Sample,
      Sample + " ",
      "1b4e28ba-2fa1-11d2-883f-0016d3cca42g",
      "1b4e28ba+2fa1-11d2-883f-0016d3cca427",
      "1b4e28ba2-fa1-11d2-883f-0016d3cca427",
      std::string("1b4e28ba-2fa1-11d2-883f-0016d3cca42\0", 36),
      Sample + std::string("\0", 1),
  };
  for (const auto &text : bad) {
    EXPECT_FALSE(UUId::tryParse(text)) << text;
    try {
      UUId::parse(text);
      ADD_FAILURE() << "parsed " << text;
    } catch (const Tavik::Error &e) {
      EXPECT_EQ(e.domain, "UUIdErrors");
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.component, "Tavik.UUId");
      EXPECT_EQ(e.message, "The literal " + text + " is a malformed UUId.");
    }
  }
  EXPECT_THROW(UUId::parseStr("abc"), Tavik::Error);
  EXPECT_THROW(UUId::parseStr(nullptr), Tavik::Error);
}

TEST(UUId, OrderCompareAndHash) {
  UUId::Bytes one{};
  one[0] = 1;
  EXPECT_EQ(UUId(one).hash(), 1u);
  UUId::Bytes last{};
  last[15] = 0x80;
  // The hash reads each half of the id as a little-endian 64-bit number and combines the two with
  // XOR. Byte 15 is thus the top byte, and below 0xff in byte 0 with 0x0f in byte 8 gives 0xf0.
  EXPECT_EQ(UUId(last).hash(), 0x8000000000000000ULL);
  UUId::Bytes both{};
  both[0] = 0xff;
  both[8] = 0x0f;
  EXPECT_EQ(UUId(both).hash(), 0xf0u);

  UUId a = UUId::parse(Sample);
  // compare returns 0 for less, 1 for equal and 2 for greater, so its result must not be tested by
  // sign.
  EXPECT_EQ(a.compare(a), 1);
  EXPECT_EQ(UUId().compare(a), 0);
  EXPECT_EQ(a.compare(UUId()), 2);
  EXPECT_TRUE(UUId() < a);
  EXPECT_FALSE(a < a);
  EXPECT_NE(a, UUId());

  // Byte order: the high bit of byte 0 counts as unsigned, and byte 0 comes first.
  UUId high = UUId::parse("80000000-0000-0000-0000-000000000000");
  UUId low = UUId::parse("7fffffff-ffff-ffff-ffff-ffffffffffff");
  EXPECT_TRUE(low < high);
  EXPECT_EQ(high.compare(low), 2);
  EXPECT_EQ(std::hash<UUId>()(a), a.hash());
}

TEST(UUId, CreateIsRandomVersion4) {
  std::set<UUId> seen;
  for (int i = 0; i < 1000; ++i) {
    UUId u = UUId::create();
    // The high four bits of byte 6 hold the version, and the top two bits of byte 8 hold the
    // variant, binary 10.
    EXPECT_EQ(u.bytes()[6] >> 4, 4);
    EXPECT_EQ(u.bytes()[8] & 0xc0, 0x80);
    EXPECT_EQ(UUId::parse(u.uuidString()), u);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUId, ConcurrentUse) {
  std::vector<std::thread> threads;
  // One set per thread, so the inserts need no lock. The sets are merged only after all threads
  // are joined, and 4 times 200 distinct ids must remain.
  std::vector<std::unordered_set<UUId>> made(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      EXPECT_FALSE(UUId::Invalid().isValid());
      for (int i = 0; i < 200; ++i) {
        made[t].insert(UUId::create());
      }
    });
  }
  for (auto &thread : threads) {
    thread.join();
  }
  std::unordered_set<UUId> all;
  for (auto &m : made) {
    all.insert(m.begin(), m.end());
  }
  EXPECT_EQ(all.size(), 800u);
}

} // namespace test_uuid
