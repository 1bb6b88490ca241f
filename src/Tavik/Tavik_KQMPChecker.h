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
    for (size_t node = 0; node < _keys.size(); ++node) {
      for (const size_t d : _edges[node]) {
        if (d == node) {
          _selfDependent[node] = true;
        } else if (_component[d] == _component[node]) {
          ++_dependents[d];
          _onlyDependent[d] = node;
        }
      }
    }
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
