#pragma once

// The byte sources and sinks whose calls may block (files, FIFOs, shared
// memory) as seen from Python: every call into the core object runs with the
// interpreter lock released, when the calling thread holds it, so that other
// Python threads go on meanwhile. Calls that may then overlap are serialised
// by a mutex of the object's own, taken after the lock was released so that a
// thread blocked inside the core never holds up one that waits for the lock.
// The readers' and writers' methods make each of their calls one whole call
// (P_TavikStreamCallScope), so that threads sharing a source or sink never
// tear each other's values.

#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamRawWriting.h"

#include <Python.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// One whole read or write call of a Python reader or writer (one value, one
// array) for its lifetime, on the thread that holds the interpreter lock. The
// first byte-level call it makes on a file or shared-memory source or sink
// lets the interpreter lock go and takes that object's mutex; both stay so
// until the call ends, so that the call moves one whole value while other
// threads run, and no thread ever waits for the interpreter lock while it
// holds such a mutex. What runs inside must touch no Python object.
class P_TavikStreamCallScope {
public:
  P_TavikStreamCallScope() : _outer(active()) { active() = this; }
  ~P_TavikStreamCallScope() {
    for (auto it = _held.rbegin(); it != _held.rend(); ++it) {
      (*it)->unlock();
    }
    if (_state != nullptr) {
      PyEval_RestoreThread(_state);
    }
    active() = _outer;
  }
  P_TavikStreamCallScope(const P_TavikStreamCallScope &) = delete;
  P_TavikStreamCallScope &operator=(const P_TavikStreamCallScope &) = delete;

  // The outermost scope of this thread, or null.
  static P_TavikStreamCallScope *current() {
    P_TavikStreamCallScope *scope = active();
    while (scope != nullptr && scope->_outer != nullptr) {
      scope = scope->_outer;
    }
    return scope;
  }

  // Takes mutex for the rest of the call, the interpreter lock let go first.
  void hold(std::mutex &mutex) {
    for (std::mutex *held : _held) {
      if (held == &mutex) {
        return;
      }
    }
    if (_state == nullptr && PyGILState_Check()) {
      _state = PyEval_SaveThread();
    }
    mutex.lock();
    _held.push_back(&mutex);
  }

private:
  static P_TavikStreamCallScope *&active() {
    static thread_local P_TavikStreamCallScope *scope = nullptr;
    return scope;
  }

  P_TavikStreamCallScope *_outer;
  PyThreadState *_state = nullptr;
  std::vector<std::mutex *> _held;
};

// f() as one whole call (P_TavikStreamCallScope); f must touch no Python object.
template <class F> decltype(auto) P_TavikStreamWhole(F &&f) {
  P_TavikStreamCallScope call;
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
  // f(core) as part of this thread's whole call, when one is under way and no
  // P_TavikLockHeldScope keeps the interpreter lock: the mutex is then held
  // to the call's end. Otherwise as run.
  template <class F> decltype(auto) runInCall(F &&f) {
    P_TavikStreamCallScope *call =
        P_TavikLockHeldScope::active() ? nullptr : P_TavikStreamCallScope::current();
    if (call == nullptr) {
      return run(std::forward<F>(f));
    }
    call->hold(_mutex);
    return std::forward<F>(f)(*_core);
  }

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
    this->runInCall([&](Core &core) { core.read(bytes, count); });
  }
  uint64_t offset() override {
    return this->runInCall([](Core &core) { return core.offset(); });
  }
};

template <class Core>
class P_TavikStreamWritingUnlocked final : public Tavik::StreamRawWriting,
                                           public P_TavikStreamUnlockedBase<Core> {
public:
  using P_TavikStreamUnlockedBase<Core>::P_TavikStreamUnlockedBase;
  using P_TavikStreamUnlockedBase<Core>::run;

  void write(const uint8_t *bytes, uint64_t count) override {
    this->runInCall([&](Core &core) { core.write(bytes, count); });
  }
  uint64_t offset() override {
    return this->runInCall([](Core &core) { return core.offset(); });
  }
};
