/*
 * Checks the hash functions at three levels. The Hashing classes run against one table of known
 * digests, through updates in pieces, reads in between and resets. The digest classes beneath them
 * are called directly to see that a call starts afresh while add continues. Last, the accelerated
 * kernels are compared with the portable ones on the same pseudo-random bytes, and those tests
 * skip themselves on a CPU without the needed instructions.
 */
#include "Tavik_CRC32.h"
#include "Tavik_DigestKernels.h"
#include "Tavik_Error.h"
#include "Tavik_HashCRC32.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HashSHA256.h"
#include "Tavik_HashSHA3.h"
#include "Tavik_MD5.h"
#include "Tavik_SHA1.h"
#include "Tavik_SHA256.h"
#include "Tavik_SHA3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test_hash {

using Tavik::Hashing;
using Tavik::HashSHA3;

namespace {

// One row of the table. It holds a maker instead of a hasher, so a test starts from a fresh object
// and leaves no state behind for the next. Both sizes are in bytes, so a digest text has twice
// digestSize characters.
struct HasherCase {
  std::function<std::shared_ptr<Hashing>()> make;
  std::string name;
  std::size_t digestSize;
  std::size_t blockSize;
  std::string empty; // digest of the empty message
  std::string abc;   // digest of "abc"
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The SHA-3 block sizes follow from the 200-byte state: 200 minus twice the digest size, so 200 -
// 2 * 28 = 144 for 224 bits and 200 - 2 * 64 = 72 for 512.
const std::vector<HasherCase> &hasherCases() {
  static const std::vector<HasherCase> cases = {
      {[] { return Tavik::HashCRC32::make(); }, "crc32", 4, 1, "00000000", "352441c2"},
      {[] { return Tavik::HashMD5::make(); }, "md5", 16, 64, "d41d8cd98f00b204e9800998ecf8427e",
       "900150983cd24fb0d6963f7d28e17f72"},
      {[] { return Tavik::HashSHA1::make(); }, "sha1", 20, 64, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {[] { return Tavik::HashSHA256::make(); }, "sha256", 32, 64,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {[] { return HashSHA3::make(HashSHA3::Bits224); }, "sha3_224", 28, 144,
       "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7",
       "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
      {[] { return HashSHA3::make(HashSHA3::Bits256); }, "sha3_256", 32, 136,
       "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
       "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {[] { return HashSHA3::make(HashSHA3::Bits384); }, "sha3_384", 48, 104,
       "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004",
       "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
      {[] { return HashSHA3::make(HashSHA3::Bits512); }, "sha3_512", 64, 72,
       "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f5001"
       "99d95b6d3e301758586281dcd26",
       "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340"
       "b4cf408d5a56592f8274eec53f0"},
  };
  return cases;
}

// Spells bytes out independently of hexDigest, so that digest and hexDigest can be checked against
// each other. The high half comes first: 0x2f gives "2f".
std::string toHex(const Tavik::Blob &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

// The same size and seed give the same bytes, so a failure can be repeated. The cast keeps the low
// 8 bits of each draw.
std::vector<uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto &b : v) {
    b = static_cast<uint8_t>(gen());
  }
  return v;
}

} // namespace

TEST(Hashing, ConstantsAndKnownDigests) {
  for (const auto &c : hasherCases()) {
    SCOPED_TRACE(c.name);
    auto h = c.make();
    EXPECT_EQ(h->name(), c.name);
    EXPECT_EQ(h->digestSize(), c.digestSize);
    EXPECT_EQ(h->blockSize(), c.blockSize);
    // Reading before any update gives the digest of the empty message. The update that follows
    // must still give the digest of "abc" alone, so this read may not leave padding in the state.
    EXPECT_EQ(h->hexDigest(), c.empty);
    h->update("abc", 3);
    EXPECT_EQ(h->hexDigest(), c.abc);
    EXPECT_EQ(h->digest().size(), c.digestSize);
    EXPECT_EQ(toHex(h->digest()), c.abc);
    // After a reset the object has to answer like a new one, in both forms of the digest.
    h->reset();
    EXPECT_EQ(h->hexDigest(), c.empty);
    EXPECT_EQ(toHex(h->digest()), c.empty);
  }
}

TEST(Hashing, ReadingNeverEndsTheMessage) {
  const auto data = randomBytes(500, 1);
  for (const auto &c : hasherCases()) {
    SCOPED_TRACE(c.name);
    auto whole = c.make();
    whole->update(data.data(), data.size());
    auto pieces = c.make();
    // The pieces are 1, 2, 0, 200 and 297 bytes, 500 together. The 200 bytes start at offset 3 and
    // end at 203, past even the largest block of 144, so reads fall both inside the first block
    // and after a full one.
    pieces->update(data.data(), 1);
    pieces->update(data.data() + 1, 2);
    pieces->update(data.data(), 0);
    // Two reads in a row must agree: the first may not alter what the second sees.
    EXPECT_EQ(pieces->hexDigest(), pieces->hexDigest());
    (void)pieces->digest();
    pieces->update(data.data() + 3, 200);
    (void)pieces->hexDigest();
    pieces->update(data.data() + 203, data.size() - 203);
    EXPECT_EQ(pieces->hexDigest(), whole->hexDigest());
    EXPECT_EQ(toHex(pieces->digest()), whole->hexDigest());
  }
}

TEST(Hashing, CRC32IsBigEndianCheckValue) {
  auto h = Tavik::HashCRC32::make();
  EXPECT_EQ(h->digest(), (Tavik::Blob{0, 0, 0, 0}));
  h->update("123456789", 9);
  // The four bytes stand with the most significant first, so they read in the same order as the
  // hexadecimal text.
  EXPECT_EQ(h->digest(), (Tavik::Blob{0xcb, 0xf4, 0x39, 0x26}));
  EXPECT_EQ(h->hexDigest(), "cbf43926");
}

TEST(Hashing, OneShotHelpers) {
  EXPECT_EQ(Tavik::HashCRC32::hash("123456789", 9), "cbf43926");
  EXPECT_EQ(Tavik::HashMD5::hash("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Tavik::HashSHA1::hash("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A null pointer is accepted together with length 0 and means the empty message.
  EXPECT_EQ(Tavik::HashSHA256::hash(nullptr, 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HashSHA3::hash("abc", 3, HashSHA3::Bits224),
            "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf");
  const std::string sha3_256 = HashSHA3::hash("abc", 3, HashSHA3::Bits256);
  // A bit count outside the four known ones is hashed as SHA3-256, whether it is too large or
  // zero.
  EXPECT_EQ(HashSHA3::hash("abc", 3, static_cast<HashSHA3::Bits>(1024)), sha3_256);
  EXPECT_EQ(HashSHA3::hash("abc", 3, static_cast<HashSHA3::Bits>(0)), sha3_256);
}

// An MD5 digest taken as a UUId is the UUId whose text is the hexadecimal
// digest with the dashes put in, at any length of message.
TEST(Hashing, MD5DigestAsUUId) {
  EXPECT_EQ(Tavik::HashMD5::uuidOf("abc", 3).uuidString(), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
  EXPECT_EQ(Tavik::HashMD5::uuidOf(nullptr, 0).uuidString(), "d41d8cd9-8f00-b204-e980-0998ecf8427e");
  std::string message;
  // MD5 padding adds one byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 + 1
  // + 8), while 56 need a second one. The sizes 63, 64 and 65 lie around the block boundary
  // itself.
  for (std::size_t size : {1, 55, 56, 63, 64, 65, 200}) {
    // The sizes ascend, so resize keeps the old text and fills the new part with one letter, for
    // example 54 times 'd' when going from 1 to 55, as 55 % 26 is 3.
    message.resize(size, char('a' + size % 26));
    auto h = Tavik::HashMD5::make();
    h->update(message.data(), message.size());
    std::string hex = h->hexDigest();
    // The positions count the dashes already put in, so they have to be used in ascending order.
    // In the bare digits the cuts lie at 8, 12, 16 and 20.
    for (std::size_t at : {8, 13, 18, 23})
      hex.insert(at, "-");
    EXPECT_EQ(h->digestUUId().uuidString(), hex) << size;
    EXPECT_EQ(Tavik::HashMD5::uuidOf(message.data(), message.size()), h->digestUUId()) << size;
  }
}

TEST(Hashing, SHA3OutsideTheFourBitCounts) {
  // The odd bit count is kept although the hashing itself runs as SHA3-256. So digestSize answers
  // 1000 / 8 = 125, while the text has 64 digits where digest expects 1000 / 4 = 250 and raises.
  auto h = HashSHA3::make(static_cast<HashSHA3::Bits>(1000));
  h->update("abc", 3);
  EXPECT_EQ(h->hexDigest(), HashSHA3::hash("abc", 3, HashSHA3::Bits256));
  EXPECT_EQ(h->digestSize(), 125u);
  // Pairs the text of the assertion expected to fail with the call that trips it.
  const std::vector<std::pair<std::string, std::function<void()>>> raising = {
      {"false", [&] { (void)h->name(); }},
      {"false", [&] { (void)h->blockSize(); }},
      {"hex.size() == static_cast<std::size_t>(_bits / 4)", [&] { (void)h->digest(); }},
  };
  for (const auto &[expression, call] : raising) {
    SCOPED_TRACE(expression);
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const Tavik::Error &e) {
      EXPECT_EQ(e.component, "Tavik.HashSHA3");
      EXPECT_EQ(e.domain, "GeneralErrors");
      EXPECT_EQ(e.code, 2);
      // rfind with position 0 tests for a prefix. The prefix and the tail are checked separately,
      // so what stands between them in the message is left open.
      EXPECT_EQ(e.message.rfind("src/Tavik/Tavik_HashSHA3:", 0), 0u) << e.message;
      const std::string tail = ": failed assertion " + expression;
      // Without this check a shorter message would make the subtraction below wrap around, and
      // substr would throw.
      ASSERT_GE(e.message.size(), tail.size());
      EXPECT_EQ(e.message.substr(e.message.size() - tail.size()), tail);
    }
  }
}

TEST(Digests, CallOperatorResetsFirst) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  SHA1 sha1;
  // Leftover input that the call operator has to discard; if it stayed, the known digest below
  // would not come out.
  sha1.add("junk", 4);
  EXPECT_EQ(sha1(text), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  EXPECT_EQ(sha1(text.data(), text.size()), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  // Reading the digest twice gives the same text, so getHash does not finish the message for good.
  EXPECT_EQ(sha1.getHash(), sha1.getHash());
  uint8_t raw[SHA1::HashBytes];
  sha1.getHash(raw);
  // The first and last of the 20 raw bytes match the ends of the text, 2f and 12, which fixes the
  // byte order.
  EXPECT_EQ(raw[0], 0x2f);
  EXPECT_EQ(raw[19], 0x12);
  sha1.add("!", 1); // the object still holds the message: this continues it
  EXPECT_EQ(sha1.getHash(), SHA1()(text + "!"));

  MD5 md5;
  md5.add("junk", 4);
  EXPECT_EQ(md5(text), "9e107d9d372bb6826bd81d3542a419d6");
  SHA256 sha256;
  sha256.add("junk", 4);
  EXPECT_EQ(sha256(text), "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
  CRC32 crc;
  crc.add("junk", 4);
  EXPECT_EQ(crc(text), "414fa339");
  SHA3 sha3(SHA3::Bits224);
  sha3.add("junk", 4);
  EXPECT_EQ(sha3(""), "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7");
  EXPECT_EQ(sha3.getHashBytes().size(), 28u);
  // Two hexadecimal digits for each of the 28 bytes.
  EXPECT_EQ(sha3.getHash().size(), 56u);
}

TEST(Digests, KernelsAgree) {
  if (!Tavik::DigestKernels::shaExtensions()) {
    GTEST_SKIP() << "no SHA extensions on this CPU: only the portable kernels run";
  }
  for (std::size_t blocks : {1u, 2u, 7u, 64u}) {
    // Kernels take whole 64-byte blocks without padding, so the length is a multiple of 64. The
    // block count doubles as the seed.
    const auto data = randomBytes(64 * blocks, static_cast<unsigned>(blocks));
    uint32_t portable1[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    uint32_t fast1[5];
    // The kernels update the state in place, so the copy has to be taken before the portable one
    // runs.
    std::copy(portable1, portable1 + 5, fast1);
    Tavik::DigestKernels::sha1Portable(portable1, data.data(), blocks);
    Tavik::DigestKernels::sha1Accelerated(fast1, data.data(), blocks);
    EXPECT_TRUE(std::equal(portable1, portable1 + 5, fast1)) << blocks;

    // Any start state will do, since a kernel mixes blocks into the state it is given. The word
    // with all bits set makes additions wrap around.
    uint32_t portable256[8] = {1, 2, 3, 4, 5, 6, 7, 0xffffffff};
    uint32_t fast256[8];
    std::copy(portable256, portable256 + 8, fast256);
    Tavik::DigestKernels::sha256Portable(portable256, data.data(), blocks);
    Tavik::DigestKernels::sha256Accelerated(fast256, data.data(), blocks);
    EXPECT_TRUE(std::equal(portable256, portable256 + 8, fast256)) << blocks;
  }
}

TEST(Digests, SHA3KernelsAgree) {
  using namespace Tavik::SHA3Kernels;
  if (!hasBMI() && !hasAVX512()) {
    GTEST_SKIP() << "neither BMI nor AVX-512VL on this CPU: only the portable kernel runs";
  }
  // Room for the longest run at the largest rate, 19 blocks of 144 bytes, plus the offsets up to
  // 7.
  const auto data = randomBytes(144 * 19 + 8, 33);
  std::mt19937_64 gen(34);
  // Every rate, one block and runs of blocks, from a state with every lane
  // set, and at every alignment of the input.
  for (std::size_t rate : {144u, 136u, 104u, 72u}) {
    for (std::size_t blocks : {1u, 2u, 19u}) {
      for (std::size_t offset = 0; offset < 8; ++offset) {
        // The SHA-3 state is 25 lanes of 64 bits. A new one is drawn for each combination of rate,
        // run and offset, and the three kernels get their own copies because they change it in
        // place.
        uint64_t start[25];
        for (auto &lane : start) {
          lane = gen();
        }
        uint64_t expected[25], viaBMI[25], viaAVX512[25];
        std::copy(start, start + 25, expected);
        std::copy(start, start + 25, viaBMI);
        std::copy(start, start + 25, viaAVX512);
        portable(expected, data.data() + offset, blocks, rate);
        bmi(viaBMI, data.data() + offset, blocks, rate);
        avx512(viaAVX512, data.data() + offset, blocks, rate);
        EXPECT_TRUE(std::equal(expected, expected + 25, viaBMI)) << rate << " " << blocks << " " << offset;
        EXPECT_TRUE(std::equal(expected, expected + 25, viaAVX512)) << rate << " " << blocks << " " << offset;
      }
    }
  }
}

TEST(Digests, CRC32KernelsAgree) {
  if (!Tavik::CRC32Kernels::accelerated()) {
    GTEST_SKIP() << "no carry-less multiply on this CPU: only the portable kernel runs";
  }
  // Covers the long run of 4096 bytes from the start; the short checks reach no further than 15 +
  // 300 = 315.
  const auto data = randomBytes(4096 + 64, 32);
  // Every length up to a few folds, at every alignment, and a long run.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t size = 0; size <= 300; ++size) {
      const uint8_t *p = data.data() + offset;
      // ASSERT ends the test at the first mismatch, as 16 offsets times 301 lengths could
      // otherwise report thousands. Length 0 is included and must agree too.
      ASSERT_EQ(Tavik::CRC32Kernels::best(0, p, size), Tavik::CRC32Kernels::portable(0, p, size))
          << offset << " " << size;
    }
  }
  // Starts from a checksum other than 0, as when a message is continued, which the loop above
  // leaves out.
  EXPECT_EQ(Tavik::CRC32Kernels::best(0x12345678, data.data(), 4096),
            Tavik::CRC32Kernels::portable(0x12345678, data.data(), 4096));
}

} // namespace test_hash
