#pragma once

#include "Tavik_Cxx20Check.h"

#include <BaseErrorListener.h>

#include <memory>
#include <string>

namespace Tavik {
class KQMBuilder;
class KQMParseReport;
} // namespace Tavik

namespace Tavik::KQMP {

// Files the lexer's and the parser's errors into the parse report, placed in
// the builder's parts: " " + the runtime's message + ".", at the part-local
// line and the column + 1. An error on a line no part holds (the end of an
// unfinished source, or a builder without parts) is filed with an empty
// source, the line over the whole text, the column + 1 and the message as the
// runtime wrote it. One listener serves one parse, on lexer and parser alike.
class ErrorListener : public antlr4::BaseErrorListener {
public:
  ErrorListener(std::shared_ptr<KQMBuilder> builder, std::shared_ptr<KQMParseReport> report);

  void syntaxError(antlr4::Recognizer *recognizer, antlr4::Token *offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string &message,
                   std::exception_ptr exception) override;

private:
  std::shared_ptr<KQMBuilder> _builder;
  std::shared_ptr<KQMParseReport> _report;
};

} // namespace Tavik::KQMP
