#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"

#include <memory>
#include <vector>

namespace Tavik {

class CommitDatabase;

// A commit database's history as a tree along parent links: every commit
// under its parent, the first commits under a synthetic root ("Root", invalid
// id). A Merge commit stands under its parent; its target is no edge.
class CommitNode {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitNode(Token, std::shared_ptr<CommitHeader> header) : _header(std::move(header)) {}
  // Without recursion: a line of any length is torn down on a small stack.
  ~CommitNode();
  CommitNode(const CommitNode &) = delete;
  CommitNode &operator=(const CommitNode &) = delete;

  static std::shared_ptr<CommitNode> make(std::shared_ptr<CommitHeader> header) {
    return std::make_shared<CommitNode>(Token{}, std::move(header));
  }

  // The tree of every commit of the database, each header read once through
  // its cache; children in ascending time stamp order.
  static std::shared_ptr<CommitNode> build(const std::shared_ptr<CommitDatabase const> &database);

  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  // In ascending time stamp order once built.
  const std::vector<std::shared_ptr<CommitNode>> &children() const { return _children; }
  std::vector<std::shared_ptr<CommitNode>> &children() { return _children; }

private:
  std::shared_ptr<CommitHeader> _header;
  std::vector<std::shared_ptr<CommitNode>> _children;
};

} // namespace Tavik
