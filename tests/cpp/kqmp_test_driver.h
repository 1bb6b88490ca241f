#pragma once

// Parse drivers for the tests and benchmarks of the KQM parser. Parse is the
// real one (KQMHelper::parse), for tests that read the report or the model.
// Driver takes the same steps up to the checked tree and keeps the character
// stream, lexer, token stream and parser alive, so that tests of the parse
// tree itself (its tokens, resolved names and normalised numbers, which the
// real driver drops) may read it for as long as the driver lives.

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
      : builder(std::move(builder)), report(std::move(report)) {}

  // Lexes, parses, walks and runs the checker phases, each only while the
  // report is empty. Answers whether the report is empty at the end.
  bool run() {
    if (walk()) {
      check();
    }
    return !report->hasError();
  }

  void check() {
    using namespace Tavik::KQMP;
    // Errors the lexer alone reported do not stop phase 1.
    CheckerDefinitionIdentifier(definitions, builder).check(report);
    CheckerIdentifierReserved(definitions, builder).check(report);
    if (report->hasError()) {
      return;
    }
    CheckerNameSpaceSameName(definitions, builder).check(report);
    CheckerNameSpaceSameUUID(definitions, builder).check(report);
    if (report->hasError()) {
      return;
    }
    CheckerNameSpaceDefinitionIdentifier(definitions, builder).check(report);
    if (report->hasError()) {
      return;
    }
    inspector = DefinitionsInspector::make(definitions);
    CheckerTypeReference(inspector, builder).check(report);
    if (report->hasError()) {
      return;
    }
    std::vector<std::unique_ptr<Checker>> last;
    last.push_back(std::make_unique<CheckerNameSpaceRecursive>(inspector, builder));
    last.push_back(std::make_unique<CheckerConceptRecursive>(inspector, builder));
    last.push_back(std::make_unique<CheckerTypeVariantDuplicated>(inspector, builder));
    last.push_back(std::make_unique<CheckerTypeVariantTooMany>(inspector, builder));
    last.push_back(std::make_unique<CheckerEnumerationCaseAlreadyDefined>(inspector, builder));
    last.push_back(std::make_unique<CheckerEnumerationCaseTooMany>(inspector, builder));
    last.push_back(std::make_unique<CheckerStructureFieldEmpty>(inspector, builder));
    last.push_back(std::make_unique<CheckerStructureFieldReserved>(inspector, builder));
    last.push_back(std::make_unique<CheckerStructureFieldAlreadyDefined>(inspector, builder));
    last.push_back(std::make_unique<CheckerStructureFieldDefaultValue>(inspector, builder));
    last.push_back(std::make_unique<CheckerTypeStructureRecursive>(inspector, builder));
    last.push_back(std::make_unique<CheckerAttachmentAlreadyDefined>(inspector, builder));
    last.push_back(std::make_unique<CheckerFunctionAlreadyDefined>(inspector, builder));
    last.push_back(std::make_unique<CheckerFunctionNameReserved>(inspector, builder));
    last.push_back(std::make_unique<CheckerFunctionParameterAlreadyDefined>(inspector, builder));
    last.push_back(std::make_unique<CheckerFunctionParameterReserved>(inspector, builder));
    last.push_back(std::make_unique<CheckerPoolIdentifierAlreadyDefined>(inspector, builder));
    for (const auto &checker : last) {
      checker->check(report);
    }
  }

  // The same steps; answers whether the tree was walked.
  bool walk() {
    const std::string content = builder->content();
    Tavik::KQMP::SourceHelper::checkText(content);
    input = std::make_unique<antlr4::ANTLRInputStream>(content);
    lexer = std::make_unique<Tavik::KQMP::KQMLexer>(input.get());
    tokens = std::make_unique<antlr4::CommonTokenStream>(lexer.get());
    parser = std::make_unique<Tavik::KQMP::KQMParser>(tokens.get());
    errorListener = std::make_unique<Tavik::KQMP::ErrorListener>(builder, report);
    lexer->removeErrorListeners();
    parser->removeErrorListeners();
    parser->removeParseListeners();
    lexer->addErrorListener(errorListener.get());
    parser->addErrorListener(errorListener.get());
    if (!Tavik::KQMP::SourceHelper::checkNesting(*tokens, builder, report)) {
      return false;
    }
    auto *tree = parser->definitions();
    if (parser->getNumberOfSyntaxErrors() != 0) {
      return false;
    }
    Tavik::KQMP::Listener listener;
    antlr4::tree::ParseTreeWalker::DEFAULT.walk(&listener, tree);
    definitions = listener.definitions;
    return true;
  }

  std::shared_ptr<Tavik::KQMBuilder> builder;
  std::shared_ptr<Tavik::KQMParseReport> report;
  std::unique_ptr<antlr4::ANTLRInputStream> input;
  std::unique_ptr<Tavik::KQMP::KQMLexer> lexer;
  std::unique_ptr<antlr4::CommonTokenStream> tokens;
  std::unique_ptr<Tavik::KQMP::KQMParser> parser;
  std::unique_ptr<Tavik::KQMP::ErrorListener> errorListener;
  std::shared_ptr<Tavik::KQMP::Definitions> definitions;
  std::shared_ptr<Tavik::KQMP::DefinitionsInspector> inspector;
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
