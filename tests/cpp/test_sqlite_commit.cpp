// The blob table, blob streams, commit table and SQLite commit backend, on
// database files in temporary folders read back by the sqlite3 command-line
// tool in its own process.
#include "Tavik_Attachment.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitState.h"
#include "Tavik_CommitStore.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteCallHold.h"
#include "Tavik_SQLiteCallLock.h"
#include "Tavik_SQLitePassTimer.h"
#include "Tavik_SQLitePassWatch.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueProgram.h"

#include "sqlite_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace test_sqlite_commit {

using namespace Tavik;
using SQLiteTest::expectError;
using SQLiteTest::sqlite3;
using SQLiteTest::TempDir;
using SQLiteTest::thrown;

const std::string BlobComponent = "Tavik.SQLiteTableBlob ";
const std::string BlobDomain = "SQLiteBlobErrors";
const std::string BackendComponent = "Tavik.CommitDatabaseSQLite";

Blob bytes(const std::string &text) {
  return Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

const BlobLayout UChar1 = BlobLayout::parse("uchar-1");

// A new commit database file in a fresh folder; the row size is restored after each test.
class SQLiteCommitTest : public ::testing::Test {
protected:
  void SetUp() override { db = CommitDatabaseSQLite::create(file, "tests"); }
  void TearDown() override { SQLiteTableBlob::setRowSizeForTesting(0); }

  std::string rows(const std::string &sql) const { return sqlite3(file, sql); }

  TempDir dir;
  std::filesystem::path file = dir / "commits.db";
  std::shared_ptr<CommitDatabaseSQLite> db;
};

namespace {

std::shared_ptr<CommitData> mutations(const CommitId &parent, const std::string &label) {
  Blob opcodes;
  auto commit =
      Commit::makeMutations(parent, label, ValueProgram::make(), StreamBinaryCodec::Instance(), opcodes);
  return CommitData::make(commit->header(), opcodes);
}

std::shared_ptr<CommitData> decision(CommitType type, const CommitId &parent, const CommitId &target) {
  auto codec = StreamBinaryCodec::Instance();
  std::shared_ptr<Commit> commit =
      type == CommitType::Disable  ? Commit::makeDisable(parent, "d", target, codec)
      : type == CommitType::Enable ? Commit::makeEnable(parent, "e", target, codec)
                                   : Commit::makeMerge(parent, "m", target, codec);
  return CommitData::make(commit->header(), Blob());
}

} // namespace

TEST_F(SQLiteCommitTest, TheFileHoldsTheThreeTablesAsCreated) {
  EXPECT_EQ(rows(".tables"), "kq_blob      kq_commit    kq_metadata\n");
  EXPECT_EQ(
      rows("SELECT sql FROM sqlite_master WHERE name IN ('kq_blob', 'kq_commit') ORDER BY name"),
      "CREATE TABLE kq_blob (identifier TEXT, layout TEXT, size INTEGER DEFAULT 0, chunked INTEGER DEFAULT "
      "0, "
      "start INTEGER DEFAULT 0, end INTEGER DEFAULT 0, frozen INTEGER DEFAULT 1, stream INTEGER DEFAULT 0, "
      "data BLOB, PRIMARY KEY(identifier, start)) STRICT\n"
      "CREATE TABLE kq_commit (commit_id TEXT PRIMARY KEY, parent_id TEXT, timestamp REAL, label TEXT, type "
      "INTEGER, target_id TEXT, data BLOB) STRICT\n");
  EXPECT_EQ(rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_TRUE(CommitDatabaseSQLite::isCompatible(file));
  EXPECT_EQ(db->codecName(), "StreamBinary");
  EXPECT_EQ(db->documentation(), "tests");
  EXPECT_TRUE(db->commitIds().empty());
  EXPECT_FALSE(db->firstCommitId());
  auto memory = CommitDatabaseSQLite::createInMemory();
  EXPECT_EQ(memory->path(), "InMemory");
  EXPECT_EQ(memory->documentation(), "In Memory");
}

TEST_F(SQLiteCommitTest, ABlobIsOneRowUnderItsId) {
  const BlobId id = BlobId::parse("2651856eea04db7d4823d1914b1ad78618d13417");
  EXPECT_TRUE(db->createBlob(id, UChar1, bytes("abc")));
  EXPECT_FALSE(db->createBlob(id, UChar1, bytes("abc")));
  const BlobId empty(UChar1, Blob());
  EXPECT_TRUE(db->createBlob(empty, UChar1, Blob()));
  EXPECT_EQ(
      rows("SELECT identifier, layout, size, chunked, start, end, frozen, stream, hex(data) FROM kq_blob "
           "ORDER BY rowid"),
      id.hexString() + "|uchar-1|3|0|0|2|1|0|616263\n" + empty.hexString() + "|uchar-1|0|0|0|0|1|0|\n");
  EXPECT_EQ(db->blob(id), bytes("abc"));
  ASSERT_TRUE(db->blob(empty));
  EXPECT_TRUE(db->blob(empty)->empty());
  EXPECT_FALSE(db->blob(BlobId(UChar1, bytes("x"))));
  EXPECT_EQ(db->blobIds(), (std::set<BlobId>{id, empty}));
  auto statistics = db->blobStatistics();
  EXPECT_EQ(statistics->count(), 2u);
  EXPECT_EQ(statistics->totalSize(), 3u);
  auto info = db->blobInfo(id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size(), 3u);
  EXPECT_FALSE(info->chunked());
  uint8_t read[3];
  db->blobRead(info->rowId(), read, 3);
  EXPECT_EQ(Blob(read, 3), bytes("abc"));
  EXPECT_EQ(db->unknownBlobIds({id, BlobId::Invalid()}), std::set<BlobId>{BlobId::Invalid()});
  EXPECT_EQ(db->blobDatas({id, empty}).front()->blobId(), empty);
}

TEST_F(SQLiteCommitTest, AStreamIsRenamedInPlaceWhenItCloses) {
  const UUId streamId = db->blobStreamCreate(UChar1, 3);
  EXPECT_EQ(rows("SELECT rowid, identifier, frozen, stream FROM kq_blob"),
            "1|sid-" + streamId.uuidString() + "|0|1\n");
  db->blobStreamWrite(streamId, "abc", 3, 0); // one piece: the row of the blob already
  const BlobId id(UChar1, bytes("abc"));
  EXPECT_TRUE(db->blobIds().empty());
  db->blobStreamClose(streamId, id);
  EXPECT_EQ(rows("SELECT rowid, identifier, frozen, stream, hex(data) FROM kq_blob"),
            "1|" + id.hexString() + "|1|0|616263\n");
  expectError([&] { db->blobStreamWrite(streamId, "a", 1, 0); },
              {BlobComponent, BlobDomain, 31,
               "invalid offset 0 for blob " + streamId.curlyBracedGuidString() + " [streamWrite]."});
}

// A zero blob takes no room before its bytes are written: it is one empty
// row, each write that reaches bytes no row holds adds a row of just those
// bytes, and the freeze joins them into the rows a blob written whole has. A
// local caller writes it at any offset and freezes it with its zero fill;
// rows that are not the bytes of its id are refused and removed at freeze.
TEST_F(SQLiteCommitTest, AZeroBlobsBytesArePiecesUntilItIsFrozen) {
  SQLiteTableBlob::setRowSizeForTesting(10);
  const Blob whole = bytes("abcdefghijklm");
  const BlobId id(UChar1, whole);
  ASSERT_TRUE(db->createZeroBlob(id, UChar1, whole.size()));
  EXPECT_EQ(rows("SELECT rowid, start, end, length(data) FROM kq_blob ORDER BY start"), "1|0|0|0\n");
  for (uint64_t offset = 0; offset < whole.size(); offset += 3) {
    const uint64_t n = std::min<uint64_t>(3, whole.size() - offset);
    db->writeBlob(id, whole.data() + offset, n, offset);
  }
  EXPECT_EQ(rows("SELECT start, end, length(data) FROM kq_blob ORDER BY start"),
            "0|2|3\n3|5|3\n6|8|3\n9|11|3\n12|12|1\n");
  EXPECT_TRUE(db->freezeBlob(id));
  EXPECT_EQ(
      rows("SELECT identifier, start, end, chunked, frozen, stream, hex(data) FROM kq_blob ORDER BY start"),
      id.hexString() + "|0|9|1|1|0|6162636465666768696A\n" + id.hexString() + "|10|12|1|1|0|6B6C6D\n");
  // Bytes never written are zeros: the id of zeros freezes what was never
  // written, and out of order is as good as in order.
  const BlobId zeros(UChar1, Blob(4, 0));
  ASSERT_TRUE(db->createZeroBlob(zeros, UChar1, 4));
  EXPECT_TRUE(db->freezeBlob(zeros));
  EXPECT_EQ(db->blob(zeros), Blob(4, 0));
  Blob gapped(16, 0);
  std::copy_n("ab", 2, gapped.begin());
  std::copy_n("yz", 2, gapped.begin() + 14);
  const BlobId gappedId(UChar1, gapped);
  ASSERT_TRUE(db->createZeroBlob(gappedId, UChar1, gapped.size()));
  db->writeBlob(gappedId, "yz", 2, 14);
  db->writeBlob(gappedId, "ab", 2, 0);
  EXPECT_TRUE(db->freezeBlob(gappedId));
  Blob back(gapped.size());
  db->readBlob(gappedId, back.data(), back.size(), 0);
  EXPECT_EQ(back, gapped);

  SQLiteTableBlob::setRowSizeForTesting(0);
  const BlobId huge(UChar1, bytes("not three gigabytes"));
  ASSERT_TRUE(db->createZeroBlob(huge, UChar1, uint64_t(3) << 30));
  EXPECT_LT(std::filesystem::file_size(file), uint64_t(1) << 20);
  db->writeBlob(huge, "not", 3, 0);
  db->writeBlob(huge, "end", 3, (uint64_t(3) << 30) - 3);
  EXPECT_LT(std::filesystem::file_size(file), uint64_t(1) << 20);
  const BlobId small(UChar1, bytes("ab"));
  ASSERT_TRUE(db->createZeroBlob(small, UChar1, 2));
  db->writeBlob(small, "a", 1, 0);
  expectError(
      [&] { db->writeBlob(small, "b", 1, 2); },
      {BlobComponent, BlobDomain, 31, "invalid offset 2 for blob " + small.hexString() + " [write]."});
  for (const char *written : {"a", "ax"}) {
    SCOPED_TRACE(written);
    db->createZeroBlob(small, UChar1, 2); // made above, then again once refused
    db->writeBlob(small, written, std::strlen(written), 0);
    Blob stored(2, 0);
    std::copy_n(written, std::strlen(written), stored.begin());
    expectError([&] { db->freezeBlob(small); },
                {BlobComponent, BlobDomain, 12,
                 "the blob id " + small.hexString() + " is not the id " + BlobId(UChar1, stored).hexString() +
                     " of the stored bytes [freeze]."});
    EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier='" + small.hexString() + "'"), "0\n");
  }
}

// A server's peer writes bytes in order: a piece that starts past those
// written is refused, whatever the row has room for, and writes nothing; a
// piece written again is taken, and the close then proves the id from the
// rows.
TEST_F(SQLiteCommitTest, APeersBlobBytesAreWrittenInOrder) {
  db->servePeer();
  SQLiteTableBlob::setRowSizeForTesting(10);
  const Blob whole = bytes("abcdefghijklmnopqrstuvw");
  const BlobId id(UChar1, whole);
  struct Gap {
    std::string name;
    std::function<void(uint64_t offset)> write;
    std::string text;
    std::string operation;
  };
  const UUId streamId = db->blobStreamCreate(UChar1, whole.size());
  ASSERT_TRUE(db->createZeroBlob(id, UChar1, whole.size()));
  const std::vector<Gap> table = {
      {"stream", [&](uint64_t offset) { db->blobStreamWrite(streamId, whole.data() + offset, 1, offset); },
       streamId.curlyBracedGuidString(), "streamWrite"},
      {"zero blob", [&](uint64_t offset) { db->writeBlob(id, whole.data() + offset, 1, offset); },
       id.hexString(), "write"},
  };
  for (const Gap &gap : table) {
    SCOPED_TRACE(gap.name);
    for (uint64_t offset = 0; offset < 12; ++offset) {
      gap.write(offset); // in order, across the first row's end
    }
    for (uint64_t offset : {uint64_t(13), uint64_t(20)}) {
      expectError([&] { gap.write(offset); },
                  {BlobComponent, BlobDomain, 32,
                   "invalid offset " + std::to_string(offset) + " for blob " + gap.text +
                       ": its bytes are written in order and it holds 12 [" + gap.operation + "]."});
    }
    gap.write(4); // written again
    for (uint64_t offset = 12; offset < whole.size(); ++offset) {
      gap.write(offset);
    }
  }
  EXPECT_EQ(rows("SELECT sum(length(data)) FROM kq_blob"), std::to_string(2 * whole.size()) + "\n");
  db->blobStreamClose(streamId, id); // the zero blob of that id is not frozen yet: it is replaced
  Blob back(whole.size());
  db->readBlob(id, back.data(), back.size(), 0);
  EXPECT_EQ(back, whole);
  EXPECT_TRUE(db->freezeBlob(id)); // frozen already
}

// A stream's announced size is no room taken: its rows start empty, each one
// small record whatever the size, so that a terabyte announced grows the file
// by about what a kilobyte does. Rows grow only as far as pieces are written.
TEST_F(SQLiteCommitTest, AStreamsAnnouncedSizeIsNotReservedUpFront) {
  struct Announced {
    uint64_t size;
    std::string rows;
  };
  const std::vector<Announced> table = {
      {0, "1"}, {1000, "1"}, {uint64_t(3) << 30, "1"}, {uint64_t(1000000000000), "1"}};
  std::vector<uint64_t> growth;
  for (const Announced &row : table) {
    SCOPED_TRACE(row.size);
    const uint64_t before = std::filesystem::file_size(file);
    db->beginTransaction(DatabaseTransactionMode::Deferred);
    const UUId streamId = db->blobStreamCreate(UChar1, row.size);
    db->commit();
    growth.push_back(std::filesystem::file_size(file) - before);
    EXPECT_EQ(
        rows("SELECT count(*), sum(length(data)), min(size), max(size) FROM kq_blob WHERE identifier='" +
             SQLiteTableBlob::streamRowName(streamId) + "'"),
        row.rows + "|0|" + std::to_string(row.size) + "|" + std::to_string(row.size) + "\n");
    db->blobStreamDelete(streamId);
  }
  EXPECT_LE(growth[3], growth[1] + (uint64_t(256) << 10));
  EXPECT_EQ(rows("PRAGMA integrity_check"), "ok\n");

  // Its end written first costs the bytes written: one row of them.
  const UUId announced = db->blobStreamCreate(UChar1, uint64_t(3) << 30);
  db->blobStreamWrite(announced, "abc", 3, (uint64_t(3) << 30) - 3);
  EXPECT_EQ(rows("SELECT count(*), sum(length(data)) FROM kq_blob WHERE identifier='" +
                 SQLiteTableBlob::streamRowName(announced) + "'"),
            "2|3\n");
  EXPECT_LT(std::filesystem::file_size(file), uint64_t(1) << 20);
  db->blobStreamDelete(announced);
}

namespace {

// The bytes of a transfer: a pattern, with a gap of zeros that no piece writes.
Blob streamTestBytes(uint64_t size, uint64_t gapFrom, uint64_t gapTo) {
  Blob whole(size);
  for (size_t i = 0; i < whole.size(); ++i) {
    whole[i] = static_cast<uint8_t>(i * 7 + i / 251 + 1);
  }
  std::fill(whole.begin() + static_cast<std::ptrdiff_t>(std::min(gapFrom, size)),
            whole.begin() + static_cast<std::ptrdiff_t>(std::min(gapTo, size)), 0);
  return whole;
}

// The rows that a blob of size bytes is stored as, split at rowSize: start,
// end, chunked, frozen, stream and the data's length, one line a row.
std::string streamTestLayout(uint64_t size, uint64_t rowSize) {
  std::string layout;
  const int chunked = size > rowSize ? 1 : 0;
  uint64_t start = 0;
  do {
    const uint64_t length = std::min(size - start, rowSize);
    layout += std::to_string(start) + "|" + std::to_string(length == 0 ? 0 : start + length - 1) + "|" +
              std::to_string(chunked) + "|1|0|" + std::to_string(length) + "\n";
    start += length;
  } while (start < size);
  return layout;
}

std::string streamTestHex(const Blob &blob) {
  static const char *digits = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : blob) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

} // namespace

// An honest transfer, its pieces in order, across rows and with pieces
// written again, stores the rows a blob of those bytes is made of, and the
// same rows as a zero blob written with the same pieces.
TEST_F(SQLiteCommitTest, AStreamStoresTheRowsOfTheBlobItsPiecesMake) {
  struct Piece {
    uint64_t offset;
    uint64_t size;
  };
  struct Transfer {
    std::string name;
    uint64_t rowSize; // 0: the real row size
    uint64_t size;
    uint64_t gapFrom, gapTo;
    std::vector<Piece> pieces;
  };
  const uint64_t mib = 1 << 20;
  const std::vector<Transfer> table = {
      {"empty", 0, 0, 0, 0, {{0, 0}}},
      {"one piece", 0, 3, 0, 0, {{0, 3}}},
      {"in order across rows", 10, 25, 0, 0, {{0, 7}, {7, 18}}},
      {"a piece written again across rows", 10, 25, 3, 12, {{0, 12}, {5, 10}, {15, 10}}},
      {"tail last", 10, 21, 0, 0, {{0, 10}, {10, 10}, {20, 1}}},
      {"megabytes, zeros written as bytes, a piece again",
       0,
       5 * mib + 7,
       100,
       200,
       {{0, 100}, {100, mib}, {0, 300}, {100 + mib, 2 * mib - 100}, {3 * mib, 2 * mib + 7}}},
  };
  for (const Transfer &transfer : table) {
    SCOPED_TRACE(transfer.name);
    SQLiteTableBlob::setRowSizeForTesting(transfer.rowSize);
    const Blob whole = streamTestBytes(transfer.size, transfer.gapFrom, transfer.gapTo);
    const BlobId id(UChar1, whole);
    const UUId streamId = db->blobStreamCreate(UChar1, whole.size());
    for (const Piece &piece : transfer.pieces) {
      db->blobStreamWrite(streamId, whole.data() + piece.offset, piece.size, piece.offset);
    }
    db->blobStreamClose(streamId, id);
    const std::string where = " FROM kq_blob WHERE identifier='" + id.hexString() + "' ORDER BY start";
    const std::string stored = rows("SELECT start, end, chunked, frozen, stream, length(data)" + where);
    EXPECT_EQ(stored, streamTestLayout(whole.size(), SQLiteTableBlob::rowSize()));
    if (whole.size() <= 64 * 1024) {
      EXPECT_EQ(rows("SELECT group_concat(hex(data), '')" + where), streamTestHex(whole) + "\n");
    }
    Blob back(whole.size());
    db->readBlob(id, back.data(), back.size(), 0);
    EXPECT_EQ(back, whole);
    EXPECT_EQ(db->blobInfo(id)->size(), whole.size());

    // The same pieces into a zero blob end in the same rows.
    ASSERT_TRUE(SQLiteTableBlob::del(db->sqlite(), id));
    ASSERT_TRUE(db->createZeroBlob(id, UChar1, whole.size()));
    for (const Piece &piece : transfer.pieces) {
      db->writeBlob(id, whole.data() + piece.offset, piece.size, piece.offset);
    }
    ASSERT_TRUE(db->freezeBlob(id));
    EXPECT_EQ(rows("SELECT start, end, chunked, frozen, stream, length(data)" + where), stored);
    db->readBlob(id, back.data(), back.size(), 0);
    EXPECT_EQ(back, whole);
  }
  EXPECT_EQ(rows("PRAGMA integrity_check"), "ok\n");
}

// Files written before hold open streams whose rows reserved up to 1 MiB
// each when they were made, and a later session continues them: the bytes
// go on in order from where they were, and the stream closes into the blob
// of its bytes.
TEST_F(SQLiteCommitTest, AStreamWithRowsReservedUpFrontIsStillFilledAndClosed) {
  const uint64_t mib = 1 << 20;
  const Blob whole = streamTestBytes(3 * mib + 5, mib - 10, mib + 10);
  const UUId streamId = db->blobStreamCreate(UChar1, whole.size());
  const std::string rowName = SQLiteTableBlob::streamRowName(streamId);
  rows("UPDATE kq_blob SET end=size - 1, data=zeroblob(1048576) WHERE identifier='" + rowName + "'");
  EXPECT_EQ(rows("SELECT length(data) FROM kq_blob WHERE identifier='" + rowName + "'"), "1048576\n");
  db->blobStreamWrite(streamId, whole.data(), mib - 10, 0);
  db->close();
  auto later = CommitDatabaseSQLite::open(file, false);
  later->blobStreamWrite(streamId, whole.data() + mib - 10, mib + 10, mib - 10);
  later->blobStreamWrite(streamId, whole.data() + 3 * mib, 1, 3 * mib); // ahead, then written over
  later->blobStreamWrite(streamId, whole.data() + 2 * mib, mib + 5, 2 * mib);
  const BlobId id(UChar1, whole);
  later->blobStreamClose(streamId, id);
  EXPECT_EQ(rows("SELECT start, end, chunked, frozen, stream, length(data) FROM kq_blob WHERE identifier='" +
                 id.hexString() + "'"),
            streamTestLayout(whole.size(), SQLiteTableBlob::rowSize()));
  EXPECT_EQ(later->blob(id), whole);
  later->close();
}

// The chunk arithmetic on rows of 10 bytes: an 11-byte blob is two rows.
TEST_F(SQLiteCommitTest, BlobsAboveTheRowSizeAreChunked) {
  SQLiteTableBlob::setRowSizeForTesting(10);
  Blob whole(11, 0);
  std::copy_n("ABCDEF", 6, whole.begin() + 5);
  const BlobId id(UChar1, whole);
  EXPECT_TRUE(db->createZeroBlob(id, UChar1, 11));
  db->writeBlob(id, whole.data(), 5, 0);
  db->writeBlob(id, "ABCDEF", 6, 5);
  EXPECT_TRUE(db->freezeBlob(id));
  EXPECT_EQ(rows("SELECT start, end, chunked, hex(data) FROM kq_blob ORDER BY start"),
            "0|9|1|0000000000414243444"
            "5\n10|10|1|46\n");
  char read[6];
  db->readBlob(id, read, 6, 5);
  EXPECT_EQ(std::string(read, 6), "ABCDEF");
  const Error error = thrown([&] { db->blob(id); });
  EXPECT_EQ(error.code, 20);
  EXPECT_EQ(error.message,
            "the blob " + id.hexString() + " exceeded 2GB and require the BlobStream|BlobIO API [get].");
  EXPECT_TRUE(db->blobInfo(id)->chunked());
  expectError(
      [&] { db->createBlob(id, UChar1, whole); },
      {BlobComponent, BlobDomain, 20,
       "the blob " + id.hexString() + " exceeded 2GB and require the BlobStream|BlobIO API [create]."});

  // A stream over 25 bytes: three rows, a piece across two of them.
  Blob streamed(25);
  for (size_t i = 0; i < streamed.size(); ++i) {
    streamed[i] = static_cast<uint8_t>('a' + i);
  }
  const UUId streamId = db->blobStreamCreate(UChar1, 25);
  db->blobStreamWrite(streamId, streamed.data(), 7, 0);
  db->blobStreamWrite(streamId, streamed.data() + 7, 18, 7);
  const BlobId streamedId(UChar1, streamed);
  db->blobStreamClose(streamId, streamedId);
  EXPECT_EQ(rows("SELECT start, end, chunked, frozen, stream FROM kq_blob WHERE identifier='" +
                 streamedId.hexString() + "' ORDER BY start"),
            "0|9|1|1|0\n10|19|1|1|0\n20|24|1|1|0\n");
  Blob back(25);
  db->readBlob(streamedId, back.data(), 25, 0);
  EXPECT_EQ(back, streamed);
}

TEST_F(SQLiteCommitTest, ListingsSeeOnlyCompleteBlobs) {
  const BlobId small(UChar1, bytes("a")), large(UChar1, bytes("abc")), middle(UChar1, bytes("ab"));
  const BlobId unfrozen(UChar1, bytes("zz")), absent(UChar1, bytes("none"));
  db->createBlob(large, UChar1, bytes("abc"));
  db->createBlob(small, UChar1, bytes("a"));
  db->createBlob(middle, UChar1, bytes("ab"));
  db->createZeroBlob(unfrozen, UChar1, 2);
  EXPECT_FALSE(db->createBlob(unfrozen, UChar1, bytes("zz"))); // the zero blob holds the id
  std::vector<BlobId> listed;
  for (const auto &info : db->blobInfos({small, large, middle, unfrozen, absent})) {
    listed.push_back(info->blobId());
  }
  std::vector<BlobId> expected = {small, large, middle};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  std::vector<uint64_t> sizes;
  db->writeBlob(unfrozen, "z", 1, 0);
  for (const auto &data : db->blobDatas({small, large, middle, unfrozen, absent})) {
    sizes.push_back(data->size());
  }
  EXPECT_EQ(sizes, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(db->blobStatistics()->count(), 3u);
  EXPECT_EQ(db->blobStatistics()->maxSize(), 3u);
  EXPECT_EQ(db->unknownBlobIds({small, unfrozen, absent}), (std::set<BlobId>{unfrozen, absent}));
  EXPECT_FALSE(db->freezeBlob(absent));

  // Streams without rows: closing adds nothing, deleting does nothing, writing has no offset.
  const UUId gone = db->blobStreamCreate(UChar1, 2);
  db->blobStreamDelete(gone);
  db->blobStreamClose(gone, absent);
  db->blobStreamDelete(gone);
  EXPECT_FALSE(db->blobInfo(absent));
  EXPECT_EQ(thrown([&] { db->blobStreamWrite(gone, "a", 1, 0); }).code, 31);
  const UUId empty = db->blobStreamCreate(UChar1, 0);
  db->blobStreamWrite(empty, "", 0, 0);
  db->blobStreamClose(empty, BlobId(UChar1, Blob()));
  EXPECT_EQ(db->blob(BlobId(UChar1, Blob())), Blob());
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier LIKE 'sid-%'"), "0\n");
}

TEST_F(SQLiteCommitTest, BadRangesAndStatesAreRefused) {
  const BlobId zero(UChar1, Blob(3, 0));
  ASSERT_TRUE(db->createZeroBlob(zero, UChar1, 3));
  const BlobId abc(UChar1, bytes("abc"));
  db->createBlob(abc, UChar1, bytes("abc"));
  const UUId streamId = db->blobStreamCreate(UChar1, 3);
  uint8_t buffer[4];
  struct Case {
    std::function<void()> action;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] { db->readBlob(abc, buffer, uint64_t(1) << 63, 0); }, 40,
       "9223372036854775808 is greater than 9223372036854775807 for int64 for size [read]."},
      {[&] { db->readBlob(abc, buffer, 1, uint64_t(1) << 63); }, 40,
       "9223372036854775808 is greater than 9223372036854775807 for int64 for offset [read]."},
      {[&] { db->blob(zero); }, 20, "the blob " + zero.hexString() + " is not frozen [get]."},
      {[&] { db->readBlob(zero, buffer, 1, 0); }, 20,
       "the blob " + zero.hexString() + " is not frozen [read]."},
      {[&] { db->writeBlob(zero, "xy", 2, 2); }, 31,
       "invalid size 2 at offset 2 (offset + size) > 3)for blob " + zero.hexString() + " [write]."},
      {[&] { db->writeBlob(zero, "", 0, 3); }, 31,
       "invalid offset 3 for blob " + zero.hexString() + " [write]."},
      {[&] { db->writeBlob(abc, "x", 1, 0); }, 20, "the blob " + abc.hexString() + " is frozen [write]."},
      {[&] { db->readBlob(abc, buffer, 2, 2); }, 31,
       "invalid size 2 at offset 2 (offset + size) > 3)for blob " + abc.hexString() + " [read]."},
      {[&] { db->blobStreamWrite(streamId, "", 0, 3); }, 31,
       "invalid offset 3 for blob " + streamId.curlyBracedGuidString() + " [streamWrite]."},
      {[&] { db->blobStreamWrite(streamId, "abcd", 4, 0); }, 31,
       "invalid size 4 at offset 0 (offset + size) > 3)for blob " + streamId.uuidString() +
           " [streamWrite]."},
      {[&] { db->createZeroBlob(zero, UChar1, uint64_t(1) << 63); }, 40,
       "9223372036854775808 is greater than 9223372036854775807 for int64 for size [createZero]."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    expectError(c.action, {BlobComponent, BlobDomain, c.code, c.message});
  }
  const int64_t rowId = db->blobInfo(abc)->rowId();
  expectError([&] { db->blobRead(rowId, buffer, 2); },
              {BlobComponent, "SQLiteErrors", 40,
               "Blob size mismatch for rowId " + std::to_string(rowId) + " required 3, got 2 [blobRead]."});
}

TEST_F(SQLiteCommitTest, OpenRefusesWhatIsNoCommitDatabase) {
  const auto missing = dir / "missing.db";
  expectError([&] { CommitDatabaseSQLite::open(missing, false); },
              {BackendComponent, "DatabaseErrors", 1, "no such file " + missing.string() + " [open]."});
  EXPECT_FALSE(CommitDatabaseSQLite::isCompatible(missing));
  const auto other = dir / "other.db";
  sqlite3(other, "CREATE TABLE t (x INTEGER)");
  EXPECT_FALSE(CommitDatabaseSQLite::isCompatible(other));
  expectError([&] { CommitDatabaseSQLite::open(other, true); },
              {BackendComponent, "SQLiteCommitErrors", 0,
               "The SQL schema of " + other.string() + " is not compatible with commit [open]."});
  expectError([&] { CommitDatabaseSQLite::create(other, ""); },
              {BackendComponent, "DatabaseErrors", 0, "file " + other.string() + " exists [create]."});
  db->close();
  sqlite3(file, "UPDATE kq_metadata SET data = CAST('1.1' AS BLOB) WHERE identifier = 'Version'");
  expectError([&] { CommitDatabaseSQLite::open(file, false); },
              {BackendComponent, "DatabaseErrors", 20, "expected database version 1.2, got 1.1 [open]."});
}

// Ids from outside are proved against their bytes; a wrong one stores nothing.
TEST_F(SQLiteCommitTest, WrongIdsStoreNothing) {
  const BlobId right(UChar1, bytes("abc"));
  const BlobId wrong(UChar1, bytes("abd"));
  auto mismatch = [&](const std::string &name, const BlobId &given, const BlobId &computed) {
    return SQLiteTest::Expected{BlobComponent, BlobDomain, 12,
                                "the blob id " + given.hexString() + " is not the id " +
                                    computed.hexString() + " of the stored bytes [" + name + "]."};
  };
  expectError([&] { db->createBlob(wrong, UChar1, bytes("abc")); }, mismatch("create", wrong, right));
  expectError(
      [&] {
        db->createBlobs(
            {BlobData::make(right, UChar1, bytes("abc")), BlobData::make(wrong, UChar1, bytes("abc"))});
      },
      mismatch("create", wrong, right));
  ASSERT_TRUE(db->createZeroBlob(wrong, UChar1, 3));
  db->writeBlob(wrong, "abc", 3, 0);
  expectError([&] { db->freezeBlob(wrong); }, mismatch("freeze", wrong, right));
  const UUId streamId = db->blobStreamCreate(UChar1, 3);
  db->blobStreamWrite(streamId, "abc", 3, 0);
  expectError([&] { db->blobStreamClose(streamId, wrong); }, mismatch("streamClose", wrong, right));
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob"), "0\n");

  auto data = mutations(CommitId::Invalid(), "first");
  auto forged = CommitData::make(CommitHeader::make(CommitId(bytes("x")), data->header()->parentCommitId(),
                                                    data->header()->timestamp(), "first",
                                                    CommitType::Mutations, CommitId::Invalid()),
                                 data->data());
  const Error error = thrown([&] { db->createCommitData(forged); });
  EXPECT_EQ(error.domain, "CommitErrors");
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(rows("SELECT count(*) FROM kq_commit"), "0\n");
  EXPECT_TRUE(db->createCommitData(data));
  EXPECT_FALSE(db->createCommitData(data));
}

TEST_F(SQLiteCommitTest, AStreamReplacesALeftoverButNotAFrozenBlob) {
  const BlobId id(UChar1, bytes("abc"));
  ASSERT_TRUE(db->createZeroBlob(id, UChar1, 5)); // an interrupted copy
  UUId streamId = db->blobStreamCreate(UChar1, 3);
  db->blobStreamWrite(streamId, "abc", 3, 0);
  db->blobStreamClose(streamId, id);
  EXPECT_EQ(rows("SELECT identifier, size, frozen, stream, hex(data) FROM kq_blob"),
            id.hexString() + "|3|1|0|616263\n");
  EXPECT_EQ(db->blob(id), bytes("abc"));
  const std::string rowId = rows("SELECT rowid FROM kq_blob");
  streamId = db->blobStreamCreate(UChar1, 3);
  db->blobStreamWrite(streamId, "abc", 3, 0);
  db->blobStreamClose(streamId, id);
  EXPECT_EQ(rows("SELECT rowid FROM kq_blob"), rowId);
  db->blobStreamDelete(streamId);
}

// Statements the connection keeps compiled for reuse are finalised when it
// closes: the file is let go, not held by a connection that lingers.
TEST_F(SQLiteCommitTest, ClosingReleasesTheFileDespiteKeptStatements) {
  const auto openHandles = [&] {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path(), error) == file) {
        ++count;
      }
    }
    return count;
  };
  auto first = mutations(CommitId::Invalid(), "kept");
  ASSERT_TRUE(db->createCommitData(first));
  ASSERT_NE(db->commitData(first->header()->commitId()), nullptr);
  ASSERT_EQ(db->commitDatas({first->header()->commitId()}).size(), 1u);
  ASSERT_GT(openHandles(), 0);
  db->close();
  EXPECT_EQ(openHandles(), 0);
  db = CommitDatabaseSQLite::open(file, false);
  EXPECT_FALSE(db->createCommitData(first));
  EXPECT_EQ(db->commitIds().size(), 1u);
}

TEST_F(SQLiteCommitTest, DataVersionSeesOwnAndOtherWrites) {
  const int64_t before = db->dataVersion();
  db->createBlob(BlobId(UChar1, bytes("a")), UChar1, bytes("a"));
  const int64_t own = db->dataVersion();
  EXPECT_NE(own, before);
  EXPECT_EQ(db->dataVersion(), own);
  auto second = CommitDatabaseSQLite::open(file, false);
  ASSERT_TRUE(second->createCommitData(mutations(CommitId::Invalid(), "from the other side")));
  EXPECT_NE(db->dataVersion(), own);
  EXPECT_EQ(db->commitIds(), second->commitIds());
  EXPECT_EQ(db->uuid(), second->uuid());
}

namespace {

// A commit stamped at the given time, under the id its content gives.
std::shared_ptr<CommitData> stamped(double timestamp, const CommitId &parent, const std::string &label,
                                    CommitType type = CommitType::Mutations,
                                    const CommitId &target = CommitId::Invalid()) {
  Blob opcodes;
  if (type == CommitType::Mutations) {
    Commit::makeMutations(parent, label, ValueProgram::make(), StreamBinaryCodec::Instance(), opcodes);
  }
  auto draft = CommitData::make(
      CommitHeader::make(CommitId::Invalid(), parent, timestamp, label, type, target), opcodes);
  const CommitId id = Commit::commitId(draft, StreamBinaryCodec::Instance());
  return CommitData::make(CommitHeader::make(id, parent, timestamp, label, type, target), opcodes);
}

} // namespace

// A clock tick can hold many commits: the last commit is then the head among
// them, whatever order the rows were written in, and a store opens there.
TEST_F(SQLiteCommitTest, TheLastCommitIsTheHeadOfCommitsThatShareATimeStamp) {
  const double tick = 1700000000.123;
  std::vector<std::shared_ptr<CommitData>> line;
  CommitId parent = CommitId::Invalid();
  for (int i = 0; i < 6; ++i) {
    line.push_back(stamped(tick, parent, "c" + std::to_string(i)));
    parent = line.back()->header()->commitId();
  }
  const CommitId head = parent;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "rows written newest first" : "rows written in line order");
    auto other = CommitDatabaseSQLite::create(dir / (reversed ? "reversed.db" : "ordered.db"), "tests");
    std::vector<std::shared_ptr<CommitData>> rows = line;
    if (reversed) {
      std::reverse(rows.begin(), rows.end());
    }
    for (const auto &row : rows) {
      ASSERT_TRUE(other->createCommitData(row));
    }
    EXPECT_EQ(other->lastCommitId(), head);
    auto store = CommitStore::make();
    store->use(CommitDatabase::make(other));
    EXPECT_EQ(store->state()->commitId(), head);
  }

  // Two lines from the line's head within the same tick: with two heads, the
  // first in id order; once merged, the merge.
  for (const auto &row : line) {
    ASSERT_TRUE(db->createCommitData(row));
  }
  auto b1 = stamped(tick, head, "b1");
  auto b2 = stamped(tick, b1->header()->commitId(), "b2");
  auto c1 = stamped(tick, head, "c1");
  auto c2 = stamped(tick, c1->header()->commitId(), "c2");
  for (const auto &row : {b1, b2, c1, c2}) {
    ASSERT_TRUE(db->createCommitData(row));
  }
  const CommitId B2 = b2->header()->commitId(), C2 = c2->header()->commitId();
  EXPECT_EQ(db->headCommitIds(), (std::set<CommitId>{B2, C2}));
  EXPECT_EQ(db->lastCommitId(), std::min(B2, C2));
  auto merge = stamped(tick, B2, "m", CommitType::Merge, C2);
  ASSERT_TRUE(db->createCommitData(merge));
  EXPECT_EQ(db->lastCommitId(), merge->header()->commitId());
  auto facade = CommitDatabase::make(db);
  auto store = CommitStore::make();
  store->use(facade);
  EXPECT_EQ(store->state()->commitId(), merge->header()->commitId());
  // A later tick wins over the whole crowd.
  auto later = stamped(tick + 0.001, c1->header()->commitId(), "later");
  ASSERT_TRUE(db->createCommitData(later));
  EXPECT_EQ(db->lastCommitId(), later->header()->commitId());
}

TEST_F(SQLiteCommitTest, GraphQueriesOnALineAMergeAndADisable) {
  auto a = mutations(CommitId::Invalid(), "a");
  const CommitId A = a->header()->commitId();
  ASSERT_TRUE(db->createCommitData(a));
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{A});
  EXPECT_EQ(db->childrenCommitIds(CommitId::Invalid()), std::set<CommitId>{A});
  auto b = mutations(A, "b");
  auto t = mutations(A, "t");
  const CommitId B = b->header()->commitId(), T = t->header()->commitId();
  db->createCommitData(b);
  db->createCommitData(t);
  EXPECT_EQ(db->headCommitIds(), (std::set<CommitId>{B, T}));
  EXPECT_EQ(db->childrenCommitIds(A), (std::set<CommitId>{B, T}));
  auto m = decision(CommitType::Merge, B, T);
  const CommitId M = m->header()->commitId();
  db->createCommitData(m);
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{M});
  EXPECT_EQ(db->nephewCommitIds(T), std::set<CommitId>{M});
  EXPECT_EQ(db->childrenCommitIds(B), std::set<CommitId>{M});
  auto d = decision(CommitType::Disable, M, T);
  const CommitId D = d->header()->commitId();
  db->createCommitData(d);
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{D});
  EXPECT_TRUE(db->nephewCommitIds(M).empty());
  EXPECT_EQ(db->firstCommitId(), A);
  EXPECT_TRUE(db->commitExists(D));
  EXPECT_FALSE(db->commitHeader(CommitId(bytes("none"))));
  EXPECT_EQ(db->commitData(D)->data().size(), 0u);
  EXPECT_EQ(db->commitDatas().size(), 5u);
  EXPECT_EQ(db->commitDatas(std::set<CommitId>{A, D, CommitId(bytes("none"))}).size(), 2u);
  auto sync = db->syncData({A});
  EXPECT_EQ(sync->codecName(), "StreamBinary");
  EXPECT_EQ(sync->definitionsHexDigest(), db->definitionsHexDigest());
  EXPECT_EQ(sync->commitDatas().size(), 1u);

  db->createBlob(BlobId(UChar1, bytes("kept")), UChar1, bytes("kept"));
  db->deleteCommit(D);
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{M});
  db->resetCommits();
  EXPECT_EQ(db->commitIds(), std::set<CommitId>{A});
  EXPECT_EQ(db->blobIds().size(), 1u); // the first commit refers to no blob: every blob stays
  db->createCommitData(b);
  db->deleteCommit(A);
  EXPECT_FALSE(db->firstCommitId());
  db->resetCommits();
  EXPECT_EQ(db->commitIds(), std::set<CommitId>{B});
  db->close();
  EXPECT_TRUE(db->isClosed());
  expectError([&] { db->commitIds(); },
              {"Tavik.SQLiteTableCommit", "SQLiteErrors", 1, "The database in closed [commitIds]"});
}

// Many ids are read in one pass over the table, few by one lookup each: both
// answer what commitData answers id by id, and a row that fails to read fails
// as the lookups would, at the first such id in id order.
TEST_F(SQLiteCommitTest, BatchReadsAnswerWhatSingleReadsAnswer) {
  std::set<CommitId> ids;
  CommitId parent = CommitId::Invalid();
  for (int i = 0; i < 100; ++i) {
    auto commitData = mutations(parent, "line " + std::to_string(i));
    ASSERT_TRUE(db->createCommitData(commitData));
    parent = commitData->header()->commitId();
    ids.insert(parent);
  }
  const auto expectSingleReads = [&](const std::set<CommitId> &asked) {
    std::vector<std::shared_ptr<CommitData>> expected;
    for (const CommitId &id : asked) {
      if (auto commitData = db->commitData(id)) {
        expected.push_back(commitData);
      }
    }
    const auto found = db->commitDatas(asked);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      const auto &a = *found[i]->header();
      const auto &b = *expected[i]->header();
      EXPECT_EQ(a.commitId(), b.commitId());
      EXPECT_EQ(a.parentCommitId(), b.parentCommitId());
      EXPECT_EQ(a.timestamp(), b.timestamp());
      EXPECT_EQ(a.label(), b.label());
      EXPECT_EQ(a.commitType(), b.commitType());
      EXPECT_EQ(a.targetCommitId(), b.targetCommitId());
      EXPECT_EQ(found[i]->data(), expected[i]->data());
    }
  };
  std::set<CommitId> withAbsent = ids;
  withAbsent.insert(CommitId(bytes("absent")));
  const std::set<CommitId> few(ids.begin(), std::next(ids.begin(), 30));
  for (const auto &asked : {ids, withAbsent, few}) {
    expectSingleReads(asked);
  }
  EXPECT_EQ(db->commitDatas(withAbsent).size(), 100u);

  // A row outside the asked ids is not read, whatever its id text; ids match
  // as stored text, so digits in capitals match no asked id.
  const CommitId last = *ids.rbegin(), capitals = *std::next(ids.rbegin());
  rows("UPDATE kq_commit SET commit_id='not an id' WHERE commit_id='" + last.hexString() + "'");
  std::string upper = capitals.hexString();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  rows("UPDATE kq_commit SET commit_id='" + upper + "' WHERE commit_id='" + capitals.hexString() + "'");
  std::set<CommitId> others = ids;
  others.erase(last);
  EXPECT_EQ(db->commitDatas(others).size(), 98u);
  EXPECT_EQ(db->commitDatas({capitals}).size(), 0u);

  // Two rows with a malformed parent: the first in id order is named.
  const CommitId first = *ids.begin(), second = *std::next(ids.begin());
  rows("UPDATE kq_commit SET parent_id='zz' WHERE commit_id IN ('" + first.hexString() + "', '" +
       second.hexString() + "')");
  const Error single = thrown([&] { db->commitData(first); });
  const Error batch = thrown([&] { db->commitDatas(others); });
  EXPECT_EQ(batch.component, single.component);
  EXPECT_EQ(batch.domain, single.domain);
  EXPECT_EQ(batch.code, single.code);
  EXPECT_EQ(batch.message, single.message);
}

TEST_F(SQLiteCommitTest, BatchesAndDefinitionsRunInTransactionsOfTheirOwn) {
  const BlobId a(UChar1, bytes("a")), b(UChar1, bytes("b"));
  db->createBlob(a, UChar1, bytes("a"));
  EXPECT_EQ(db->createBlobs({BlobData::make(a, UChar1, bytes("a")), BlobData::make(b, UChar1, bytes("b"))}),
            std::set<BlobId>{b});
  EXPECT_TRUE(db->createBlobs({}).empty());
  db->beginTransaction(DatabaseTransactionMode::Deferred);
  EXPECT_THROW(db->createBlobs({}), Error);
  expectError([&] { db->extendDefinitions(Definitions::make()); },
              {BackendComponent, "SQLiteErrors", 20,
               thrown([&] { db->extendDefinitions(Definitions::make()); }).message});
  EXPECT_TRUE(db->inTransaction());
  db->rollback();
  db->extendDefinitions(Definitions::make());
  EXPECT_EQ(db->definitionsHexDigest(), db->definitions()->hexDigest());
}

TEST_F(SQLiteCommitTest, ResetKeepsTheFirstCommitAndTheBlobsItRefersTo) {
  auto defs = Definitions::make();
  const NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto item = defs->createConcept(shop, "Item", "");
  auto file = defs->createAttachment(shop, "file", item, TypeBlobId::Instance(), "");
  db->extendDefinitions(defs);
  const BlobId a(UChar1, bytes("a")), b(UChar1, bytes("b"));
  db->createBlob(a, UChar1, bytes("a"));
  db->createBlob(b, UChar1, bytes("b"));
  const ValueOpcodeKey key(file->runtimeId, UUId::create(), item->runtimeId);
  Blob opcodes;
  auto first =
      Commit::makeMutations(CommitId::Invalid(), "first",
                            ValueProgram::make({ValueOpcodeDocumentSet::make(key, ValueBlobId::make(a))}),
                            StreamBinaryCodec::Instance(), opcodes);
  ASSERT_TRUE(db->createCommitData(CommitData::make(first->header(), opcodes)));
  ASSERT_TRUE(db->createCommitData(mutations(first->header()->commitId(), "second")));
  db->resetCommits();
  EXPECT_EQ(db->commitIds(), std::set<CommitId>{first->header()->commitId()});
  EXPECT_EQ(db->blobIds(), std::set<BlobId>{a});

  // Stored opcodes that do not decode are refused by the decoder, not read past.
  db->deleteCommit(first->header()->commitId());
  const Blob junk = bytes("\x05\xff\xff\xff\xff\xff\xff\xff\x7f");
  auto header = CommitHeader::make(CommitId(), CommitId::Invalid(), 1.5, "junk", CommitType::Mutations,
                                   CommitId::Invalid());
  const CommitId junkId = Commit::commitId(CommitData::make(header, junk), StreamBinaryCodec::Instance());
  auto stored = CommitData::make(CommitHeader::make(junkId, CommitId::Invalid(), 1.5, "junk",
                                                    CommitType::Mutations, CommitId::Invalid()),
                                 junk);
  ASSERT_TRUE(db->createCommitData(stored));
  EXPECT_EQ(db->firstCommitId(), junkId);
  EXPECT_THROW(db->resetCommits(), Error);
  EXPECT_EQ(db->blobIds(), std::set<BlobId>{a});
}

// Long: about 2 GB of disk and a hash over it. Runs under `make stress`
// (TAVIK_STRESS set); `make test` covers the same arithmetic on short rows.
TEST_F(SQLiteCommitTest, StressARealChunkedBlobOfTwoGigabytes) {
  if (std::getenv("TAVIK_STRESS") == nullptr) {
    GTEST_SKIP() << "set TAVIK_STRESS to store a blob of 2,000,000,001 bytes";
  }
  const uint64_t size = 2000000001;
  const uint64_t offset = 1999999995;
  // The id of 2,000,000,001 zero bytes with "ABCDEF" at the offset, hashed in pieces.
  auto hasher = BlobStream::make(UUId(), UChar1, size);
  std::vector<uint8_t> zeros(1 << 20, 0);
  for (uint64_t done = 0; done < offset;) {
    const uint64_t count = std::min<uint64_t>(zeros.size(), offset - done);
    hasher->append(zeros.data(), count);
    done += count;
  }
  hasher->append(reinterpret_cast<const uint8_t *>("ABCDEF"), 6);
  hasher->close();
  const BlobId id = hasher->blobId();

  ASSERT_TRUE(db->createZeroBlob(id, UChar1, size));
  db->writeBlob(id, "ABCDEF", 6, offset);
  ASSERT_TRUE(db->freezeBlob(id));
  EXPECT_EQ(rows("SELECT start, end, chunked FROM kq_blob ORDER BY start"),
            "0|1999999999|1\n2000000000|2000000000|1\n");
  EXPECT_EQ(rows("SELECT hex(data) FROM kq_blob WHERE start = 2000000000"), "46\n");
  char read[6];
  db->readBlob(id, read, 6, offset);
  EXPECT_EQ(std::string(read, 6), "ABCDEF");
  const std::string what = thrown([&] { db->blob(id); }).what();
  const std::string tail = ":Tavik.SQLiteTableBlob :SQLiteBlobErrors:20:the blob " + id.hexString() +
                           " exceeded 2GB and require the BlobStream|BlobIO API [get].";
  EXPECT_EQ(what.substr(what.size() - std::min(what.size(), tail.size())), tail);
  db->close();
  std::filesystem::remove(file);

  // Commit data beyond what one value can hold is refused before any statement.
  auto other = CommitDatabaseSQLite::create(dir / "large.db", "");
  auto data = CommitData::make(mutations(CommitId::Invalid(), "large")->header(), Blob(uint64_t(1) << 31));
  const Error error = thrown([&] { other->createCommitData(data); });
  EXPECT_EQ(error.domain, "SQLiteErrors");
  EXPECT_EQ(error.code, 41);
  EXPECT_TRUE(other->commitIds().empty());
}

// A pass of reads hands its open handle on from read to read: pieces that
// cross the rows of a chunked blob, and a row that changes behind the kept
// handle (a statement on the connection's own handle, which no other call
// of the backend saw), read back what the rows hold.
TEST_F(SQLiteCommitTest, APassOfReadsReadsWhatTheRowsHold) {
  SQLiteTableBlob::setRowSizeForTesting(1000);
  Blob data(2500);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  const BlobId id(UChar1, data);
  ASSERT_TRUE(db->createZeroBlob(id, UChar1, data.size()));
  db->writeBlob(id, data.data(), data.size(), 0);
  ASSERT_TRUE(db->freezeBlob(id));
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob"), "3\n");
  for (const uint64_t piece : {1, 300, 999, 1001, 2500}) {
    Blob got(data.size());
    for (uint64_t at = 0; at < data.size(); at += piece) {
      db->readBlob(id, got.data() + at, std::min<uint64_t>(piece, data.size() - at), at);
    }
    EXPECT_EQ(got, data) << piece;
  }
  Blob piece(10);
  db->readBlob(id, piece.data(), 10, 1100); // a pass under way on the second row
  EXPECT_EQ(piece, Blob(data.begin() + 1100, data.begin() + 1110));
  ASSERT_EQ(sqlite3_exec(db->sqlite()->db(), "UPDATE kq_blob SET data = zeroblob(1000) WHERE start = 1000",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  db->readBlob(id, piece.data(), 10, 1200);
  EXPECT_EQ(piece, Blob(10, 0));
  db->readBlob(id, piece.data(), 10, 2100); // the next row, opened anew
  EXPECT_EQ(piece, Blob(data.begin() + 2100, data.begin() + 2110));
}

// A pass of reads left one piece in, while the reader does other things,
// keeps no writer out of the file: another connection in this thread or in
// another one stores a blob (waiting 5 s at most for the lock), in the
// rollback journal and in WAL; the file stays whole, and the reader's next
// pieces read back its bytes.
struct IdleReaderCase {
  const char *journal;
  bool otherThread;
};

void PrintTo(const IdleReaderCase &idle, std::ostream *out) {
  *out << idle.journal << (idle.otherThread ? ", another thread" : ", the same thread");
}

class SQLiteIdleReaderTest : public SQLiteCommitTest, public ::testing::WithParamInterface<IdleReaderCase> {};

TEST_P(SQLiteIdleReaderTest, APassLeftIdleKeepsNoWriterOut) {
  db->sqlite()->setPragma("journal_mode", GetParam().journal);
  Blob data(3 << 20);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  }
  const BlobId id(UChar1, data);
  ASSERT_TRUE(db->createBlob(id, UChar1, data));
  Blob got(data.size());
  db->readBlob(id, got.data(), 4096, 0); // a pass under way
  const Blob more = bytes("stored beside an idle reader");
  std::string failure;
  auto store = [&] {
    try {
      auto writer = CommitDatabaseSQLite::open(file, false);
      writer->sqlite()->setTransactionTimeoutInMilliSeconds(5000);
      writer->createBlob(BlobId(UChar1, more), UChar1, more);
    } catch (const std::exception &error) {
      failure = error.what();
    }
  };
  if (GetParam().otherThread) {
    std::thread(store).join();
  } else {
    store();
  }
  EXPECT_EQ(failure, "");
  EXPECT_EQ(rows("PRAGMA integrity_check"), "ok\n");
  for (uint64_t at = 4096; at < data.size(); at += 4096) {
    db->readBlob(id, got.data() + at, std::min<uint64_t>(4096, data.size() - at), at);
  }
  EXPECT_TRUE(got == data);
  Blob stored(more.size());
  db->readBlob(BlobId(UChar1, more), stored.data(), stored.size(), 0);
  EXPECT_EQ(stored, more);
}

INSTANTIATE_TEST_SUITE_P(JournalsAndThreads, SQLiteIdleReaderTest,
                         ::testing::Values(IdleReaderCase{"DELETE", false}, IdleReaderCase{"DELETE", true},
                                           IdleReaderCase{"WAL", false}, IdleReaderCase{"WAL", true}),
                         [](const ::testing::TestParamInfo<IdleReaderCase> &info) {
                           return std::string(info.param.journal) +
                                  (info.param.otherThread ? "OtherThread" : "SameThread");
                         });

// In WAL a pass keeps no writer waiting, only the log from starting over: its
// watch tells that it holds others once the log has grown by
// SQLitePassWatch::LogGrowthLimit since the pass began, not at another
// connection's commit of a small blob, nor after a handful of them, unless
// its reader pauses.
TEST_F(SQLiteCommitTest, InWALAPassHoldsOthersOnceTheLogHasGrown) {
  db->sqlite()->setPragma("journal_mode", "WAL");
  const Blob first = bytes("a blob read before the pass begins");
  ASSERT_TRUE(db->createBlob(BlobId(UChar1, first), UChar1, first));
  Blob got(first.size());
  db->readBlob(BlobId(UChar1, first), got.data(), got.size(), 0); // the log's index mapped
  SQLite &sqlite = *db->sqlite();
  SQLitePassWatch watch;
  {
    const SQLiteCallHold hold(sqlite.callLock());
    watch = SQLitePassWatch::of(sqlite);
    watch.renew(sqlite.db());
  }
  ASSERT_EQ(watch.mode, SQLitePassWatch::Mode::Log);
  auto writer = CommitDatabaseSQLite::open(file, false);
  size_t stored = 0;
  auto store = [&](size_t size) {
    Blob data(size, static_cast<uint8_t>(++stored));
    data[0] = static_cast<uint8_t>(stored >> 8);
    ASSERT_TRUE(writer->createBlob(BlobId(UChar1, data), UChar1, data));
  };
  EXPECT_FALSE(watch.holdsOthers(sqlite.db(), true));
  for (int i = 0; i < 5; ++i) {
    store(100);
    EXPECT_FALSE(watch.holdsOthers(sqlite.db())) << i;
  }
  EXPECT_TRUE(watch.holdsOthers(sqlite.db(), true)); // while its reader pauses: the log may start over
  for (size_t grown = 0; grown < SQLitePassWatch::LogGrowthLimit + (256 << 10); grown += 64 << 10) {
    store(64 << 10);
  }
  EXPECT_TRUE(watch.holdsOthers(sqlite.db()));
  watch.renew(sqlite.db()); // a new pass begins where the log ends now
  EXPECT_FALSE(watch.holdsOthers(sqlite.db()));
}

// A pass kept between reads holds no call lock: another thread takes the
// connection's lock (as a fork does) at once while the pass is kept and
// after the timer has ended it, and the reader's next pieces read on.
TEST_F(SQLiteCommitTest, APassKeptBetweenReadsHoldsNoCallLock) {
  Blob data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 13 + 5);
  }
  const BlobId id(UChar1, data);
  ASSERT_TRUE(db->createBlob(id, UChar1, data));
  const std::shared_ptr<SQLiteCallLock> lock = db->sqlite()->callLock();
  ASSERT_NE(lock, nullptr);
  auto takenByAnotherThread = [&] {
    bool taken = false;
    std::thread([&] {
      taken = lock->enterForFork(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
      if (taken) {
        lock->leaveForFork();
      }
    }).join();
    return taken;
  };
  Blob got(data.size());
  db->readBlob(id, got.data(), 4096, 0); // kept
  EXPECT_FALSE(lock->isHeldByThisThread());
  EXPECT_TRUE(takenByAnotherThread());
  db->readBlob(id, got.data() + 4096, 4096, 4096);
  std::this_thread::sleep_for(SQLitePassTimer::IdleLimit * 4); // ended by the timer's thread
  EXPECT_FALSE(lock->isHeldByThisThread());
  EXPECT_TRUE(takenByAnotherThread());
  for (uint64_t at = 8192; at < data.size(); at += 4096) {
    db->readBlob(id, got.data() + at, 4096, at);
  }
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(takenByAnotherThread());
}

} // namespace test_sqlite_commit

namespace test_sqlite_commit {

// A call that sleeps until another connection lets go of the file: holding no
// lock of the file (a write waiting for another's write lock), it lends a
// fork its call lock for the sleep; holding one (a commit waiting for a
// reader's shared lock), it keeps its call lock and says that it waits for
// another, until its end.
TEST_F(SQLiteCommitTest, ACallThatWaitsForAnotherConnectionLendsOrMarksItsCallLock) {
  for (const bool holdsALock : {false, true}) {
    SCOPED_TRACE(holdsALock ? "a commit waiting for a reader" : "a write waiting for a writer");
    auto writer = CommitDatabaseSQLite::open(file, false);
    const std::shared_ptr<SQLite> other = db->sqlite();
    if (holdsALock) {
      other->beginTransaction(DatabaseTransactionMode::Deferred);
      EXPECT_FALSE(other->tables().empty()); // its shared lock, until its commit
    } else {
      other->beginTransaction(DatabaseTransactionMode::Exclusive);
    }
    const std::shared_ptr<SQLiteCallLock> lock = writer->sqlite()->callLock();
    const Blob more = bytes(holdsALock ? "stored once the reader ends" : "stored once the writer ends");
    std::string failure;
    std::thread write([&] {
      try {
        writer->createBlob(BlobId(UChar1, more), UChar1, more);
      } catch (const std::exception &error) {
        failure = error.what();
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the write waits
    const bool taken = lock->enterForFork(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    const bool lent = taken && lock->isLent();
    if (taken) {
      lock->leaveForFork();
    }
    const bool marked = lock->waitsOnOthers();
    other->commit();
    write.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(taken, !holdsALock);
    EXPECT_EQ(lent, !holdsALock);
    EXPECT_EQ(marked, holdsALock);
    EXPECT_FALSE(lock->waitsOnOthers()); // the call is over
    Blob stored(more.size());
    db->readBlob(BlobId(UChar1, more), stored.data(), stored.size(), 0);
    EXPECT_EQ(stored, more);
  }
}

} // namespace test_sqlite_commit
