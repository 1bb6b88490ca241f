#include "Tavik_KQMPErrorListener.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMParseReport.h"

#include <Token.h>

namespace Tavik::KQMP {

ErrorListener::ErrorListener(std::shared_ptr<KQMBuilder> builder, std::shared_ptr<KQMParseReport> report)
    : _builder(std::move(builder)), _report(std::move(report)) {}

void ErrorListener::syntaxError(antlr4::Recognizer *, antlr4::Token *offendingSymbol, size_t line,
                                size_t charPositionInLine, const std::string &message, std::exception_ptr) {
  auto part = _builder->part(line);
  std::string text = " " + message + ".";
  if (!part && !_builder->parts().empty() && line >= _builder->lineOffset()) {
    // The end of the input, past the line that closes the last part: the
    // error lies at the end of that part's own text.
    part = _builder->parts().back();
    const std::string &content = part->content;
    const size_t lineBegin = content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1;
    uint64_t column = 0;
    for (size_t i = lineBegin; i < content.size(); ++i) {
      // Columns count code points: every byte but a continuation byte.
      if ((static_cast<unsigned char>(content[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    Helper::error(_report, part, part->lineEnd, column, std::move(text));
    return;
  }
  if (!part) {
    _report->add(std::string(), line, charPositionInLine + 1, message);
    return;
  }
  if (offendingSymbol) {
    Helper::error(_report, part, offendingSymbol, std::move(text));
  } else {
    Helper::error(_report, part, line, charPositionInLine, std::move(text));
  }
}

} // namespace Tavik::KQMP
