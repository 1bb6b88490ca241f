// The undo history of a commit store: ids and a cursor, no database.
#include "Tavik_CommitUndoStack.h"
#include "Tavik_CommitUndoStackErrors.h"

#include "sqlite_test_support.h"

#include <gtest/gtest.h>

namespace test_commit_undo_stack {

using namespace Tavik;
using SQLiteTest::expectError;

// One letter repeated forty times makes the id text, so ids built from different letters differ.
CommitId idOf(char c) { return CommitId::parse(std::string(40, c)); }

using Ids = std::pair<std::vector<CommitId>, std::optional<uint64_t>>;

TEST(CommitUndoStack, TheCursorWalksTheEntriesAfterTheBase) {
  CommitUndoStack stack;
  EXPECT_FALSE(stack.canUndo());
  EXPECT_FALSE(stack.canRedo());
  EXPECT_EQ(stack.commitIds(), (Ids{{}, std::nullopt}));
  EXPECT_EQ(stack.currentCommitId(), CommitId::Invalid());
  EXPECT_FALSE(stack.currentDisableCommitId());

  const CommitId a = idOf('a'), b = idOf('b'), c = idOf('c'), d = idOf('d');
  stack.set(a);
  stack.set(b);
  EXPECT_EQ(stack.commitIds(), (Ids{{a, b}, 1}));
  // The disable id belongs to the entry under the cursor, here b, and comes back once redo returns
  // to it.
  stack.setDisableCommitId(d);
  stack.undo();
  EXPECT_EQ(stack.commitIds(), (Ids{{a, b}, 0}));
  EXPECT_EQ(stack.currentCommitId(), a);
  stack.redo();
  EXPECT_EQ(stack.currentDisableCommitId(), d);
  stack.undo();
  stack.undo();
  // Undoing the first entry empties the cursor rather than the list, so both entries can still be
  // redone.
  EXPECT_EQ(stack.commitIds(), (Ids{{a, b}, std::nullopt}));
  EXPECT_TRUE(stack.canRedo());
  EXPECT_FALSE(stack.canUndo());
  stack.redo();

  // A new commit drops the entry that was undone and not redone.
  stack.set(c);
  // The redo put the cursor on a at index 0; set drops b behind it and places c at index 1.
  EXPECT_EQ(stack.commitIds(), (Ids{{a, c}, 1}));
  EXPECT_FALSE(stack.canRedo());

  stack.reset(d);
  // The commit given to reset becomes the base: it is current although no entry lists it, so there
  // is nothing to undo.
  EXPECT_EQ(stack.commitIds(), (Ids{{}, std::nullopt}));
  EXPECT_EQ(stack.currentCommitId(), d);
}

TEST(CommitUndoStack, UndoAndRedoPastTheEndsAreRefusedWithoutMoving) {
  CommitUndoStack stack;
  expectError([&] { stack.undo(); },
              {"Tavik.CommitUndoStack", "CommitUndoStackErrors", 0, "Nothing to undo"});
  stack.set(idOf('a'));
  expectError([&] { stack.redo(); },
              {"Tavik.CommitUndoStack", "CommitUndoStackErrors", 1, "Nothing to redo"});
  EXPECT_EQ(stack.commitIds(), (Ids{{idOf('a')}, 0}));
}

} // namespace test_commit_undo_stack
