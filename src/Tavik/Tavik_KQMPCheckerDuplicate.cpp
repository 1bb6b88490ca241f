/*
 * Finds names defined twice, enumerations with too many cases and concept parents that run in a
 * circle. The checks only read definitions() and hand their errors to placeError with the report,
 * and their loops go on after an error. The duplicate checks share one pattern: a FirstSeen table
 * is fed one scope's names, and a repeat is reported at its own token with the place of the first.
 * Where the table is declared decides the scope.
 */
#include "Tavik_KQMPCheckerDuplicate.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_Lexicon.h"

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace Tavik::KQMP {

namespace {
// First token of each key seen; answers the first one's token for a repeat.
class FirstSeen {
public:
  // emplace leaves an existing entry alone, so for A, A, A the second and the third both get the
  // first A's token. Null means the key is new, so the tokens passed in must not be null, or a
  // repeat would look new.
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
    // The key holds the namespace, K and the name but not D: the same name on another K is
    // allowed, while the same K and name with a different D is a repeat.
    const std::string key = a->nameSpace.name + "::" + a->keyTypeIdentifier() + "." + a->identifier();
    if (auto first = seen.repeat(key, a->identifierToken)) {
      placeError(*_builder, report, a->identifierToken,
                 "the attachment<K, D> " + a->identifier() + " where K=" + a->keyTypeIdentifier() +
                     " is already defined" + placeOf(*_builder, first));
    }
  }
}

void CheckerEnumerationCaseAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &e : definitions().enumerations) {
    // A fresh table per enumeration lets two enumerations use the same case name.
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
    // 256 cases pass; 257 give one error, placed on the enumeration's name.
    if (e->cases.size() > 256) {
      placeError(*_builder, report, e->identifierToken,
                 "too many case for an enum " + e->identifier() + " (cases are limited to 256).");
    }
  }
}

void CheckerFunctionAlreadyDefined::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &pool : definitions().functionPools) {
    // Names are compared inside one pool by the bare name, so different parameters do not make two
    // functions distinct.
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
      // Declared inside the function loop, so two functions of one pool can share a parameter
      // name.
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
  for (const auto &c : definitions().concepts) {
    if (!c->parentToken) {
      continue;
    }
    // Parents are recorded by their resolved names: the same bare name in two
    // namespaces names two concepts and is no circle.
    std::set<TypeName> met;
    // With A -> B -> A the walk from A records B, then A, then meets B again and reports A with B.
    // The starting concept is not recorded itself. A concept outside the circle whose parents lead
    // into it is reported too.
    auto current = c;
    while (current && current->parentToken) {
      auto parent = _inspector->query(current->getParentIdentifier(), current->nameSpace);
      if (!parent.isConcept()) {
        break; // the type references were checked before; nothing to follow
      }
      const TypeName parentName = parent.typeName();
      if (!met.insert(parentName).second) {
        std::ostringstream message;
        Helper::isRecursiveWith(message << "The concept " << c->typeName().representation(),
                                parentName.representation());
        placeError(*_builder, report, c->identifierToken, message.str());
        // Ends the walk for this concept after one error; without it the circle would be followed
        // for ever.
        break;
      }
      current = parent.asConcept();
    }
  }
}

} // namespace Tavik::KQMP
