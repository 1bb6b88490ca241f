/*
 * Builds the default-value literals of a parse and gives a list its text. Each make passes the
 * class's private Token tag to a public constructor that make_shared can reach, so other code has
 * to go through make. Values are moved in unchanged, and nothing here checks or parses them.
 */
#include "Tavik_KQMPLiteral.h"

#include "Tavik_StringHelper.h"

namespace Tavik::KQMP {

namespace {
const std::string True = "true";
const std::string False = "false";
} // namespace

std::shared_ptr<LiteralList> LiteralList::make(const antlr4::Token *token) {
  return std::make_shared<LiteralList>(Token(), token);
}

// Calls literal() on the members, not listLiteral(), so nested lists keep their braces: 1 and a
// list of 2 and 3 give "1, {2, 3}". A null member adds an empty text, keeping the others in
// position.
std::string LiteralList::listLiteral() const {
  std::vector<std::string> texts;
  texts.reserve(members.size());
  for (const auto &member : members) {
    texts.push_back(member ? member->literal() : std::string());
  }
  return StringHelper::join(texts, ", ");
}

LiteralBoolTrue::LiteralBoolTrue(Token, const antlr4::Token *token) : LiteralValue(token, True) {}
std::shared_ptr<LiteralBoolTrue> LiteralBoolTrue::make(const antlr4::Token *token) {
  return std::make_shared<LiteralBoolTrue>(Token(), token);
}

LiteralBoolFalse::LiteralBoolFalse(Token, const antlr4::Token *token) : LiteralValue(token, False) {}
std::shared_ptr<LiteralBoolFalse> LiteralBoolFalse::make(const antlr4::Token *token) {
  return std::make_shared<LiteralBoolFalse>(Token(), token);
}

std::shared_ptr<LiteralEnumerationCase> LiteralEnumerationCase::make(const antlr4::Token *token,
                                                                     std::string name) {
  return std::make_shared<LiteralEnumerationCase>(Token(), token, std::move(name));
}

std::shared_ptr<LiteralNumber> LiteralNumber::make(const antlr4::Token *token, std::string text) {
  return std::make_shared<LiteralNumber>(Token(), token, std::move(text));
}

std::shared_ptr<LiteralString> LiteralString::make(const antlr4::Token *token, std::string text) {
  return std::make_shared<LiteralString>(Token(), token, std::move(text));
}

std::shared_ptr<LiteralUUId> LiteralUUId::make(const antlr4::Token *token, std::string text) {
  return std::make_shared<LiteralUUId>(Token(), token, std::move(text));
}

} // namespace Tavik::KQMP
