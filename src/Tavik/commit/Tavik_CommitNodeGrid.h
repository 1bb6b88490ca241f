#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_CommitRecords.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tavik {

class CommitNode;

// One commit placed on the grid that draws a history: its row is its depth
// under the root, its column its lane. Owns its children; its parent link is
// weak, so a tree of grid nodes owns itself only downward.
class CommitNodeGrid {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitNodeGrid(Token, std::shared_ptr<CommitHeader> header, const std::shared_ptr<CommitNodeGrid> &parent,
                 uint64_t row, uint64_t column)
      : _header(std::move(header)), _parent(parent), _row(row), _column(column) {}
  // Without recursion: a line of any length is torn down on a small stack.
  ~CommitNodeGrid();
  CommitNodeGrid(const CommitNodeGrid &) = delete;
  CommitNodeGrid &operator=(const CommitNodeGrid &) = delete;

  static std::shared_ptr<CommitNodeGrid> make(std::shared_ptr<CommitHeader> header,
                                              const std::shared_ptr<CommitNodeGrid> &parent, uint64_t row,
                                              uint64_t column) {
    return std::make_shared<CommitNodeGrid>(Token{}, std::move(header), parent, row, column);
  }

  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  const CommitId &commitId() const { return _header->commitId(); }
  // Null for the root, or once the parent is gone.
  std::shared_ptr<CommitNodeGrid> parent() const { return _parent.lock(); }
  uint64_t row() const { return _row; }
  uint64_t column() const { return _column; }
  const std::vector<std::shared_ptr<CommitNodeGrid>> &children() const { return _children; }
  bool hasChildren() const { return !_children.empty(); }
  uint64_t childrenCount() const { return _children.size(); }

private:
  friend class CommitNodeGridBuilder;

  std::shared_ptr<CommitHeader> _header;
  std::weak_ptr<CommitNodeGrid> _parent;
  uint64_t _row;
  uint64_t _column;
  std::vector<std::shared_ptr<CommitNodeGrid>> _children;
};

// Lays a tree of commit nodes out on a grid, depth first in pre-order: the
// oldest child continues its parent's column, every younger one opens a new
// column right of every column used before it.
class CommitNodeGridBuilder {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit CommitNodeGridBuilder(Token) {}

  // Walks without recursion: a line of any length fits.
  static std::shared_ptr<CommitNodeGridBuilder> make(const std::shared_ptr<CommitNode> &root);

  const std::shared_ptr<CommitNodeGrid> &root() const { return _root; }
  uint64_t rowMax() const { return _rowMax; }
  uint64_t columnMax() const { return _columnMax; }
  // Every placed node under its commit id; the root under the invalid id.
  const std::unordered_map<CommitId, std::shared_ptr<CommitNodeGrid>> &nodes() const { return _nodes; }

private:
  std::shared_ptr<CommitNodeGrid> _place(const std::shared_ptr<CommitHeader> &header,
                                         const std::shared_ptr<CommitNodeGrid> &parent, uint64_t row,
                                         uint64_t column);

  std::shared_ptr<CommitNodeGrid> _root;
  std::unordered_map<CommitId, std::shared_ptr<CommitNodeGrid>> _nodes;
  uint64_t _rowMax = 0;
  uint64_t _columnMax = 0;
};

} // namespace Tavik
