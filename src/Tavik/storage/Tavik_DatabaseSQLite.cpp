/*
 * Serves a document database from one SQLite connection, a codec and a registry of definitions,
 * which the factories create or read from the file before they build the object. A document
 * request that writes first needs an open transaction; the attachment, key and value are then
 * checked, which yields the wire key for the attachment table. Values are encoded on the way in
 * and decoded on the way out. Blob requests go to the blob table over the same connection, so
 * documents and blobs share the caller's transaction.
 */
#include "Tavik_DatabaseSQLite.h"

#include "Tavik_Attachment.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteHelper.h"
#include "Tavik_SQLiteTableAttachment.h"
#include "Tavik_SQLiteTableAttachmentErrors.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_SQLiteTableBlobErrors.h"
#include "Tavik_SQLiteTableMetadata.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

#include <system_error>

namespace Tavik {

const std::string DatabaseSQLite::Component = "Tavik.DatabaseSQLite";

// Public so that std::make_shared can reach it, yet closed to other callers, since Token is a
// private type with an explicit constructor. The factories hand over a connection whose tables
// already exist.
DatabaseSQLite::DatabaseSQLite(Token, std::shared_ptr<SQLite> sqlite,
                               std::shared_ptr<StreamCodecInstancing> codec,
                               std::shared_ptr<Definitions> definitions)
    : _sqlite(std::move(sqlite)), _codec(std::move(codec)), _definitions(std::move(definitions)) {}

DatabaseSQLite::~DatabaseSQLite() = default;

bool DatabaseSQLite::isCompatible(const std::filesystem::path &path) {
  // With an error code, exists() does not throw: a path that cannot be examined answers false,
  // like a missing one.
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    return false;
  }
  // The library would answer a file of another kind with "file is not a
  // database" on the first statement.
  if (!SQLite::isSQLite3(path)) {
    return false;
  }
  // Opened read-only, so that asking about a file cannot change it.
  std::shared_ptr<SQLite> sqlite = SQLiteHelper::open(path, true);
  try {
    const bool compatible = SQLiteTableAttachment::hasTables(sqlite);
    sqlite->close();
    return compatible;
  } catch (...) {
    sqlite->close();
    throw;
  }
}

std::shared_ptr<DatabaseSQLite> DatabaseSQLite::initialize(const std::shared_ptr<SQLite> &sqlite,
                                                           const std::string &documentation) {
  std::shared_ptr<StreamCodecInstancing> codec = StreamBinaryCodec::Instance();
  std::shared_ptr<Definitions> definitions = Definitions::make();
  // The table creation is passed as a callback, so that initializeFile decides when it runs among
  // its own steps. The callback holds sqlite by reference and must not be kept beyond this call.
  SQLiteHelper::initializeFile(sqlite, definitions, documentation, codec, [&sqlite] {
    SQLiteTableAttachment::createTable(sqlite);
    SQLiteTableBlob::createTable(sqlite);
  });
  return std::make_shared<DatabaseSQLite>(Token{}, sqlite, codec, definitions);
}

std::shared_ptr<DatabaseSQLite> DatabaseSQLite::createInMemory() {
  std::shared_ptr<SQLite> sqlite = SQLite::make("InMemory");
  sqlite->create(true);
  return initialize(sqlite, "In Memory");
}

std::shared_ptr<DatabaseSQLite> DatabaseSQLite::create(const std::filesystem::path &path,
                                                       const std::string &documentation) {
  // symlink_status does not follow a link, so a symbolic link whose target is missing counts as
  // something at path and is refused. A plain exists(path) would answer false for it.
  if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    throw DatabaseErrors::fileExists(Component, "create", path);
  }
  // Created exclusively, so that a file appearing meanwhile is left alone.
  return initialize(SQLiteHelper::create(Component, path), documentation);
}

std::shared_ptr<DatabaseSQLite> DatabaseSQLite::open(const std::filesystem::path &path, bool readOnly) {
  static const std::string name = "open";
  // Here links are followed: a link without a target is reported as no such file, although create
  // would refuse the same path as existing.
  if (!std::filesystem::exists(path)) {
    throw DatabaseErrors::noSuchFile(Component, name, path);
  }
  std::shared_ptr<SQLite> sqlite = SQLiteHelper::open(path, readOnly);
  if (!SQLiteTableAttachment::hasTables(sqlite)) {
    throw SQLiteTableAttachmentErrors::sqlTableSchema(Component, name, path);
  }
  // The version is checked before the codec and the definitions are read, so a file of another
  // schema version fails with a version error and not with a decoding error.
  SQLiteHelper::checkVersion(sqlite, Component, name);
  std::shared_ptr<StreamCodecInstancing> codec = SQLiteHelper::streamCodecInstancing(sqlite);
  std::shared_ptr<Definitions> definitions = Definitions::make();
  definitions->extend(SQLiteHelper::definitions(sqlite));
  // Dropping rows writes to the file, so a read-only opening leaves them where they are.
  if (!readOnly) {
    SQLiteHelper::dropUnreachableBlobRows(sqlite);
  }
  return std::make_shared<DatabaseSQLite>(Token{}, sqlite, codec, definitions);
}

void DatabaseSQLite::close() { _sqlite->close(); }

bool DatabaseSQLite::isClosed() const { return _sqlite->isClosed(); }

void DatabaseSQLite::beginTransaction(DatabaseTransactionMode mode) { _sqlite->beginTransaction(mode); }

void DatabaseSQLite::commit() {
  // Checked here so that the error names this component; rollback has no such check and passes
  // straight to the connection.
  if (!_sqlite->inTransaction()) {
    throw SQLiteErrors::commitOutsideTransaction(Component);
  }
  _sqlite->commit();
}

void DatabaseSQLite::rollback() { _sqlite->rollback(); }

bool DatabaseSQLite::inTransaction() const { return _sqlite->inTransaction(); }

int64_t DatabaseSQLite::dataVersion() const { return _sqlite->getDataVersion(); }

std::filesystem::path DatabaseSQLite::path() const { return _sqlite->path(); }

std::string DatabaseSQLite::codecName() const { return SQLiteHelper::codecName(_sqlite); }

UUId DatabaseSQLite::uuid() const { return SQLiteHelper::uuid(_sqlite); }

std::string DatabaseSQLite::documentation() const { return SQLiteHelper::documentation(_sqlite); }

std::shared_ptr<Definitions const> DatabaseSQLite::definitions() const { return _definitions; }

Definitions::ExtendInfo DatabaseSQLite::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  static const std::string name = "extendDefinitions";
  // The commit and rollback below would otherwise end the caller's transaction along with its
  // unrelated changes.
  if (_sqlite->inTransaction()) {
    throw SQLiteErrors::beginInTransaction(Component, name);
  }
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  // Exclusive from the start, because the definitions are read, extended and written back: a
  // writer between the read and the write would have its additions overwritten.
  _sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Exclusive);
  try {
    // The file's definitions are extended, not the ones in memory, since another connection may
    // have added some. If memory holds A, the file holds A and B, and other brings C, the result
    // is A, B and C. It also leaves _definitions untouched if a later step throws.
    std::shared_ptr<Definitions> stored = SQLiteHelper::definitions(_sqlite);
    Definitions::ExtendInfo info = stored->extend(other);
    SQLiteHelper::updateDefinitions(_sqlite, _codec, stored);
    _sqlite->commit();
    // Replaced after the commit, so that memory does not get ahead of the file: when the update or
    // the commit throws, the earlier registry stays in use.
    _definitions = std::move(stored);
    return info;
  } catch (...) {
    // SQLite ends a transaction by itself after some errors, such as a full disk, so there may be
    // nothing left to roll back.
    if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  }
}

// The digest of the registry in memory: definitions that another connection has stored meanwhile
// do not show in it until extendDefinitions or a new opening reads them.
std::string DatabaseSQLite::definitionsHexDigest() const { return _definitions->hexDigest(); }

std::shared_ptr<BlobStatistics> DatabaseSQLite::blobStatistics() const {
  return SQLiteTableBlob::statistics(_sqlite);
}

std::set<BlobId> DatabaseSQLite::blobIds() const { return SQLiteTableBlob::ids(_sqlite); }

std::shared_ptr<BlobInfo> DatabaseSQLite::blobInfo(const BlobId &blobId) const {
  return SQLiteTableBlob::info(_sqlite, blobId);
}

std::vector<std::shared_ptr<BlobInfo>> DatabaseSQLite::blobInfos(const std::set<BlobId> &blobIds) const {
  return SQLiteTableBlob::infos(_sqlite, blobIds);
}

std::optional<Blob> DatabaseSQLite::blob(const BlobId &blobId) const {
  return SQLiteTableBlob::get(_sqlite, blobId);
}

void DatabaseSQLite::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  SQLiteTableBlob::blobRead(_sqlite, rowId, buffer, size);
}

void DatabaseSQLite::_checkTransaction(const std::string &name) const {
  if (!_sqlite->inTransaction()) {
    throw SQLiteErrors::mutationOutsideTransaction(Component, name);
  }
}

BlobId DatabaseSQLite::createBlob(const BlobLayout &blobLayout, const Blob &blob) {
  _checkTransaction("createBlob");
  // The id is computed here from the layout and the bytes, so it needs no proof later, unlike the
  // ids handed to freezeBlob and blobStreamClose.
  const BlobId blobId(blobLayout, blob);
  SQLiteTableBlob::create(_sqlite, blobId, blobLayout, blob);
  return blobId;
}

UUId DatabaseSQLite::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  _checkTransaction("blobStreamCreate");
  return SQLiteTableBlob::streamCreate(_sqlite, blobLayout, size);
}

void DatabaseSQLite::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) {
  _checkTransaction("blobStreamWrite");
  SQLiteTableBlob::streamWrite(_sqlite, streamId, data, size, offset);
}

void DatabaseSQLite::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  _checkTransaction("blobStreamClose");
  // The id may come from a remote client: prove it over the stream's rows.
  SQLiteTableBlob::closeRows(_sqlite, "streamClose", SQLiteTableBlob::streamRowName(streamId),
                             "stream " + streamId.curlyBracedGuidString(), blobId, false,
                             [](const std::function<void()> &work) { work(); });
}

void DatabaseSQLite::blobStreamDelete(const UUId &streamId) {
  SQLiteTableBlob::streamDelete(_sqlite, streamId);
}

// First step of filling a blob in pieces under an id known beforehand: createZeroBlob makes the
// room, writeBlob fills it at given offsets, and freezeBlob proves the bytes against the id.
bool DatabaseSQLite::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) {
  static const std::string name = "createZeroBlob";
  _checkTransaction(name);
  SQLiteTableBlobErrors::checkBlobId(Component, name, blobId);
  return SQLiteTableBlob::createZero(_sqlite, blobId, blobLayout, size);
}

void DatabaseSQLite::writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) {
  _checkTransaction("writeBlob");
  SQLiteTableBlob::write(_sqlite, blobId, data, size, offset);
}

bool DatabaseSQLite::freezeBlob(const BlobId &blobId) {
  static const std::string name = "freezeBlob";
  _checkTransaction(name);
  SQLiteTableBlobErrors::checkBlobId(Component, name, blobId);
  // False means that there was no such blob; bytes that do not match the id raise instead. The
  // callback runs the work directly, as the caller's transaction is already open.
  return SQLiteTableBlob::closeRows(_sqlite, "freeze", blobId.hexString(), "blob " + blobId.hexString(),
                                    blobId, false, [](const std::function<void()> &work) { work(); }) !=
         SQLiteTableBlob::Closed::Missing;
}

void DatabaseSQLite::readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const {
  SQLiteTableBlob::read(_sqlite, blobId, buffer, size, offset);
}

bool DatabaseSQLite::delBlob(const BlobId &blobId) { return SQLiteTableBlob::del(_sqlite, blobId); }

// The value comes as a pointer to a shared pointer to tell two cases apart: nullptr means that the
// request carries no value, as in has, get and del, while a pointer to an empty one means that set
// was given a null value, which raises.
Key DatabaseSQLite::_checkRequest(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                                  const std::shared_ptr<ValueKey const> &key,
                                  const std::shared_ptr<Value const> *value) const {
  // Must come first, since the checks below dereference all three.
  if (!attachment || !key || (value != nullptr && !*value)) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  _definitions->checkAttachment(Component, name, attachment->runtimeId);
  key->checkType(Component, name, attachment->typeKey.get());
  if (value != nullptr) {
    (*value)->checkType(Component, name, attachment->documentType.get());
  }
  if (!key->instanceId.isValid()) {
    throw KeyErrors::isInvalid(Component, name);
  }
  // The concept is the key's own, not the attachment's; checkType above has already accepted it
  // for the attachment's key type.
  return Key(key->instanceId, key->typeConcept->runtimeId);
}

std::shared_ptr<ValueSet> DatabaseSQLite::keys(const std::shared_ptr<Attachment> &attachment) const {
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, "keys");
  }
  _definitions->checkAttachment(attachment->runtimeId);
  std::shared_ptr<ValueSet> keys = ValueSet::make(attachment->keysType);
  for (const Key &key : SQLiteTableAttachment::keys(_sqlite, attachment->runtimeId)) {
    // A stored key holds just ids, so the attachment's key type and the registry are needed to
    // turn it back into a typed key. An attachment without documents gives an empty set.
    keys->add(key.toKey(attachment->typeKey, _definitions));
  }
  return keys;
}

bool DatabaseSQLite::has(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key) const {
  const Key wire = _checkRequest("has", attachment, key, nullptr);
  return SQLiteTableAttachment::has(_sqlite, attachment->runtimeId, wire);
}

std::shared_ptr<ValueOptional> DatabaseSQLite::get(const std::shared_ptr<Attachment> &attachment,
                                                   const std::shared_ptr<ValueKey const> &key) const {
  const Key wire = _checkRequest("get", attachment, key, nullptr);
  std::optional<Blob> stored = SQLiteTableAttachment::get(_sqlite, attachment->runtimeId, wire);
  // No stored row becomes a nil optional that still carries the document type, so callers can use
  // the result without a null check.
  if (!stored) {
    return ValueOptional::make(attachment->optionalDocumentType);
  }
  return ValueOptional::make(attachment->optionalDocumentType,
                             ValueDecoder::decode(*stored, _codec, attachment->documentType, _definitions,
                                                  false, ValueReader::KeyReading::AsStored));
}

bool DatabaseSQLite::set(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key,
                         const std::shared_ptr<Value const> &value) {
  static const std::string name = "set";
  _checkTransaction(name);
  const Key wire = _checkRequest(name, attachment, key, &value);
  // Each blob that the value names is looked up before the row is written, so a document naming a
  // missing one is refused and the earlier document stays. Looking up the info avoids loading the
  // bytes.
  for (const BlobId &blobId : BlobIdCollector::collect(value)) {
    if (!SQLiteTableBlob::info(_sqlite, blobId)) {
      throw DatabaseErrors::missingBlob(Component, blobId);
    }
  }
  // The value is encoded before the table is called, so a failure to encode leaves the stored
  // document as it was.
  return SQLiteTableAttachment::set(_sqlite, attachment->runtimeId, wire,
                                    ValueEncoder::encode(value, _codec));
}

bool DatabaseSQLite::del(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key) {
  static const std::string name = "del";
  _checkTransaction(name);
  // An unregistered attachment or a key of the wrong type raises here; false is left for a valid
  // request that finds no document.
  const Key wire = _checkRequest(name, attachment, key, nullptr);
  return SQLiteTableAttachment::del(_sqlite, attachment->runtimeId, wire);
}

} // namespace Tavik
