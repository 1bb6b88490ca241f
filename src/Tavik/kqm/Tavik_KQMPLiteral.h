#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace antlr4 {
class Token;
}

namespace Tavik::KQMP {

// A default value as written after "=" in a structure field. Values keep the
// written text without its decoration (quotes, braces, the case's dot);
// nothing is unescaped or parsed here. token points into the parse's token
// stream and places errors about the literal.
class Literal {
public:
  virtual ~Literal() = default;

  // The content without enclosing delimiters.
  virtual std::string listLiteral() const = 0;
  // The literal in KQM syntax.
  virtual std::string literal() const = 0;
};

// A braced list; its token is the "{" (or the "=" for the listener's root list).
class LiteralList : public Literal {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralList(Token, const antlr4::Token *token) : token(token) {}
  static std::shared_ptr<LiteralList> make(const antlr4::Token *token);

  // The members' literal() joined by ", ".
  std::string listLiteral() const override;
  std::string literal() const override { return "{" + listLiteral() + "}"; }

  const antlr4::Token *token;
  std::vector<std::shared_ptr<Literal>> members;
};

class LiteralValue : public Literal {
public:
  std::string listLiteral() const override { return value; }
  std::string literal() const override { return listLiteral(); }

  const antlr4::Token *token;
  std::string value;

protected:
  LiteralValue(const antlr4::Token *token, std::string value) : token(token), value(std::move(value)) {}
};

class LiteralBoolTrue : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralBoolTrue(Token, const antlr4::Token *token);
  static std::shared_ptr<LiteralBoolTrue> make(const antlr4::Token *token);
};

class LiteralBoolFalse : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralBoolFalse(Token, const antlr4::Token *token);
  static std::shared_ptr<LiteralBoolFalse> make(const antlr4::Token *token);
};

// value: the case name without its dot.
class LiteralEnumerationCase : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralEnumerationCase(Token, const antlr4::Token *token, std::string name)
      : LiteralValue(token, std::move(name)) {}
  static std::shared_ptr<LiteralEnumerationCase> make(const antlr4::Token *token, std::string name);

  std::string literal() const override { return "." + value; }
};

// value: the number exactly as written. The default-value check fills
// numberKind (0 integer, 1 float, 2 double) and, for float and double,
// normalizedText; both stay 0 and empty until then.
class LiteralNumber : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralNumber(Token, const antlr4::Token *token, std::string text) : LiteralValue(token, std::move(text)) {}
  static std::shared_ptr<LiteralNumber> make(const antlr4::Token *token, std::string text);

  int32_t numberKind = 0;
  std::string normalizedText;
};

// value: the characters between the quotes, escape sequences as written.
class LiteralString : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralString(Token, const antlr4::Token *token, std::string text) : LiteralValue(token, std::move(text)) {}
  static std::shared_ptr<LiteralString> make(const antlr4::Token *token, std::string text);

  std::string literal() const override { return "\"" + value + "\""; }
};

// value: the 36 characters between the braces, in the case written.
class LiteralUUId : public LiteralValue {
  struct Token {
    explicit Token() = default;
  };

public:
  LiteralUUId(Token, const antlr4::Token *token, std::string text) : LiteralValue(token, std::move(text)) {}
  static std::shared_ptr<LiteralUUId> make(const antlr4::Token *token, std::string text);

  std::string literal() const override { return "{" + value + "}"; }
};

} // namespace Tavik::KQMP
