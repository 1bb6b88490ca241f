#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The HTML vocabulary of every view: colour-class spans, operator glyphs,
// divs, the style sheet and the page skeleton. Each builder answers one
// fragment, holds no state, never fails and may be called from any thread.
//
// Builders write their arguments as they are. Text taken from data, names or
// documentation must pass through escape (element text) or escapeAttribute
// (a value inside one of the single-quoted attributes) first; a builder's own
// marks and the glyph entities are never escaped again.
class HtmlRenderer {
public:
  HtmlRenderer() = delete;

  static std::string span();                                                      // <span></span>
  static std::string span(const std::string &className, const std::string &text); // <span class='c'>t</span>

  // span("clr_operator", text) and the other colour classes.
  static std::string op(const std::string &text);
  static std::string keyword(const std::string &text);
  static std::string boolean(const std::string &text); // the keyword colour
  static std::string user_type(const std::string &text);
  static std::string tavik_type(const std::string &text);
  static std::string number(const std::string &text);
  static std::string number(uint64_t value); // decimal digits
  static std::string string(const std::string &text);
  static std::string quote(const std::string &text);
  static std::string uuid(const std::string &text);
  static std::string comment(const std::string &text);
  // obr(), uuid(text), cbr().
  static std::string curlyBracedGUID(const std::string &text);
  // The name in a span of the class "key" when, lower-cased, it ends with
  // "keys" or "key"; else the name unchanged.
  static std::string key(const std::string &name);
  // A link of the classes "link_type clr_user_type" to "#" + anchor.
  static std::string type_ref(const std::string &anchor, const std::string &text);
  // A <pre> block of the classes "clr_docstr docstr " + className holding the
  // documentation between triple quotes, then a line feed.
  static std::string docstr(const std::string &documentation, const std::string &className);
  static std::string tq(); // """

  // Operator glyphs: { } [ ] ( ) &lt; &gt; =
  static std::string obr();
  static std::string cbr();
  static std::string ocr();
  static std::string ccr();
  static std::string opa();
  static std::string cpa();
  static std::string och();
  static std::string cch();
  static std::string eq();

  static std::string odiv();                                                    // <div>
  static std::string odiv(const std::string &className);                        // <div class='c'>
  static std::string odiv(const std::string &className, const std::string &id); // <div class='c' id='i'>
  static std::string cdiv();                                                    // </div>
  static std::string sp();                                                      // &nbsp;
  static std::string ed();                                                      // <div>&nbsp;</div>
  static std::string cmsp();                                                    // ", &nbsp;" as plain text

  // Element text: "&" as "&amp;" (first, so that entities already in the
  // text show as written), "<" as "&lt;", ">" as "&gt;", "\"" as "&quot;".
  static std::string escape(const std::string &text);
  // escape, and "'" as "&#39;": for the single-quoted id and href values.
  static std::string escapeAttribute(const std::string &text);

  // The style sheet of the colour and layout classes, in a <style> element.
  static std::string style();
  // <body class='clr_background clr_text'>, content, </body>, each on a line.
  static std::string body(const std::string &content);
  // The page: doctype, head (with head, e.g. style(), and the title, which is
  // escaped) and body (markup, written as it is).
  static std::string document(const std::string &title, const std::string &head, const std::string &body);
};

} // namespace Tavik
