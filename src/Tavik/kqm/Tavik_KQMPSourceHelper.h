#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace antlr4 {
class BufferedTokenStream;
}

namespace Tavik {
class KQMBuilder;
class KQMParseReport;
} // namespace Tavik

namespace Tavik::KQMP {

// Checks of a KQM source that keep the recognizers within safe bounds; the
// parse runs them before the parser.
class SourceHelper {
public:
  SourceHelper() = delete;

  // Files one entry at the first byte of the text that is not well-formed
  // UTF-8 (overlong forms, surrogates and code points beyond U+10FFFF
  // included), in the part that holds it, and answers false; the runtime's
  // own decoder would raise on such a text. Answers true for a good text.
  static bool checkText(const std::string &content, const std::shared_ptr<KQMBuilder> &builder,
                        const std::shared_ptr<KQMParseReport> &report);

  // Lexes the whole stream (lexical errors go to the lexer's listeners) and
  // measures how deep '{', '(' and the type openers ('optional<', ...) nest.
  // Beyond StreamReadingHelper::MaxDepth levels the parser and the tree walk
  // would recurse that deep, so one entry is filed at the token that goes too
  // deep, with the nesting error's text, and the answer is false.
  static bool checkNesting(antlr4::BufferedTokenStream &tokens, const std::shared_ptr<KQMBuilder> &builder,
                           const std::shared_ptr<KQMParseReport> &report);

  // Files one entry, with the text of ContainerErrors::unexpectedNulCharacter,
  // at each docstring or string literal of the lexed stream that holds a NUL
  // byte: the model's forms count a text up to its first NUL, so such a text
  // could not travel on unchanged. Answers whether there was none.
  static bool checkNul(antlr4::BufferedTokenStream &tokens, const std::shared_ptr<KQMBuilder> &builder,
                       const std::shared_ptr<KQMParseReport> &report);

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik::KQMP
