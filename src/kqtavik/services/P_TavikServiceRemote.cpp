#include "P_TavikServiceRemote.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikWrapper.h"

#include "Tavik_ForkHandlers.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_Value.h"

#include <unordered_map>

namespace P_TavikServiceRemote {

namespace {

// The mutexes by object, with the process that made each: in a child forked
// while a thread of the parent held one, the copy stays locked for ever, so
// the child makes its own (the object then refuses the child's call by
// itself: its connection is the parent's).
struct P_TavikServiceRemoteLock {
  std::weak_ptr<std::mutex> mutex;
  int64_t pid = 0;
};

struct P_TavikServiceRemoteLocks {
  std::mutex guard;
  std::unordered_map<const void *, P_TavikServiceRemoteLock> table;
};

void serviceRemoteLocksEnter();
void serviceRemoteLocksLeave();

P_TavikServiceRemoteLocks &serviceRemoteLocks() {
  // Never destroyed: objects may be released after the module's statics.
  static auto *locks = [] {
    auto *made = new P_TavikServiceRemoteLocks;
    // Held across a fork, so that the child's copy is whole and free.
    Tavik::ForkHandlers::add(Tavik::ForkHandlers::Stage::ModuleServices, serviceRemoteLocksEnter,
                             serviceRemoteLocksLeave, serviceRemoteLocksLeave);
    return made;
  }();
  return *locks;
}

void serviceRemoteLocksEnter() { serviceRemoteLocks().guard.lock(); }

void serviceRemoteLocksLeave() { serviceRemoteLocks().guard.unlock(); }

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool serviceRemoteLocksAtLoad = (serviceRemoteLocks(), true);

} // namespace

std::shared_ptr<std::mutex> mutexOf(const void *core) {
  auto &locks = serviceRemoteLocks();
  auto &table = locks.table;
  std::lock_guard<std::mutex> lock(locks.guard);
  auto &entry = table[core];
  const int64_t pid = Tavik::ProcessHelper::currentPid();
  auto mutex = entry.pid == pid ? entry.mutex.lock() : nullptr;
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    entry.mutex = mutex;
    entry.pid = pid;
    // Drop the entries of objects that nobody calls any more.
    for (auto it = table.begin(); it != table.end();) {
      it = it->second.mutex.expired() ? table.erase(it) : std::next(it);
    }
  }
  return mutex;
}

bool isClosed(Tavik::ServiceRemote &service) {
  auto mutex = mutexOf(&service);
  return P_TavikUnlocked([&] {
    std::lock_guard<std::mutex> lock(*mutex);
    return service.isClosed();
  });
}

void close(Tavik::ServiceRemote &service) {
  auto mutex = mutexOf(&service);
  P_TavikUnlocked([&] {
    std::lock_guard<std::mutex> lock(*mutex);
    service.close();
  });
}

bool checkCall(Tavik::ServiceRemote &service, const Tavik::FunctionPrototype &prototype, size_t expected,
               PyObject *args) {
  if (isClosed(service)) {
    PyErr_Format(PyExc_Exception, "the connection to the server '%s' is no longer open",
                 service.sockname().c_str());
    return false;
  }
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  if (static_cast<size_t>(given) != expected) {
    PyErr_Format(PyExc_TypeError, "%s() takes %d argument(s) but %d were given", prototype.name.c_str(),
                 static_cast<int>(expected), static_cast<int>(given));
    return false;
  }
  return true;
}

std::vector<std::shared_ptr<Tavik::Value>>
arguments(const std::shared_ptr<Tavik::FunctionPrototype> &prototype, PyObject *args, long start) {
  P_TavikDecoderContext context(prototype->name.c_str());
  return P_TavikWrapper::checkValue(context, args, start, prototype);
}

} // namespace P_TavikServiceRemote
