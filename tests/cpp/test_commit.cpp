/*
 * Checks how commits get their ids, how they are built and how the types around them behave. An id
 * is a digest of the commit's serialized blob, so the helper layout rebuilds that blob by hand,
 * and tests compare CommitId of those bytes with what Commit::commitId and the factories give
 * through the codec. Two fixed hex ids pin the format independently of both. The remaining tests
 * cover the plain records, id parsing and ordering, the lookup table for digests, and the exact
 * text and codes of the errors.
 */
#include "Tavik_BlobId.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabasingErrors.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_CommitType.h"
#include "Tavik_Definitions.h"
#include "Tavik_Path.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TimeHelper.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueScalar.h"

#include "sqlite_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace test_commit {

using namespace Tavik;
using SQLiteTest::expectError;

namespace {

// Gives an id that is easy to tell apart in a failure: filled(0xAB) prints as "ab" twenty times.
// It is not the digest of any commit built here.
CommitId filled(uint8_t byte) {
  CommitId::Bytes bytes;
  bytes.fill(byte);
  return CommitId(bytes);
}

// The header gets the Invalid id because commitId computes the id from the other fields and the
// opcodes, so a caller needs no id beforehand.
std::shared_ptr<CommitData> data(const CommitId &parent, double timestamp, const std::string &label,
                                 CommitType type, const CommitId &target, Blob opcodes) {
  return CommitData::make(CommitHeader::make(CommitId::Invalid(), parent, timestamp, label, type, target),
                          std::move(opcodes));
}

// The StreamBinary commit blob, laid out byte by byte.
Blob layout(const CommitId &parent, double timestamp, const std::string &label, CommitType type,
            const CommitId &target, const Blob &opcodes) {
  Blob blob;
  auto put = [&](const void *p, size_t n) { blob.append(static_cast<const uint8_t *>(p), n); };
  // Writes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 and then six
  // zero bytes.
  auto u64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      blob.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  };
  put(parent.bytes().data(), 20);
  uint64_t bits;
  // Copies the bit pattern of the double instead of converting its value, so 1700000000.123 keeps
  // its fraction and the slightest change of timestamp changes the blob.
  std::memcpy(&bits, &timestamp, 8);
  u64(bits);
  // Stops at the first NUL instead of using label.size(), so that "label\0tail" is written with
  // length 5 and the bytes of "label" only.
  const size_t length = std::strlen(label.c_str());
  u64(length);
  put(label.data(), length);
  blob.push_back(static_cast<uint8_t>(type));
  put(target.bytes().data(), 20);
  // The length is written even when there are no opcodes, so such a blob still ends with eight
  // bytes of zero.
  u64(opcodes.size());
  put(opcodes.data(), opcodes.size());
  return blob;
}

} // namespace

// The expected ids are literals, so a change made to both the codec and layout would still be
// caught here. If one of these stops matching, ids already stored would no longer be reproduced
// from their data.
TEST(CommitId, KnownIdsOfCommitBlobs) {
  auto codec = StreamBinaryCodec::Instance();
  auto mutations =
      data(CommitId::Invalid(), 1700000000.123, "L", CommitType::Mutations, CommitId::Invalid(), Blob());
  EXPECT_EQ(Commit::commitId(mutations, codec).hexString(), "bca0652df9219bd27ef019e3de7e9657fb1e2113");
  auto disable = data(CommitId::Invalid(), 1700000000.123, "L", CommitType::Disable, filled(0xAB), Blob());
  EXPECT_EQ(Commit::commitId(disable, codec).hexString(), "902fad86779103eab63b5528e8685082a417f736");
  Blob blob = layout(CommitId::Invalid(), 1700000000.123, "L", CommitType::Disable, filled(0xAB), Blob());
  // 20 bytes of parent, 8 of timestamp, 8 of label length, 1 of label, 1 of type, 20 of target and
  // 8 of opcode length make 66.
  EXPECT_EQ(blob.size(), 66u);
  EXPECT_EQ(CommitId(blob), Commit::commitId(disable, codec));
}

TEST(CommitId, IdFollowsEveryFieldAndTheCodec) {
  auto codec = StreamBinaryCodec::Instance();
  const CommitId parent = filled(0x11), target = filled(0x22);
  const Blob opcodes = {1, 2, 3, 0, 5};
  auto base = data(parent, 1700000001.5, "label", CommitType::Merge, target, opcodes);
  const CommitId id = Commit::commitId(base, codec);
  EXPECT_EQ(id, CommitId(layout(parent, 1700000001.5, "label", CommitType::Merge, target, opcodes)));

  // The header's own id is not part of the blob.
  auto named = CommitData::make(
      CommitHeader::make(id, parent, 1700000001.5, "label", CommitType::Merge, target), opcodes);
  EXPECT_EQ(Commit::commitId(named, codec), id);

  // Flips the lowest bit of the last opcode byte, 5 to 4, so the length stays the same and only
  // the content differs.
  Blob otherOpcodes = opcodes;
  otherOpcodes[4] ^= 1;
  // Each entry departs from base in exactly one field, and by as little as possible where that can
  // be done: nextafter moves the timestamp to the adjacent double, and "labem" differs by one
  // letter. A new field in the blob needs an entry here.
  const std::vector<std::shared_ptr<CommitData>> changed = {
      data(filled(0x12), 1700000001.5, "label", CommitType::Merge, target, opcodes),
      data(parent, std::nextafter(1700000001.5, 2e9), "label", CommitType::Merge, target, opcodes),
      data(parent, 1700000001.5, "labem", CommitType::Merge, target, opcodes),
      data(parent, 1700000001.5, "label", CommitType::Enable, target, opcodes),
      data(parent, 1700000001.5, "label", CommitType::Merge, filled(0x23), opcodes),
      data(parent, 1700000001.5, "label", CommitType::Merge, target, otherOpcodes),
  };
  // Starting from the base id and expecting seven ids for six variants shows that the variants
  // differ from each other as well as from base.
  std::unordered_set<CommitId> ids{id};
  for (const auto &c : changed) {
    ids.insert(Commit::commitId(c, codec));
  }
  EXPECT_EQ(ids.size(), changed.size() + 1);

  // A label counts up to its first NUL, like the codec's strings.
  auto cut = data(parent, 1700000001.5, std::string("label\0tail", 10), CommitType::Merge, target, opcodes);
  EXPECT_EQ(Commit::commitId(cut, codec), id);
  // Another codec, another id.
  EXPECT_NE(Commit::commitId(base, Codec::check("StreamTokenBinary")), id);
}

TEST(Commit, DecisionFactories) {
  auto codec = StreamBinaryCodec::Instance();
  const CommitId parent = filled(0x01), target = filled(0x02);
  struct Case {
    // The three decision factories share one signature, so a function pointer lets the same checks
    // run for each of them.
    std::shared_ptr<Commit> (*factory)(const CommitId &, const std::string &, const CommitId &,
                                       const std::shared_ptr<StreamCodecInstancing> &);
    CommitType type;
  };
  for (const auto &c :
       {Case{Commit::makeDisable, CommitType::Disable}, Case{Commit::makeEnable, CommitType::Enable},
        Case{Commit::makeMerge, CommitType::Merge}}) {
    // The factory reads the clock itself, so its timestamp can only be bracketed by readings taken
    // before and after the call.
    const double before = TimeHelper::now();
    auto commit = c.factory(parent, "undo", target, codec);
    const double after = TimeHelper::now();
    const auto &header = *commit->header();
    // A decision acts on a target commit and carries no opcodes, hence the null program.
    EXPECT_EQ(commit->program(), nullptr);
    EXPECT_EQ(header.commitType(), c.type);
    EXPECT_EQ(header.parentCommitId(), parent);
    EXPECT_EQ(header.targetCommitId(), target);
    EXPECT_EQ(header.label(), "undo");
    EXPECT_GE(header.timestamp(), before);
    EXPECT_LE(header.timestamp(), after);
    // Whole milliseconds.
    EXPECT_EQ(std::round(header.timestamp() * 1000) / 1000, header.timestamp());
    // The stored form (empty data) recomputes to the same id, and its blob
    // ends with the eight zero bytes of an empty opcode blob.
    Blob blob = layout(parent, header.timestamp(), "undo", c.type, target, Blob());
    EXPECT_EQ(Blob(blob.end() - 8, blob.end()), Blob(8, 0));
    EXPECT_EQ(header.commitId(), CommitId(blob));
    // Here the header already holds its id, and recomputing must give that same id; this is how a
    // stored commit can be checked against its data.
    EXPECT_EQ(Commit::commitId(CommitData::make(commit->header(), Blob()), codec), header.commitId());
  }
}

TEST(Commit, MutationsFactory) {
  auto codec = StreamBinaryCodec::Instance();
  const ValueOpcodeKey key(UUId::parse("11111111-1111-4111-8111-111111111111"),
                           UUId::parse("22222222-2222-4222-8222-222222222222"),
                           UUId::parse("33333333-3333-4333-8333-333333333333"));
  // Two of the opcodes contain freshly created UUIDs, so the encoded bytes and the id differ from
  // run to run. That is why the checks below compare against a second encoding rather than a
  // literal.
  const ValueOpcodes list = {
      ValueOpcodeXArrayInsert::make(key, Path::makeField("xa"), UUId(), UUId::create()),
      ValueOpcodeDocumentUpdate::make(key, Path::makeField("f"), ValueInt32::make(4)),
      ValueOpcodeXArrayRemove::make(key, Path::makeField("xa"), UUId::create())};
  auto program = ValueProgram::make(list);
  const CommitId parent = filled(0x5a);
  Blob opcodes = {1, 2, 3}; // replaced, not appended to
  const double before = TimeHelper::now();
  auto commit = Commit::makeMutations(parent, "edit", program, codec, opcodes);
  const auto &header = *commit->header();
  // Compares pointers: the commit holds the very program it was given, not an equal copy.
  EXPECT_EQ(commit->program(), program);
  EXPECT_EQ(opcodes, ValueOpcodeEncoder::encode(program->allOpcodes(), codec));
  // Decoding and encoding again must give the same bytes, otherwise a commit rebuilt from its
  // decoded opcodes would get another id.
  EXPECT_EQ(
      ValueOpcodeEncoder::encode(ValueOpcodeDecoder::decode(opcodes, codec, Definitions::make()), codec),
      opcodes);
  EXPECT_EQ(header.commitType(), CommitType::Mutations);
  EXPECT_EQ(header.parentCommitId(), parent);
  // Only decisions name a target; a mutations commit stores Invalid there, and those 20 bytes
  // still take part in the digest.
  EXPECT_EQ(header.targetCommitId(), CommitId::Invalid());
  EXPECT_GE(header.timestamp(), before);
  EXPECT_EQ(header.commitId(), CommitId(layout(parent, header.timestamp(), "edit", CommitType::Mutations,
                                               CommitId::Invalid(), opcodes)));
  EXPECT_EQ(Commit::commitId(CommitData::make(commit->header(), opcodes), codec), header.commitId());
  // The header is untouched, so a mismatch here can come only from the opcode bytes.
  Blob changed = opcodes;
  changed.back() ^= 1;
  EXPECT_NE(Commit::commitId(CommitData::make(commit->header(), changed), codec), header.commitId());

  // An empty program is an empty opcode list; a missing one is refused and
  // leaves the out-argument alone.
  auto empty = Commit::makeMutations(parent, "", ValueProgram::make(), codec, opcodes);
  // An empty program still encodes to eight zero bytes, so its blob holds the length 8 followed by
  // those bytes, whereas a decision's blob holds the length 0 and nothing after it.
  EXPECT_EQ(opcodes, Blob(8, 0));
  EXPECT_EQ(empty->header()->commitId(),
            CommitId(layout(parent, empty->header()->timestamp(), "", CommitType::Mutations,
                            CommitId::Invalid(), Blob(8, 0))));
  expectError([&] { Commit::makeMutations(parent, "", nullptr, codec, opcodes); },
              {"Tavik.Commit", "ContainerErrors", 0, "Unexpected null value [makeMutations]."});
  EXPECT_EQ(opcodes, Blob(8, 0));
}

TEST(Commit, Records) {
  // The id filled(1) is not the digest of these fields. The plain make functions keep the id they
  // are handed, unlike the factories, which compute it.
  auto header =
      CommitHeader::make(filled(1), filled(2), 3.5, "l", CommitType::Mutations, CommitId::Invalid());
  auto action = CommitEvalAction::make(true, header, nullptr);
  EXPECT_TRUE(action->enabled());
  EXPECT_EQ(action->header(), header);
  auto commitData = CommitData::make(header, Blob{9});
  auto sync = CommitSyncData::make("StreamBinary", std::string(40, 'a'), {commitData});
  EXPECT_EQ(sync->codecName(), "StreamBinary");
  EXPECT_EQ(sync->definitionsHexDigest(), std::string(40, 'a'));
  ASSERT_EQ(sync->commitDatas().size(), 1u);
  EXPECT_EQ(sync->commitDatas()[0]->data(), Blob{9});
  auto commit = Commit::make(header, nullptr);
  EXPECT_EQ(commit->header()->commitId(), filled(1));

  EXPECT_EQ(StringHelper::str(CommitType::Mutations), "Mutations");
  EXPECT_EQ(StringHelper::str(CommitType::Disable), "Disable");
  EXPECT_EQ(StringHelper::str(CommitType::Enable), "Enable");
  EXPECT_EQ(StringHelper::str(CommitType::Merge), "Merge");
  EXPECT_EQ(StringHelper::str(static_cast<CommitType>(4)), "???");
  EXPECT_EQ(StringHelper::str(static_cast<CommitType>(256)), "???");
  EXPECT_EQ(StringHelper::str(static_cast<CommitType>(-1)), "???");
}

TEST(CommitId, ParseErrorsAndOrder) {
  // Seven good digits, the bad one at index 7, then 32 more: the length is a correct 40, so
  // parsing gets past the size check and reports the character.
  const std::string bad = std::string(7, 'a') + "g" + std::string(32, 'a');
  expectError(
      [&] { CommitId::parse(std::string(39, 'a')); },
      {"Tavik.CommitId", "CommitIdErrors", 0, "expected size 40, got 39 for " + std::string(39, 'a') + "."});
  expectError([&] { CommitId::parse(bad); },
              {"Tavik.CommitId", "CommitIdErrors", 1, "the character g at index 7 is not an hexa digit."});
  std::string high = std::string(40, '0');
  // A byte above 0x7f is negative where char is signed, so it must be refused as a digit without
  // being used as a negative index. The message carries the raw byte.
  high[20] = '\xc3';
  expectError([&] { CommitId::parse(high); }, {"Tavik.CommitId", "CommitIdErrors", 1,
                                               "the character \xc3 at index 20 is not an hexa digit."});
  EXPECT_FALSE(CommitId::tryParse(bad).has_value());
  // The hash is pinned to a literal, and std::hash must agree with the member function so that
  // both give the same value for an id.
  EXPECT_EQ(CommitId::Invalid().hash(), 0x40b4df4b522c8512ULL);
  EXPECT_EQ(std::hash<CommitId>()(CommitId::Invalid()), 0x40b4df4b522c8512ULL);
  // Bytes are ordered as unsigned: 0x7f is 127 and 0x80 is 128. Compared as signed chars, 0x80
  // would be -128 and sort first.
  CommitId::Bytes low{}, top{};
  low[0] = 0x7f;
  top[0] = 0x80;
  EXPECT_LT(CommitId(low), CommitId(top));
  // A greater id answers 2 here, so callers should not expect exactly 1.
  EXPECT_EQ(CommitId(top).compare(CommitId(low)), 2);
}

// The quiet parse takes exactly the text hexString writes, with the bytes the
// full parse gives; the flat table finds what it holds, also among ids that
// share their first bytes, and keeps the first number of a repeated id.
TEST(CommitId, LowercaseParseAndFlatTable) {
  const std::string digits = "0123456789abcdef0123456789abcdef01234567";
  // Index 10 holds 'a', so only the case changes and the value of the digit stays the same.
  std::string upper = digits;
  upper[10] = 'A';
  // The last text has the right length, 20 digits, a NUL and 19 zeros, so it is the NUL itself
  // that must be refused. The explicit size 21 is needed to keep that NUL in the string.
  const struct {
    std::string text;
    bool taken;
  } cases[] = {{digits, true},
               {upper, false},
               {digits.substr(0, 39), false},
               {digits + "0", false},
               {std::string(39, '0') + "g", false},
               {std::string("0123456789abcdef0123\0", 21) + std::string(19, '0'), false}};
  for (const auto &c : cases) {
    DigestIdHelper::Bytes bytes{};
    EXPECT_EQ(DigestIdHelper::parseLowercase(c.text, bytes), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(CommitId(bytes), CommitId::parse(c.text));
      EXPECT_EQ(CommitId(bytes).hexString(), c.text);
    }
  }

  std::vector<CommitId::Bytes> ids;
  // Going past 255 needs two bytes: 299 is stored as 1 in bytes[18] and 43 in bytes[19]. The first
  // 18 bytes are the same in all ids, so a table that looked only at the leading bytes would
  // confuse them.
  for (int i = 0; i < 300; ++i) {
    CommitId::Bytes bytes{};
    bytes[19] = static_cast<uint8_t>(i);
    bytes[18] = static_cast<uint8_t>(i >> 8);
    ids.push_back(bytes);
  }
  DigestIdHelper::Table table(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(table.insert(ids[i], i));
  }
  // A repeated id is reported with false, and the loop below then expects 5, not 99, for it.
  EXPECT_FALSE(table.insert(ids[5], 99));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(table.find(ids[i]), i);
  }
  CommitId::Bytes absent{};
  // The table already holds as many ids as it was sized for, and a search for an id it lacks must
  // still end and give None.
  absent[0] = 1;
  EXPECT_EQ(table.find(absent), DigestIdHelper::Table::None);
}

TEST(CommitErrors, Catalogue) {
  const CommitId a = filled(0xaa), b = filled(0xbb);
  const std::string ha = a.hexString(), hb = b.hexString();
  struct Case {
    Error error;
    std::string domain;
    int64_t code;
    std::string message;
  };
  // The component "C" is passed through unchanged. In corruptedCommitData the id that was found
  // comes first and the expected one second, the reverse of their order in the message.
  const std::vector<Case> cases = {
      {CommitErrors::missingCommit("C", a), "CommitErrors", 0, "Missing commit " + ha + "."},
      {CommitErrors::missingCommitHeader("C", a), "CommitErrors", 1, "Missing header for commit " + ha + "."},
      {CommitErrors::missingCommitData("C", a), "CommitErrors", 2, "Missing data for commit " + ha + "."},
      {CommitErrors::corruptedCommitData("C", a, b), "CommitErrors", 3,
       "Corrupted Commit data, expect " + hb + ", got " + ha + "."},
      {CommitErrors::notMergeableCommits("C", a, b), "CommitErrors", 2,
       "commit " + ha + " and " + hb + " is not mergeable (one is the ancestor of the other)."},
      {CommitErrors::notAHead("C", a), "CommitErrors", 11, ha + " is not a head."},
      {CommitErrors::missingBlob("C", BlobId::parse(hb)), "CommitErrors", 20, "Missing blob " + hb + "."},
      {CommitErrors::notDefinitions("C"), "CommitErrors", 30,
       "The Definitions used by the state is not the Database Definitions."},
      {CommitDatabasingErrors::isClosed("C"), "CommitDatabasingErrors", 0,
       "The connection to the server is closed."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.component, "C");
    EXPECT_EQ(c.error.domain, c.domain);
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
}

} // namespace test_commit
