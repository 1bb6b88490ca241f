// What the document-database wrappers share: the argument parsers, and the
// remote backend run without the interpreter lock.

#include "P_TavikDatabase.h"

#include "P_TavikStreamUnlocked.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_DatabaseRemote.h"
#include "Tavik_Definitions.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_Value.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

#include <cstring>

namespace P_TavikDatabase {

namespace {

// Every call of the backend runs without the interpreter lock, when the
// calling thread holds it, and under the mutex of the connection, taken once
// the lock is released: other Python threads go on while one waits for the
// server, and a connection never carries two calls at once. What the call
// reads of objects that Python code may change meanwhile (a document, a
// registry) is copied before the lock is released.
class DatabasingUnlocked final : public Tavik::Databasing, P_TavikStreamUnlockedBase<Tavik::Databasing> {
  // The calling thread holds the interpreter lock: Python code may run while
  // the call waits.
  static bool locked() { return PyGILState_Check() != 0 && !P_TavikLockHeldScope::active(); }

  // run of the const operations: the remote backend's state is the
  // connection's, which the mutex guards.
  template <class F> decltype(auto) call(F &&f) const {
    // Const operations take the same path as the mutating ones, so even isClosed() or path()
    // queues for the connection's mutex and can wait behind a long call of another thread.
    return const_cast<DatabasingUnlocked *>(this)->run(std::forward<F>(f));
  }

  // In a child forked after the connection was made, the mutex may have been
  // copied held by a thread of the parent: the call goes to the backend
  // without it, and the connection refuses it there (or, for close, closes
  // the child's descriptor only).
  template <class F> decltype(auto) run(F &&f) {
    // The process id is compared at each call because an object can cross a fork at any moment of
    // its life. If process 100 makes the wrapper and forks child 101, the child's copy still holds
    // 100, 101 != 100 is true, and the mutex is left alone. In process 100 the test is false and
    // the call goes on to the base class.
    if (Tavik::ProcessHelper::currentPid() != _makerPid) {
      return P_TavikUnlocked([&]() -> decltype(auto) { return std::forward<F>(f)(*this->_core); });
    }
    // The base class releases the interpreter lock before it takes the mutex. The opposite order
    // could deadlock: a thread waiting for the mutex with the interpreter lock held would stop the
    // mutex's owner from getting that lock back.
    return P_TavikStreamUnlockedBase<Tavik::Databasing>::run(std::forward<F>(f));
  }

  // Set by the member initializer whichever inherited constructor runs, and const, so a forked
  // child keeps the maker's id and can tell that it is not the maker.
  const int64_t _makerPid = Tavik::ProcessHelper::currentPid();

public:
  using P_TavikStreamUnlockedBase<Tavik::Databasing>::P_TavikStreamUnlockedBase;

  // In the process that made the wrapper, close waits for the mutex like the other calls, so a
  // request under way in another thread finishes before the connection goes.
  void close() override {
    run([](Tavik::Databasing &d) { d.close(); });
  }
  bool isClosed() const override {
    return call([](Tavik::Databasing &d) { return d.isClosed(); });
  }
  void beginTransaction(Tavik::DatabaseTransactionMode mode) override {
    run([&](Tavik::Databasing &d) { d.beginTransaction(mode); });
  }
  void commit() override {
    run([](Tavik::Databasing &d) { d.commit(); });
  }
  void rollback() override {
    run([](Tavik::Databasing &d) { d.rollback(); });
  }
  bool inTransaction() const override {
    return call([](Tavik::Databasing &d) { return d.inTransaction(); });
  }
  int64_t dataVersion() const override {
    return call([](Tavik::Databasing &d) { return d.dataVersion(); });
  }
  std::filesystem::path path() const override {
    return call([](Tavik::Databasing &d) { return d.path(); });
  }
  std::string codecName() const override {
    return call([](Tavik::Databasing &d) { return d.codecName(); });
  }
  Tavik::UUId uuid() const override {
    return call([](Tavik::Databasing &d) { return d.uuid(); });
  }
  std::string documentation() const override {
    return call([](Tavik::Databasing &d) { return d.documentation(); });
  }
  std::shared_ptr<Tavik::Definitions const> definitions() const override {
    return call([](Tavik::Databasing &d) { return d.definitions(); });
  }
  Tavik::Definitions::ExtendInfo
  extendDefinitions(const std::shared_ptr<Tavik::Definitions const> &other) override {
    // The copy has to come before run, which releases the interpreter lock; after that another
    // Python thread could extend the same registry while it is being read. When locked() is false
    // the original is passed on without a copy, and a null pointer goes through as null for the
    // backend to handle.
    std::shared_ptr<Tavik::Definitions const> own = other && locked() ? other->copy() : other;
    return run([&](Tavik::Databasing &d) { return d.extendDefinitions(own); });
  }
  std::string definitionsHexDigest() const override {
    return call([](Tavik::Databasing &d) { return d.definitionsHexDigest(); });
  }
  std::shared_ptr<Tavik::BlobStatistics> blobStatistics() const override {
    return call([](Tavik::Databasing &d) { return d.blobStatistics(); });
  }
  std::set<Tavik::BlobId> blobIds() const override {
    return call([](Tavik::Databasing &d) { return d.blobIds(); });
  }
  std::shared_ptr<Tavik::BlobInfo> blobInfo(const Tavik::BlobId &id) const override {
    return call([&](Tavik::Databasing &d) { return d.blobInfo(id); });
  }
  // ids is captured by reference and read with the interpreter lock released, so the caller's set
  // must stay alive and unchanged until this returns. The same holds for the other reference
  // arguments in this class that are not copied first.
  std::vector<std::shared_ptr<Tavik::BlobInfo>> blobInfos(const std::set<Tavik::BlobId> &ids) const override {
    return call([&](Tavik::Databasing &d) { return d.blobInfos(ids); });
  }
  std::optional<Tavik::Blob> blob(const Tavik::BlobId &id) const override {
    return call([&](Tavik::Databasing &d) { return d.blob(id); });
  }
  // The backend writes straight into the caller's buffer while other Python threads run: it must
  // have room for size bytes and must not be moved or freed before the call returns.
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override {
    call([&](Tavik::Databasing &d) { d.blobRead(rowId, buffer, size); });
  }
  Tavik::BlobId createBlob(const Tavik::BlobLayout &layout, const Tavik::Blob &blob) override {
    return run([&](Tavik::Databasing &d) { return d.createBlob(layout, blob); });
  }
  Tavik::UUId blobStreamCreate(const Tavik::BlobLayout &layout, uint64_t size) override {
    return run([&](Tavik::Databasing &d) { return d.blobStreamCreate(layout, size); });
  }
  // data is not copied, unlike the document in set: the caller keeps size bytes alive and
  // unchanged for the whole call.
  void blobStreamWrite(const Tavik::UUId &streamId, const void *data, uint64_t size,
                       uint64_t offset) override {
    run([&](Tavik::Databasing &d) { d.blobStreamWrite(streamId, data, size, offset); });
  }
  void blobStreamClose(const Tavik::UUId &streamId, const Tavik::BlobId &id) override {
    run([&](Tavik::Databasing &d) { d.blobStreamClose(streamId, id); });
  }
  void blobStreamDelete(const Tavik::UUId &streamId) override {
    run([&](Tavik::Databasing &d) { d.blobStreamDelete(streamId); });
  }
  bool createZeroBlob(const Tavik::BlobId &id, const Tavik::BlobLayout &layout, uint64_t size) override {
    return run([&](Tavik::Databasing &d) { return d.createZeroBlob(id, layout, size); });
  }
  void writeBlob(const Tavik::BlobId &id, const void *data, uint64_t size, uint64_t offset) override {
    run([&](Tavik::Databasing &d) { d.writeBlob(id, data, size, offset); });
  }
  bool freezeBlob(const Tavik::BlobId &id) override {
    return run([&](Tavik::Databasing &d) { return d.freezeBlob(id); });
  }
  // A null buffer with size 0 is a legitimate call: the read_blob wrapper makes it for a blob the
  // store does not know, so that the backend raises its own error. The arguments therefore go
  // through untouched.
  void readBlob(const Tavik::BlobId &id, void *buffer, uint64_t size, uint64_t offset) const override {
    call([&](Tavik::Databasing &d) { d.readBlob(id, buffer, size, offset); });
  }
  bool delBlob(const Tavik::BlobId &id) override {
    return run([&](Tavik::Databasing &d) { return d.delBlob(id); });
  }
  std::shared_ptr<Tavik::ValueSet> keys(const std::shared_ptr<Tavik::Attachment> &attachment) const override {
    return call([&](Tavik::Databasing &d) { return d.keys(attachment); });
  }
  bool has(const std::shared_ptr<Tavik::Attachment> &attachment,
           const std::shared_ptr<Tavik::ValueKey const> &key) const override {
    return call([&](Tavik::Databasing &d) { return d.has(attachment, key); });
  }
  std::shared_ptr<Tavik::ValueOptional>
  get(const std::shared_ptr<Tavik::Attachment> &attachment,
      const std::shared_ptr<Tavik::ValueKey const> &key) const override {
    return call([&](Tavik::Databasing &d) { return d.get(attachment, key); });
  }
  bool set(const std::shared_ptr<Tavik::Attachment> &attachment,
           const std::shared_ptr<Tavik::ValueKey const> &key,
           const std::shared_ptr<Tavik::Value const> &value) override {
    // Only the document is copied, since Python code may change it while the server is awaited;
    // attachment and key are passed as they are. The lambda must use own, not value, or the copy
    // would protect nothing.
    std::shared_ptr<Tavik::Value const> own = value && locked() ? Tavik::Value::copy(value) : value;
    return run([&](Tavik::Databasing &d) { return d.set(attachment, key, own); });
  }
  bool del(const std::shared_ptr<Tavik::Attachment> &attachment,
           const std::shared_ptr<Tavik::ValueKey const> &key) override {
    return run([&](Tavik::Databasing &d) { return d.del(attachment, key); });
  }
};

} // namespace

// A null remote gives a null result rather than a wrapper around nothing, whose first call would
// dereference an empty core. Otherwise the wrapper takes over the reference passed in.
std::shared_ptr<Tavik::Databasing> unlocked(std::shared_ptr<Tavik::DatabaseRemote> remote) {
  if (!remote) {
    return nullptr;
  }
  return std::make_shared<DatabasingUnlocked>(std::move(remote));
}

// mode is written only when the function returns true, so on failure the caller's variable keeps
// its earlier value and a Python exception is pending.
bool parseTransactionMode(PyObject *args, PyObject *kwargs, Tavik::DatabaseTransactionMode &mode) {
  static const char *kws[] = {"mode", nullptr};
  // A missing argument goes through the same table as a given one: text stays "Deferred", the
  // first entry matches, and mode is set explicitly whatever the caller had in it.
  const char *text = "Deferred";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", const_cast<Kwargs>(kws), &text)) {
    return false;
  }
  static const struct {
    const char *text;
    Tavik::DatabaseTransactionMode mode;
  } modes[] = {{"Deferred", Tavik::DatabaseTransactionMode::Deferred},
               {"Immediate", Tavik::DatabaseTransactionMode::Immediate},
               {"Exclusive", Tavik::DatabaseTransactionMode::Exclusive}};
  for (const auto &known : modes) {
    // The comparison is exact and case-sensitive. "Immediate" fails on the first entry, matches
    // the second and gives DatabaseTransactionMode::Immediate; "immediate" matches none and ends
    // in the ValueError below.
    if (std::strcmp(text, known.text) == 0) {
      mode = known.mode;
      return true;
    }
  }
  PyErr_SetString(PyExc_ValueError, "mode must be 'Deferred', 'Immediate' or 'Exclusive'");
  return false;
}

bool parseBlobId(PyObject *args, PyObject *kwargs, Tavik::BlobId &id) {
  static const char *kws[] = {"blob_id", nullptr};
  PyObject *object = nullptr;
  // The "O!" check against the ValueBlobId type is what makes the unchecked access below valid;
  // another type ends here with TypeError and id untouched.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &object)) {
    return false;
  }
  // The id is copied out by value, so callers can use it with the interpreter lock released
  // without holding on to the Python object.
  id = P_TavikShared_Get<Tavik::ValueBlobId>(object)->value;
  return true;
}

// Creates Python objects, so it needs the interpreter lock: callers pass it the result of a store
// call that has already returned and taken the lock back.
PyObject *wrapBlobInfos(const std::vector<std::shared_ptr<Tavik::BlobInfo>> &infos) {
  return P_TavikCommit::wrapList(infos, P_Tavik_BlobInfo_New);
}

} // namespace P_TavikDatabase
