#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of blob streams.
namespace BlobStreamErrors {

extern const std::string Domain; // "BlobStreamErrors"

// code 0
Error isClosed(const std::string &component);
// code 1
Error notClosed(const std::string &component);
// code 2
Error missingBytes(const std::string &component, uint64_t missing, uint64_t expectedSize);
// code 3: a piece of size bytes reaches past the remaining bytes of the stream.
Error tooManyBytes(const std::string &component, uint64_t size, uint64_t remaining);

} // namespace BlobStreamErrors
} // namespace Tavik
