#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitId.h"
#include "Tavik_CommitType.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_PeerServerLock.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteCallHold.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteHelper.h"
#include "Tavik_SQLitePassWatch.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_UUId.h"

#include "sqlite_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace test_sqlite {

using namespace Tavik;
using SQLiteTest::expectError;
using SQLiteTest::TempDir;
using SQLiteTest::thrown;

namespace {

const std::string Domain = "SQLiteErrors";

std::shared_ptr<SQLite> memory() {
  auto sqlite = SQLite::make("InMemory");
  sqlite->create(true);
  return sqlite;
}

void writeFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

// The failures of the connection and its statements, with their exact texts.
TEST(SQLite, ErrorTable) {
  TempDir dir;
  const auto file = dir / "busy.db";
  auto holder = SQLite::make(file);
  holder->create(false);
  holder->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT) STRICT");
  holder->exec("INSERT INTO t (id, v) VALUES (1, 'a')");

  auto other = SQLite::make(file);
  other->open(false);
  other->setTransactionTimeoutInMilliSeconds(0);

  auto closed = SQLite::make(file);
  const auto missing = dir / "missing.db";

  struct Case {
    std::string what;
    std::function<void()> action;
    SQLiteTest::Expected expected;
  };
  const std::vector<Case> cases = {
      {"open of a missing file",
       [&] { SQLite::make(missing)->open(false); },
       {"Tavik.SQLite", Domain, 0,
        "open " + missing.native() + " failed with error unable to open database file."}},
      {"busy exec",
       [&] {
         holder->beginTransaction(DatabaseTransactionMode::Exclusive);
         other->beginTransaction(DatabaseTransactionMode::Exclusive);
       },
       {"Tavik.SQLite", Domain, 31, "Database is busy: command exec failed with error database is locked."}},
      {"busy step",
       [&] {
         SQLiteStatement statement(other->db());
         statement.prepare("SELECT v FROM t");
         statement.step();
       },
       {"Tavik.SQLiteStatement", Domain, 31,
        "Database is busy: command step failed with error database is locked."}},
      {"failed prepare",
       [&] {
         holder->rollback();
         SQLiteStatement statement(other->db());
         statement.prepare("SELEC v FROM t");
       },
       {"Tavik.SQLiteStatement", Domain, 30,
        "SQLite function prepare failed with error near \"SELEC\": syntax error."}},
      {"failed step",
       [&] {
         SQLiteStatement statement(other->db());
         statement.prepare("INSERT INTO t (id, v) VALUES (1, 'b')");
         statement.step();
       },
       {"Tavik.SQLiteStatement", Domain, 30,
        "SQLite function step failed with error UNIQUE constraint failed: t.id."}},
      {"failed exec",
       [&] { other->exec("DROP TABLE nowhere"); },
       {"Tavik.SQLite", Domain, 30, "SQLite function exec failed with error no such table: nowhere."}},
      {"closed beginTransaction",
       [&] { closed->beginTransaction(DatabaseTransactionMode::Deferred); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [beginTransaction]"}},
      {"closed exec",
       [&] { closed->exec("SELECT 1"); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [exec]"}},
      {"closed getPragma",
       [&] { closed->getPragma("page_size"); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [getPragma]"}},
      {"closed setPragma",
       [&] { closed->setPragma("user_version", "1"); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [setPragma]"}},
      {"closed commit",
       [&] { closed->commit(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [commit]"}},
      {"closed rollback",
       [&] { closed->rollback(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [rollback]"}},
      {"closed tables",
       [&] { closed->tables(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [tables]"}},
      {"closed inTransaction",
       [&] { closed->inTransaction(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [inTransaction]"}},
      {"closed lastInsertRowid",
       [&] { closed->lastInsertRowid(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [lastInsertRowid]"}},
      {"closed changes",
       [&] { closed->changes(); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [changes]"}},
      {"closed rowId",
       [&] { closed->rowId("t", "v", "a"); },
       {"Tavik.SQLite", Domain, 1, "The database in closed [rowId]"}},
      {"closed checkOpened",
       [&] { closed->checkOpened("Tavik.Caller", "op"); },
       {"Tavik.Caller", Domain, 1, "The database in closed [op]"}},
      {"already opened",
       [&] { holder->open(true); },
       {"Tavik.SQLite", Domain, 2, "The database is already opened."}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    expectError(c.action, c.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The failures left both connections open and usable.
  EXPECT_FALSE(holder->isClosed());
  EXPECT_EQ(other->rowId("t", "v", "a"), std::optional<int64_t>(1));
}

TEST(SQLite, OtherBuildersOfTheCatalogue) {
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {SQLiteErrors::unsupportedCodec("C", "Json"), 10, "The codec Json is not supported."},
      {SQLiteErrors::beginInTransaction("C", "extendDefinitions"), 20,
       "Start a transaction while a transaction is already in progress [extendDefinitions]."},
      {SQLiteErrors::commitOutsideTransaction("C"), 21, "Commit attempt when no transaction is open."},
      {SQLiteErrors::mutationOutsideTransaction("C", "set"), 22,
       "attempt to mutate when no transaction is open [set]."},
      {SQLiteErrors::blobSizeMismatch("C", "set", 7, 10, 9), 40,
       "Blob size mismatch for rowId 7 required 10, got 9 [set]."},
      {SQLiteErrors::payloadTooLarge("C", "set", 2147483648ULL, 2000000128ULL), 41,
       "Payload of 2147483648 bytes exceeds the limit of 2000000128 bytes [set]."},
      {SQLiteErrors::uuIdIsInvalid("C", "blobStreamWrite"), 50,
       "blobStreamWrite attempt to use a invalid uuid."},
      {DatabaseErrors::fileExists("C", "create", "/tmp/a b.db"), 0, "file /tmp/a b.db exists [create]."},
      {DatabaseErrors::noSuchFile("C", "open", "/tmp/x.db"), 1, "no such file /tmp/x.db [open]."},
      {DatabaseErrors::attachmentNotFound("C", "get", UUId::parse("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70")),
       10, "attachment with identifier {0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70} not found [get]."},
      {DatabaseErrors::missingBlob("C", BlobId::Invalid()), 11, "Missing blob " + std::string(40, '0') + "."},
      {DatabaseErrors::unexpectedVersion("C", "open", "1.1", "1.2"), 20,
       "expected database version 1.2, got 1.1 [open]."},
      {DatabaseErrors::containsDefinitions("C", "extend", "Shop"), 30,
       "The database definitions doesn't contains the definitions of Shop [extend]."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.component, "C");
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
  EXPECT_EQ(cases[0].error.domain, "SQLiteErrors");
  EXPECT_EQ(cases[7].error.domain, "DatabaseErrors");
  expectError([] { SQLiteErrors::checkUUId("C", "op", UUId()); },
              {"C", Domain, 50, "op attempt to use a invalid uuid."});
  SQLiteErrors::checkUUId("C", "op", UUId::create());
}

TEST(SQLite, HeaderTest) {
  TempDir dir;
  const std::string header("SQLite format 3\0", 16);
  struct Case {
    std::string name;
    std::string bytes;
    bool expected;
  };
  std::string lastByte = header;
  lastByte[15] = ' ';
  std::string firstByte = header;
  firstByte[0] = 's';
  const std::vector<Case> cases = {
      {"exact", header, true},
      {"longer", header + "rest of the page", true},
      {"short", header.substr(0, 15), false},
      {"empty", "", false},
      {"no final NUL", lastByte, false},
      {"lower case", firstByte, false},
  };
  for (const auto &c : cases) {
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(SQLite::isSQLite3(dir / c.name), c.expected) << c.name;
  }
  EXPECT_FALSE(SQLite::isSQLite3(dir / "missing"));
  auto sqlite = SQLite::make(dir / "real.db");
  sqlite->create(false);
  sqlite->exec("CREATE TABLE t (a INTEGER) STRICT");
  EXPECT_TRUE(SQLite::isSQLite3(dir / "real.db"));
}

TEST(SQLite, LimitsAndSettingsReadAtOpening) {
  auto sqlite = memory();
  auto options = sqlite->getCompileOptions();
  ASSERT_TRUE(options.count("MAX_LENGTH"));
  EXPECT_GE(std::stoull(options.at("MAX_LENGTH")), 2000000128ULL);
  EXPECT_EQ(sqlite->maxLength(), std::stoull(options.at("MAX_LENGTH")));
  // "file:" names are plain file names: this one is relative, under a folder
  // "file:" that does not exist, so nothing opens and nothing is created.
  {
    TempDir dir;
    const auto target = dir / "uri.db";
    auto uri = SQLite::make("file:" + target.native());
    EXPECT_EQ(thrown([&] { uri->create(false); }).code, 0);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // An option without "=" maps to "on".
  bool sawOn = false;
  for (const auto &row : sqlite->getPragma("compile_options")) {
    if (row.find('=') == std::string::npos) {
      EXPECT_EQ(options.at(row), "on") << row;
      sawOn = true;
    }
  }
  EXPECT_TRUE(sawOn);
  EXPECT_EQ(sqlite->getTransactionTimeoutInMilliSeconds(), 10000);
  EXPECT_EQ(sqlite->pageSize(), std::stoll(sqlite->getPragma("page_size").at(0)));
  EXPECT_GT(sqlite->maxPageCount(), 0);
  EXPECT_EQ(sqlite->maxDatabaseSize(), sqlite->pageSize() * sqlite->maxPageCount());
  EXPECT_EQ(sqlite->maxPayloadSize(), 2000000128ULL);
}

// Sizes that a 32-bit signed count would truncate are refused, never cut.
TEST(SQLite, PayloadSizeCheck) {
  auto sqlite = memory();
  for (uint64_t size : {uint64_t{0}, uint64_t{100}, uint64_t{2000000128}}) {
    sqlite->checkPayloadSize("C", "set", size);
  }
  for (uint64_t size :
       {uint64_t{2000000129}, uint64_t{2147483647}, uint64_t{1} << 31, (uint64_t{1} << 32) + 5}) {
    expectError(
        [&] { sqlite->checkPayloadSize("C", "set", size); },
        {"C", Domain, 41,
         "Payload of " + std::to_string(size) + " bytes exceeds the limit of 2000000128 bytes [set]."});
  }
}

TEST(SQLite, OpeningModes) {
  TempDir dir;
  const auto file = dir / "db";
  // An in-memory database leaves nothing under its name.
  {
    auto sqlite = SQLite::make(dir / "InMemory");
    sqlite->create(true);
    sqlite->exec("CREATE TABLE t (a INTEGER) STRICT");
    EXPECT_EQ(sqlite->tables(), std::set<std::string>{"t"});
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "InMemory"));

  auto writer = SQLite::make(file);
  writer->create(false);
  writer->exec("CREATE TABLE t (a INTEGER) STRICT");
  writer->exec("INSERT INTO t VALUES (1)");
  writer->close();
  EXPECT_TRUE(writer->isClosed());
  writer->close(); // closing twice does nothing

  auto reader = SQLite::make(file);
  reader->open(true);
  EXPECT_EQ(reader->rowId("t", "a", "1"), std::optional<int64_t>(1));
  const Error error = thrown([&] { reader->exec("INSERT INTO t VALUES (2)"); });
  EXPECT_EQ(error.code, 33);
  EXPECT_EQ(error.message, "Database " + file.string() + " was opened read-only [exec].");

  // A closed connection opens again and reads its limits afresh.
  writer->open(false);
  EXPECT_EQ(writer->getTransactionTimeoutInMilliSeconds(), 10000);
  EXPECT_EQ(writer->maxPayloadSize(), 2000000128ULL);
}

// A writer that ends inside a transaction that spilled into the file (a
// killed process: a child that leaves without closing) leaves a journal that
// only a read-write connection can roll back. A read-only open says so at
// once, and changes nothing; one read-write open recovers the file.
TEST(SQLite, AReadOnlyOpenOfAFileThatNeedsRecoverySaysSo) {
  TempDir dir;
  const auto file = dir / "left.db";
  auto writer = SQLite::make(file);
  writer->create(false);
  writer->exec("CREATE TABLE t (a INTEGER) STRICT");
  writer->exec("INSERT INTO t VALUES (1)");
  writer->close();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto ending = SQLite::make(file);
    ending->open(false);
    ending->setPragma("cache_size", "2");
    ending->beginTransaction(DatabaseTransactionMode::Immediate);
    ending->exec("CREATE TABLE spill (x BLOB)");
    for (int i = 0; i < 400; ++i) {
      ending->exec("INSERT INTO spill VALUES (zeroblob(4000))");
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto journal = dir / "left.db-journal";
  ASSERT_TRUE(std::filesystem::exists(journal));
  const auto journalSize = std::filesystem::file_size(journal);

  auto reader = SQLite::make(file);
  const Error error = thrown([&] { reader->open(true); });
  EXPECT_EQ(error.domain, Domain);
  EXPECT_EQ(error.code, 34);
  EXPECT_EQ(
      error.message.rfind("Database " + file.string() +
                              " needs recovery: a writer ended inside a transaction and left its journal, "
                              "which a read-only open cannot roll back; open it once read-write to "
                              "recover it [",
                          0),
      0u)
      << error.message;
  EXPECT_EQ(std::filesystem::file_size(journal), journalSize);

  writer->open(false);
  EXPECT_EQ(writer->tables(), std::set<std::string>{"t"});
  writer->close();
  auto again = SQLite::make(file);
  again->open(true);
  EXPECT_EQ(again->rowId("t", "a", "1"), std::optional<int64_t>(1));
}

// The busy time-out is a wait by the clock: a connection kept from a lock
// waits that long, each time anew, then gives up busy; a lock freed within
// the time-out is taken.
TEST(SQLite, BusyTimeOutWaitsByTheClock) {
  using Clock = std::chrono::steady_clock;
  TempDir dir;
  const auto file = dir / "wait.db";
  auto holder = SQLite::make(file);
  holder->create(false);
  holder->exec("CREATE TABLE t (a INTEGER) STRICT");
  auto waiter = SQLite::make(file);
  waiter->open(false);
  waiter->setTransactionTimeoutInMilliSeconds(200);
  EXPECT_EQ(waiter->getTransactionTimeoutInMilliSeconds(), 200);

  holder->beginTransaction(DatabaseTransactionMode::Exclusive);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto begin = Clock::now();
    const Error error = thrown([&] { waiter->exec("INSERT INTO t VALUES (1)"); });
    const auto waited = Clock::now() - begin;
    EXPECT_EQ(error.code, 31) << error.message;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(30)); // it gives up
  }
  EXPECT_EQ(waiter->getTransactionTimeoutInMilliSeconds(), 200);

  waiter->setTransactionTimeoutInMilliSeconds(60000);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder->rollback();
  });
  waiter->exec("INSERT INTO t VALUES (2)");
  release.join();
  EXPECT_EQ(waiter->rowId("t", "a", "2"), std::optional<int64_t>(1));
}

TEST(SQLite, Transactions) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE t (a INTEGER) STRICT");
  EXPECT_FALSE(sqlite->inTransaction());
  for (auto mode : {DatabaseTransactionMode::Deferred, DatabaseTransactionMode::Immediate,
                    DatabaseTransactionMode::Exclusive}) {
    sqlite->beginTransaction(mode);
    EXPECT_TRUE(sqlite->inTransaction());
    sqlite->exec("INSERT INTO t VALUES (1)");
    EXPECT_EQ(sqlite->changes(), 1);
    expectError([&] { sqlite->beginTransaction(DatabaseTransactionMode::Deferred); },
                {"Tavik.SQLite", Domain, 30,
                 "SQLite function exec failed with error cannot start a transaction within a "
                 "transaction."});
    EXPECT_TRUE(sqlite->inTransaction());
    sqlite->rollback();
    EXPECT_FALSE(sqlite->inTransaction());
  }
  expectError([&] { sqlite->commit(); },
              {"Tavik.SQLite", Domain, 30,
               "SQLite function exec failed with error cannot commit - no transaction is active."});
  sqlite->beginTransaction(DatabaseTransactionMode::Deferred);
  sqlite->exec("INSERT INTO t VALUES (5)");
  EXPECT_EQ(sqlite->lastInsertRowid(), 1);
  sqlite->commit();
  EXPECT_FALSE(sqlite->inTransaction());
  EXPECT_EQ(sqlite->rowId("t", "a", "5"), std::optional<int64_t>(1));
}

TEST(SQLite, DataVersionChangesWithAnotherConnectionsCommit) {
  TempDir dir;
  auto a = SQLite::make(dir / "db");
  a->create(false);
  a->exec("CREATE TABLE t (a INTEGER) STRICT");
  auto b = SQLiteHelper::open(dir / "db", false);
  const int before = a->getDataVersion();
  a->exec("INSERT INTO t VALUES (1)");
  EXPECT_EQ(a->getDataVersion(), before); // its own commit does not count
  b->exec("INSERT INTO t VALUES (2)");
  EXPECT_NE(a->getDataVersion(), before);
}

// Values reach SQL only as bound parameters, and identifiers are quoted: a
// value with quotes matches only a row that holds exactly that text.
TEST(SQLite, RowIdBindsItsValue) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE \"odd name\" (\"the key\" TEXT PRIMARY KEY, v BLOB) STRICT");
  sqlite->exec("INSERT INTO \"odd name\" VALUES ('a', NULL), ('x'' OR ''1''=''1', NULL)");
  EXPECT_EQ(sqlite->rowId("odd name", "the key", "a"), std::optional<int64_t>(1));
  EXPECT_EQ(sqlite->rowId("odd name", "the key", "b"), std::nullopt);
  EXPECT_EQ(sqlite->rowId("odd name", "the key", "b' OR '1'='1"), std::nullopt);
  EXPECT_EQ(sqlite->rowId("odd name", "the key", "x' OR '1'='1"), std::optional<int64_t>(2));
  EXPECT_EQ(SQLite::quoted("a\"b"), "\"a\"\"b\"");
  sqlite->exec("CREATE TABLE kq_blob (a INTEGER) STRICT");
  sqlite->exec("CREATE TABLE kq_attachment (a INTEGER) STRICT");
  EXPECT_EQ(sqlite->tables(), (std::set<std::string>{"kq_attachment", "kq_blob", "odd name"}));
}

// Pragma names and values are checked before they reach the library.
TEST(SQLite, PragmaTextIsValidated) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE t (a INTEGER) STRICT");
  struct Accepted {
    std::string name;
    std::string value;
    std::string readBack;
  };
  const std::vector<Accepted> accepted = {
      {"user_version", "42", "42"},   {"main.user_version", "-7", "-7"}, {"user_version", "+3", "3"},
      {"secure_delete", "FAST", "2"}, {"secure_delete", "'on'", "1"},    {"application_id", "'12'", "12"},
  };
  for (const auto &a : accepted) {
    sqlite->setPragma(a.name, a.value);
    EXPECT_EQ(sqlite->getPragma(a.name).at(0), a.readBack) << a.name << "=" << a.value;
  }
  sqlite->setPragma("application_id", "'1''2'"); // a doubled quote stays inside the literal

  const std::vector<std::string> badNames = {
      "",   "1abc",          "user_version=1", "user_version; DROP TABLE t",      "a.b.c", ".x",
      "x.", "table_info(t)", "user version",   std::string("user_version\0x", 14)};
  for (const auto &name : badNames) {
    expectError([&] { sqlite->getPragma(name); },
                {"Tavik.SQLite", Domain, 30,
                 "SQLite function getPragma failed with error malformed pragma name " + name + "."});
    expectError([&] { sqlite->setPragma(name, "1"); },
                {"Tavik.SQLite", Domain, 30,
                 "SQLite function setPragma failed with error malformed pragma name " + name + "."});
  }
  const std::vector<std::string> badValues = {"",
                                              "1; DROP TABLE t",
                                              "'a'; DROP TABLE t; --'",
                                              "'unterminated",
                                              "'a'b'",
                                              "1.5",
                                              "- 1",
                                              "two words",
                                              "'''",
                                              std::string("'a\0b'", 5),
                                              "x--"};
  for (const auto &value : badValues) {
    expectError([&] { sqlite->setPragma("user_version", value); },
                {"Tavik.SQLite", Domain, 30,
                 "SQLite function setPragma failed with error malformed pragma value " + value + "."});
  }
  EXPECT_EQ(sqlite->tables(), std::set<std::string>{"t"});
  EXPECT_EQ(sqlite->getPragma("user_version").at(0), "3");
}

TEST(SQLiteStatement, StepsBindsAndColumns) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE t (i INTEGER, l INTEGER, d REAL, s TEXT, u TEXT, b TEXT, c TEXT, "
               "layout TEXT, k INTEGER) STRICT");
  const UUId uuid = UUId::create();
  const BlobId blobId = BlobId::parse("031ee8071545c35ffdc0aa20da07ce2e36ce543f");
  const CommitId commitId = CommitId::parse("BCA0652DF9219BD27EF019E3DE7E9657FB1E2113");
  const BlobLayout layout = BlobLayout::parse("float-3");

  SQLiteStatement insert(sqlite->db());
  insert.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bindInt32(1, -5);
  insert.bindInt64(2, int64_t{1} << 40);
  insert.bindDouble(3, 1700000000.123);
  insert.bindText(4, std::string("cut\0here", 8));
  insert.bindUUId(5, uuid);
  insert.bindBlobId(6, blobId);
  insert.bindCommitId(7, commitId);
  insert.bindBlobLayout(8, layout);
  insert.bindCommitType(9, CommitType::Merge);
  EXPECT_FALSE(insert.step());
  insert.reset(); // the bound values stay
  EXPECT_FALSE(insert.step());
  insert.reset();
  expectError([&] { insert.bindInt32(10, 0); },
              {"Tavik.SQLiteStatement", Domain, 30,
               "SQLite function bindInt32 failed with error column index out of range."});

  SQLiteStatement select(sqlite->db());
  select.prepare("SELECT i, l, d, s, u, b, c, layout, k, typeof(d) FROM t");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.columnInt32(0), -5);
  EXPECT_EQ(select.columnInt64(1), int64_t{1} << 40);
  EXPECT_EQ(select.columnDouble(2), 1700000000.123);
  EXPECT_EQ(select.columnText(3), "cut");
  EXPECT_EQ(select.columnText(4), uuid.uuidString());
  EXPECT_EQ(select.columnUUId(4), uuid);
  EXPECT_EQ(select.columnText(5), blobId.hexString());
  EXPECT_EQ(select.columnBlobId(5), blobId);
  EXPECT_EQ(select.columnText(6), "bca0652df9219bd27ef019e3de7e9657fb1e2113");
  EXPECT_EQ(select.columnCommitId(6), commitId);
  EXPECT_EQ(select.columnText(7), "float-3");
  EXPECT_EQ(select.columnBlobLayout(7), layout);
  EXPECT_EQ(select.columnCommitType(8), CommitType::Merge);
  EXPECT_EQ(select.columnText(9), "real");
  EXPECT_TRUE(select.step());  // the second row
  EXPECT_FALSE(select.step()); // exhausted

  // A new prepare replaces the statement; malformed ids raise their parse errors.
  select.prepare("SELECT s FROM t");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(thrown([&] { select.columnCommitId(0); }).domain, "CommitIdErrors");
  EXPECT_EQ(thrown([&] { select.columnBlobId(0); }).domain, "BlobIdErrors");
  EXPECT_EQ(thrown([&] { select.columnUUId(0); }).domain, "UUIdErrors");
  EXPECT_EQ(thrown([&] { select.columnBlobLayout(0); }).domain, "BlobLayoutErrors");

  SQLiteStatement none(sqlite->db());
  none.prepare("DELETE FROM t WHERE i = 99");
  EXPECT_FALSE(none.step());

  SQLiteStatement big(sqlite->db());
  big.prepare("SELECT ?");
  expectError([&] { big.bindZeroBlob(1, sqlite->maxLength() + 1); },
              {"Tavik.SQLiteStatement", Domain, 30,
               "SQLite function bindZeroBlob failed with error string or blob too big."});
}

TEST(SQLiteBlob, ReadAndWriteInPlace) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE t (data BLOB) STRICT");
  SQLiteStatement insert(sqlite->db());
  insert.prepare("INSERT INTO t (data) VALUES (?)");
  insert.bindZeroBlob(1, 10);
  insert.step();
  const int64_t rowId = sqlite->lastInsertRowid();

  SQLiteBlob never(sqlite->db());
  never.read(nullptr, 0, 0); // a count of 0 touches no handle
  never.write(nullptr, 0, 0);

  SQLiteBlob blob(sqlite->db());
  blob.open("t", "data", rowId, 1);
  EXPECT_EQ(blob.size(), 10);
  const uint8_t first[4] = {1, 2, 3, 4}, second[6] = {5, 6, 7, 8, 9, 10};
  blob.write(first, 4, 0);
  blob.write(second, 6, 4);
  expectError([&] { blob.write(first, 4, 8); },
              {"Tavik.SQLiteBlob", Domain, 30, "SQLite function write failed with error SQL logic error."});
  EXPECT_EQ(blob.size(), 10);
  uint8_t back[10] = {};
  blob.read(back, 10, 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(back[i], i + 1);
  }
  expectError([&] { blob.read(back, 2, 9); },
              {"Tavik.SQLiteBlob", Domain, 30, "SQLite function read failed with error SQL logic error."});
  blob.close();
  blob.close();

  SQLiteBlob missing(sqlite->db());
  expectError([&] { missing.open("t", "data", rowId + 1, 0); },
              {"Tavik.SQLiteBlob", Domain, 30,
               "SQLite function open failed with error no such rowid: " + std::to_string(rowId + 1) + "."});
  SQLiteBlob readOnly(sqlite->db());
  readOnly.open("t", "data", rowId, 0);
  expectError([&] { readOnly.write(first, 1, 0); },
              {"Tavik.SQLiteBlob", Domain, 30,
               "SQLite function write failed with error attempt to write a readonly database."});
}

// Opening a handle that is already open releases the first value: a handle
// left behind would keep the connection from ever being released.
TEST(SQLiteBlob, ReopeningReleasesTheFirstHandle) {
  auto sqlite = memory();
  sqlite->exec("CREATE TABLE t (data BLOB) STRICT");
  sqlite->exec("INSERT INTO t (data) VALUES (x'01'), (x'0203')");
  {
    SQLiteBlob blob(sqlite->db());
    blob.open("t", "data", 1, 0);
    blob.open("t", "data", 2, 0);
    EXPECT_EQ(blob.size(), 2);
    uint8_t back[2] = {};
    blob.read(back, 2, 0);
    EXPECT_EQ(back[1], 3);
  }
  // Every handle owns a statement of the connection: none is left.
  EXPECT_EQ(sqlite3_next_stmt(sqlite->db(), nullptr), nullptr);
}

// A new database file is created exclusively: an existing file is never
// touched, and of several creators of one path exactly one succeeds.
TEST(SQLiteHelper, CreateIsExclusive) {
  TempDir dir;
  const auto existing = dir / "existing.db";
  writeFile(existing, "not a database");
  expectError(
      [&] { SQLiteHelper::create("Tavik.DatabaseSQLite", existing); },
      {"Tavik.DatabaseSQLite", "DatabaseErrors", 0, "file " + existing.native() + " exists [create]."});
  EXPECT_EQ(readFile(existing), "not a database");

  const auto fresh = dir / "fresh.db";
  auto sqlite = SQLiteHelper::create("Tavik.DatabaseSQLite", fresh);
  sqlite->exec("CREATE TABLE t (a INTEGER) STRICT");
  EXPECT_TRUE(SQLite::isSQLite3(fresh));

  const auto raced = dir / "raced.db";
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      try {
        auto db = SQLiteHelper::create("Tavik.DatabaseSQLite", raced);
        db->exec("CREATE TABLE t (a INTEGER) STRICT");
        ++created;
      } catch (const Error &error) {
        if (error.domain == "DatabaseErrors" && error.code == 0) {
          ++refused;
        }
      }
    });
  }
  for (auto &t : threads) {
    t.join();
  }
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(refused.load(), 7);

  const Error error = thrown([&] { SQLiteHelper::create("C", dir / "no" / "such" / "dir.db"); });
  EXPECT_EQ(error.domain, "GeneralErrors");
  EXPECT_EQ(error.code, 1);
}

// In the rollback journal a pass of reads watches the pending byte through the
// library's own descriptor of the file (found in its unix file record), not
// the library's reserved-lock check, which misses a commit waiting for its
// readers: a write lock of another process on that byte holds others back,
// and once it has gone nothing does. In WAL the watch needs no descriptor.
TEST(SQLitePassWatch, TheRollbackJournalProbesThePendingByteOfTheLibrarysDescriptor) {
  TempDir dir;
  const auto file = dir / "watched.sqlite";
  auto sqlite = SQLite::make(file);
  sqlite->create(false);
  SQLitePassWatch watch = SQLitePassWatch::of(*sqlite);
  ASSERT_EQ(watch.mode, SQLitePassWatch::Mode::Reserved);
  ASSERT_GE(watch.descriptor, 0);
  struct stat opened {};
  struct stat named {};
  ASSERT_EQ(::fstat(watch.descriptor, &opened), 0);
  ASSERT_EQ(::stat(file.c_str(), &named), 0);
  EXPECT_EQ(opened.st_dev, named.st_dev);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_FALSE(watch.holdsOthers(sqlite->db()));

  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) { // a writer's commit waiting for the readers: the pending byte locked for writing
    ::close(release[1]);
    const int descriptor = ::open(file.c_str(), O_RDWR);
    struct flock pending {};
    pending.l_type = F_WRLCK;
    pending.l_whence = SEEK_SET;
    pending.l_start = 0x40000000;
    pending.l_len = 1;
    const char state = descriptor >= 0 && ::fcntl(descriptor, F_SETLK, &pending) == 0 ? 'y' : 'n';
    char ignored = 0;
    const bool told = ::write(locked[1], &state, 1) == 1 && ::read(release[0], &ignored, 1) >= 0;
    ::_exit(told ? 0 : 1);
  }
  char state = 0;
  ASSERT_EQ(::read(locked[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  EXPECT_TRUE(watch.holdsOthers(sqlite->db()));
  // The library's own check, without the descriptor, misses it.
  EXPECT_FALSE(SQLitePassWatch::holdsOthers(sqlite->db(), watch.mode, 0, 0, -1, false));
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(watch.holdsOthers(sqlite->db()));
  for (int descriptor : {locked[0], locked[1], release[0]}) {
    ::close(descriptor);
  }

  sqlite->setPragma("journal_mode", "WAL");
  const SQLitePassWatch logWatch = SQLitePassWatch::of(*sqlite);
  EXPECT_EQ(logWatch.mode, SQLitePassWatch::Mode::Log);
  EXPECT_EQ(logWatch.descriptor, -1);
  sqlite->close();
}

} // namespace test_sqlite

namespace test_sqlite {

using namespace Tavik;
using SQLiteTest::TempDir;
using SQLiteTest::thrown;

namespace {

// work() in a child made by fork, its answer as the child's exit status; a
// child that raises ends with 99, one still running after 20 seconds is
// killed by its alarm (128 + SIGALRM).
// inParent runs in the parent as soon as the fork returns there.
int forkedAnswer(const std::function<int()> &work, const std::function<void()> &inParent = {}) {
  const pid_t child = fork();
  if (child > 0 && inParent) {
    inParent();
  }
  if (child == 0) {
    alarm(20);
    int answer = 99;
    try {
      answer = work();
    } catch (...) {
    }
    _exit(answer);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The code of the SQLiteErrors error that action raises, -1 for none, -2 for
// another error.
int codeOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const Error &error) {
    return error.domain == "SQLiteErrors" ? static_cast<int>(error.code) : -2;
  }
  return -1;
}

std::shared_ptr<SQLite> fileWithTable(const std::filesystem::path &file, const std::string &journal) {
  auto sqlite = SQLite::make(file);
  sqlite->create(false);
  sqlite->setPragma("journal_mode", journal);
  sqlite->exec("CREATE TABLE t (v TEXT) STRICT");
  return sqlite;
}

} // namespace

// A connection is not carried across a fork: the child's uses of the
// parent's connection are refused before the library is called, and its
// close and release leave the parent's transaction and locks as they are.
// A child opens the file for itself: after retiring its idle copies of the
// parent's connections, or refused when the parent held a transaction at the
// fork. Each case in both journal modes.
TEST(SQLite, AForkedChildUsesOnlyWhatItOpens) {
  struct Case {
    const char *name;
    bool parentInTransaction;
    std::function<int(const std::shared_ptr<SQLite> &, const std::filesystem::path &)> child;
    std::vector<std::string> rows; // in the file at the end, in order
  };
  const std::vector<Case> cases = {
      {"use of the inherited connection",
       false,
       [](const auto &inherited, const auto &) {
         return codeOf([&] { inherited->exec("INSERT INTO t VALUES ('c')"); }) * 10 +
                codeOf([&] { inherited->tables(); });
       },
       {"p"}},
      {"close and release of the inherited connection in a transaction",
       true,
       [](auto inherited, const auto &file) {
         inherited->close();
         const bool closed = inherited->isClosed();
         inherited.reset();
         return closed ? codeOf([&] { SQLite::make(file)->open(false); }) * 11 - 11 : 0;
       },
       {"p"}},
      {"close of the idle inherited connection, then an own one",
       false,
       [](const auto &inherited, const auto &file) {
         inherited->close();
         auto own = SQLite::make(file);
         own->open(false);
         own->exec("INSERT INTO t VALUES ('c')");
         return codeOf([&] { inherited->exec("SELECT 1"); }) * 11;
       },
       {"c", "p"}},
      {"own connection beside an idle parent",
       false,
       [](const auto &inherited, const auto &file) {
         auto own = SQLite::make(file);
         own->open(false);
         own->exec("INSERT INTO t VALUES ('c')");
         return codeOf([&] { inherited->inTransaction(); }) * 11;
       },
       {"c", "p"}},
      {"own connection beside a parent in a transaction",
       true,
       [](const auto &, const auto &file) { return codeOf([&] { SQLite::make(file)->open(false); }) * 11; },
       {"p"}},
  };
  const std::vector<int> answers = {33, 33, 33, 33, 44};
  for (const char *journal : {"delete", "wal"}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::string(cases[i].name) + ", journal " + journal);
      TempDir dir;
      const auto file = dir / "forks.db";
      auto parent = fileWithTable(file, journal);
      if (cases[i].parentInTransaction) {
        parent->beginTransaction(DatabaseTransactionMode::Immediate);
        parent->exec("INSERT INTO t VALUES ('p')");
      }
      EXPECT_EQ(forkedAnswer([&] { return cases[i].child(parent, file); }), answers[i]);
      if (cases[i].parentInTransaction) {
        EXPECT_TRUE(parent->inTransaction());
        parent->commit();
      } else {
        parent->exec("INSERT INTO t VALUES ('p')");
      }
      parent->close();
      std::string expected;
      for (const auto &row : cases[i].rows) {
        expected += row + "\n";
      }
      EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT v FROM t ORDER BY v;"), expected);
      EXPECT_EQ(SQLiteTest::sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
    }
  }
}

// The exact text of the refusal, naming both processes and the way on.
TEST(SQLite, ForkedChildRefusalText) {
  TempDir dir;
  const auto file = dir / "parent.db";
  auto parent = SQLite::make(file);
  parent->create(false);
  const int64_t parentPid = getpid();
  const int answer = forkedAnswer([&] {
    const Error error = thrown([&] { parent->exec("SELECT 1"); });
    const std::string expected = "The database " + file.native() + " was opened by process " +
                                 std::to_string(parentPid) + " and cannot be used in process " +
                                 std::to_string(getpid()) +
                                 ": a connection is not carried across a fork; open the database again in "
                                 "this process [exec].";
    return error.component == "Tavik.SQLite" && error.code == 3 && error.message == expected ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);
  parent->exec("SELECT 1");
}

// An in-memory database has no file and no locks: the child's copy is its
// own, which it writes, reads and closes, while the parent's goes on apart.
TEST(SQLite, AForkedChildUsesItsCopyOfAnInMemoryDatabase) {
  auto parent = memory();
  parent->exec("CREATE TABLE t(x TEXT)");
  parent->exec("INSERT INTO t VALUES ('p')");
  const auto count = [](SQLite &sqlite) {
    SQLiteStatement statement(sqlite.db());
    statement.prepare("SELECT count(*) FROM t");
    statement.step();
    return statement.columnInt64(0);
  };
  const int answer = forkedAnswer([&] {
    parent->exec("INSERT INTO t VALUES ('c')");
    const int rows = count(*parent);
    parent->close();
    return rows == 2 && parent->isClosed() ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(count(*parent), 1);
  parent->exec("INSERT INTO t VALUES ('p')");
  EXPECT_EQ(count(*parent), 2);
}

// A fork waits for the calls that other threads have under way on the
// process's connections, so that the child meets them idle and opens the
// file for itself; never for the forking thread's own call, nor for a
// transaction held open between calls: those stay in use at the fork, and
// the child's opening is refused. Each case in both journal modes.
TEST(SQLite, AForkWaitsForTheCallsOfOtherThreadsOnly) {
  struct Case {
    const char *name;
    // Run on another thread: begins and signals, and ends after the fork
    // had its chance; null for none.
    std::function<void(SQLite &, std::atomic<bool> &)> other;
    // Around the fork, on the forking thread.
    std::function<void(SQLite &, const std::function<void()> &)> forking;
    int answer; // the child's: 0 for its own row written, else the code of its refusal
    std::string rows;
  };
  const auto inside = [](SQLite &sqlite, std::atomic<bool> &begun) {
    sqlite.beginTransactionWithinCall(DatabaseTransactionMode::Immediate);
    sqlite.exec("INSERT INTO t VALUES ('p')");
    begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite.commit();
  };
  const auto between = [](SQLite &sqlite, std::atomic<bool> &begun) {
    sqlite.beginTransaction(DatabaseTransactionMode::Immediate);
    sqlite.exec("INSERT INTO t VALUES ('p')");
    begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite.commit();
  };
  const auto plain = [](SQLite &, const std::function<void()> &fork) { fork(); };
  const std::vector<Case> cases = {
      {"another thread inside a transaction of its call", inside, plain, 0, "c\np\n"},
      {"another thread holding a transaction between its calls", between, plain, 4, "p\n"},
      {"the forking thread inside a call", nullptr,
       [](SQLite &sqlite, const std::function<void()> &fork) {
         SQLiteCallHold hold(sqlite.db());
         fork();
       },
       4, ""},
      {"the forking thread between its calls", nullptr, plain, 0, "c\n"},
  };
  for (const char *journal : {"delete", "wal"}) {
    for (const auto &c : cases) {
#if defined(__SANITIZE_ADDRESS__)
      // The child opens a connection (it allocates) while the other thread,
      // its call ended, goes on: the sanitizer's allocator, which no fork
      // handler takes, may be held by that thread for good in the child.
      if (c.other != nullptr) {
        continue;
      }
#endif
      SCOPED_TRACE(std::string(c.name) + ", journal " + journal);
      TempDir dir;
      const auto file = dir / "forks.db";
      auto parent = fileWithTable(file, journal);
      std::atomic<bool> begun = c.other == nullptr;
      std::thread other;
      if (c.other != nullptr) {
        other = std::thread([&] { c.other(*parent, begun); });
      }
      while (!begun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      int answer = -1;
      c.forking(*parent, [&] {
        answer = forkedAnswer([&] {
          int refused = codeOf([&] {
            auto own = SQLite::make(file);
            own->open(false);
            own->exec("INSERT INTO t VALUES ('c')");
          });
          return refused == -1 ? 0 : refused;
        });
      });
      if (other.joinable()) {
        other.join();
      }
      EXPECT_EQ(answer, c.answer);
      EXPECT_FALSE(parent->inTransaction());
      parent->close();
      EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT v FROM t ORDER BY v;"), c.rows);
      EXPECT_EQ(SQLiteTest::sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
    }
  }
}

// A fork beside a call that waits for another process while holding no lock
// of the file leaves that connection to the parent, and the child opens the
// file for itself. When the other process holds the file for itself (a WAL
// file in its exclusive locking mode), the child's opening waits for it as
// the library waits for a lock, for the busy time-out, and then fails as
// busy: never for as long as the other process pleases (which may wait for
// the child).
TEST(SQLite, AChildBesideAWaitingCallWaitsForAFileHeldElsewhereForTheBusyTimeOutOnly) {
  TempDir dir;
  const auto file = dir / "held.db";
  fileWithTable(file, "delete")->close();
  auto parent = SQLite::make(file);
  parent->open(false);
  parent->setTransactionTimeoutInMilliSeconds(400);
  FILE *other = popen(("sqlite3 '" + file.string() + "' > /dev/null 2>&1").c_str(), "w");
  ASSERT_NE(other, nullptr);
  std::fputs("PRAGMA locking_mode=EXCLUSIVE;\nPRAGMA journal_mode=WAL;\nBEGIN EXCLUSIVE;\n"
             "SELECT count(*) FROM t;\n",
             other);
  std::fflush(other);
  // Held once another process's write lock covers the file's shared bytes.
  const auto heldElsewhere = [&] {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000 + 2;
    probe.l_len = 510;
    const bool held = descriptor >= 0 && ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
    ::close(descriptor);
    return held;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!heldElsewhere() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(heldElsewhere());
  int writer = -1;
  std::thread write([&] { writer = codeOf([&] { parent->exec("INSERT INTO t VALUES ('p')"); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the write waits for the other process
  const int child = forkedAnswer([&] {
    auto own = SQLite::make(file);
    return codeOf([&] { own->open(false); });
  });
  write.join();
  std::fputs("COMMIT;\n.exit\n", other);
  pclose(other);
  EXPECT_EQ(child, 31); // busy, not killed by its alarm
  EXPECT_EQ(writer, 31);
  parent->close();
}

} // namespace test_sqlite

namespace test_sqlite {

using namespace Tavik;
using SQLiteTest::TempDir;

// A fork beside a commit that holds the file's write lock while it waits for
// another process's read waits for that commit (a child forked beside it
// could never lock the file for itself): the child opens the file and
// commits, also once the commit has long ended, and the parent's commit
// commits. The other process's read ends by itself. Meanwhile the parent's
// other threads go on, also those that take locks which other fork handlers
// hold across the fork (here a served file's byte).
TEST(SQLite, AForkBesideACommitWaitingForAnotherProcessesReadWaitsForIt) {
  TempDir dir;
  const auto file = dir / "read.db";
  fileWithTable(file, "delete")->close();
  auto parent = SQLite::make(file);
  parent->open(false);
  FILE *other = popen(("(echo 'BEGIN; SELECT count(*) FROM t;'; sleep 1; echo 'COMMIT;') | sqlite3 '" +
                       file.string() + "' > /dev/null 2>&1")
                          .c_str(),
                      "r");
  ASSERT_NE(other, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the other process reads
  int writer = -2;
  std::thread write([&] {
    writer = codeOf([&] {
      parent->beginTransactionWithinCall(DatabaseTransactionMode::Deferred);
      parent->exec("INSERT INTO t VALUES ('parent')");
      parent->commit();
    });
  });
  std::atomic<bool> forking{false}, stop{false};
  std::atomic<int> servedWhileForking{0};
  std::thread serve([&] {
    const std::filesystem::path served[] = {dir / "served-a", dir / "served-b"};
    for (const auto &path : served) {
      std::ofstream(path) << "served";
    }
    for (size_t i = 0; !stop.load(); ++i) {
      const std::string path = served[i % 2].string();
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      PeerServerLock::hold(path);
      PeerServerLock::letGo(info.st_dev, info.st_ino);
      servedWhileForking += forking.load() ? 1 : 0;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the commit waits for the read
  forking = true;
  const int child = forkedAnswer(
      [&] {
        auto own = SQLite::make(file);
        own->open(false);
        own->exec("INSERT INTO t VALUES ('child')");
        own->close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto later = SQLite::make(file);
        later->open(false);
        later->exec("INSERT INTO t VALUES ('child, later')");
        later->close();
        return 0;
      },
      [&] { forking = false; });
  stop = true;
  serve.join();
  EXPECT_GT(servedWhileForking.load(), 10);
  write.join();
  pclose(other);
  EXPECT_EQ(child, 0);
  EXPECT_EQ(writer, -1);
  parent->close();
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT group_concat(v, '|') FROM (SELECT v FROM t ORDER BY v)"),
            "child|child, later|parent\n");
}

} // namespace test_sqlite
