/*
 * Builds the commit tree in two passes, nodes first and parent links second, so the ids may arrive
 * in any order. The map serves the linking alone; afterwards the returned root owns the tree.
 * Teardown moves children onto a heap list.
 */
#include "Tavik_CommitNode.h"

#include "Tavik_CommitDatabase.h"

#include <algorithm>
#include <unordered_map>

namespace Tavik {

CommitNode::~CommitNode() {
  std::vector<std::shared_ptr<CommitNode>> pending = std::move(_children);
  while (!pending.empty()) {
    std::shared_ptr<CommitNode> node = std::move(pending.back());
    pending.pop_back();
    // Only the last owner empties a node; a subtree still held elsewhere keeps its children.
    if (node.use_count() == 1) {
      for (auto &child : node->_children) {
        pending.push_back(std::move(child));
      }
      node->_children.clear();
    }
  }
}

std::shared_ptr<CommitNode> CommitNode::build(const std::shared_ptr<CommitDatabase const> &database) {
  auto root = make(CommitHeader::make(CommitId::Invalid(), CommitId::Invalid(), 0.0, "Root",
                                      CommitType::Mutations, CommitId::Invalid()));
  std::unordered_map<CommitId, std::shared_ptr<CommitNode>> nodes{{CommitId::Invalid(), root}};
  std::vector<std::shared_ptr<CommitNode>> ascending;
  for (const CommitId &id : database->commitIds()) {
    ascending.push_back(make(database->commitHeader(id)));
    nodes.emplace(id, ascending.back());
  }
  for (const auto &node : ascending) {
    auto parent = nodes.find(node->header()->parentCommitId());
    // A commit whose parent is not listed gets no link and is freed on return with its
    // descendants.
    if (parent != nodes.end()) {
      parent->second->_children.push_back(node);
    }
  }
  for (auto &[id, node] : nodes) {
    // Equal time stamps keep the order of commitIds().
    std::stable_sort(node->_children.begin(), node->_children.end(), [](const auto &a, const auto &b) {
      return a->header()->timestamp() < b->header()->timestamp();
    });
  }
  return root;
}

} // namespace Tavik
