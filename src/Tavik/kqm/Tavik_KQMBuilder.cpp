/*
 * Joins named sources into one text and maps a line of that text back to the source it came from.
 * append grows the text, the part list and the next line number together, and part relies on the
 * unbroken, ascending ranges this leaves.
 */
#include "Tavik_KQMBuilder.h"

#include <algorithm>
#include <sstream>

namespace Tavik {

KQMBuilderPart::KQMBuilderPart(Token, std::string source, std::string content, uint64_t lineStart,
                               uint64_t lineEnd)
    : source(std::move(source)), content(std::move(content)), lineStart(lineStart), lineEnd(lineEnd) {}

std::shared_ptr<KQMBuilderPart> KQMBuilderPart::make(std::string source, std::string content,
                                                     uint64_t lineStart, uint64_t lineEnd) {
  return std::make_shared<KQMBuilderPart>(Token(), std::move(source), std::move(content), lineStart, lineEnd);
}

std::string KQMBuilderPart::representation() const {
  std::ostringstream out;
  out << "[" << lineStart << "-" << lineEnd << "]:" << source;
  return out.str();
}

std::shared_ptr<KQMBuilder> KQMBuilder::make() { return std::make_shared<KQMBuilder>(Token()); }

void KQMBuilder::append(std::string source, std::string content) {
  // Counted before content is moved away below. "a\nb" has one line feed and so takes 2 lines; an
  // empty content still takes 1.
  const uint64_t count = static_cast<uint64_t>(std::count(content.begin(), content.end(), '\n')) + 1;
  _content.reserve(_content.size() + content.size() + 1);
  _content += content;
  _content += '\n';
  _parts.push_back(
      KQMBuilderPart::make(std::move(source), std::move(content), _lineOffset, _lineOffset + count - 1));
  _lineOffset += count;
}

std::shared_ptr<KQMBuilderPart> KQMBuilder::part(uint64_t line) const {
  // Parts are contiguous and in line order, so the first holder is found by
  // bisection; this keeps placing many errors in many parts cheap.
  auto it =
      std::lower_bound(_parts.begin(), _parts.end(), line,
                       [](const std::shared_ptr<KQMBuilderPart> &p, uint64_t l) { return p->lineEnd < l; });
  if (it == _parts.end() || !(*it)->contains(line)) {
    return nullptr;
  }
  return *it;
}

} // namespace Tavik
