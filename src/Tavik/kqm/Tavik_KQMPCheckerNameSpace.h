#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPChecker.h"
#include "Tavik_KQMPDefinitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace Tavik::KQMP {

// Phase 2: the blocks of one namespace uuid carry one name.
class CheckerNameSpaceSameName {
public:
  CheckerNameSpaceSameName(std::shared_ptr<const Definitions> definitions,
                           std::shared_ptr<const KQMBuilder> builder)
      : _definitions(std::move(definitions)), _builder(std::move(builder)) {}
  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  std::shared_ptr<const Definitions> _definitions;
  std::shared_ptr<const KQMBuilder> _builder;
};

// Phase 2: the blocks of one namespace name carry one uuid.
class CheckerNameSpaceSameUUID {
public:
  CheckerNameSpaceSameUUID(std::shared_ptr<const Definitions> definitions,
                           std::shared_ptr<const KQMBuilder> builder)
      : _definitions(std::move(definitions)), _builder(std::move(builder)) {}
  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  std::shared_ptr<const Definitions> _definitions;
  std::shared_ptr<const KQMBuilder> _builder;
};

// Phase 3: concepts, clubs, enumerations and structures of one namespace have
// names of their own.
class CheckerNameSpaceDefinitionIdentifier {
public:
  CheckerNameSpaceDefinitionIdentifier(std::shared_ptr<const Definitions> definitions,
                                       std::shared_ptr<const KQMBuilder> builder)
      : _definitions(std::move(definitions)), _builder(std::move(builder)) {}
  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  std::shared_ptr<const Definitions> _definitions;
  std::shared_ptr<const KQMBuilder> _builder;
  std::unordered_map<TypeName, std::shared_ptr<Node>> _seen;
};

// Which namespaces each namespace refers to (concept parents, membership
// targets, field types); read after the type references are resolved.
class NameSpaceDependency {
public:
  // know, add for each structure, then close.
  void collect(const Definitions &definitions);
  // The namespaces, and what their concepts and memberships name.
  void know(const Definitions &definitions);
  // The other namespaces whose types one structure's fields name.
  void add(const NodeStructure &structure);
  // Readies isRecursive once every structure is added.
  void close();
  // The namespace at which a chain from nameSpace back to itself closes.
  std::optional<NameSpace> isRecursive(const NameSpace &nameSpace) const;
  void debug() const;

private:
  std::map<NameSpace, std::set<NameSpace>> _dependencies;
  std::optional<DependencySearch<NameSpace>> _search;
};

class CheckerNameSpaceRecursive : public CheckerOfAllStructures {
public:
  using CheckerOfAllStructures::CheckerOfAllStructures;
  void begin() override;
  void add(const NodeStructure &structure) override { _dependency.add(structure); }
  // Reports every namespace block on a cycle, in block order.
  void finish(const std::shared_ptr<KQMParseReport> &report) override;

private:
  NameSpaceDependency _dependency;
};

} // namespace Tavik::KQMP
