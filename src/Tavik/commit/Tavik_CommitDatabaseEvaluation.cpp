// The half of the commit database that decides which commits take part in
// the state at a commit, and whether each counts.
#include "Tavik_CommitDatabase.h"

#include "Tavik_Commit.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"

#include <vector>

namespace Tavik {

std::shared_ptr<CommitState> CommitDatabase::state(const CommitId &commitId) const {
  if (!commitId.isValid()) {
    return initialState();
  }
  if (!_commitExists(commitId)) {
    throw CommitErrors::missingCommit(Component, commitId);
  }
  // Taken before the walks: a reload during them does not change the state's.
  std::shared_ptr<Definitions const> definitions = _definitions;
  std::shared_ptr<CommitState> state;
  auto last = _lastState.lock();
  if (last) {
    CachedCommit &cached = _cached(commitId);
    const auto &header = cached.commit->header();
    // From its commit the walks go only to its parent, with the flag they
    // start with: the parent's actions follow the commit's own, enabled.
    if (header->commitType() == CommitType::Mutations && header->parentCommitId() == last->commitId() &&
        last->definitions() == definitions) {
      auto &action = cached.actions[1];
      if (!action) {
        action = CommitEvalAction::make(true, header, cached.commit->program());
      }
      state = CommitState::make(commitId, std::move(definitions), action, *last);
    }
  }
  bool decides = false;
  if (!state && last && last->definitions() == definitions) {
    const auto &header = _cached(commitId).commit->header();
    const CommitType type = header->commitType();
    decides = (type == CommitType::Disable || type == CommitType::Enable) &&
              header->parentCommitId() == last->commitId();
    if (decides) {
      state = _decidedState(commitId, *header, *last, definitions);
    }
  }
  if (!state) {
    const uint64_t merges = _mergesMet;
    state = CommitState::make(commitId, definitions, _collectEvalActions(commitId));
    state->_setOneLine(_mergesMet == merges);
    // A Disable or Enable commit on the last state's commit keeps its
    // programs in their order: the index of that state serves this one.
    if (decides) {
      state->_shareIndex(*last);
    }
  }
  _lastState = state;
  _walkEnded();
  return state;
}

// The walks from a Disable or Enable commit D on the last state's commit are
// those from that commit, with D's decision about its target T entered
// first: only T's own state can differ. When T is no Mutations commit of
// that history, the actions are the same; when it is one, only its action's
// flag can differ. A decided target that decides or merges itself is left to
// the walks (null).
std::shared_ptr<CommitState>
CommitDatabase::_decidedState(const CommitId &commitId, const CommitHeader &header, const CommitState &last,
                              const std::shared_ptr<Definitions const> &definitions) const {
  const CommitId &target = header.targetCommitId();
  auto found = _commitCache.find(target);
  // Every commit of the last state's history is cached: one that is not
  // takes no part in it.
  if (found == _commitCache.end()) {
    return CommitState::make(commitId, definitions, last);
  }
  CachedCommit *decided = &found->second;
  bool enabled = header.commitType() == CommitType::Enable;
  if (decided->commit->header()->commitType() != CommitType::Mutations) {
    decided = _redecided(*decided, enabled, last);
    if (decided == nullptr) {
      return nullptr;
    }
    if (decided == &found->second) {
      return CommitState::make(commitId, definitions, last);
    }
  }
  CachedCommit &cached = *decided;
  const auto index = last._indexOf(cached.commit->header()->commitId(), cached.commit->program().get());
  if (!index || last._actionAt(*index).enabled() == enabled) {
    return CommitState::make(commitId, definitions, last);
  }
  auto &action = cached.actions[enabled ? 1 : 0];
  if (!action) {
    action = CommitEvalAction::make(enabled, cached.commit->header(), cached.commit->program());
  }
  return CommitState::make(commitId, definitions, last, *index, action);
}

// When the decided target T is itself a Disable or Enable commit of a
// history of one line (where every inherited flag is true, and a decider is
// visited before the commits it can target): T's own state becomes
// tEnabled, which decides its target C when C is a Mutations commit whose
// only decider is T. Answers C with enabled set to C's new state; T itself
// when nothing changes; null when the walks must decide.
CommitDatabase::CachedCommit *CommitDatabase::_redecided(CachedCommit &target, bool &enabled,
                                                         const CommitState &last) const {
  const auto &header = target.commit->header();
  const CommitType type = header->commitType();
  if ((type != CommitType::Disable && type != CommitType::Enable) || !last._oneLine()) {
    return nullptr;
  }
  auto found = _commitCache.find(header->targetCommitId());
  if (found == _commitCache.end()) {
    return &target;
  }
  CachedCommit &decided = found->second;
  if (decided.commit->header()->commitType() != CommitType::Mutations) {
    return nullptr;
  }
  auto deciders = _deciders.find(header->targetCommitId());
  if (deciders == _deciders.end() || deciders->second.size() != 1 ||
      deciders->second.front() != header->commitId()) {
    return nullptr;
  }
  // A Disable of T leaves C without a decider in effect, whether or not T
  // takes part (a redo, however long after its undo): C is in effect. An
  // Enable of T gives C T's decision when T takes part, which it does only
  // when the last state's commit descends from it.
  if (!enabled) {
    enabled = true;
    return &decided;
  }
  if (!isAncestor(header->commitId(), last.commitId())) {
    return &target;
  }
  enabled = type == CommitType::Enable;
  return &decided;
}

// The edges that _pruneCommitDAG leaves form a tree: these walks need not
// remember what they processed.
CommitDatabase::EnabledMap CommitDatabase::enabledByCommitId(const CommitId &commitId) const {
  EnabledMap enabled;
  _collect(commitId, _pruneCommitDAG(commitId), true, nullptr, enabled);
  _walkEnded();
  return enabled;
}

CommitDatabase::EvalActions CommitDatabase::_collectEvalActions(const CommitId &commitId) const {
  EvalActions actions;
  EnabledMap enabled;
  _collect(commitId, _pruneCommitDAG(commitId), true, &actions, enabled);
  return actions;
}

CommitDatabase::PrunedEdges CommitDatabase::_pruneCommitDAG(const CommitId &commitId) const {
  PrunedEdges pruned;
  if (!commitId.isValid()) {
    return pruned;
  }
  // Each entry remembers the commit whose edge pushed it: an entry popped
  // again prunes that edge, unless it is the edge that first reached the
  // commit, so that the edges left form a tree and every commit is reached
  // once by the collections. The walk mark and from of an entry say it was
  // reached and by which edge's source; the invalid id counts as reached.
  const uint64_t walk = ++_walks;
  const auto idOf = [](const CachedCommit *cached) {
    return cached != nullptr ? cached->commit->header()->commitId() : CommitId::Invalid();
  };
  // Whether the end of an edge was reached, without fetching it: a reached
  // commit is in the cache.
  const auto reached = [&](CachedCommit &owner, bool viaTarget) {
    const auto &header = owner.commit->header();
    const CommitId &id = viaTarget ? header->targetCommitId() : header->parentCommitId();
    if (!id.isValid()) {
      return true;
    }
    bool &known = viaTarget ? owner.targetKnown : owner.parentKnown;
    CachedCommit *&link = viaTarget ? owner.target : owner.parent;
    if (!known) {
      auto found = _commitCache.find(id);
      if (found == _commitCache.end()) {
        return false;
      }
      link = &found->second;
      known = true;
    }
    return link->walk == walk;
  };
  std::vector<WalkEdge> stack{{nullptr, false, true}};
  while (!stack.empty()) {
    const WalkEdge edge = stack.back();
    stack.pop_back();
    CachedCommit *from = edge.owner;
    CachedCommit *current =
        from == nullptr ? &_cached(commitId) : (edge.viaTarget ? _targetOf(*from) : _parentOf(*from));
    if (current->walk == walk) {
      if (current->from != from) {
        pruned.emplace(idOf(from), idOf(current));
      }
      continue;
    }
    current->walk = walk;
    current->from = from;
    const auto &header = current->commit->header();
    const CommitId &parent = header->parentCommitId();
    if (header->commitType() == CommitType::Merge && header->targetCommitId() != parent) {
      if (reached(*current, true)) {
        pruned.emplace(header->commitId(), header->targetCommitId());
      } else {
        stack.push_back({current, true, true});
      }
    }
    if (reached(*current, false)) {
      pruned.emplace(header->commitId(), parent);
    } else {
      stack.push_back({current, false, true});
    }
  }
  return pruned;
}

void CommitDatabase::_collect(const CommitId &commitId, const PrunedEdges &prunedEdges, bool tree,
                              EvalActions *actions, EnabledMap &enabled) const {
  if (!commitId.isValid()) {
    return;
  }
  const uint64_t walk = ++_walks;
  const auto isPruned = [&prunedEdges](const CommitId &from, const CommitId &to) {
    return !prunedEdges.empty() && prunedEdges.count({from, to}) != 0;
  };
  std::vector<WalkEdge> stack{{nullptr, false, true}};
  while (!stack.empty()) {
    const WalkEdge edge = stack.back();
    stack.pop_back();
    CachedCommit *owner = edge.owner;
    CachedCommit *current =
        owner == nullptr ? &_cached(commitId) : (edge.viaTarget ? _targetOf(*owner) : _parentOf(*owner));
    // Edges that are not pruned reach a commit twice only when the edge set
    // did not come from _pruneCommitDAG.
    if (current == nullptr) {
      continue;
    }
    if (!tree) {
      if (current->walk == walk) {
        continue;
      }
      current->walk = walk;
    }
    const bool flag = edge.flag;
    const auto &header = current->commit->header();
    const CommitId &id = header->commitId();
    if (!isPruned(id, header->parentCommitId())) {
      stack.push_back({current, false, flag});
    }
    bool own = flag;
    if (actions != nullptr) {
      auto found = enabled.find(id);
      if (found != enabled.end()) {
        own = found->second;
      }
    } else {
      own = enabled.emplace(id, flag).first->second;
    }
    switch (header->commitType()) {
    case CommitType::Mutations:
      if (actions != nullptr) {
        auto &action = current->actions[own ? 1 : 0];
        if (!action) {
          action = CommitEvalAction::make(own, header, current->commit->program());
        }
        actions->push_back(action);
      }
      break;
    case CommitType::Disable:
      if (own) {
        enabled.emplace(header->targetCommitId(), false);
      }
      break;
    case CommitType::Enable:
      if (own) {
        enabled.emplace(header->targetCommitId(), true);
      }
      break;
    case CommitType::Merge:
      ++_mergesMet;
      // A merge of its own parent adds no line: the parent edge reaches it.
      if (header->targetCommitId() != header->parentCommitId() && !isPruned(id, header->targetCommitId())) {
        stack.push_back({current, true, own});
      }
      break;
    default: break;
    }
  }
}

CommitDatabase::EvalActions CommitDatabase::_collectEvalActions(const CommitId &commitId,
                                                                const PrunedEdges &prunedEdges) const {
  EvalActions actions;
  EnabledMap enabled;
  _collect(commitId, prunedEdges, false, &actions, enabled);
  return actions;
}

CommitDatabase::EnabledMap CommitDatabase::_collectEvalStates(const CommitId &commitId,
                                                              const PrunedEdges &prunedEdges) const {
  EnabledMap enabled;
  _collect(commitId, prunedEdges, false, nullptr, enabled);
  return enabled;
}

} // namespace Tavik
