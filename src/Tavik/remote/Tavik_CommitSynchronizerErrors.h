#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Synchronisations that are refused before anything is copied.
namespace CommitSynchronizerErrors {

extern const std::string Domain; // "CommitSynchronizerErrors"

// code 0: a pack limit of 0, or one above the largest blob row.
Error invalidSizeOfPackedBlobs(const std::string &component, uint64_t size, uint64_t maxSize);
// code 1: the commits of one side cannot be verified on the other.
Error codecMismatch(const std::string &component, const std::string &codecName,
                    const std::string &receivingCodecName);

} // namespace CommitSynchronizerErrors
} // namespace Tavik
