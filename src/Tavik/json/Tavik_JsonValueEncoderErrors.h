#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of writing values as JSON text that JSON could not read back.
// Every error has the component "Tavik.JsonValueEncoder". Builders never
// throw; the caller throws what they return.
namespace JsonValueEncoderErrors {

extern const std::string Domain; // "JsonValueEncoderErrors"

// 0: a float or double that is infinite or not a number, which JSON text has
// no number for; kind is "float" or "double", text the value's own text and
// path the text of its path inside the value written.
Error notFinite(const std::string &context, const std::string &kind, const std::string &text,
                const std::string &path);

} // namespace JsonValueEncoderErrors
} // namespace Tavik
