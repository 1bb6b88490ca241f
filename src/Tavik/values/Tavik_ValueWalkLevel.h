#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// One level of a recursive walk over a value (its texts, hash, equality,
// order and copy), for as long as it lives. Values in memory nest as deep as
// they were built, top down or bottom up, and these walks recurse once per
// level of a value that holds others; past StreamReadingHelper::MaxDepth such
// levels, the readers' own bound, a walk raises StreamErrors::nestingTooDeep
// naming the class and the operation, before the call stack runs out. The
// count is the thread's: a walk runs on the thread that began it, and a walk
// begun inside another (an element's text in an error of its container) goes
// on counting from where that one stands. Values that hold nothing take no
// level, so that the walks over their containers cost nothing more.
class ValueWalkLevel {
public:
  // Takes no level when enter is false: for walks that pass through every
  // value, leaves included, and count only those that hold others.
  ValueWalkLevel(const std::string &component, const char *operation, bool enter = true) : _entered(enter) {
    if (enter && ++_depth > Limit) [[unlikely]]
      _refuse(component, operation);
  }
  ~ValueWalkLevel() {
    if (_entered)
      --_depth;
  }
  ValueWalkLevel(const ValueWalkLevel &) = delete;
  ValueWalkLevel &operator=(const ValueWalkLevel &) = delete;

  // StreamReadingHelper::MaxDepth, which this header does not include.
  static constexpr uint64_t Limit = 256;

private:
  // Leaves the level and raises.
  [[noreturn, gnu::cold]] static void _refuse(const std::string &component, const char *operation);

  bool _entered;
  static inline thread_local uint64_t _depth = 0;
};

} // namespace Tavik
