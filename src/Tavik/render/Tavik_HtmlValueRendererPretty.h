#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;

// A value as an indented block of HTML: every item of a container on a line
// (a div) of its own inside a div of the class "ch_indented", and, when
// showType is set, values followed by ":" and their type. Scalars look as in
// HtmlValueRenderer's representation; texts from the data are escaped the same
// way. The value must not change on another thread while it is rendered.
class HtmlValueRendererPretty {
public:
  HtmlValueRendererPretty() = delete;

  // A value of a type outside void to key raises PanicErrors::unhandledType
  // ("renderValue"); a null value ContainerErrors::unexpectedNullValue.
  static std::string render(const std::shared_ptr<const Value> &value, bool showType);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
