#include "Tavik_KQMPCheckerDuplicate.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_Lexicon.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik::KQMP {

namespace {
// First token of each key seen; answers the first one's token for a repeat.
class FirstSeen {
public:
  const antlr4::Token *repeat(const std::string &key, const antlr4::Token *token) {
    auto [it, inserted] = _first.emplace(key, token);
    return inserted ? nullptr : it->second;
  }

private:
  std::map<std::string, const antlr4::Token *> _first;
};
} // namespace

void CheckerAttachmentAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  FirstSeen seen;
  for (const auto &a : definitions().attachments) {
    // The key type counts by the type it names, as the registry counts it, so
    // that K and N::K are one key.
    const std::string keyType = a->keyTypeName ? a->keyTypeName->representation() : a->keyTypeIdentifier();
    const std::string key = a->nameSpace.name + "::" + keyType + "." + a->identifier();
    if (auto first = seen.repeat(key, a->identifierToken)) {
      placeError(*_builder, report, a->identifierToken,
                 "the attachment<K, D> " + a->identifier() + " where K=" + a->keyTypeIdentifier() +
                     " is already defined" + placeOf(*_builder, first));
    }
  }
}

void CheckerEnumerationCaseAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &e : definitions().enumerations) {
    FirstSeen seen;
    for (const auto &c : e->cases) {
      if (auto first = seen.repeat(c->identifier(), c->identifierToken)) {
        placeError(*_builder, report, c->identifierToken,
                   "The case " + c->identifier() + " for enum " + e->identifier() + " is already defined" +
                       placeOf(*_builder, first));
      }
    }
  }
}

void CheckerEnumerationCaseTooMany::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &e : definitions().enumerations) {
    if (e->cases.size() > 256) {
      placeError(*_builder, report, e->identifierToken,
                 "too many case for an enum " + e->identifier() + " (cases are limited to 256).");
    }
  }
}

void CheckerFunctionAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &pool : definitions().functionPools) {
    FirstSeen seen;
    for (const auto &f : pool->functions) {
      if (auto first = seen.repeat(f->identifier(), f->identifierToken)) {
        placeError(*_builder, report, f->identifierToken,
                   "The function " + f->identifier() + " is already defined" + placeOf(*_builder, first));
      }
    }
  }
}

void CheckerFunctionParameterAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &pool : definitions().functionPools) {
    for (const auto &f : pool->functions) {
      FirstSeen seen;
      for (const auto &p : f->parameters) {
        if (auto first = seen.repeat(p->identifier(), p->identifierToken)) {
          placeError(*_builder, report, p->identifierToken,
                     "The function parameter " + p->identifier() + " is already defined" +
                         placeOf(*_builder, first));
        }
      }
    }
  }
}

void CheckerPoolIdentifierAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  auto walk = [&](const auto &pools, const std::string &kind) {
    FirstSeen seen;
    for (const auto &pool : pools) {
      if (auto first = seen.repeat(pool->identifier(), pool->identifierToken)) {
        placeError(*_builder, report, pool->identifierToken,
                   "The identifier " + pool->identifier() + " is already used" + " by the pool " + kind +
                       " " + tokenText(first) + placeOf(*_builder, first));
      }
    }
  };
  walk(definitions().functionPools, Lexicon::FunctionPool);
  walk(definitions().attachmentFunctionPools, Lexicon::AttachmentFunctionPool);
}

void CheckerConceptRecursive::check(const std::shared_ptr<KQMParseReport> &report) {
  // Each concept has at most one parent, so the parents form chains that may
  // end in a circle. A concept is recursive when the chain of its parent
  // meets a concept twice; the first one met twice is the first concept of
  // the circle the chain reaches, and every concept on the chain before that
  // circle shares it. Each concept's answer is found once: linear in the
  // number of concepts. Parents are followed by their resolved names: the
  // same bare name in two namespaces names two concepts and is no circle.
  std::unordered_map<const NodeConcept *, std::shared_ptr<NodeConcept>> parents;
  const auto parentOf = [&](const NodeConcept *node) -> const NodeConcept * {
    if (!node->parentToken) {
      return nullptr;
    }
    auto [it, inserted] = parents.try_emplace(node);
    if (inserted) {
      auto parent = _inspector->query(node->getParentIdentifier(), node->nameSpace);
      if (parent.isConcept()) {
        it->second = parent.asConcept(); // the type references were checked before
      }
    }
    return it->second.get();
  };
  // The first concept met twice on the chain from a concept, itself
  // included; null when the chain ends.
  std::unordered_map<const NodeConcept *, const NodeConcept *> firstRepeated;
  std::unordered_map<const NodeConcept *, size_t> onPath;
  std::vector<const NodeConcept *> path;
  const auto firstRepeatedFrom = [&](const NodeConcept *from) -> const NodeConcept * {
    path.clear();
    onPath.clear();
    const NodeConcept *answer = nullptr;
    for (const NodeConcept *node = from; node;) {
      if (auto known = firstRepeated.find(node); known != firstRepeated.end()) {
        answer = known->second;
        break;
      }
      if (auto met = onPath.find(node); met != onPath.end()) {
        for (size_t i = met->second; i < path.size(); ++i) {
          firstRepeated[path[i]] = path[i]; // on the circle
        }
        path.resize(met->second);
        answer = node;
        break;
      }
      onPath.emplace(node, path.size());
      path.push_back(node);
      node = parentOf(node);
    }
    for (const NodeConcept *node : path) {
      firstRepeated[node] = answer;
    }
    return firstRepeated.at(from);
  };
  for (const auto &c : definitions().concepts) {
    const NodeConcept *parent = parentOf(c.get());
    if (!parent) {
      continue;
    }
    if (const NodeConcept *repeated = firstRepeatedFrom(parent)) {
      std::ostringstream message;
      Helper::isRecursiveWith(message << "The concept " << c->typeName().representation(),
                              repeated->typeName().representation());
      placeError(*_builder, report, c->identifierToken, message.str());
    }
  }
}

} // namespace Tavik::KQMP
