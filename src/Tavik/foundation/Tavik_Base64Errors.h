#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

namespace Base64Errors {

extern const std::string Domain; // "Base64Errors"

// code 0: the message as given.
Error decoderError(const std::string &component, const std::string &message);

} // namespace Base64Errors
} // namespace Tavik
