#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {

// The undo history of a commit store: the commits made through it and a
// cursor on the one in effect. Entry 0 is the base, never undone. Each entry
// remembers the Disable commit that first undid it, so that a later undo or
// redo acts on that commit. Only ids: it never touches a database.
class CommitUndoStack {
public:
  struct Entry {
    CommitId commitId;
    std::optional<CommitId> disableCommitId;
  };

  static const std::string Component; // "Tavik.CommitUndoStack"

  CommitUndoStack();

  void reset(const CommitId &commitId);
  bool canUndo() const { return _cursor != 0; }
  // Raises CommitUndoStackErrors::nothingToUndo at the base.
  void undo();
  bool canRedo() const { return _cursor + 1 < _entries.size(); }
  // Raises CommitUndoStackErrors::nothingToRedo on the last entry.
  void redo();
  const CommitId &currentCommitId() const { return _entries.at(_cursor).commitId; }
  const std::optional<CommitId> &currentDisableCommitId() const {
    return _entries.at(_cursor).disableCommitId;
  }
  // Drops the entries after the cursor and puts the cursor on a new last one.
  void set(const CommitId &commitId);
  void setDisableCommitId(const CommitId &commitId);
  // The entries after the base, and the cursor's index among them (none at the base).
  std::pair<std::vector<CommitId>, std::optional<uint64_t>> commitIds() const;

private:
  std::vector<Entry> _entries;
  uint64_t _cursor = 0;
};

} // namespace Tavik
