#pragma once

// Parse drivers for the tests and benchmarks of the KQM parser. Parse is the
// real one (KQMHelper::parse), for tests that read the report or the model.
// Driver takes the same steps up to the checked tree through the same
// session, and keeps it, so that tests of the parse tree itself (its tokens,
// resolved names and normalised numbers, which the real parse drops) may
// read it for as long as the driver lives.

#include "Tavik_Definitions.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMPCheckerDuplicate.h"
#include "Tavik_KQMPCheckerIdentifier.h"
#include "Tavik_KQMPCheckerNameSpace.h"
#include "Tavik_KQMPCheckerStructureField.h"
#include "Tavik_KQMPCheckerType.h"
#include "Tavik_KQMPCheckerTypeReference.h"
#include "Tavik_KQMPDefinitions.h"
#include "Tavik_KQMPDefinitionsInspector.h"
#include "Tavik_KQMPErrorListener.h"
#include "Tavik_KQMPListener.h"
#include "Tavik_KQMPParseSession.h"
#include "Tavik_KQMPSourceHelper.h"
#include "Tavik_KQMParseReport.h"

#include <ANTLRInputStream.h>
#include <CommonTokenStream.h>
#include <KQMLexer.h>
#include <KQMParser.h>
#include <tree/ParseTreeWalker.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kqmp_test {

class Parse {
public:
  explicit Parse(std::shared_ptr<Tavik::KQMBuilder> builder,
                 std::shared_ptr<Tavik::KQMParseReport> report = Tavik::KQMParseReport::make())
      : builder(std::move(builder)), report(std::move(report)) {}

  // Whether the report is empty at the end; then model and registry are set.
  bool run() { return Tavik::KQMHelper::parse(builder, report, model, registry); }

  std::shared_ptr<Tavik::KQMBuilder> builder;
  std::shared_ptr<Tavik::KQMParseReport> report;
  std::shared_ptr<Tavik::KQMDefinitions> model;
  std::shared_ptr<Tavik::Definitions> registry;
};

class Driver {
public:
  explicit Driver(std::shared_ptr<Tavik::KQMBuilder> builder,
                  std::shared_ptr<Tavik::KQMParseReport> report = Tavik::KQMParseReport::make())
      : builder(std::move(builder)), report(std::move(report)), session(this->builder, this->report) {}

  // Walks, then runs the checker phases; answers whether the report is empty
  // at the end.
  bool run() {
    if (walk()) {
      Tavik::KQMP::ParseSession::check(definitions, builder, report);
    }
    return !report->hasError();
  }

  // The real parse's steps up to the walked tree; answers whether the tree
  // was walked.
  bool walk() {
    definitions = session.walk();
    tokens = session.tokens();
    return definitions != nullptr;
  }

  std::shared_ptr<Tavik::KQMBuilder> builder;
  std::shared_ptr<Tavik::KQMParseReport> report;
  Tavik::KQMP::ParseSession session;
  antlr4::CommonTokenStream *tokens = nullptr;
  std::shared_ptr<Tavik::KQMP::Definitions> definitions;
};

// One part named "a.kqm".
inline std::shared_ptr<Tavik::KQMBuilder> source(const std::string &text, const std::string &name = "a.kqm") {
  auto builder = Tavik::KQMBuilder::make();
  builder->append(name, text);
  return builder;
}

// The report's lines, as the driver prints them.
inline std::vector<std::string> lines(const Tavik::KQMParseReport &report) {
  std::vector<std::string> out;
  for (const auto &e : report.errors()) {
    out.push_back(e->representation());
  }
  return out;
}

} // namespace kqmp_test
