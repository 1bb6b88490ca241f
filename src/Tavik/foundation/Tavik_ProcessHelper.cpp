#include "Tavik_ProcessHelper.h"

#include "Tavik_ForkHandlers.h"

#include <atomic>

#include <unistd.h>

namespace Tavik {

namespace {

// 0 until first asked; stored only once the fork handler is registered, so
// that no child keeps its parent's id.
std::atomic<int64_t> processHelperPid{0};

void processHelperRenew() { processHelperPid.store(::getpid(), std::memory_order_relaxed); }

} // namespace

int64_t ProcessHelper::currentPid() {
  int64_t pid = processHelperPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const bool registered =
        ForkHandlers::add(ForkHandlers::Stage::ProcessId, nullptr, nullptr, processHelperRenew) &&
        ForkHandlers::installed();
    pid = ::getpid();
    if (registered) {
      processHelperPid.store(pid, std::memory_order_relaxed);
    }
  }
  return pid;
}

namespace {

// Asked as the library is loaded, while it runs one thread: no fork can be
// under way while the handler is registered.
const int64_t processHelperPidAtLoad = ProcessHelper::currentPid();

} // namespace

} // namespace Tavik
