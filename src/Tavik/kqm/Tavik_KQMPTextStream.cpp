/*
 * Serves a text to the lexer by code point position, from one of two stores chosen once in the
 * constructor. While _points is empty, positions are byte offsets into _text; otherwise they index
 * _points and _text has been emptied. The reading methods branch on that alone, so the two stores
 * must never both be filled. Decoding does not validate, which is why the text must be well-formed
 * beforehand.
 */
#include "Tavik_KQMPTextStream.h"

#include <Exceptions.h>
#include <misc/Interval.h>
#include <support/StringUtils.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Tavik::KQMP {

namespace {

bool textStreamIsAscii(const std::string &text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text is well-formed UTF-8: every lead byte gives its length.
std::u32string textStreamDecode(const std::string &text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each byte that is not a continuation byte starts one code point, so the sum is the exact
    // length to reserve.
    count += (p[i] & 0xC0) != 0x80;
  }
  std::u32string points;
  points.reserve(count);
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t length = 1;
    uint32_t code = c;
    if (c >= 0xF0) {
      length = 4, code = c & 0x07;
    } else if (c >= 0xE0) {
      length = 3, code = c & 0x0F;
    } else if (c >= 0xC0) {
      length = 2, code = c & 0x1F;
    }
    for (size_t k = 1; k < length && i + k < n; ++k) {
      // E2 82 AC starts as 0x02, becomes 0x82 and ends as 0x20AC. The bound on i + k keeps the
      // read inside the text.
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    points.push_back(static_cast<char32_t>(code));
    i += length;
  }
  return points;
}

} // namespace

TextStream::TextStream(std::string text) : _text(std::move(text)) {
  if (textStreamIsAscii(_text)) {
    // An empty text counts as ASCII too, so an empty _points is never ambiguous.
    _size = _text.size();
  } else {
    _points = textStreamDecode(_text);
    _size = _points.size();
    _text = std::string();
  }
}

void TextStream::consume() {
  if (_position >= _size) {
    throw antlr4::IllegalStateException("cannot consume EOF");
  }
  ++_position;
}

size_t TextStream::LA(ssize_t i) {
  if (i == 0) {
    return 0;
  }
  const auto position = static_cast<ssize_t>(_position);
  if (i < 0) {
    // Looking back has no offset 0, hence the shift: at position 3, LA(-1) reads index 2, and at
    // position 0 it gives EOF.
    ++i;
    if (position + i - 1 < 0) {
      return antlr4::IntStream::EOF;
    }
  }
  const ssize_t at = position + i - 1;
  if (at >= static_cast<ssize_t>(_size)) {
    return antlr4::IntStream::EOF;
  }
  if (_points.empty()) {
    return static_cast<unsigned char>(_text[static_cast<size_t>(at)]);
  }
  return _points[static_cast<size_t>(at)];
}

void TextStream::seek(size_t index) {
  // A seek forward stops at the end, as consuming up to it would.
  if (index <= _position) {
    _position = index;
    return;
  }
  _position = std::min(index, _size);
}

std::string TextStream::getSourceName() const { return antlr4::IntStream::UNKNOWN_SOURCE_NAME; }

std::string TextStream::getText(const antlr4::misc::Interval &interval) {
  if (interval.a < 0 || interval.b < 0) {
    return std::string();
  }
  const auto start = static_cast<size_t>(interval.a);
  if (start >= _size) {
    return std::string();
  }
  // Both ends of an interval are inclusive: 1 to 3 of a text of 5 reads 3 characters. The start
  // test above ensures that _size - 1 cannot wrap.
  const size_t stop = std::min(static_cast<size_t>(interval.b), _size - 1);
  // A stop before the start reads nothing, but one more than a step before
  // it wraps around and reads to the end, as the runtime's stream does.
  const size_t count = std::min(stop - start + 1, _size - start);
  if (_points.empty()) {
    return _text.substr(start, count);
  }
  return antlrcpp::utf32_to_utf8(_points.substr(start, count));
}

std::string TextStream::toString() const {
  if (_points.empty()) {
    return _text;
  }
  return antlrcpp::utf32_to_utf8(_points);
}

} // namespace Tavik::KQMP
