/*
 * Receives ANTLR's syntax errors and files each in the parse report, against the source part that
 * the builder finds for the line, or against the bare line when there is none.
 */
#include "Tavik_KQMPErrorListener.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMParseReport.h"

#include <Token.h>

namespace Tavik::KQMP {

ErrorListener::ErrorListener(std::shared_ptr<KQMBuilder> builder, std::shared_ptr<KQMParseReport> report)
    : _builder(std::move(builder)), _report(std::move(report)) {}

void ErrorListener::syntaxError(antlr4::Recognizer *, antlr4::Token *offendingSymbol, size_t line,
                                size_t charPositionInLine, const std::string &message, std::exception_ptr) {
  auto part = _builder->part(line);
  if (!part) {
    // ANTLR counts columns from 0, so position 4 is reported as 5. The message goes in bare,
    // without the space and period added below.
    _report->add(std::string(), line, charPositionInLine + 1, message);
    return;
  }
  std::string text = " " + message + ".";
  // ANTLR's lexer reports errors without a token, so those are placed by line and column.
  if (offendingSymbol) {
    Helper::error(_report, part, offendingSymbol, std::move(text));
  } else {
    Helper::error(_report, part, line, charPositionInLine, std::move(text));
  }
}

} // namespace Tavik::KQMP
