#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Kinds of commit: stored as a 32-bit integer in the commit table and as one
// byte in the commit blob.
enum class CommitType : int32_t { Mutations = 0, Disable = 1, Enable = 2, Merge = 3 };

namespace StringHelper {

// The value's name ("Mutations", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(CommitType value);

} // namespace StringHelper

} // namespace Tavik
