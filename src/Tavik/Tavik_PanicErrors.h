#pragma once

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// States that consistent data never reaches: the branch of a dispatch that no
// valid value takes. Every message begins "Panic: " and closes " [operation].".
namespace PanicErrors {

extern const std::string Domain; // "PanicErrors"

// code 2
Error unhandledOpcodeType(const std::string &component, const std::string &operation,
                          uint8_t opcodeType);
// code 10
Error panic(const std::string &component, const std::string &operation, const std::string &message);

} // namespace PanicErrors
} // namespace Tavik
