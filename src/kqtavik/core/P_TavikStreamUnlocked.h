#pragma once

// The byte sources and sinks whose calls may block (files, FIFOs, shared
// memory) as seen from Python: every call into the core object runs with the
// interpreter lock released, when the calling thread holds it, so that other
// Python threads go on meanwhile. Calls that may then overlap are serialised
// by a mutex of the object's own, taken after the lock was released so that a
// thread blocked inside the core never holds up one that waits for the lock.
// The readers' and writers' methods, and the module's entry points that read
// or write through a stream interface, make each of their calls one whole
// call (P_TavikStreamCallScope), so that threads sharing a source or sink
// never tear each other's values.
//
// The rule that keeps this free of deadlock: no thread ever waits for such a
// mutex while it holds the interpreter lock. A thread may wait for the
// interpreter lock while it holds a mutex; whoever holds the interpreter lock
// then lets it go before it waits for that mutex.
//
// Taking the interpreter lock again may end the calling thread, when the
// interpreter is exiting (the host unwinds the thread). So the lock is never
// taken again in a destructor or a noexcept function, and what catches every
// exception lets that unwinding pass (P_TavikError_Raise).

#include "P_TavikError.h"
#include "P_TavikStreamReleases.h"

#include "Tavik_StreamErrors.h"
#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamRawWriting.h"

#include <Python.h>

#include <cxxabi.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Keeps the interpreter lock through every P_TavikUnlockedScope of this
// thread for its lifetime.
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

// The interpreter lock let go and taken again by explicit calls; nothing is
// done at destruction (a thread unwound by the exiting host has no lock).
class P_TavikLockRelease {
public:
  P_TavikLockRelease() = default;
  P_TavikLockRelease(const P_TavikLockRelease &) = delete;
  P_TavikLockRelease &operator=(const P_TavikLockRelease &) = delete;

  // Lets the lock go, if this thread holds it.
  void release() {
    if (_state == nullptr && PyGILState_Check()) {
      _state = PyEval_SaveThread();
    }
  }
  // Takes the lock again, if release let it go.
  void restore() {
    if (_state != nullptr) {
      PyThreadState *state = _state;
      _state = nullptr;
      PyEval_RestoreThread(state);
    }
  }
  bool released() const { return _state != nullptr; }

private:
  PyThreadState *_state = nullptr;
};

// f(), then done(true) when f returns or done(false) when it raises, and the
// result or exception of f. The host's unwinding of an exiting thread passes
// untouched.
template <class F, class Done> decltype(auto) P_TavikThenDone(F &&f, Done &&done) {
  using Result = std::invoke_result_t<F &>;
  try {
    if constexpr (std::is_void_v<Result>) {
      f();
      done(true);
    } else if constexpr (std::is_reference_v<Result>) {
      Result result = f();
      done(true);
      return static_cast<Result>(result);
    } else {
      Result result = f();
      done(true);
      return result;
    }
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    done(false);
    throw;
  }
}

// Releases the interpreter lock for its lifetime, if this thread holds it and
// no P_TavikLockHeldScope asks to keep it. Prefer P_TavikUnlocked: it takes
// the lock again outside any destructor.
class P_TavikUnlockedScope {
public:
  P_TavikUnlockedScope() {
    if (!P_TavikLockHeldScope::active()) {
      _lock.release();
    }
  }
  ~P_TavikUnlockedScope() noexcept(false) { _lock.restore(); }
  P_TavikUnlockedScope(const P_TavikUnlockedScope &) = delete;
  P_TavikUnlockedScope &operator=(const P_TavikUnlockedScope &) = delete;

private:
  P_TavikLockRelease _lock;
};

// Runs f without the interpreter lock, if this thread holds it and no
// P_TavikLockHeldScope asks to keep it; f must touch no Python object.
template <class F> decltype(auto) P_TavikUnlocked(F &&f) {
  P_TavikLockRelease lock;
  if (!P_TavikLockHeldScope::active()) {
    lock.release();
  }
  return P_TavikThenDone(f, [&lock](bool) { lock.restore(); });
}

// What a whole call holds of one sink: the bytes it wrote that wait for the
// call's end (P_TavikStreamCallScope).
class P_TavikStreamPending {
public:
  virtual ~P_TavikStreamPending() = default;
  // Hands bytes to the core sink, under the sink's mutex.
  virtual void writeNow(const uint8_t *bytes, uint64_t count) = 0;
};

// One whole read or write call (one value, one array, one type or registry)
// for its lifetime, on the thread that holds the interpreter lock. The first
// byte-level call it makes on a file or shared-memory source or sink takes
// that object's mutex, which it holds until the call ends, so that the call
// moves one whole value while other threads run. Two kinds:
// - Released: the interpreter lock is let go with the first mutex and taken
//   again when the call ends; what runs inside touches no Python object (the
//   reader's and writer's methods).
// - Kept: what runs inside walks objects that Python code may change (values,
//   registries), so it runs with the interpreter lock; the lock is let go only
//   while the call waits for a mutex, while it reads from a source that has
//   no bytes ready, and while it hands a piece of bounded size to a sink that
//   may block (a FIFO, a socket): what it writes there is gathered into such
//   pieces, the last handed over when the call ends.
// end() ends the call: it hands over what waits, lets the mutexes go and
// takes the interpreter lock again; P_TavikStreamWhole and P_TavikStreamKept
// call it.
class P_TavikStreamCallScope {
public:
  enum class Lock { Released, Kept };

  explicit P_TavikStreamCallScope(Lock lock) : _outer(active()), _kept(lock == Lock::Kept) {
    active() = this;
  }
  // Lets the mutexes go when end() did not run (a thread unwound by the host).
  ~P_TavikStreamCallScope() {
    unlockAll();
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

  bool kept() const { return _kept; }

  // Takes mutex for the rest of the call. Released: the interpreter lock is
  // let go first, for the rest of the call. Kept: the lock is let go only if
  // the mutex is busy, and taken again with it.
  void hold(std::mutex &mutex) {
    for (std::mutex *held : _held) {
      if (held == &mutex) {
        return;
      }
    }
    if (!_kept) {
      _lock.release();
      mutex.lock();
    } else if (!mutex.try_lock()) {
      P_TavikLockRelease lock;
      lock.release();
      mutex.lock();
      _held.push_back(&mutex);
      lock.restore();
      return;
    }
    _held.push_back(&mutex);
  }

  // The bytes that wait for the call's end for sink.
  std::vector<uint8_t> &pending(P_TavikStreamPending &sink) {
    for (auto &entry : _pending) {
      if (entry.first == &sink) {
        return entry.second;
      }
    }
    _pending.emplace_back(&sink, std::vector<uint8_t>());
    return _pending.back().second;
  }

  // Hands sink's waiting bytes over now, without the interpreter lock; they
  // are gone afterwards, also when the sink refuses them, and the room they
  // took is kept for the next piece.
  void flush(P_TavikStreamPending &sink) {
    for (auto &entry : _pending) {
      if (entry.first == &sink && !entry.second.empty()) {
        std::vector<uint8_t> &bytes = entry.second;
        P_TavikThenDone([&] { P_TavikUnlocked([&] { sink.writeNow(bytes.data(), bytes.size()); }); },
                        [&bytes](bool) { bytes.clear(); });
      }
    }
  }

  // Ends the call. When succeeded, a failure to hand over the waiting bytes
  // raises; otherwise they are handed over as far as the sink takes them, as
  // they would have been without waiting, and the call's own error stands.
  void end(bool succeeded) {
    if (!_pending.empty()) {
      _lock.release();
    }
    auto pending = std::move(_pending);
    _pending.clear();
    std::exception_ptr failure;
    for (auto &entry : pending) {
      try {
        if (!entry.second.empty()) {
          entry.first->writeNow(entry.second.data(), entry.second.size());
        }
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (...) {
        if (succeeded && failure == nullptr) {
          failure = std::current_exception();
        }
      }
    }
    unlockAll();
    _lock.restore();
    if (failure != nullptr) {
      std::rethrow_exception(failure);
    }
  }

private:
  static P_TavikStreamCallScope *&active() {
    static thread_local P_TavikStreamCallScope *scope = nullptr;
    return scope;
  }

  void unlockAll() {
    for (auto it = _held.rbegin(); it != _held.rend(); ++it) {
      (*it)->unlock();
    }
    _held.clear();
  }

  P_TavikStreamCallScope *_outer;
  bool _kept;
  P_TavikLockRelease _lock;
  std::vector<std::mutex *> _held;
  std::vector<std::pair<P_TavikStreamPending *, std::vector<uint8_t>>> _pending;
};

// f() as one whole call of the given kind (P_TavikStreamCallScope).
template <class F> decltype(auto) P_TavikStreamCall(P_TavikStreamCallScope::Lock lock, F &&f) {
  P_TavikStreamCallScope call(lock);
  return P_TavikThenDone(f, [&call](bool succeeded) { call.end(succeeded); });
}

// f() as one whole call without the interpreter lock; f must touch no Python
// object.
template <class F> decltype(auto) P_TavikStreamWhole(F &&f) {
  return P_TavikStreamCall(P_TavikStreamCallScope::Lock::Released, std::forward<F>(f));
}

// f() as one whole call with the interpreter lock kept, for the calls that
// walk values or registries that another Python thread could change.
template <class F> decltype(auto) P_TavikStreamKept(F &&f) {
  return P_TavikStreamCall(P_TavikStreamCallScope::Lock::Kept, std::forward<F>(f));
}

// The source or sink whose wait this thread's interruption check runs signal
// handlers for, or null. Its mutex is this thread's meanwhile: a handler's
// call into it is refused (P_TavikStreamReadingUnlocked,
// P_TavikStreamWritingUnlocked), as it could only wait for itself or step
// into the bytes the wait moves.
inline const void *&P_TavikStreamChecking() {
  static thread_local const void *sink = nullptr;
  return sink;
}

// The interruption check of a source or sink that may wait (a FIFO or pipe),
// run when a signal interrupts its wait: the signal's Python handler runs, with
// the interpreter lock taken for it, and when it raises (KeyboardInterrupt
// at Ctrl-C), the wait is given up with that exception pending, as the
// interpreter's own files give up theirs. A wait that meets an exception
// already pending (an earlier wait given up, the call's own error) is given
// up too: that exception is on its way. A thread that Python does not know
// waits on.
inline void P_TavikStreamCheckSignals(const void *sink) {
  if (PyGILState_GetThisThreadState() == nullptr) {
    return;
  }
  const PyGILState_STATE state = PyGILState_Ensure();
  struct Checking {
    const void *outer = P_TavikStreamChecking();
    explicit Checking(const void *sink) { P_TavikStreamChecking() = sink; }
    ~Checking() { P_TavikStreamChecking() = outer; }
  };
  bool raised;
  {
    Checking checking(sink);
    raised = PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0;
  }
  PyGILState_Release(state);
  if (raised) {
    throw P_TavikPythonError{};
  }
}

// Whether calls on the file at path may wait without bound (a FIFO, a socket,
// a terminal) rather than only for a disk.
inline bool P_TavikStreamFileMayWait(const std::string &path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode);
}

// Holds the core object and serialises every call to it. mayWait tells
// whether a call can wait without bound (FIFOs), not merely for a disk.
template <class Core> class P_TavikStreamUnlockedBase {
public:
  explicit P_TavikStreamUnlockedBase(std::shared_ptr<Core> core, bool mayWait = true)
      : _core(std::move(core)), _mayWait(mayWait) {}

  // f(core) without the interpreter lock and under the object's mutex.
  template <class F> decltype(auto) run(F &&f) {
    return P_TavikUnlocked([&]() -> decltype(auto) {
      std::lock_guard<std::mutex> lock(_mutex);
      return std::forward<F>(f)(*_core);
    });
  }

protected:
  // f(core) as part of this thread's whole call, when one is under way:
  // the mutex is then held to the call's end. Otherwise as run. In a call
  // that keeps the interpreter lock, f runs with the lock unless wait(core)
  // (a call that may block) says otherwise; wait is asked under the mutex,
  // so what it reads of the core is what f then meets.
  template <class W, class F> decltype(auto) runInCall(W &&wait, F &&f) {
    P_TavikStreamCallScope *call = P_TavikStreamCallScope::current();
    if (call == nullptr) {
      return run(std::forward<F>(f));
    }
    call->hold(_mutex);
    if (call->kept() && std::forward<W>(wait)(*_core)) {
      return P_TavikUnlocked([&]() -> decltype(auto) { return std::forward<F>(f)(*_core); });
    }
    return std::forward<F>(f)(*_core);
  }

  std::shared_ptr<Core> _core;
  const bool _mayWait;
  std::mutex _mutex;
};

template <class Core>
class P_TavikStreamReadingUnlocked final : public Tavik::StreamRawReading,
                                           public P_TavikStreamUnlockedBase<Core> {
public:
  // A source that may wait gives its waits up when a signal's handler raises
  // (P_TavikStreamCheckSignals); what the read had received stays for the next.
  explicit P_TavikStreamReadingUnlocked(std::shared_ptr<Core> core, bool mayWait = true)
      : P_TavikStreamUnlockedBase<Core>(std::move(core), mayWait) {
    if constexpr (Interruptible) {
      if (this->_mayWait) {
        const void *source = this->_core.get();
        this->_core->setInterruptionCheck([source] { P_TavikStreamCheckSignals(source); });
      }
    }
  }

  // f(core) as P_TavikStreamUnlockedBase::run (close()); refused in a signal
  // handler that interrupted a wait of this source on this thread.
  template <class F> decltype(auto) run(F &&f) {
    refuseReentry();
    return P_TavikStreamUnlockedBase<Core>::run(std::forward<F>(f));
  }

  void read(uint8_t *bytes, uint64_t count) override {
    refuseReentry();
    this->runInCall([&](Core &core) { return this->_mayWait && !ready(core, count); },
                    [&](Core &core) { core.read(bytes, count); });
  }
  uint64_t offset() override {
    if (reentered()) {
      return std::numeric_limits<uint64_t>::max(); // a position in the middle of a wait
    }
    return this->runInCall([this](Core &) { return this->_mayWait; },
                           [](Core &core) { return core.offset(); });
  }

private:
  static constexpr bool Interruptible = requires(Core & source) {
    source.setInterruptionCheck(std::function<void()>());
  };

  // Whether this thread runs a signal handler for a wait of this source.
  bool reentered() const {
    if constexpr (Interruptible) {
      return P_TavikStreamChecking() == this->_core.get();
    } else {
      return false;
    }
  }
  // A signal handler's call into the source whose wait it interrupted fails
  // as a read of bytes that are not there, and consumes nothing: the waiting
  // read holds the source and goes on where it was.
  void refuseReentry() const {
    if constexpr (Interruptible) {
      if (reentered()) {
        throw Tavik::StreamErrors::prematureEndOfStream(Core::Component, "read");
      }
    }
  }

  // Whether the source holds count bytes that a read takes without waiting;
  // asked under the mutex only, since it reads the source's buffer.
  static bool ready(Core &core, uint64_t count) {
    if constexpr (requires(Core & source) { source.available(); }) {
      return core.available() >= count;
    } else {
      return false;
    }
  }
};

template <class Core>
class P_TavikStreamWritingUnlocked final : public Tavik::StreamRawWriting,
                                           public P_TavikStreamUnlockedBase<Core>,
                                           private P_TavikStreamPending {
public:
  // A sink that may wait gives its waits up when a signal's handler raises
  // (P_TavikStreamCheckSignals).
  explicit P_TavikStreamWritingUnlocked(std::shared_ptr<Core> core, bool mayWait = true)
      : P_TavikStreamUnlockedBase<Core>(std::move(core), mayWait) {
    if constexpr (Interruptible) {
      if (this->_mayWait) {
        const void *sink = this->_core.get();
        this->_core->setInterruptionCheck([sink] { P_TavikStreamCheckSignals(sink); });
      }
    }
  }

  // f(core) as P_TavikStreamUnlockedBase::run (close()); refused in a signal
  // handler that interrupted a wait of this sink on this thread.
  template <class F> decltype(auto) run(F &&f) {
    refuseReentry("close");
    return P_TavikStreamUnlockedBase<Core>::run(std::forward<F>(f));
  }

  // The last share of a sink that may wait, released while this thread holds
  // the interpreter lock, is flushed and closed (as close() does, its failure
  // unreported) by the wrapper's tp_dealloc once it returns here: the flush
  // may wait for a Python thread, so it lets the lock go, and taking the lock
  // back is not for a destructor (P_TavikStreamReleases).
  ~P_TavikStreamWritingUnlocked() override {
    if constexpr (requires(Core & core) {
                    core.close();
                    core.closed();
                  }) {
      if (this->_mayWait && this->_core.use_count() == 1 && !this->_core->closed() && PyGILState_Check()) {
        P_TavikStreamReleases::defer(std::move(this->_core),
                                     [](void *core) { static_cast<Core *>(core)->close(); });
      }
    }
  }

  // In a call that keeps the interpreter lock, the bytes for a sink that may
  // wait are gathered into pieces of at most PieceBytes, each handed over
  // with the lock let go as it fills; the sink's mutex stays held to the
  // call's end, so the call is still one unit towards other threads.
  void write(const uint8_t *bytes, uint64_t count) override {
    refuseReentry("write");
    P_TavikStreamCallScope *call = P_TavikStreamCallScope::current();
    if (call != nullptr && call->kept() && this->_mayWait) {
      call->hold(this->_mutex);
      std::vector<uint8_t> &pending = call->pending(*this);
      if (count > PieceBytes - pending.size()) {
        call->flush(*this);
        if (count >= PieceBytes) {
          P_TavikUnlocked([&] { this->_core->write(bytes, count); });
          return;
        }
      }
      pending.insert(pending.end(), bytes, bytes + count);
      return;
    }
    this->runInCall([](Core &) { return false; }, [&](Core &core) { core.write(bytes, count); });
  }
  uint64_t offset() override {
    if (reentered()) {
      return std::numeric_limits<uint64_t>::max(); // a position in the middle of a wait
    }
    P_TavikStreamCallScope *call = P_TavikStreamCallScope::current();
    if (call != nullptr && call->kept() && this->_mayWait) {
      call->hold(this->_mutex);
      call->flush(*this);
    }
    return this->runInCall([this](Core &) { return this->_mayWait; },
                           [](Core &core) { return core.offset(); });
  }

  // The most bytes a call that keeps the interpreter lock holds for a sink.
  static constexpr uint64_t PieceBytes = uint64_t(1) << 20;

private:
  static constexpr bool Interruptible = requires(Core & sink) {
    sink.setInterruptionCheck(std::function<void()>());
  };

  // Whether this thread runs a signal handler for a wait of this sink.
  bool reentered() const {
    if constexpr (Interruptible) {
      return P_TavikStreamChecking() == this->_core.get();
    } else {
      return false;
    }
  }
  // A signal handler's call into the sink whose wait it interrupted fails, as
  // a write into a file that cannot take it now; nothing is written.
  void refuseReentry(const char *operation) const {
    if constexpr (Interruptible) {
      if (reentered()) {
        throw Tavik::StreamErrors::writeFailed(Core::Component, operation);
      }
    }
  }

  void writeNow(const uint8_t *bytes, uint64_t count) override { this->_core->write(bytes, count); }
};
