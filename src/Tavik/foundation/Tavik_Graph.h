#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <vector>

namespace Tavik {

// A directed graph on the nodes 0 to n-1. An edge goes from an item to one
// that must come after it.
//
// sort() is the reverse post-order of a depth-first search started from nodes
// 0, 1, ... in turn, following each node's edges in the order they were added.
// Callers on both sides of a wire rebuild the same graph and rely on getting
// exactly this order, tie-breaks included. There is no cycle check: on a cycle
// every node still comes out once.
class Graph {
public:
  explicit Graph(uint64_t n) : _successors(n) {}

  // Throws std::out_of_range for a source not below n. A target not below n
  // is stored and refused (std::out_of_range) when sort reaches it.
  void addEdge(uint64_t from, uint64_t to);

  // Runs without recursion: chains of any length fit.
  std::vector<uint64_t> sort() const;

private:
  void _sort(uint64_t node, std::vector<bool> &visited, std::vector<uint64_t> &stack) const;

  std::vector<std::vector<uint64_t>> _successors;
};

} // namespace Tavik
