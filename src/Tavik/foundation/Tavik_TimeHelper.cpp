/*
 * Turns the system clock into seconds as a double: 1234 ms gives 1.234.
 */
#include "Tavik_TimeHelper.h"

#include <chrono>

namespace Tavik {

double TimeHelper::now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<double>(ms.count()) / 1000.0;
}

} // namespace Tavik
