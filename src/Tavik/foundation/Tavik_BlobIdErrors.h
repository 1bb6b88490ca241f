#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of parsing the text form of a 20-byte id (blob ids and commit ids).
namespace BlobIdErrors {

extern const std::string Domain; // "BlobIdErrors"

// code 0: the text does not have expectedSize bytes.
Error notHexString(const std::string &component, const std::string &text, uint64_t expectedSize);
// code 1: the byte at index is not a hexadecimal digit.
Error notHexDigit(const std::string &component, const std::string &text, uint64_t index);

} // namespace BlobIdErrors
} // namespace Tavik
