#pragma once

#include <cstdint>

namespace Tavik {

// Synchronisation of commit databases. For now only its modes.
class CommitSynchronizer {
public:
  enum class Mode : uint8_t { Fetch = 0, Push = 1, Sync = 2 };
};

} // namespace Tavik
