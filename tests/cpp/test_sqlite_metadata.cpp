/*
 * Exercises a SQLite table that maps text identifiers to blobs, and the helper that keeps a
 * database's description (codec, definitions, version, UUID) in it. The table tests write and read
 * rows directly. The helper tests have a full set of rows written and read back through typed
 * getters, then overwrite single rows through the table to provoke refusals. Four of the tests use
 * in-memory connections of their own; the last needs a temporary folder because it checks which
 * files exist. A connection has to be created, and its table made, before a row can be set.
 */
#include "Tavik_Codec.h"
#include "Tavik_DatabaseMetadataId.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_NameSpace.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteHelper.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_SQLiteTableMetadata.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"

#include "sqlite_test_support.h"

#include <gtest/gtest.h>

namespace test_sqlite_metadata {

using namespace Tavik;
using SQLiteTest::expectError;
using SQLiteTest::TempDir;

namespace {

const std::string TableComponent = "Tavik.SQliteTableMetadata";
const std::string HelperComponent = "Tavik.SQLiteHelper";

// The order matters: createTable refuses a connection on which create() has not run yet. Each call
// makes a new connection, so a test can hold two databases side by side.
std::shared_ptr<SQLite> memory() {
  auto sqlite = SQLite::make("InMemory");
  sqlite->create(true);
  SQLiteTableMetadata::createTable(sqlite);
  return sqlite;
}

// The UUID is fixed, so two calls describe the same content. A test can extend one result and keep
// the other as its baseline.
std::shared_ptr<Definitions> someDefinitions() {
  auto defs = Definitions::make();
  NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  defs->createConcept(shop, "Item", "things");
  return defs;
}

Blob bytes(const std::string &text) { return StringHelper::toBlob(text); }

} // namespace

TEST(SQLiteTableMetadata, RowsAreSetReplacedReadAndDeleted) {
  auto sqlite = memory();
  SQLiteTableMetadata::createTable(sqlite); // a second time does nothing
  EXPECT_TRUE(SQLiteTableMetadata::ids(sqlite).empty());
  EXPECT_FALSE(SQLiteTableMetadata::has(sqlite, "A"));
  EXPECT_EQ(SQLiteTableMetadata::get(sqlite, "A"), std::nullopt);

  SQLiteTableMetadata::set(sqlite, "A", bytes("first"));
  SQLiteTableMetadata::set(sqlite, "B", Blob());
  // B is already stored at this point, so A is not the newest row. A set that deleted and
  // reinserted A would normally give it a rowid above B's, and the comparison below would notice.
  const auto rowA = sqlite->rowId("kq_metadata", "identifier", "A");
  SQLiteTableMetadata::set(sqlite, "A", bytes("a longer second value"));
  EXPECT_EQ(sqlite->rowId("kq_metadata", "identifier", "A"), rowA); // replaced in place
  EXPECT_EQ(SQLiteTableMetadata::get(sqlite, "A"), bytes("a longer second value"));
  // An empty value is a value, not a missing row.
  EXPECT_EQ(SQLiteTableMetadata::get(sqlite, "B"), std::optional<Blob>(Blob()));
  EXPECT_EQ(SQLiteTableMetadata::ids(sqlite), (std::set<std::string>{"A", "B"}));

  // Bytes of every value survive, NUL included.
  Blob all;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<uint8_t>(i));
  }
  SQLiteTableMetadata::set(sqlite, "bytes", all);
  EXPECT_EQ(SQLiteTableMetadata::get(sqlite, "bytes"), all);

  // An identifier with quotes is stored as text like any other.
  SQLiteTableMetadata::set(sqlite, "it's", bytes("q"));
  EXPECT_TRUE(SQLiteTableMetadata::has(sqlite, "it's"));
  SQLiteTableMetadata::del(sqlite, "it's");
  SQLiteTableMetadata::del(sqlite, "A");
  // Deleting an identifier that has no row must pass quietly; a throw here would fail the test.
  SQLiteTableMetadata::del(sqlite, "never there");
  EXPECT_EQ(SQLiteTableMetadata::ids(sqlite), (std::set<std::string>{"B", "bytes"}));
}

TEST(SQLiteTableMetadata, ClosedConnectionNamesTheOperation) {
  // create() is not called on this connection, so it counts as closed for each operation in the
  // table.
  auto sqlite = SQLite::make("InMemory");
  // The first member of each pair is also the text expected in brackets, so the row for get must
  // produce a message ending in "[get]".
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"createTable", [&] { SQLiteTableMetadata::createTable(sqlite); }},
      {"ids", [&] { SQLiteTableMetadata::ids(sqlite); }},
      {"has", [&] { SQLiteTableMetadata::has(sqlite, "A"); }},
      {"set", [&] { SQLiteTableMetadata::set(sqlite, "A", Blob()); }},
      {"get", [&] { SQLiteTableMetadata::get(sqlite, "A"); }},
      {"del", [&] { SQLiteTableMetadata::del(sqlite, "A"); }},
  };
  for (const auto &[name, action] : operations) {
    expectError(action, {TableComponent, "SQLiteErrors", 1, "The database in closed [" + name + "]"});
  }
}

TEST(SQLiteHelper, CreateAndReadTheSixRows) {
  auto sqlite = memory();
  auto defs = someDefinitions();
  auto codec = StreamBinaryCodec::Instance();
  sqlite->beginTransaction(DatabaseTransactionMode::Exclusive);
  // This call runs inside the caller's transaction, while the one for the second database below
  // runs without one; createMetadata has to work both ways. The empty documentation is what later
  // reads back as "not documented."
  SQLiteHelper::createMetadata(sqlite, defs, "", codec);
  sqlite->commit();

  EXPECT_EQ(SQLiteTableMetadata::ids(sqlite),
            (std::set<std::string>{"CodecName", "Definitions", "DefinitionsHexDigest", "Documentation",
                                   "UUID", "Version"}));
  EXPECT_EQ(SQLiteHelper::codecName(sqlite), "StreamBinary");
  EXPECT_EQ(SQLiteHelper::streamCodecInstancing(sqlite), codec);
  EXPECT_EQ(SQLiteHelper::documentation(sqlite), "not documented.");
  EXPECT_EQ(SQLiteHelper::version(sqlite), "1.2");
  EXPECT_EQ(SQLiteHelper::definitionsHexDigest(sqlite), defs->hexDigest());
  EXPECT_TRUE(SQLiteHelper::uuid(sqlite).isValid());
  // The UUID is stored as its printed text, so the raw row and the parsed value must give the same
  // string.
  EXPECT_EQ(SQLiteHelper::uuid(sqlite).uuidString(),
            StringHelper::fromBlob(SQLiteHelper::readMetadata(sqlite, DatabaseMetadataId::UUID)));
  EXPECT_TRUE(SQLiteHelper::definitions(sqlite)->equal(defs));
  // The row holds exactly the encoder's output for this codec, so changing the encoding changes
  // what is stored in the file.
  EXPECT_EQ(SQLiteHelper::readMetadata(sqlite, DatabaseMetadataId::Definitions),
            DefinitionsEncoder::encode(defs, codec));
  // There is nothing to compare: the check succeeds by returning without an error.
  SQLiteHelper::checkVersion(sqlite, "Tavik.DatabaseSQLite", "open");

  auto other = memory();
  SQLiteHelper::createMetadata(other, defs, "my shop", codec);
  EXPECT_EQ(SQLiteHelper::documentation(other), "my shop");
  // The definitions are the same in both databases, so the UUID identifies the database and not
  // its content.
  EXPECT_NE(SQLiteHelper::uuid(other), SQLiteHelper::uuid(sqlite));

  // Extending replaces the definitions and their digest together.
  auto extended = someDefinitions();
  extended->createConcept(NameSpace(UUId::parse("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70"), "Store"), "Other",
                          "");
  SQLiteHelper::updateDefinitions(sqlite, codec, extended);
  // The stored digest is checked against one computed from the stored definitions, then against
  // the object passed in. The last comparison rules out a pass where the extension changed
  // nothing.
  EXPECT_EQ(SQLiteHelper::definitionsHexDigest(sqlite), SQLiteHelper::definitions(sqlite)->hexDigest());
  EXPECT_EQ(SQLiteHelper::definitionsHexDigest(sqlite), extended->hexDigest());
  EXPECT_NE(extended->hexDigest(), defs->hexDigest());
}

TEST(SQLiteHelper, RefusesWhatItCannotRead) {
  auto sqlite = memory();
  // The table exists here but has no rows. A missing Version is reported under the helper's
  // component, not under the "C" passed to checkVersion.
  const std::vector<std::pair<std::string, std::function<void()>>> missing = {
      {"Definitions", [&] { SQLiteHelper::definitions(sqlite); }},
      {"CodecName", [&] { SQLiteHelper::codecName(sqlite); }},
      {"UUID", [&] { SQLiteHelper::uuid(sqlite); }},
      {"Version", [&] { SQLiteHelper::checkVersion(sqlite, "C", "open"); }},
      {"Anything", [&] { SQLiteHelper::readMetadata(sqlite, "Anything"); }},
  };
  for (const auto &[name, action] : missing) {
    expectError(action,
                {HelperComponent, "SQLiteTableMetadataErrors", 0, "Metadata " + name + " is missing."});
  }

  // The version is compared as exact text: "1.20" and "1.2 " are refused although they would equal
  // 1.2 as numbers. The empty version leaves two spaces in the message, "got  [open]."
  for (const std::string version : {"1.1", "1.2 ", "", "1.20"}) {
    SQLiteTableMetadata::set(sqlite, "Version", bytes(version));
    expectError([&] { SQLiteHelper::checkVersion(sqlite, "Tavik.CommitDatabaseSQLite", "open"); },
                {"Tavik.CommitDatabaseSQLite", "DatabaseErrors", 20,
                 "expected database version 1.2, got " + version + " [open]."});
  }
  // Replaces the refused "1.20" left by the loop, after which the same check passes.
  SQLiteHelper::updateVersion(sqlite);
  SQLiteHelper::checkVersion(sqlite, "C", "open");

  // Codec names must match exactly, including case and trailing blanks.
  for (const std::string name : {"streamBinary", "StreamBinary ", "Json", ""}) {
    SQLiteTableMetadata::set(sqlite, "CodecName", bytes(name));
    expectError([&] { SQLiteHelper::streamCodecInstancing(sqlite); },
                {HelperComponent, "SQLiteErrors", 10, "The codec " + name + " is not supported."});
  }
  for (const std::string name : {"StreamRaw", "StreamBinary", "StreamTokenBinary"}) {
    SQLiteTableMetadata::set(sqlite, "CodecName", bytes(name));
    EXPECT_EQ(SQLiteHelper::streamCodecInstancing(sqlite), Codec::check(name));
  }
  SQLiteTableMetadata::set(sqlite, "UUID", bytes("not-a-uuid"));
  // A row that is present but cannot be parsed fails in the UUId domain, unlike a missing row,
  // which the helper reports itself.
  EXPECT_EQ(SQLiteTest::thrown([&] { SQLiteHelper::uuid(sqlite); }).domain, "UUIdErrors");
}

TEST(SQLiteHelper, OpenOfAMissingFileCreatesNothing) {
  TempDir dir;
  // SQLite's plain open call creates a missing file, so an error alone proves too little; the path
  // must also still be absent afterwards.
  EXPECT_EQ(SQLiteTest::thrown([&] { SQLiteHelper::open(dir / "none.db", false); }).code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
  auto created = SQLiteHelper::create("C", dir / "some.db");
  SQLiteTableMetadata::createTable(created);
  created->close();
  auto reader = SQLiteHelper::open(dir / "some.db", true);
  EXPECT_EQ(reader->tables(), std::set<std::string>{"kq_metadata"});
}

} // namespace test_sqlite_metadata
