/*
 * Gives KQM tokens their memory in blocks owned by the lexer instead of one allocation per token.
 * CompactLexer::emit places a CompactToken in the current block when its values fit 32 bits, and
 * otherwise leaves the token to the base lexer. A token holds offsets and a pointer to its lexer
 * and reads its text back through the lexer's character stream, so lexer and stream must both be
 * alive whenever text is asked for.
 */
#include "Tavik_KQMPCompactLexer.h"

#include <CharStream.h>
#include <Exceptions.h>
#include <misc/Interval.h>
#include <support/StringUtils.h>

#include <algorithm>
#include <new>
#include <sstream>

namespace Tavik::KQMP {

namespace {
uint32_t compactTokenField(size_t value, const char *field) {
  if (!CompactToken::fits(value)) {
    throw antlr4::IllegalArgumentException(std::string("token ") + field + " out of range");
  }
  return static_cast<uint32_t>(value);
}
} // namespace

// The casts narrow without a check, so the caller must have tested the values with fits, as emit
// does.
CompactToken::CompactToken(CompactLexer *lexer, size_t type, size_t channel, size_t line, size_t column,
                           size_t start, size_t stop) noexcept
    : _lexer(lexer), _type(static_cast<uint32_t>(type)), _channel(static_cast<uint32_t>(channel)),
      _line(static_cast<uint32_t>(line)), _column(static_cast<uint32_t>(column)),
      _start(static_cast<uint32_t>(start)), _stop(static_cast<uint32_t>(stop)) {}

std::string CompactToken::getText() const {
  antlr4::CharStream *input = getInputStream();
  if (input == nullptr) {
    return std::string();
  }
  const size_t n = input->size();
  if (_start < n && _stop < n) {
    return input->getText(antlr4::misc::Interval(static_cast<size_t>(_start), static_cast<size_t>(_stop)));
  }
  return "<EOF>";
}

size_t CompactToken::getTokenIndex() const { return _index == NoIndex ? INVALID_INDEX : _index; }

antlr4::TokenSource *CompactToken::getTokenSource() const { return _lexer; }

antlr4::CharStream *CompactToken::getInputStream() const { return _lexer->getInputStream(); }

std::string CompactToken::toString() const {
  std::string text = getText();
  if (text.empty()) {
    text = "<no text>";
  } else {
    antlrcpp::replaceAll(text, "\n", "\\n");
    antlrcpp::replaceAll(text, "\r", "\\r");
    antlrcpp::replaceAll(text, "\t", "\\t");
  }
  std::stringstream out;
  out << "[@" << antlr4::misc::symbolToNumeric(getTokenIndex()) << "," << _start << ":" << _stop << "='"
      << text << "',<" << _type << ">";
  if (_channel > 0) {
    out << ",channel=" << _channel;
  }
  out << "," << _line << ":" << _column << "]";
  return out.str();
}

void CompactToken::setText(const std::string &) {
  throw antlr4::UnsupportedOperationException("the text of a lexed token is read-only");
}

void CompactToken::setType(size_t type) { _type = compactTokenField(type, "type"); }
void CompactToken::setLine(size_t line) { _line = compactTokenField(line, "line"); }
void CompactToken::setCharPositionInLine(size_t column) { _column = compactTokenField(column, "column"); }
void CompactToken::setChannel(size_t channel) { _channel = compactTokenField(channel, "channel"); }

void CompactToken::setTokenIndex(size_t index) {
  _index = index == INVALID_INDEX ? NoIndex : compactTokenField(index, "index");
}

// Members of this class are destroyed before those of its base, so without the reset the base
// would destroy its token after the blocks were freed.
CompactLexer::~CompactLexer() {
  // A token still held by the lexer itself lives in the blocks below.
  token.reset();
}

antlr4::Token *CompactLexer::emit() {
  const size_t stop = getCharIndex() - 1;
  // A stop of 0 - 1, from an empty match at the start of the text, wraps to the largest size_t,
  // fails fits and takes this path too.
  if (!_text.empty() || !CompactToken::fits(type) || !CompactToken::fits(channel) ||
      !CompactToken::fits(tokenStartLine) || !CompactToken::fits(tokenStartCharPositionInLine) ||
      !CompactToken::fits(tokenStartCharIndex) || !CompactToken::fits(stop)) {
    return KQMLexer::emit();
  }
  if (_free == 0) {
    // Blocks grow with the text, so that a short text takes little memory
    // and a long one few blocks.
    _blockTokens = std::min<size_t>(std::max<size_t>(_blockTokens * 2, 256), 16384);
    // Growing the vector moves the pointers, not the blocks, so tokens already handed out keep
    // their addresses.
    _blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(_blockTokens * sizeof(CompactToken)));
    _free = _blockTokens;
  }
  // The difference counts the slots already used: with 256 slots and 254 free, the new token goes
  // into slot 2.
  void *where = _blocks.back().get() + (_blockTokens - _free) * sizeof(CompactToken);
  --_free;
  antlr4::Lexer::emit(std::unique_ptr<antlr4::Token>(new (where) CompactToken(
      this, type, channel, tokenStartLine, tokenStartCharPositionInLine, tokenStartCharIndex, stop)));
  return token.get();
}

} // namespace Tavik::KQMP
