#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Refusals of a blob pack descriptor's regions. Builders never throw; the
// caller throws what they return. Messages take no operation name.
namespace BlobPackDescriptorErrors {

extern const std::string Domain; // "BlobPackDescriptorErrors"

Error nameAlreadyRegistered(const std::string &component, const std::string &name); // 0
Error nameToolLong(const std::string &component, const std::string &name);          // 1
// 2: the pack's name field ends at the first NUL byte, so such a name could
// not be found again once written.
Error nameHoldsNul(const std::string &component);

} // namespace BlobPackDescriptorErrors
} // namespace Tavik
