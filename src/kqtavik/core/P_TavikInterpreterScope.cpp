#include "P_TavikInterpreterScope.h"

#include <atomic>
#include <new>

namespace {

// A reference let go by a thread without the interpreter lock, waiting to be
// dropped under it.
struct P_TavikReleasedReference {
  PyObject *object;
  P_TavikReleasedReference *next;
};

// Pushed and taken whole without a mutex, so a child made by fork never meets
// one held by a thread it does not have. The interpreter's queue of pending
// calls is short and refuses calls when full: one call at a time drains the
// whole list, and when the queue refuses it the next release or the next call
// into Python tries again, so no reference is lost.
std::atomic<P_TavikReleasedReference *> releasedReferences{nullptr};
std::atomic<bool> releasedScheduled{false};

int dropReleasedPending(void *) {
  releasedScheduled = false;
  P_TavikInterpreterScope::dropReleased();
  return 0;
}

} // namespace

P_TavikInterpreterScope::P_TavikInterpreterScope() : _state(PyGILState_Ensure()) {
  PyErr_Fetch(&_type, &_value, &_traceback);
}

P_TavikInterpreterScope::~P_TavikInterpreterScope() {
  if (_ended) {
    return;
  }
  PyErr_Clear();
  PyErr_Restore(_type, _value, _traceback);
  PyGILState_Release(_state);
}

void P_TavikInterpreterScope::dropReleased() {
  if (releasedReferences.load() == nullptr) {
    return;
  }
  P_TavikReleasedReference *entry = releasedReferences.exchange(nullptr);
  while (entry != nullptr) {
    P_TavikReleasedReference *next = entry->next;
    Py_DECREF(entry->object);
    delete entry;
    entry = next;
  }
}

void P_TavikInterpreterScope::releaseReference(PyObject *&object) {
  PyObject *released = object;
  object = nullptr;
  if (released == nullptr || !Py_IsInitialized()) {
    return;
  }
  if (PyGILState_Check()) {
    Py_DECREF(released);
    return;
  }
  // Waiting for the lock here could meet the interpreter's exit inside a
  // destructor; the main thread drops the reference at its next chance.
  if (!available()) {
    return;
  }
  auto *entry = new (std::nothrow) P_TavikReleasedReference{released, releasedReferences.load()};
  if (entry == nullptr) {
    return;
  }
  while (!releasedReferences.compare_exchange_weak(entry->next, entry)) {
  }
  if (!releasedScheduled.exchange(true) && Py_AddPendingCall(dropReleasedPending, nullptr) != 0) {
    releasedScheduled = false;
  }
}
