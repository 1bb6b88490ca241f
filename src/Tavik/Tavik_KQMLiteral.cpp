/*
 * Represents a KQM literal as a tree whose leaves hold a text with its domain and whose inner
 * nodes hold lists of further literals. The make functions build the nodes, and representation
 * turns a whole tree back into text. Numbers are held as text too; floatText and doubleText
 * produce such text from binary values.
 */
#include "Tavik_KQMLiteral.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericParser.h"
#include "Tavik_StringHelper.h"

#include <cmath>
#include <cstring>

namespace Tavik {

const std::string KQMLiteral::Component = "Tavik.KQMLiteralList";

namespace {

// Calls representation on each member, so nested lists recurse, one level per nesting: a list of 1
// and a list of 2 and 3 gives {1, {2, 3}}.
std::string representationList(const std::vector<std::shared_ptr<KQMLiteral>> &members) {
  std::vector<std::string> texts;
  texts.reserve(members.size());
  for (const auto &member : members) {
    texts.push_back(member->representation());
  }
  return "{" + StringHelper::join(texts, ", ") + "}";
}

} // namespace

KQMLiteral::~KQMLiteral() = default;

KQMLiteralValue::KQMLiteralValue(Token, KQMLiteralDomain domain, std::string value)
    : domain(domain), value(std::move(value)) {}

std::shared_ptr<KQMLiteralValue> KQMLiteralValue::make(KQMLiteralDomain domain, std::string value) {
  return std::make_shared<KQMLiteralValue>(Token{}, domain, std::move(value));
}

// The domain alone picks the delimiters, and the value goes between them unescaped: red as an
// EnumerationCase gives .red.
std::string KQMLiteralValue::representation() const {
  switch (domain) {
  case KQMLiteralDomain::None: return "";
  case KQMLiteralDomain::String: return "\"" + value + "\"";
  case KQMLiteralDomain::UUId: return "{" + value + "}";
  case KQMLiteralDomain::EnumerationCase: return "." + value;
  default: return value;
  }
}

KQMLiteralList::KQMLiteralList(Token, std::vector<std::shared_ptr<KQMLiteral>> members)
    : members(std::move(members)) {}

std::shared_ptr<KQMLiteralList> KQMLiteralList::make(std::vector<std::shared_ptr<KQMLiteral>> members) {
  for (const auto &member : members) {
    // representationList dereferences members without a check, so a null has to be refused here.
    if (!member) {
      throw ContainerErrors::unexpectedNullValue(Component, "KQMLiteralList.make");
    }
  }
  return std::make_shared<KQMLiteralList>(Token{}, std::move(members));
}

std::string KQMLiteralList::representation() const { return representationList(members); }

std::string KQMLiteralValue::floatText(float number) {
  std::string text = StringHelper::strShortest(number);
  // Comparing bytes rather than values also tells -0 from 0.
  const auto back = NumericParser::tryParseFloat(text);
  // The parser reads a float through a double: the shortest float text may
  // lie past the largest float, or round twice to a neighbour.
  if (std::isfinite(number) && !(back && std::memcmp(&*back, &number, sizeof number) == 0)) {
    // Widening to double is exact, so these longer digits lead back to the same float.
    text = StringHelper::strShortest(static_cast<double>(number));
  }
  return text;
}

std::string KQMLiteralValue::doubleText(double number) { return StringHelper::strShortest(number); }

} // namespace Tavik
