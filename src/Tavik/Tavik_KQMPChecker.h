#pragma once

#include "Tavik_KQMPDefinitionsInspector.h"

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

// Depth-first search of a dependency table for a chain that leads from origin
// back to it: the answer is the node whose dependencies hold origin, found by
// trying each node's dependencies in set order and skipping nodes already
// expanded. Iterative, so no source can exhaust the stack.
template <class K> std::optional<K> findCycle(const std::map<K, std::set<K>> &table, const K &origin) {
  std::set<K> expanded;
  using Frame = std::pair<typename std::set<K>::const_iterator, typename std::set<K>::const_iterator>;
  std::vector<Frame> stack;
  // Enters a node: answers it when it closes the chain, else pushes its
  // dependencies to try.
  auto enter = [&](const K &node) -> bool {
    auto entry = table.find(node);
    if (entry == table.end()) {
      return false;
    }
    if (entry->second.count(origin) > 0) {
      return true;
    }
    expanded.insert(node);
    stack.emplace_back(entry->second.begin(), entry->second.end());
    return false;
  };
  if (enter(origin)) {
    return origin;
  }
  while (!stack.empty()) {
    auto &[it, end] = stack.back();
    while (it != end && expanded.count(*it) > 0) {
      ++it;
    }
    if (it == end) {
      stack.pop_back();
      continue;
    }
    const K next = *it;
    ++it;
    if (enter(next)) {
      return next;
    }
  }
  return std::nullopt;
}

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

} // namespace Tavik::KQMP
