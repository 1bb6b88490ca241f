// Files that cannot take what is asked of them: a commit database whose
// page limit is reached in the middle of a commit, and files that are no
// usable database at all. Each is a clear Tavik::Error, and the file system
// is left exactly as it was. The sqlite3 tool reads the files back.
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Database.h"
#include "Tavik_SQLite.h"
#include "Tavik_ValueString.h"
#include "commit_test_support.h"
#include "sqlite_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_storage_failures {

using namespace Tavik;
using SQLiteTest::TempDir;

// Every file under the folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path &folder) {
  // The map orders entries by path, so two snapshots compare equal whatever order the directory
  // iterator used. A journal left beside a database shows up as an extra key.
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string bytes;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Folders get a marker in place of bytes, so a new empty folder is noticed too.
    files[entry.path().string()] = entry.is_directory() ? "<folder>" : bytes;
  }
  return files;
}

// A commit database with the test registry and a few commits of names.
std::vector<CommitId> fill(const std::filesystem::path &file, const CommitTest::Registry &r, int commits) {
  // The definitions are extended before the lookup because the attachment is taken from the
  // database's own definitions.
  auto db = CommitDatabase::create(file, "failures");
  db->extendDefinitions(r.defs);
  auto name = db->definitions()->checkAttachment(r.name->runtimeId);
  std::vector<CommitId> ids;
  CommitId parent;
  for (int c = 0; c < commits; ++c) {
    // The first pass has no valid parent and starts from the initial state. Later passes build on
    // the previous commit, which gives one straight chain whose last id is the only head.
    auto m = CommitMutableState::make(parent.isValid() ? db->state(parent) : db->initialState());
    for (int i = 0; i < 20; ++i) {
      char key[40];
      // Numbers do not overlap between commits: commit 0 uses 0 to 19 and commit 2 uses 200 to
      // 219. The text is 36 characters long, so it fits the buffer with its NUL.
      std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", c * 100 + i);
      m->set(name, r.key(key), ValueString::make(std::string(50, static_cast<char>('a' + c % 26))));
    }
    parent = db->commitMutations("commit " + std::to_string(c), m);
    ids.push_back(parent);
  }
  db->close();
  return ids;
}

// The text after "[process@host]" of an error's what().
std::string tail(const Error &error) {
  // Adding one to the position drops the bracket but keeps the colon, so results start like
  // ":Tavik.SQLite". Without the marker, find gives npos, the sum wraps to 0 and the whole text is
  // returned.
  const std::string text = error.what();
  return text.substr(text.find("]:") + 1);
}

TEST(StorageFailures, AFullDatabaseRefusesTheCommitAndStaysAsItWas) {
  CommitTest::Registry r;
  TempDir dir;
  const auto file = dir / "full.kqc";
  const auto ids = fill(file, r, 3);
  const std::string dump = SQLiteTest::sqlite3(file, ".dump");
  const auto before = snapshot(dir / "");

  auto db = CommitDatabase::open(file, false);
  auto sqlite = std::dynamic_pointer_cast<CommitDatabaseSQLite>(db->commitDatabasing())->sqlite();
  const std::string pages = sqlite->getPragma("page_count").at(0);
  sqlite->setPragma("max_page_count", pages);
  auto name = db->definitions()->checkAttachment(r.name->runtimeId);
  auto m = CommitMutableState::make(db->state(ids.back()));
  // Numbers 9000 to 9199 are new keys. Their values come to 200 * 400 = 80,000 bytes, against 60 *
  // 50 = 3,000 bytes of values from the earlier commits, so existing pages cannot take them.
  for (int i = 0; i < 200; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", 9000 + i);
    m->set(name, r.key(key), ValueString::make(std::string(400, 'z')));
  }
  const Error error = SQLiteTest::thrown([&] { db->commitMutations("too much", m); });
  EXPECT_EQ(tail(error), ":Tavik.SQLiteStatement:SQLiteErrors:32:Database " + file.string() +
                             " is full: command step failed with error database or disk is full.");
  // the facade still reads the file as it was
  EXPECT_EQ(db->commitIds(), std::set<CommitId>(ids.begin(), ids.end()));
  EXPECT_EQ(db->headCommitIds(), std::set<CommitId>{ids.back()});
  // Closing comes before the dump and the byte comparison, so these see what remains once the
  // connection is gone.
  db->close();

  EXPECT_EQ(SQLiteTest::sqlite3(file, ".dump"), dump);
  EXPECT_EQ(SQLiteTest::sqlite3(file, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(snapshot(dir / ""), before);
  auto reopened = CommitDatabase::open(file, true);
  // Three commits of 20 names make 60 keys; a larger count would mean that part of the refused
  // commit got through.
  EXPECT_EQ(
      reopened->state(ids.back())->keys(reopened->definitions()->checkAttachment(r.name->runtimeId))->size(),
      60u);
}

// Every outcome it handles becomes one string, which the table test can compare directly and a
// child process can send through a pipe. An exception of another type gets a prefix that no
// expected text has.
std::string errorText(const std::function<void()> &action) {
  try {
    action();
  } catch (const Error &error) {
    return "Error" + tail(error);
  } catch (const std::exception &error) {
    return std::string("other exception: ") + error.what();
  }
  return "no error";
}

// The error text of what runs in a child process under the unprivileged user,
// for which permissions hold even when the tests run as root.
std::string asNobody(const std::function<void()> &action) {
  // Permission bits already bind an ordinary user, so only root needs the child process.
  if (geteuid() != 0) {
    return errorText(action);
  }
  int channel[2];
  if (pipe(channel) != 0) {
    return "no pipe";
  }
  // Giving up root cannot be undone in the same process, so it happens in a child and the test run
  // keeps its rights.
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The group is changed first, because after setuid the process would no longer be allowed to
    // change it. If either call fails the action does not run.
    const std::string text =
        setgid(65534) != 0 || setuid(65534) != 0 ? std::string("setuid failed") : errorText(action);
    const ssize_t written = write(channel[1], text.data(), text.size());
    // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent, so
    // the child cannot repeat the test program's output or cleanup.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // data.
  close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  // Waiting comes after the pipe is drained; the other way round, a child with a text larger than
  // the pipe's capacity would block in write while the parent waited for it.
  waitpid(child, &status, 0);
  return text;
}

// One row of the table test: make runs before the snapshot, use is the step expected to fail. With
// an empty after, before is the whole expected text and the path is left out. Set unprivileged
// where the failure depends on permission bits, which root ignores.
struct BadFile {
  std::string name;
  // Makes the bad file in the folder and answers its path.
  std::function<std::filesystem::path(const std::filesystem::path &)> make;
  std::function<void(const std::filesystem::path &)> use;
  bool unprivileged;
  // The error's text after "[process@host]", before the file's path and after it.
  std::string before;
  std::string after;
};

TEST(StorageFailures, BadFilesAreClearErrorsAndStayUnchanged) {
  CommitTest::Registry r;
  // Needs a file with at least one commit, since the last commit id is dereferenced.
  auto openForWriting = [&](const std::filesystem::path &path) {
    auto db = CommitDatabase::open(path, false);
    auto name = db->definitions()->checkAttachment(r.name->runtimeId);
    auto m = CommitMutableState::make(db->state(*db->lastCommitId()));
    m->set(name, r.key(CommitTest::K1), ValueString::make("changed"));
    db->commitMutations("a change", m);
  };
  // Reads the keys of each attachment in the state of each commit, so it meets damage that merely
  // opening the file might not touch.
  auto readThrough = [&](const std::filesystem::path &path) {
    auto db = CommitDatabase::open(path, true);
    for (const auto &id : db->commitIds()) {
      auto state = db->state(id);
      for (const auto &attachment : db->definitions()->attachments()) {
        state->keys(attachment);
      }
    }
  };
  // The fixed seed repeats the same cut on every run, as long as the file's size stays the same.
  std::mt19937 random(20261216);
  const std::vector<BadFile> table = {
      {"read-only file",
       [&](const std::filesystem::path &folder) {
         // SQLite falls back to reading when it may not write to a file, so opening succeeds and
         // the error comes from the first writing statement, hence "[step]".
         const auto path = folder / "readonly.kqc";
         fill(path, r, 2);
         std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
         return path;
       },
       openForWriting, true, "Error:Tavik.SQLiteStatement:SQLiteErrors:33:Database ",
       " was opened read-only [step]."},
      {"a directory",
       [](const std::filesystem::path &folder) {
         const auto path = folder / "folder.kqc";
         std::filesystem::create_directory(path);
         return path;
       },
       openForWriting, false, "Error:Tavik.SQLite:SQLiteErrors:0:open ",
       " failed with error unable to open database file."},
      {"not a database",
       [](const std::filesystem::path &folder) {
         const auto path = folder / "text.kqc";
         // The temporary stream is destroyed at the end of the statement, so the text is on disk
         // before the path is returned. SQLite reads the header lazily, which is why the expected
         // error comes from prepare and not from open.
         std::ofstream(path) << "These are the minutes of the meeting, not a database.\n";
         return path;
       },
       openForWriting, false,
       "Error:Tavik.SQLiteStatement:SQLiteErrors:30:SQLite function prepare failed with error file is not a "
       "database.",
       ""},
      {"a database truncated at a random byte",
       [&](const std::filesystem::path &folder) {
         const auto path = folder / "truncated.kqc";
         fill(path, r, 6);
         const auto size = std::filesystem::file_size(path);
         // The new size lies between 1 and size - 1; for 4096 bytes that is 1 to 4095. Zero is
         // left out because SQLite accepts an empty file as an empty database.
         std::filesystem::resize_file(path, 1 + random() % (size - 1));
         return path;
       },
       readThrough, false,
       "Error:Tavik.SQLiteStatement:SQLiteErrors:30:SQLite function prepare failed with error database disk "
       "image is malformed.",
       ""},
      {"a commit database opened as a document database",
       [&](const std::filesystem::path &folder) {
         const auto path = folder / "commits.kqc";
         // This file is a sound SQLite database, so the refusal has to come from the check of its
         // tables.
         fill(path, r, 2);
         return path;
       },
       [](const std::filesystem::path &path) { Database::open(path, false); }, false,
       "Error:Tavik.DatabaseSQLite:SQLiteTableAttachmentErrors:0:The SQL schema of ",
       " is not compatible with attachments [open]."},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const auto folder = dir / "files";
    std::filesystem::create_directory(folder);
    // the unprivileged user may enter the folders and write in the inner one
    std::filesystem::permissions(dir / "", std::filesystem::perms::all);
    // Write access to the folder lets SQLite create its journal there, so the read-only row fails
    // because of the file's own mode.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const auto path = row.make(folder);
    const auto before = snapshot(folder);
    const auto use = [&] { row.use(path); };
    EXPECT_EQ(row.unprivileged ? asNobody(use) : errorText(use),
              row.before + (row.after.empty() ? "" : path.string() + row.after));
    EXPECT_EQ(snapshot(folder), before);
  }
}

} // namespace test_storage_failures
