#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_Key.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

class SQLite;

// The table "kq_attachment" of a document database file, one row per
// attachment and key holding that key's encoded document:
//   CREATE TABLE IF NOT EXISTS kq_attachment (attachment_rid TEXT NOT NULL, instance_id TEXT NOT NULL,
//     concept_rid TEXT NOT NULL, data BLOB, PRIMARY KEY(attachment_rid, instance_id, concept_rid)) STRICT
// The bytes are the caller's: the table neither encodes nor decodes them, and
// they travel only through blob handles. No operation begins or ends a
// transaction. Errors name the component "Tavik.SQLiteTableAttachment".
class SQLiteTableAttachment {
public:
  SQLiteTableAttachment() = delete;

  // Whether "kq_metadata", "kq_blob" and "kq_attachment" are all there;
  // further tables do not matter. A closed connection raises the
  // connection's own error (operation "tables").
  static bool hasTables(const std::shared_ptr<SQLite> &sqlite);
  static void createTable(const std::shared_ptr<SQLite> &sqlite);
  static std::optional<int64_t> rowIdInTable(const std::shared_ptr<SQLite> &sqlite,
                                             const UUId &attachmentRuntimeId, const Key &key);
  // In the order the library returns the rows.
  static std::vector<Key> keys(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId);
  static bool has(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId, const Key &key);
  // Empty when the key has no row.
  static std::optional<Blob> get(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId,
                                 const Key &key);
  // Replaces any earlier row of the key (the new row gets a new row id). Data
  // above SQLite::maxPayloadSize() raises SQLiteErrors::payloadTooLarge
  // before any statement runs, leaving the earlier row as it was.
  static bool set(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId, const Key &key,
                  const Blob &data);
  // Whether a row was removed.
  static bool del(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId, const Key &key);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
