#include "Tavik_PeerServerLock.h"
#include "Tavik_SQLite.h"

#include "sqlite_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Tavik::PeerServerLock;
using State = Tavik::PeerServerLock::State;

namespace {

std::string peerServerLockFile(const SQLiteTest::TempDir &dir, const std::string &name) {
  const std::string path = (dir / name).string();
  std::ofstream(path) << "bytes";
  return path;
}

// Runs check in a forked child; true when it exits with 0.
bool peerServerLockInChild(const std::function<bool()> &check) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(PeerServerLock, OneByteOfTheFileHeldForTheProcess) {
  SQLiteTest::TempDir dir;
  const std::string path = peerServerLockFile(dir, "a.kq");
  const int64_t offset = PeerServerLock::hold(path);
  ASSERT_TRUE(PeerServerLock::isOffset(offset));
  EXPECT_EQ(PeerServerLock::hold(path), offset);
  EXPECT_EQ(PeerServerLock::state(path, offset), State::Held);
  const int64_t other = offset + 1 < PeerServerLock::Base + PeerServerLock::Span ? offset + 1 : offset - 1;
  EXPECT_EQ(PeerServerLock::state(path, other), State::Free);
  // Bytes that hold() never answers, SQLite's own among them, are not tested.
  for (const int64_t never : {int64_t(0), int64_t(1073741824), PeerServerLock::Base - 1,
                              PeerServerLock::Base + PeerServerLock::Span}) {
    EXPECT_EQ(PeerServerLock::state(path, never), State::Unknown) << never;
  }
  // Another file has a byte of its own; no file, or a folder, has none.
  EXPECT_TRUE(PeerServerLock::isOffset(PeerServerLock::hold(peerServerLockFile(dir, "b.kq"))));
  EXPECT_EQ(PeerServerLock::hold((dir / "missing.kq").string()), 0);
  EXPECT_EQ(PeerServerLock::state((dir / "missing.kq").string(), offset), State::Unknown);
  EXPECT_EQ(PeerServerLock::hold((dir / "").string()), 0);
}

TEST(PeerServerLock, AForkedChildHoldsNoneOfItsParentsBytes) {
  SQLiteTest::TempDir dir;
  const std::string path = peerServerLockFile(dir, "a.kq");
  const int64_t parents = PeerServerLock::hold(path);
  ASSERT_TRUE(PeerServerLock::isOffset(parents));
  // The child sees its parent's byte held by another process, and takes one of its own.
  EXPECT_TRUE(peerServerLockInChild([&] {
    const int64_t own = PeerServerLock::hold(path);
    return PeerServerLock::state(path, parents) == State::Held && PeerServerLock::isOffset(own) &&
           own != parents;
  }));
  // A server's process that forked a worker and ended: its byte is free while the worker lives on.
  int answer[2];
  int worker[2];
  ASSERT_EQ(::pipe(answer), 0);
  ASSERT_EQ(::pipe(worker), 0);
  const pid_t server = ::fork();
  if (server == 0) {
    int64_t held = PeerServerLock::hold(path);
    if (::fork() == 0) {
      // Says the server's byte once its fork has returned here.
      char wait;
      ::close(worker[1]);
      (void)::write(answer[1], &held, sizeof held);
      (void)::read(worker[0], &wait, 1); // until the test lets go of its end
      ::_exit(0);
    }
    ::_exit(0);
  }
  ::close(answer[1]);
  ::close(worker[0]);
  int64_t servers = 0;
  ASSERT_EQ(::read(answer[0], &servers, sizeof servers), static_cast<ssize_t>(sizeof servers));
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(server, &status, 0), server);
  ASSERT_TRUE(PeerServerLock::isOffset(servers));
  EXPECT_NE(servers, parents);
  EXPECT_EQ(PeerServerLock::state(path, servers), State::Free);
  EXPECT_EQ(PeerServerLock::state(path, parents), State::Held);
  ::close(worker[1]); // the worker ends
}

TEST(PeerServerLock, LeavesTheLocksOfTheProcesssConnectionsAlone) {
  // Testing and holding bytes of a file opens a descriptor of it; closing one would let go of the POSIX
  // locks that a connection of the process holds on the file.
  SQLiteTest::TempDir dir;
  const std::string path = (dir / "a.kq").string();
  std::shared_ptr<Tavik::SQLite> sqlite = Tavik::SQLite::make(path);
  sqlite->create(false);
  sqlite->exec("CREATE TABLE t (x INTEGER)");
  sqlite->exec("BEGIN IMMEDIATE");
  sqlite->exec("INSERT INTO t VALUES (1)");
  EXPECT_EQ(PeerServerLock::state(path, PeerServerLock::Base), State::Free);
  EXPECT_TRUE(PeerServerLock::isOffset(PeerServerLock::hold(path)));
  EXPECT_NE(SQLiteTest::sqlite3(path, "INSERT INTO t VALUES (2)").find("locked"), std::string::npos);
  sqlite->exec("COMMIT");
  EXPECT_EQ(SQLiteTest::sqlite3(path, "INSERT INTO t VALUES (2); SELECT count(*) FROM t"), "2\n");
  sqlite->close();
}

namespace {

// How many descriptors of this process refer to the file of that inode.
int peerServerLockDescriptorsOf(ino_t inode) {
  int count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && info.st_ino == inode) {
      ++count;
    }
  }
  return count;
}

} // namespace

TEST(PeerServerLock, LetsGoOfARemovedFileThatNothingElseHasOpen) {
  SQLiteTest::TempDir dir;
  const std::string removed = peerServerLockFile(dir, "removed.kq");
  const std::string kept = (dir / "kept.kq").string();
  std::shared_ptr<Tavik::SQLite> sqlite = Tavik::SQLite::make(kept);
  sqlite->create(false);
  sqlite->exec("CREATE TABLE t (x INTEGER)");
  struct stat removedInfo {};
  struct stat keptInfo {};
  ASSERT_EQ(::stat(removed.c_str(), &removedInfo), 0);
  ASSERT_EQ(::stat(kept.c_str(), &keptInfo), 0);
  ASSERT_TRUE(PeerServerLock::isOffset(PeerServerLock::hold(removed)));
  ASSERT_TRUE(PeerServerLock::isOffset(PeerServerLock::hold(kept)));
  const int connections = peerServerLockDescriptorsOf(keptInfo.st_ino) - 1;
  ASSERT_GE(connections, 1);
  EXPECT_EQ(peerServerLockDescriptorsOf(removedInfo.st_ino), 1);
  ASSERT_EQ(::unlink(removed.c_str()), 0);
  ASSERT_EQ(::unlink(kept.c_str()), 0);
  // Met when another file is first met: the one that the connection still has open stays with it.
  ASSERT_TRUE(PeerServerLock::isOffset(PeerServerLock::hold(peerServerLockFile(dir, "next.kq"))));
  EXPECT_EQ(peerServerLockDescriptorsOf(removedInfo.st_ino), 0);
  EXPECT_EQ(peerServerLockDescriptorsOf(keptInfo.st_ino), connections + 1);
  sqlite->exec("SELECT count(*) FROM t");
  sqlite->close();
}

namespace {

// Whether this process has a descriptor of a file in folder. It runs in a
// child forked beside a thread that allocates, so it allocates nothing: the
// allocator's locks may be held in the child for good (the sanitizers' are).
bool peerServerLockAnyDescriptorIn(const std::string &folder) {
  const char *prefix = folder.c_str();
  const size_t length = folder.size();
  char link[64];
  char target[4096];
  for (int fd = 0; fd < 4096; ++fd) {
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    if (size >= 0 && size_t(size) >= length && std::memcmp(target, prefix, length) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace

TEST(PeerServerLock, AChildForkedWhileAnotherThreadMeetsAFileHasNoDescriptorOfIt) {
  // A thread meets file after file (each removed once met, so that its slot is taken again) while this one
  // forks: a child that kept a copy of a description that the parent locks next would hold the parent's
  // byte for as long as the child lives.
  SQLiteTest::TempDir dir;
  const std::string folder = (dir / "").string();
  constexpr int Files = 3000;
  std::vector<std::string> paths;
  for (int index = 0; index < Files; ++index) {
    paths.push_back(peerServerLockFile(dir, "f" + std::to_string(index) + ".kq"));
  }
  std::atomic<bool> done{false};
  std::thread meeting([&] {
    for (const std::string &path : paths) {
      PeerServerLock::hold(path);
      ::unlink(path.c_str());
    }
    done = true;
  });
  int forks = 0;
  int children = 0;
  while (!done && forks < 400) {
    ++forks;
    if (peerServerLockInChild([&] { return !peerServerLockAnyDescriptorIn(folder); })) {
      ++children;
    }
  }
  meeting.join();
  EXPECT_EQ(children, forks) << forks;
}
