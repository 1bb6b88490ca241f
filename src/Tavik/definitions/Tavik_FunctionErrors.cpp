/*
 * Builds the Error values for function calls and function pools, each pairing the shared domain
 * with its own code and a message.
 */
#include "Tavik_FunctionErrors.h"

namespace Tavik {

const std::string FunctionErrors::Domain = "FunctionErrors";

Error FunctionErrors::alreadyRegisteredFunctionName(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "function " + name + " is already registered.");
}

Error FunctionErrors::unregisteredFunctionName(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 1, "unregistered function " + name + ".");
}

// For a function f with given 1 and expected 2, the message says that f expects 2 argument(s), got
// 1. Both counts have the same type, so swapping them would still compile.
Error FunctionErrors::unexpectedArgumentsSize(const std::string &component, const std::string &functionName,
                                              uint64_t given, uint64_t expected) {
  return Error::make(component, Domain, 10,
                     "call of " + functionName + ", expects " + std::to_string(expected) +
                         " argument(s), got " + std::to_string(given) + ".");
}

Error FunctionErrors::unexpectedCallToPanicFunction(const std::string &component) {
  return Error::make(component, Domain, 11, "unexpectedCallToPanicFunction");
}

} // namespace Tavik
