#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;

// A type as one line of coloured HTML: built-in words in the built-in colour
// ("key" in the keyword colour), user types by their bare name in the user
// type colour (escaped), angle brackets as operator glyphs. A pure function of
// the type, safe from any thread.
class HtmlTypeRenderer {
public:
  HtmlTypeRenderer() = delete;

  // type must not be null. An any_concept type, alone or inside another, has
  // no HTML form: PanicErrors::unhandledType (operation "renderType").
  static std::string render(const std::shared_ptr<Type> &type);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
