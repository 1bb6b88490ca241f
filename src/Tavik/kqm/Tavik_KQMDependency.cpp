#include "Tavik_KQMDependency.h"

#include "Tavik_Graph.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

namespace {

// Numbers values as graph nodes in insertion order. A value inserted twice
// gets a second number, but look-ups by value answer the first one. Missing
// keys make at() throw std::out_of_range, as every order promises.
template <class V> class Numbering {
public:
  void insert(const V &value) {
    _numbers.emplace(value, _values.size());
    _values.push_back(value);
  }
  uint64_t count() const { return _values.size(); }
  uint64_t number(const V &value) const { return _numbers.at(value); }
  const V &value(uint64_t number) const { return _values.at(number); }

private:
  std::vector<V> _values;
  std::unordered_map<V, uint64_t> _numbers;
};

// Adds an edge (dependency, dependent) for each key in key order and each of
// its dependencies in set order, sorts, and answers the keys in that order.
template <class K>
std::vector<K> order(const Numbering<K> &numbering, const std::map<K, std::set<K>> &dependencies) {
  Graph graph(numbering.count());
  for (const auto &[key, set] : dependencies) {
    for (const auto &dependency : set) {
      graph.addEdge(numbering.number(dependency), numbering.number(key));
    }
  }
  std::vector<K> result;
  for (uint64_t node : graph.sort()) {
    result.push_back(numbering.value(node));
  }
  return result;
}

template <class K> Numbering<K> keysInOrder(const std::map<K, std::set<K>> &dependencies) {
  Numbering<K> numbering;
  for (const auto &entry : dependencies) {
    numbering.insert(entry.first);
  }
  return numbering;
}

template <class C, class F> std::string names(const C &items, F &&name) {
  std::vector<std::string> texts;
  for (const auto &item : items) {
    texts.push_back(name(item));
  }
  return StringHelper::join(texts, ", ");
}

std::string typeNameText(const TypeName &typeName) { return typeName.representation(); }

template <class T> std::shared_ptr<T> kqmTypeAs(const std::shared_ptr<KQMType> &type) {
  return std::dynamic_pointer_cast<T>(type);
}

// Calls f on each member type of a constructed type, in member order: the
// element of optional, vector, set and xarray, key then element of a map, the
// members of tuple and variant, and (when withKey) the element of a key. Vec
// and mat have no member to follow; references have none.
template <class F> void members(const std::shared_ptr<KQMType> &type, bool withKey, F &&f) {
  if (auto t = kqmTypeAs<KQMTypeOptional>(type)) {
    f(t->elementType);
  } else if (auto t = kqmTypeAs<KQMTypeVector>(type)) {
    f(t->elementType);
  } else if (auto t = kqmTypeAs<KQMTypeSet>(type)) {
    f(t->elementType);
  } else if (auto t = kqmTypeAs<KQMTypeXArray>(type)) {
    f(t->elementType);
  } else if (auto t = kqmTypeAs<KQMTypeMap>(type)) {
    f(t->keyType);
    f(t->elementType);
  } else if (auto t = kqmTypeAs<KQMTypeTuple>(type)) {
    for (const auto &member : t->types) {
      f(member);
    }
  } else if (auto t = kqmTypeAs<KQMTypeVariant>(type)) {
    for (const auto &member : t->types) {
      f(member);
    }
  } else if (auto t = kqmTypeAs<KQMTypeKey>(type); t && withKey) {
    f(std::static_pointer_cast<KQMType>(t->elementType));
  }
}

bool namesDefinition(KQMTypeReferenceDomain domain) {
  return domain == KQMTypeReferenceDomain::Concept || domain == KQMTypeReferenceDomain::Club ||
         domain == KQMTypeReferenceDomain::Enumeration || domain == KQMTypeReferenceDomain::Structure;
}

} // namespace

// ---- concepts -----------------------------------------------------------------

KQMConceptDependency::KQMConceptDependency(std::shared_ptr<const KQMDefinitions> definitions)
    : _definitions(std::move(definitions)) {
  for (const auto &concept_ : _definitions->concepts) {
    _concepts.emplace(concept_->typeName, concept_);
  }
  _collect();
}

void KQMConceptDependency::_collect() {
  for (const auto &concept_ : _definitions->concepts) {
    std::set<TypeName> set;
    if (concept_->parent) {
      set.insert(concept_->parent->typeName);
    }
    _dependencies.emplace(concept_->typeName, std::move(set));
  }
}

std::vector<std::shared_ptr<KQMConcept>> KQMConceptDependency::sorted() const {
  Numbering<TypeName> numbering;
  for (const auto &concept_ : _definitions->concepts) {
    numbering.insert(concept_->typeName);
  }
  std::vector<std::shared_ptr<KQMConcept>> result;
  for (const auto &typeName : order(numbering, _dependencies)) {
    result.push_back(_concepts.at(typeName));
  }
  return result;
}

std::set<TypeName> KQMConceptDependency::dependencies(const TypeName &typeName) const {
  auto found = _dependencies.find(typeName);
  return found == _dependencies.end() ? std::set<TypeName>() : found->second;
}

void KQMConceptDependency::debug() const {
  std::string out = "Dependencies:\n";
  for (const auto &[typeName, set] : _dependencies) {
    out += typeNameText(_concepts.at(typeName)->typeName) + " <- {" +
           names(set, [&](const TypeName &n) { return typeNameText(_concepts.at(n)->typeName); }) + "}\n";
  }
  out += "Ordered concepts: " +
         names(sorted(), [](const std::shared_ptr<KQMConcept> &c) { return typeNameText(c->typeName); }) +
         "\n";
  std::cout << out;
}

// ---- structures ---------------------------------------------------------------

KQMStructureDependency::KQMStructureDependency(std::shared_ptr<const KQMDefinitions> definitions)
    : _definitions(std::move(definitions)) {
  for (const auto &structure : _definitions->structures) {
    _structures.emplace(structure->typeName, structure);
  }
  _collect();
}

void KQMStructureDependency::_collect() {
  for (const auto &structure : _definitions->structures) {
    std::set<TypeName> set;
    for (const auto &field : structure->fields) {
      if (field) {
        _collect(field->type, set);
      }
    }
    _dependencies.emplace(structure->typeName, std::move(set));
  }
}

void KQMStructureDependency::_collect(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set) const {
  if (auto reference = kqmTypeAs<KQMTypeReference>(type)) {
    if (_structures.count(reference->typeName)) {
      set.insert(reference->typeName);
    }
    return;
  }
  members(type, false, [&](const std::shared_ptr<KQMType> &member) { _collect(member, set); });
}

std::vector<std::shared_ptr<KQMStructure>> KQMStructureDependency::sorted() const {
  Numbering<TypeName> numbering;
  for (const auto &structure : _definitions->structures) {
    numbering.insert(structure->typeName);
  }
  std::vector<std::shared_ptr<KQMStructure>> result;
  for (const auto &typeName : order(numbering, _dependencies)) {
    result.push_back(_structures.at(typeName));
  }
  return result;
}

std::set<TypeName> KQMStructureDependency::dependencies(const TypeName &typeName) const {
  auto found = _dependencies.find(typeName);
  return found == _dependencies.end() ? std::set<TypeName>() : found->second;
}

void KQMStructureDependency::debug() const {
  std::string out = "Dependencies:\n";
  for (const auto &[typeName, set] : _dependencies) {
    out += typeNameText(_structures.at(typeName)->typeName) + " <- {" +
           names(set, [&](const TypeName &n) { return typeNameText(_structures.at(n)->typeName); }) + "}\n";
  }
  out += "Ordered structs: " +
         names(sorted(), [](const std::shared_ptr<KQMStructure> &s) { return typeNameText(s->typeName); }) +
         "\n";
  std::cout << out;
}

// ---- types reached from chosen types --------------------------------------------

KQMDefinitionsDependency::KQMDefinitionsDependency(std::shared_ptr<KQMDefinitionsInspector> inspector)
    : _inspector(std::move(inspector)) {}

void KQMDefinitionsDependency::visit(const std::shared_ptr<KQMType> &type) { _visitType(type, _typeNames); }

// Depth first, in member order, with an explicit stack: a chain of parents or
// structures as long as the model allows needs no call stack of that depth.
// Members are pushed in reverse so that they are taken in order, and a check
// error names the same definition a recursive walk would meet first.
void KQMDefinitionsDependency::_visitType(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set) {
  std::vector<std::shared_ptr<KQMType>> pending{type};
  auto pushReversed = [&pending](const std::vector<std::shared_ptr<KQMType>> &types) {
    pending.insert(pending.end(), types.rbegin(), types.rend());
  };
  while (!pending.empty()) {
    const std::shared_ptr<KQMType> current = std::move(pending.back());
    pending.pop_back();
    if (!current) {
      continue;
    }
    auto reference = kqmTypeAs<KQMTypeReference>(current);
    if (!reference) {
      std::vector<std::shared_ptr<KQMType>> children;
      members(current, true,
              [&children](const std::shared_ptr<KQMType> &member) { children.push_back(member); });
      pushReversed(children);
      continue;
    }
    const TypeName &typeName = reference->typeName;
    const KQMTypeReferenceDomain domain = reference->domain;
    if (!namesDefinition(domain)) {
      continue;
    }
    set.insert(typeName);
    if (domain == KQMTypeReferenceDomain::Enumeration || _walked.count(typeName)) {
      continue;
    }
    std::vector<std::shared_ptr<KQMType>> children;
    if (domain == KQMTypeReferenceDomain::Concept) {
      const auto concept_ = _inspector->checkConcept(typeName);
      if (concept_->parent) {
        children.push_back(concept_->parent);
      }
    } else if (domain == KQMTypeReferenceDomain::Club) {
      const auto club = _inspector->checkClub(typeName);
      children.assign(club->members.begin(), club->members.end());
    } else {
      const auto structure = _inspector->checkStructure(typeName);
      for (const auto &field : structure->fields) {
        if (field) {
          children.push_back(field->type);
        }
      }
    }
    _walked.insert(typeName);
    pushReversed(children);
  }
}

// Each name is looked up as the model's lists would find it first: among the
// concepts, then the clubs, the enumerations and the structures. So the cost
// follows the names, not the model.
void KQMDefinitionsDependency::_collectDependency(const std::set<TypeName> &typeNames) {
  for (const auto &typeName : typeNames) {
    std::set<TypeName> set;
    if (const auto concept_ = _inspector->queryConcept(typeName)) {
      if (concept_->parent) {
        set.insert(concept_->parent->typeName);
      }
    } else if (const auto club = _inspector->queryClub(typeName)) {
      for (const auto &member : club->members) {
        if (member) {
          set.insert(member->typeName);
        }
      }
    } else if (_inspector->queryEnumeration(typeName)) {
    } else if (const auto structure = _inspector->queryStructure(typeName)) {
      for (const auto &field : structure->fields) {
        if (field) {
          _collectDependency(field->type, set);
        }
      }
    } else {
      continue;
    }
    _dependencies.emplace(typeName, std::move(set));
  }
}

void KQMDefinitionsDependency::_collectDependency(const std::shared_ptr<KQMType> &type,
                                                  std::set<TypeName> &set) const {
  if (auto reference = kqmTypeAs<KQMTypeReference>(type)) {
    if (namesDefinition(reference->domain)) {
      set.insert(reference->typeName);
    }
    return;
  }
  members(type, true, [&](const std::shared_ptr<KQMType> &member) { _collectDependency(member, set); });
}

std::vector<TypeName> KQMDefinitionsDependency::sorted() {
  _collectDependency(_typeNames);
  return order(keysInOrder(_dependencies), _dependencies);
}

std::optional<TypeName> KQMDefinitionsDependency::queryUnheld() const {
  for (const auto &entry : _dependencies) {
    for (const auto &used : entry.second) {
      if (!_dependencies.contains(used))
        return used;
    }
  }
  return std::nullopt;
}

void KQMDefinitionsDependency::debug() {
  std::string out = "Dependencies:\n";
  for (const auto &[typeName, set] : _dependencies) {
    out += typeNameText(typeName) + " <- {" + names(set, typeNameText) + "}\n";
  }
  out += "Ordered types: " + names(sorted(), typeNameText) + "\n";
  std::cout << out;
}

// ---- regions of one rendering ----------------------------------------------------

KQMDefinitionsRegionOrder::KQMDefinitionsRegionOrder(std::shared_ptr<KQMDefinitionsInspector> inspector)
    : _inspector(std::move(inspector)) {
  _ranked = _collect();
}

// Numbers the definitions in TypeName order, checks that every reference in
// them names a definition of its own kind, and ranks them by the search that
// sorted() runs, over the whole model: nodes in TypeName order, each one's
// dependents in TypeName order. Answers false for a model that is not so
// regular; the regions are then left to the fresh walk.
bool KQMDefinitionsRegionOrder::_collect() {
  const KQMDefinitions &model = *_inspector->definitions;
  std::vector<std::pair<TypeName, KQMTypeReferenceDomain>> defined;
  defined.reserve(model.concepts.size() + model.clubs.size() + model.enumerations.size() +
                  model.structures.size());
  for (const auto &element : model.concepts) {
    defined.emplace_back(element->typeName, KQMTypeReferenceDomain::Concept);
  }
  for (const auto &element : model.clubs) {
    defined.emplace_back(element->typeName, KQMTypeReferenceDomain::Club);
  }
  for (const auto &element : model.enumerations) {
    defined.emplace_back(element->typeName, KQMTypeReferenceDomain::Enumeration);
  }
  for (const auto &element : model.structures) {
    defined.emplace_back(element->typeName, KQMTypeReferenceDomain::Structure);
  }
  // Of one name defined twice, the first in this order is the one that the
  // inspector's queries in the renderer's order (concept, club, enumeration,
  // structure) and the fresh order's relation both take.
  std::stable_sort(defined.begin(), defined.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  _nodes.reserve(defined.size());
  for (const auto &[typeName, kind] : defined) {
    if (!_nodes.empty() && _nodes.back().typeName == typeName) {
      continue;
    }
    _nodes.push_back(Node{typeName, kind});
  }
  _numbers.reserve(_nodes.size());
  for (size_t i = 0; i < _nodes.size(); ++i) {
    _numbers.emplace(_nodes[i].typeName, i);
  }

  // What each definition uses, as the fresh order's relation has it.
  std::vector<std::vector<size_t>> uses(_nodes.size());
  auto definitionReference = [this](const KQMTypeReferencePtr &reference, std::vector<size_t> &into) {
    if (!reference) {
      return true;
    }
    const auto number = _node(*reference);
    if (!number) {
      return false;
    }
    into.push_back(*number);
    return true;
  };
  for (size_t i = 0; i < _nodes.size(); ++i) {
    const Node &node = _nodes[i];
    if (node.kind == KQMTypeReferenceDomain::Concept) {
      if (!definitionReference(_inspector->checkConcept(node.typeName)->parent, uses[i])) {
        return false;
      }
    } else if (node.kind == KQMTypeReferenceDomain::Club) {
      for (const auto &member : _inspector->checkClub(node.typeName)->members) {
        if (!definitionReference(member, uses[i])) {
          return false;
        }
      }
    } else if (node.kind == KQMTypeReferenceDomain::Structure) {
      for (const auto &field : _inspector->checkStructure(node.typeName)->fields) {
        if (!field) {
          continue;
        }
        std::vector<std::shared_ptr<KQMType>> pending{field->type};
        while (!pending.empty()) {
          const std::shared_ptr<KQMType> current = std::move(pending.back());
          pending.pop_back();
          if (auto reference = kqmTypeAs<KQMTypeReference>(current)) {
            if (namesDefinition(reference->domain) && !definitionReference(reference, uses[i])) {
              return false;
            }
          } else if (current) {
            members(current, true,
                    [&pending](const std::shared_ptr<KQMType> &member) { pending.push_back(member); });
          }
        }
      }
    }
    std::sort(uses[i].begin(), uses[i].end());
    uses[i].erase(std::unique(uses[i].begin(), uses[i].end()), uses[i].end());
  }
  // Edges from each used definition to its users, the users in TypeName
  // order, as sorted() adds them.
  Graph graph(_nodes.size());
  for (size_t user = 0; user < _nodes.size(); ++user) {
    for (size_t used : uses[user]) {
      graph.addEdge(used, user);
    }
  }
  uint64_t rank = 0;
  for (uint64_t node : graph.sort()) {
    _nodes[node].rank = rank++;
  }
  return true;
}

std::optional<size_t> KQMDefinitionsRegionOrder::_node(const KQMTypeReference &reference) const {
  const auto found = _numbers.find(reference.typeName);
  if (found == _numbers.end() || _nodes[found->second].kind != reference.domain) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::vector<TypeName>>
KQMDefinitionsRegionOrder::sortedUntaken(const std::vector<std::shared_ptr<KQMType>> &types) {
  if (!_ranked) {
    return std::nullopt;
  }
  ++_region;
  std::vector<size_t> reached;
  std::vector<std::shared_ptr<KQMType>> pending(types.rbegin(), types.rend());
  while (!pending.empty()) {
    const std::shared_ptr<KQMType> current = std::move(pending.back());
    pending.pop_back();
    if (!current) {
      continue;
    }
    auto reference = kqmTypeAs<KQMTypeReference>(current);
    if (!reference) {
      members(current, true,
              [&pending](const std::shared_ptr<KQMType> &member) { pending.push_back(member); });
      continue;
    }
    if (!namesDefinition(reference->domain)) {
      continue;
    }
    const auto number = _node(*reference);
    if (!number) {
      return std::nullopt;
    }
    Node &node = _nodes[*number];
    // A taken name's closure is taken, and was found regular when it was.
    if (node.taken || node.region == _region) {
      continue;
    }
    node.region = _region;
    reached.push_back(*number);
    if (node.kind == KQMTypeReferenceDomain::Concept) {
      pending.push_back(_inspector->checkConcept(node.typeName)->parent);
    } else if (node.kind == KQMTypeReferenceDomain::Club) {
      const auto club = _inspector->checkClub(node.typeName);
      pending.insert(pending.end(), club->members.begin(), club->members.end());
    } else if (node.kind == KQMTypeReferenceDomain::Structure) {
      for (const auto &field : _inspector->checkStructure(node.typeName)->fields) {
        if (field) {
          pending.push_back(field->type);
        }
      }
    }
  }
  std::sort(reached.begin(), reached.end(),
            [this](size_t a, size_t b) { return _nodes[a].rank < _nodes[b].rank; });
  std::vector<TypeName> result;
  result.reserve(reached.size());
  for (size_t number : reached) {
    result.push_back(_nodes[number].typeName);
  }
  return result;
}

bool KQMDefinitionsRegionOrder::taken(const TypeName &typeName) const {
  const auto found = _numbers.find(typeName);
  return found != _numbers.end() && _nodes[found->second].taken;
}

void KQMDefinitionsRegionOrder::take(const TypeName &typeName) {
  const auto found = _numbers.find(typeName);
  if (found != _numbers.end()) {
    _nodes[found->second].taken = true;
  }
}

// ---- namespaces -----------------------------------------------------------------

namespace {

// A reference into a namespace that no type of the model lives in names a
// type the model lacks: refused as an unknown type name, as the inspector does.
// Keys, vecs and mats tie no namespace to another, as in the parse: names
// are resolved over the whole source, and only what a definition holds or
// is made of must come first.
void collectType(const NameSpace &nameSpace, const std::shared_ptr<KQMType> &type, std::set<NameSpace> &set,
                 const std::set<NameSpace> &known) {
  if (auto reference = kqmTypeAs<KQMTypeReference>(type)) {
    const NameSpace &other = reference->typeName.nameSpace();
    if (!other.isGlobal() && other != nameSpace) {
      if (known.count(other) == 0) {
        throw TypeErrors::unknownTypeName(KQMDefinitionsInspector::Component, "collectNameSpaces",
                                          reference->typeName);
      }
      set.insert(other);
    }
    return;
  }
  members(type, false,
          [&](const std::shared_ptr<KQMType> &member) { collectType(nameSpace, member, set, known); });
}

} // namespace

// One pass over the model: each definition adds to the set of its namespace.
void KQMDefinitionsNameSpaceDependency::collect(const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  const KQMDefinitions &model = *inspector->definitions;
  std::unordered_map<NameSpace, std::set<NameSpace> *> sets;
  const auto &known = inspector->nameSpaces();
  for (const auto &nameSpace : known) {
    sets.emplace(nameSpace, &_dependencies.emplace(nameSpace, std::set<NameSpace>()).first->second);
  }
  auto into = [&sets](const TypeName &typeName) -> std::set<NameSpace> & {
    return *sets.at(typeName.nameSpace());
  };
  for (const auto &concept_ : model.concepts) {
    if (concept_->parent) {
      collectType(concept_->typeName.nameSpace(), concept_->parent, into(concept_->typeName), known);
    }
  }
  for (const auto &club : model.clubs) {
    for (const auto &member : club->members) {
      collectType(club->typeName.nameSpace(), member, into(club->typeName), known);
    }
  }
  for (const auto &structure : model.structures) {
    for (const auto &field : structure->fields) {
      if (field) {
        collectType(structure->typeName.nameSpace(), field->type, into(structure->typeName), known);
      }
    }
  }
}

std::vector<NameSpace> KQMDefinitionsNameSpaceDependency::sorted() const {
  return order(keysInOrder(_dependencies), _dependencies);
}

void KQMDefinitionsNameSpaceDependency::debug() const {
  std::string out = "Namespace dependencies:\n";
  for (const auto &[nameSpace, set] : _dependencies) {
    out += nameSpace.name + " <-- {" + names(set, [](const NameSpace &n) { return n.name; }) + "}\n";
  }
  std::cout << out;
}

} // namespace Tavik
