#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstddef>
#include <cstdint>

// Block compression behind SHA1 and SHA256: a portable kernel, and one using
// the x86 SHA extensions that the classes pick once, at first use, when this
// CPU has them. Internal to the digest classes; visible so that tests can hold
// the two against each other.
namespace Tavik::DigestKernels {

// Compress count consecutive 64-byte blocks into the chaining state.
void sha1Portable(uint32_t state[5], const uint8_t *blocks, std::size_t count);
void sha256Portable(uint32_t state[8], const uint8_t *blocks, std::size_t count);

// Whether this build and this CPU can run the accelerated kernels. Without
// them the accelerated names run the portable kernels.
bool shaExtensions();
void sha1Accelerated(uint32_t state[5], const uint8_t *blocks, std::size_t count);
void sha256Accelerated(uint32_t state[8], const uint8_t *blocks, std::size_t count);

} // namespace Tavik::DigestKernels
