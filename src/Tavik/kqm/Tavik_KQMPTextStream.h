#pragma once

#include "Tavik_Cxx20Check.h"

// Internal to the KQM parser.

#include <CharStream.h>

#include <string>
#include <vector>

namespace Tavik::KQMP {

// The lexer's character stream over a KQM text that is well-formed UTF-8 (the
// caller checks it first). It answers as the runtime's own input stream does,
// code point by code point, but a text of ASCII characters alone, the usual
// case, is read in place from its bytes, and any other text takes one code
// point array of its exact length: no four-byte copy of every text, and no
// buffer sized for the worst case.
class TextStream final : public antlr4::CharStream {
public:
  explicit TextStream(std::string text);

  void consume() override;
  size_t LA(ssize_t i) override;
  ssize_t mark() override { return -1; }
  void release(ssize_t) override {}
  size_t index() override { return _position; }
  void seek(size_t index) override;
  size_t size() override { return _size; }
  std::string getSourceName() const override;
  std::string getText(const antlr4::misc::Interval &interval) override;
  std::string toString() const override;

private:
  std::string _text;
  // Empty when the text is ASCII alone.
  std::u32string _points;
  size_t _size = 0;
  size_t _position = 0;
};

} // namespace Tavik::KQMP
