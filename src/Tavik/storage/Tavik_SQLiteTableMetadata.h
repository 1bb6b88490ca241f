#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Tavik {

class SQLite;

// The table "kq_metadata": named values of a database file, one row each,
// created by
//   CREATE TABLE IF NOT EXISTS kq_metadata (identifier TEXT PRIMARY KEY, data BLOB) STRICT
//
// Every operation runs inside the caller's transaction (none begins or ends
// one) and raises SQLiteErrors::isClosed (component
// "Tavik.SQliteTableMetadata") on a closed connection.
class SQLiteTableMetadata {
public:
  SQLiteTableMetadata() = delete;

  static void createTable(const std::shared_ptr<SQLite> &sqlite);
  static std::set<std::string> ids(const std::shared_ptr<SQLite> &sqlite);
  static bool has(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);
  // Stores data under identifier, replacing an earlier value. A value larger
  // than the connection's payload limit raises SQLiteErrors::payloadTooLarge
  // before any statement runs.
  static void set(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier, const Blob &data);
  // Empty when the identifier has no row; an empty Blob for an empty value.
  static std::optional<Blob> get(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);
  static void del(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
