#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ProcessHelper.h"

#include <atomic>
#include <cstdint>

namespace Tavik {

// A mutex that belongs to one process. A child forked while another thread of
// the parent held it would find its copy locked for ever; there get() makes a
// fresh mutex and lets the copy go unused (its memory is the child's own), so
// that the child's first use never waits for a thread it does not have.
// Whatever the mutex guarded is the parent's state as the fork left it: the
// holder checks, before relying on it, that it was made in this process.
template <class Mutex> class ProcessLocalMutex {
public:
  ProcessLocalMutex() : _held(new Held(ProcessHelper::currentPid())) {}
  ~ProcessLocalMutex() {
    Held *held = _held.load(std::memory_order_acquire);
    if (held->pid == ProcessHelper::currentPid()) {
      delete held;
    }
  }
  ProcessLocalMutex(const ProcessLocalMutex &) = delete;
  ProcessLocalMutex &operator=(const ProcessLocalMutex &) = delete;

  Mutex &get() {
    Held *held = _held.load(std::memory_order_acquire);
    const int64_t pid = ProcessHelper::currentPid();
    while (held->pid != pid) {
      Held *fresh = new Held(pid);
      if (_held.compare_exchange_weak(held, fresh, std::memory_order_acq_rel)) {
        return fresh->mutex;
      }
      delete fresh;
    }
    return held->mutex;
  }

private:
  struct Held {
    explicit Held(int64_t pid) : pid(pid) {}
    const int64_t pid;
    Mutex mutex;
  };
  std::atomic<Held *> _held;
};

} // namespace Tavik
