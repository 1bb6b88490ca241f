#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// One named piece of an assembled KQM source: the lines [lineStart, lineEnd]
// (1-based, inclusive) of the whole text. It always covers at least one line.
class KQMBuilderPart {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMBuilderPart(Token, std::string source, std::string content, uint64_t lineStart, uint64_t lineEnd);

  static std::shared_ptr<KQMBuilderPart> make(std::string source, std::string content, uint64_t lineStart,
                                              uint64_t lineEnd);

  bool contains(uint64_t line) const { return lineStart <= line && line <= lineEnd; }
  // The line's number within the part; callers find the part with
  // KQMBuilder::part first, nothing checks the range here.
  uint64_t lineInRange(uint64_t line) const { return line - lineStart + 1; }

  // "[" lineStart "-" lineEnd "]:" source
  std::string representation() const;

  // The name given to KQMBuilder::append (a file name or path).
  const std::string source;
  // The text as given, without the line feed the builder closes it with.
  const std::string content;
  const uint64_t lineStart;
  const uint64_t lineEnd;
};

// Concatenates named KQM sources into the one text the parser reads, and
// remembers which lines of that text each came from, so that errors point
// into the user's files. The parts are contiguous: the first starts at line 1
// and each next one right after the previous one.
class KQMBuilder {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit KQMBuilder(Token) {}

  static std::shared_ptr<KQMBuilder> make();

  // Closes content with one "\n" and appends it as a part of
  // count("\n" in content) + 1 lines; a carriage return is an ordinary character.
  void append(std::string source, std::string content);

  // The first part whose range holds line; null for line 0 and for lines at or
  // after lineOffset().
  std::shared_ptr<KQMBuilderPart> part(uint64_t line) const;

  const std::vector<std::shared_ptr<KQMBuilderPart>> &parts() const { return _parts; }
  std::string content() const { return _content; }
  // The number of the next line to be appended: 1 plus the lines so far.
  uint64_t lineOffset() const { return _lineOffset; }

private:
  std::string _content;
  uint64_t _lineOffset = 1;
  std::vector<std::shared_ptr<KQMBuilderPart>> _parts;
};

} // namespace Tavik
