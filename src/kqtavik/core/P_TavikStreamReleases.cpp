#include "P_TavikStreamReleases.h"

#include "P_TavikStreamUnlocked.h"

#include <cxxabi.h>

#include <utility>
#include <vector>

namespace {

struct P_TavikStreamDeferred {
  std::shared_ptr<void> core;
  void (*close)(void *);
};

// This thread's deferred sinks. A thread that ends with some left (none
// does: every tp_dealloc flushes what it deferred) closes them as it ends.
std::vector<P_TavikStreamDeferred> &streamDeferred() {
  static thread_local std::vector<P_TavikStreamDeferred> deferred;
  return deferred;
}

} // namespace

void P_TavikStreamReleases::defer(std::shared_ptr<void> core, void (*close)(void *)) {
  streamDeferred().push_back(P_TavikStreamDeferred{std::move(core), close});
  ++pending();
}

void P_TavikStreamReleases::flushNow() {
  std::vector<P_TavikStreamDeferred> closing = std::move(streamDeferred());
  streamDeferred().clear();
  pending() = 0;
  P_TavikUnlocked([&closing] {
    for (P_TavikStreamDeferred &entry : closing) {
      try {
        entry.close(entry.core.get());
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (...) {
        // a flush that fails on release has no caller to tell
      }
    }
    // The core objects go here, without the lock: nothing is left to flush.
    closing.clear();
  });
}
