/*
 * Supplies the small pieces of HTML from which the views are assembled, from coloured spans up to
 * a whole page. Most builders are plain concatenation: the operator glyphs go through op, and the
 * colour builders through the two-argument span, which pairs a class name with a rule in the style
 * sheet. Escaping is a separate step that callers apply to data before passing it in; the page
 * title is the one argument escaped here.
 */
#include "Tavik_HtmlRenderer.h"

#include "Tavik_StringHelper.h"

namespace Tavik {

namespace {

// One pass over the text; the mapping is that of replacing "&" first, then the
// other characters, since no replacement holds a character mapped after it.
std::string htmlRendererEscaped(const std::string &text, bool apostrophe) {
  std::string out;
  // A lower bound only: a three-character text with one less-than sign grows to six characters,
  // and the string then regrows by itself.
  out.reserve(text.size());
  // Works byte by byte. Multi-byte UTF-8 characters pass unchanged, because their bytes never
  // equal one of the ASCII characters tested here.
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    // The attributes written below are single-quoted, so an apostrophe would end the value early;
    // in element text it has no special meaning and stays.
    case '\'':
      if (apostrophe) {
        out += "&#39;";
        break;
      }
      out += c;
      break;
    default: out += c;
    }
  }
  return out;
}

} // namespace

std::string HtmlRenderer::span() { return "<span></span>"; }

std::string HtmlRenderer::span(const std::string &className, const std::string &text) {
  std::string out;
  // 22 is the length of the fixed pieces, 13 + 2 + 7, so the reservation is exact: class
  // clr_number with the text 7 takes 10 + 1 + 22 = 33 characters.
  out.reserve(className.size() + text.size() + 22);
  out += "<span class='";
  out += className;
  out += "'>";
  out += text;
  out += "</span>";
  return out;
}

std::string HtmlRenderer::op(const std::string &text) { return span("clr_operator", text); }
std::string HtmlRenderer::keyword(const std::string &text) { return span("clr_keyword", text); }
std::string HtmlRenderer::boolean(const std::string &text) { return span("clr_keyword", text); }
std::string HtmlRenderer::user_type(const std::string &text) { return span("clr_user_type", text); }
std::string HtmlRenderer::tavik_type(const std::string &text) { return span("clr_tavik_type", text); }
std::string HtmlRenderer::number(const std::string &text) { return span("clr_number", text); }
// Decimal digits hold nothing to escape, so counts and sizes can be passed directly.
std::string HtmlRenderer::number(uint64_t value) { return span("clr_number", std::to_string(value)); }
std::string HtmlRenderer::string(const std::string &text) { return span("clr_string", text); }
std::string HtmlRenderer::quote(const std::string &text) { return span("clr_quote", text); }
std::string HtmlRenderer::uuid(const std::string &text) { return span("clr_uuid", text); }
std::string HtmlRenderer::comment(const std::string &text) { return span("clr_comment", text); }

std::string HtmlRenderer::curlyBracedGUID(const std::string &text) { return obr() + uuid(text) + cbr(); }

std::string HtmlRenderer::key(const std::string &name) {
  // The lowered copy serves only the test; the name is written in its own case. The ending alone
  // decides, so both userKeys and Monkey are marked. Neither result is escaped here.
  const std::string lowered = StringHelper::lower(name);
  if (StringHelper::endWith(lowered, "keys") || StringHelper::endWith(lowered, "key"))
    return span("key", name);
  return name;
}

// The anchor must equal the id of the target element, such as one given to the two-argument odiv,
// or the link leads nowhere.
std::string HtmlRenderer::type_ref(const std::string &anchor, const std::string &text) {
  return "<a class='link_type clr_user_type' href='#" + anchor + "'>" + text + "</a>";
}

// The pre element keeps the line breaks and indentation of the documentation.
std::string HtmlRenderer::docstr(const std::string &documentation, const std::string &className) {
  return "<pre class='clr_docstr docstr " + className + "'>" + tq() + documentation + tq() + "</pre>\n";
}

std::string HtmlRenderer::tq() { return "\"\"\""; }

std::string HtmlRenderer::obr() { return op("{"); }
std::string HtmlRenderer::cbr() { return op("}"); }
std::string HtmlRenderer::ocr() { return op("["); }
std::string HtmlRenderer::ccr() { return op("]"); }
std::string HtmlRenderer::opa() { return op("("); }
std::string HtmlRenderer::cpa() { return op(")"); }
// Entities are written directly because op does not escape; passing these results through escape
// would show the entity's letters instead of the bracket.
std::string HtmlRenderer::och() { return op("&lt;"); }
std::string HtmlRenderer::cch() { return op("&gt;"); }
std::string HtmlRenderer::eq() { return op("="); }

std::string HtmlRenderer::odiv() { return "<div>"; }
std::string HtmlRenderer::odiv(const std::string &className) { return "<div class='" + className + "'>"; }
std::string HtmlRenderer::odiv(const std::string &className, const std::string &id) {
  return "<div class='" + className + "' id='" + id + "'>";
}
std::string HtmlRenderer::cdiv() { return "</div>"; }
std::string HtmlRenderer::sp() { return "&nbsp;"; }
// The non-breaking space gives the div a line of height, which an empty div would not have.
std::string HtmlRenderer::ed() { return "<div>&nbsp;</div>"; }
std::string HtmlRenderer::cmsp() { return ", &nbsp;"; }

std::string HtmlRenderer::escape(const std::string &text) { return htmlRendererEscaped(text, false); }
std::string HtmlRenderer::escapeAttribute(const std::string &text) { return htmlRendererEscaped(text, true); }

// The class names must match those passed to span and written by type_ref, docstr and body;
// renaming one on either side alone loses its styling.
std::string HtmlRenderer::style() {
  return "<style>\n"
         ".clr_docstr { color: #A7ACBD; }\n"
         ".clr_text { color: #C8C8C8; }\n"
         ".clr_background { background: #2B2F34; }\n"
         ".clr_keyword { color: #FF7AB2; }\n"
         ".clr_user_type { color: #76B3A5; }\n"
         ".clr_tavik_type { color: #D0A8FF; }\n"
         ".clr_number { color: #CFBE69; }\n"
         ".clr_string { color: #A3C2A3; }\n"
         ".clr_quote { color: #F06860; }\n"
         ".clr_uuid { color: #D78147; }\n"
         ".clr_comment { color: #909090; }\n"
         ".clr_operator { color: #41A0C0;}\n"
         ".docstr { margin-bottom: 0px; }\n"
         ".definition { margin-top: 4px; }\n"
         ".indented { margin-left: 12px; }\n"
         ".ch_indented{margin-left: 2ch;}\n"
         ".link_type { text-decoration: none; }\n"
         ".key { text-decoration: underline;}\n"
         "</style>\n";
}

std::string HtmlRenderer::body(const std::string &content) {
  return "<body class='clr_background clr_text'>\n" + content + "\n</body>\n";
}

std::string HtmlRenderer::document(const std::string &title, const std::string &head,
                                   const std::string &body) {
  // The character set stands before the title and the caller's head, so that the browser knows the
  // encoding before it meets text from data.
  std::string out = "<!DOCTYPE html>\n"
                    "<html lang='en'><head>\n"
                    "<meta charset='UTF-8'>\n"
                    "<meta name='viewport' content='width=device-width, initial-scale=1'>\n";
  out += head;
  out += "\n<title>";
  out += escape(title);
  out += "</title>\n</head>\n";
  // Written without a body element around it, so the argument should be the result of body().
  out += body;
  out += "\n</html>\n";
  return out;
}

} // namespace Tavik
