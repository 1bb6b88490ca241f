#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPChecker.h"
#include "Tavik_KQMPNodeType.h"
#include "Tavik_TypeName.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Tavik::KQMP {

// Visits every type written in the tree (fields, attachment documents,
// function parameters and results), with the top-level type as the owner.
class CheckerType : public Checker {
public:
  using Checker::Checker;
  // checkStructure for every structure, then checkOutsideStructures.
  void check(const std::shared_ptr<KQMParseReport> &report) override;
  // The types of one structure's fields.
  void checkStructure(const NodeStructure &structure, const std::shared_ptr<KQMParseReport> &report);
  // The types written outside structures: attachment documents, function
  // parameters and results.
  void checkOutsideStructures(const std::shared_ptr<KQMParseReport> &report);
  virtual void visit(const std::shared_ptr<Node> &owner, const std::shared_ptr<Node> &type,
                     const std::shared_ptr<KQMParseReport> &report) = 0;
};

// The element types of a variant differ (compared as written).
class CheckerTypeVariantDuplicated : public CheckerType {
public:
  using CheckerType::CheckerType;
  void visit(const std::shared_ptr<Node> &owner, const std::shared_ptr<Node> &type,
             const std::shared_ptr<KQMParseReport> &report) override;
};

// A variant has at most 256 element types, the type system's limit.
class CheckerTypeVariantTooMany : public CheckerType {
public:
  using CheckerType::CheckerType;
  void visit(const std::shared_ptr<Node> &owner, const std::shared_ptr<Node> &type,
             const std::shared_ptr<KQMParseReport> &report) override;
};

// Which structures the fields of each structure contain (through tuples,
// variants, optionals, vectors, sets, xarrays and maps; not through keys).
class StructureDependency {
public:
  // know, add for each structure, then close.
  void collect(const std::vector<std::shared_ptr<NodeStructure>> &structures);
  // The structures that fields can contain.
  void know(const std::vector<std::shared_ptr<NodeStructure>> &structures);
  // The known structures that one structure's fields contain.
  void add(const NodeStructure &structure);
  // Readies isRecursive once every structure is added.
  void close();
  // The structure at which a chain from typeName back to itself closes.
  std::optional<TypeName> isRecursive(const TypeName &typeName) const;
  void debug() const;

private:
  void _collect(const std::shared_ptr<Node> &type, std::set<TypeName> &into) const;

  std::set<TypeName> _structures;
  std::map<TypeName, std::set<TypeName>> _dependencies;
  std::optional<DependencySearch<TypeName>> _search;
};

// No structure contains itself, directly or through others.
class CheckerTypeStructureRecursive : public CheckerOfAllStructures {
public:
  using CheckerOfAllStructures::CheckerOfAllStructures;
  void begin() override;
  void add(const NodeStructure &structure) override { _dependency.add(structure); }
  // Reports every structure on a cycle, in structure order.
  void finish(const std::shared_ptr<KQMParseReport> &report) override;

private:
  StructureDependency _dependency;
};

} // namespace Tavik::KQMP
