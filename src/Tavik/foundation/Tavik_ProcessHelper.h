#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>

namespace Tavik {

// The process an object belongs to. Objects that must not be used across a
// fork record the id when they are made and compare it at each use; the id
// is kept in memory and renewed in the child of every fork (ForkHandlers),
// so that the comparison costs no system call.
class ProcessHelper {
public:
  ProcessHelper() = delete;

  // getpid(), as of the latest fork.
  static int64_t currentPid();
};

} // namespace Tavik
