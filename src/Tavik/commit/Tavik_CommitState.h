#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_AttachmentGetting.h"
#include "Tavik_CommitId.h"
#include "Tavik_CommitStateTracing.h"
#include "Tavik_ValueOpcode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class CommitEvalAction;
class ValueProgram;
class Value;

// The documents of a commit database as they are at one commit, read-only.
// It holds no documents: it holds one evaluation action per Mutations commit
// of the history (index 0 nearest the commit) and builds a document on first
// request by replaying the opcodes of its key, from the newest enabled
// action that sets it whole down to index 0. Built documents are cached for
// the life of the state; callers receive copies. One thread at a time.
// States of one history share their actions: a state made on another state
// costs the same however many actions that one holds.
//
// Reads scan the actions from index 0 and stop where the key's document
// starts, so that a read costs the actions it visits, until the reads of the
// state (and of the states it extends) have visited as many actions as an
// index of the keys' actions costs to make (one pass over the programs'
// keys); then the state makes that index, or keeps the one of the state it
// extends, and reads through it. The index is shared by the states of one
// line and grows under its own lock: states of one line may be read from
// several threads.
class CommitState : public AttachmentGetting, public CommitStateTracing {
  struct Token {
    explicit Token() = default;
  };

public:
  using EvalActions = std::vector<std::shared_ptr<CommitEvalAction>>;

  CommitState(Token, const CommitId &commitId, std::shared_ptr<Definitions const> definitions,
              EvalActions evalActions);

  // The state of the empty history.
  static std::shared_ptr<CommitState> make(std::shared_ptr<Definitions const> definitions);
  // Every action must hold a program (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<CommitState>
  make(const CommitId &commitId, std::shared_ptr<Definitions const> definitions, EvalActions evalActions);
  // The actions of base behind action (index 0), which must hold a program
  // (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<CommitState> make(const CommitId &commitId,
                                           std::shared_ptr<Definitions const> definitions,
                                           std::shared_ptr<CommitEvalAction> action, const CommitState &base);

  // The actions of same (shared, as its index), at another commit.
  static std::shared_ptr<CommitState>
  make(const CommitId &commitId, std::shared_ptr<Definitions const> definitions, const CommitState &same);
  // The actions of same with the one at index replaced by action, which
  // must hold the same program.
  static std::shared_ptr<CommitState> make(const CommitId &commitId,
                                           std::shared_ptr<Definitions const> definitions,
                                           const CommitState &same, size_t index,
                                           std::shared_ptr<CommitEvalAction> action);
  // The index of the action of the commit whose program is given (nothing
  // when the commit has none here), found through the keys index when the
  // state has one and the program a key.
  std::optional<size_t> _indexOf(const CommitId &commitId, const ValueProgram *program) const;
  // The action at an index below the number of actions, through the chunks
  // (counting in hops the chunks passed).
  const CommitEvalAction &_actionAt(size_t index, size_t *hops = nullptr) const;
  // Whether the state's history is known to hold no Merge commit.
  bool _oneLine() const { return _oneLineHistory; }
  // Whether the keys index is made (or kept from the state this one extends).
  bool _hasKeyIndex() const { return _indexed.load(std::memory_order_acquire); }
  void _setOneLine(bool oneLine) { _oneLineHistory = oneLine; }
  // The index of other, when it holds the same programs in the same order
  // (a state at a Disable or Enable commit made on other's commit): only the
  // enabled flags differ, which the index does not hold.
  void _shareIndex(const CommitState &other) const;

  const CommitId &commitId() const { return _commitId; }
  const EvalActions &evalActions() const { return _actions(); }

  // The attachment must be registered in the state's definitions and the key
  // be non-null, of the attachment's key type and of a valid instance; every
  // refusal names the operation.
  std::shared_ptr<Definitions const> definitions() override { return _definitions; }
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) override;
  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override;
  // Counts a request, and a hit when the document was built before.
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) override;
  std::shared_ptr<CommitStateTrace> trace(const std::shared_ptr<Attachment> &attachment,
                                          const std::shared_ptr<ValueKey const> &key) const override;

  uint64_t cacheRequests() const { return _cacheRequests; }
  uint64_t cacheHits() const { return _cacheHits; }
  // 0 before the first request.
  float cacheHitRate() const;

  // The uncached reads on a key already tested, for the mutable state.
  bool _has(const ValueOpcodeKey &opcodeKey) const;
  // A new document, or null when there is none.
  std::shared_ptr<Value> _get(const ValueOpcodeKey &opcodeKey) const;
  // As _get, appending one program per contributing action, oldest first.
  std::shared_ptr<Value> _trace(const ValueOpcodeKey &opcodeKey, CommitStateTrace::Programs &programs) const;

private:
  ValueOpcodeKey _check(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                        const std::shared_ptr<ValueKey const> &key) const;
  // The indexes of the actions that a read of the key replays, in replay
  // order: from the newest enabled action that sets the document whole
  // (false when there is none) down to index 0, those holding the key's opcodes.
  bool _replayed(const ValueOpcodeKey &opcodeKey, std::vector<size_t> *indexes) const;

  // The action at an index for a read: from the list once it is made.
  const CommitEvalAction &_read(size_t index) const;

  struct KeyIndex;
  const KeyIndex &_keyIndex() const;
  // How many actions a read may still visit by a scan before the state makes
  // its keys index (0 once it has one): the cost of making the index less
  // the visits of the scans so far, of this state and of those it extends.
  size_t _scanBudget() const;
  // Counts the visits of a scan; makes the keys index when the scan stopped
  // on its budget.
  void _scanned(size_t visits, bool stopped) const;
  // Visits the actions from index 0 up (visit(index, action) answers true to
  // stop there) at most budget times; answers false when it stopped on the
  // budget, and the visits made in visits.
  template <typename Visit> bool _visit(size_t budget, size_t &visits, Visit visit) const;

  // Actions are kept oldest first in chunks that later states extend in
  // place: a chunk's slots below a state's count never change.
  struct ActionChunk;
  using ChunkPtr = std::shared_ptr<ActionChunk>;
  void _append(const ChunkPtr &tip, size_t tipCount, std::shared_ptr<CommitEvalAction> action) const;
  // Every action, index 0 nearest the commit, listed on first use; the
  // reads use the second list, which the chunks keep alive.
  const EvalActions &_actions() const;
  const std::vector<const CommitEvalAction *> &_ordered() const;
  template <typename List, typename Take> void _list(List &list, Take take) const;
  // In the child of a fork beside a first build (ForkBuildLock): drop the
  // lists, or the index, that the builder left unpublished.
  static void _discardList(const void *state);
  static void _discardIndex(const void *state);

  CommitId _commitId;
  // Actions that replace the chunks' ones, by position from the oldest: a
  // state decided from another shares its chunks, and its overrides but the
  // path to the one it replaces.
  struct Overrides;
  std::shared_ptr<Overrides const> _overrides;
  bool _oneLineHistory = false;
  mutable ChunkPtr _tip;
  mutable size_t _tipCount = 0;
  size_t _size = 0;
  mutable std::mutex _listMutex;
  mutable std::atomic<bool> _listed{false};
  mutable std::atomic<bool> _orderedListed{false};
  mutable std::atomic<size_t> _hops{0};
  mutable EvalActions _evalActions;
  mutable std::vector<const CommitEvalAction *> _orderedActions;
  mutable std::mutex _indexMutex;
  mutable std::atomic<bool> _indexed{false};
  // The visits of the scans so far, and the keys of the programs (at least
  // 1), which making the keys index costs.
  mutable std::atomic<size_t> _visits{0};
  size_t _cost = 1;
  mutable std::shared_ptr<KeyIndex> _index;
  std::shared_ptr<Definitions const> _definitions;
  std::unordered_map<ValueOpcodeKey, std::shared_ptr<ValueOptional>> _documentCache;
  uint64_t _cacheRequests = 0;
  uint64_t _cacheHits = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
