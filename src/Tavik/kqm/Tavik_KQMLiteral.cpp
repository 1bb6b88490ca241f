#include "Tavik_KQMLiteral.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_NumericParser.h"
#include "Tavik_StringHelper.h"

#include <cmath>
#include <cstring>

namespace Tavik {

const std::string KQMLiteral::Component = "Tavik.KQMLiteralList";

namespace {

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
    if (!member) {
      throw ContainerErrors::unexpectedNullValue(Component, "KQMLiteralList.make");
    }
  }
  return std::make_shared<KQMLiteralList>(Token{}, std::move(members));
}

std::string KQMLiteralList::representation() const { return representationList(members); }

namespace {

// The bits of a float or double as an unsigned number of its width.
template <class Real> struct RealBits;
template <> struct RealBits<float> {
  using Unsigned = uint32_t;
  static constexpr unsigned SignificandBits = 23;
};
template <> struct RealBits<double> {
  using Unsigned = uint64_t;
  static constexpr unsigned SignificandBits = 52;
};

template <class Real> std::string nanText(Real number) {
  using U = typename RealBits<Real>::Unsigned;
  constexpr unsigned width = RealBits<Real>::SignificandBits;
  U bits;
  std::memcpy(&bits, &number, sizeof bits);
  const bool negative = (bits >> (sizeof(U) * 8 - 1)) != 0;
  const U significand = bits & ((U(1) << width) - 1);
  std::string text = negative ? "-nan" : "nan";
  if (significand != (U(1) << (width - 1))) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (U rest = significand; rest != 0; rest >>= 4) {
      hex.insert(hex.begin(), digits[rest & 0xf]);
    }
    text += "(0x" + hex + ")";
  }
  return text;
}

template <class Real> std::optional<Real> nanNumber(const std::string &text) {
  using U = typename RealBits<Real>::Unsigned;
  constexpr unsigned width = RealBits<Real>::SignificandBits;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    ++i;
  }
  if (text.compare(i, 3, "nan") != 0) {
    return std::nullopt;
  }
  i += 3;
  U significand = U(1) << (width - 1);
  if (i < text.size()) {
    if (text.compare(i, 3, "(0x") != 0 || text.back() != ')') {
      return std::nullopt;
    }
    const size_t first = i + 3, last = text.size() - 1;
    if (first == last || last - first > (width + 3) / 4) {
      return std::nullopt;
    }
    significand = 0;
    for (size_t j = first; j < last; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
      if (digit < 0) {
        return std::nullopt;
      }
      significand = static_cast<U>((significand << 4) | static_cast<U>(digit));
    }
    // No bit past the significand, and not none: that would be an infinity.
    if (significand == 0 || (significand >> width) != 0) {
      return std::nullopt;
    }
  }
  const U exponent = ((U(1) << (sizeof(U) * 8 - 1 - width)) - 1) << width;
  const U bits = (negative ? U(1) << (sizeof(U) * 8 - 1) : U(0)) | exponent | significand;
  Real number;
  std::memcpy(&number, &bits, sizeof number);
  return number;
}

// Whether a schema's digits keep a number of its kind: finite, and normal
// when the number is.
template <class Real> bool keepsItsClass(Real number, const std::optional<Real> &back) {
  return back && std::isfinite(*back) && (!std::isnormal(number) || std::isnormal(*back));
}

} // namespace

std::string KQMLiteralValue::floatText(float number) {
  if (std::isnan(number)) {
    return nanText(number);
  }
  std::string text = StringHelper::strShortest(number);
  // Digits that read back through a double, as every build reads a float
  // within its range: the shortest float digits may lie past the largest
  // float (which older builds refuse in a model's file), or round twice to a
  // neighbour; the digits of its double value always hold.
  const auto wide = NumericParser::tryParseDouble(text);
  const auto back = wide ? NumericParser::queryRangeFloat(*wide) : std::nullopt;
  if (std::isfinite(number) && !(back && std::memcmp(&*back, &number, sizeof number) == 0)) {
    text = StringHelper::strShortest(static_cast<double>(number));
  }
  return text;
}

std::string KQMLiteralValue::doubleText(double number) {
  return std::isnan(number) ? nanText(number) : StringHelper::strShortest(number);
}

std::optional<float> KQMLiteralValue::nanFloat(const std::string &text) { return nanNumber<float>(text); }
std::optional<double> KQMLiteralValue::nanDouble(const std::string &text) { return nanNumber<double>(text); }

std::string KQMLiteralValue::schemaFloatText(float number) {
  // A float's 6 digits read through a double, whose range holds them all: a
  // normal float whose digits round below the smallest normal one reads as
  // the subnormal float nearest to them, as schemas have always read it.
  std::string text = StringHelper::strDigits10(number);
  const auto back = NumericParser::tryParseFloat(text);
  return back && std::isfinite(*back) ? text : floatText(number);
}

std::optional<std::string> KQMLiteralValue::schemaFloatTextOf(const std::string &text) {
  const auto number = NumericParser::tryParseFloat(text);
  if (!number) {
    return std::nullopt;
  }
  const auto wide = NumericParser::tryParseDouble(text);
  if (wide && !NumericParser::queryRangeFloat(*wide)) {
    return floatText(*number);
  }
  return schemaFloatText(*number);
}

std::string KQMLiteralValue::schemaDoubleText(double number) {
  std::string text = StringHelper::strDigits10(number);
  return keepsItsClass(number, NumericParser::tryParseDouble(text)) ? text : doubleText(number);
}

} // namespace Tavik
