#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPChecker.h"
#include "Tavik_KQMPDefinitions.h"

#include <memory>

namespace Tavik::KQMP {

// Phase 1: no definition is introduced under a qualified name ("a::b").
class CheckerDefinitionIdentifier {
public:
  CheckerDefinitionIdentifier(std::shared_ptr<const Definitions> definitions,
                              std::shared_ptr<const KQMBuilder> builder)
      : _definitions(std::move(definitions)), _builder(std::move(builder)) {}
  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  std::shared_ptr<const Definitions> _definitions;
  std::shared_ptr<const KQMBuilder> _builder;
};

// Phase 1: no definition takes a C++ reserved word as its name.
class CheckerIdentifierReserved {
public:
  CheckerIdentifierReserved(std::shared_ptr<const Definitions> definitions,
                            std::shared_ptr<const KQMBuilder> builder)
      : _definitions(std::move(definitions)), _builder(std::move(builder)) {}
  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  std::shared_ptr<const Definitions> _definitions;
  std::shared_ptr<const KQMBuilder> _builder;
};

// Functions of function pools take no reserved word of any of the three sets.
class CheckerFunctionNameReserved : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

// Parameters of functions of function pools take no C++ reserved word.
class CheckerFunctionParameterReserved : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

} // namespace Tavik::KQMP
