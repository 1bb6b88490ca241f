/*
 * Keeps the undo history as a list of entries and a cursor: undo and redo only move the cursor,
 * while set and reset rewrite the entries.
 */
#include "Tavik_CommitUndoStack.h"

#include "Tavik_CommitUndoStackErrors.h"

namespace Tavik {

const std::string CommitUndoStack::Component = "Tavik.CommitUndoStack";

CommitUndoStack::CommitUndoStack() : _entries{Entry{CommitId::Invalid(), std::nullopt}} {}

void CommitUndoStack::reset(const CommitId &commitId) {
  _entries.assign(1, Entry{commitId, std::nullopt});
  _cursor = 0;
}

void CommitUndoStack::undo() {
  if (!canUndo()) {
    throw CommitUndoStackErrors::nothingToUndo(Component);
  }
  --_cursor;
}

void CommitUndoStack::redo() {
  if (!canRedo()) {
    throw CommitUndoStackErrors::nothingToRedo(Component);
  }
  ++_cursor;
}

void CommitUndoStack::set(const CommitId &commitId) {
  // Cuts off what could be redone: with four entries and the cursor at 1, two stay, the new commit
  // becomes entry 2 and the cursor follows it.
  _entries.resize(_cursor + 1);
  _entries.push_back(Entry{commitId, std::nullopt});
  _cursor = _entries.size() - 1;
}

void CommitUndoStack::setDisableCommitId(const CommitId &commitId) {
  _entries.at(_cursor).disableCommitId = commitId;
}

std::pair<std::vector<CommitId>, std::optional<uint64_t>> CommitUndoStack::commitIds() const {
  std::vector<CommitId> ids;
  ids.reserve(_entries.size() - 1);
  for (size_t i = 1; i < _entries.size(); ++i) {
    ids.push_back(_entries[i].commitId);
  }
  std::optional<uint64_t> index;
  if (_cursor != 0) {
    // The returned list leaves out the base, so cursor 3 becomes index 2.
    index = _cursor - 1;
  }
  return {std::move(ids), index};
}

} // namespace Tavik
