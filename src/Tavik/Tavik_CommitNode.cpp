/*
 * Releases a tree of commit nodes with a loop and an explicit stack, because nested shared_ptr
 * destructors could exhaust the call stack on a long history.
 */
#include "Tavik_CommitNode.h"

namespace Tavik {

CommitNode::~CommitNode() {
  std::vector<std::shared_ptr<CommitNode>> pending = std::move(_children);
  while (!pending.empty()) {
    std::shared_ptr<CommitNode> node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) {
      for (auto &child : node->_children) {
        pending.push_back(std::move(child));
      }
      node->_children.clear();
    }
  }
}

} // namespace Tavik
