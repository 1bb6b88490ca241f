#include "Tavik_KQMPParseSession.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPCheckerDuplicate.h"
#include "Tavik_KQMPCheckerIdentifier.h"
#include "Tavik_KQMPCheckerNameSpace.h"
#include "Tavik_KQMPCheckerStructureField.h"
#include "Tavik_KQMPCheckerType.h"
#include "Tavik_KQMPCheckerTypeReference.h"
#include "Tavik_KQMPCompactLexer.h"
#include "Tavik_KQMPDefinitions.h"
#include "Tavik_KQMPDefinitionsInspector.h"
#include "Tavik_KQMPErrorListener.h"
#include "Tavik_KQMPListener.h"
#include "Tavik_KQMPSourceHelper.h"
#include "Tavik_KQMPTextStream.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_UnwindHelper.h"

#include <BailErrorStrategy.h>
#include <CommonTokenStream.h>
#include <KQMLexer.h>
#include <KQMParser.h>

#include <map>
#include <utility>
#include <vector>

namespace Tavik::KQMP {

ParseSession::ParseSession(std::shared_ptr<KQMBuilder> builder, std::shared_ptr<KQMParseReport> report)
    : _builder(std::move(builder)), _report(std::move(report)) {}

ParseSession::~ParseSession() = default;

std::shared_ptr<Definitions> ParseSession::walk() {
  std::string content = _builder->content();
  if (!SourceHelper::checkText(content, _builder, _report)) {
    return nullptr;
  }
  _input = std::make_unique<TextStream>(std::move(content));
  _lexer = std::make_unique<CompactLexer>(_input.get());
  _tokens = std::make_unique<antlr4::CommonTokenStream>(_lexer.get());
  _errorListener = std::make_unique<ErrorListener>(_builder, _report);
  _lexer->removeErrorListeners();
  _lexer->addErrorListener(_errorListener.get());
  // Deeper nesting would make the parser and the walk recurse without bound.
  if (!SourceHelper::checkNesting(*_tokens, _builder, _report)) {
    return nullptr;
  }
  if (!SourceHelper::checkNul(*_tokens, _builder, _report)) {
    return nullptr;
  }
  if (auto walked = _walkEachDefinition()) {
    return walked;
  }
  // A syntax error, or a walk that raised: the whole text again, in one tree,
  // which reports the errors and raises as a parse always has.
  _tokens->seek(0);
  _parser = std::make_unique<KQMParser>(_tokens.get());
  _parser->removeErrorListeners();
  _parser->removeParseListeners();
  _parser->addErrorListener(_errorListener.get());
  auto *tree = _parser->definitions();
  if (_parser->getNumberOfSyntaxErrors() != 0) {
    return nullptr;
  }
  Listener listener;
  listener.walk(tree);
  // The walked nodes keep only tokens: the parser and the rule contexts it
  // owns, by far the largest part of a parse, go at once.
  _parser.reset();
  return listener.definitions;
}

std::shared_ptr<Definitions> ParseSession::_walkEachDefinition() {
  // The text's definitions one at a time: each tree is walked as soon as it
  // is parsed and freed once walked, so that a long text never holds the
  // tree of all its definitions. The outer rule's trees hold nothing for the
  // walk, and without a syntax error the definitions are the same trees.
  // Nothing is reported here: the first error gives up at once.
  KQMParser parser(_tokens.get());
  parser.removeErrorListeners();
  parser.removeParseListeners();
  parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
  Listener listener;
  try {
    while (_tokens->LA(1) != antlr4::Token::EOF) {
      const size_t start = _tokens->index();
      auto *definition = parser.definition();
      // A definition that took no token would be taken again without end.
      if (parser.getNumberOfSyntaxErrors() != 0 || _tokens->index() == start) {
        return nullptr;
      }
      listener.walk(definition);
      parser.getTreeTracker().reset();
    }
  } catch (...) {
    UnwindHelper::passForcedUnwind();
    // The whole parse tells what went wrong, as it always has.
    return nullptr;
  }
  return listener.definitions;
}

void ParseSession::check(const std::shared_ptr<Definitions> &tree, const std::shared_ptr<KQMBuilder> &builder,
                         const std::shared_ptr<KQMParseReport> &report) {

  CheckerDefinitionIdentifier(tree, builder).check(report);
  CheckerIdentifierReserved(tree, builder).check(report);
  if (report->hasError()) {
    return;
  }
  CheckerNameSpaceSameName(tree, builder).check(report);
  CheckerNameSpaceSameUUID(tree, builder).check(report);
  if (report->hasError()) {
    return;
  }
  CheckerNameSpaceDefinitionIdentifier(tree, builder).check(report);
  if (report->hasError()) {
    return;
  }
  auto inspector = KQMP::DefinitionsInspector::make(tree);
  CheckerTypeReference(inspector, builder).check(report);
  if (report->hasError()) {
    return;
  }
  CheckerNameSpaceRecursive nameSpaceRecursive(inspector, builder);
  CheckerConceptRecursive conceptRecursive(inspector, builder);
  CheckerTypeVariantDuplicated variantDuplicated(inspector, builder);
  CheckerTypeVariantTooMany variantTooMany(inspector, builder);
  CheckerEnumerationCaseAlreadyDefined enumerationCaseAlreadyDefined(inspector, builder);
  CheckerEnumerationCaseTooMany enumerationCaseTooMany(inspector, builder);
  CheckerStructureFieldEmpty fieldEmpty(inspector, builder);
  CheckerStructureFieldReserved fieldReserved(inspector, builder);
  CheckerStructureFieldAlreadyDefined fieldAlreadyDefined(inspector, builder);
  CheckerStructureFieldDefaultValue fieldDefaultValue(inspector, builder);
  CheckerTypeStructureRecursive structureRecursive(inspector, builder);
  CheckerAttachmentAlreadyDefined attachmentAlreadyDefined(inspector, builder);
  CheckerFunctionAlreadyDefined functionAlreadyDefined(inspector, builder);
  CheckerFunctionNameReserved functionNameReserved(inspector, builder);
  CheckerFunctionParameterAlreadyDefined functionParameterAlreadyDefined(inspector, builder);
  CheckerFunctionParameterReserved functionParameterReserved(inspector, builder);
  CheckerPoolIdentifierAlreadyDefined poolIdentifierAlreadyDefined(inspector, builder);

  // The checkers of written types, of fields, and of namespaces and structures
  // that contain themselves all look at every structure. They go through the structures
  // together, one at a time, so that a structure's nodes come from memory once
  // rather than once per checker. Each checker keeps a report of its own, and
  // the reports are added to the whole in the order of the list below: the
  // whole reads as if the checkers had run one after another.
  const std::vector<CheckerType *> types = {&variantDuplicated, &variantTooMany};
  const std::vector<CheckerStructureField *> fields = {&fieldEmpty, &fieldReserved, &fieldAlreadyDefined,
                                                       &fieldDefaultValue};
  const std::vector<Checker *> last = {&nameSpaceRecursive,
                                       &conceptRecursive,
                                       &variantDuplicated,
                                       &variantTooMany,
                                       &enumerationCaseAlreadyDefined,
                                       &enumerationCaseTooMany,
                                       &fieldEmpty,
                                       &fieldReserved,
                                       &fieldAlreadyDefined,
                                       &fieldDefaultValue,
                                       &structureRecursive,
                                       &attachmentAlreadyDefined,
                                       &functionAlreadyDefined,
                                       &functionNameReserved,
                                       &functionParameterAlreadyDefined,
                                       &functionParameterReserved,
                                       &poolIdentifierAlreadyDefined};
  const std::vector<CheckerOfAllStructures *> gathering = {&nameSpaceRecursive, &structureRecursive};
  std::map<const Checker *, std::shared_ptr<KQMParseReport>> found;
  for (const Checker *checker : types) {
    found.emplace(checker, KQMParseReport::make());
  }
  for (const Checker *checker : fields) {
    found.emplace(checker, KQMParseReport::make());
  }
  for (CheckerOfAllStructures *checker : gathering) {
    found.emplace(checker, KQMParseReport::make());
    checker->begin();
  }
  for (const auto &structure : inspector->definitions()->structures) {
    for (CheckerOfAllStructures *checker : gathering) {
      checker->add(*structure);
    }
    for (CheckerType *checker : types) {
      checker->checkStructure(*structure, found.at(checker));
    }
    for (CheckerStructureField *checker : fields) {
      checker->check(structure, structure->fields, found.at(checker));
    }
  }
  for (CheckerType *checker : types) {
    checker->checkOutsideStructures(found.at(checker));
  }
  for (CheckerOfAllStructures *checker : gathering) {
    checker->finish(found.at(checker));
  }
  for (Checker *checker : last) {
    if (auto together = found.find(checker); together != found.end()) {
      report->append(*together->second);
    } else {
      checker->check(report);
    }
  }
}

} // namespace Tavik::KQMP
