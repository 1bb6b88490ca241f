// Commit databases under threads: Python threads commit, read and sync one
// database while each call runs without the interpreter lock, and a core
// thread uses the same facade under its backend's mutex meanwhile.

#include "python_test_support.h"

#include "P_TavikCommitDatabase.h"
#include "P_TavikTypes.h"

#include "Tavik_CommitDatabase.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace test_python_commit_database {

using namespace PythonTest;

// Lets Python threads and a core thread work on one in-memory commit database and checks the
// commits that result. SetUp runs before each test, so each starts with a new cdb_db and a new
// attachment in Python's globals. A call of cdb_commit builds its own mutable state from the
// initial state, so writers share the database but no state. The exact ids and counts are compared
// only after the threads are joined.
class CommitDatabases : public Fixture {
protected:
  void SetUp() override {
    run(R"(
import threading
import uuid
from kqtavik import *

cdb_definitions = Definitions()
cdb_space = NameSpace(ValueUUId(str(uuid.uuid4())), "Threads")
cdb_att = cdb_definitions.create_attachment(cdb_space, "doc", cdb_definitions.create_concept(cdb_space, "Item"),
                                            Type.STRING)
cdb_db = CommitDatabase.create_in_memory()
cdb_db.extend_definitions(cdb_definitions.const())

def cdb_commit(label):
    ms = CommitMutableState(cdb_db.initial_state())
    for _ in range(20):
        ms.attachment_mutating().set(cdb_att, cdb_att.create_key(), label * 10)
    return cdb_db.commit_mutations(label, ms)
)");
  }
};

TEST_F(CommitDatabases, PythonThreadsCommitReadAndSyncOneDatabase) {
  run(R"(
cdb_peer = CommitDatabase.create_in_memory()
cdb_sync = CommitSynchronizer(cdb_db.commit_databasing(), cdb_peer.commit_databasing())
cdb_made, cdb_errors = [], []

def cdb_writer(n):
    try:
        for i in range(8):
            cdb_made.append(cdb_commit("w%d.%d" % (n, i)))
    except Exception as error:
        cdb_errors.append(error)

def cdb_reader():
    try:
        for _ in range(20):
            CommitDatabase(cdb_db.commit_databasing()).head_commit_ids()
            cdb_db.blob_getting().blob_ids()
            cdb_sync.sync()
    except Exception as error:
        cdb_errors.append(error)

cdb_threads = [threading.Thread(target=cdb_writer, args=(n,)) for n in range(3)]
cdb_threads += [threading.Thread(target=cdb_reader) for _ in range(2)]
for t in cdb_threads:
    t.start()
for t in cdb_threads:
    t.join()
cdb_sync.sync()
)");
  EXPECT_EQ(str(eval("cdb_errors").get()), "[]");
  // Three writers with eight labels each make 3 * 8 = 24 commits.
  EXPECT_EQ(str(eval("len(cdb_made)").get()), "24");
  // The ids are compared as sets because the writers append in no fixed order. The sync after the
  // joins brings over what was committed after the readers' last round.
  EXPECT_EQ(str(eval("cdb_peer.commit_ids() == set(cdb_made) == cdb_db.commit_ids()").get()), "True");
}

TEST_F(CommitDatabases, CoreThreadUsesTheFacadeWhilePythonCommits) {
  Ref object = eval("cdb_db");
  ASSERT_TRUE(P_Tavik_CommitDatabase_Check(object.get()));
  std::shared_ptr<Tavik::CommitDatabase> database = P_TavikShared_Get<Tavik::CommitDatabase>(object.get());
  std::atomic<bool> done{false};
  std::atomic<std::size_t> largest{0};
  std::thread reader([&] {
    while (!done) {
      const std::size_t count =
          P_TavikCommitDatabase::run(database, [](Tavik::CommitDatabase &c) { return c.commitIds().size(); });
      // Load, max and store are separate steps, which is enough because the reader is the only
      // thread that writes largest.
      largest = std::max(largest.load(), count);
    }
  });
  run("cdb_core_made = [cdb_commit('c%d' % i) for i in range(20)]");
  done = true;
  // After run this thread holds the interpreter lock again, so it gives the lock up for as long as
  // it waits for the reader.
  Py_BEGIN_ALLOW_THREADS;
  reader.join();
  Py_END_ALLOW_THREADS;
  // Only an upper bound holds: done may be set before the reader's first count, which leaves
  // largest at 0.
  EXPECT_LE(largest.load(), 20u);
  EXPECT_EQ(
      P_TavikCommitDatabase::run(database, [](Tavik::CommitDatabase &c) { return c.commitIds().size(); }),
      20u);
}

} // namespace test_python_commit_database
