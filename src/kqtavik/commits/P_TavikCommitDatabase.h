#pragma once

// Commit databases, their backends and synchronisers as Python sees them:
// what their type files share, and what other wrappers of a commit database
// (a store, a history grid, a server) use to call it safely.
//
// Threads: a core facade, backend or synchroniser serves one thread at a
// time, and a call into one may block (a commit written to disk, a sync, a
// round trip to a server). So every call into a backend, or into a facade or
// synchroniser over it, runs under that backend's mutex, one per backend and
// shared by every wrapper over it, and without the interpreter lock: the lock
// is released first and the mutex taken after, so that a thread blocked in
// the core never holds up one that waits for the lock, and a callback that
// takes the lock again (a bridged logger) cannot deadlock. What the call uses
// is copied out of the Python objects beforehand (shared pointers, ids,
// texts); the call touches no Python object.

#include "P_TavikError.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueIdentifier.h"

#include <Python.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik {
class BlobData;
class BlobInfo;
class BlobStatistics;
class BlobStream;
class Commit;
class CommitData;
class CommitDatabase;
class CommitDatabasing;
class CommitHeader;
class CommitState;
class CommitSyncData;
} // namespace Tavik

namespace P_TavikCommitDatabase {

// Recursive: a callback run inside a call may call the same backend again.
using Mutex = std::recursive_mutex;

// The mutex of a backend (of a facade's backend, of a synchroniser's two
// backends), the same object for every caller while the backend lives.
std::shared_ptr<Mutex> mutexOf(const std::shared_ptr<Tavik::CommitDatabasing> &backend);
std::shared_ptr<Mutex> mutexOf(const std::shared_ptr<Tavik::CommitDatabase> &database);

// f() without the interpreter lock and under the mutex (or both mutexes,
// taken together without deadlock; b may be a or null).
template <class F>
decltype(auto) run(const std::shared_ptr<Mutex> &a, const std::shared_ptr<Mutex> &b, F &&f) {
  return P_TavikUnlocked([&]() -> decltype(auto) {
    if (b == nullptr || b == a) {
      std::lock_guard<Mutex> lock(*a);
      return std::forward<F>(f)();
    }
    std::scoped_lock lock(*a, *b);
    return std::forward<F>(f)();
  });
}

// f(core) for a facade or a backend, as above under the backend's mutex; core
// is kept alive by the caller's shared pointer.
template <class Core, class F> decltype(auto) run(const std::shared_ptr<Core> &core, F &&f) {
  return run(mutexOf(core), nullptr, [&]() -> decltype(auto) { return std::forward<F>(f)(*core); });
}

// SQLiteBlobErrors invalidSizeAtOffset (31) when size bytes at offset run
// past the blob that info describes (none: nothing to check).
void checkRange(const Tavik::BlobInfo *info, const std::string &component, const Tavik::BlobId &id,
                uint64_t size, uint64_t offset);
// SQLiteBlobErrors invalidOffset (31): no stored blob holds the offset.
[[noreturn]] void throwMissingRange(const std::string &component, const Tavik::BlobId &id, uint64_t offset);

// Core results as new Python objects: ids and blobs as value wrappers,
// records as their wrappers (None for an absent one), sets and lists of them.
PyObject *toPython(bool value);
PyObject *toPython(int64_t value);
PyObject *toPython(const std::string &value);
PyObject *toPython(const std::filesystem::path &value);
PyObject *toPython(const Tavik::UUId &value);
PyObject *toPython(const Tavik::BlobId &value);
PyObject *toPython(const Tavik::CommitId &value);
PyObject *toPython(const std::optional<Tavik::CommitId> &value);
PyObject *toPython(const std::set<Tavik::BlobId> &value);
PyObject *toPython(const std::set<Tavik::CommitId> &value);
PyObject *toPython(const std::shared_ptr<Tavik::Definitions const> &value);
PyObject *toPython(const Tavik::Definitions::ExtendInfo &value);
PyObject *toPython(const std::shared_ptr<Tavik::BlobStatistics> &value);
PyObject *toPython(const std::shared_ptr<Tavik::BlobInfo> &value);
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::BlobInfo>> &value);
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::BlobData>> &value);
PyObject *toPython(std::optional<Tavik::Blob> &&value);
PyObject *toPython(Tavik::Blob &&value);
PyObject *toPython(const std::shared_ptr<Tavik::CommitHeader> &value);
PyObject *toPython(const std::shared_ptr<Tavik::CommitData> &value);
PyObject *toPython(const std::vector<std::shared_ptr<Tavik::CommitData>> &value);
PyObject *toPython(const std::shared_ptr<Tavik::CommitSyncData> &value);
PyObject *toPython(const std::shared_ptr<Tavik::Commit> &value);
PyObject *toPython(const std::shared_ptr<Tavik::CommitState> &value);
PyObject *toPython(const std::shared_ptr<Tavik::BlobStream> &value);
PyObject *toPython(const std::shared_ptr<Tavik::CommitDatabasing> &value);
PyObject *toPython(const std::shared_ptr<Tavik::StreamCodecInstancing> &value);
PyObject *toPython(const std::unordered_map<Tavik::CommitId, bool> &value);

// f() inside the module boundary, its result through toPython (None for void).
template <class F> PyObject *answer(F &&f) {
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      Py_RETURN_NONE;
    } else {
      return toPython(f());
    }
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The methods of the shapes the facade and the backend share, Call being a
// captureless function of the core object (and of the converted argument).
template <class Core, auto Call> PyObject *noArgs(PyObject *self, PyObject *) {
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&]() -> decltype(auto) { return run(core, [](Core &c) { return Call(c); }); });
}

// One id argument under its keyword, a wrapper of IdValue demanded by type.
template <class IdValue>
bool parseId(PyObject *args, PyObject *kwargs, const char *keyword, PyTypeObject *type,
             std::shared_ptr<IdValue> &id) {
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), type, &object)) {
    return false;
  }
  id = P_TavikShared_Get<IdValue>(object);
  return true;
}

template <class Core, class IdValue, auto Call>
PyObject *withId(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword, PyTypeObject *type) {
  std::shared_ptr<IdValue> id;
  if (!parseId(args, kwargs, keyword, type, id)) {
    return nullptr;
  }
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&]() -> decltype(auto) { return run(core, [&](Core &c) { return Call(c, id->value); }); });
}

template <class Core, auto Call> PyObject *withCommitId(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withId<Core, Tavik::ValueCommitId, Call>(self, args, kwargs, "commit_id",
                                                  P_Tavik_ValueCommitId_Type);
}

template <class Core, auto Call> PyObject *withBlobId(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withId<Core, Tavik::ValueBlobId, Call>(self, args, kwargs, "blob_id", P_Tavik_ValueBlobId_Type);
}

// One set of ids under its keyword, converted before the core is called.
template <class Id> bool parseIds(PyObject *args, PyObject *kwargs, const char *keyword, std::set<Id> &ids);

template <class Core, class Id, auto Call>
PyObject *withIds(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword) {
  std::set<Id> ids;
  if (!parseIds(args, kwargs, keyword, ids)) {
    return nullptr;
  }
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&]() -> decltype(auto) { return run(core, [&](Core &c) { return Call(c, ids); }); });
}

template <class Core, auto Call> PyObject *withBlobIds(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withIds<Core, Tavik::BlobId, Call>(self, args, kwargs, "blob_ids");
}

template <class Core, auto Call> PyObject *withCommitIds(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withIds<Core, Tavik::CommitId, Call>(self, args, kwargs, "commit_ids");
}

// extend_definitions of both types: other must be a kqtavik.DefinitionsConst.
template <class Core> PyObject *extendDefinitions(PyObject *self, PyObject *args, PyObject *kwargs) {
  const char *kws[] = {"other", nullptr};
  PyObject *other = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws),
                                   P_Tavik_DefinitionsConst_Type, &other)) {
    return nullptr;
  }
  std::shared_ptr<const Tavik::Definitions> definitions = P_TavikShared_Get<const Tavik::Definitions>(other);
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&] { return run(core, [&](Core &c) { return c.extendDefinitions(definitions); }); });
}

// blob_stream_create of both types: a layout and a size taken modulo 2^64.
template <class Core> PyObject *blobStreamCreate(PyObject *self, PyObject *args, PyObject *kwargs) {
  const char *kws[] = {"blob_layout", "size", nullptr};
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&", const_cast<char **>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  Tavik::BlobLayout blobLayout = P_TavikCopy_Get<Tavik::BlobLayout>(layout);
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&] { return run(core, [&](Core &c) { return c.blobStreamCreate(blobLayout, size); }); });
}

// read_blob of both types: the range is checked against the stored blob's
// size before a buffer of size bytes is allocated; a blob the core does not
// know is read with no buffer, so that the backend raises its own error.
template <class Core>
PyObject *readBlob(PyObject *self, PyObject *args, PyObject *kwargs, const std::string &component) {
  const char *kws[] = {"blob_id", "size", "offset", nullptr};
  PyObject *object = nullptr;
  unsigned long long size = 0;
  unsigned long long offset = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&O&", const_cast<char **>(kws), P_Tavik_ValueBlobId_Type,
                                   &object, P_TavikUInt64_Argument, &size, P_TavikUInt64_Argument, &offset)) {
    return nullptr;
  }
  std::shared_ptr<Tavik::ValueBlobId> id = P_TavikShared_Get<Tavik::ValueBlobId>(object);
  std::shared_ptr<Core> core = P_TavikShared_Get<Core>(self);
  return answer([&] {
    return run(core, [&](Core &c) {
      const auto info = c.blobInfo(id->value);
      checkRange(info.get(), component, id->value, size, offset);
      Tavik::Blob blob;
      if (info == nullptr || size == 0) {
        c.readBlob(id->value, nullptr, 0, offset);
        if (size != 0) {
          throwMissingRange(component, id->value, offset);
        }
        return blob;
      }
      blob.resize(size);
      c.readBlob(id->value, blob.data(), size, offset);
      return blob;
    });
  });
}

// A method-table row of a shape above: no argument, or positional and keyword ones.
#define P_TAVIK_COMMITDB_NOARGS(Name, Core, Call, Doc)                                                       \
  {                                                                                                          \
    Name, P_TavikFunction(P_TavikCommitDatabase::noArgs<Core, Call>), METH_NOARGS,                           \
        Name "($self)\n--\n\n" Doc                                                                           \
  }
#define P_TAVIK_COMMITDB_ARGS(Name, Shape, Core, Call, Signature, Doc)                                       \
  {                                                                                                          \
    Name, P_TavikFunction(P_TavikCommitDatabase::Shape<Core, Call>), METH_VARARGS | METH_KEYWORDS,           \
        Name Signature "\n--\n\n" Doc                                                                        \
  }

} // namespace P_TavikCommitDatabase

P_TAVIK_DECLARE_SHARED(CommitSynchronizer, Tavik::CommitSynchronizer)
// Copy wrappers of a sync's report and of one direction of it.
P_TAVIK_DECLARE_COPY(CommitSynchronizerInfo, Tavik::CommitSynchronizer::Info)
P_TAVIK_DECLARE_COPY(CommitSynchronizerInfoTransmit, Tavik::CommitSynchronizer::Info::Transmit)
