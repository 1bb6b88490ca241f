#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMTypeReferenceDomain.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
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
  // After sorted: a name that a collected definition uses but the model does
  // not define (sorted then raised std::out_of_range), or none.
  std::optional<TypeName> queryUnheld() const;
  void debug();

private:
  void _visitType(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set);
  void _collectDependency(const std::set<TypeName> &typeNames);
  void _collectDependency(const std::shared_ptr<KQMType> &type, std::set<TypeName> &set) const;

  std::shared_ptr<KQMDefinitionsInspector> _inspector;
  std::set<TypeName> _typeNames;
  std::map<TypeName, std::set<TypeName>> _dependencies;
  // The names whose definitions visit has walked already.
  std::set<TypeName> _walked;
};

// The orders of a run of regions over one model, each without the names that
// regions before it took: for each region, what a fresh
// KQMDefinitionsDependency visiting its types answers from sorted(), less the
// names taken. The caller takes every name of each answer (or of the fresh
// order, where this answers nothing) before it asks again, so the names taken
// always hold the closure of each of them.
//
// Such a closed set is ordered as the order of the whole model restricted to
// it: sorted()'s graph over a closed set is the whole model's graph cut down to
// it, and the whole graph's search never enters a closed set from outside it.
// So the whole model is ranked once (time n log n in its size), and each region
// costs what its names not taken and their uses cost, not what it reaches.
//
// Answers nothing where the fresh walk alone can tell what it does: a
// reference that names no definition of its own kind (the fresh walk raises
// the inspector's check error, or leaves the name out), or a model in which a
// definition holds such a reference, or a concept's parent or a club's member
// that is no reference to a definition. Plain object for one thread.
class KQMDefinitionsRegionOrder {
public:
  explicit KQMDefinitionsRegionOrder(std::shared_ptr<KQMDefinitionsInspector> inspector);

  std::optional<std::vector<TypeName>> sortedUntaken(const std::vector<std::shared_ptr<KQMType>> &types);
  // Names the model does not define are never taken: no order holds them.
  bool taken(const TypeName &typeName) const;
  void take(const TypeName &typeName);

private:
  struct Node {
    TypeName typeName;
    KQMTypeReferenceDomain kind; // of the definition that inspector queries find first
    uint64_t rank = 0;           // position in the whole model's order
    uint64_t region = 0;         // the last region that reached it
    bool taken = false;
  };

  // The node of a reference that names a definition of its own kind.
  std::optional<size_t> _node(const KQMTypeReference &reference) const;
  bool _collect();

  std::shared_ptr<KQMDefinitionsInspector> _inspector;
  std::vector<Node> _nodes; // in TypeName order
  std::unordered_map<TypeName, size_t> _numbers;
  bool _ranked = false;
  uint64_t _region = 0;
};

// The namespaces in which the model defines types, each after the namespaces
// its types refer to: by a concept's parent, a club's members and the field
// types of a structure, through every container but keys (a key, vec or mat
// ties no namespace to another, as in the parse). Use: construct, collect
// once, sorted.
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
