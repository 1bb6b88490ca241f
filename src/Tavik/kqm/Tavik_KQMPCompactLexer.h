#pragma once

#include "Tavik_Cxx20Check.h"

// Internal to the KQM parser.

#include <KQMLexer.h>
#include <WritableToken.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik::KQMP {

class CompactLexer;

// A token of a CompactLexer: what the runtime's common token holds, in 32-bit
// fields, with its text read from the lexer's character stream when asked.
// It lives in its lexer's memory, so the lexer must outlive every stream
// that holds its tokens. The text is read-only: setText raises
// antlr4::UnsupportedOperationException.
class CompactToken final : public antlr4::WritableToken {
public:
  CompactToken(CompactLexer *lexer, size_t type, size_t channel, size_t line, size_t column, size_t start,
               size_t stop) noexcept;

  // Placed in the lexer's memory, which the lexer frees as a whole.
  static void *operator new(size_t, void *where) noexcept { return where; }
  static void operator delete(void *) noexcept {}

  std::string getText() const override;
  size_t getType() const override { return _type; }
  size_t getLine() const override { return _line; }
  size_t getCharPositionInLine() const override { return _column; }
  size_t getChannel() const override { return _channel; }
  size_t getTokenIndex() const override;
  size_t getStartIndex() const override { return _start; }
  size_t getStopIndex() const override { return _stop; }
  antlr4::TokenSource *getTokenSource() const override;
  antlr4::CharStream *getInputStream() const override;
  std::string toString() const override;

  void setText(const std::string &text) override;
  void setType(size_t type) override;
  void setLine(size_t line) override;
  void setCharPositionInLine(size_t column) override;
  void setChannel(size_t channel) override;
  void setTokenIndex(size_t index) override;

  // Whether a field of this value fits.
  static bool fits(size_t value) { return value < NoIndex; }

private:
  static constexpr uint32_t NoIndex = UINT32_MAX;

  CompactLexer *_lexer;
  uint32_t _type;
  uint32_t _channel;
  uint32_t _line;
  uint32_t _column;
  uint32_t _start;
  uint32_t _stop;
  uint32_t _index = NoIndex;
};

// The KQM lexer, emitting CompactTokens, which take less than half the memory
// of the runtime's common tokens and no allocation each. A token whose text an
// action set, or whose fields do not fit, is made by the token factory as
// before. A text's tokens are one of the largest parts of a parse.
class CompactLexer final : public KQMLexer {
public:
  explicit CompactLexer(antlr4::CharStream *input) : KQMLexer(input) {}
  ~CompactLexer() override;

  antlr4::Token *emit() override;

private:
  std::vector<std::unique_ptr<std::byte[]>> _blocks;
  size_t _free = 0;
  size_t _blockTokens = 0;
};

} // namespace Tavik::KQMP
