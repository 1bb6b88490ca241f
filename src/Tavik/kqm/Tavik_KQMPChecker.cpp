/*
 * Finds the builder part that holds a token's line, so that checkers can file an error there or
 * quote where an earlier definition stands, and drives the gathering checkers through their steps.
 */
#include "Tavik_KQMPChecker.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMParseReport.h"

#include <Token.h>

#include <sstream>

namespace Tavik::KQMP {

std::shared_ptr<KQMBuilderPart> partOf(const KQMBuilder &builder, const antlr4::Token *token) {
  return token ? builder.part(token->getLine()) : nullptr;
}

void placeError(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                const antlr4::Token *token, const std::string &message) {
  if (auto part = partOf(builder, token)) {
    Helper::error(report, part, token, message);
  } else if (token) {
    // ANTLR counts columns from 0, so a token at the start of its line is filed at column 1.
    report->add(std::string(), token->getLine(), token->getCharPositionInLine() + 1, message);
  } else {
    report->add(std::string(), 0, 0, message);
  }
}

void CheckerOfAllStructures::check(const std::shared_ptr<KQMParseReport> &report) {
  begin();
  for (const auto &structure : definitions().structures) {
    add(*structure);
  }
  finish(report);
}

std::string placeOf(const KQMBuilder &builder, const antlr4::Token *token) {
  std::ostringstream out;
  if (auto part = partOf(builder, token)) {
    Helper::at(out, part, token);
  }
  // Stays empty when no part holds the token, so callers can append it to a message
  // unconditionally.
  return out.str();
}

} // namespace Tavik::KQMP
