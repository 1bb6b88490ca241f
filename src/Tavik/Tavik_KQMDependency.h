#pragma once

#include "Tavik_KQMDefinitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik {

class KQMDefinitionsInspector;

// Orders of the parts of a KQM model in which whatever is used comes before
// whatever uses it. Each builds a relation (key -> keys it depends on),
// numbers the keys as Graph nodes in a fixed order, adds an edge from each
// dependency to its dependent in a fixed order and reads Graph::sort back, so
// the result is exact and the same in every process, tie-breaks included.
// None detects cycles: on a cycle every key still comes out once. A
// dependency that is not itself a numbered key makes sorted (and debug) throw
// std::out_of_range. debug writes to standard output. Plain objects for one
// thread: make one where an order is needed and drop it.

// Concepts, each parent before its children.
class KQMConceptDependency {
public:
  explicit KQMConceptDependency(std::shared_ptr<const KQMDefinitions> definitions);

  std::vector<std::shared_ptr<KQMConcept>> sorted() const;
  // The parent's name, or nothing; empty for a name that is not a concept.
  std::set<TypeName> dependencies(const TypeName &typeName) const;
  void debug() const;

private:
  void _collect();

  std::shared_ptr<const KQMDefinitions> _definitions;
  std::map<TypeName, std::set<TypeName>> _dependencies;
  std::unordered_map<TypeName, std::shared_ptr<KQMConcept>> _concepts;
};

// Structures, each after the structures its fields use (through containers;
// a key, vec or mat uses none).
class KQMStructureDependency {
public:
  explicit KQMStructureDependency(std::shared_ptr<const KQMDefinitions> definitions);

  std::vector<std::shared_ptr<KQMStructure>> sorted() const;
  std::set<TypeName> dependencies(const TypeName &typeName) const;
  void debug() const;

private:
  void _collect();
  void _collect(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set) const;

  std::shared_ptr<const KQMDefinitions> _definitions;
  std::map<TypeName, std::set<TypeName>> _dependencies;
  std::unordered_map<TypeName, std::shared_ptr<KQMStructure>> _structures;
};

// The concepts, clubs, enumerations and structures that chosen types reach,
// each after what it uses. Use: construct, visit any number of types, then
// sorted (again after further visits if need be).
class KQMDefinitionsDependency {
public:
  explicit KQMDefinitionsDependency(std::shared_ptr<KQMDefinitionsInspector> inspector);

  // Collects the whole closure of the type: concepts with their ancestors,
  // clubs with their members, structures with what their fields reach. Raises
  // the inspector's check error (TypeErrors 90) for a concept, club or
  // structure the model lacks; names collected before stay. Each definition is
  // walked once, so shared and cyclic relations cost no more than their size.
  void visit(const std::shared_ptr<KQMType> &type);
  std::vector<TypeName> sorted();
  void debug();

  // What sorted() answers after visiting types, without the names of closed,
  // found without walking into closed: closed must hold the closure of each
  // of its names (as the names written so far do). Answers nothing when the
  // names outside closed could come in more than one order, when their
  // relation is cyclic or names an undefined type: the full walk decides then.
  // Raises as visit does.
  static std::optional<std::vector<TypeName>>
  sortedOutside(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                const std::vector<std::shared_ptr<KQMType>> &types,
                const std::unordered_set<TypeName> &closed);

private:
  void _visitType(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set);
  void _collectDependency(const std::set<TypeName> &typeNames);
  void _collectDependency(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set) const;

  std::shared_ptr<KQMDefinitionsInspector> _inspector;
  std::set<TypeName> _typeNames;
  std::map<TypeName, std::set<TypeName>> _dependencies;
  // The names whose definitions visit has walked already.
  std::set<TypeName> _walked;
  // Names whose closures are known, neither collected nor walked (sortedOutside).
  const std::unordered_set<TypeName> *_closed = nullptr;
};

// The namespaces in which the model defines types, each after the namespaces
// its types refer to. Use: construct, collect once, sorted.
class KQMDefinitionsNameSpaceDependency {
public:
  KQMDefinitionsNameSpaceDependency() = default;

  void collect(const std::shared_ptr<KQMDefinitionsInspector> &inspector);
  std::vector<NameSpace> sorted() const;
  void debug() const;

private:
  std::map<NameSpace, std::set<NameSpace>> _dependencies;
};

} // namespace Tavik
