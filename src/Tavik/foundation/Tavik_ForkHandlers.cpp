#include "Tavik_ForkHandlers.h"

#include <atomic>
#include <new>

#include <pthread.h>

namespace Tavik {

namespace {

// A stage's handlers: written once, then published by ready (its handlers
// are read only once ready is seen set).
struct ForkHandlersSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};
  std::atomic<ForkHandlers::Handler> prepare{nullptr};
  std::atomic<ForkHandlers::Handler> parent{nullptr};
  std::atomic<ForkHandlers::Handler> child{nullptr};
};

// Constant-initialised, so that a registration made before this file's
// dynamic initialisation finds it whole.
constinit ForkHandlersSlot forkHandlersSlots[ForkHandlers::StageCount];
// The stages that the fork under way prepared. The C library runs the
// handlers of one fork at a time, so only the forking thread touches it.
constinit std::atomic<uint32_t> forkHandlersPrepared{0};

void forkHandlersPrepare() {
  uint32_t prepared = 0;
  for (int stage = 0; stage < ForkHandlers::StageCount; ++stage) {
    ForkHandlersSlot &slot = forkHandlersSlots[stage];
    if (!slot.ready.load(std::memory_order_acquire)) {
      continue;
    }
    if (ForkHandlers::Handler prepare = slot.prepare.load(std::memory_order_relaxed)) {
      prepare();
    }
    prepared |= uint32_t(1) << stage;
  }
  forkHandlersPrepared.store(prepared, std::memory_order_relaxed);
}

template <std::atomic<ForkHandlers::Handler> ForkHandlersSlot::*Which> void forkHandlersLeave() {
  const uint32_t prepared = forkHandlersPrepared.exchange(0, std::memory_order_relaxed);
  for (int stage = ForkHandlers::StageCount; stage-- > 0;) {
    if ((prepared & (uint32_t(1) << stage)) == 0) {
      continue;
    }
    if (ForkHandlers::Handler handler = (forkHandlersSlots[stage].*Which).load(std::memory_order_relaxed)) {
      handler();
    }
  }
}

void forkHandlersParent() { forkHandlersLeave<&ForkHandlersSlot::parent>(); }

void forkHandlersChild() { forkHandlersLeave<&ForkHandlersSlot::child>(); }

// Installed as the library is loaded, while it runs one thread.
const bool forkHandlersInstalledAtLoad = ForkHandlers::installed();

} // namespace

static_assert(ForkHandlers::StageCount <= 32);

bool ForkHandlers::installed() noexcept {
  static const bool installed =
      pthread_atfork(forkHandlersPrepare, forkHandlersParent, forkHandlersChild) == 0;
  (void)forkHandlersInstalledAtLoad;
  return installed;
}

bool ForkHandlers::add(Stage stage, Handler prepare, Handler parent, Handler child) noexcept {
  installed();
  ForkHandlersSlot &slot = forkHandlersSlots[static_cast<int>(stage)];
  if (slot.claimed.exchange(true, std::memory_order_acq_rel)) {
    return false;
  }
  slot.prepare.store(prepare, std::memory_order_relaxed);
  slot.parent.store(parent, std::memory_order_relaxed);
  slot.child.store(child, std::memory_order_relaxed);
  slot.ready.store(true, std::memory_order_release);
  return true;
}

// The build locks entered, a list through the locks themselves (on their
// builders' stacks), under a guard held across every fork.
struct ForkBuildLocks {
  std::mutex guard;
  ForkBuildLock *first = nullptr;

  static ForkBuildLocks &instance();
  static void prepare() { instance().guard.lock(); }
  static void parent() { instance().guard.unlock(); }
  // The one thread of the child: the builders are gone.
  static void child() {
    ForkBuildLocks &locks = instance();
    for (ForkBuildLock *lock = locks.first; lock != nullptr; lock = lock->_next) {
      new (&lock->_mutex) std::mutex;
      if (lock->_discard != nullptr) {
        lock->_discard(lock->_owner);
      }
    }
    locks.first = nullptr;
    locks.guard.unlock();
  }
};

ForkBuildLocks &ForkBuildLocks::instance() {
  // Never destroyed: states may be read after the statics have gone.
  static ForkBuildLocks *const made = [] {
    auto *locks = new ForkBuildLocks;
    ForkHandlers::add(ForkHandlers::Stage::Builds, prepare, parent, child);
    return locks;
  }();
  return *made;
}

namespace {

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool forkBuildLocksAtLoad = (ForkBuildLocks::instance(), true);

} // namespace

ForkBuildLock::ForkBuildLock(std::mutex &mutex, Discard discard, const void *owner)
    : _mutex(mutex), _discard(discard), _owner(owner) {
  ForkBuildLocks &locks = ForkBuildLocks::instance();
  {
    std::lock_guard<std::mutex> guard(locks.guard);
    _next = locks.first;
    if (_next != nullptr) {
      _next->_previous = this;
    }
    locks.first = this;
  }
  _mutex.lock();
}

ForkBuildLock::~ForkBuildLock() {
  _mutex.unlock();
  ForkBuildLocks &locks = ForkBuildLocks::instance();
  std::lock_guard<std::mutex> guard(locks.guard);
  if (_previous != nullptr) {
    _previous->_next = _next;
  } else {
    locks.first = _next;
  }
  if (_next != nullptr) {
    _next->_previous = _previous;
  }
}

} // namespace Tavik
