// Synchronising two commit backends: files and in-memory databases, read back
// by the sqlite3 command-line tool in its own process.
#include "Tavik_Attachment.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_Definitions.h"
#include "Tavik_Graph.h"
#include "Tavik_Logging.h"
#include "Tavik_NameSpace.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacketCallBlobDatas.h"
#include "Tavik_RPCPacketCallBlobInfos.h"
#include "Tavik_RPCPacketCallCommitDataAll.h"
#include "Tavik_RPCPacketCallCommitSyncData.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallRollback.h"
#include "Tavik_RPCPacketCallUnknownBlobIds.h"
#include "Tavik_RPCPacketReturnBlob.h"
#include "Tavik_RPCPacketReturnBool.h"
#include "Tavik_RPCPacketReturnCommitSyncData.h"
#include "Tavik_RPCPacketReturnSetOfBlobId.h"
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"
#include "Tavik_RPCPacketReturnVectorOfCommitData.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueProgram.h"

#include "sqlite_test_support.h"
#include "sync_test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace test_commit_synchronizer {

using namespace Tavik;
using SQLiteTest::expectError;
using SQLiteTest::sqlite3;
using SQLiteTest::TempDir;
using SQLiteTest::thrown;
using Mode = CommitSynchronizer::Mode;

// Expected as the first field of each error the tests below check with expectError; the second
// field is the error's domain, the third its code and the fourth the message.
const std::string Component = "Tavik.CommitSynchronizer";
// The layout goes into each BlobId together with the bytes, so one shared constant keeps the ids
// that different tests compute comparable.
const BlobLayout UChar1 = BlobLayout::parse("uchar-1");

// Takes the length from the string, so the terminating null is left out and an empty string gives
// a blob of no bytes. The cast is needed because Blob takes uint8_t pointers while std::string
// holds char.
Blob bytesOf(const std::string &text) {
  return Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// A source file and an empty in-memory target, both of the binary codec, and
// a logger that keeps every line.
class CommitSyncTest : public ::testing::Test {
protected:
  // The source is a file because several tests read or edit it with the sqlite3 tool or open a
  // second connection on it, which needs a path. The target is in memory, so what it holds can be
  // seen just through its own object.
  void SetUp() override {
    source = CommitDatabaseSQLite::create(sourceFile, "source");
    target = CommitDatabaseSQLite::createInMemory();
  }

  // A Mutations commit on parent that sets the file of one new item to each blob.
  std::shared_ptr<CommitData> commit(const CommitId &parent, const std::string &label,
                                     const std::vector<BlobId> &blobIds = {}) {
    // With no blob ids the opcode list stays empty and the program has no changes; tests that care
    // about commit order or counts alone use that form.
    ValueOpcodes opcodes;
    for (const auto &blobId : blobIds) {
      // The instance id is fresh for each blob, so several blobs in one commit set the file of
      // different items instead of overwriting one document.
      const ValueOpcodeKey key(file->runtimeId, UUId::create(), item->runtimeId);
      opcodes.push_back(ValueOpcodeDocumentSet::make(key, ValueBlobId::make(blobId)));
    }
    // makeMutations fills this blob with the encoded program, while the header stays in the
    // returned object. Both halves are needed to build the CommitData that a backend stores.
    Blob data;
    auto made = Commit::makeMutations(parent, label, ValueProgram::make(opcodes),
                                      StreamBinaryCodec::Instance(), data);
    return CommitData::make(made->header(), data);
  }

  // The definitions with the file attachment, stored in the source.
  void defineFiles() { source->extendDefinitions(definitions); }

  // The id is computed from the layout and the content, so storing the same text in two databases
  // gives the same BlobId on both. Tests rely on this to make a blob "already present" on the
  // target.
  BlobId storeBlob(const std::shared_ptr<CommitDatabaseSQLite> &db, const std::string &content) {
    const BlobId id(UChar1, bytesOf(content));
    db->createBlob(id, UChar1, bytesOf(content));
    return id;
  }

  // The log member is shared by all syncs of one test, so the lines pile up. Indexes into this
  // list hold for the first logged sync alone, and later checks compare the growing size.
  std::vector<std::string> lines() const { return log->messages(); }

  // Declared first because sourceFile is built from it. Members are destroyed in reverse order, so
  // the database objects go before the folder object does.
  TempDir dir;
  std::filesystem::path sourceFile = dir / "source.db";
  std::shared_ptr<CommitDatabaseSQLite> source;
  std::shared_ptr<CommitDatabaseSQLite> target;
  std::shared_ptr<LoggerReport> log = LoggerReport::make(0);

  // The next members are initialised in declaration order and each uses earlier ones: the concept
  // needs definitions and shop, the attachment needs item as well. Reordering them would read
  // members that are not built yet.
  std::shared_ptr<Definitions> definitions = Definitions::make();
  // A fixed namespace id, the same as in the peer fixture further down, keeps the registry's
  // identity from changing between runs.
  NameSpace shop{UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop"};
  std::shared_ptr<TypeConcept> item = definitions->createConcept(shop, "Item", "");
  std::shared_ptr<Attachment> file =
      definitions->createAttachment(shop, "file", item, TypeBlobId::Instance(), "");
};

// Follows one synchroniser object through a first copy, a look that finds nothing, an immediate
// return, and then new commits from two writers. The same object has to be reused, since the early
// return depends on the database versions it remembers from the sync before.
TEST_F(CommitSyncTest, AFetchCopiesTheMissingCommitOnceAndThenReturnsAtOnce) {
  auto c1 = commit(CommitId::Invalid(), "L");
  ASSERT_TRUE(source->createCommitData(c1));
  const std::string hex = c1->header()->commitId().hexString();
  auto sync = CommitSynchronizer::make(source, target, Mode::Fetch, 25000000);

  const auto info = sync->sync(log);
  // The log puts the label straight after the hex id with no space, hence hex + "L.".
  EXPECT_EQ(lines(), (std::vector<std::string>{"INF:sync started.", "INF:fetch:commit " + hex + "L.",
                                               "INF:sync ended."}));
  EXPECT_TRUE(info.needTransmit);
  EXPECT_EQ(info.fetch.commits, 1u);
  // commitBytes counts the encoded data of the commit and not its header, as the length of the
  // data column shows. The newline is added because the tool ends its row with one.
  EXPECT_EQ(std::to_string(info.fetch.commitBytes) + "\n",
            sqlite3(sourceFile, "SELECT length(data) FROM kq_commit WHERE commit_id='" + hex + "'"));
  EXPECT_EQ(info.fetch.blobs, 0u);
  EXPECT_EQ(info.fetch.extendInfo.count(), 0u);
  EXPECT_EQ(info.push.commits, 0u);
  EXPECT_EQ(target->commitIds(), source->commitIds());

  // The versions are those read when the sync started: its own writes to
  // the target make the next sync look once more, and find nothing to copy.
  const auto look = sync->sync(log);
  // needTransmit tells that the versions had changed, not that something was copied: here it is
  // true with zero commits.
  EXPECT_TRUE(look.needTransmit);
  EXPECT_EQ(look.fetch.commits, 0u);
  // Three lines from the first sync plus a start and an end line from this one.
  EXPECT_EQ(lines().size(), 5u);
  const auto again = sync->sync(log);
  EXPECT_FALSE(again.needTransmit);
  EXPECT_EQ(again.fetch.commits, 0u);
  // Still five lines: a sync that finds both versions unchanged returns before it logs its start.
  EXPECT_EQ(lines().size(), 5u);

  // A commit made through the very backend the synchroniser holds reaches the next sync.
  auto c2 = commit(c1->header()->commitId(), "M");
  ASSERT_TRUE(source->createCommitData(c2));
  // A null logger is accepted, and this sync leaves no lines in log.
  const auto next = sync->sync(nullptr);
  EXPECT_TRUE(next.needTransmit);
  EXPECT_EQ(next.fetch.commits, 1u);
  EXPECT_TRUE(target->commitExists(c2->header()->commitId()));
  // The copy of M changed the target, so this call looks once more and finds nothing; the call
  // after it is the one that may return at once.
  EXPECT_EQ(sync->sync(log).fetch.commits, 0u);
  EXPECT_FALSE(sync->sync(log).needTransmit);

  // A second connection on the source file is another writer the next sync sees.
  auto other = CommitDatabaseSQLite::open(sourceFile, false);
  ASSERT_TRUE(other->createCommitData(commit(c2->header()->commitId(), "N")));
  EXPECT_EQ(sync->sync(nullptr).fetch.commits, 1u);
  // L, M and N. Each was written to the source in a different way: before the first sync, through
  // the held backend, and through the other connection.
  EXPECT_EQ(target->commitIds().size(), 3u);
}

namespace {

// Runs a step the first time a line holding the text is logged.
class LoggingStep : public Logging {
public:
  // Takes both arguments by value and moves them into place. An empty step is allowed, as log
  // tests it before use.
  LoggingStep(std::string text, std::function<void()> step)
      : _text(std::move(text)), _step(std::move(step)) {}
  // The level is ignored, and the search matches the text anywhere in the message. The step runs
  // on the thread that logs, so the sync stands still at that line until the step is done.
  void log(uint8_t, const std::string &message) override {
    if (_step && message.find(_text) != std::string::npos) {
      // The step is moved out and the member cleared before the call, so a message logged from
      // inside the step cannot start it again. The explicit nullptr matters because a moved-from
      // std::function may hold anything.
      auto step = std::move(_step);
      _step = nullptr;
      step();
    }
  }

private:
  std::string _text;
  std::function<void()> _step;
};

} // namespace

// What another connection writes to either side while a sync copies is seen
// by the next sync, which copies it over.
TEST_F(CommitSyncTest, ACommitWrittenByAnotherConnectionDuringASyncReachesTheNext) {
  struct Case {
    Mode mode;
    const char *during; // the log line at which the other connection commits
    bool onTarget;
  };
  // Two rows write to the receiving side of the running copy (target during a fetch, source during
  // a push) and two to the sending side. SQLite lets one writer at a time into a file, so the
  // receiving rows also need the sync to hold no write transaction there when it logs that line.
  for (const Case &c : {Case{Mode::Sync, "fetch:commit ", true}, Case{Mode::Fetch, "fetch:commit ", false},
                        Case{Mode::Sync, "push:commit ", false}, Case{Mode::Push, "push:commit ", true}}) {
    SCOPED_TRACE(std::string(c.during) + (c.onTarget ? " on the target" : " on the source"));
    TempDir folder;
    auto s = CommitDatabaseSQLite::create(folder / "s.db", "s");
    auto t = CommitDatabaseSQLite::create(folder / "t.db", "t");
    // Each side starts with a commit the other lacks, so both the fetch and the push have
    // something to log and the step gets its trigger in each mode.
    ASSERT_TRUE(s->createCommitData(commit(CommitId::Invalid(), "on the source")));
    ASSERT_TRUE(t->createCommitData(commit(CommitId::Invalid(), "on the target")));
    // Opened before the sync starts, as a connection of its own on the file that the row names;
    // writing through s or t would not test another writer.
    auto other = CommitDatabaseSQLite::open(folder / (c.onTarget ? "t.db" : "s.db"), false);
    auto meanwhile = commit(CommitId::Invalid(), "meanwhile");
    auto step =
        std::make_shared<LoggingStep>(c.during, [&] { ASSERT_TRUE(other->createCommitData(meanwhile)); });
    auto sync = CommitSynchronizer::make(s, t, c.mode, 100);
    sync->sync(step);
    // Proves that the step really ran. An ASSERT inside the lambda leaves the lambda alone, and a
    // log line that never came would otherwise let the rest pass or fail for the wrong reason.
    ASSERT_TRUE(other->commitExists(meanwhile->header()->commitId()));
    const auto next = sync->sync(nullptr);
    EXPECT_TRUE(next.needTransmit);
    // A late commit on the source can travel if the mode fetches, one on the target if the mode
    // pushes. Worked through the rows: Sync on the target gives push 1, Fetch on the source gives
    // fetch 1, Sync on the source gives fetch 1, Push on the target gives push 1.
    const bool towardsTarget = !c.onTarget && c.mode != Mode::Push;
    const bool towardsSource = c.onTarget && c.mode != Mode::Fetch;
    EXPECT_EQ(next.fetch.commits, towardsTarget ? 1u : 0u);
    EXPECT_EQ(next.push.commits, towardsSource ? 1u : 0u);
    if (c.mode == Mode::Sync) {
      EXPECT_EQ(s->commitIds(), t->commitIds());
      // The two commits made before the sync and the one made meanwhile.
      EXPECT_EQ(s->commitIds().size(), 3u);
    }
    // Looks at the side opposite to the one written to, where the commit can have come from the
    // synchroniser alone.
    EXPECT_TRUE((c.onTarget ? s : t)->commitExists(meanwhile->header()->commitId()));
  }
}

// Each mode writes only to the side it names, and a commit fetched in a sync
// is not pushed back.
TEST_F(CommitSyncTest, EachModeCopiesInItsDirectionsOnly) {
  // The counts are those after the sync; before it each side holds one commit.
  struct Case {
    Mode mode;
    size_t sourceCommits, targetCommits;
  };
  for (const Case &c : {Case{Mode::Fetch, 1, 2}, Case{Mode::Push, 2, 1}, Case{Mode::Sync, 2, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto s = CommitDatabaseSQLite::createInMemory();
    auto t = CommitDatabaseSQLite::createInMemory();
    auto onSource = commit(CommitId::Invalid(), "s");
    auto onTarget = commit(CommitId::Invalid(), "t");
    s->createCommitData(onSource);
    t->createCommitData(onTarget);
    auto report = LoggerReport::make(0);
    const auto info = CommitSynchronizer::make(s, t, c.mode, 100)->sync(report);
    EXPECT_EQ(s->commitIds().size(), c.sourceCommits);
    EXPECT_EQ(t->commitIds().size(), c.targetCommits);
    // A side's growth is its final count less the one commit it began with. For Fetch the row 1, 2
    // gives fetch 1 and push 0; for Sync the row 2, 2 gives 1 and 1.
    EXPECT_EQ(info.fetch.commits, c.targetCommits - 1);
    EXPECT_EQ(info.push.commits, c.sourceCommits - 1);
    for (const auto &line : report->messages()) {
      // That text is in the warning logged when a side answers that it already had the commit. In
      // Sync mode it would show up if the commit just fetched were pushed back to the source.
      EXPECT_EQ(line.find("already present"), std::string::npos) << line;
    }
  }
}

// The target starts without the concept and the attachment that the commit's document uses. The
// order is checked through the log: the line about definitions comes directly after the start
// line, before those of blobs and commits.
TEST_F(CommitSyncTest, DefinitionsTheReceivingSideLacksAreAddedFirst) {
  defineFiles();
  const BlobId a = storeBlob(source, "a");
  source->createCommitData(commit(CommitId::Invalid(), "first", {a}));
  // Sync mode rather than Fetch, so the test can also show that the way back adds nothing once
  // both registries agree.
  const auto info = CommitSynchronizer::make(source, target, Mode::Sync, 100)->sync(log);
  ASSERT_EQ(info.fetch.extendInfo.count(), 2u); // the concept and the attachment
  EXPECT_EQ(lines()[1], "INF:fetch:add " + std::to_string(info.fetch.extendInfo.count()) + " definitions.");
  EXPECT_EQ(info.push.extendInfo.count(), 0u);
  EXPECT_EQ(target->definitionsHexDigest(), source->definitionsHexDigest());
  for (const auto &line : lines()) {
    // rfind with position 0 tests for a prefix: it can match at the start of the line and nowhere
    // else.
    EXPECT_EQ(line.rfind("INF:push:add", 0), std::string::npos) << line;
  }
  EXPECT_EQ(target->blob(a), bytesOf("a"));
}

// Checks the grouping helper alone, without a database. BlobInfo objects are enough, since the
// sizes come from them and not from stored bytes.
TEST_F(CommitSyncTest, BlobsAreGroupedInAscendingSizeBelowTheLimit) {
  std::vector<std::shared_ptr<BlobInfo>> infos;
  std::vector<BlobId> ids;
  for (uint64_t size : {10, 20, 30, 40, 150}) {
    // The contents differ in length, which makes the five ids distinct although all bytes are the
    // same.
    ids.emplace_back(UChar1, bytesOf(std::string(size, char(1))));
    infos.push_back(BlobInfo::make(ids.back(), UChar1, size, false, 0));
  }
  // A group's total must stay under the limit, not reach it: 10 + 20 + 30 = 60 fits below 100, and
  // adding 40 would make exactly 100, so 40 opens a new group. The 150 exceeds the limit and goes
  // alone. It comes before {40} in the result, because the group still open is added at the end.
  EXPECT_EQ(CommitSynchronizerHelper::groupBlobIds(infos, 100),
            (std::vector<std::set<BlobId>>{{ids[0], ids[1], ids[2]}, {ids[4]}, {ids[3]}}));
  // With a limit of 10 even the smallest blob reaches it, so no two share a group and the order is
  // plainly by size.
  EXPECT_EQ(CommitSynchronizerHelper::groupBlobIds(infos, 10),
            (std::vector<std::set<BlobId>>{{ids[0]}, {ids[1]}, {ids[2]}, {ids[3]}, {ids[4]}}));
  EXPECT_TRUE(CommitSynchronizerHelper::groupBlobIds({}, 10).empty());
}

// A blob that travels alone goes through one buffer of the pack size.
TEST_F(CommitSyncTest, ALoneBlobIsCopiedInPiecesOfThePackSize) {
  // The pieces are listed in the order in which the log must show them.
  struct Case {
    uint64_t size;
    std::vector<std::pair<uint64_t, uint64_t>> pieces; // size, offset
  };
  defineFiles();
  // With a pack size of 10, 25 bytes go as 10 at 0, 10 at 10 and the last 5 at 20. A blob of
  // exactly 10 takes one full piece, with no empty one after it, and an empty blob is created and
  // frozen with no write between.
  for (const Case &c : {Case{25, {{10, 0}, {10, 10}, {5, 20}}}, Case{10, {{10, 0}}}, Case{0, {}}}) {
    SCOPED_TRACE(c.size);
    const std::string content(c.size, 'x');
    // New databases for each row, so that one row's blob and commit do not count in the next.
    auto s = CommitDatabaseSQLite::createInMemory();
    auto t = CommitDatabaseSQLite::createInMemory();
    s->extendDefinitions(definitions);
    const BlobId id = storeBlob(s, content);
    s->createCommitData(commit(CommitId::Invalid(), "c", {id}));
    auto report = LoggerReport::make(0);
    const auto info = CommitSynchronizer::make(s, t, Mode::Fetch, 10)->sync(report);
    const std::string hex = id.hexString();
    std::vector<std::string> expected{"INF:fetch:create blob " + hex + " (size=" + std::to_string(c.size) +
                                      ")."};
    for (const auto &[size, offset] : c.pieces) {
      expected.push_back("INF:fetch:write  blob " + hex + " (size=" + std::to_string(size) +
                         ", offset=" + std::to_string(offset) + ").");
    }
    expected.push_back("INF:fetch:freeze blob " + hex + ".");
    std::vector<std::string> blobLines;
    for (const auto &line : report->messages()) {
      // The spaces on both sides pick the create, write and freeze lines of single blobs. The
      // lines about packs say "blobs" or "blob(s)" and do not match.
      if (line.find(" blob ") != std::string::npos) {
        blobLines.push_back(line);
      }
    }
    EXPECT_EQ(blobLines, expected);
    // The blob counts once however many pieces it took, and the zero-sized one counts too, with 0
    // bytes.
    EXPECT_EQ(info.fetch.blobs, 1u);
    EXPECT_EQ(info.fetch.blobBytes, c.size);
    EXPECT_EQ(t->blob(id), bytesOf(content));
  }
}

// Also shows that blobs which the receiver already holds are left out before packing, so they
// appear neither in the group's size nor in the counts.
TEST_F(CommitSyncTest, SmallBlobsTravelInOnePack) {
  defineFiles();
  const BlobId a = storeBlob(source, "aa"), b = storeBlob(source, "bbb"), c = storeBlob(source, "cccc");
  // Same content and layout as a, hence the same id. The assertion below guards that premise: were
  // the ids different, the pack would hold three blobs.
  const BlobId present = storeBlob(target, "aa");
  ASSERT_EQ(present, a);
  source->createCommitData(commit(CommitId::Invalid(), "c", {a, b, c}));
  const auto info = CommitSynchronizer::make(source, target, Mode::Fetch, 100)->sync(log);
  // The first two lines are the start and the added definitions. The group is "bbb" and "cccc", 3
  // + 4 = 7 bytes.
  EXPECT_EQ(lines()[2], "INF:fetch:create data for a group of 2 blob(s) (size=7).");
  EXPECT_EQ(lines()[3], "INF:fetch:create blobs (transmitted=2, created=2)");
  EXPECT_EQ(info.fetch.blobs, 2u);
  EXPECT_EQ(info.fetch.blobBytes, 7u);
  EXPECT_EQ(target->blobIds(), (std::set<BlobId>{a, b, c}));
}

// An interrupted sync leaves an unfrozen zero blob behind; the next one
// writes it and freezes it instead of skipping it.
TEST_F(CommitSyncTest, ALeftoverZeroBlobIsWrittenAndFrozen) {
  defineFiles();
  const BlobId id = storeBlob(source, "leftover");
  source->createCommitData(commit(CommitId::Invalid(), "c", {id}));
  target->extendDefinitions(definitions);
  // Reserves the 8 bytes of "leftover" under the right id without writing them, the state in which
  // a copy stopped before its first piece would leave the target.
  ASSERT_TRUE(target->createZeroBlob(id, UChar1, 8));
  // blobInfo gives null for a blob that is not frozen. The target does have a row for the id, so a
  // test of mere existence would wrongly take the blob as present.
  ASSERT_EQ(target->blobInfo(id), nullptr);
  // The pack size of 4 is below the blob's 8 bytes, so it takes the path of a lone blob: two
  // pieces at offsets 0 and 4, and then the freeze.
  CommitSynchronizer::make(source, target, Mode::Fetch, 4)->sync(log);
  EXPECT_EQ(target->blob(id), bytesOf("leftover"));
  EXPECT_EQ(target->commitIds(), source->commitIds());
}

TEST_F(CommitSyncTest, RefusedSyncsCopyNothing) {
  // The two values just outside the accepted range. The limit is checked in make, so a
  // synchroniser with an unusable pack size cannot exist.
  for (uint64_t size : {uint64_t(0), SQLiteTableBlob::MaxRowSize + 1}) {
    expectError(
        [&] { CommitSynchronizer::make(source, target, Mode::Fetch, size); },
        {Component, "CommitSynchronizerErrors", 0,
         "invalid size of packed blobs " + std::to_string(size) + ", expected 1 to 2000000000 [make]."});
  }
  // The upper bound itself is accepted. The pack size is also the size of the copy buffer, but
  // nothing is synced here, so the large value costs nothing.
  EXPECT_EQ(
      CommitSynchronizer::make(source, target, Mode::Fetch, SQLiteTableBlob::MaxRowSize)->sizeOfPackedBlobs(),
      SQLiteTableBlob::MaxRowSize);

  // A receiving side of another codec could never verify the commits.
  defineFiles();
  const BlobId a = storeBlob(source, "a");
  auto c1 = commit(CommitId::Invalid(), "L", {a});
  source->createCommitData(c1);
  TempDir other;
  const auto targetFile = other / "target.db";
  // Closed before the tool edits the file and reopened afterwards, so the connection under test
  // reads the changed codec name from the start.
  CommitDatabaseSQLite::create(targetFile, "target")->close();
  // The CAST stores the name as a BLOB value; a plain literal would be stored as text.
  sqlite3(targetFile,
          "UPDATE kq_metadata SET data=CAST('StreamTokenBinary' AS BLOB) WHERE identifier='CodecName'");
  auto tokenTarget = CommitDatabaseSQLite::open(targetFile, false);
  ASSERT_EQ(tokenTarget->codecName(), "StreamTokenBinary");
  auto sync = CommitSynchronizer::make(source, tokenTarget, Mode::Sync, 100);
  // Tried twice because a refused sync must not be remembered as done. If it recorded the versions
  // it had read, the second call would find them unchanged and return quietly instead of raising
  // the error again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    expectError(
        [&] { sync->sync(nullptr); },
        {Component, "CommitSynchronizerErrors", 1,
         "the commits are encoded with StreamBinary but the other database uses StreamTokenBinary [sync]."});
  }
  // These three checks cover the three kinds of things a sync writes: commits, blobs and
  // definitions. The codecs must therefore be compared before the first write.
  EXPECT_TRUE(tokenTarget->commitIds().empty());
  EXPECT_TRUE(tokenTarget->blobIds().empty());
  EXPECT_NE(tokenTarget->definitionsHexDigest(), source->definitionsHexDigest());

  // A commit whose stored id does not match its data is refused, with its blobs.
  const std::string hex = c1->header()->commitId().hexString();
  source->close();
  // The id covers the label, so changing the label alone makes the stored id wrong while the
  // encoded data stays readable.
  sqlite3(sourceFile, "UPDATE kq_commit SET label='X' WHERE commit_id='" + hex + "'");
  auto tampered = CommitDatabaseSQLite::open(sourceFile, false);
  auto edited = tampered->commitData(c1->header()->commitId());
  // Recomputes the id from the edited header and data. This is the "got" value in the expected
  // message, while hex, the stored id, is the "expect" one.
  const CommitId actual = Commit::commitId(edited, StreamBinaryCodec::Instance());
  sync = CommitSynchronizer::make(tampered, target, Mode::Fetch, 100);
  for (int attempt = 0; attempt < 2; ++attempt) {
    expectError([&] { sync->sync(nullptr); },
                {Component, "CommitErrors", 3,
                 "Corrupted Commit data, expect " + hex + ", got " + actual.hexString() + "."});
  }
  EXPECT_TRUE(target->commitIds().empty());
  // Blob a was intact, yet it must not arrive: the commit is verified before its blobs are copied.
  EXPECT_TRUE(target->blobIds().empty());
}

// The history is a diamond: root, then branch and line on it, then a merge whose parent is line
// and whose target is branch. Both the sort helper and a real fetch must place the merge last.
TEST_F(CommitSyncTest, CommitsAreOrderedAfterTheirParentsAndTargets) {
  auto codec = StreamBinaryCodec::Instance();
  auto root = commit(CommitId::Invalid(), "root");
  const CommitId r = root->header()->commitId();
  auto branch = commit(r, "branch");
  auto line = commit(r, "line");
  auto merge = Commit::makeMerge(line->header()->commitId(), "m", branch->header()->commitId(), codec);
  // A merge carries no mutation data, so the empty blob completes it; its parent and target are in
  // the header.
  auto mergeData = CommitData::make(merge->header(), Blob());
  // The first list is given children first. The second names the merge twice, and the size check
  // below requires the repeat to be dropped.
  for (const auto &order : std::vector<std::vector<std::shared_ptr<CommitData>>>{
           {mergeData, line, branch, root}, {root, mergeData, branch, line, mergeData}}) {
    const auto sorted = CommitSynchronizerHelper::sort(order);
    ASSERT_EQ(sorted.size(), 4u);
    // Maps each id to its place in the result. No order is demanded between line and branch, as
    // neither depends on the other.
    std::map<CommitId, size_t> at;
    for (size_t i = 0; i < sorted.size(); ++i) {
      at[sorted[i]->header()->commitId()] = i;
    }
    EXPECT_LT(at[r], at[branch->header()->commitId()]);
    EXPECT_LT(at[r], at[line->header()->commitId()]);
    EXPECT_LT(at[line->header()->commitId()], at[merge->header()->commitId()]);
    EXPECT_LT(at[branch->header()->commitId()], at[merge->header()->commitId()]);
  }

  // A merge whose target branch is also missing arrives after both.
  for (const auto &c : {root, branch, line, mergeData}) {
    source->createCommitData(c);
  }
  CommitSynchronizer::make(source, target, Mode::Fetch, 100)->sync(nullptr);
  EXPECT_EQ(target->commitIds(), source->commitIds());

  // A parent neither side holds.
  expectError([&] { CommitSynchronizerHelper::sort({branch}); },
              {Component, "CommitErrors", 0, "Missing commit " + r.hexString() + "."});
  expectError(
      [&] {
        // Here each parent is present and just the merge's target is absent, so the error shows
        // that targets are dependencies in the same way as parents.
        CommitSynchronizerHelper::sort({root, mergeData, line});
      },
      {Component, "CommitErrors", 0, "Missing commit " + branch->header()->commitId().hexString() + "."});
}

namespace {

// The ordering step by step: commits by id in a map, numbered in list order,
// edges added walking the map.
std::vector<std::shared_ptr<CommitData>> referenceSort(const std::vector<std::shared_ptr<CommitData>> &list) {
  // Node 0 stands for the invalid commit that roots name as their parent. This gives roots an edge
  // like any other commit and needs no special case.
  std::map<CommitId, uint64_t> node{{CommitId::Invalid(), 0}};
  std::map<CommitId, std::shared_ptr<CommitData>> byId;
  // Starts with a null entry for node 0, so byNode.size() is the number of the next new commit and
  // indexes match node numbers.
  std::vector<std::shared_ptr<CommitData>> byNode{nullptr};
  for (const auto &commitData : list) {
    const CommitId id = commitData->header()->commitId();
    // emplace fails for an id seen before, so a repeat gets no number and the first occurrence
    // decides the place.
    if (node.emplace(id, byNode.size()).second) {
      byNode.push_back(commitData);
      byId.emplace(id, commitData);
    }
  }
  Graph graph(byNode.size());
  // Walking the map adds the edges in order of id and not of the list. The order of insertion can
  // decide ties between siblings in Graph::sort, so this loop has to stay as it is for the exact
  // comparison to mean anything.
  for (const auto &[id, commitData] : byId) {
    // at() throws for a parent outside the list, so this reference serves closed lists alone; the
    // error for missing commits is tested above.
    graph.addEdge(node.at(commitData->header()->parentCommitId()), node.at(id));
    // The commits made here as merges and disables have a target besides their parent and must
    // come after both.
    if (commitData->header()->commitType() != CommitType::Mutations) {
      graph.addEdge(node.at(commitData->header()->targetCommitId()), node.at(id));
    }
  }
  std::vector<std::shared_ptr<CommitData>> ordered;
  for (uint64_t index : graph.sort()) {
    // Drops the artificial root, which has no commit behind it.
    if (index != 0) {
      ordered.push_back(byNode[index]);
    }
  }
  return ordered;
}

} // namespace

// The exact order, tie-breaks among siblings included, on random histories
// with branches, merges and disables, in shuffled lists with repeats.
TEST_F(CommitSyncTest, OrderingMatchesTheStepByStepReference) {
  auto codec = StreamBinaryCodec::Instance();
  // A fixed seed makes a failure repeatable with the same standard library; the round and place
  // printed below then point to the same history.
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::vector<std::shared_ptr<CommitData>> made;
    for (int i = 0; i < 80; ++i) {
      // Needs at least one commit in made, since a modulo by zero is undefined. The made.empty()
      // test below is evaluated first and sends the first turn to the root branch.
      const auto pick = [&] { return made[random() % made.size()]->header()->commitId(); };
      // Round and index together give each commit a label of its own.
      const std::string label = std::to_string(round) + "." + std::to_string(i);
      // About one commit in five is a new root. Of the others a quarter are merges or disables and
      // the rest are mutations on a commit picked at random, which gives branches.
      if (made.empty() || random() % 5 == 0) {
        made.push_back(commit(CommitId::Invalid(), label));
      } else if (random() % 4 == 0) {
        // The two picks are separate declarators and so are drawn in a fixed order. As function
        // arguments their order would be up to the compiler. Parent and target may turn out to be
        // the same commit.
        const CommitId parent = pick(), target = pick();
        auto decision = random() % 2 == 0 ? Commit::makeMerge(parent, label, target, codec)
                                          : Commit::makeDisable(parent, label, target, codec);
        made.push_back(CommitData::make(decision->header(), Blob()));
      } else {
        made.push_back(commit(pick(), label));
      }
    }
    std::vector<std::shared_ptr<CommitData>> list = made;
    std::shuffle(list.begin(), list.end(), random);
    // One repeat at the end and one near the start give 82 entries for 80 commits. Both are copies
    // of the same pointer, so it does not matter to the comparison which one is kept.
    list.push_back(list[random() % list.size()]);
    list.insert(list.begin() + 10, list[random() % list.size()]);
    const auto expected = referenceSort(list);
    const auto sorted = CommitSynchronizerHelper::sort(list);
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
      // Compares pointers and not contents: the sort must return the very objects it was given.
      EXPECT_EQ(sorted[i], expected[i]) << "round " << round << ", place " << i;
    }
  }
}

} // namespace test_commit_synchronizer

namespace test_commit_synchronizer_peers {

using namespace Tavik;
using SQLiteTest::sqlite3;
using SQLiteTest::TempDir;
using Mode = CommitSynchronizer::Mode;
using Packet = std::shared_ptr<RPCPacket>;
using SyncTest::Forge;
using SyncTest::LyingPeer;

// Defined again because this is a separate namespace; the peer tests compute blob ids with it on
// both sides of the connection.
const BlobLayout UChar1 = BlobLayout::parse("uchar-1");
// The size a lying peer announces for a blob of 12 bytes.
const uint64_t Announced = uint64_t(32) << 20;

Blob bytesOf(const std::string &text) {
  return Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// An unchecked downcast: the caller must know the packet's kind. The forges below meet this
// because each is registered for one call id, which fixes the kind of both the call and its honest
// answer.
template <typename P> const P &as(const Packet &packet) { return static_cast<const P &>(*packet); }

// What a commit database file holds, as the sqlite3 tool reads it in its own
// process, after it has checked the file whole.
std::string contentOf(const std::filesystem::path &file) {
  // The rows come in rowid order with all bytes in hex, so two equal strings mean the same blobs
  // and commits in the same order of insertion. A changed flag or byte shows up as well as a
  // missing row.
  return sqlite3(file, "PRAGMA integrity_check") +
         sqlite3(file, "SELECT identifier, size, frozen, stream, hex(data) FROM kq_blob ORDER BY rowid; "
                       "SELECT commit_id, hex(data) FROM kq_commit ORDER BY rowid");
}

// One row of the refusal tables. The forge gets the call and the honest answer to it, and what it
// returns is sent to the client instead; domain, code and says describe the error that the sync
// must then raise.
struct BadAnswer {
  std::string name;
  UUId call;
  Forge forge;
  std::string domain;
  int64_t code;
  std::string says; // a part of the message
  // Blobs copied whole before the refusal may stay; commits never do.
  bool blobsMayArrive = false;
  // Further calls answered falsely.
  LyingPeer::Lies more = {};
};

// Two files with a registry that has a blob attachment: the source holds one
// commit naming a lone blob (above the pack size of 8 bytes) and two small
// ones, the target a commit of its own.
class CommitSyncPeerTest : public ::testing::Test {
protected:
  // Both files get the same registry, so no sync in these tests needs to add definitions and the
  // answers about commits and blobs are what matters. The databases are local to this function;
  // the tests open the files again, directly or through a peer.
  void SetUp() override {
    auto definitions = Definitions::make();
    const NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
    auto item = definitions->createConcept(shop, "Item", "");
    auto file = definitions->createAttachment(shop, "file", item, TypeBlobId::Instance(), "");
    auto source = CommitDatabaseSQLite::create(sourceFile, "source");
    auto target = CommitDatabaseSQLite::create(targetFile, "target");
    source->extendDefinitions(definitions);
    target->extendDefinitions(definitions);
    ValueOpcodes opcodes;
    // 12, 1 and 2 bytes. With a pack size of 8 the first goes alone, as pieces of 8 and 4, and the
    // other two share a pack of 3 bytes, so one commit exercises both ways of copying.
    for (const std::string content : {"lonelonelone", "a", "bb"}) {
      const BlobId id(UChar1, bytesOf(content));
      source->createBlob(id, UChar1, bytesOf(content));
      const ValueOpcodeKey key(file->runtimeId, UUId::create(), item->runtimeId);
      opcodes.push_back(ValueOpcodeDocumentSet::make(key, ValueBlobId::make(id)));
    }
    const auto made = [&](const std::string &label, const ValueOpcodes &changes) {
      Blob data;
      auto commit = Commit::makeMutations(CommitId::Invalid(), label, ValueProgram::make(changes),
                                          StreamBinaryCodec::Instance(), data);
      return CommitData::make(commit->header(), data);
    };
    sourceCommit = made("s", opcodes);
    source->createCommitData(sourceCommit);
    // Gives the target a commit and a blob of its own, so that a push has something to send and a
    // refused sync has existing content to leave alone.
    const BlobId own(UChar1, bytesOf("targettarget"));
    target->createBlob(own, UChar1, bytesOf("targettarget"));
    const ValueOpcodeKey key(file->runtimeId, UUId::create(), item->runtimeId);
    target->createCommitData(made("t", {ValueOpcodeDocumentSet::make(key, ValueBlobId::make(own))}));
    // Made but stored in neither file. A lying peer can present it as a well-formed commit that
    // was not asked for.
    stranger = made("x", {});
  }

  // Syncs with the side whose file is lyingFile served by a lying peer and
  // expects the sync to end in the row's error, with every file as it was
  // and the client alive.
  void expectRefused(const BadAnswer &row, const std::filesystem::path &lyingFile, Mode mode) {
    // The trace names the failing row, since all rows of a table share these assertions.
    SCOPED_TRACE(row.name);
    const auto commits = [&] {
      return sqlite3(sourceFile, "SELECT commit_id FROM kq_commit ORDER BY 1") +
             sqlite3(targetFile, "SELECT commit_id FROM kq_commit ORDER BY 1");
    };
    // Taken by the tool before any connection opens, so it is independent of the code under test.
    const std::string before = contentOf(sourceFile) + contentOf(targetFile);
    const std::string commitsBefore = commits();
    {
      // Joins the row's main lie with the further ones it needs.
      LyingPeer::Lies lies = row.more;
      lies.emplace(row.call, row.forge);
      LyingPeer peer(dir / "", lyingFile, lies);
      std::shared_ptr<CommitDatabasing> remote = CommitDatabaseRemote::connect(peer.path);
      // The honest side is opened directly, so the peer is the one source of false answers.
      std::shared_ptr<CommitDatabasing> local =
          CommitDatabaseSQLite::open(lyingFile == sourceFile ? targetFile : sourceFile, false);
      // Source and target keep their places whichever of them is remote; the pack size of 8 is the
      // one the fixture's blobs are chosen for.
      auto sync = lyingFile == sourceFile ? CommitSynchronizer::make(remote, local, mode, 8)
                                          : CommitSynchronizer::make(local, remote, mode, 8);
      const Error error = SQLiteTest::thrown([&] { sync->sync(nullptr); });
      EXPECT_EQ(error.domain, row.domain);
      EXPECT_EQ(error.code, row.code);
      EXPECT_NE(error.message.find(row.says), std::string::npos) << error.message;
      // Makes sure the false answer was really given. Without it a row whose call is no longer
      // made could pass through an unrelated error.
      EXPECT_GE(peer.forged, 1);
      // Each file holds a commit from SetUp, so an honest answer is not empty. Getting one also
      // shows that no unread answer is left in the connection after the refusal.
      EXPECT_FALSE(remote->commitIds().empty()); // the connection lives on
      remote->close();
    }
    for (const auto &file : {sourceFile, targetFile}) {
      EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check"), "ok\n");
      // A refusal in the middle of a lone blob must not leave a half-written or streaming row
      // behind, not even where whole blobs may stay.
      EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM kq_blob WHERE frozen=0 OR stream=1"), "0\n");
    }
    EXPECT_EQ(commits(), commitsBefore);
    // Rows that fail while the small blobs are fetched are exempt, because the lone blob was
    // already copied and frozen by then.
    if (!row.blobsMayArrive) {
      EXPECT_EQ(contentOf(sourceFile) + contentOf(targetFile), before);
    }
    // No room was made for bytes that never came.
    EXPECT_LT(std::filesystem::file_size(targetFile), Announced / 4);
  }

  TempDir dir;
  std::filesystem::path sourceFile = dir / "source.db";
  std::filesystem::path targetFile = dir / "target.db";
  std::shared_ptr<CommitData> sourceCommit;
  std::shared_ptr<CommitData> stranger;
};

// Edits a copy of the commit list and builds a new answer around it. The codec name and the
// definitions digest are passed on unchanged, so the client can object to the commits alone.
Packet withCommits(const Packet &honest,
                   const std::function<void(std::vector<std::shared_ptr<CommitData>> &)> &edit) {
  const auto &data = as<RPCPacketReturnCommitSyncData>(honest).value();
  auto commits = data->commitDatas();
  edit(commits);
  return RPCPacketReturnCommitSyncData::make(
      CommitSyncData::make(data->codecName(), data->definitionsHexDigest(), commits));
}

// The same for blob infos: the forge changes a copy, and the other entries stay honest.
Packet withInfos(const Packet &honest,
                 const std::function<void(std::vector<std::shared_ptr<BlobInfo>> &)> &edit) {
  auto infos = as<RPCPacketReturnVectorOfBlobInfo>(honest).value();
  edit(infos);
  return RPCPacketReturnVectorOfBlobInfo::make(infos);
}

// The same for the packed blob contents.
Packet withDatas(const Packet &honest,
                 const std::function<void(std::vector<std::shared_ptr<BlobData>> &)> &edit) {
  auto datas = as<RPCPacketReturnVectorOfBlobData>(honest).value();
  edit(datas);
  return RPCPacketReturnVectorOfBlobData::make(datas);
}

// The domain of errors raised when an answer does not fit its call, as opposed to
// "SQLiteBlobErrors" for bytes that fail while being read or stored.
const std::string Refused = "RPCErrors";

// The rows follow the course of a fetch: commit data, blob infos, reads of the lone blob, then the
// pack. The later the lie, the more the target has already received, which is why the last two
// rows alone allow blobs to stay.
TEST_F(CommitSyncPeerTest, ASourceThatAnswersBadlyIsRefusedAndNothingIsWritten) {
  const BlobId lone(UChar1, bytesOf("lonelonelone"));
  const std::vector<BadAnswer> rows = {
      {"sync data flag false", RPCPacketCallCommitSyncData::PacketId,
       [](const Packet &, const Packet &) { return RPCPacketReturnCommitSyncData::make(nullptr); }, Refused,
       12, "to syncData is refused: no sync data [syncData]."},
      {"sync data holding a null commit", RPCPacketCallCommitSyncData::PacketId,
       [](const Packet &, const Packet &honest) {
         return withCommits(honest, [](auto &commits) { commits.front() = nullptr; });
       },
       Refused, 12, "a null commit"},
      {"sync data holding a commit not asked for", RPCPacketCallCommitSyncData::PacketId,
       [&](const Packet &, const Packet &honest) {
         // Replaces the commit instead of adding one. The count still matches, so the refusal must
         // come from comparing ids.
         return withCommits(honest, [&](auto &commits) { commits.front() = stranger; });
       },
       Refused, 12, "was not asked for"},
      {"sync data holding a commit twice", RPCPacketCallCommitSyncData::PacketId,
       [](const Packet &, const Packet &honest) {
         // Here the ids are right and the number is wrong: the fetch asks for one commit and gets
         // it twice.
         return withCommits(honest, [](auto &commits) { commits.push_back(commits.front()); });
       },
       Refused, 12, "2 commits for 1 asked [syncData]."},
      {"sync data of another kind", RPCPacketCallCommitSyncData::PacketId,
       [](const Packet &, const Packet &) { return RPCPacketReturnBool::make(true); }, Refused, 10,
       "Expected return packet"},
      {"blob infos holding a null info", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &honest) {
         return withInfos(honest, [](auto &infos) { infos.back() = nullptr; });
       },
       Refused, 12, "a null blob info [blobInfos]."},
      {"blob infos that are all null", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &honest) {
         return withInfos(honest, [](auto &infos) { std::fill(infos.begin(), infos.end(), nullptr); });
       },
       Refused, 12, "a null blob info"},
      {"blob infos lacking one", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &honest) {
         // The commit names three blobs and the target has none of them, so three were asked for
         // and two come back.
         return withInfos(honest, [](auto &infos) { infos.pop_back(); });
       },
       "RPCErrors", 12, "2 blobs for 3 asked [blobInfos]."},
      {"blob infos of a blob not asked for", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &honest) {
         // Swaps one info for that of an unrelated blob and keeps the count at three.
         return withInfos(honest, [](auto &infos) {
           infos.back() = BlobInfo::make(BlobId(UChar1, Blob{7}), UChar1, 1, false, 1);
         });
       },
       Refused, 12, "was not asked for"},
      {"blob infos of an unknown layout", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &honest) {
         // Casts a number outside the known data types into the layout. The id and size stay true,
         // so just the layout can be the reason for the refusal.
         return withInfos(honest, [](auto &infos) {
           const auto &info = infos.front();
           infos.front() =
               BlobInfo::make(info->blobId(), BlobLayout(static_cast<BlobLayout::DataType>(11), 1),
                              info->size(), false, info->rowId());
         });
       },
       Refused, 12, "unknown layout"},
      {"blob infos announcing a lone blob of 3 GiB", RPCPacketCallBlobInfos::PacketId,
       [&](const Packet &, const Packet &honest) {
         return withInfos(honest, [&](auto &infos) {
           for (auto &info : infos) {
             if (info->blobId() == lone) {
               // The shift is done in 64 bits: 3 << 30 does not fit a 32-bit int.
               info = BlobInfo::make(lone, UChar1, uint64_t(3) << 30, true, info->rowId());
             }
           }
         });
       },
       "SQLiteBlobErrors", 31, "[readBlob]."},
      {"a lone blob of 32 MiB whose bytes stop after the first piece",
       RPCPacketCallBlobInfos::PacketId,
       [&](const Packet &, const Packet &honest) {
         return withInfos(honest, [&](auto &infos) {
           for (auto &info : infos) {
             if (info->blobId() == lone) {
               info = BlobInfo::make(lone, UChar1, Announced, false, info->rowId());
             }
           }
         });
       },
       "SQLiteBlobErrors",
       10,
       "required 8, got 0 [readBlob].",
       false,
       {{RPCPacketCallReadBlob::PacketId,
         [](const Packet &call, const Packet &) {
           const auto &read = as<RPCPacketCallReadBlob>(call);
           // Answers a read at the start and one at the very last byte, so the announced size
           // looks real from both ends. The second piece, at offset 8, gets nothing, which gives
           // "required 8, got 0".
           const bool shown = read.offset() == 0 || read.offset() == Announced - 1;
           return RPCPacketReturnBlob::make(shown ? Blob(read.size(), 'z') : Blob());
         }}}},
      {"a short read", RPCPacketCallReadBlob::PacketId,
       [](const Packet &, const Packet &) { return RPCPacketReturnBlob::make(Blob(3, 1)); },
       "SQLiteBlobErrors", 10, "required 8, got 3 [readBlob]."},
      {"a read of other bytes", RPCPacketCallReadBlob::PacketId,
       [](const Packet &call, const Packet &) {
         // Has the right length, so the reads succeed. The lie comes out at the freeze, because
         // the id depends on the content and 'z' bytes do not give it.
         return RPCPacketReturnBlob::make(Blob(as<RPCPacketCallReadBlob>(call).size(), 'z'));
       },
       "SQLiteBlobErrors", 12, "[freeze]."},
      // copied after the lone blob, which stays
      {"blob datas holding a null data", RPCPacketCallBlobDatas::PacketId,
       [](const Packet &, const Packet &honest) {
         return withDatas(honest, [](auto &datas) { datas.front() = nullptr; });
       },
       Refused, 12, "a null blob data [blobDatas].", true},
      {"blob datas lacking one", RPCPacketCallBlobDatas::PacketId,
       [](const Packet &, const Packet &honest) {
         // The pack asked for two blobs, "a" and "bb", and one comes back.
         return withDatas(honest, [](auto &datas) { datas.pop_back(); });
       },
       Refused, 12, "1 blobs for 2 asked [blobDatas].", true},
  };
  for (const auto &row : rows) {
    expectRefused(row, sourceFile, Mode::Fetch);
  }
}

// The receiving side is asked which commits and blobs it has, and those answers decide what is
// sent. They are checked as strictly as the data from a source.
TEST_F(CommitSyncPeerTest, ATargetThatAnswersBadlyIsRefusedAndNothingIsWritten) {
  const std::vector<BadAnswer> rows = {
      {"its commits holding a null commit", RPCPacketCallCommitDataAll::PacketId,
       [](const Packet &, const Packet &honest) {
         auto commits = as<RPCPacketReturnVectorOfCommitData>(honest).value();
         commits.push_back(nullptr);
         return RPCPacketReturnVectorOfCommitData::make(commits);
       },
       Refused, 12, "a null commit [commitDatas]."},
      {"its commits holding an unknown commit type", RPCPacketCallCommitDataAll::PacketId,
       [](const Packet &, const Packet &honest) {
         auto commits = as<RPCPacketReturnVectorOfCommitData>(honest).value();
         const auto &h = commits.front()->header();
         // Rebuilds the header field by field with its own id and changes the type alone.
         commits.front() =
             CommitData::make(CommitHeader::make(h->commitId(), h->parentCommitId(), h->timestamp(),
                                                 h->label(), static_cast<CommitType>(9), h->targetCommitId()),
                              commits.front()->data());
         return RPCPacketReturnVectorOfCommitData::make(commits);
       },
       Refused, 12, "unknown commit type 9"},
      {"unknown blob ids not asked for", RPCPacketCallUnknownBlobIds::PacketId,
       [](const Packet &, const Packet &honest) {
         auto ids = as<RPCPacketReturnSetOfBlobId>(honest).value();
         // Adds an id that was not in the question; the honest ids stay in the set.
         ids.insert(BlobId(UChar1, Blob{7}));
         return RPCPacketReturnSetOfBlobId::make(ids);
       },
       Refused, 12, "was not asked for [unknownBlobIds]."},
  };
  for (const auto &row : rows) {
    // The mode is still Fetch, but now the remote side is the target.
    expectRefused(row, targetFile, Mode::Fetch);
  }
  // Pushing reads the target's blobs: it is the sending side then.
  expectRefused(
      {"blob infos holding a null info", RPCPacketCallBlobInfos::PacketId,
       [](const Packet &, const Packet &) { return RPCPacketReturnVectorOfBlobInfo::make({nullptr}); },
       Refused, 12, "a null blob info"},
      targetFile, Mode::Push);
}

// The control for the refusal tests: the same fixture, pack size and peer, but no lies. It shows
// that those errors come from the forged answers and not from the peer in between.
TEST_F(CommitSyncPeerTest, AnHonestPeerSyncsAsALocalFile) {
  {
    LyingPeer peer(dir / "", sourceFile, {});
    auto remote = CommitDatabaseRemote::connect(peer.path);
    auto target = CommitDatabaseSQLite::open(targetFile, false);
    const auto info = CommitSynchronizer::make(remote, target, Mode::Fetch, 8)->sync(nullptr);
    EXPECT_EQ(info.fetch.commits, 1u);
    EXPECT_EQ(info.fetch.blobs, 3u);
    EXPECT_EQ(target->blob(BlobId(UChar1, bytesOf("lonelonelone"))), bytesOf("lonelonelone"));
    remote->close();
  }
  EXPECT_EQ(sqlite3(targetFile, "PRAGMA integrity_check"), "ok\n");
  // The three blobs fetched and the target's own, all frozen.
  EXPECT_EQ(sqlite3(targetFile, "SELECT count(*) FROM kq_blob WHERE frozen=1"), "4\n");
}

// A served target is sent its commits many calls ahead of their answers,
// inside one transaction: each answer is the answer of its own commit, and a
// call refused in the middle of a run rolls back every commit of the sync,
// those sent after it included, and leaves the connection in step.
TEST_F(CommitSyncPeerTest, CommitsSentAheadToAServerAnswerInOrderAndAFailureRollsThemBack) {
  // Labels run from l0 to l1099, which leaves room for the commits singled out below, l1040 and
  // l1060, to have others after them.
  constexpr int Line = 1100; // past one run of calls
  auto source = CommitDatabaseSQLite::open(sourceFile, false);
  std::vector<CommitId> line;
  CommitId parent = CommitId::Invalid();
  for (int i = 0; i < Line; ++i) {
    Blob data;
    auto made = Commit::makeMutations(parent, "l" + std::to_string(i), ValueProgram::make(ValueOpcodes{}),
                                      StreamBinaryCodec::Instance(), data);
    source->createCommitData(CommitData::make(made->header(), data));
    // Each commit is the parent of the next, so the line has one valid order and line[i] is the
    // commit labelled "l" + i.
    parent = made->header()->commitId();
    line.push_back(parent);
  }
  const auto targetCommits = [&] { return sqlite3(targetFile, "SELECT count(*) FROM kq_commit"); };
  // Reads the label from the call itself, so the peer can pick out one commit whatever place it
  // has in the run.
  const auto labelled = [](const Packet &call) {
    return as<RPCPacketCallCreateCommitData>(call).commitData()->header()->label();
  };
  {
    // one answer told false, one commit long after the first
    LyingPeer peer(dir / "", targetFile,
                   {{RPCPacketCallCreateCommitData::PacketId, [&](const Packet &call, const Packet &honest) {
                       // The peer's server has stored the commit and just the answer is changed to
                       // false. The warning must therefore name exactly this commit; an answer
                       // matched to the wrong call would name a neighbour.
                       return labelled(call) == "l1040" ? RPCPacketReturnBool::make(false) : honest;
                     }}});
    auto remote = CommitDatabaseRemote::connect(peer.path);
    auto report = LoggerReport::make(0);
    const auto info = CommitSynchronizer::make(source, remote, Mode::Fetch, 8)->sync(report);
    // The line and the fixture's source commit. The one answered with false is counted too.
    EXPECT_EQ(info.fetch.commits, Line + 1u);
    std::vector<std::string> warnings;
    for (const auto &message : report->messages()) {
      if (message.rfind("WNG:", 0) == 0) {
        warnings.push_back(message);
      }
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"WNG:fetch:commit " + line[1040].hexString() +
                                                  " is already present."}));
    remote->close();
  }
  // 1100 of the line, the source's other commit and the target's own.
  EXPECT_EQ(targetCommits(), std::to_string(Line + 2) + "\n");
  // A fresh target, and a refusal in the middle of a run.
  std::set<CommitId> kept;
  // Starting empty, so that whatever the target holds after the failure came from this sync.
  std::filesystem::remove(targetFile);
  CommitDatabaseSQLite::create(targetFile, "target");
  {
    LyingPeer peer(dir / "", targetFile,
                   {{RPCPacketCallCreateCommitData::PacketId, [&](const Packet &call, const Packet &honest) {
                       // Replaces one answer with an error while the calls around it are answered
                       // honestly, including those already sent behind it.
                       return labelled(call) == "l1060" ? RPCPacketThrowError::make(Error::make(
                                                              "Tavik.Test", "TestErrors", 7, "refused"))
                                                        : honest;
                     }}});
    auto remote = CommitDatabaseRemote::connect(peer.path);
    const Error error =
        SQLiteTest::thrown([&] { CommitSynchronizer::make(source, remote, Mode::Fetch, 8)->sync(nullptr); });
    // The error from the peer reaches the caller with its own domain and code.
    EXPECT_EQ(error.domain, "TestErrors");
    EXPECT_EQ(error.code, 7);
    // The sync must have ended its transaction itself; a later call on this connection would
    // otherwise run inside it.
    EXPECT_FALSE(remote->inTransaction());
    // What stays is what transactions ended before held (a transaction lasts
    // at most a moment): the line up to some commit before the refused one,
    // none of those sent after it. The connection is in step: this answer is
    // this call's, not that of a commit.
    kept = remote->commitIds();
    remote->close();
  }
  EXPECT_EQ(sqlite3(targetFile, "PRAGMA integrity_check"), "ok\n");
  // The count in the file, read after the connection is closed, must agree with what the remote
  // reported.
  EXPECT_EQ(targetCommits(), std::to_string(kept.size()) + "\n");
  // The source's commit outside the line is a root of its own, placed in the
  // sync's order wherever its id falls: only the line's commits form a prefix.
  std::set<CommitId> keptOfLine;
  for (const CommitId &commitId : kept) {
    if (std::find(line.begin(), line.end(), commitId) != line.end()) {
      keptOfLine.insert(commitId);
    } else {
      EXPECT_TRUE(source->commitExists(commitId));
    }
  }
  // The source has a single commit outside the line, so at most one other may have been kept.
  EXPECT_LE(kept.size() - keptOfLine.size(), 1u);
  // l0 to l1059 are the 1060 commits before the refused one. Having fewer shows that the open
  // transaction, with the commits just before l1060, was rolled back. It also keeps the iterator
  // range below within the vector.
  ASSERT_LT(keptOfLine.size(), 1060u);
  // Comparing with the first commits of the line excludes gaps: a kept commit whose parent was
  // rolled back would break the equality.
  EXPECT_EQ(keptOfLine,
            std::set<CommitId>(line.begin(), line.begin() + static_cast<long>(keptOfLine.size())));
  {
    LyingPeer peer(dir / "", targetFile, {});
    auto remote = CommitDatabaseRemote::connect(peer.path);
    // What is still to fetch is the 1101 commits of the source less those kept, so the failed
    // sync's finished work is not sent again.
    EXPECT_EQ(CommitSynchronizer::make(source, remote, Mode::Fetch, 8)->sync(nullptr).fetch.commits,
              Line + 1u - kept.size());
    remote->close();
  }
  // One less than after the first part, because the new target has no commit of its own.
  EXPECT_EQ(targetCommits(), std::to_string(Line + 1) + "\n");
}

// A served target that refuses commits in the middle of a run: the sync
// raises the first refusal and leaves every commit of the target with its
// parent. Each case is a run of calls larger than a socket's buffers hold
// whose answers are refusals (no side may then wait on a send while the other
// does), or a refusal that ends the server's transaction, as a full file does,
// so that the calls after it ran each on its own.
TEST_F(CommitSyncPeerTest, ARunOfCommitsRefusedByAServerLeavesEveryCommitWithItsParent) {
  // At over 8 KiB each, 300 commits come to more than 2 MiB of calls.
  constexpr int Line = 300;
  auto source = CommitDatabaseSQLite::open(sourceFile, false);
  CommitId parent = CommitId::Invalid();
  for (int i = 0; i < Line; ++i) {
    Blob data;
    // calls of 8 KiB: a few dozen of them fill a local socket's buffers
    auto made =
        Commit::makeMutations(parent, "l" + std::to_string(i) + std::string(8192, '.'),
                              ValueProgram::make(ValueOpcodes{}), StreamBinaryCodec::Instance(), data);
    source->createCommitData(CommitData::make(made->header(), data));
    parent = made->header()->commitId();
  }
  const auto labelOf = [](const Packet &call) {
    const std::string &label = as<RPCPacketCallCreateCommitData>(call).commitData()->header()->label();
    // Cuts the padding off, so "l100......" becomes "l100". A label without a dot, like that of
    // the fixture's commit, is returned whole, because find then gives npos.
    return label.substr(0, label.find('.'));
  };
  // The long message makes the answers bulky as well, so that both directions of the connection
  // fill up when each commit is refused.
  const auto refusal = [] {
    return RPCPacketThrowError::make(
        Error::make("Tavik.Test", "TestErrors", 7, "refused " + std::string(400, '!')));
  };
  // Lies change what the client is told, while acts do something on the peer's own connection to
  // the honest server.
  struct Case {
    const char *name;
    LyingPeer::Lies lies;
    LyingPeer::Acts acts;
  };
  const std::vector<Case> cases = {
      {"every commit refused",
       {{RPCPacketCallCreateCommitData::PacketId, [&](const Packet &, const Packet &) { return refusal(); }}},
       {}},
      {"a refusal that ends the server's transaction",
       {{RPCPacketCallCreateCommitData::PacketId,
         [&](const Packet &call, const Packet &honest) {
           return labelOf(call) == "l100" ? refusal() : honest;
         }}},
       {{RPCPacketCallCreateCommitData::PacketId,
         [&](const Packet &call, RPCConnection &honest) {
           // Rolls back on the server without the client knowing. Together with the refusal for
           // the same commit this is a transaction that ended on its own while further calls were
           // already on their way.
           if (labelOf(call) == "l100") {
             honest.call("Tavik.Test", RPCPacketCallRollback::make());
           }
         }}}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    // Each case begins with an empty target, so the two do not affect each other.
    std::filesystem::remove(targetFile);
    CommitDatabaseSQLite::create(targetFile, "target");
    {
      LyingPeer peer(dir / "", targetFile, row.lies, row.acts);
      auto remote = CommitDatabaseRemote::connect(peer.path);
      const Error error = SQLiteTest::thrown(
          [&] { CommitSynchronizer::make(source, remote, Mode::Fetch, 8)->sync(nullptr); });
      // Refusals of later commits may follow the first, but the sync raises one error, and this is
      // it.
      EXPECT_EQ(error.domain, "TestErrors");
      EXPECT_EQ(error.code, 7);
      // the connection is in step: this answer is this call's
      EXPECT_FALSE(remote->inTransaction());
      remote->close();
    }
    EXPECT_EQ(sqlite3(targetFile, "PRAGMA integrity_check"), "ok\n");
    // Counts commits that are not roots and whose parent is not in the table. Roots name the
    // invalid id, which is no stored commit, so they are left out of the search.
    EXPECT_EQ(sqlite3(targetFile, "SELECT count(*) FROM kq_commit c WHERE c.parent_id != '" +
                                      CommitId::Invalid().hexString() +
                                      "' AND c.parent_id NOT IN (SELECT commit_id FROM kq_commit)"),
              "0\n");
    // the next sync through an honest server completes the line
    LyingPeer peer(dir / "", targetFile, {});
    auto remote = CommitDatabaseRemote::connect(peer.path);
    CommitSynchronizer::make(source, remote, Mode::Fetch, 8)->sync(nullptr);
    // Full equality is possible because the target was created empty and has no commit of its own.
    // It also shows that the partial state left by the refusal does not hinder a later sync.
    EXPECT_EQ(remote->commitIds(), source->commitIds());
    remote->close();
  }
}

} // namespace test_commit_synchronizer_peers
