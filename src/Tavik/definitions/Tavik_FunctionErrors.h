#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of functions, prototypes and function pools. Builders never throw;
// the caller throws what they return.
namespace FunctionErrors {

extern const std::string Domain; // "FunctionErrors"

Error alreadyRegisteredFunctionName(const std::string &component, const std::string &name); // 0
Error unregisteredFunctionName(const std::string &component, const std::string &name);      // 1
Error unexpectedArgumentsSize(const std::string &component, const std::string &functionName, uint64_t given,
                              uint64_t expected); // 10
// For an embedding program's function that must never be reached.
Error unexpectedCallToPanicFunction(const std::string &component); // 11

} // namespace FunctionErrors
} // namespace Tavik
