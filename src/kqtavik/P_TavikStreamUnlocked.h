#pragma once

// The byte sources and sinks whose calls may block (files, FIFOs, shared
// memory) as seen from Python: every call into the core object runs with the
// interpreter lock released, when the calling thread holds it, so that other
// Python threads go on meanwhile. Calls that may then overlap are serialised
// by a mutex of the object's own, taken after the lock was released so that a
// thread blocked inside the core never holds up one that waits for the lock.

#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamRawWriting.h"

#include <Python.h>

#include <memory>
#include <mutex>
#include <utility>

// Keeps the interpreter lock through every P_TavikUnlockedScope of this
// thread for its lifetime: for the calls that walk values or registries that
// another Python thread could change meanwhile (Value.write, Value.read).
class P_TavikLockHeldScope {
public:
  P_TavikLockHeldScope() { ++depth(); }
  ~P_TavikLockHeldScope() { --depth(); }
  P_TavikLockHeldScope(const P_TavikLockHeldScope &) = delete;
  P_TavikLockHeldScope &operator=(const P_TavikLockHeldScope &) = delete;
  static bool active() { return depth() > 0; }

private:
  static int &depth() {
    static thread_local int held = 0;
    return held;
  }
};

// Releases the interpreter lock for its lifetime, if this thread holds it and
// no P_TavikLockHeldScope asks to keep it.
class P_TavikUnlockedScope {
public:
  P_TavikUnlockedScope()
      : _state(PyGILState_Check() && !P_TavikLockHeldScope::active() ? PyEval_SaveThread() : nullptr) {}
  ~P_TavikUnlockedScope() {
    if (_state != nullptr) {
      PyEval_RestoreThread(_state);
    }
  }
  P_TavikUnlockedScope(const P_TavikUnlockedScope &) = delete;
  P_TavikUnlockedScope &operator=(const P_TavikUnlockedScope &) = delete;

private:
  PyThreadState *_state;
};

// Runs f without the interpreter lock; f must touch no Python object.
template <class F> decltype(auto) P_TavikUnlocked(F &&f) {
  P_TavikUnlockedScope scope;
  return std::forward<F>(f)();
}

// Holds the core object and serialises every call to it.
template <class Core> class P_TavikStreamUnlockedBase {
public:
  explicit P_TavikStreamUnlockedBase(std::shared_ptr<Core> core) : _core(std::move(core)) {}

  // f(core) without the interpreter lock and under the object's mutex.
  template <class F> decltype(auto) run(F &&f) {
    P_TavikUnlockedScope scope;
    std::lock_guard<std::mutex> lock(_mutex);
    return std::forward<F>(f)(*_core);
  }

protected:
  std::shared_ptr<Core> _core;
  std::mutex _mutex;
};

template <class Core>
class P_TavikStreamReadingUnlocked final : public Tavik::StreamRawReading,
                                           public P_TavikStreamUnlockedBase<Core> {
public:
  using P_TavikStreamUnlockedBase<Core>::P_TavikStreamUnlockedBase;
  using P_TavikStreamUnlockedBase<Core>::run;

  void read(uint8_t *bytes, uint64_t count) override {
    run([&](Core &core) { core.read(bytes, count); });
  }
  uint64_t offset() override {
    return run([](Core &core) { return core.offset(); });
  }
};

template <class Core>
class P_TavikStreamWritingUnlocked final : public Tavik::StreamRawWriting,
                                           public P_TavikStreamUnlockedBase<Core> {
public:
  using P_TavikStreamUnlockedBase<Core>::P_TavikStreamUnlockedBase;
  using P_TavikStreamUnlockedBase<Core>::run;

  void write(const uint8_t *bytes, uint64_t count) override {
    run([&](Core &core) { core.write(bytes, count); });
  }
  uint64_t offset() override {
    return run([](Core &core) { return core.offset(); });
  }
};
