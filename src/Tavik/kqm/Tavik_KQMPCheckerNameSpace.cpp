/*
 * Finds namespace blocks that disagree on name or uuid, definitions that share a name within a
 * namespace, and namespaces that depend on each other in a circle. The first three checks keep a
 * map in which the first entry for a key is the reference, and report later conflicts against it.
 * The circle check runs in stages: begin records the namespaces with the targets of their concepts
 * and memberships, add brings in the field types of one structure, and finish builds the search
 * and queries it for each block.
 */
#include "Tavik_KQMPCheckerNameSpace.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMPNodeType.h"
#include "Tavik_StringHelper.h"

#include <iostream>
#include <sstream>
#include <vector>

namespace Tavik::KQMP {

void CheckerNameSpaceSameName::check(const std::shared_ptr<KQMParseReport> &report) {
  // emplace leaves an existing entry alone, so the first block of a uuid stays the reference. For
  // blocks named A, B, A under one uuid only B is reported, because the third agrees with the
  // first.
  std::map<UUId, std::shared_ptr<NodeNameSpace>> first;
  for (const auto &block : _definitions->nameSpaces) {
    auto [it, inserted] = first.emplace(block->uuid(), block);
    if (inserted || it->second->identifier() == block->identifier()) {
      continue;
    }
    placeError(*_builder, report, block->startToken,
               "The namespace name " + block->identifier() + " for uuid " +
                   block->uuid().curlyBracedGuidString() + " is different from the previous definition " +
                   it->second->identifier() + placeOf(*_builder, it->second->startToken));
  }
}

void CheckerNameSpaceSameUUID::check(const std::shared_ptr<KQMParseReport> &report) {
  // The mirror image of the check above, keyed by name. One name with the uuids u1, u2, u2 gives
  // two errors, both against u1, although the last two blocks agree with each other.
  std::map<std::string, std::shared_ptr<NodeNameSpace>> first;
  for (const auto &block : _definitions->nameSpaces) {
    // the nil id stands for the global namespace, where no type is registered
    if (!block->uuid().isValid()) {
      placeError(*_builder, report, block->uuidToken,
                 "The namespace uuid " + block->uuid().curlyBracedGuidString() + " for " +
                     block->identifier() + " is the nil uuid.");
    }
    // A block just reported for its nil uuid still goes on to here, so it can become the reference
    // for its name or receive a second error.
    auto [it, inserted] = first.emplace(block->identifier(), block);
    if (inserted || it->second->uuid() == block->uuid()) {
      continue;
    }
    placeError(*_builder, report, block->startToken,
               "The namespace uuid " + block->uuid().curlyBracedGuidString() + " for " + block->identifier() +
                   " is different from the previous definition " +
                   it->second->uuid().curlyBracedGuidString() + placeOf(*_builder, it->second->startToken));
  }
}

void CheckerNameSpaceDefinitionIdentifier::check(const std::shared_ptr<KQMParseReport> &report) {
  // _seen is a member and is not cleared here, so check is meant to run once per object: a second
  // run would find each name already taken by its own node.
  auto visit = [&](const std::shared_ptr<Node> &node, const NameSpace &nameSpace,
                   const antlr4::Token *identifierToken) {
    auto [it, inserted] = _seen.emplace(TypeName(nameSpace, node->identifier()), node);
    if (inserted) {
      return;
    }
    const auto &firstNode = it->second;
    placeError(*_builder, report, identifierToken,
               "The identifier " + node->identifier() + " is already used" + " by " + firstNode->type() +
                   " " + firstNode->identifier() + placeOf(*_builder, firstNode->token()));
  };
  // The order of these loops, not the order in the source, decides which definition is the
  // reference. If a club and a structure share a name, the error lands on the structure and names
  // the club, even where the structure is written first.
  for (const auto &n : _definitions->concepts) {
    visit(n, n->nameSpace, n->identifierToken);
  }
  for (const auto &n : _definitions->clubs) {
    visit(n, n->nameSpace, n->identifierToken);
  }
  for (const auto &n : _definitions->enumerations) {
    visit(n, n->nameSpace, n->identifierToken);
  }
  for (const auto &n : _definitions->structures) {
    visit(n, n->nameSpace, n->identifierToken);
  }
}

namespace {
// Descends through the containers until it meets references; a map contributes both its key and
// its element type. A node that matches no branch adds nothing.
void collectTypeNameSpaces(const std::shared_ptr<Node> &type, const NameSpace &own,
                           std::set<NameSpace> &into) {
  if (const auto *t = dynamic_cast<const NodeTypeTuple *>(type.get())) {
    for (const auto &m : t->types) {
      collectTypeNameSpaces(m, own, into);
    }
  } else if (const auto *v = dynamic_cast<const NodeTypeVariant *>(type.get())) {
    for (const auto &m : v->types) {
      collectTypeNameSpaces(m, own, into);
    }
  } else if (const auto *o = dynamic_cast<const NodeTypeOptional *>(type.get())) {
    collectTypeNameSpaces(o->elementType, own, into);
  } else if (const auto *vc = dynamic_cast<const NodeTypeVector *>(type.get())) {
    collectTypeNameSpaces(vc->elementType, own, into);
  } else if (const auto *s = dynamic_cast<const NodeTypeSet *>(type.get())) {
    collectTypeNameSpaces(s->elementType, own, into);
  } else if (const auto *x = dynamic_cast<const NodeTypeXArray *>(type.get())) {
    collectTypeNameSpaces(x->elementType, own, into);
  } else if (const auto *m = dynamic_cast<const NodeTypeMap *>(type.get())) {
    collectTypeNameSpaces(m->keyType, own, into);
    collectTypeNameSpaces(m->elementType, own, into);
  } else if (const auto *r = dynamic_cast<const NodeTypeReference *>(type.get())) {
    // A reference without a resolved name gives no dependency, which is why this must run after
    // resolution. The own namespace is left out because it would make the namespace depend on
    // itself.
    if (r->referencedTypeName) {
      const NameSpace &target = r->referencedTypeName->nameSpace();
      if (!target.isGlobal() && target != own) {
        into.insert(target);
      }
    }
  }
}

// Serves concept parents and memberships, whose names are optional: an absent name or one from the
// own namespace adds nothing.
void addOther(const std::optional<TypeName> &name, const NameSpace &own, std::set<NameSpace> &into) {
  if (name && name->nameSpace() != own) {
    into.insert(name->nameSpace());
  }
}
} // namespace

// The one-call form for when the whole set of structures is at hand; CheckerNameSpaceRecursive
// runs the same stages one by one.
void NameSpaceDependency::collect(const Definitions &definitions) {
  know(definitions);
  for (const auto &s : definitions.structures) {
    add(*s);
  }
  close();
}

// Each definition adds to its own namespace's set: the blocks of a reopened
// namespace share one entry, named after its first block.
void NameSpaceDependency::know(const Definitions &definitions) {
  for (const auto &block : definitions.nameSpaces) {
    // Entries must exist before dependencies are added: the lookups below and in add use find and
    // skip a definition whose namespace has no entry.
    _dependencies.try_emplace(block->nameSpace);
  }
  for (const auto &c : definitions.concepts) {
    auto it = _dependencies.find(c->nameSpace);
    if (it != _dependencies.end() && c->parentToken) {
      addOther(c->parentTypeName, c->nameSpace, it->second);
    }
  }
  for (const auto &m : definitions.memberships) {
    // The dependency belongs to the namespace in which the membership is written, and it can point
    // to two others: that of the club and that of the concept.
    if (auto it = _dependencies.find(m->nameSpace); it != _dependencies.end()) {
      addOther(m->clubTypeName, m->nameSpace, it->second);
      addOther(m->conceptTypeName, m->nameSpace, it->second);
    }
  }
}

void NameSpaceDependency::add(const NodeStructure &structure) {
  if (auto it = _dependencies.find(structure.nameSpace); it != _dependencies.end()) {
    for (const auto &field : structure.fields) {
      collectTypeNameSpaces(field->type, structure.nameSpace, it->second);
    }
  }
}

// Call this after the last add, since the search is built from the map at this moment. Calling it
// again replaces the earlier search.
void NameSpaceDependency::close() { _search.emplace(_dependencies); }

std::optional<NameSpace> NameSpaceDependency::isRecursive(const NameSpace &nameSpace) const {
  // Before close there is no search, and the answer is then the same nullopt as for a namespace
  // without a circle.
  return _search ? _search->find(nameSpace) : std::nullopt;
}

void NameSpaceDependency::debug() const {
  std::cout << "Namespace dependencies:\n";
  // The namespace left of the arrow is the one that depends on those in the braces.
  for (const auto &[nameSpace, dependencies] : _dependencies) {
    std::vector<std::string> names;
    for (const auto &d : dependencies) {
      names.push_back(d.name);
    }
    std::cout << nameSpace.name << " <-- {" << StringHelper::join(names, ", ") << "}\n";
  }
}

void CheckerNameSpaceRecursive::begin() {
  // A fresh object drops the sets and the search of an earlier run, so old dependencies cannot
  // leak into this one.
  _dependency = NameSpaceDependency();
  _dependency.know(definitions());
}

void CheckerNameSpaceRecursive::finish(const std::shared_ptr<KQMParseReport> &report) {
  _dependency.close();
  // The query is made per block, not per namespace: if a and b depend on each other and a is
  // opened in two blocks, b in one, three errors result.
  for (const auto &block : definitions().nameSpaces) {
    if (auto answer = _dependency.isRecursive(block->nameSpace)) {
      std::ostringstream message;
      Helper::isRecursiveWith(message << "The namespace " << block->identifier(), answer->name);
      placeError(*_builder, report, block->identifierToken, message.str());
    }
  }
}

} // namespace Tavik::KQMP
