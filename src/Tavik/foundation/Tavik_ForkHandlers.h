#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <mutex>

namespace Tavik {

// The process's one set of fork handlers. The library calls pthread_atfork
// once, here; every subsystem whose locks a fork can meet registers its
// handlers into a stage of its own, and the stages, not the order in which
// code is first reached, fix the order in which a fork runs them.
//
// A fork's prepare handlers run from the first stage to the last, in the
// forking thread; its parent and child handlers from the last to the first
// (the child's pid is renewed before anything else runs in the child). Only
// the stages prepared for a fork run its parent or child handlers, so that a
// stage registered while a fork is under way is left alone by that fork.
//
// The order: a prepare handler that waits for other threads' work comes
// before the handlers that take the locks that work may need; locks come in
// the order in which code nests them, the outer one first; a leaf lock (its
// holder takes nothing else) comes last. Concretely:
//
//   StorageCalls     storage: waits for the call under way on each open
//                    connection (at most 30 s; 100 ms for a call that waits
//                    for another connection's lock of the file while it
//                    holds one), then holds the connections' table and the
//                    library's process-wide mutexes. A call may read states,
//                    make values, errors and small objects: first.
//   PeerServerFiles  storage: the peer server's table of descriptors, held
//                    while a descriptor is opened and entered or closed.
//   StateKeyIndexes  commit: every key index's lock, so that the fork waits
//                    for readers and growers of an index; a reader makes
//                    values meanwhile.
//   ValueDefaults    values: the defaults' lock, under which a structure's
//                    first reads copy stored defaults (a copy of a value,
//                    which makes small objects and may make errors).
//   ModuleBackends   the module: the table of the backends' mutexes (a leaf).
//   ModuleServices   the module: the table of the remote services' mutexes
//                    (a leaf).
//   ErrorProcessName foundation: the process name that errors carry (a leaf).
//   SmallObjectPool  foundation: the small-object pool's store (a leaf that
//                    every stage above may take).
//   Builds           foundation (ForkBuildLock): the table of the locks under
//                    which a thread builds what an object publishes whole
//                    (a state's first key index or list of actions), and
//                    of other objects' own locks (a vector's NaN elements, a
//                    logger's line). The fork does not wait for their
//                    holders: the child renews those locks and drops the
//                    half-built work, and its first reader builds it again.
//                    The table's guard is the last leaf: a thread enters a
//                    build lock while it holds any lock above (a copy of a
//                    default makes elements), and the guard's holder takes
//                    nothing else.
//   ProcessId        foundation: no prepare; the child's renewed pid, before
//                    any other child handler asks for it.
//
// A stage's locks are made, and its handlers registered, as the library is
// loaded (a namespace-scope initializer beside them calls their maker): a
// fork beside the first making of a function-local static would leave the
// child waiting for ever on the static's guard.
//
// What a child may use and what it refuses is each subsystem's own contract
// (see the README's map, "Processes, threads and forks").
class ForkHandlers {
public:
  ForkHandlers() = delete;

  enum class Stage : uint8_t {
    StorageCalls,
    PeerServerFiles,
    StateKeyIndexes,
    ValueDefaults,
    ModuleBackends,
    ModuleServices,
    ErrorProcessName,
    SmallObjectPool,
    Builds,
    ProcessId,
  };
  static constexpr int StageCount = static_cast<int>(Stage::ProcessId) + 1;

  using Handler = void (*)();

  // Registers the handlers of stage (any of them may be null), for every
  // fork from now on. A stage has one set of handlers: a later registration
  // of a stage already registered changes nothing and answers false. Safe
  // from any thread, also during a fork; never waits and never allocates.
  static bool add(Stage stage, Handler prepare, Handler parent, Handler child) noexcept;

  // Whether pthread_atfork took the registry's handlers.
  static bool installed() noexcept;
};

// Holds mutex while its thread builds something that owner publishes whole
// once built, with a flag it sets last. A fork does not wait for it: in the
// child, where the builder's thread is gone, the mutex is made afresh and
// discard(owner) drops what the builder may have left half made (it checks
// the owner's flag itself: one that is set stays), so that the child's
// first reader builds it again instead of waiting for ever.
//
// A lock of one object that the fork must not wait for is taken the same
// way: a vector's NaN elements (made under the vector's lock), a logger's
// line (printed under the logger's). Its discard is null, or starts afresh
// what the lock keeps.
//
// The lock is entered in a table before the mutex is taken and taken out
// after it is let go, so the child renews every mutex that a thread of its
// parent held (and, harmlessly, some that threads only waited for). No
// allocation; not recursive; a thread must not fork while it holds one.
class ForkBuildLock {
public:
  using Discard = void (*)(const void *owner);

  ForkBuildLock(std::mutex &mutex, Discard discard, const void *owner);
  ~ForkBuildLock();
  ForkBuildLock(const ForkBuildLock &) = delete;
  ForkBuildLock &operator=(const ForkBuildLock &) = delete;

private:
  friend struct ForkBuildLocks;
  std::mutex &_mutex;
  Discard _discard;
  const void *_owner;
  ForkBuildLock *_previous = nullptr;
  ForkBuildLock *_next = nullptr;
};

} // namespace Tavik
