#pragma once

#include <cstdint>

namespace Tavik {

// Kinds of commit.
enum class CommitType : uint8_t { Mutations = 0, Disable = 1, Enable = 2, Merge = 3 };

} // namespace Tavik
