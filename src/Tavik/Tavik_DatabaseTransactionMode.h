#pragma once

#include <cstdint>

namespace Tavik {

// Transaction modes of the SQLite storage.
enum class DatabaseTransactionMode : uint8_t {
  Deferred = 0,
  Immediate = 1,
  Exclusive = 2,
};

} // namespace Tavik
