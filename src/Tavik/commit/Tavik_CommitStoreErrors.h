#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// A store operation that needs what the store does not hold.
namespace CommitStoreErrors {

extern const std::string Domain; // "CommitStoreErrors"

// code 0: "No database specified [" context "]."
Error noDatabase(const std::string &component, const std::string &context);
// code 1: "No state specified [" context "]."
Error noState(const std::string &component, const std::string &context);
// code 2: "Dispatch ended, no change accepted [" context "]."
Error dispatchEnded(const std::string &component, const std::string &context);

} // namespace CommitStoreErrors
} // namespace Tavik
