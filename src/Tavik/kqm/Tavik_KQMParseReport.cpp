/*
 * Keeps parse errors in the order they were found and builds the sorted view only when asked. The
 * errors are immutable and held by shared pointer, so appending a report or copying the list
 * copies pointers rather than texts. Both classes are created through make, because their public
 * constructors, which make_shared needs, ask for a private tag.
 */
#include "Tavik_KQMParseReport.h"

#include <algorithm>
#include <sstream>
#include <tuple>

namespace Tavik {

KQMParseError::KQMParseError(Token, std::string source, uint64_t line, uint64_t pos, std::string message)
    : source(std::move(source)), line(line), pos(pos), message(std::move(message)) {}

std::shared_ptr<KQMParseError> KQMParseError::make(std::string source, uint64_t line, uint64_t pos,
                                                   std::string message) {
  return std::make_shared<KQMParseError>(Token(), std::move(source), line, pos, std::move(message));
}

std::string KQMParseError::representation() const {
  std::ostringstream out;
  out << source << ":" << line << ":" << pos << ":"
      << " " << message;
  return out.str();
}

std::shared_ptr<KQMParseReport> KQMParseReport::make() { return std::make_shared<KQMParseReport>(Token()); }

void KQMParseReport::add(std::string source, uint64_t line, uint64_t pos, std::string message) {
  _errors.push_back(KQMParseError::make(std::move(source), line, pos, std::move(message)));
}

void KQMParseReport::append(const KQMParseReport &other) {
  _errors.insert(_errors.end(), other._errors.begin(), other._errors.end());
}

namespace {
// std::string compares through char_traits<char>, whose compare is memcmp:
// unsigned bytes, shorter prefix first, whatever the signedness of char.
auto key(const KQMParseError &e) { return std::tie(e.source, e.line, e.pos, e.message); }
} // namespace

std::vector<std::shared_ptr<KQMParseError>> KQMParseReport::errors() const {
  // The sort works on a copy, so allErrors still shows the order of finding.
  std::vector<std::shared_ptr<KQMParseError>> sorted = _errors;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto &a, const auto &b) { return key(*a) < key(*b); });
  // std::unique drops only neighbours, so it relies on the sort above using the same key. Two
  // different messages at one place both stay.
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const auto &a, const auto &b) { return key(*a) == key(*b); }),
               sorted.end());
  return sorted;
}

} // namespace Tavik
