// The commit database facade over SQLite files in temporary folders: checked
// commits, caches, navigation, blob streams and the evaluation of states from
// the commit graph. The sqlite3 tool edits files in its own process and
// Python's hashlib recomputes commit ids.
#include "Tavik_BlobStream.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueProgram.h"

#include "Tavik_Path.h"
#include "commit_test_support.h"
#include "sqlite_test_support.h"
#include "stack_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace test_commit_database {

using namespace Tavik;
using CommitTest::K1;
using SQLiteTest::TempDir;
using TestSupport::expectError;
using TestSupport::thrown;

namespace {

const std::string Facade = "Tavik.CommitDatabase";

// What a shell command prints, run in its own process, without its last line feeds.
std::string shell(const std::string &command) {
  std::string out = SQLiteTest::run(command);
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  return out;
}

std::string sqlite3(const std::filesystem::path &path, const std::string &sql) {
  return shell("sqlite3 '" + path.string() + "' \"" + sql + "\"");
}

// The SHA-1 of a stored commit's blob, recomputed by Python from the row.
std::string hashlibCommitId(const std::filesystem::path &path, const CommitId &id) {
  const std::string script = R"(
import hashlib, sqlite3, struct, sys
row = sqlite3.connect(sys.argv[1]).execute(
    'SELECT parent_id, timestamp, label, type, target_id, data FROM kq_commit WHERE commit_id=?',
    (sys.argv[2],)).fetchone()
ident = lambda text: bytes.fromhex(text) if text and len(text) == 40 else bytes(20)
label = row[2].encode()
data = row[5] or b''
blob = (ident(row[0]) + struct.pack('<d', row[1]) + struct.pack('<Q', len(label)) + label +
        bytes([row[3]]) + ident(row[4]) + struct.pack('<Q', len(data)) + data)
print(hashlib.sha1(blob).hexdigest())
)";
  return shell("/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\" '" + path.string() + "' " +
               id.hexString());
}

// Stores, from Python, a commit of the given type whose opcode data is the
// given hex bytes, under the id that hashlib computes for it; answers the id.
// A Mutations commit has no parent; another type has link as both parent and
// target.
std::string storeForeignCommit(const std::filesystem::path &path, const std::string &hexData, int type = 0,
                               const std::string &link = std::string(40, '0')) {
  const std::string script = R"(
import hashlib, sqlite3, struct, sys
data = bytes.fromhex(sys.argv[2])
label = b'foreign'
zero = bytes(20)
kind = int(sys.argv[3])
link = bytes.fromhex(sys.argv[4])
target = link if kind else zero
blob = (link + struct.pack('<d', 1.5) + struct.pack('<Q', len(label)) + label + bytes([kind]) + target +
        struct.pack('<Q', len(data)) + data)
ident = hashlib.sha1(blob).hexdigest()
db = sqlite3.connect(sys.argv[1])
db.execute('INSERT INTO kq_commit VALUES (?, ?, ?, ?, ?, ?, ?)', (ident, link.hex(), 1.5, 'foreign', kind, target.hex(), data))
db.commit()
print(ident)
)";
  return shell("/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\" '" + path.string() + "' '" +
               hexData + "' " + std::to_string(type) + " " + link);
}

std::string full(const Error &error) {
  return ":" + error.component + ":" + error.domain + ":" + std::to_string(error.code) + ":" + error.message;
}

} // namespace

// A commit database file whose definitions hold the test registry.
class CommitDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = CommitDatabase::create(file, "tests");
    db->extendDefinitions(r.defs);
    doc = db->definitions()->checkAttachment(r.doc->runtimeId);
    name = db->definitions()->checkAttachment(r.name->runtimeId);
    fileAttachment = db->definitions()->checkAttachment(r.file->runtimeId);
  }

  // A Mutations commit on parent, with what change records.
  CommitId mutate(const CommitId &parent, const std::string &label,
                  const std::function<void(CommitMutableState &)> &change = nullptr) {
    auto base = parent.isValid() ? CommitState::make(parent, db->definitions(), {}) : db->initialState();
    auto m = CommitMutableState::make(base);
    if (change) {
      change(*m);
    }
    return db->commitMutations(label, m);
  }

  std::vector<std::string> actions(const CommitId &id) {
    std::vector<std::string> out;
    const auto state = db->state(id);
    for (const auto &action : state->evalActions()) {
      out.push_back(action->header()->label() + (action->enabled() ? "" : "-"));
    }
    return out;
  }

  TempDir dir;
  std::filesystem::path file = dir / "commits.db";
  CommitTest::Registry r;
  std::shared_ptr<CommitDatabase> db;
  std::shared_ptr<Attachment> doc, name, fileAttachment;
};

TEST_F(CommitDatabaseTest, EvaluationFollowsLinesDecisionsAndMerges) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  const CommitId B = mutate(A, "B");
  const CommitId C = mutate(B, "C");
  const CommitId D = db->disableCommit("D", C, A);
  const CommitId E = db->disableCommit("E", D, D);
  const CommitId F = db->enableCommit("F", D, A);
  const CommitId R = mutate(C, "R");
  const CommitId P = mutate(R, "P");
  const CommitId T1 = mutate(R, "T1");
  const CommitId T = mutate(T1, "T");
  const CommitId M = db->mergeCommit("M", P, T);
  const CommitId N = db->disableCommit("N", M, M);
  using Labels = std::vector<std::string>;
  struct Case {
    const char *name;
    CommitId at;
    Labels expected;
  };
  const std::vector<Case> cases = {
      {"a line", C, {"C", "B", "A"}},
      {"D disables A", D, {"C", "B", "A-"}},
      {"E disables D", E, {"C", "B", "A"}},
      {"F enables A after D", F, {"C", "B", "A"}},
      {"a merge lists the merged line first", M, {"T", "T1", "P", "R", "C", "B", "A"}},
      {"disabling the merge disables its line", N, {"T-", "T1-", "P", "R", "C", "B", "A"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(actions(c.at), c.expected);
  }
  const auto enabled = db->enabledByCommitId(N);
  const std::map<CommitId, bool> expected = {{N, true}, {M, false}, {T, false}, {T1, false}, {P, true},
                                             {R, true}, {C, true},  {B, true},  {A, true}};
  EXPECT_EQ((std::map<CommitId, bool>(enabled.begin(), enabled.end())), expected);
  EXPECT_TRUE(db->enabledByCommitId(CommitId::Invalid()).empty());
  EXPECT_FALSE(db->state(CommitId::Invalid())->commitId().isValid());
  EXPECT_EQ(db->state(CommitId::Invalid())->definitions(), db->definitions());
}

TEST_F(CommitDatabaseTest, StatesReadTheDocumentsOfTheirHistory) {
  const CommitId A =
      mutate(CommitId::Invalid(), "A", [&](CommitMutableState &m) { m.set(doc, r.key(K1), r.document(1)); });
  const CommitId B = mutate(A, "B", [&](CommitMutableState &m) {
    m.update(doc, r.key(K1), Path::makeField("f"), ValueInt32::make(2));
  });
  const CommitId D = db->disableCommit("D", B, B);
  EXPECT_EQ(db->state(B)->get(doc, r.key(K1))->unwrap()->representation(),
            "{f=2, tags={}, counts={}, xa=[]}");
  EXPECT_EQ(db->state(D)->get(doc, r.key(K1))->unwrap()->representation(),
            "{f=1, tags={}, counts={}, xa=[]}");
  // Each commit is fetched and decoded once per facade.
  EXPECT_EQ(db->commit(A), db->commit(A));
  EXPECT_EQ(db->commit(A)->program(), db->state(B)->evalActions()[1]->program());
}

TEST_F(CommitDatabaseTest, ATamperedCommitIsRefusedWithBothIds) {
  const CommitId A = mutate(CommitId::Invalid(), "A",
                            [&](CommitMutableState &m) { m.set(name, r.key(K1), ValueString::make("one")); });
  db->close();
  EXPECT_EQ(sqlite3(file, "UPDATE kq_commit SET label='X' WHERE commit_id='" + A.hexString() + "'"), "");
  const std::string got = hashlibCommitId(file, A);
  ASSERT_EQ(got.size(), 40u) << got;
  auto reopened = CommitDatabase::open(file, false);
  const std::string expected = ":Tavik.CommitDatabase:CommitErrors:3:Corrupted Commit data, expect " +
                               A.hexString() + ", got " + got + ".";
  EXPECT_EQ(full(thrown([&] { reopened->state(A); })), expected);
  EXPECT_EQ(full(thrown([&] { reopened->commit(A); })), expected);
  // The header alone is not proved, and shows the edit.
  EXPECT_EQ(reopened->commitHeader(A)->label(), "X");
}

TEST_F(CommitDatabaseTest, ForeignCommitDataIsDecodedOnlyWhenProvedAndBounded) {
  db->close();
  // A proved id over bytes that hold no opcode list: a clear error, no crash.
  for (const std::string hex : {"ff", "ffffffffffffffff01", "0100000000000000ffffffffffffff7f"}) {
    SCOPED_TRACE(hex);
    const std::string id = storeForeignCommit(file, hex);
    ASSERT_EQ(id.size(), 40u) << id;
    auto reopened = CommitDatabase::open(file, false);
    const Error error = thrown([&] { reopened->state(CommitId::parse(id)); });
    EXPECT_FALSE(error.domain.empty());
    EXPECT_NE(error.domain, "CommitErrors");
  }
  // The empty opcode list is a commit like any other.
  const std::string empty = storeForeignCommit(file, "0000000000000000");
  auto reopened = CommitDatabase::open(file, false);
  EXPECT_TRUE(reopened->state(CommitId::parse(empty))->evalActions()[0]->program()->allOpcodes().empty());
}

TEST_F(CommitDatabaseTest, AForeignMergeOfItsOwnParentAddsNoLine) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  const CommitId B = mutate(A, "B");
  db->close();
  const std::string merge = storeForeignCommit(file, "", 3, B.hexString());
  ASSERT_EQ(merge.size(), 40u) << merge;
  auto reopened = CommitDatabase::open(file, false);
  const CommitId M = CommitId::parse(merge);
  std::vector<std::string> labels;
  const auto state = reopened->state(M);
  for (const auto &action : state->evalActions()) {
    labels.push_back(action->header()->label());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(reopened->enabledByCommitId(M).size(), 3u);
  EXPECT_TRUE(reopened->isAncestor(A, M));
}

TEST_F(CommitDatabaseTest, RefusalsStoreNothing) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  const CommitId B = mutate(A, "B");
  const CommitId absent = CommitId::parse("00112233445566778899aabbccddeeff00112233");
  const BlobId small = BlobId::parse("1111111111111111111111111111111111111111");
  const BlobId large = BlobId::parse("9999999999999999999999999999999999999999");
  struct Case {
    const char *name;
    std::function<void()> run;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"state of an absent id", [&] { db->state(absent); },
       ":Tavik.CommitDatabase:CommitErrors:0:Missing commit " + absent.hexString() + "."},
      {"merge with itself", [&] { db->mergeCommit("m", B, B); },
       ":Tavik.CommitDatabase:CommitErrors:2:commit " + B.hexString() + " and " + B.hexString() +
           " is not mergeable (one is the ancestor of the other)."},
      {"merge with an ancestor", [&] { db->mergeCommit("m", B, A); },
       ":Tavik.CommitDatabase:CommitErrors:2:commit " + B.hexString() + " and " + A.hexString() +
           " is not mergeable (one is the ancestor of the other)."},
      {"merge with a descendant", [&] { db->mergeCommit("m", A, B); },
       ":Tavik.CommitDatabase:CommitErrors:2:commit " + A.hexString() + " and " + B.hexString() +
           " is not mergeable (one is the ancestor of the other)."},
      {"delete a non-head", [&] { db->deleteCommit(A); },
       ":Tavik.CommitDatabase:CommitErrors:11:" + A.hexString() + " is not a head."},
      {"disable on an absent parent", [&] { db->disableCommit("d", absent, A); },
       ":Tavik.CommitDatabase:CommitErrors:0:Missing commit " + absent.hexString() + "."},
      {"enable of an absent target", [&] { db->enableCommit("e", B, absent); },
       ":Tavik.CommitDatabase:CommitErrors:0:Missing commit " + absent.hexString() + "."},
      {"two missing blobs",
       [&] {
         mutate(B, "blobs", [&](CommitMutableState &m) {
           m.set(fileAttachment, r.key(K1), ValueBlobId::make(large));
           m.set(fileAttachment, r.key(CommitTest::K2), ValueBlobId::make(small));
         });
       },
       ":Tavik.CommitDatabase:CommitErrors:20:Missing blob " + small.hexString() + "."},
      {"a state on an absent parent", [&] { mutate(absent, "x"); },
       ":Tavik.CommitDatabase:CommitErrors:0:Missing commit " + absent.hexString() + "."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(full(thrown(c.run)), c.error);
    EXPECT_EQ(db->commitIds().size(), 2u);
  }
  // A value of another type never enters the history.
  auto m = CommitMutableState::make(db->state(B));
  expectError([&] { m->set(name, r.key(K1), ValueInt32::make(1)); }, "TypeErrors", 110, "",
              "Tavik.CommitMutableState");
  EXPECT_NE(thrown([&] { m->set(name, r.key(K1), ValueInt32::make(1)); }).message.find("[set]"),
            std::string::npos);
  const CommitId empty = db->commitMutations("empty", m);
  EXPECT_EQ(db->commit(empty)->program()->allOpcodes().size(), 0u);
  EXPECT_EQ(db->commit(empty)->header()->commitType(), CommitType::Mutations);
}

TEST_F(CommitDatabaseTest, AStateFromBeforeADefinitionsReloadIsRefused) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  auto stale = CommitMutableState::make(db->state(A));
  {
    auto writer = CommitDatabaseSQLite::open(file, false);
    auto extra = Definitions::make();
    extra->createConcept(CommitTest::Ledger, "Extra", "");
    writer->extendDefinitions(extra);
  }
  const auto before = stale->definitions();
  EXPECT_NE(db->definitions(), before);
  EXPECT_EQ(full(thrown([&] { db->commitMutations("stale", stale); })),
            ":Tavik.CommitDatabase:CommitErrors:30:The Definitions used by the state is not the Database "
            "Definitions.");
  EXPECT_EQ(db->definitionsHexDigest(), db->commitDatabasing()->definitionsHexDigest());
  EXPECT_NO_THROW(db->commitMutations("fresh", CommitMutableState::make(db->initialState())));
}

TEST_F(CommitDatabaseTest, ReduceHeadsMergesEveryOtherHeadIntoTheLast) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  EXPECT_FALSE(db->reduceHeads());
  const CommitId X = mutate(A, "X");
  const CommitId Y = mutate(A, "Y");
  CommitTest::awaitNextTimestamp();
  const CommitId Z = mutate(A, "Z");
  EXPECT_EQ(db->lastCommitId(), Z);
  const auto last = db->reduceHeads();
  ASSERT_TRUE(last);
  std::vector<CommitId> others{X, Y};
  std::sort(others.begin(), others.end());
  const auto second = db->commitHeader(*last);
  const auto first = db->commitHeader(second->parentCommitId());
  EXPECT_EQ(first->parentCommitId(), Z);
  EXPECT_EQ(first->targetCommitId(), others[0]);
  EXPECT_EQ(first->label(), "merge of " + others[0].hexString());
  EXPECT_EQ(second->targetCommitId(), others[1]);
  EXPECT_EQ(second->label(), "merge of " + others[1].hexString());
  EXPECT_EQ(second->commitType(), CommitType::Merge);
  EXPECT_EQ(db->commitIds().size(), 6u);
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{*last});
  EXPECT_FALSE(db->reduceHeads());
  EXPECT_EQ(db->commitIds().size(), 6u);
}

TEST_F(CommitDatabaseTest, ReduceHeadsMergesIntoTheLatestHeadWhenTheLatestCommitHasChildren) {
  // Commits made within one millisecond share their time stamp, and a clock
  // may go back: the latest commit can then be the parent of the heads. Here
  // the parent's stored time stamp is moved past its children's.
  const CommitId A = mutate(CommitId::Invalid(), "A");
  const CommitId X = mutate(A, "X");
  const CommitId Y = mutate(A, "Y");
  sqlite3(file,
          "UPDATE kq_commit SET timestamp = timestamp + 1000 WHERE commit_id = '" + A.hexString() + "'");
  ASSERT_EQ(db->lastCommitId(), A);
  const auto merged = db->reduceHeads();
  ASSERT_TRUE(merged);
  const auto header = db->commitHeader(*merged);
  EXPECT_EQ(header->commitType(), CommitType::Merge);
  EXPECT_EQ((std::set<CommitId>{header->parentCommitId(), header->targetCommitId()}),
            (std::set<CommitId>{X, Y}));
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{*merged});
}

TEST_F(CommitDatabaseTest, ForwardFollowsChildrenThenMergesAndStopsOnACycle) {
  const CommitId A = mutate(CommitId::Invalid(), "A");
  EXPECT_EQ(db->fastForward(A), A);
  const CommitId B1 = mutate(A, "B1");
  const CommitId B2 = mutate(A, "B2");
  const CommitId low = std::min(B1, B2), high = std::max(B1, B2);
  EXPECT_EQ(db->fastForward(A), low);
  EXPECT_EQ(db->forward(high), high);
  const CommitId M = db->mergeCommit("M", low, high);
  EXPECT_EQ(db->fastForward(high), M);
  EXPECT_EQ(db->forward(B1), M);
  const CommitId other = mutate(CommitId::Invalid(), "other");
  EXPECT_EQ(db->forward(A), M);
  EXPECT_EQ(db->forward(other), other);

  EXPECT_TRUE(db->isAncestor(A, A));
  EXPECT_TRUE(db->isAncestor(CommitId::Invalid(), M));
  EXPECT_FALSE(db->isAncestor(M, A));
  EXPECT_TRUE(db->isAncestor(A, M));
  EXPECT_FALSE(db->isAncestor(other, M));
  EXPECT_TRUE(db->isMergeable(other, M));

  // Deleting a head forgets it.
  db->deleteCommit(other);
  expectError([&] { db->commitHeader(other); }, "CommitErrors", 1,
              "Missing header for commit " + other.hexString() + ".", Facade);

  // A file whose line was edited into a cycle: A's parent becomes M.
  db->close();
  sqlite3(file,
          "UPDATE kq_commit SET parent_id='" + M.hexString() + "' WHERE commit_id='" + A.hexString() + "'");
  auto edited = CommitDatabase::open(file, false);
  EXPECT_EQ(edited->fastForward(A), M);
  expectError([&] { edited->state(M); }, "CommitErrors", 3);
}

TEST_F(CommitDatabaseTest, LaddersOfMergesAndLongLinesStayLinear) {
  // Each round: two children of the previous merge, then their merge.
  db = CommitDatabase::createInMemory();
  EXPECT_TRUE(db->inMemory());
  CommitId top = mutate(CommitId::Invalid(), "root");
  for (int round = 0; round < 40; ++round) {
    const CommitId left = mutate(top, "l" + std::to_string(round));
    const CommitId right = mutate(top, "r" + std::to_string(round));
    top = db->mergeCommit("m" + std::to_string(round), left, right);
  }
  const CommitId outside = mutate(CommitId::Invalid(), "outside");
  EXPECT_FALSE(db->isAncestor(outside, top));
  EXPECT_TRUE(db->isMergeable(outside, top));
  EXPECT_EQ(db->state(top)->evalActions().size(), 81u);
  EXPECT_EQ(db->enabledByCommitId(top).size(), 121u);

  auto memory = CommitDatabase::createInMemory();
  const int length = 30000;
  CommitId first, last;
  memory->commitDatabasing()->beginTransaction(DatabaseTransactionMode::Deferred);
  for (int i = 0; i < length; ++i) {
    auto base = i == 0 ? memory->initialState() : CommitState::make(last, memory->definitions(), {});
    last = memory->commitMutations("c" + std::to_string(i), CommitMutableState::make(base));
    if (i == 0) {
      first = last;
    }
  }
  memory->commitDatabasing()->commit();
  // A fresh facade fetches and verifies the whole line under a small stack.
  auto fresh = CommitDatabase::make(memory->commitDatabasing());
  size_t actions = 0;
  bool ancestor = false;
  StackTest::runWithStack(1 << 20, [&] {
    actions = fresh->state(last)->evalActions().size();
    ancestor = fresh->isAncestor(first, last);
  });
  EXPECT_EQ(actions, size_t(length));
  EXPECT_TRUE(ancestor);
}

// A state asked for right after the state of its parent shares that state's
// actions; on random histories it must list what the walks collect, and read
// the same documents.
TEST_F(CommitDatabaseTest, AStateMadeOnItsParentsStateEqualsTheWalkedOne) {
  std::mt19937 random(69);
  const auto pick = [&](const std::vector<CommitId> &ids) { return ids[random() % ids.size()]; };
  const char *const keys[] = {K1, CommitTest::K2};
  const auto representation = [&](const std::shared_ptr<CommitState> &state, const char *key) {
    auto got = state->get(doc, r.key(key));
    return got->isNil() ? std::string("nil") : got->unwrap()->representation();
  };
  std::vector<CommitId> commits{mutate(CommitId::Invalid(), "root",
                                       [&](CommitMutableState &m) { m.set(doc, r.key(K1), r.document(0)); })};
  int derived = 0;
  for (int step = 0; step < 400; ++step) {
    const int kind = static_cast<int>(random() % 10);
    const CommitId parent = random() % 3 == 0 ? pick(commits) : commits.back();
    if (kind < 7) {
      // Either on the state just asked for, or on one the walks make afresh.
      auto base = random() % 4 != 0 ? db->state(parent) : CommitState::make(parent, db->definitions(), {});
      auto m = CommitMutableState::make(base);
      const char *key = keys[random() % 2];
      if (random() % 5 == 0) {
        m->set(doc, r.key(key), r.document(static_cast<int32_t>(random() % 100)));
      } else {
        m->update(doc, r.key(key), Path::makeField("f"),
                  ValueInt32::make(static_cast<int32_t>(random() % 100)));
      }
      commits.push_back(db->commitMutations("m" + std::to_string(step), m));
    } else if (kind == 7) {
      commits.push_back(db->disableCommit("d" + std::to_string(step), parent, pick(commits)));
    } else if (kind == 8) {
      commits.push_back(db->enableCommit("e" + std::to_string(step), parent, pick(commits)));
    } else {
      const CommitId other = pick(commits);
      if (!db->isMergeable(parent, other)) {
        continue;
      }
      commits.push_back(db->mergeCommit("g" + std::to_string(step), parent, other));
    }
    SCOPED_TRACE(step);
    const CommitId made = commits.back();
    const bool onLast = db->commitHeader(made)->commitType() == CommitType::Mutations;
    const auto state = db->state(made);
    const auto walked = db->_collectEvalActions(made);
    ASSERT_EQ(state->evalActions(), walked);
    const auto reference = CommitState::make(made, db->definitions(), walked);
    for (const char *key : keys) {
      EXPECT_EQ(representation(state, key), representation(reference, key));
    }
    derived += onLast ? 1 : 0;
    // A state made on the new one, before and after its actions were listed.
    if (random() % 2 == 0) {
      auto m = CommitMutableState::make(state);
      m->update(doc, r.key(K1), Path::makeField("f"), ValueInt32::make(step));
      commits.push_back(db->commitMutations("n" + std::to_string(step), m));
      const auto next = db->state(commits.back());
      const auto nextWalked = db->_collectEvalActions(commits.back());
      ASSERT_EQ(next->evalActions(), nextWalked);
      EXPECT_EQ(representation(next, K1),
                representation(CommitState::make(commits.back(), db->definitions(), nextWalked), K1));
    }
  }
  EXPECT_GT(derived, 100);
  // Branches from one state share its actions without seeing each other's.
  const auto base = db->state(commits.back());
  std::vector<CommitId> branches;
  for (int branch = 0; branch < 3; ++branch) {
    auto m = CommitMutableState::make(base);
    m->set(doc, r.key(K1), r.document(1000 + branch));
    branches.push_back(db->commitMutations("b" + std::to_string(branch), m));
  }
  for (int branch = 0; branch < 3; ++branch) {
    db->state(commits.back());
    const auto state = db->state(branches[branch]);
    ASSERT_EQ(state->evalActions(), db->_collectEvalActions(branches[branch]));
    EXPECT_EQ(representation(state, K1),
              "{f=" + std::to_string(1000 + branch) + ", tags={}, counts={}, xa=[]}");
  }
}

// The states of one line, each made on the one before, list their own
// actions and share the older ones, and are released under a small stack.
TEST_F(CommitDatabaseTest, StatesOfOneLineShareTheirOlderActions) {
  db = CommitDatabase::createInMemory();
  db->commitDatabasing()->beginTransaction(DatabaseTransactionMode::Deferred);
  auto state = db->initialState();
  std::vector<std::shared_ptr<CommitState>> kept;
  for (int i = 0; i < 20000; ++i) {
    state = db->state(db->commitMutations("c" + std::to_string(i), CommitMutableState::make(state)));
    if (i % 5000 == 0) {
      kept.push_back(state);
    }
  }
  db->commitDatabasing()->commit();
  EXPECT_EQ(state->evalActions().size(), 20000u);
  EXPECT_EQ(kept[1]->evalActions().size(), 5001u);
  EXPECT_EQ(kept[1]->evalActions().back(), state->evalActions().back());
  StackTest::runWithStack(1 << 20, [&] {
    kept.clear();
    state.reset();
  });
  EXPECT_FALSE(state);
}

// Undo and redo as the store makes them, and random decisions about any
// commit (deciders of deciders too), on one line without merges: each state
// derived from the one before lists the actions that the walks collect.
TEST_F(CommitDatabaseTest, DecidedStatesOfOneLineEqualTheWalkedOnes) {
  for (const unsigned seed : {4242u, 7u, 99u, 1234u, 31337u, 5u}) {
    SCOPED_TRACE(seed);
    db = CommitDatabase::createInMemory();
    db->extendDefinitions(r.defs);
    doc = db->definitions()->checkAttachment(r.doc->runtimeId);
    std::mt19937 random(seed);
    auto state = db->initialState();
    std::vector<CommitId> commits;
    std::vector<CommitId> mutations;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(step);
      const int kind = static_cast<int>(random() % 10);
      CommitId made;
      if (kind < 4 || commits.empty()) {
        auto m = CommitMutableState::make(state);
        m->update(doc, r.key(K1), Path::makeField("f"), ValueInt32::make(step));
        if (random() % 3 == 0) {
          m->set(doc, r.key(CommitTest::K2), r.document(step));
        }
        made = db->commitMutations("m" + std::to_string(step), m);
        mutations.push_back(made);
      } else {
        // Mostly one of the last few commits, as undo and redo decide.
        const size_t back =
            random() % 4 == 0 ? random() % commits.size() : random() % std::min<size_t>(4, commits.size());
        const CommitId target = commits[commits.size() - 1 - back];
        made = kind < 7 ? db->disableCommit("d", state->commitId(), target)
                        : db->enableCommit("e", state->commitId(), target);
      }
      commits.push_back(made);
      state = db->state(made);
      ASSERT_EQ(state->evalActions(), db->_collectEvalActions(made));
      if (random() % 3 == 0) {
        const auto reference = CommitState::make(made, db->definitions(), db->_collectEvalActions(made));
        for (const char *key : {K1, CommitTest::K2}) {
          auto got = state->get(doc, r.key(key));
          auto expected = reference->get(doc, r.key(key));
          EXPECT_EQ(got->isNil() ? std::string("nil") : got->unwrap()->representation(),
                    expected->isNil() ? std::string("nil") : expected->unwrap()->representation());
        }
      }
    }
  }
}

// Runs of undos and redos as the store makes them (each a Disable of an entry,
// then a Disable of that Disable, then an Enable of it again), far from the
// commits they decide, and a Disable of a decider on another line: each state
// derived from the one before lists the actions that the walks collect.
TEST_F(CommitDatabaseTest, RunsOfUndosAndRedosEqualTheWalkedStates) {
  db = CommitDatabase::createInMemory();
  db->extendDefinitions(r.defs);
  doc = db->definitions()->checkAttachment(r.doc->runtimeId);
  const auto labels = [](const CommitDatabase::EvalActions &actions) {
    std::vector<std::string> out;
    for (const auto &action : actions) {
      out.push_back(action->header()->label() + (action->enabled() ? "" : "-"));
    }
    return out;
  };
  auto state = db->initialState();
  std::vector<CommitId> entries;
  for (int i = 0; i < 60; ++i) {
    auto m = CommitMutableState::make(state);
    m->update(doc, r.key(K1), Path::makeField("f"), ValueInt32::make(i));
    entries.push_back(db->commitMutations("m" + std::to_string(i), m));
    state = db->state(entries.back());
  }
  const auto step = [&](const CommitId &made) {
    state = db->state(made);
    ASSERT_EQ(labels(state->evalActions()), labels(db->_collectEvalActions(made)));
  };
  // A decider of m3 on a line of its own, which the main line never reaches.
  const CommitId aside = db->disableCommit("aside", entries[10], entries[3]);
  std::vector<CommitId> undos;
  for (int i = 59; i >= 20; --i) {
    undos.push_back(db->disableCommit("undo", state->commitId(), entries[i]));
    step(undos.back());
  }
  for (size_t i = undos.size(); i-- > 0;) {
    step(db->disableCommit("redo", state->commitId(), undos[i]));
  }
  for (size_t i = 0; i < undos.size(); ++i) {
    step(db->enableCommit("undo again", state->commitId(), undos[i]));
  }
  step(db->disableCommit("of aside", state->commitId(), aside));
  EXPECT_TRUE(state->evalActions()[59 - 3]->enabled());
  EXPECT_EQ(std::count_if(state->evalActions().begin(), state->evalActions().end(),
                          [](const auto &action) { return !action->enabled(); }),
            40);
}

// Reads by the plain scan of a state's actions: the document starts at the
// newest enabled action that sets it whole and replays down to index 0.
struct ScannedReads {
  std::string document;
  bool has = false;
  size_t programs = 0;
};

ScannedReads scan(const std::shared_ptr<CommitState> &state, const ValueOpcodeKey &key) {
  ScannedReads out{"nil", false, 0};
  const auto &actions = state->evalActions();
  size_t start = actions.size();
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i]->enabled() && actions[i]->program()->hasDocumentSet(key)) {
      start = i;
      break;
    }
  }
  if (start == actions.size()) {
    return out;
  }
  out.has = true;
  std::shared_ptr<Value> document;
  for (size_t i = start + 1; i-- > 0;) {
    const auto &opcodes = actions[i]->program()->opcodes(key);
    if (!opcodes.empty()) {
      ValueProcessor::get(ValueProcessor::Mode::Tolerant, actions[i]->enabled(), opcodes, document);
      ++out.programs;
    }
  }
  out.document = document ? document->representation() : "nil";
  return out;
}

std::set<std::string> scannedKeys(const std::shared_ptr<CommitState> &state, const UUId &attachment) {
  std::set<std::string> keys;
  for (const auto &action : state->evalActions()) {
    if (action->enabled()) {
      for (const auto &key : action->program()->documentSetKeys(attachment)) {
        keys.insert(key.instanceId().uuidString());
      }
    }
  }
  return keys;
}

// Random histories of Mutations, Disable, Enable and Merge commits, read at
// new states, at old states whose line grew since (their index is shared and
// longer than they are), on branches of old states, and from other threads
// while the line grows: every read answers what the scan of the actions does.
TEST_F(CommitDatabaseTest, ReadsThroughTheKeysIndexEqualTheScanOfTheActions) {
  db = CommitDatabase::createInMemory();
  db->extendDefinitions(r.defs);
  doc = db->definitions()->checkAttachment(r.doc->runtimeId);
  std::mt19937 random(1021);
  std::vector<std::shared_ptr<ValueKey>> keys;
  std::vector<ValueOpcodeKey> opcodeKeys;
  for (int i = 1; i <= 6; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    keys.push_back(r.key(id));
    opcodeKeys.emplace_back(doc->runtimeId, keys.back()->instanceId, r.item->runtimeId);
  }
  const auto check = [&](const std::shared_ptr<CommitState> &state) {
    std::set<std::string> listed;
    const auto set = state->keys(doc);
    for (uint64_t i = 0; i < set->size(); ++i) {
      listed.insert(ValueKey::cast(set->at(i))->instanceId.uuidString());
    }
    EXPECT_EQ(listed, scannedKeys(state, doc->runtimeId));
    for (size_t k = 0; k < keys.size(); ++k) {
      const ScannedReads expected = scan(state, opcodeKeys[k]);
      auto got = state->get(doc, keys[k]);
      EXPECT_EQ(got->isNil() ? std::string("nil") : got->unwrap()->representation(), expected.document);
      EXPECT_EQ(state->has(doc, keys[k]), expected.has);
      EXPECT_EQ(state->trace(doc, keys[k])->programs().size(), expected.programs);
    }
  };
  std::vector<CommitId> commits;
  std::vector<std::shared_ptr<CommitState>> states;
  auto state = db->initialState();
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int kind = static_cast<int>(random() % 12);
    // Mostly on the last state; now and then on an old one, which branches its line.
    auto base = states.empty() || random() % 6 != 0 ? state : states[random() % states.size()];
    CommitId made;
    if (kind < 8 || commits.empty()) {
      auto m = CommitMutableState::make(base);
      for (int change = 0, count = 1 + static_cast<int>(random() % 3); change < count; ++change) {
        const auto &key = keys[random() % keys.size()];
        if (random() % 3 == 0) {
          m->set(doc, key, r.document(static_cast<int32_t>(random() % 100)));
        } else {
          m->update(doc, key, Path::makeField("f"), ValueInt32::make(static_cast<int32_t>(random() % 100)));
        }
      }
      made = db->commitMutations("m" + std::to_string(step), m);
    } else if (kind < 10) {
      const CommitId target = commits[random() % commits.size()];
      made = kind == 8 ? db->disableCommit("d", base->commitId(), target)
                       : db->enableCommit("e", base->commitId(), target);
    } else {
      const CommitId other = commits[random() % commits.size()];
      if (!db->isMergeable(base->commitId(), other)) {
        continue;
      }
      made = db->mergeCommit("g", base->commitId(), other);
    }
    commits.push_back(made);
    state = db->state(made);
    // Reads at the new state, or first at an older one, so that some states
    // are read before and some after their line's index grew.
    if (random() % 2 == 0) {
      check(state);
    }
    states.push_back(state);
    if (random() % 4 == 0) {
      check(states[random() % states.size()]);
    }
  }
  for (const auto &kept : states) {
    check(kept);
  }
  // Ancestry through the cached links answers what a walk of the headers does.
  const auto ancestor = [&](const CommitId &commit, const CommitId &descendant) {
    std::vector<CommitId> stack{descendant};
    std::set<CommitId> seen;
    while (!stack.empty()) {
      const CommitId current = stack.back();
      stack.pop_back();
      if (current == commit) {
        return true;
      }
      if (!current.isValid() || !seen.insert(current).second) {
        continue;
      }
      const auto header = db->commitHeader(current);
      stack.push_back(header->parentCommitId());
      if (header->commitType() == CommitType::Merge) {
        stack.push_back(header->targetCommitId());
      }
    }
    return false;
  };
  for (int pair = 0; pair < 300; ++pair) {
    const CommitId a = commits[random() % commits.size()];
    const CommitId b = commits[random() % commits.size()];
    EXPECT_EQ(db->isAncestor(a, b), ancestor(a, b));
    EXPECT_EQ(db->isMergeable(a, b), !ancestor(a, b) && !ancestor(b, a));
  }
  // Other threads read states of the line (each its own) while this thread
  // makes the line longer.
  std::vector<std::vector<std::string>> expected(4);
  std::vector<std::shared_ptr<CommitState>> readers;
  for (int t = 0; t < 4; ++t) {
    readers.push_back(db->state(commits[commits.size() - 1 - t]));
    for (const auto &key : opcodeKeys) {
      expected[t].push_back(scan(readers[t], key).document);
    }
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (size_t k = 0; k < opcodeKeys.size(); ++k) {
          auto got = readers[t]->_get(opcodeKeys[k]);
          if ((got ? got->representation() : std::string("nil")) != expected[t][k]) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  state = db->state(commits.back());
  for (int i = 0; i < 300; ++i) {
    auto m = CommitMutableState::make(state);
    m->update(doc, keys[i % keys.size()], Path::makeField("f"), ValueInt32::make(i));
    state = db->state(db->commitMutations("t" + std::to_string(i), m));
    state->has(doc, keys[0]);
  }
  for (auto &thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
  check(state);
}

// States reached by a jump (at an old commit, at the head again after a visit
// elsewhere, at a merge, on a branch, from a fresh facade), read after the
// line's index grew, in random orders of get, has, trace and keys: reads that
// scan, reads whose scan stops on its budget and reads through the index all
// answer what the scan of the actions does.
TEST_F(CommitDatabaseTest, StatesReachedByAJumpReadAsTheScanOfTheirActions) {
  db = CommitDatabase::createInMemory();
  db->extendDefinitions(r.defs);
  doc = db->definitions()->checkAttachment(r.doc->runtimeId);
  std::mt19937 random(4711);
  std::vector<std::shared_ptr<ValueKey>> keys;
  std::vector<ValueOpcodeKey> opcodeKeys;
  for (int i = 1; i <= 40; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    keys.push_back(r.key(id));
    opcodeKeys.emplace_back(doc->runtimeId, keys.back()->instanceId, r.item->runtimeId);
  }
  std::vector<CommitId> commits;
  auto state = db->initialState();
  for (int step = 0; step < 600; ++step) {
    const int kind = static_cast<int>(random() % 14);
    const CommitId base =
        commits.empty() || random() % 8 != 0 ? state->commitId() : commits[random() % commits.size()];
    CommitId made;
    if (kind < 10 || commits.empty()) {
      auto m = CommitMutableState::make(db->state(base));
      // Mostly documents of their own, now and then an older one changed.
      const size_t k = random() % 3 == 0 ? random() % keys.size() : static_cast<size_t>(step) % keys.size();
      if (random() % 3 != 0) {
        m->set(doc, keys[k], r.document(step));
      } else {
        m->update(doc, keys[k], Path::makeField("f"), ValueInt32::make(step));
      }
      made = db->commitMutations("m" + std::to_string(step), m);
    } else if (kind < 12) {
      const CommitId target = commits[commits.size() - 1 - random() % std::min<size_t>(commits.size(), 30)];
      made = kind == 10 ? db->disableCommit("d", base, target) : db->enableCommit("e", base, target);
    } else {
      const CommitId other = commits[random() % commits.size()];
      if (!db->isMergeable(base, other)) {
        continue;
      }
      made = db->mergeCommit("g", base, other);
    }
    commits.push_back(made);
    state = db->state(made);
  }
  // The head's line reads every document, so that its index is made and
  // holds more actions than the older states have.
  const auto head = db->state(commits.back());
  for (const auto &key : keys) {
    head->get(doc, key);
  }
  EXPECT_TRUE(head->_hasKeyIndex());
  const auto compare = [&](const std::shared_ptr<CommitState> &jumped, size_t reads) {
    for (size_t read = 0; read < reads; ++read) {
      const size_t k = random() % 4 == 0 ? random() % keys.size() : keys.size() - 1 - random() % 4;
      const ScannedReads expected = scan(jumped, opcodeKeys[k]);
      switch (random() % 4) {
      case 0: {
        auto got = jumped->get(doc, keys[k]);
        EXPECT_EQ(got->isNil() ? std::string("nil") : got->unwrap()->representation(), expected.document);
        break;
      }
      case 1: EXPECT_EQ(jumped->has(doc, keys[k]), expected.has); break;
      case 2: EXPECT_EQ(jumped->trace(doc, keys[k])->programs().size(), expected.programs); break;
      default: {
        std::set<std::string> listed;
        const auto set = jumped->keys(doc);
        for (uint64_t i = 0; i < set->size(); ++i) {
          listed.insert(ValueKey::cast(set->at(i))->instanceId.uuidString());
        }
        EXPECT_EQ(listed, scannedKeys(jumped, doc->runtimeId));
      }
      }
    }
  };
  size_t indexed = 0, scanned = 0, merges = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const CommitId at = round % 5 == 0 ? commits.back() : commits[random() % commits.size()];
    merges += db->commitHeader(at)->commitType() == CommitType::Merge ? 1 : 0;
    auto facade = round % 3 == 0 ? CommitDatabase::make(db->commitDatabasing()) : db;
    if (facade == db) {
      db->state(commits[random() % commits.size()]);
    }
    const auto jumped = facade->state(at);
    const auto listed = [](const CommitDatabase::EvalActions &actions) {
      std::vector<std::string> out;
      for (const auto &action : actions) {
        out.push_back(action->header()->commitId().hexString() + (action->enabled() ? "+" : "-"));
      }
      return out;
    };
    ASSERT_EQ(listed(jumped->evalActions()), listed(db->_collectEvalActions(at)));
    compare(jumped, 1 + random() % 12);
    (jumped->_hasKeyIndex() ? indexed : scanned) += 1;
    // A branch on the jumped-to state is read as its own line.
    if (round % 4 == 0) {
      auto m = CommitMutableState::make(jumped);
      m->update(doc, keys[random() % keys.size()], Path::makeField("f"), ValueInt32::make(round));
      compare(facade->state(facade->commitMutations("b" + std::to_string(round), m)), 4);
    }
    // Undo and redo on the jumped-to state: decided from it, they replace
    // the flags of a few actions before any index is made.
    if (round % 4 == 1) {
      auto decided = jumped;
      for (int decision = 0; decision < 3; ++decision) {
        const auto &actions = decided->evalActions();
        const CommitId target = actions[random() % std::min<size_t>(actions.size(), 8)]->header()->commitId();
        const CommitId made = random() % 2 == 0 ? facade->disableCommit("u", decided->commitId(), target)
                                                : facade->enableCommit("r", decided->commitId(), target);
        decided = facade->state(made);
        compare(decided, 3);
      }
    }
  }
  EXPECT_GT(indexed, 5u);
  EXPECT_GT(scanned, 5u);
  EXPECT_GT(merges, 2u);
}

// Threads that read one state reached by a jump all at once, before it has
// a keys index: their scans spend one budget, one of them makes the index
// while the others scan or wait for it, and every read of every thread
// answers what the scan of the actions does.
TEST_F(CommitDatabaseTest, ThreadsReadingOneJumpedToStateAtOnceReadAsItsScan) {
  db = CommitDatabase::createInMemory();
  db->extendDefinitions(r.defs);
  doc = db->definitions()->checkAttachment(r.doc->runtimeId);
  std::vector<std::shared_ptr<ValueKey>> keys;
  std::vector<ValueOpcodeKey> opcodeKeys;
  // The last 100 keys are never set: reads of them walk every action.
  for (int i = 1; i <= 700; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    keys.push_back(r.key(id));
    opcodeKeys.emplace_back(doc->runtimeId, keys.back()->instanceId, r.item->runtimeId);
  }
  auto state = db->initialState();
  std::vector<CommitId> commits;
  for (int i = 0; i < 600; ++i) {
    auto m = CommitMutableState::make(state);
    m->set(doc, keys[static_cast<size_t>(i)], r.document(i));
    if (i % 5 == 4) {
      m->update(doc, keys[static_cast<size_t>(i / 2)], Path::makeField("f"), ValueInt32::make(-i));
    }
    commits.push_back(db->commitMutations("m" + std::to_string(i), m));
    if (i % 97 == 50) {
      commits.push_back(db->disableCommit("d", commits.back(), commits[commits.size() - 20]));
    }
    state = db->state(commits.back());
  }
  const CommitId head = commits.back();
  const auto reference = CommitDatabase::make(db->commitDatabasing())->state(head);
  std::vector<ScannedReads> expected;
  for (const auto &key : opcodeKeys) {
    expected.push_back(scan(reference, key));
  }
  const std::set<std::string> expectedKeys = scannedKeys(reference, doc->runtimeId);
  constexpr int Threads = 8;
  for (int round = 0; round < 6; ++round) {
    // A fresh facade's state: no reads spent, no index.
    const auto jumped = CommitDatabase::make(db->commitDatabasing())->state(head);
    ASSERT_FALSE(jumped->_hasKeyIndex());
    std::atomic<int> ready{0};
    std::vector<int> mismatches(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 random(static_cast<unsigned>(round * Threads + t));
        ready.fetch_add(1);
        while (ready.load() < Threads) {
          std::this_thread::yield();
        }
        for (int read = 0; read < 120; ++read) {
          const size_t kind = random() % 8;
          // Mostly the newest documents, then older ones and absent ones.
          const size_t k = kind < 4 ? 599 - random() % 8 : kind < 6 ? random() % 600 : 600 + random() % 100;
          const ScannedReads &want = expected[k];
          switch (random() % 4) {
          case 0: {
            const auto got = jumped->_get(opcodeKeys[k]);
            mismatches[t] += (got ? got->representation() : std::string("nil")) != want.document;
            break;
          }
          case 1: mismatches[t] += jumped->_has(opcodeKeys[k]) != want.has; break;
          case 2: {
            const auto traced = jumped->trace(doc, keys[k]);
            const auto value = traced->value();
            mismatches[t] +=
                traced->programs().size() != want.programs ||
                (value->isNil() ? std::string("nil") : value->unwrap()->representation()) != want.document;
            break;
          }
          default: {
            std::set<std::string> listed;
            const auto set = jumped->keys(doc);
            for (uint64_t i = 0; i < set->size(); ++i) {
              listed.insert(ValueKey::cast(set->at(i))->instanceId.uuidString());
            }
            mismatches[t] += listed != expectedKeys;
          }
          }
        }
      });
    }
    for (auto &thread : threads) {
      thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(Threads, 0)) << "round " << round;
    // The reads together cost more than the index: the state made it.
    EXPECT_TRUE(jumped->_hasKeyIndex());
  }
}

// A state of a few commits of many documents reads a document by a look at
// each of its programs, as a state without an index does: it makes its keys
// index only once its reads have cost as much, and so does a long line of
// small commits. Both read the same.
TEST_F(CommitDatabaseTest, AFewLargeCommitsAreReadWithoutAKeysIndexUntilTheReadsCostOne) {
  db = CommitDatabase::createInMemory();
  db->extendDefinitions(r.defs);
  doc = db->definitions()->checkAttachment(r.doc->runtimeId);
  std::vector<std::shared_ptr<ValueKey>> keys;
  for (int i = 1; i <= 400; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    keys.push_back(r.key(id));
  }
  auto all = CommitMutableState::make(db->initialState());
  for (size_t i = 0; i < keys.size(); ++i) {
    all->set(doc, keys[i], r.document(static_cast<int32_t>(i)));
  }
  const CommitId large = db->commitMutations("all", all);
  auto one = CommitMutableState::make(db->state(large));
  one->update(doc, keys[0], Path::makeField("f"), ValueInt32::make(-1));
  const CommitId head = db->commitMutations("one", one);
  const auto state = CommitDatabase::make(db->commitDatabasing())->state(head);
  const auto same = [&](size_t i) {
    const auto got = state->get(doc, keys[i]);
    ASSERT_FALSE(got->isNil());
    EXPECT_EQ(got->unwrap()->representation(),
              scan(state, ValueOpcodeKey(doc->runtimeId, keys[i]->instanceId, r.item->runtimeId)).document)
        << i;
  };
  EXPECT_EQ(state->keys(doc)->size(), keys.size());
  same(0);
  EXPECT_TRUE(state->has(doc, keys[1]));
  EXPECT_EQ(state->trace(doc, keys[0])->programs().size(), 2u);
  EXPECT_FALSE(state->_hasKeyIndex());
  for (size_t i = 1; i < keys.size(); ++i) {
    same(i);
  }
  // Two looks for each read: halfway through, the reads have cost the keys of the programs.
  EXPECT_TRUE(state->_hasKeyIndex());
  EXPECT_EQ(state->trace(doc, keys[0])->programs().size(), 2u);
  same(0);

  // One document each, at a state reached by a jump (a fresh facade): a read
  // visits the actions down to where its document starts and keys visits
  // them all; the index is made once the reads have visited as many actions
  // as the programs hold keys.
  auto line = db->initialState();
  for (size_t i = 0; i < 40; ++i) {
    auto m = CommitMutableState::make(line);
    m->set(doc, keys[i], r.document(static_cast<int32_t>(i)));
    line = db->state(db->commitMutations("c" + std::to_string(i), m));
  }
  const auto fresh = CommitDatabase::make(db->commitDatabasing())->state(line->commitId());
  EXPECT_TRUE(fresh->has(doc, keys[39]));
  EXPECT_FALSE(fresh->_hasKeyIndex());
  EXPECT_EQ(fresh->keys(doc)->size(), 40u);
  EXPECT_FALSE(fresh->_hasKeyIndex());
  EXPECT_EQ(fresh->get(doc, keys[0])->unwrap()->representation(),
            scan(fresh, ValueOpcodeKey(doc->runtimeId, keys[0]->instanceId, r.item->runtimeId)).document);
  EXPECT_TRUE(fresh->_hasKeyIndex());

  // A line of commits of ten documents each, one read at each new state (as
  // an update through a store reads): the states count the visits of the
  // ones they extend. Reads of the documents just set visit one action each
  // and make no index; reads of documents set some commits before make it
  // once, and the line keeps it.
  for (const size_t back : {0u, 200u}) {
    SCOPED_TRACE(back);
    auto facade = CommitDatabase::make(db->commitDatabasing());
    auto tip = facade->state(large);
    size_t indexedAt = 0;
    for (size_t i = 0; i < 200 && indexedAt == 0; ++i) {
      auto m = CommitMutableState::make(tip);
      for (size_t d = 0; d < 10; ++d) {
        m->set(doc, keys[(i * 10 + d) % keys.size()], r.document(static_cast<int32_t>(i)));
      }
      tip = facade->state(facade->commitMutations("t" + std::to_string(i), m));
      EXPECT_FALSE(tip->get(doc, keys[(i * 10 + back) % keys.size()])->isNil());
      if (tip->_hasKeyIndex()) {
        indexedAt = i + 1;
      }
    }
    EXPECT_EQ(indexedAt != 0, back != 0);
    auto m = CommitMutableState::make(tip);
    m->update(doc, keys[0], Path::makeField("f"), ValueInt32::make(7));
    tip = facade->state(facade->commitMutations("after", m));
    EXPECT_EQ(tip->_hasKeyIndex(), back != 0);
    EXPECT_EQ(tip->get(doc, keys[0])->unwrap()->representation(),
              scan(tip, ValueOpcodeKey(doc->runtimeId, keys[0]->instanceId, r.item->runtimeId)).document);
  }
}

TEST_F(CommitDatabaseTest, BlobsAreStoredUnderTheirIdsAndFailedStreamsLeaveNothing) {
  EXPECT_FALSE(db->inMemory());
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  const Blob bytes(reinterpret_cast<const uint8_t *>("abc"), 3);
  const BlobId id = db->createBlob(layout, bytes);
  EXPECT_EQ(id, BlobId(layout, bytes));
  ASSERT_NE(db->blobInfo(id), nullptr);
  EXPECT_EQ(db->blob(id)->size(), 3u);

  auto stream = db->blobStreamCreate(layout, 6);
  db->blobStreamAppend(stream, "abc", 3);
  db->blobStreamAppend(stream, "def", 3);
  const BlobId streamed = db->blobStreamClose(stream);
  EXPECT_EQ(streamed, BlobId(layout, Blob(reinterpret_cast<const uint8_t *>("abcdef"), 6)));
  EXPECT_EQ(db->blobIds(), (std::set<BlobId>{id, streamed}));

  auto partial = db->blobStreamCreate(layout, 6);
  db->blobStreamAppend(partial, "abc", 3);
  expectError([&] { db->blobStreamClose(partial); }, "BlobStreamErrors", 2);
  auto overrun = db->blobStreamCreate(layout, 2);
  EXPECT_ANY_THROW(db->blobStreamAppend(overrun, "abc", 3));
  EXPECT_TRUE(overrun->isClosed());
  // The backend no longer knows the abandoned stream.
  EXPECT_FALSE(thrown([&] { db->blobStreamAppend(overrun, "a", 1); }).domain.empty());
  EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM kq_blob"), "2");

  // A blob that is stored may be named by a commit.
  const CommitId A = mutate(CommitId::Invalid(), "A", [&](CommitMutableState &m) {
    m.set(fileAttachment, r.key(K1), ValueBlobId::make(id));
  });
  EXPECT_EQ(db->state(A)->get(fileAttachment, r.key(K1))->unwrap()->representation(),
            ValueBlobId::make(id)->representation());
}

} // namespace test_commit_database
