#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// One problem found in a KQM source: the part it lies in (empty when in none),
// the line within that part and the column, both 1-based as the reporter gives
// them, and the message.
class KQMParseError {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMParseError(Token, std::string source, uint64_t line, uint64_t pos, std::string message);

  static std::shared_ptr<KQMParseError> make(std::string source, uint64_t line, uint64_t pos,
                                             std::string message);

  // source ":" line ":" pos ":" " " message, without a line feed.
  std::string representation() const;

  const std::string source;
  const uint64_t line;
  const uint64_t pos;
  const std::string message;
};

// Collects the problems of a parse and its checks, in the order they were
// found. Nothing is sorted or merged when adding; errors() gives the sorted,
// de-duplicated view that is shown to users.
class KQMParseReport {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit KQMParseReport(Token) {}

  static std::shared_ptr<KQMParseReport> make();

  void add(std::string source, uint64_t line, uint64_t pos, std::string message);
  // Adds every error of the other report, in its order.
  void append(const KQMParseReport &other);

  bool hasError() const { return !_errors.empty(); }

  // A new list ordered by (source, line, pos, message), texts compared as
  // unsigned bytes; errors equal in all four appear once.
  std::vector<std::shared_ptr<KQMParseError>> errors() const;

  // Every error as added, duplicates included.
  const std::vector<std::shared_ptr<KQMParseError>> &allErrors() const { return _errors; }

private:
  std::vector<std::shared_ptr<KQMParseError>> _errors;
};

} // namespace Tavik
