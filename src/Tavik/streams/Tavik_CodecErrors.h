#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of the codec registry.
namespace CodecErrors {

extern const std::string Domain; // "CodecErrors"

// code 0
Error unknownCodecName(const std::string &component, const std::string &name);

} // namespace CodecErrors
} // namespace Tavik
