#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_CommitRecords.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class SQLite;

// The table "kq_commit" of a commit database file, one row per commit:
//   CREATE TABLE IF NOT EXISTS kq_commit (commit_id TEXT PRIMARY KEY, parent_id TEXT, timestamp REAL,
//     label TEXT, type INTEGER, target_id TEXT, data BLOB) STRICT
// and the questions about the commit graph that the backend asks of it. Ids
// are stored as given; the first commit is the row with row id 1. Opcode
// blobs travel only through blob handles. No operation begins or ends a
// transaction. Errors name the component "Tavik.SQLiteTableCommit".
class SQLiteTableCommit {
public:
  SQLiteTableCommit() = delete;

  static void createTable(const std::shared_ptr<SQLite> &sqlite);
  // Whether "kq_metadata", "kq_blob" and "kq_commit" are all there.
  static bool hasTables(const std::shared_ptr<SQLite> &sqlite);
  static std::set<CommitId> commitIds(const std::shared_ptr<SQLite> &sqlite);
  // Column 0 of every row of query, a fixed SQL text.
  static std::set<CommitId> commitIds(const std::shared_ptr<SQLite> &sqlite, const std::string &query);
  // Neither a parent nor a merged target of any commit.
  static std::set<CommitId> headCommitIds(const std::shared_ptr<SQLite> &sqlite);
  static std::set<CommitId> childrenCommitIds(const std::shared_ptr<SQLite> &sqlite,
                                              const CommitId &commitId);
  // The Merge commits whose target is commitId.
  static std::set<CommitId> nephewCommitIds(const std::shared_ptr<SQLite> &sqlite, const CommitId &commitId);
  static std::optional<CommitId> firstCommitId(const std::shared_ptr<SQLite> &sqlite);
  static std::optional<CommitId> lastCommitId(const std::shared_ptr<SQLite> &sqlite);
  static bool commitExists(const std::shared_ptr<SQLite> &sqlite, const CommitId &commitId);
  static std::shared_ptr<CommitHeader> commitHeader(const std::shared_ptr<SQLite> &sqlite,
                                                    const CommitId &commitId);
  // False when the id is stored already. Data beyond the connection's payload
  // limit raises SQLiteErrors::payloadTooLarge before any statement runs.
  static bool createCommitData(const std::shared_ptr<SQLite> &sqlite,
                               const std::shared_ptr<CommitData> &commitData);
  static std::shared_ptr<CommitData> commitData(const std::shared_ptr<SQLite> &sqlite,
                                                const CommitId &commitId);
  // In row id order.
  static std::vector<std::shared_ptr<CommitData>> commitDatas(const std::shared_ptr<SQLite> &sqlite);
  // In id order; absent ids are skipped.
  static std::vector<std::shared_ptr<CommitData>> commitDatas(const std::shared_ptr<SQLite> &sqlite,
                                                              const std::set<CommitId> &commitIds);
  static void deleteCommit(const std::shared_ptr<SQLite> &sqlite, const CommitId &commitId);
  // Deletes every commit but the first; nothing when there is no first commit.
  static void resetCommits(const std::shared_ptr<SQLite> &sqlite);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
