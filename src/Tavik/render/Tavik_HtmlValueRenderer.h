#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;

// A value as one line of coloured HTML, in two forms: the representation, a
// literal-like form, and the description, the same literal in which values
// carry ":" and their type as HtmlTypeRenderer writes it. Texts from the data
// (string texts, enumeration case names, structure field names) are escaped;
// the apostrophes around a string are the view's own and stay. Pure functions:
// the value must not change on another thread while it is being rendered.
class HtmlValueRenderer {
public:
  HtmlValueRenderer() = delete;

  // A value of a type outside void to key raises PanicErrors::unhandledType
  // ("reprValue" or "descValue"); a null value
  // ContainerErrors::unexpectedNullValue.
  static std::string representation(const std::shared_ptr<const Value> &value);
  static std::string description(const std::shared_ptr<const Value> &value);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
