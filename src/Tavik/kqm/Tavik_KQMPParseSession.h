#pragma once

#include "Tavik_Cxx20Check.h"

// Internal to the KQM parser, its tests and benchmarks.

#include <memory>
#include <string>

namespace antlr4 {
class CharStream;
class CommonTokenStream;
} // namespace antlr4

namespace Tavik {
class KQMBuilder;
class KQMParseReport;
} // namespace Tavik

namespace Tavik::KQMP {

class Definitions;
class ErrorListener;
class KQMLexer;
class KQMParser;

// One parse of a builder's text, from the characters to the checked tree.
// The session keeps the character stream, lexer and token stream alive, since
// the tree's nodes point into the token stream: a tree must not outlive the
// session that walked it. The parser's rule contexts go once walked.
class ParseSession {
public:
  ParseSession(std::shared_ptr<KQMBuilder> builder, std::shared_ptr<KQMParseReport> report);
  ~ParseSession();
  ParseSession(const ParseSession &) = delete;
  ParseSession &operator=(const ParseSession &) = delete;

  // Lexes, checks the nesting, parses and walks the tree; errors go into the
  // report. The tree, or null when the nesting check, a NUL byte in a text or a syntax error
  // stopped the parse (errors the lexer alone reported do not). Text that is
  // not UTF-8 raises antlr4::IllegalArgumentException before anything else.
  std::shared_ptr<Definitions> walk();

  // The checker phases over a walked tree: each of the first four runs only
  // while the report is empty, the seventeen checkers of the last all run.
  // Errors the lexer alone reported do not stop phase 1.
  static void check(const std::shared_ptr<Definitions> &tree, const std::shared_ptr<KQMBuilder> &builder,
                    const std::shared_ptr<KQMParseReport> &report);

  // Set once walk has lexed the text.
  antlr4::CommonTokenStream *tokens() const { return _tokens.get(); }

private:
  // The tree of a text without syntax errors, parsed one definition at a
  // time; null when the text must be parsed whole.
  std::shared_ptr<Definitions> _walkEachDefinition();

  std::shared_ptr<KQMBuilder> _builder;
  std::shared_ptr<KQMParseReport> _report;
  std::unique_ptr<antlr4::CharStream> _input;
  std::unique_ptr<KQMLexer> _lexer;
  std::unique_ptr<antlr4::CommonTokenStream> _tokens;
  std::unique_ptr<KQMParser> _parser;
  std::unique_ptr<ErrorListener> _errorListener;
};

} // namespace Tavik::KQMP
