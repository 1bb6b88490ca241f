#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of a commit backend's connection to its server.
namespace CommitDatabasingErrors {

extern const std::string Domain; // "CommitDatabasingErrors"

Error isClosed(const std::string &component); // code 0

} // namespace CommitDatabasingErrors
} // namespace Tavik
