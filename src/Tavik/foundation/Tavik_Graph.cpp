#include "Tavik_Graph.h"

#include <stdexcept>
#include <utility>

namespace Tavik {

void Graph::addEdge(uint64_t from, uint64_t to) { _successors.at(from).push_back(to); }

std::vector<uint64_t> Graph::sort() const {
  const uint64_t n = _successors.size();
  std::vector<bool> visited(n, false);
  std::vector<uint64_t> stack;
  stack.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    if (!visited[i]) {
      _sort(i, visited, stack);
    }
  }
  return std::vector<uint64_t>(stack.rbegin(), stack.rend());
}

// The depth-first step from one node, with the call stack made explicit: each
// frame is a node and the index of the next edge to follow.
void Graph::_sort(uint64_t node, std::vector<bool> &visited, std::vector<uint64_t> &stack) const {
  std::vector<std::pair<uint64_t, size_t>> frames;
  visited[node] = true;
  frames.emplace_back(node, 0);
  while (!frames.empty()) {
    auto &[v, next] = frames.back();
    const auto &targets = _successors[v];
    if (next < targets.size()) {
      uint64_t t = targets[next++];
      if (t >= visited.size()) {
        throw std::out_of_range("Graph::sort: edge target beyond the node count");
      }
      if (!visited[t]) {
        visited[t] = true;
        frames.emplace_back(t, 0); // invalidates v and next; they are not used again
      }
    } else {
      stack.push_back(v);
      frames.pop_back();
    }
  }
}

} // namespace Tavik
