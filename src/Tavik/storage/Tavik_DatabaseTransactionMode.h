#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Transaction modes of the SQLite storage.
enum class DatabaseTransactionMode : uint8_t {
  Deferred = 0,
  Immediate = 1,
  Exclusive = 2,
};

namespace StringHelper {

// The value's name ("Deferred", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(DatabaseTransactionMode value);

} // namespace StringHelper

} // namespace Tavik
