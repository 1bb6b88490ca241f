/*
 * Turns a commit tree into a separate tree of grid nodes that share its headers, recording the
 * extent and an id lookup as each node is placed. The walk goes down one row per level and keeps a
 * single running column for the whole tree, which never decreases.
 */
#include "Tavik_CommitNodeGrid.h"

#include "Tavik_CommitNode.h"

#include <algorithm>

namespace Tavik {

CommitNodeGrid::~CommitNodeGrid() {
  std::vector<std::shared_ptr<CommitNodeGrid>> pending = std::move(_children);
  while (!pending.empty()) {
    std::shared_ptr<CommitNodeGrid> node = std::move(pending.back());
    pending.pop_back();
    // With one reference left, the children are taken out first, so the node's own destructor
    // finds none to descend into.
    if (node.use_count() == 1) {
      for (auto &child : node->_children) {
        pending.push_back(std::move(child));
      }
      node->_children.clear();
    }
  }
}

std::shared_ptr<CommitNodeGrid> CommitNodeGridBuilder::_place(const std::shared_ptr<CommitHeader> &header,
                                                              const std::shared_ptr<CommitNodeGrid> &parent,
                                                              uint64_t row, uint64_t column) {
  auto grid = CommitNodeGrid::make(header, parent, row, column);
  _nodes.emplace(header->commitId(), grid);
  _rowMax = std::max(_rowMax, row);
  _columnMax = std::max(_columnMax, column);
  if (parent) {
    parent->_children.push_back(grid);
  }
  return grid;
}

std::shared_ptr<CommitNodeGridBuilder> CommitNodeGridBuilder::make(const std::shared_ptr<CommitNode> &root) {
  auto builder = std::make_shared<CommitNodeGridBuilder>(Token{});
  uint64_t column = 0;
  builder->_root = builder->_place(root->header(), nullptr, 0, column);
  // The pre-order walk with its stack made explicit: a node, its grid node and
  // the index of the next child to place.
  struct Frame {
    const CommitNode *node;
    std::shared_ptr<CommitNodeGrid> grid;
    size_t next;
  };
  std::vector<Frame> frames{{root.get(), builder->_root, 0}};
  while (!frames.empty()) {
    Frame &top = frames.back();
    if (top.next == top.node->children().size()) {
      frames.pop_back();
      continue;
    }
    const auto &child = top.node->children()[top.next];
    // The first child keeps the column its parent was just given. Root with A and B, A with C and
    // D: A and C get column 0, D gets 1, then B gets 2.
    if (top.next++ != 0) {
      ++column;
    }
    auto grid = builder->_place(child->header(), top.grid, top.grid->row() + 1, column);
    frames.push_back({child.get(), std::move(grid), 0}); // invalidates top
  }
  return builder;
}

} // namespace Tavik
