// What the commit database, backend and synchroniser types share: the
// mutexes of backends, and core results as Python objects.

#include "P_TavikCommitDatabase.h"

#include "P_TavikBlob.h"
#include "P_TavikCommit.h"
#include "P_TavikRegistry.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_ForkHandlers.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_SQLiteTableBlobErrors.h"

namespace P_TavikCommitDatabase {

namespace {

// The mutexes by backend address. An entry whose backend has gone is
// replaced when its address comes round again, and swept as the table grows.
// An entry made by another process (this is a child forked after) gets a
// fresh mutex: the one copied at the fork may have been held by a thread of
// the parent, which the child does not have, and the backend then refuses
// the child's call by itself, before it uses anything of the parent's.
struct P_TavikCommitDatabaseLockEntry {
  std::weak_ptr<Tavik::CommitDatabasing> backend;
  std::shared_ptr<Mutex> mutex;
  int64_t pid = 0;
};

struct P_TavikCommitDatabaseLocks {
  std::mutex guard;
  std::unordered_map<const Tavik::CommitDatabasing *, P_TavikCommitDatabaseLockEntry> entries;
  std::size_t sweepAt = 64;
};

void commitDatabaseLocksEnter();
void commitDatabaseLocksLeave();

P_TavikCommitDatabaseLocks &commitDatabaseLocks() {
  // Never destroyed: backends may be released after the module's statics.
  static auto *locks = [] {
    auto *made = new P_TavikCommitDatabaseLocks;
    // The table is held across a fork, so that the child's copy is whole
    // and its guard free.
    Tavik::ForkHandlers::add(Tavik::ForkHandlers::Stage::ModuleBackends, commitDatabaseLocksEnter,
                             commitDatabaseLocksLeave, commitDatabaseLocksLeave);
    return made;
  }();
  return *locks;
}

void commitDatabaseLocksEnter() { commitDatabaseLocks().guard.lock(); }

void commitDatabaseLocksLeave() { commitDatabaseLocks().guard.unlock(); }

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool commitDatabaseLocksAtLoad = (commitDatabaseLocks(), true);

} // namespace

std::shared_ptr<Mutex> mutexOf(const std::shared_ptr<Tavik::CommitDatabasing> &backend) {
  auto &locks = commitDatabaseLocks();
  std::lock_guard<std::mutex> lock(locks.guard);
  auto &entry = locks.entries[backend.get()];
  const int64_t pid = Tavik::ProcessHelper::currentPid();
  if (entry.mutex == nullptr || entry.backend.lock() != backend || entry.pid != pid) {
    if (entry.mutex != nullptr && entry.pid != pid) {
      // Perhaps locked for ever: never unlocked, never destroyed.
      new std::shared_ptr<Mutex>(std::move(entry.mutex));
    }
    entry.backend = backend;
    entry.mutex = std::make_shared<Mutex>();
    entry.pid = pid;
  }
  std::shared_ptr<Mutex> mutex = entry.mutex;
  if (locks.entries.size() >= locks.sweepAt) {
    for (auto it = locks.entries.begin(); it != locks.entries.end();) {
      it = it->second.backend.expired() ? locks.entries.erase(it) : std::next(it);
    }
    locks.sweepAt = std::max<std::size_t>(64, 2 * locks.entries.size());
  }
  return mutex;
}

std::shared_ptr<Mutex> mutexOf(const std::shared_ptr<Tavik::CommitDatabase> &database) {
  return mutexOf(database->commitDatabasing());
}

void checkRange(const Tavik::BlobInfo *info, const std::string &component, const Tavik::BlobId &id,
                uint64_t size, uint64_t offset) {
  if (info != nullptr && (offset > info->size() || size > info->size() - offset)) {
    throw Tavik::SQLiteTableBlobErrors::invalidSizeAtOffset(component, "readBlob", id.hexString(), size,
                                                            offset, info->size());
  }
}

void throwMissingRange(const std::string &component, const Tavik::BlobId &id, uint64_t offset) {
  throw Tavik::SQLiteTableBlobErrors::invalidOffset(component, "readBlob", id.hexString(), offset);
}

namespace {

// The one argument under keyword, converted by check; false with the Python error set.
template <class Id>
bool commitDatabaseParseIds(PyObject *args, PyObject *kwargs, const char *keyword, std::set<Id> &ids,
                            std::set<Id> (*check)(PyObject *)) {
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return false;
  }
  try {
    ids = check(object);
    return true;
  } catch (...) {
    P_TavikError_Raise();
    return false;
  }
}

} // namespace

template <>
bool parseIds(PyObject *args, PyObject *kwargs, const char *keyword, std::set<Tavik::BlobId> &ids) {
  return commitDatabaseParseIds(args, kwargs, keyword, ids, &P_TavikWrapper::checkSetOfBlobId);
}

template <>
bool parseIds(PyObject *args, PyObject *kwargs, const char *keyword, std::set<Tavik::CommitId> &ids) {
  return commitDatabaseParseIds(args, kwargs, keyword, ids, &P_TavikWrapper::checkSetOfCommitId);
}

namespace {

// A record's wrapper, None for an absent record.
template <class T>
PyObject *commitDatabaseOrNone(const std::shared_ptr<T> &record, PyObject *(*make)(std::shared_ptr<T>)) {
  if (record == nullptr) {
    Py_RETURN_NONE;
  }
  return make(record);
}

} // namespace

PyObject *toPython(bool value) { return P_TavikWrapper::wrapBool(value); }
PyObject *toPython(int64_t value) { return P_TavikWrapper::wrapInt64(value); }
PyObject *toPython(const std::string &value) { return P_TavikWrapper::wrapString(value); }
PyObject *toPython(const std::filesystem::path &value) { return P_TavikWrapper::wrapPath(value); }
PyObject *toPython(const Tavik::UUId &value) { return P_TavikWrapper::wrapUUId(value); }
PyObject *toPython(const Tavik::BlobId &value) { return P_TavikWrapper::wrapBlobId(value); }
PyObject *toPython(const Tavik::CommitId &value) { return P_TavikWrapper::wrapCommitId(value); }
PyObject *toPython(const std::optional<Tavik::CommitId> &value) {
  return P_TavikWrapper::wrapOptionalCommitId(value);
}
PyObject *toPython(const std::set<Tavik::BlobId> &value) { return P_TavikWrapper::wrapSetOfBlobId(value); }
PyObject *toPython(const std::set<Tavik::CommitId> &value) {
  return P_TavikWrapper::wrapSetOfCommitId(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::Definitions const> &value) {
  return P_Tavik_DefinitionsConst_New(value);
}
PyObject *toPython(const Tavik::Definitions::ExtendInfo &value) {
  return P_Tavik_DefinitionsExtendInfo_New(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::BlobStatistics> &value) {
  return P_Tavik_BlobStatistics_New(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::BlobInfo> &value) {
  return commitDatabaseOrNone(value, P_Tavik_BlobInfo_New);
}
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::BlobInfo>> &value) {
  return P_TavikCommit::wrapList(value, P_Tavik_BlobInfo_New);
}
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::BlobData>> &value) {
  return P_TavikCommit::wrapList(value, P_Tavik_BlobData_New);
}
PyObject *toPython(std::optional<Tavik::Blob> &&value) {
  if (!value) {
    Py_RETURN_NONE;
  }
  return P_TavikWrapper::wrapBlob(*value);
}
PyObject *toPython(Tavik::Blob &&value) { return P_TavikWrapper::wrapBlob(value); }
PyObject *toPython(const std::shared_ptr<Tavik::CommitHeader> &value) {
  return commitDatabaseOrNone(value, P_Tavik_CommitHeader_New);
}
PyObject *toPython(const std::shared_ptr<Tavik::CommitData> &value) {
  return commitDatabaseOrNone(value, P_Tavik_CommitData_New);
}
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::CommitData>> &value) {
  return P_TavikCommit::wrapList(value, P_Tavik_CommitData_New);
}
PyObject *toPython(const std::shared_ptr<Tavik::CommitSyncData> &value) {
  return P_Tavik_CommitSyncData_New(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::Commit> &value) { return P_Tavik_Commit_New(value); }
PyObject *toPython(const std::shared_ptr<Tavik::CommitState> &value) {
  return P_Tavik_CommitState_New(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::BlobStream> &value) { return P_Tavik_BlobStream_New(value); }
PyObject *toPython(const std::shared_ptr<Tavik::CommitDatabasing> &value) {
  return P_Tavik_CommitDatabasing_New(value);
}
PyObject *toPython(const std::shared_ptr<Tavik::StreamCodecInstancing> &value) {
  return P_Tavik_StreamCodecInstancing_New(value);
}
PyObject *toPython(const std::unordered_map<Tavik::CommitId, bool> &value) {
  P_TavikSRef dict(PyDict_New());
  if (!dict) {
    return nullptr;
  }
  for (const auto &[id, enabled] : value) {
    P_TavikSRef key(P_TavikWrapper::wrapCommitId(id));
    if (!key || PyDict_SetItem(dict.get(), key.get(), enabled ? Py_True : Py_False) < 0) {
      return nullptr;
    }
  }
  return dict.release();
}

} // namespace P_TavikCommitDatabase
