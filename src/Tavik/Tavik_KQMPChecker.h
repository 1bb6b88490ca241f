#pragma once

#include "Tavik_KQMPDefinitionsInspector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {
class KQMBuilder;
class KQMParseReport;
} // namespace Tavik

namespace antlr4 {
class Token;
}

namespace Tavik {
class KQMBuilderPart;
}

namespace Tavik::KQMP {

// The part of the builder that holds the token's line.
std::shared_ptr<KQMBuilderPart> partOf(const KQMBuilder &builder, const antlr4::Token *token);
// One report entry at the token, in the part that holds it (Helper::error);
// a token outside every part is filed with an empty source.
void placeError(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                const antlr4::Token *token, const std::string &message);
// Helper::at for the token, in the part that holds it.
std::string placeOf(const KQMBuilder &builder, const antlr4::Token *token);

// Depth-first search of a dependency table for a chain that leads from an
// origin back to it: the answer is the node whose dependencies hold the
// origin, found by trying each node's dependencies in set order and skipping
// nodes already expanded. Nodes are numbered once, in key order, so that each
// search is a walk over integers; the walk is iterative, so no source can
// exhaust the stack. The strongly connected components, found once, answer
// at once for an origin on no cycle, and for one that a single node of its
// component depends on; the remaining searches stay inside the origin's
// component, since no node outside it depends on the origin.
template <class K> class DependencySearch {
public:
  explicit DependencySearch(const std::map<K, std::set<K>> &table) {
    std::set<K> all;
    for (const auto &[key, dependencies] : table) {
      all.insert(key);
      all.insert(dependencies.begin(), dependencies.end());
    }
    _keys.assign(all.begin(), all.end());
    _hasEntry.assign(_keys.size(), false);
    _edges.resize(_keys.size());
    _stamp.assign(_keys.size(), 0);
    for (const auto &[key, dependencies] : table) {
      const size_t i = _indexOf(key);
      _hasEntry[i] = true;
      for (const auto &d : dependencies) {
        _edges[i].push_back(_indexOf(d)); // ascending: the set and the numbering share one order
      }
    }
    _findComponents();
    constexpr size_t none = SIZE_MAX;
    _onlyDependent.assign(_keys.size(), none);
    _dependents.assign(_keys.size(), 0);
    _selfDependent.assign(_keys.size(), false);
    _first.assign(_keys.size(), none);
    for (size_t node = 0; node < _keys.size(); ++node) {
      for (const size_t d : _edges[node]) {
        if (d == node) {
          _selfDependent[node] = true;
        } else if (_component[d] == _component[node]) {
          ++_dependents[d];
          _onlyDependent[d] = node;
          if (_first[node] == none) {
            _first[node] = d;
          }
        }
      }
    }
    // The dependents of each node in its component, one run per node.
    _dependentsStart.assign(_keys.size() + 1, 0);
    for (size_t node = 0; node < _keys.size(); ++node) {
      _dependentsStart[node + 1] = _dependentsStart[node] + _dependents[node];
    }
    _dependentsOf.resize(_dependentsStart.back());
    std::vector<size_t> filled(_dependentsStart.begin(), _dependentsStart.end() - 1);
    for (size_t node = 0; node < _keys.size(); ++node) {
      for (const size_t d : _edges[node]) {
        if (d != node && _component[d] == _component[node]) {
          _dependentsOf[filled[d]++] = node;
        }
      }
    }
    _layOutFirstDependencies();
  }

  std::optional<K> find(const K &origin) const {
    const size_t start = _indexOf(origin);
    if (start >= _keys.size() || !(_keys[start] == origin)) {
      return std::nullopt;
    }
    if (_selfDependent[start]) {
      return origin;
    }
    if (_dependents[start] == 0) {
      return std::nullopt; // on no cycle
    }
    if (_dependents[start] == 1) {
      return _keys[_onlyDependent[start]];
    }
    if (auto found = _alongFirstDependencies(start)) {
      return _keys[*found];
    }
    return findByWalk(origin);
  }

  // find, by the search itself.
  std::optional<K> findByWalk(const K &origin) const {
    const size_t start = _indexOf(origin);
    if (start >= _keys.size() || !(_keys[start] == origin)) {
      return std::nullopt;
    }
    const size_t component = _component[start];
    ++_round;
    std::vector<std::pair<size_t, size_t>> stack; // node, next edge to try
    auto enter = [&](size_t node) -> bool {
      if (!_hasEntry[node]) {
        return false;
      }
      const auto &edges = _edges[node];
      if (std::binary_search(edges.begin(), edges.end(), start)) {
        return true;
      }
      _stamp[node] = _round;
      stack.emplace_back(node, 0);
      return false;
    };
    if (enter(start)) {
      return origin;
    }
    while (!stack.empty()) {
      auto &[node, next] = stack.back();
      const auto &edges = _edges[node];
      while (next < edges.size() && (_stamp[edges[next]] == _round || _component[edges[next]] != component)) {
        ++next;
      }
      if (next == edges.size()) {
        stack.pop_back();
        continue;
      }
      const size_t child = edges[next++];
      if (enter(child)) {
        return _keys[child];
      }
    }
    return std::nullopt;
  }

private:
  size_t _indexOf(const K &key) const {
    return static_cast<size_t>(std::lower_bound(_keys.begin(), _keys.end(), key) - _keys.begin());
  }

  // Until the search from an origin meets a node already expanded, it goes
  // from each node to its first dependency of the component (its smallest
  // other than itself): along the line that these first dependencies make.
  // When a node on that line before its first repeat depends on the origin,
  // the nearest such node is the answer, found from where the nodes lie on
  // the lines: each line runs through a tree of nodes into one circle.
  std::optional<size_t> _alongFirstDependencies(size_t start) const {
    constexpr size_t none = SIZE_MAX;
    if (_first[start] == none) {
      return std::nullopt;
    }
    const Place &from = _places[start];
    const Place &top = _places[from.root];
    size_t best = none, bestDistance = none;
    for (size_t at = _dependentsStart[start]; at < _dependentsStart[start + 1]; ++at) {
      const size_t dependent = _dependentsOf[at];
      const Place &place = _places[dependent];
      size_t distance = none;
      if (place.onCircle) {
        if (place.circle == top.circle) {
          const size_t length = _circleLength[top.circle];
          distance = from.depth + (place.position + length - top.position) % length;
        }
      } else if (place.root == from.root && place.enter <= from.enter && from.enter <= place.leave) {
        distance = from.depth - place.depth;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = dependent;
      }
    }
    if (best == none) {
      return std::nullopt;
    }
    return best;
  }

  // The circles of the first dependencies, and for every other node its
  // circle node, its distance to it and its place in the tree of lines that
  // end there (a node's lines pass through the nodes it lies below).
  void _layOutFirstDependencies() {
    constexpr size_t none = SIZE_MAX;
    const size_t n = _keys.size();
    _places.assign(n, Place{});
    std::vector<uint8_t> state(n, 0); // 0 unseen, 1 on the current line, 2 done
    std::vector<size_t> line;
    for (size_t node = 0; node < n; ++node) {
      if (_first[node] == none || state[node] != 0) {
        continue;
      }
      line.clear();
      size_t current = node;
      while (state[current] == 0) {
        state[current] = 1;
        line.push_back(current);
        current = _first[current];
      }
      if (state[current] == 1) {
        const size_t id = _circleLength.size();
        size_t length = 0;
        for (auto at = std::find(line.begin(), line.end(), current); at != line.end(); ++at) {
          Place &place = _places[*at];
          place.onCircle = true;
          place.circle = id;
          place.position = length++;
          place.root = *at;
        }
        _circleLength.push_back(length);
      }
      for (const size_t member : line) {
        state[member] = 2;
      }
    }
    // The trees below the circle nodes, walked with a stack: a node's tree
    // holds the nodes whose first dependency it is, and theirs.
    std::vector<std::vector<size_t>> below(n);
    for (size_t node = 0; node < n; ++node) {
      if (_first[node] != none && !_places[node].onCircle) {
        below[_first[node]].push_back(node);
      }
    }
    size_t clock = 0;
    std::vector<std::pair<size_t, size_t>> walk; // node, next child
    for (size_t top = 0; top < n; ++top) {
      if (!_places[top].onCircle) {
        continue;
      }
      _places[top].enter = clock++;
      walk.emplace_back(top, 0);
      while (!walk.empty()) {
        auto &[node, next] = walk.back();
        if (next < below[node].size()) {
          const size_t child = below[node][next++];
          _places[child].root = _places[node].root;
          _places[child].depth = _places[node].depth + 1;
          _places[child].enter = clock++;
          walk.emplace_back(child, 0);
          continue;
        }
        _places[node].leave = clock++;
        walk.pop_back();
      }
    }
  }

  // Tarjan's algorithm with an explicit stack: numbers each node's component.
  void _findComponents() {
    constexpr size_t unseen = SIZE_MAX;
    const size_t n = _keys.size();
    _component.assign(n, unseen);
    std::vector<size_t> order(n, unseen), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<size_t> members;
    std::vector<std::pair<size_t, size_t>> walk; // node, next edge to try
    size_t counter = 0, components = 0;
    for (size_t root = 0; root < n; ++root) {
      if (order[root] != unseen) {
        continue;
      }
      walk.emplace_back(root, 0);
      order[root] = low[root] = counter++;
      members.push_back(root);
      onStack[root] = true;
      while (!walk.empty()) {
        auto &[node, next] = walk.back();
        if (next < _edges[node].size()) {
          const size_t child = _edges[node][next++];
          if (order[child] == unseen) {
            order[child] = low[child] = counter++;
            members.push_back(child);
            onStack[child] = true;
            walk.emplace_back(child, 0);
          } else if (onStack[child]) {
            low[node] = std::min(low[node], order[child]);
          }
          continue;
        }
        const size_t done = node;
        walk.pop_back();
        if (!walk.empty()) {
          low[walk.back().first] = std::min(low[walk.back().first], low[done]);
        }
        if (low[done] == order[done]) {
          size_t member;
          do {
            member = members.back();
            members.pop_back();
            onStack[member] = false;
            _component[member] = components;
          } while (member != done);
          ++components;
        }
      }
    }
  }

  std::vector<K> _keys;
  std::vector<bool> _hasEntry;
  std::vector<std::vector<size_t>> _edges;
  std::vector<size_t> _component;
  std::vector<size_t> _dependents;    // nodes of its own component that depend on it, itself left out
  std::vector<size_t> _onlyDependent; // the last of those, the only one when there is one
  std::vector<bool> _selfDependent;
  // The nodes of its component that depend on it, itself left out, and its
  // first dependency in its component (none off every cycle).
  std::vector<size_t> _dependentsStart, _dependentsOf;
  std::vector<size_t> _first;
  // Where a node lies on the lines of first dependencies: on a circle (its
  // number and the node's position on it), or in the tree below root, at
  // depth, with the walk's clock on entering and leaving it.
  struct Place {
    size_t root = SIZE_MAX;
    size_t depth = 0;
    size_t enter = 0;
    size_t leave = 0;
    size_t circle = SIZE_MAX;
    size_t position = 0;
    bool onCircle = false;
  };
  std::vector<Place> _places;
  std::vector<size_t> _circleLength;
  mutable std::vector<uint64_t> _stamp;
  mutable uint64_t _round = 0;
};

// Base of the checkers of the last phase: they read the parse tree through
// the name resolver and place their errors with the builder. A checker adds
// one report entry per violation and never raises for faulty source.
class Checker {
public:
  Checker(std::shared_ptr<DefinitionsInspector> inspector, std::shared_ptr<const KQMBuilder> builder)
      : _inspector(std::move(inspector)), _builder(std::move(builder)) {}
  virtual ~Checker() = default;

  virtual void check(const std::shared_ptr<KQMParseReport> &report) = 0;

protected:
  const Definitions &definitions() const { return *_inspector->definitions(); }

  std::shared_ptr<DefinitionsInspector> _inspector;
  std::shared_ptr<const KQMBuilder> _builder;
};

// A checker that gathers from every structure before it reports: check is
// begin, add for each structure in tree order, then finish. The parse session
// takes the steps itself, to share its one pass over the structures.
class CheckerOfAllStructures : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) final;
  virtual void begin() = 0;
  virtual void add(const NodeStructure &structure) = 0;
  virtual void finish(const std::shared_ptr<KQMParseReport> &report) = 0;
};

} // namespace Tavik::KQMP
