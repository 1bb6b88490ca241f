#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMPDefinitionsInspector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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
// nodes already expanded. Nodes are numbered once, in key order, and found
// by their hash, so that each search is a walk over integers; the walk is
// iterative, so no source can exhaust the stack. The strongly connected
// components, found once, give the answer of most origins in advance: for an
// origin on no cycle, for one that a single node of its component depends
// on, and for one whose answer lies on the line of first dependencies. The
// remaining searches stay inside the origin's component, since no node
// outside it depends on the origin.
template <class K> class DependencySearch {
public:
  explicit DependencySearch(const std::map<K, std::set<K>> &table) {
    _numberNodes(table);
    _findComponents();
    _answerInAdvance();
  }

  std::optional<K> find(const K &origin) const {
    const size_t start = _indexOf(origin);
    if (start == _keys.size()) {
      return std::nullopt;
    }
    const size_t answer = _answer[start];
    if (answer == none) {
      return std::nullopt;
    }
    if (answer == byWalk) {
      return _walkFrom(start);
    }
    return _keys[answer];
  }

  // find, by the search itself.
  std::optional<K> findByWalk(const K &origin) const {
    const size_t start = _indexOf(origin);
    if (start == _keys.size()) {
      return std::nullopt;
    }
    return _walkFrom(start);
  }

private:
  // Node numbers: four bytes keep the tables of a large component in cache.
  using Index = uint32_t;
  static constexpr Index none = UINT32_MAX;
  static constexpr Index byWalk = UINT32_MAX - 1;         // an answer that only the walk gives
  static constexpr size_t maximumNodes = UINT32_MAX >> 1; // the clock of the layout counts two a node

  // Where a node lies on the lines of first dependencies: on a circle (its
  // number and the node's position on it), or in the tree below root, at
  // depth, with the walk's clock on entering and leaving it.
  struct Place {
    Index root = none;
    Index depth = 0;
    Index enter = 0;
    Index leave = 0;
    Index circle = none;
    Index position = 0;
    bool onCircle = false;
  };

  // What the answers in advance are worked out from, dropped once they are.
  struct Lines {
    // The nodes of its component that depend on it, itself left out, one run
    // per node, and its first dependency in its component (none off every
    // cycle).
    std::vector<Index> dependentsStart, dependentsOf;
    std::vector<Index> first;
    std::vector<Place> places;
    std::vector<Index> circleLength;
  };

  // The keys of the table and those that only its sets name, in key order,
  // the index that finds a key's number from its hash, and the edges. In one
  // pass over the sets while every key they name has an entry (the table's
  // keys and numbers are then the same), in a second when one has none.
  void _numberNodes(const std::map<K, std::set<K>> &table) {
    _keys.reserve(table.size());
    size_t edges = 0;
    for (const auto &entry : table) {
      _keys.push_back(entry.first);
      edges += entry.second.size();
    }
    _checkSizes(_keys.size(), edges);
    _buildIndex();
    std::set<K> unlisted;
    _edgeStart.reserve(_keys.size() + 1);
    _edgeTo.reserve(edges);
    for (const auto &entry : table) {
      _edgeStart.push_back(static_cast<Index>(_edgeTo.size()));
      for (const auto &d : entry.second) {
        const size_t i = _indexOf(d);
        if (i == _keys.size()) {
          unlisted.insert(d);
        } else {
          _edgeTo.push_back(static_cast<Index>(i)); // ascending: the set and the numbering share one order
        }
      }
      _checkSizes(_keys.size(), _edgeTo.size());
    }
    _edgeStart.push_back(static_cast<Index>(_edgeTo.size()));
    _hasEntry.assign(_keys.size(), true);
    if (unlisted.empty()) {
      return;
    }
    std::vector<K> all;
    all.reserve(_keys.size() + unlisted.size());
    std::merge(_keys.begin(), _keys.end(), unlisted.begin(), unlisted.end(), std::back_inserter(all));
    _keys = std::move(all);
    _checkSizes(_keys.size(), 0);
    _buildIndex();
    const size_t n = _keys.size();
    _hasEntry.assign(n, false);
    _edgeStart.assign(n + 1, 0);
    _edgeTo.clear();
    size_t next = 0; // the nodes before next have their first edge set
    for (const auto &[key, dependencies] : table) {
      const size_t i = _indexOf(key);
      while (next <= i) {
        _edgeStart[next++] = static_cast<Index>(_edgeTo.size());
      }
      _hasEntry[i] = true;
      for (const auto &d : dependencies) {
        _edgeTo.push_back(static_cast<Index>(_indexOf(d)));
      }
      _checkSizes(n, _edgeTo.size());
    }
    while (next <= n) {
      _edgeStart[next++] = static_cast<Index>(_edgeTo.size());
    }
  }

  static void _checkSizes(size_t nodes, size_t edges) {
    if (nodes > maximumNodes) {
      throw ContainerErrors::indexOutOfRange("Tavik.DependencySearch", "make", nodes);
    }
    if (edges >= byWalk) {
      throw ContainerErrors::indexOutOfRange("Tavik.DependencySearch", "make", edges);
    }
  }

  // Open addressing with linear probing over a table at most two thirds full.
  void _buildIndex() {
    size_t bits = 1;
    while ((size_t{1} << bits) < _keys.size() + _keys.size() / 2 + 1) {
      ++bits;
    }
    _shift = 64 - bits;
    _slots.assign(size_t{1} << bits, none);
    const size_t mask = _slots.size() - 1;
    for (size_t i = 0; i < _keys.size(); ++i) {
      size_t at = _slotOf(_keys[i]);
      while (_slots[at] != none) {
        at = (at + 1) & mask;
      }
      _slots[at] = i;
    }
  }

  size_t _slotOf(const K &key) const {
    return static_cast<size_t>((static_cast<uint64_t>(std::hash<K>{}(key)) * 0x9E3779B97F4A7C15ull) >>
                               _shift);
  }

  // The key's number, or the number of keys when it has none.
  size_t _indexOf(const K &key) const {
    const size_t mask = _slots.size() - 1;
    for (size_t at = _slotOf(key);; at = (at + 1) & mask) {
      const size_t i = _slots[at];
      if (i == none) {
        return _keys.size();
      }
      if (_keys[i] == key) {
        return i;
      }
    }
  }

  std::optional<K> _walkFrom(size_t start) const {
    const size_t component = _component[start];
    if (_stamp.empty()) {
      _stamp.assign(_keys.size(), 0); // only origins that need the walk use it
    }
    ++_round;
    std::vector<std::pair<size_t, size_t>> stack; // node, next edge to try
    auto enter = [&](size_t node) -> bool {
      if (!_hasEntry[node]) {
        return false;
      }
      if (std::binary_search(_edgeTo.begin() + _edgeStart[node], _edgeTo.begin() + _edgeStart[node + 1],
                             start)) {
        return true;
      }
      _stamp[node] = _round;
      stack.emplace_back(node, _edgeStart[node]);
      return false;
    };
    if (enter(start)) {
      return _keys[start];
    }
    while (!stack.empty()) {
      auto &[node, next] = stack.back();
      const size_t end = _edgeStart[node + 1];
      while (next < end && (_stamp[_edgeTo[next]] == _round || _component[_edgeTo[next]] != component)) {
        ++next;
      }
      if (next == end) {
        stack.pop_back();
        continue;
      }
      const size_t child = _edgeTo[next++];
      if (enter(child)) {
        return _keys[child];
      }
    }
    return std::nullopt;
  }

  // The answer of each origin that needs no walk: itself when it depends on
  // itself, none on no cycle, the one node of its component that depends on
  // it, or the nearest such node along its line of first dependencies.
  void _answerInAdvance() {
    const size_t n = _keys.size();
    Lines lines;
    _answer.assign(n, none);
    lines.first.assign(n, none);
    auto &start = lines.dependentsStart; // counts first, one place ahead
    start.assign(n + 1, 0);
    for (size_t node = 0; node < n; ++node) {
      for (size_t at = _edgeStart[node]; at < _edgeStart[node + 1]; ++at) {
        const size_t d = _edgeTo[at];
        if (d == node) {
          _answer[node] = static_cast<Index>(node);
        } else if (_component[d] == _component[node]) {
          ++start[d + 1];
          if (lines.first[node] == none) {
            lines.first[node] = static_cast<Index>(d);
          }
        }
      }
    }
    for (size_t node = 0; node < n; ++node) {
      start[node + 1] += start[node];
    }
    // Filled in node order, each run moving its start to the next run's;
    // moved back one place afterwards.
    lines.dependentsOf.resize(start.back());
    for (size_t node = 0; node < n; ++node) {
      for (size_t at = _edgeStart[node]; at < _edgeStart[node + 1]; ++at) {
        const size_t d = _edgeTo[at];
        if (d != node && _component[d] == _component[node]) {
          lines.dependentsOf[start[d]++] = static_cast<Index>(node);
        }
      }
    }
    for (size_t node = n; node > 0; --node) {
      start[node] = start[node - 1];
    }
    start[0] = 0;
    _layOutFirstDependencies(lines);
    for (size_t node = 0; node < n; ++node) {
      const size_t dependents = start[node + 1] - start[node];
      if (_answer[node] == node) {
        continue; // it depends on itself
      }
      if (dependents == 1) {
        _answer[node] = lines.dependentsOf[start[node]];
      } else if (dependents > 1) {
        _answer[node] = _alongFirstDependencies(lines, node);
      }
    }
  }

  // Until the search from an origin meets a node already expanded, it goes
  // from each node to its first dependency of the component (its smallest
  // other than itself): along the line that these first dependencies make.
  // When a node on that line before its first repeat depends on the origin,
  // the nearest such node is the answer, found from where the nodes lie on
  // the lines: each line runs through a tree of nodes into one circle.
  static Index _alongFirstDependencies(const Lines &lines, size_t start) {
    if (lines.first[start] == none) {
      return byWalk;
    }
    const Place &from = lines.places[start];
    const Place &top = lines.places[from.root];
    Index best = none;
    size_t bestDistance = SIZE_MAX;
    for (size_t at = lines.dependentsStart[start]; at < lines.dependentsStart[start + 1]; ++at) {
      const Index dependent = lines.dependentsOf[at];
      const Place &place = lines.places[dependent];
      size_t distance = SIZE_MAX;
      if (place.onCircle) {
        if (place.circle == top.circle) {
          const size_t length = lines.circleLength[top.circle];
          distance = from.depth + (size_t{place.position} + length - top.position) % length;
        }
      } else if (place.root == from.root && place.enter <= from.enter && from.enter <= place.leave) {
        distance = from.depth - place.depth;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = dependent;
      }
    }
    return best == none ? byWalk : best;
  }

  // The circles of the first dependencies, and for every other node its
  // circle node, its distance to it and its place in the tree of lines that
  // end there (a node's lines pass through the nodes it lies below).
  static void _layOutFirstDependencies(Lines &lines) {
    const size_t n = lines.first.size();
    const auto &first = lines.first;
    auto &places = lines.places;
    places.assign(n, Place{});
    std::vector<uint8_t> state(n, 0); // 0 unseen, 1 on the current line, 2 done
    std::vector<Index> line;
    for (size_t node = 0; node < n; ++node) {
      if (first[node] == none || state[node] != 0) {
        continue;
      }
      line.clear();
      size_t current = node;
      while (state[current] == 0) {
        state[current] = 1;
        line.push_back(static_cast<Index>(current));
        current = first[current];
      }
      if (state[current] == 1) {
        const Index id = static_cast<Index>(lines.circleLength.size());
        Index length = 0;
        for (auto at = std::find(line.begin(), line.end(), current); at != line.end(); ++at) {
          Place &place = places[*at];
          place.onCircle = true;
          place.circle = id;
          place.position = length++;
          place.root = static_cast<Index>(*at);
        }
        lines.circleLength.push_back(length);
      }
      for (const Index member : line) {
        state[member] = 2;
      }
    }
    // The trees below the circle nodes, walked with a stack: a node's tree
    // holds the nodes whose first dependency it is, and theirs; one run of
    // nodes below each node.
    std::vector<Index> belowStart(n + 1, 0), below;
    for (size_t node = 0; node < n; ++node) {
      if (first[node] != none && !places[node].onCircle) {
        ++belowStart[first[node] + 1];
      }
    }
    for (size_t node = 0; node < n; ++node) {
      belowStart[node + 1] += belowStart[node];
    }
    below.resize(belowStart.back());
    std::vector<Index> filled(belowStart.begin(), belowStart.end() - 1);
    for (size_t node = 0; node < n; ++node) {
      if (first[node] != none && !places[node].onCircle) {
        below[filled[first[node]]++] = static_cast<Index>(node);
      }
    }
    Index clock = 0;
    std::vector<std::pair<Index, Index>> walk; // node, next of its run below
    for (size_t top = 0; top < n; ++top) {
      if (!places[top].onCircle) {
        continue;
      }
      places[top].enter = clock++;
      walk.emplace_back(static_cast<Index>(top), belowStart[top]);
      while (!walk.empty()) {
        auto &[node, next] = walk.back();
        if (next < belowStart[node + 1]) {
          const Index child = below[next++];
          places[child].root = places[node].root;
          places[child].depth = places[node].depth + 1;
          places[child].enter = clock++;
          walk.emplace_back(child, belowStart[child]);
          continue;
        }
        places[node].leave = clock++;
        walk.pop_back();
      }
    }
  }

  // Tarjan's algorithm with an explicit stack: numbers each node's component.
  void _findComponents() {
    constexpr Index unseen = none;
    const size_t n = _keys.size();
    _component.assign(n, unseen);
    std::vector<Index> order(n, unseen), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<Index> members;
    std::vector<std::pair<Index, Index>> walk; // node, next edge to try
    Index counter = 0, components = 0;
    for (size_t root = 0; root < n; ++root) {
      if (order[root] != unseen) {
        continue;
      }
      walk.emplace_back(static_cast<Index>(root), _edgeStart[root]);
      order[root] = low[root] = counter++;
      members.push_back(static_cast<Index>(root));
      onStack[root] = true;
      while (!walk.empty()) {
        auto &[node, next] = walk.back();
        if (next < _edgeStart[node + 1]) {
          const Index child = _edgeTo[next++];
          if (order[child] == unseen) {
            order[child] = low[child] = counter++;
            members.push_back(child);
            onStack[child] = true;
            walk.emplace_back(child, _edgeStart[child]);
          } else if (onStack[child]) {
            low[node] = std::min(low[node], order[child]);
          }
          continue;
        }
        const Index done = node;
        walk.pop_back();
        if (!walk.empty()) {
          low[walk.back().first] = std::min(low[walk.back().first], low[done]);
        }
        if (low[done] == order[done]) {
          Index member;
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
  std::vector<Index> _slots; // numbers of keys by hash, none where free
  size_t _shift = 63;
  std::vector<bool> _hasEntry;
  // The dependencies of each node, one ascending run per node.
  std::vector<Index> _edgeStart, _edgeTo;
  std::vector<Index> _component;
  // Each origin's answer, none, or byWalk.
  std::vector<Index> _answer;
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
