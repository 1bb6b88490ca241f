#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures to read a number from text or to narrow it to a kind.
namespace NumericParserErrors {

extern const std::string Domain; // "NumberParserErrors"

// code 0
Error notAnUnsignedInteger(const std::string &component, const std::string &operation,
                           const std::string &text);
// code 1
Error notAnInteger(const std::string &component, const std::string &operation, const std::string &text);
// code 2
Error notAReal(const std::string &component, const std::string &operation, const std::string &text);
// code 10; kind is the C++ name of the target ("uint8_t", "float", ...).
Error outOfRange(const std::string &component, const std::string &operation, const std::string &text,
                 const std::string &kind);

} // namespace NumericParserErrors
} // namespace Tavik
