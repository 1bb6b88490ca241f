// The half of the commit database that decides which commits take part in
// the state at a commit, and whether each counts.
#include "Tavik_CommitDatabase.h"

#include "Tavik_Commit.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"

#include <unordered_map>
#include <unordered_set>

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
  return CommitState::make(commitId, std::move(definitions), _collectEvalActions(commitId));
}

// The edges that _pruneCommitDAG leaves form a tree: these walks need not
// remember what they processed.
CommitDatabase::EnabledMap CommitDatabase::enabledByCommitId(const CommitId &commitId) const {
  EnabledMap enabled;
  _collect(commitId, _pruneCommitDAG(commitId), true, nullptr, enabled);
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
  // once by the collections. visited maps a commit to that first edge's source.
  std::vector<std::pair<CommitId, CommitId>> stack{{commitId, CommitId::Invalid()}};
  std::unordered_map<CommitId, CommitId> visited{{CommitId::Invalid(), CommitId::Invalid()}};
  while (!stack.empty()) {
    const auto [current, from] = stack.back();
    stack.pop_back();
    const auto [found, first] = visited.emplace(current, from);
    if (!first) {
      if (found->second != from) {
        pruned.emplace(from, current);
      }
      continue;
    }
    const auto &header = _commit(current)->header();
    const CommitId &parent = header->parentCommitId();
    if (header->commitType() == CommitType::Merge && header->targetCommitId() != parent) {
      const CommitId &target = header->targetCommitId();
      if (visited.count(target) != 0) {
        pruned.emplace(current, target);
      } else {
        stack.emplace_back(target, current);
      }
    }
    if (visited.count(parent) != 0) {
      pruned.emplace(current, parent);
    } else {
      stack.emplace_back(parent, current);
    }
  }
  return pruned;
}

void CommitDatabase::_collect(const CommitId &commitId, const PrunedEdges &prunedEdges, bool tree,
                              EvalActions *actions, EnabledMap &enabled) const {
  if (!commitId.isValid()) {
    return;
  }
  std::vector<std::pair<CommitId, bool>> stack{{commitId, true}};
  std::unordered_set<CommitId> processed;
  while (!stack.empty()) {
    const auto [current, flag] = stack.back();
    stack.pop_back();
    // Edges that are not pruned reach a commit twice only when the edge set
    // did not come from _pruneCommitDAG.
    if (!current.isValid() || (!tree && !processed.insert(current).second)) {
      continue;
    }
    const auto commit = _commit(current);
    const auto &header = commit->header();
    if (prunedEdges.count({current, header->parentCommitId()}) == 0) {
      stack.emplace_back(header->parentCommitId(), flag);
    }
    bool own = flag;
    if (actions != nullptr) {
      auto found = enabled.find(current);
      if (found != enabled.end()) {
        own = found->second;
      }
    } else {
      own = enabled.emplace(current, flag).first->second;
    }
    switch (header->commitType()) {
    case CommitType::Mutations:
      if (actions != nullptr) {
        actions->push_back(CommitEvalAction::make(own, header, commit->program()));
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
      // A merge of its own parent adds no line: the parent edge reaches it.
      if (header->targetCommitId() != header->parentCommitId() &&
          prunedEdges.count({current, header->targetCommitId()}) == 0) {
        stack.emplace_back(header->targetCommitId(), own);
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
