/*
 * Runs three gates in front of the parser: the raw text must be well-formed UTF-8, its tokens must
 * not nest too deep, and no docstring or string literal may hold a NUL byte. The first works on
 * the bytes alone, before a lexer exists; the other two walk a token stream that they fill
 * themselves. Each files what it finds in the caller's report and answers false to stop the parse.
 * An entry names the builder's part that holds the line, or an empty source when no part does.
 */
#include "Tavik_KQMPSourceHelper.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StringHelper.h"

#include <BufferedTokenStream.h>
#include <KQMLexer.h>
#include <Token.h>

#include <cstdint>
#include <cstdio>

namespace Tavik::KQMP {

const std::string SourceHelper::Component = "Tavik.KQMP.SourceHelper";

namespace {
const std::string IllegalByteSequence = "UTF-8 string contains an illegal byte sequence";

// The T__ numbers are given out by the generated lexer, so a literal added to or moved in the
// grammar can shift them, and this table must then follow. One '>' closes whichever type opener
// came before it, since keyword and '<' form a single token.
int depthChange(size_t type) {
  switch (type) {
  case KQMLexer::T__1:  // '{'
  case KQMLexer::T__11: // 'attachment<'
  case KQMLexer::T__14: // '('
  case KQMLexer::T__18: // 'key<'
  case KQMLexer::T__19: // 'vec<'
  case KQMLexer::T__20: // 'mat<'
  case KQMLexer::T__21: // 'variant<'
  case KQMLexer::T__22: // 'optional<'
  case KQMLexer::T__23: // 'tuple<'
  case KQMLexer::T__24: // 'vector<'
  case KQMLexer::T__25: // 'set<'
  case KQMLexer::T__26: // 'map<'
  case KQMLexer::T__27: // 'xarray<'
    return 1;
  case KQMLexer::T__2:  // '}'
  case KQMLexer::T__12: // '>'
  case KQMLexer::T__15: // ')'
    return -1;
  default: return 0;
  }
}
// One report entry at the token, in the part that holds its line.
void sourceHelperFile(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                      const antlr4::Token *token, std::string message) {
  if (auto part = builder.part(token->getLine())) {
    Helper::error(report, part, token, std::move(message));
  } else {
    // The runtime counts columns from 0, the report from 1.
    report->add(std::string(), token->getLine(), token->getCharPositionInLine() + 1, std::move(message));
  }
}
} // namespace

bool SourceHelper::checkText(const std::string &content, const std::shared_ptr<KQMBuilder> &builder,
                             const std::shared_ptr<KQMParseReport> &report) {
  const size_t bad = StringHelper::firstIllFormedUtf8Byte(content);
  if (bad == std::string::npos) {
    return true;
  }
  // The place as the lexer would give it: lines from 1, columns counting
  // the characters before it on its line (all well-formed).
  uint64_t line = 1;
  uint64_t column = 0;
  for (size_t i = 0; i < bad; ++i) {
    const unsigned char c = static_cast<unsigned char>(content[i]);
    if (c == '\n') {
      ++line;
      column = 0;
    } else if ((c & 0xC0) != 0x80) { // a UTF-8 continuation byte adds no character
      ++column;
    }
  }
  char byte[8];
  std::snprintf(byte, sizeof(byte), "0x%02x", static_cast<unsigned char>(content[bad]));
  std::string message = IllegalByteSequence + ": the byte " + byte + " is not UTF-8.";
  if (auto part = builder->part(line)) {
    Helper::error(report, part, line, column, std::move(message));
  } else {
    report->add(std::string(), line, column + 1, std::move(message));
  }
  return false;
}

bool SourceHelper::checkNesting(antlr4::BufferedTokenStream &tokens,
                                const std::shared_ptr<KQMBuilder> &builder,
                                const std::shared_ptr<KQMParseReport> &report) {
  tokens.fill();
  uint64_t depth = 0;
  for (antlr4::Token *token : tokens.getTokens()) {
    const int change = depthChange(token->getType());
    if (change < 0) {
      // A stray closer is the parser's to report; it never makes the
      // recursion deeper.
      depth = depth > 0 ? depth - 1 : 0;
      continue;
    }
    // The depth grows only for an opener, as the first test already answers for a change of 0.
    // Were MaxDepth 2, the third '(' of '(((' would be the one filed.
    if (change == 0 || ++depth <= StreamReadingHelper::MaxDepth) {
      continue;
    }
    sourceHelperFile(*builder, report, token,
                     StreamReadingHelper::nestingTooDeep(Component, "checkNesting").message);
    return false;
  }
  return true;
}

bool SourceHelper::checkNul(antlr4::BufferedTokenStream &tokens, const std::shared_ptr<KQMBuilder> &builder,
                            const std::shared_ptr<KQMParseReport> &report) {
  tokens.fill();
  // The loop goes on after a find, so that one pass files every such literal.
  bool clean = true;
  for (antlr4::Token *token : tokens.getTokens()) {
    const size_t type = token->getType();
    if ((type == KQMLexer::DOCSTR || type == KQMLexer::STRING) &&
        token->getText().find('\0') != std::string::npos) {
      sourceHelperFile(*builder, report, token,
                       ContainerErrors::unexpectedNulCharacter(Component, "checkNul").message);
      clean = false;
    }
  }
  return clean;
}

} // namespace Tavik::KQMP
