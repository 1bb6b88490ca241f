#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of reading a commit id from its text.
namespace CommitIdErrors {

extern const std::string Domain; // "CommitIdErrors"

// code 0: the text does not have size bytes.
Error notHexString(const std::string &component, const std::string &text, uint64_t size);
// code 1: the byte at index is not a hexadecimal digit.
Error notHexDigit(const std::string &component, const std::string &text, uint64_t index);

} // namespace CommitIdErrors
} // namespace Tavik
