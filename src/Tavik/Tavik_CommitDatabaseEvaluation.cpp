// The half of the commit database that decides which commits take part in
// the state at a commit, and whether each counts.
#include "Tavik_CommitDatabase.h"

#include "Tavik_Commit.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"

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
  const PrunedEdges pruned = _pruneCommitDAG(commitId);
  return CommitState::make(commitId, std::move(definitions), _collectEvalActions(commitId, pruned));
}

CommitDatabase::EnabledMap CommitDatabase::enabledByCommitId(const CommitId &commitId) const {
  return _collectEvalStates(commitId, _pruneCommitDAG(commitId));
}

CommitDatabase::EvalActions CommitDatabase::_collectEvalActions(const CommitId &commitId) const {
  return _collectEvalActions(commitId, _pruneCommitDAG(commitId));
}

CommitDatabase::PrunedEdges CommitDatabase::_pruneCommitDAG(const CommitId &commitId) const {
  PrunedEdges pruned;
  if (!commitId.isValid()) {
    return pruned;
  }
  std::vector<CommitId> stack{commitId};
  std::unordered_set<CommitId> visited{CommitId::Invalid()};
  while (!stack.empty()) {
    const CommitId current = stack.back();
    stack.pop_back();
    // A commit pushed along two paths is processed once.
    if (!visited.insert(current).second) {
      continue;
    }
    const auto &header = _commit(current)->header();
    if (header->commitType() == CommitType::Merge) {
      const CommitId &target = header->targetCommitId();
      if (visited.count(target) != 0) {
        pruned.emplace(current, target);
      } else {
        stack.push_back(target);
      }
    }
    const CommitId &parent = header->parentCommitId();
    if (visited.count(parent) != 0) {
      pruned.emplace(current, parent);
    } else {
      stack.push_back(parent);
    }
  }
  return pruned;
}

void CommitDatabase::_collect(const CommitId &commitId, const PrunedEdges &prunedEdges, EvalActions *actions,
                              EnabledMap &enabled) const {
  if (!commitId.isValid()) {
    return;
  }
  std::vector<std::pair<CommitId, bool>> stack{{commitId, true}};
  std::unordered_set<CommitId> processed;
  while (!stack.empty()) {
    const auto [current, flag] = stack.back();
    stack.pop_back();
    // Only a graph edited outside the facade reaches a commit twice.
    if (!current.isValid() || !processed.insert(current).second) {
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
      if (prunedEdges.count({current, header->targetCommitId()}) == 0) {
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
  _collect(commitId, prunedEdges, &actions, enabled);
  return actions;
}

CommitDatabase::EnabledMap CommitDatabase::_collectEvalStates(const CommitId &commitId,
                                                              const PrunedEdges &prunedEdges) const {
  EnabledMap enabled;
  _collect(commitId, prunedEdges, nullptr, enabled);
  return enabled;
}

} // namespace Tavik
