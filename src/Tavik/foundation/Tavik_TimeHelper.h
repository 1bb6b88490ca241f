#pragma once

#include "Tavik_Cxx20Check.h"

namespace Tavik {

class TimeHelper {
public:
  // Seconds since the Unix epoch with millisecond resolution: the system
  // clock in whole milliseconds (truncated), divided by 1000.
  static double now();
};

} // namespace Tavik
