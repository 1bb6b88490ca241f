#pragma once

#include "Tavik_Cxx20Check.h"

#include <string>

namespace Tavik {

// The indents the JSON writers accept. The JSON library grows its run of
// indent blanks by doubling a 512-blank buffer once per nesting step, so a
// step wider than 1024 blanks would be copied from past its end: such an
// indent is refused rather than written wrongly.
namespace JsonIndent {

constexpr int MaxIndent = 1024;

// Raises GeneralErrors::basic naming the component and operation for an
// indent above MaxIndent; any negative indent (the compact form) and 0 to
// MaxIndent pass.
void check(const std::string &component, const std::string &operation, int indent);

} // namespace JsonIndent
} // namespace Tavik
