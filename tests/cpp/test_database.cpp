// The attachment table, the SQLite document backend, the document database
// facade and its blob streams, and database files made from a KQM model: on
// files in temporary folders read back by the sqlite3 command-line tool in
// its own process, with expected bytes and ids from Python's struct and
// hashlib.
#include "Tavik_Attachment.h"
#include "Tavik_BlobStream.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_Database.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_Definitions.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_Key.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteTableAttachment.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include "Tavik_TypeSet.h"
#include "sqlite_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace test_database {

using namespace Tavik;
using SQLiteTest::expectError;
using SQLiteTest::run;
using SQLiteTest::TempDir;
using SQLiteTest::thrown;

// The component name expected in errors the backend raises itself. Errors from the layers below
// carry other names, such as Tavik.SQLiteTableAttachment or Tavik.SQLite, so comparing the
// component also fixes which layer refused a request.
const std::string Backend = "Tavik.DatabaseSQLite";

// The path goes into single quotes and the SQL into double quotes, so a statement may hold SQL
// string literals in single quotes but no double quote. The tool is a second connection to the
// file and sees committed data, not what an open transaction of the test has written. It ends each
// row with a line end and puts | between columns.
std::string sqlite3(const std::filesystem::path &path, const std::string &sql) {
  return run("sqlite3 '" + path.string() + "' \"" + sql + "\"");
}

// What Python prints for the expression, without the line end.
std::string python(const std::string &expression) {
  // The expression sits inside a double-quoted argument, so its own Python strings need single
  // quotes. One trailing line end is dropped, and callers that compare with sqlite3 output add it
  // back.
  std::string out = run("/usr/bin/python3 -c \"import hashlib, struct; print(" + expression + ")\"");
  if (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  return out;
}

std::string fileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the length from the string instead of looking for a terminator, so zero bytes inside the
// text would count as content.
Blob bytes(const std::string &text) {
  return Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

const BlobLayout UChar1 = BlobLayout::parse("uchar-1");

// Book is a Item, so a Book key fits the attachments on Item, while Other is unrelated and gives
// keys of the wrong concept. Entry has a blob_id field for the tests of missing blobs. The source
// declares four attachments, a number several tests compare with, so adding one here means
// changing those counts.
const std::string ShopSource = R"(namespace Shop {00000000-0000-0000-0000-0000000000a1} {
  concept Item;
  concept Book is a Item;
  concept Other;
  club Tagged;
  membership Tagged Book;
  struct Entry {
    string name;
    int32 count;
    blob_id file;
  };
  attachment<Item, int32> count;
  attachment<Item, Entry> entry;
  attachment<Tagged, string> tag;
  attachment<Other, int32> other;
};
)";

// The model and registry of a KQM source, through the KQM driver.
struct Parsed {
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
};

// Each call uses a new builder and a new report, so nothing carries over between sources. A source
// that does not parse throws instead of returning empty pointers, which makes a mistake in a
// test's KQM text show up here and not later as a null registry.
Parsed parse(const std::string &text) {
  auto builder = KQMBuilder::make();
  builder->append("shop.kqm", text);
  Parsed parsed;
  if (!KQMHelper::parse(builder, KQMParseReport::make(), parsed.model, parsed.definitions)) {
    throw std::runtime_error("the test source does not parse");
  }
  return parsed;
}

std::shared_ptr<Attachment> attachmentNamed(const std::shared_ptr<Definitions const> &definitions,
                                            const std::string &name) {
  for (const auto &attachment : definitions->attachments()) {
    // Compares the name without its namespace, so "count" finds the attachment declared inside
    // Shop. The first match wins, which is enough while the names in a test source are unique.
    if (attachment->typeName.name() == name) {
      return attachment;
    }
  }
  throw std::runtime_error("no attachment " + name);
}

std::shared_ptr<Type> typeNamed(const std::shared_ptr<Definitions const> &definitions,
                                const std::string &name) {
  return definitions->queryTypes(name).at(0);
}

// A new document database file holding the shop's registry.
class DatabaseTest : public ::testing::Test {
protected:
  // The registry is fetched after the extension because extending replaces the object that
  // definitions() returns. The attachments and concepts are then looked up in that registry and
  // not in the parsed one, so they are the same objects the database hands back, and tests can
  // compare them by pointer.
  void SetUp() override {
    db = DatabaseSQLite::create(file, "tests");
    db->extendDefinitions(parse(ShopSource).definitions);
    defs = db->definitions();
    count = attachmentNamed(defs, "count");
    entry = attachmentNamed(defs, "entry");
    tag = attachmentNamed(defs, "tag");
    other = attachmentNamed(defs, "other");
    item = TypeConcept::cast(typeNamed(defs, "Item"));
    book = TypeConcept::cast(typeNamed(defs, "Book"));
  }

  std::string rows(const std::string &sql) const { return sqlite3(file, sql); }
  // The default id is made anew at each call, so two calls give two different keys. The key type
  // is taken from count, and the tests use the same key for entry too, since both attachments are
  // declared on Item.
  std::shared_ptr<ValueKey> itemKey(const UUId &id = UUId::create()) const {
    return ValueKey::make(count->typeKey, item, id);
  }
  // A deferred transaction takes no lock on the file until its first read or write, so beginning
  // one does not by itself block the sqlite3 tool.
  void begin() { db->beginTransaction(DatabaseTransactionMode::Deferred); }

  // The order of these members matters: file is built from dir, so dir must be declared first.
  // Members are destroyed in reverse, so the fixture lets go of db before the folder object goes.
  TempDir dir;
  std::filesystem::path file = dir / "documents.db";
  std::shared_ptr<DatabaseSQLite> db;
  std::shared_ptr<Definitions const> defs;
  std::shared_ptr<Attachment> count, entry, tag, other;
  std::shared_ptr<TypeConcept> item, book;
};

TEST_F(DatabaseTest, TheFileHoldsTheThreeTablesAsCreated) {
  EXPECT_EQ(db->sqlite()->tables(), (std::set<std::string>{"kq_attachment", "kq_blob", "kq_metadata"}));
  // SQLite keeps the text of the CREATE statement as it was given, so this fixes the schema to the
  // letter. The primary key spans all three id columns: two rows may share an attachment and an
  // instance and still differ in concept.
  EXPECT_EQ(
      rows("SELECT sql FROM sqlite_master WHERE name = 'kq_attachment'"),
      "CREATE TABLE kq_attachment (attachment_rid TEXT NOT NULL, instance_id TEXT NOT NULL, concept_rid "
      "TEXT NOT NULL, data BLOB, PRIMARY KEY(attachment_rid, instance_id, concept_rid)) STRICT\n");
  EXPECT_EQ(rows("PRAGMA integrity_check"), "ok\n");
  // The data column holds blobs, hence the cast to text. The expected lines follow the order of
  // the identifiers: CodecName, Documentation, Version.
  EXPECT_EQ(rows("SELECT CAST(data AS TEXT) FROM kq_metadata WHERE identifier IN ('CodecName', "
                 "'Documentation', 'Version') ORDER BY identifier"),
            "StreamBinary\ntests\n1.2\n");
  EXPECT_EQ(db->codecName(), "StreamBinary");
  EXPECT_EQ(db->documentation(), "tests");
  EXPECT_EQ(db->path(), file);
  EXPECT_TRUE(db->keys(count)->empty());

  // A database in memory has no file, so path and documentation return fixed texts in place of a
  // path and a caller's description.
  auto memory = DatabaseSQLite::createInMemory();
  EXPECT_EQ(memory->path(), "InMemory");
  EXPECT_EQ(memory->documentation(), "In Memory");
  EXPECT_TRUE(Database::createInMemory()->inMemory());
  // The facade keeps the backend it is given: databasing() returns the same pointer and the uuid
  // is the backend's own. A null backend is refused in make, before any facade exists.
  auto facade = Database::make(db);
  EXPECT_FALSE(facade->inMemory());
  EXPECT_EQ(facade->databasing(), db);
  EXPECT_EQ(facade->uuid(), db->uuid());
  EXPECT_EQ(static_cast<BlobGetting *>(facade.get())->blobIds(), std::set<BlobId>{});
  expectError([] { Database::make(nullptr); },
              {"Tavik.Database", "ContainerErrors", 0, "Unexpected null value [make]."});
}

TEST_F(DatabaseTest, ADocumentIsOneRowPerAttachmentAndKey) {
  auto key = itemKey();
  // The start of the expected row as the tool prints it: attachment, instance and concept ids,
  // with the closing | in front of the hex of the data column.
  const std::string row = count->runtimeId.uuidString() + "|" + key->instanceId.uuidString() + "|" +
                          item->runtimeId.uuidString() + "|";
  begin();
  EXPECT_TRUE(db->set(count, key, ValueInt32::make(7)));
  db->commit();
  // struct's '<i' is a little-endian integer of four bytes, so 7 becomes 07000000. The stored
  // value is the bare integer, with no length or type tag around it.
  EXPECT_EQ(rows("SELECT attachment_rid, instance_id, concept_rid, hex(data) FROM kq_attachment"),
            row + python("struct.pack('<i', 7).hex().upper()") + "\n");
  auto got = db->get(count, key);
  ASSERT_TRUE(got && !got->isNil());
  EXPECT_EQ(valueAs<ValueInt32>(*got->unwrap()).value, 7);
  EXPECT_TRUE(db->has(count, key));

  begin();
  // Setting the same attachment and key again takes the place of the first document: the count
  // stays at 1 and the value read is -2, not 7.
  EXPECT_TRUE(db->set(count, key, ValueInt32::make(-2)));
  db->commit();
  EXPECT_EQ(rows("SELECT count(*) FROM kq_attachment"), "1\n");
  EXPECT_EQ(valueAs<ValueInt32>(*db->get(count, key)->unwrap()).value, -2);
  ASSERT_EQ(db->keys(count)->size(), 1u);
  EXPECT_TRUE(db->keys(count)->at(0)->equal(key));
  EXPECT_TRUE(db->keys(other)->empty()); // the same key under another attachment has nothing

  begin();
  EXPECT_TRUE(db->del(count, key));
  // The second deletion runs in the same transaction and already sees the effect of the first, so
  // it returns false. Deleting an absent document is reported by the result and is no error.
  EXPECT_FALSE(db->del(count, key));
  db->commit();
  // A document that is not there comes back as an optional holding nothing, not as a null pointer.
  // The optional still carries the attachment's document type, so a caller may ask for its type
  // without checking first.
  auto none = db->get(count, key);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isNil());
  EXPECT_EQ(none->typeOptional(), count->optionalDocumentType);
  EXPECT_FALSE(db->has(count, key));
  EXPECT_EQ(db->keys(count)->type(), std::static_pointer_cast<Type>(count->keysType));
}

// The table on its own: empty documents, keys per attachment, and what
// counts as a document database file.
TEST_F(DatabaseTest, TheAttachmentTableStoresBytesAsGiven) {
  auto sqlite = db->sqlite();
  // Neither a nor b is registered in the definitions. The table class takes raw ids and bytes and
  // checks no registry; that is done in the backend above it.
  const UUId a = UUId::create(), b = UUId::create();
  const Key one(UUId::create(), item->runtimeId), two(UUId::create(), book->runtimeId);
  db->beginTransaction(DatabaseTransactionMode::Immediate);
  // An empty document is a document. Further down, get must return a value that is present and
  // empty, which differs from the empty result for the pair b and two that was not stored.
  EXPECT_TRUE(SQLiteTableAttachment::set(sqlite, a, one, Blob()));
  EXPECT_TRUE(SQLiteTableAttachment::set(sqlite, a, two, bytes("xy")));
  EXPECT_TRUE(SQLiteTableAttachment::set(sqlite, b, one, bytes("z")));
  db->commit();
  ASSERT_TRUE(SQLiteTableAttachment::get(sqlite, a, one));
  EXPECT_TRUE(SQLiteTableAttachment::get(sqlite, a, one)->empty());
  EXPECT_TRUE(SQLiteTableAttachment::has(sqlite, a, one));
  EXPECT_EQ(SQLiteTableAttachment::get(sqlite, a, two), bytes("xy"));
  EXPECT_FALSE(SQLiteTableAttachment::get(sqlite, b, two));
  EXPECT_FALSE(SQLiteTableAttachment::has(sqlite, b, two));
  std::vector<Key> keys = SQLiteTableAttachment::keys(sqlite, a);
  // Both lists are sorted before the comparison because the test relies on no order of the keys
  // the table returns.
  std::sort(keys.begin(), keys.end());
  std::vector<Key> expected = {one, two};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(SQLiteTableAttachment::keys(sqlite, UUId::create()).empty());
  // Kept to show how set overwrites: the old row is removed and a new one inserted, so its rowid
  // changes. Code that holds a rowid across a set would no longer find the document under it.
  const auto firstRow = SQLiteTableAttachment::rowIdInTable(sqlite, a, two);
  ASSERT_TRUE(firstRow);
  db->beginTransaction(DatabaseTransactionMode::Immediate);
  EXPECT_TRUE(SQLiteTableAttachment::set(sqlite, a, two, bytes("w")));
  EXPECT_TRUE(SQLiteTableAttachment::del(sqlite, b, one));
  EXPECT_FALSE(SQLiteTableAttachment::del(sqlite, b, one));
  db->commit();
  EXPECT_NE(SQLiteTableAttachment::rowIdInTable(sqlite, a, two), firstRow); // replaced as a whole
  // Two rows are left. The first is the empty document, whose hex is an empty line, and the second
  // is "w", which is 77 in hex. The row of b is gone.
  EXPECT_EQ(rows("SELECT hex(data) FROM kq_attachment ORDER BY rowid"), "\n77\n");

  // Which files hold the three tables.
  EXPECT_TRUE(SQLiteTableAttachment::hasTables(sqlite));
  // A further table does no harm: hasTables asks whether the needed tables are present, not
  // whether they are the whole schema.
  sqlite3(file, "CREATE TABLE extra (x INTEGER)");
  EXPECT_TRUE(SQLiteTableAttachment::hasTables(sqlite));
  EXPECT_TRUE(DatabaseSQLite::isCompatible(file));
  auto commits = dir / "commits.db";
  CommitDatabaseSQLite::create(commits, "")->close();
  auto emptySQLite = dir / "empty.db";
  // Creating and dropping a table leaves a real SQLite file with no tables in it, a different case
  // from a file of zero bytes.
  sqlite3(emptySQLite, "CREATE TABLE t (x INTEGER); DROP TABLE t");
  for (const auto &path : {commits, emptySQLite}) {
    auto connection = SQLite::make(path);
    connection->open(true);
    EXPECT_FALSE(SQLiteTableAttachment::hasTables(connection)) << path;
  }

  // The connection object outlives the close, so the calls below reach it in its closed state. get
  // and rowIdInTable report this under the table's own component, while the error of hasTables
  // comes from the tables() call of the connection.
  db->close();
  expectError([&] { SQLiteTableAttachment::get(sqlite, a, one); },
              {"Tavik.SQLiteTableAttachment", "SQLiteErrors", 1, "The database in closed [get]"});
  expectError([&] { SQLiteTableAttachment::rowIdInTable(sqlite, a, one); },
              {"Tavik.SQLiteTableAttachment", "SQLiteErrors", 1, "The database in closed [rowIdInTable]"});
  expectError([&] { SQLiteTableAttachment::hasTables(sqlite); },
              {"Tavik.SQLite", "SQLiteErrors", 1, "The database in closed [tables]"});
}

// The wire key names a concept by runtime id; the registry turns it back.
TEST_F(DatabaseTest, AWireKeyTurnsBackIntoAKeyOfTheGivenKeyType) {
  const UUId instance = UUId::create();
  auto key = Key(instance, book->runtimeId).toKey(count->typeKey, defs);
  // The key type is the one the caller passes in, and the concept comes from the stored id. Here
  // the type is a key on Item and the concept is Book, and both are kept as they are.
  EXPECT_EQ(key->typeKey, count->typeKey);
  EXPECT_EQ(key->typeConcept, book);
  EXPECT_EQ(key->instanceId, instance);
  // A nil concept id stands for the invalid concept and is turned back into it, while a random id
  // that the registry does not know is refused with code 85.
  EXPECT_EQ(Key(instance, UUId()).toKey(count->typeKey, defs)->typeConcept, TypeConcept::Invalid());
  const UUId unknown = UUId::create();
  EXPECT_EQ(thrown([&] { Key(instance, unknown).toKey(count->typeKey, defs); }).code, 85);
  expectError([&] { Key(instance, book->runtimeId).toKey(nullptr, defs); },
              {"Tavik.Key", "ContainerErrors", 0, "Unexpected null value [toKey]."});
  expectError([&] { Key(instance, book->runtimeId).toKey(count->typeKey, nullptr); },
              {"Tavik.Key", "ContainerErrors", 0, "Unexpected null value [toKey]."});
}

TEST_F(DatabaseTest, MutationsNeedATransactionAndNothingIsWrittenWithout) {
  // Three zero bytes are what createZeroBlob stores at first, so this id fits the content. The
  // blob is not frozen, which matters for the listings further down.
  const BlobId zero(UChar1, Blob(3, 0));
  begin();
  ASSERT_TRUE(db->createZeroBlob(zero, UChar1, 3));
  const UUId streamId = db->blobStreamCreate(UChar1, 3);
  const BlobId abc = db->createBlob(UChar1, bytes("abc"));
  db->commit();
  auto key = itemKey();
  // Each entry pairs a call with the name the backend must put in brackets in its message. The
  // blobs and the stream the calls refer to exist, so the refusal comes from the missing
  // transaction and not from an unknown id.
  const std::vector<std::pair<std::string, std::function<void()>>> refused = {
      {"set", [&] { db->set(count, key, ValueInt32::make(1)); }},
      {"set", [&] { db->set(count, nullptr, nullptr); }}, // the rule comes first
      {"del", [&] { db->del(count, key); }},
      {"createBlob", [&] { db->createBlob(UChar1, bytes("x")); }},
      {"createZeroBlob", [&] { db->createZeroBlob(BlobId(UChar1, bytes("y")), UChar1, 1); }},
      {"writeBlob", [&] { db->writeBlob(zero, "a", 1, 0); }},
      {"freezeBlob", [&] { db->freezeBlob(zero); }},
      {"blobStreamCreate", [&] { db->blobStreamCreate(UChar1, 1); }},
      {"blobStreamWrite", [&] { db->blobStreamWrite(streamId, "a", 1, 0); }},
      {"blobStreamClose", [&] { db->blobStreamClose(streamId, abc); }},
  };
  // A picture of the whole blob table, the unfinished blob and the open stream included. Comparing
  // it after the refused calls shows that none of them wrote before it raised its error.
  const std::string before = rows("SELECT identifier, frozen, hex(data) FROM kq_blob ORDER BY rowid");
  for (const auto &[name, action] : refused) {
    SCOPED_TRACE(name);
    expectError(action, {Backend, "SQLiteErrors", 22,
                         "attempt to mutate when no transaction is open [" + name + "]."});
  }
  EXPECT_EQ(rows("SELECT identifier, frozen, hex(data) FROM kq_blob ORDER BY rowid"), before);
  EXPECT_EQ(rows("SELECT count(*) FROM kq_attachment"), "0\n");

  // Reads and the two deletions work outside.
  EXPECT_EQ(db->blob(abc), bytes("abc"));
  EXPECT_FALSE(db->has(count, key));
  EXPECT_TRUE(db->get(count, key)->isNil());
  EXPECT_TRUE(db->keys(count)->empty());
  // The file holds three blob rows at this point, and the listing names one. The blob that is not
  // frozen and the open stream are left out of blobIds, the statistics and blobInfos, even though
  // zero is asked for by id.
  EXPECT_EQ(db->blobIds(), std::set<BlobId>{abc});
  EXPECT_EQ(db->blobStatistics()->count(), 1u);
  EXPECT_EQ(db->blobInfos({abc, zero}).size(), 1u);
  char read[3];
  db->readBlob(abc, read, 3, 0);
  // The same three bytes read a second way, by the row id taken from the blob's info instead of by
  // blob id.
  db->blobRead(db->blobInfo(abc)->rowId(), read, 3);
  EXPECT_EQ(std::string(read, 3), "abc");
  // Deleting a stream or a blob works without an open transaction. The facade depends on this when
  // it removes a stream after a write has failed for want of a transaction.
  db->blobStreamDelete(streamId);
  EXPECT_TRUE(db->delBlob(abc));
  EXPECT_FALSE(db->delBlob(abc));
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier LIKE 'sid-%'"), "0\n");

  expectError([&] { db->commit(); },
              {Backend, "SQLiteErrors", 21, "Commit attempt when no transaction is open."});
  // extendDefinitions opens a transaction of its own, so it refuses to run inside another. The
  // refusal must leave the caller's transaction open and the registry untouched, so that the
  // caller can still commit or roll back.
  begin();
  const std::string digest = db->definitionsHexDigest();
  expectError([&] { db->extendDefinitions(Definitions::make()); },
              {Backend, "SQLiteErrors", 20,
               "Start a transaction while a transaction is already in progress [extendDefinitions]."});
  EXPECT_TRUE(db->inTransaction());
  EXPECT_EQ(db->definitions(), defs);
  db->rollback();
  EXPECT_EQ(db->definitionsHexDigest(), digest);
}

TEST_F(DatabaseTest, RequestsAreCheckedBeforeAnythingIsWritten) {
  auto key = itemKey();
  // otherKey is a valid key whose concept does not fit the attachments on Item. nilKey has the
  // right concept and a nil instance id. They fail for different reasons and with different codes,
  // 110 and 10.
  auto otherKey = ValueKey::make(other->typeKey, TypeConcept::cast(typeNamed(defs, "Other")), UUId::create());
  auto nilKey = ValueKey::make(count->typeKey, item, UUId());
  // An attachment from a separate registry: well formed in itself, but unknown to this database.
  auto stranger = parse("namespace Far {00000000-0000-0000-0000-0000000000b2} { concept X; "
                        "attachment<X, int32> far; };")
                      .definitions->attachments()
                      .front();
  auto document = ValueStructure::make(TypeStructure::cast(entry->documentType));
  const BlobId absent(UChar1, bytes("absent"));
  document->set("file", ValueBlobId::make(absent));
  struct Case {
    std::function<void()> action;
    std::string domain;
    int64_t code;
    std::string message; // empty: only the code is fixed here
    // The name in brackets at the end of the message. It is compared by itself when message is
    // empty, and otherwise it only labels the trace of a failing case.
    std::string context;
  };
  const std::vector<Case> cases = {
      {[&] { db->get(count, nullptr); }, "ContainerErrors", 0, "Unexpected null value [get].", "get"},
      {[&] { db->set(count, key, nullptr); }, "ContainerErrors", 0, "Unexpected null value [set].", "set"},
      {[&] { db->has(nullptr, key); }, "ContainerErrors", 0, "Unexpected null value [has].", "has"},
      {[&] { db->get(stranger, key); }, "TypeErrors", 85,
       "unregistered attachment " + stranger->runtimeId.curlyBracedGuidString() + " [get].", "get"},
      {[&] { db->get(count, otherKey); }, "TypeErrors", 110, "", "get"},
      {[&] { db->del(count, otherKey); }, "TypeErrors", 110, "", "del"},
      {[&] { db->has(count, nilKey); }, "KeyErrors", 10, "the instanceId of the key is invalid [has].",
       "has"},
      {[&] { db->get(count, nilKey); }, "KeyErrors", 10, "the instanceId of the key is invalid [get].",
       "get"},
      {[&] { db->set(count, nilKey, ValueInt32::make(1)); }, "KeyErrors", 10,
       "the instanceId of the key is invalid [set].", "set"},
      {[&] { db->del(count, nilKey); }, "KeyErrors", 10, "the instanceId of the key is invalid [del].",
       "del"},
      {[&] { db->set(count, key, ValueString::make("seven")); }, "TypeErrors", 110, "", "set"},
      {[&] { db->set(entry, key, document); }, "DatabaseErrors", 11,
       "Missing blob " + absent.hexString() + ".", ""},
  };
  // An open transaction is needed here. Without one, the set and del cases would stop at the
  // transaction rule and not reach the checks they are meant for.
  begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.domain + " " + std::to_string(c.code) + " " + c.context);
    const Error error = thrown(c.action);
    EXPECT_EQ(error.component, Backend);
    EXPECT_EQ(error.domain, c.domain);
    EXPECT_EQ(error.code, c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message);
    } else {
      // The 4 counts the blank, the two brackets and the full stop around the context. For "get"
      // the last 3 + 4 = 7 characters must be " [get].".
      EXPECT_EQ(error.message.substr(error.message.size() - c.context.size() - 4), " [" + c.context + "].");
    }
  }
  // The transaction is committed and not rolled back, so a row written by one of the refused calls
  // would show up in the count below.
  db->commit();
  EXPECT_EQ(rows("SELECT count(*) FROM kq_attachment"), "0\n");
  // keys raises the registry's own error.
  const Error registry = thrown([&] { defs->checkAttachment(stranger->runtimeId); });
  // The expected message is taken from a direct call of checkAttachment, so the test follows the
  // registry's wording. get adds its own name in brackets for the same fault, while keys passes
  // the error on as it is.
  expectError([&] { db->keys(stranger); }, {registry.component, registry.domain, 85, registry.message});
}

// The blobs a document names must be stored and complete, the first missing
// one in id order is named; a club key stores the key's own concept.
TEST_F(DatabaseTest, DocumentsNamingBlobsAndKeysOfClubs) {
  auto document = ValueStructure::make(TypeStructure::cast(entry->documentType));
  document->set("name", ValueString::make("manual"));
  document->set("count", ValueInt32::make(3));
  begin();
  const BlobId stored = db->createBlob(UChar1, bytes("pdf"));
  // The blob is created under the id of the content it will have once written. Until it is frozen
  // its bytes are not final, so a document naming it is refused as if the blob were missing.
  const BlobId unfrozen(UChar1, bytes("zip"));
  ASSERT_TRUE(db->createZeroBlob(unfrozen, UChar1, 3));
  auto key = itemKey();
  document->set("file", ValueBlobId::make(unfrozen));
  expectError([&] { db->set(entry, key, document); },
              {Backend, "DatabaseErrors", 11, "Missing blob " + unfrozen.hexString() + "."});
  db->writeBlob(unfrozen, "zip", 3, 0);
  // Freezing comes after the write because it checks the id against the stored bytes. From here on
  // the blob counts as complete, and the same document that was refused above is accepted.
  EXPECT_TRUE(db->freezeBlob(unfrozen));
  EXPECT_TRUE(db->set(entry, key, document));
  document->set("file", ValueBlobId::make(stored));
  EXPECT_TRUE(db->set(entry, key, document));
  auto bookKey = ValueKey::make(TypeKey::make(book), book, UUId::create());
  // The key is turned from one on Book into one on the club. Its key type changes but its concept
  // stays Book, and it is the concept that goes into the row.
  auto clubKey = bookKey->toClubKey(TypeClub::cast(typeNamed(defs, "Tagged")));
  EXPECT_TRUE(db->set(tag, clubKey, ValueString::make("new")));
  db->commit();
  auto back = db->get(entry, key)->unwrap();
  EXPECT_TRUE(back->equal(document));
  EXPECT_EQ(rows("SELECT concept_rid FROM kq_attachment WHERE attachment_rid = '" +
                 tag->runtimeId.uuidString() + "'"),
            book->runtimeId.uuidString() + "\n");
  auto tagged = db->keys(tag);
  ASSERT_EQ(tagged->size(), 1u);
  auto listed = ValueKey::cast(tagged->at(0));
  // The listed key is built from the row and the attachment's key type, so it comes back as a club
  // key with the concept Book, and not as the key on Book it was made from.
  EXPECT_EQ(listed->typeKey->runtimeId, tag->typeKey->runtimeId);
  EXPECT_EQ(listed->typeConcept, book);
  EXPECT_EQ(valueAs<ValueString>(*db->get(tag, clubKey)->unwrap()).value, "new");
}

// Stored rows are outside bytes: they are read only through the value
// decoder and the key parser, which refuse what does not fit.
TEST_F(DatabaseTest, StoredRowsThatDoNotFitAreRefused) {
  auto key = itemKey();
  begin();
  db->set(count, key, ValueInt32::make(7));
  db->set(entry, key, ValueStructure::make(TypeStructure::cast(entry->documentType)));
  db->commit();
  const std::string where = " WHERE instance_id = '" + key->instanceId.uuidString() + "'";
  // Two bytes where an int32 needs four. The row is changed from outside, by a second process,
  // because set would not accept such a document.
  sqlite3(file, "UPDATE kq_attachment SET data = X'0700'" + where + " AND attachment_rid = '" +
                    count->runtimeId.uuidString() + "'");
  // A string length far beyond the row.
  sqlite3(file, "UPDATE kq_attachment SET data = X'ffffffffffffff7f41'" + where + " AND attachment_rid = '" +
                    entry->runtimeId.uuidString() + "'");
  EXPECT_THROW(db->get(count, key), Error);
  EXPECT_THROW(db->get(entry, key), Error);
  // The ids are well formed, but the concept is random and so not in the registry. The key cannot
  // be rebuilt, and keys fails as a whole instead of leaving the row out.
  sqlite3(file, "INSERT INTO kq_attachment VALUES ('" + count->runtimeId.uuidString() + "', '" +
                    UUId::create().uuidString() + "', '" + UUId::create().uuidString() + "', X'01000000')");
  const Error unregistered = thrown([&] { db->keys(count); });
  EXPECT_EQ(unregistered.domain, "TypeErrors");
  // The column takes any text, so the id can be broken this way. The row is found by its data,
  // which no other row holds. Parsing the id fails before the registry is asked, hence the other
  // error domain.
  sqlite3(file, "UPDATE kq_attachment SET concept_rid = 'not an id' WHERE data = X'01000000'");
  EXPECT_EQ(thrown([&] { db->keys(count); }).domain, "UUIdErrors");
}

TEST_F(DatabaseTest, DefinitionsAreExtendedInATransactionOfTheirOwn) {
  // The namespace id and Item are those of the shop, so Item is already known and note is the one
  // new attachment. The extension reports that one, and the registry goes from 4 attachments to 5.
  auto more = parse("namespace Shop {00000000-0000-0000-0000-0000000000a1} { concept Item; "
                    "attachment<Item, string> note; };")
                  .definitions;
  auto taken = db->definitions();
  auto info = db->extendDefinitions(more);
  EXPECT_EQ(info.attachmentRuntimeIds.size(), 1u);
  EXPECT_FALSE(db->inTransaction());
  // The extension puts a new registry object in place instead of changing the old one. Whoever
  // needs the new attachment has to call definitions() again.
  EXPECT_NE(db->definitions(), taken);
  EXPECT_EQ(taken->attachments().size(), 4u); // a reader keeps the registry it took
  EXPECT_EQ(db->definitions()->attachments().size(), 5u);
  const std::string storedDigest =
      rows("SELECT CAST(data AS TEXT) FROM kq_metadata WHERE identifier = 'DefinitionsHexDigest'");
  EXPECT_EQ(db->definitionsHexDigest() + "\n", storedDigest);
  db->close();

  // Opening builds the registry from the file alone, so the digest and the five attachments show
  // that the extension was stored as well as held in memory.
  auto reopened = DatabaseSQLite::open(file, false);
  EXPECT_EQ(reopened->definitionsHexDigest() + "\n", storedDigest);
  EXPECT_EQ(reopened->definitions()->attachments().size(), 5u);
  EXPECT_TRUE(reopened->definitions()->queryAttachment(count->runtimeId));
  reopened->close();

  // A failed extension rolls back and keeps the registry held in memory.
  auto readOnly = DatabaseSQLite::open(file, true);
  auto held = readOnly->definitions();
  EXPECT_THROW(readOnly->extendDefinitions(
                   parse("namespace N {00000000-0000-0000-0000-0000000000c3} { concept Z; };").definitions),
               Error);
  EXPECT_FALSE(readOnly->inTransaction());
  EXPECT_EQ(readOnly->definitions(), held);
  EXPECT_EQ(readOnly->definitionsHexDigest() + "\n", storedDigest);
}

TEST_F(DatabaseTest, FilesThatAreNoDocumentDatabase) {
  const auto missing = dir / "missing.db";
  const auto text = dir / "notes.txt";
  // SQLite recognises its files by the first 16 bytes, and this text is longer than that, so it is
  // refused for its content and not for being too short.
  std::ofstream(text) << "plain text, long enough to look like a header\n";
  const auto empty = dir / "empty.db";
  // SQLite takes a file of zero bytes for a new, empty database. It is the missing tables, not a
  // failed open, that tell it apart from a document database.
  std::ofstream(empty).close();
  const auto commits = dir / "commits.db";
  CommitDatabaseSQLite::create(commits, "")->close();
  // For a path that does not exist, and for a file that is no database, isCompatible answers false
  // instead of throwing. open, below, raises an error for the same kinds of path and says what is
  // wrong.
  for (const auto &path : {missing, text, empty, commits}) {
    EXPECT_FALSE(DatabaseSQLite::isCompatible(path)) << path;
    EXPECT_FALSE(Database::isCompatible(path)) << path;
  }
  EXPECT_TRUE(Database::isCompatible(file));

  expectError([&] { DatabaseSQLite::open(missing, false); },
              {Backend, "DatabaseErrors", 1, "no such file " + missing.string() + " [open]."});
  expectError([&] { Database::open(commits, true); },
              {Backend, "SQLiteTableAttachmentErrors", 0,
               "The SQL schema of " + commits.string() + " is not compatible with attachments [open]."});
  // create must not touch a file that is already there, whatever it holds. The bytes are compared
  // because opening the text as a database could have changed it before the error.
  const std::string before = fileBytes(text);
  for (const auto &path : {text, commits}) {
    expectError([&] { Database::create(path, ""); },
                {Backend, "DatabaseErrors", 0, "file " + path.string() + " exists [create]."});
  }
  EXPECT_EQ(fileBytes(text), before);
  // The version is stored as a blob, so the text is cast before it is written. The tables still
  // match, which leaves the version as the reason for open to refuse.
  sqlite3(file, "UPDATE kq_metadata SET data = CAST('1.1' AS BLOB) WHERE identifier = 'Version'");
  expectError([&] { DatabaseSQLite::open(file, false); },
              {Backend, "DatabaseErrors", 20, "expected database version 1.2, got 1.1 [open]."});
}

TEST_F(DatabaseTest, IdsHandedInAreProvedAgainstTheStoredBytes) {
  const BlobId right(UChar1, bytes("abc"));
  const BlobId wrong(UChar1, bytes("abd"));
  // wrong is the id of "abd" while the bytes stored below are "abc", so the message names the id
  // handed in and the id worked out from the bytes. The blank at the end of the component name is
  // part of the string the code reports.
  auto mismatch = [&](const std::string &name) {
    return SQLiteTest::Expected{"Tavik.SQLiteTableBlob ", "SQLiteBlobErrors", 12,
                                "the blob id " + wrong.hexString() + " is not the id " + right.hexString() +
                                    " of the stored bytes [" + name + "]."};
  };
  begin();
  EXPECT_EQ(db->createBlob(UChar1, bytes("abc")), right);
  // The good blob is taken out again so that the count at the end of the test speaks for the
  // refused ones.
  EXPECT_TRUE(db->delBlob(right));
  ASSERT_TRUE(db->createZeroBlob(wrong, UChar1, 3));
  db->writeBlob(wrong, "abc", 3, 0);
  expectError([&] { db->freezeBlob(wrong); }, mismatch("freeze"));
  const UUId streamId = db->blobStreamCreate(UChar1, 3);
  db->blobStreamWrite(streamId, "abc", 3, 0);
  expectError([&] { db->blobStreamClose(streamId, wrong); }, mismatch("streamClose"));
  const std::vector<std::pair<std::string, std::function<void()>>> invalid = {
      {"createZeroBlob", [&] { db->createZeroBlob(BlobId::Invalid(), UChar1, 1); }},
      {"freezeBlob", [&] { db->freezeBlob(BlobId::Invalid()); }},
  };
  for (const auto &[name, action] : invalid) {
    expectError(action, {Backend, "SQLiteBlobErrors", 2, name + " attempt to use a invalid blod_id."});
  }
  db->commit();
  // Nothing in the test deletes the blob or the stream with the wrong id. An empty table after the
  // commit means that the failed freeze and the failed close removed their rows themselves.
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob"), "0\n");
}

TEST_F(DatabaseTest, TheFacadeDrivesBlobStreams) {
  auto database = Database::make(db);
  // The id is the SHA-1 of two little-endian integers of eight bytes, 0 and 1, followed by the
  // content. The literal digest below pins the result, so a change in the Python expression alone
  // cannot make the test agree with a changed id.
  const std::string abcId = python("hashlib.sha1(struct.pack('<qq', 0, 1) + b'abc').hexdigest()");
  EXPECT_EQ(abcId, "2651856eea04db7d4823d1914b1ad78618d13417");
  database->beginTransaction(DatabaseTransactionMode::Deferred);
  auto stream = database->blobStreamCreate(UChar1, 3);
  // The stream object keeps the offset, so the caller passes pieces without positions: "ab" goes
  // to 0 and "c" to 2, which fills the announced size of 3. Close then returns the id of the whole
  // content, the same as createBlob gives for "abc".
  database->blobStreamAppend(stream, "ab", 2);
  database->blobStreamAppend(stream, "c", 1);
  const BlobId closed = database->blobStreamClose(stream);
  EXPECT_EQ(closed.hexString(), abcId);
  EXPECT_EQ(database->createBlob(UChar1, bytes("abc")), closed);
  EXPECT_EQ(database->blob(closed), bytes("abc"));

  // Closed early: the missing-bytes error, after the stream was deleted.
  auto early = database->blobStreamCreate(UChar1, 3);
  database->blobStreamAppend(early, "ab", 2);
  // Three bytes were announced and two written, so 3 - 2 = 1 is missing. This error is about the
  // stream and not the database, hence its own domain.
  const Error missing = thrown([&] { database->blobStreamClose(early); });
  EXPECT_EQ(missing.domain, "BlobStreamErrors");
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.message, "missing 1 bytes to close the stream for the expected size of 3 bytes.");
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier LIKE 'sid-%'"), "0\n");

  // A piece past the announced size: the backend's error, and the stream goes.
  auto over = database->blobStreamCreate(UChar1, 2);
  const Error overrun = thrown([&] { database->blobStreamAppend(over, "abc", 3); });
  EXPECT_EQ(overrun.component, "Tavik.SQLiteTableBlob ");
  EXPECT_EQ(overrun.code, 31);
  // The offset moves on after a write has succeeded. The refused piece leaves it at 0, although
  // three bytes were offered.
  EXPECT_EQ(over->offset(), 0u);
  database->commit();
  // With the transaction committed, the tool sees the table as it now stands, and neither the
  // stream closed early nor the overrun one has left a row.
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier LIKE 'sid-%'"), "0\n");

  // A write after the creating transaction was committed: the backend's own
  // error reaches the caller, not the missing-bytes one, and the stream goes.
  database->beginTransaction(DatabaseTransactionMode::Deferred);
  auto late = database->blobStreamCreate(UChar1, 3);
  // The commit stores the row of the open stream, so there is something to clean up. The stream
  // object itself lives on and can still be handed to the facade.
  database->commit();
  expectError(
      [&] { database->blobStreamAppend(late, "abc", 3); },
      {Backend, "SQLiteErrors", 22, "attempt to mutate when no transaction is open [blobStreamWrite]."});
  EXPECT_EQ(rows("SELECT count(*) FROM kq_blob WHERE identifier LIKE 'sid-%'"), "0\n");
  expectError([&] { database->blobStreamAppend(nullptr, "a", 1); },
              {"Tavik.Database", "ContainerErrors", 0, "Unexpected null value [blobStreamAppend]."});
  EXPECT_EQ(database->blobIds(), std::set<BlobId>{closed});
}

// The facade forwards documents and transactions to its backend, which
// several facades may share.
TEST_F(DatabaseTest, FacadesShareOneBackend) {
  auto first = Database::make(db);
  auto second = Database::make(db);
  auto key = itemKey();
  first->beginTransaction(DatabaseTransactionMode::Exclusive);
  // The transaction belongs to the shared backend and not to the facade that began it. The second
  // facade sees it as open and may commit it, so users of one backend have to agree on who ends a
  // transaction.
  EXPECT_TRUE(second->inTransaction());
  EXPECT_TRUE(first->set(count, key, ValueInt32::make(5)));
  second->commit();
  EXPECT_TRUE(second->has(count, key));
  // The reads go through the AttachmentGetting interface, the view a reader has that does not need
  // to know it holds a database.
  AttachmentGetting &getting = *second;
  EXPECT_EQ(valueAs<ValueInt32>(*getting.get(count, key)->unwrap()).value, 5);
  EXPECT_EQ(getting.keys(count)->size(), 1u);
  EXPECT_EQ(getting.definitions(), db->definitions());
  EXPECT_EQ(first->definitionsHexDigest(), db->definitionsHexDigest());
  EXPECT_EQ(first->codecName(), "StreamBinary");
  EXPECT_EQ(first->documentation(), "tests");
  first->beginTransaction(DatabaseTransactionMode::Immediate);
  EXPECT_TRUE(first->del(count, key));
  first->rollback();
  EXPECT_TRUE(first->has(count, key));
  first.reset();
  EXPECT_FALSE(second->isClosed()); // a facade going closes nothing
  // Closing is explicit and reaches the backend, so it ends the work of whoever shares it. A read
  // on db then fails with code 1, the code of a closed database.
  second->close();
  EXPECT_TRUE(db->isClosed());
  EXPECT_EQ(thrown([&] { db->get(count, key); }).code, 1);
}

TEST_F(DatabaseTest, DatabaseFilesAreMadeFromAKQMModel) {
  const auto source = dir / "shop.kqm";
  std::ofstream(source) << ShopSource;
  auto builder = KQMHelper::assemble(source);
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> parsed;
  ASSERT_TRUE(KQMHelper::parse(builder, KQMParseReport::make(), model, parsed));
  // The expected digest comes from converting the model directly, apart from any database, and
  // both kinds of file must store the same one.
  const std::string digest = KQMDefinitionsToDefinitions::convert(model)->hexDigest();

  const auto q = dir / "store.db";
  auto store = KQMHelper::createStoreDatabase(q, model, "");
  EXPECT_EQ(store->definitionsHexDigest(), digest);
  EXPECT_EQ(store->definitions()->attachments().size(), 4u);
  store->close();
  // The documentation was passed as an empty string, and the file holds a fixed sentence in its
  // place. The commit database further down gets "doc" and stores it unchanged.
  EXPECT_EQ(sqlite3(q,
                    "SELECT CAST(data AS TEXT) FROM kq_metadata WHERE identifier IN ('DefinitionsHexDigest', "
                    "'Documentation') ORDER BY identifier"),
            digest + "\nnot documented.\n");
  EXPECT_TRUE(Database::isCompatible(q));

  const std::string before = fileBytes(q);
  expectError([&] { KQMHelper::createStoreDatabase(q, model, "doc"); },
              {Backend, "DatabaseErrors", 0, "file " + q.string() + " exists [create]."});
  EXPECT_EQ(fileBytes(q), before);
  const auto unmade = dir / "unmade.db";
  // The null model must be noticed before the file is created. Otherwise a failed call would leave
  // a file behind, and the next attempt at that path would be refused because it exists.
  expectError([&] { KQMHelper::createStoreDatabase(unmade, nullptr, ""); },
              {"Tavik.KQMHelper", "ContainerErrors", 0, "Unexpected null value [createStoreDatabase]."});
  EXPECT_FALSE(std::filesystem::exists(unmade));

  const auto p = dir / "commits.db";
  auto commits = KQMHelper::createCommitDatabase(p, model, "doc");
  EXPECT_EQ(commits->definitionsHexDigest(), digest);
  commits->close();
  EXPECT_EQ(sqlite3(p,
                    "SELECT CAST(data AS TEXT) FROM kq_metadata WHERE identifier IN ('DefinitionsHexDigest', "
                    "'Documentation') ORDER BY identifier"),
            digest + "\ndoc\n");
  EXPECT_TRUE(CommitDatabase::isCompatible(p));
  const std::string commitsBefore = fileBytes(p);
  expectError(
      [&] { KQMHelper::createCommitDatabase(p, model, ""); },
      {"Tavik.CommitDatabaseSQLite", "DatabaseErrors", 0, "file " + p.string() + " exists [create]."});
  EXPECT_EQ(fileBytes(p), commitsBefore);
  expectError([&] { KQMHelper::createCommitDatabase(unmade, nullptr, ""); },
              {"Tavik.KQMHelper", "ContainerErrors", 0, "Unexpected null value [createCommitDatabase]."});
  EXPECT_FALSE(std::filesystem::exists(unmade));
}

// Long: a document of 2 GiB. Runs under `make stress` (TAVIK_STRESS set).
TEST_F(DatabaseTest, StressADocumentAboveThePayloadLimitIsRefused) {
  if (std::getenv("TAVIK_STRESS") == nullptr) {
    GTEST_SKIP() << "set TAVIK_STRESS to store a document of 2^31 bytes";
  }
  auto sqlite = db->sqlite();
  const Key key(UUId::create(), item->runtimeId);
  begin();
  // A small document is stored under the key first, so that the refusal can be shown to leave an
  // existing row alone.
  ASSERT_TRUE(SQLiteTableAttachment::set(sqlite, count->runtimeId, key, bytes("kept")));
  // 1 << 31 is 2147483648, one more than the largest signed 32-bit integer. The shift is done on a
  // 64-bit value, since the result would not fit an int. The test needs 2 GiB of memory for this
  // blob.
  const Blob huge(uint64_t(1) << 31);
  expectError([&] { SQLiteTableAttachment::set(sqlite, count->runtimeId, key, huge); },
              {"Tavik.SQLiteTableAttachment", "SQLiteErrors", 41,
               "Payload of 2147483648 bytes exceeds the limit of " +
                   std::to_string(sqlite->maxPayloadSize()) + " bytes [set]."});
  // The refusal does not end the transaction: the commit still succeeds, and the first document is
  // there with its old bytes.
  db->commit();
  EXPECT_EQ(SQLiteTableAttachment::get(sqlite, count->runtimeId, key), bytes("kept"));
}

} // namespace test_database
