#include "Tavik_CommitState.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_ForkHandlers.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueProcessorTraced.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueSet.h"

#include <algorithm>
#include <new>
#include <shared_mutex>
#include <unordered_set>

namespace Tavik {

const std::string CommitState::Component = "Tavik.CommitState";

struct CommitState::ActionChunk {
  static constexpr size_t Capacity = 256;
  ChunkPtr older;
  // The slots of older that belong to the states made on this chunk.
  size_t olderCount = 0;
  // The slots handed out: a state extends the chunk in place only when it
  // holds every slot handed out so far.
  std::atomic<size_t> claimed{0};
  std::shared_ptr<CommitEvalAction> slots[Capacity];

  ActionChunk() = default;
  ActionChunk(const ActionChunk &) = delete;
  ActionChunk &operator=(const ActionChunk &) = delete;
  // A long history lets go of its chunks one after the other, not nested.
  ~ActionChunk() {
    ChunkPtr next = std::move(older);
    while (next && next.use_count() == 1) {
      ChunkPtr after = std::move(next->older);
      next.reset();
      next = std::move(after);
    }
  }
};

// A tree of Fan slots a node over the positions, the actions in the nodes of
// its lowest level: a change copies the nodes of one path and shares the
// others, so that deciding a state from another costs the depth of the tree
// (a few nodes below 2^32 positions), whatever the overrides it holds.
// Immutable once made.
struct CommitState::Overrides {
  static constexpr unsigned Bits = 4;
  static constexpr size_t Fan = size_t{1} << Bits;
  struct Node {
    // Nodes above the lowest level, actions at it.
    std::vector<std::shared_ptr<Node const>> children;
    std::vector<std::shared_ptr<CommitEvalAction>> actions;
  };
  // The height of the tree: it holds the positions below Fan^levels.
  unsigned levels = 1;
  std::shared_ptr<Node const> root;

  static bool beyond(size_t position, unsigned levels) {
    return levels * Bits < 64 && (static_cast<uint64_t>(position) >> (levels * Bits)) != 0;
  }

  const CommitEvalAction *find(size_t position) const {
    if (beyond(position, levels)) {
      return nullptr;
    }
    const Node *node = root.get();
    for (unsigned level = levels; node != nullptr && level > 1; --level) {
      node = node->children[(position >> ((level - 1) * Bits)) & (Fan - 1)].get();
    }
    return node == nullptr ? nullptr : node->actions[position & (Fan - 1)].get();
  }

  // These overrides (none when from is null) with the action at position.
  static std::shared_ptr<Overrides const> with(const Overrides *from, size_t position,
                                               std::shared_ptr<CommitEvalAction> action) {
    auto made = std::make_shared<Overrides>();
    if (from != nullptr) {
      made->levels = from->levels;
      made->root = from->root;
    }
    while (beyond(position, made->levels)) {
      if (made->root) {
        auto up = std::make_shared<Node>();
        up->children.resize(Fan);
        up->children[0] = std::move(made->root);
        made->root = std::move(up);
      }
      ++made->levels;
    }
    made->root = set(made->root.get(), made->levels, position, std::move(action));
    return made;
  }

  // Every action, by ascending position.
  template <typename Visit> void forEach(Visit visit) const {
    if (root) {
      walk(*root, levels, 0, visit);
    }
  }

private:
  static std::shared_ptr<Node const> set(const Node *node, unsigned level, size_t position,
                                         std::shared_ptr<CommitEvalAction> action) {
    auto copy = node != nullptr ? std::make_shared<Node>(*node) : std::make_shared<Node>();
    const size_t slot = (position >> ((level - 1) * Bits)) & (Fan - 1);
    if (level == 1) {
      copy->actions.resize(Fan);
      copy->actions[slot] = std::move(action);
    } else {
      copy->children.resize(Fan);
      copy->children[slot] = set(copy->children[slot].get(), level - 1, position, std::move(action));
    }
    return copy;
  }

  // At most 64 / Bits levels deep.
  template <typename Visit> static void walk(const Node &node, unsigned level, size_t first, Visit &visit) {
    for (size_t slot = 0; slot < Fan; ++slot) {
      const size_t position = first + (slot << ((level - 1) * Bits));
      if (level == 1) {
        if (!node.actions.empty() && node.actions[slot]) {
          visit(position, node.actions[slot]);
        }
      } else if (!node.children.empty() && node.children[slot]) {
        walk(*node.children[slot], level - 1, position, visit);
      }
    }
  }
};

namespace {

// Every keys index of the process. A fork waits, holding each index's lock,
// until no other thread reads or grows one: the child's copies are whole, and
// it takes fresh locks for them, since the ones copied are held by a thread
// of the parent.
struct CommitStateKeyIndexes {
  std::mutex guard;
  std::unordered_set<std::shared_mutex *> locks;
};

void commitStateKeyIndexesEnter();
void commitStateKeyIndexesParent();
void commitStateKeyIndexesChild();

CommitStateKeyIndexes &commitStateKeyIndexes() {
  // Never destroyed: states may be released after the statics.
  static auto *const made = [] {
    auto *indexes = new CommitStateKeyIndexes;
    ForkHandlers::add(ForkHandlers::Stage::StateKeyIndexes, commitStateKeyIndexesEnter,
                      commitStateKeyIndexesParent, commitStateKeyIndexesChild);
    return indexes;
  }();
  return *made;
}

void commitStateKeyIndexesEnter() {
  auto &indexes = commitStateKeyIndexes();
  indexes.guard.lock();
  for (std::shared_mutex *lock : indexes.locks) {
    lock->lock();
  }
}

void commitStateKeyIndexesParent() {
  auto &indexes = commitStateKeyIndexes();
  for (std::shared_mutex *lock : indexes.locks) {
    lock->unlock();
  }
  indexes.guard.unlock();
}

void commitStateKeyIndexesChild() {
  auto &indexes = commitStateKeyIndexes();
  for (std::shared_mutex *lock : indexes.locks) {
    // Held in the name of the parent's thread: a fresh one in its place.
    new (lock) std::shared_mutex;
  }
  indexes.guard.unlock();
}

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool commitStateKeyIndexesAtLoad = (commitStateKeyIndexes(), true);

} // namespace

// The actions of a line of states that hold opcodes of each key. Positions
// count the line's actions from the oldest (0); a state of n actions sees
// positions below n, its action index n - 1 - position. Each mark is a
// position doubled, plus 1 when the program sets the document whole. Keys
// point into the programs, which the index holds.
struct CommitState::KeyIndex {
  struct Hash {
    size_t operator()(const ValueOpcodeKey *key) const { return static_cast<size_t>(key->hash()); }
  };
  struct Equal {
    bool operator()(const ValueOpcodeKey *a, const ValueOpcodeKey *b) const { return *a == *b; }
  };
  // Ascending; most keys have a single action, held without allocation.
  struct Marks {
    uint64_t first = 0;
    bool listed = false;
    std::vector<uint64_t> more;

    size_t size() const { return 1 + more.size(); }
    uint64_t at(size_t index) const { return index == 0 ? first : more[index - 1]; }
    // How many marks lie below the position.
    size_t below(uint64_t position) const {
      const uint64_t limit = position * 2;
      if (first >= limit) {
        return 0;
      }
      return 1 + static_cast<size_t>(std::lower_bound(more.begin(), more.end(), limit) - more.begin());
    }
  };
  using Entries = std::unordered_map<const ValueOpcodeKey *, Marks, Hash, Equal>;

  KeyIndex() {
    auto &indexes = commitStateKeyIndexes();
    std::lock_guard<std::mutex> lock(indexes.guard);
    indexes.locks.insert(&mutex);
  }
  ~KeyIndex() {
    auto &indexes = commitStateKeyIndexes();
    std::lock_guard<std::mutex> lock(indexes.guard);
    indexes.locks.erase(&mutex);
  }
  KeyIndex(const KeyIndex &) = delete;
  KeyIndex &operator=(const KeyIndex &) = delete;

  mutable std::shared_mutex mutex;
  size_t count = 0;
  std::vector<std::shared_ptr<ValueProgram const>> programs;
  Entries entries;
  // Per attachment, the keys that some action sets whole, in the order of their first set.
  std::unordered_map<UUId, std::vector<const Entries::value_type *>> setKeys;

  // The program of the next position; the caller holds the lock or the only reference.
  void add(std::shared_ptr<ValueProgram const> program) {
    const uint64_t position = count;
    for (const auto &[key, opcodes] : program->keyedOpcodes()) {
      const bool sets = program->hasDocumentSet(key);
      const uint64_t mark = position * 2 + (sets ? 1 : 0);
      auto [found, inserted] = entries.try_emplace(&key);
      Marks &marks = found->second;
      if (inserted) {
        marks.first = mark;
      } else {
        marks.more.push_back(mark);
      }
      if (sets && !marks.listed) {
        marks.listed = true;
        setKeys[key.attachmentRuntimeId()].push_back(&*found);
      }
    }
    programs.push_back(std::move(program));
    ++count;
  }
};

CommitState::CommitState(Token, const CommitId &commitId, std::shared_ptr<Definitions const> definitions,
                         EvalActions evalActions)
    : _commitId(commitId), _definitions(std::move(definitions)) {
  // Kept in chunks from the start: a state made on this one extends them,
  // and letting go of a state costs no pass over its actions.
  _size = evalActions.size();
  for (size_t index = evalActions.size(); index-- > 0;) {
    _cost += evalActions[index]->program()->keyedOpcodes().size();
    _append(_tip, _tipCount, std::move(evalActions[index]));
  }
}

void CommitState::_append(const ChunkPtr &tip, size_t tipCount,
                          std::shared_ptr<CommitEvalAction> action) const {
  if (tip && tipCount < ActionChunk::Capacity) {
    size_t expected = tipCount;
    if (tip->claimed.compare_exchange_strong(expected, tipCount + 1)) {
      tip->slots[tipCount] = std::move(action);
      _tip = tip;
      _tipCount = tipCount + 1;
      return;
    }
  }
  auto chunk = std::make_shared<ActionChunk>();
  chunk->older = tip;
  chunk->olderCount = tipCount;
  chunk->claimed = 1;
  chunk->slots[0] = std::move(action);
  _tip = std::move(chunk);
  _tipCount = 1;
}

template <typename List, typename Take> void CommitState::_list(List &list, Take take) const {
  list.reserve(_size);
  size_t count = _tipCount;
  for (const ActionChunk *chunk = _tip.get(); chunk != nullptr; chunk = chunk->older.get()) {
    for (size_t slot = count; slot-- > 0;) {
      list.push_back(take(chunk->slots[slot]));
    }
    count = chunk->olderCount;
  }
  if (_overrides) {
    _overrides->forEach([&](size_t position, const std::shared_ptr<CommitEvalAction> &action) {
      if (position < _size) {
        list[_size - 1 - position] = take(action);
      }
    });
  }
}

const CommitEvalAction &CommitState::_read(size_t index) const {
  if (_orderedListed.load(std::memory_order_acquire)) {
    return *_orderedActions[index];
  }
  size_t hops = 0;
  const CommitEvalAction &action = _actionAt(index, &hops);
  // Once the reads have walked as many chunks as listing would cost, the
  // later ones read the list.
  if (_hops.fetch_add(hops, std::memory_order_relaxed) + hops > _size / 64 + 16) {
    _ordered();
  }
  return action;
}

const CommitEvalAction &CommitState::_actionAt(size_t index, size_t *hops) const {
  const size_t position = _size - 1 - index;
  if (_overrides) {
    if (const CommitEvalAction *found = _overrides->find(position)) {
      return *found;
    }
  }
  // The tip's slots hold the newest positions; each older chunk the ones below.
  size_t end = _size;
  size_t count = _tipCount;
  const ActionChunk *chunk = _tip.get();
  while (position < end - count) {
    end -= count;
    count = chunk->olderCount;
    chunk = chunk->older.get();
    if (hops != nullptr) {
      ++*hops;
    }
  }
  return *chunk->slots[count - (end - position)];
}

template <typename Visit> bool CommitState::_visit(size_t budget, size_t &visits, Visit visit) const {
  visits = 0;
  if (_orderedListed.load(std::memory_order_acquire)) {
    for (const CommitEvalAction *action : _orderedActions) {
      if (visits == budget) {
        return false;
      }
      if (visit(visits++, *action)) {
        return true;
      }
    }
    return true;
  }
  // Newest first through the chunks, each action as the overrides replace it.
  size_t count = _tipCount;
  for (const ActionChunk *chunk = _tip.get(); chunk != nullptr && visits < _size;
       chunk = chunk->older.get()) {
    for (size_t slot = count; slot-- > 0 && visits < _size;) {
      if (visits == budget) {
        return false;
      }
      const CommitEvalAction *action = chunk->slots[slot].get();
      if (_overrides) {
        if (const CommitEvalAction *replaced = _overrides->find(_size - 1 - visits)) {
          action = replaced;
        }
      }
      if (visit(visits++, *action)) {
        return true;
      }
    }
    count = chunk->olderCount;
  }
  return true;
}

size_t CommitState::_scanBudget() const {
  if (_indexed.load(std::memory_order_acquire)) {
    return 0;
  }
  const size_t visits = _visits.load(std::memory_order_relaxed);
  return visits < _cost ? _cost - visits : 0;
}

void CommitState::_scanned(size_t visits, bool stopped) const {
  _visits.fetch_add(visits, std::memory_order_relaxed);
  if (stopped) {
    _keyIndex();
  }
}

std::optional<size_t> CommitState::_indexOf(const CommitId &commitId, const ValueProgram *program) const {
  const bool keyed = !program->keyedOpcodes().empty();
  if (!_indexed.load(std::memory_order_acquire) || !keyed) {
    // A program without keys is not in the index: its commit is looked for
    // whatever it costs. An action replaced by another keeps its program.
    std::optional<size_t> found;
    const auto look = [&](size_t index, const CommitEvalAction &action) {
      if (action.program().get() == program && action.header()->commitId() == commitId) {
        found = index;
        return true;
      }
      return false;
    };
    size_t visits = 0;
    if (!keyed) {
      _visit(_size, visits, look);
      return found;
    }
    const size_t budget = _scanBudget();
    const bool whole = budget != 0 && _visit(budget, visits, look);
    _scanned(visits, !whole);
    if (whole) {
      return found;
    }
  }
  const KeyIndex &index = *_index;
  std::shared_lock<std::shared_mutex> lock(index.mutex);
  auto found = index.entries.find(&program->keyedOpcodes().begin()->first);
  if (found == index.entries.end()) {
    return std::nullopt;
  }
  const KeyIndex::Marks &marks = found->second;
  for (size_t at = marks.below(_size); at-- > 0;) {
    const uint64_t position = marks.at(at) / 2;
    if (index.programs[position].get() == program &&
        _actionAt(_size - 1 - position).header()->commitId() == commitId) {
      return _size - 1 - position;
    }
  }
  return std::nullopt;
}

const CommitState::EvalActions &CommitState::_actions() const {
  if (!_listed.load(std::memory_order_acquire)) {
    ForkBuildLock lock(_listMutex, _discardList, this);
    if (!_listed.load(std::memory_order_relaxed)) {
      _list(_evalActions, [](const std::shared_ptr<CommitEvalAction> &action) { return action; });
      _listed.store(true, std::memory_order_release);
    }
  }
  return _evalActions;
}

const std::vector<const CommitEvalAction *> &CommitState::_ordered() const {
  if (!_orderedListed.load(std::memory_order_acquire)) {
    ForkBuildLock lock(_listMutex, _discardList, this);
    if (!_orderedListed.load(std::memory_order_relaxed)) {
      _list(_orderedActions, [](const std::shared_ptr<CommitEvalAction> &action) { return action.get(); });
      _orderedListed.store(true, std::memory_order_release);
    }
  }
  return _orderedActions;
}

// A list or an index that a thread of the parent was making is perhaps torn
// in the child: let go of its memory unread, and start again from nothing.
void CommitState::_discardList(const void *state) {
  const auto *self = static_cast<const CommitState *>(state);
  if (!self->_listed.load(std::memory_order_relaxed)) {
    new (&self->_evalActions) EvalActions;
  }
  if (!self->_orderedListed.load(std::memory_order_relaxed)) {
    new (&self->_orderedActions) std::vector<const CommitEvalAction *>;
  }
}

void CommitState::_discardIndex(const void *state) {
  const auto *self = static_cast<const CommitState *>(state);
  if (!self->_indexed.load(std::memory_order_relaxed)) {
    new (&self->_index) std::shared_ptr<KeyIndex>;
  }
}

std::shared_ptr<CommitState> CommitState::make(std::shared_ptr<Definitions const> definitions) {
  auto state =
      std::make_shared<CommitState>(Token{}, CommitId::Invalid(), std::move(definitions), EvalActions{});
  state->_oneLineHistory = true;
  return state;
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               EvalActions evalActions) {
  for (const auto &action : evalActions) {
    if (!action || !action->program()) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), std::move(evalActions));
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               std::shared_ptr<CommitEvalAction> action,
                                               const CommitState &base) {
  if (!action || !action->program()) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  auto state = std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), EvalActions{});
  std::shared_ptr<ValueProgram const> program = action->program();
  state->_overrides = base._overrides;
  state->_oneLineHistory = base._oneLineHistory;
  state->_append(base._tip, base._tipCount, std::move(action));
  state->_size = base._size + 1;
  state->_visits = base._visits.load(std::memory_order_relaxed);
  state->_cost = base._cost + program->keyedOpcodes().size();
  // The line's index grows in place when no other state extended it yet.
  if (base._indexed.load(std::memory_order_acquire)) {
    const auto &index = base._index;
    std::unique_lock<std::shared_mutex> lock(index->mutex);
    if (index->count == base._size) {
      index->add(std::move(program));
      state->_index = index;
      state->_indexed.store(true, std::memory_order_release);
    }
  }
  return state;
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               const CommitState &same) {
  auto state = std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), EvalActions{});
  state->_overrides = same._overrides;
  state->_oneLineHistory = same._oneLineHistory;
  state->_tip = same._tip;
  state->_tipCount = same._tipCount;
  state->_size = same._size;
  state->_visits = same._visits.load(std::memory_order_relaxed);
  state->_cost = same._cost;
  if (same._indexed.load(std::memory_order_acquire)) {
    state->_index = same._index;
    state->_indexed.store(true, std::memory_order_release);
  }
  return state;
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               const CommitState &same, size_t index,
                                               std::shared_ptr<CommitEvalAction> action) {
  auto state = make(commitId, std::move(definitions), same);
  state->_overrides = Overrides::with(same._overrides.get(), same._size - 1 - index, std::move(action));
  return state;
}

ValueOpcodeKey CommitState::_check(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                                   const std::shared_ptr<ValueKey const> &key) const {
  if (!key) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  _definitions->checkAttachment(Component, name, attachment->runtimeId);
  key->checkType(Component, name, attachment->typeKey.get());
  if (!key->instanceId.isValid()) {
    throw KeyErrors::isInvalid(Component, name);
  }
  return ValueOpcodeKey(attachment->runtimeId, key->instanceId, key->typeConcept->runtimeId);
}

const CommitState::KeyIndex &CommitState::_keyIndex() const {
  if (!_indexed.load(std::memory_order_acquire)) {
    ForkBuildLock lock(_indexMutex, _discardIndex, this);
    if (!_indexed.load(std::memory_order_relaxed)) {
      auto index = std::make_shared<KeyIndex>();
      const auto &actions = _ordered();
      index->programs.reserve(actions.size());
      for (size_t position = 0; position < actions.size(); ++position) {
        index->add(actions[actions.size() - 1 - position]->program());
      }
      _index = std::move(index);
      _indexed.store(true, std::memory_order_release);
    }
  }
  return *_index;
}

void CommitState::_shareIndex(const CommitState &other) const {
  if (&other == this || _indexed.load(std::memory_order_acquire) ||
      !other._indexed.load(std::memory_order_acquire) || other._size != _size) {
    return;
  }
  const auto &mine = _ordered();
  const auto &theirs = other._ordered();
  for (size_t index = 0; index < mine.size(); ++index) {
    if (mine[index]->program() != theirs[index]->program()) {
      return;
    }
  }
  ForkBuildLock lock(_indexMutex, _discardIndex, this);
  if (!_indexed.load(std::memory_order_relaxed)) {
    _index = other._index;
    _indexed.store(true, std::memory_order_release);
  }
}

std::shared_ptr<ValueSet> CommitState::keys(const std::shared_ptr<Attachment> &attachment) {
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, "keys");
  }
  _definitions->checkAttachment(Component, "keys", attachment->runtimeId);
  auto keys = ValueSet::make(attachment->keysType);
  // The keys visit every action: a scan when the budget holds them all.
  if (const size_t budget = _scanBudget(); budget != 0) {
    if (budget >= _size) {
      std::vector<const ValueProgram::KeySet *> sets;
      size_t visits = 0;
      _visit(_size, visits, [&](size_t, const CommitEvalAction &action) {
        if (action.enabled()) {
          if (const auto &set = action.program()->documentSetKeys(attachment->runtimeId); !set.empty()) {
            sets.push_back(&set);
          }
        }
        return false;
      });
      _scanned(visits, false);
      // Oldest first, as the index lists them: keys made in ascending order
      // then join the set at its end.
      for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
        for (const auto &opcodeKey : **set) {
          keys->add(opcodeKey.toKey(attachment->typeKey, _definitions));
        }
      }
      return keys;
    }
    _scanned(0, true);
  }
  const KeyIndex &index = _keyIndex();
  std::shared_lock<std::shared_mutex> lock(index.mutex);
  auto found = index.setKeys.find(attachment->runtimeId);
  if (found == index.setKeys.end()) {
    return keys;
  }
  for (const auto *entry : found->second) {
    const KeyIndex::Marks &marks = entry->second;
    for (size_t at = marks.below(_size); at-- > 0;) {
      const uint64_t mark = marks.at(at);
      if ((mark & 1) != 0 && _read(_size - 1 - mark / 2).enabled()) {
        keys->add(entry->first->toKey(attachment->typeKey, _definitions));
        break;
      }
    }
  }
  return keys;
}

bool CommitState::_replayed(const ValueOpcodeKey &opcodeKey, std::vector<size_t> *indexes) const {
  if (const size_t budget = _scanBudget(); budget != 0) {
    // From index 0 up to the newest enabled action that sets the document
    // whole, noting on the way the actions that hold the key's opcodes.
    bool sets = false;
    size_t visits = 0;
    const bool whole = _visit(budget, visits, [&](size_t at, const CommitEvalAction &action) {
      if (action.program()->opcodes(opcodeKey).empty()) {
        return false;
      }
      sets = action.enabled() && action.program()->hasDocumentSet(opcodeKey);
      if (indexes != nullptr) {
        indexes->push_back(at);
      }
      return sets;
    });
    _scanned(visits, !whole);
    if (whole) {
      if (indexes != nullptr) {
        if (sets) {
          std::reverse(indexes->begin(), indexes->end());
        } else {
          indexes->clear();
        }
      }
      return sets;
    }
    if (indexes != nullptr) {
      indexes->clear();
    }
  }
  const KeyIndex &index = _keyIndex();
  std::shared_lock<std::shared_mutex> lock(index.mutex);
  auto found = index.entries.find(&opcodeKey);
  if (found == index.entries.end()) {
    return false;
  }
  const KeyIndex::Marks &marks = found->second;
  const size_t end = marks.below(_size);
  for (size_t start = end; start-- > 0;) {
    const uint64_t mark = marks.at(start);
    if ((mark & 1) == 0 || !_read(_size - 1 - mark / 2).enabled()) {
      continue;
    }
    if (indexes != nullptr) {
      for (size_t at = start; at < end; ++at) {
        indexes->push_back(_size - 1 - marks.at(at) / 2);
      }
    }
    return true;
  }
  return false;
}

bool CommitState::_has(const ValueOpcodeKey &opcodeKey) const { return _replayed(opcodeKey, nullptr); }

bool CommitState::has(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key) {
  return _has(_check("has", attachment, key));
}

std::shared_ptr<Value> CommitState::_get(const ValueOpcodeKey &opcodeKey) const {
  std::shared_ptr<Value> document;
  std::vector<size_t> indexes;
  if (!_replayed(opcodeKey, &indexes)) {
    return document;
  }
  for (const size_t index : indexes) {
    const CommitEvalAction *action = &_read(index);
    ValueProcessor::get(ValueProcessor::Mode::Tolerant, action->enabled(),
                        action->program()->opcodes(opcodeKey), document);
  }
  return document;
}

std::shared_ptr<ValueOptional> CommitState::get(const std::shared_ptr<Attachment> &attachment,
                                                const std::shared_ptr<ValueKey const> &key) {
  const ValueOpcodeKey opcodeKey = _check("get", attachment, key);
  ++_cacheRequests;
  auto found = _documentCache.find(opcodeKey);
  if (found != _documentCache.end()) {
    ++_cacheHits;
    return found->second->copy();
  }
  auto optional = ValueOptional::make(attachment->optionalDocumentType, _get(opcodeKey));
  _documentCache.emplace(opcodeKey, optional);
  return optional->copy();
}

float CommitState::cacheHitRate() const {
  if (_cacheRequests == 0) {
    return 0.0f;
  }
  return static_cast<float>(_cacheHits) / static_cast<float>(_cacheRequests);
}

std::shared_ptr<Value> CommitState::_trace(const ValueOpcodeKey &opcodeKey,
                                           CommitStateTrace::Programs &programs) const {
  std::shared_ptr<Value> document;
  std::vector<size_t> indexes;
  if (!_replayed(opcodeKey, &indexes)) {
    return document;
  }
  for (const size_t index : indexes) {
    const CommitEvalAction *action = &_read(index);
    auto trace = ValueProcessorTrace::make(action->enabled());
    ValueProcessorTraced::get(trace, action->program()->opcodes(opcodeKey), document);
    programs.push_back(CommitStateTraceProgram::make(action->header(), trace));
  }
  return document;
}

std::shared_ptr<CommitStateTrace> CommitState::trace(const std::shared_ptr<Attachment> &attachment,
                                                     const std::shared_ptr<ValueKey const> &key) const {
  const ValueOpcodeKey opcodeKey = _check("trace", attachment, key);
  CommitStateTrace::Programs programs;
  auto document = _trace(opcodeKey, programs);
  return CommitStateTrace::make(
      attachment, key, ValueOptional::make(attachment->optionalDocumentType, document), std::move(programs));
}

} // namespace Tavik
