#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPChecker.h"

#include <memory>

namespace Tavik::KQMP {

// Names defined once within their scope; the first occurrence is the
// reference and every later one is reported at itself with the first's place.

class CheckerAttachmentAlreadyDefined : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

class CheckerEnumerationCaseAlreadyDefined : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

// At most 256 cases, the type system's limit.
class CheckerEnumerationCaseTooMany : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

class CheckerFunctionAlreadyDefined : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

class CheckerFunctionParameterAlreadyDefined : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

// Function pools among themselves, attachment function pools among themselves.
class CheckerPoolIdentifierAlreadyDefined : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

// Concepts whose chain of parents runs into a circle.
class CheckerConceptRecursive : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
};

} // namespace Tavik::KQMP
