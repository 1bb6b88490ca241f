#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// The name failures of attachment function pools: the texts and codes of
// FunctionErrors under a domain of their own.
namespace AttachmentFunctionErrors {

extern const std::string Domain; // "AttachmentFunctionErrors"

Error alreadyRegisteredFunctionName(const std::string &component, const std::string &name); // 0
Error unregisteredFunctionName(const std::string &component, const std::string &name);      // 1

} // namespace AttachmentFunctionErrors
} // namespace Tavik
