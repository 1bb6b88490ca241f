#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMLiteralDomain.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

// A default value as KQM writes it: a value of one domain or a braced list.
// The text is kept as written and never checked here; the converter to a
// registry reads it against the field's type. Immutable once made, so a
// literal may be shared freely between models and threads.
class KQMLiteral {
public:
  KQMLiteral() = default;
  virtual ~KQMLiteral();

  KQMLiteral(const KQMLiteral &) = delete;
  KQMLiteral &operator=(const KQMLiteral &) = delete;

  // The KQM text: "abc" with its quotes, {uuid} with braces, .Case, {1, 2}.
  // Nothing is escaped; a None literal is the empty text.
  virtual std::string representation() const = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

class KQMLiteralValue final : public KQMLiteral {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMLiteralValue(Token, KQMLiteralDomain domain, std::string value);

  // value holds the text without its written decoration (quotes, braces, dot).
  static std::shared_ptr<KQMLiteralValue> make(KQMLiteralDomain domain, std::string value);

  std::string representation() const override;

  // The text of a float or double literal: the shortest number that the
  // numeric parser reads back to the same bits (a float takes the digits of
  // its double value where its own shortest form would not read back through
  // a double, as the largest float's does not).
  // A NaN is written "nan" when it is the quiet NaN without sign or payload,
  // else as "nan(0x" and the hexadecimal bits of its significand and ")",
  // with "-" before it when its sign bit is set.
  static std::string floatText(float number);
  static std::string doubleText(double number);

  // The number of a NaN text as floatText and doubleText write it (also
  // "-nan"), bit for bit; nothing for any other text.
  static std::optional<float> nanFloat(const std::string &text);
  static std::optional<double> nanDouble(const std::string &text);

  // The text that the reader of KQM schemas keeps for a number written in
  // one: its 6 (float) or 15 (double) significant digits, unless those digits
  // would carry it past the largest finite number or, for a double, from the
  // normal numbers into the subnormal ones; then the shortest text that gives
  // the number itself. (A float's digits always kept it: a float just above
  // the smallest normal one keeps the subnormal value of its 6 digits.)
  static std::string schemaFloatText(float number);
  static std::string schemaDoubleText(double number);

  // The text that the reader of KQM schemas keeps for a float written as
  // text, or nothing when it refuses the text: schemaFloatText of the float
  // it reads as, except for digits past the largest float that round to it, which
  // keep that float's own digits (its 6 digits would give a smaller float,
  // and such digits never read before, so no schema read them otherwise).
  static std::optional<std::string> schemaFloatTextOf(const std::string &text);

  const KQMLiteralDomain domain;
  const std::string value;
};

class KQMLiteralList final : public KQMLiteral {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMLiteralList(Token, std::vector<std::shared_ptr<KQMLiteral>> members);

  // Refuses a null member (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<KQMLiteralList> make(std::vector<std::shared_ptr<KQMLiteral>> members);

  std::string representation() const override;

  const std::vector<std::shared_ptr<KQMLiteral>> members;
};

} // namespace Tavik
