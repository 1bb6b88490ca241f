// kqtavik.CommitDatabase: a commit database (the facade over a backend) with
// its history of commits, states, definitions and blobs.

#include "P_TavikBlob.h"
#include "P_TavikCommit.h"
#include "P_TavikCommitDatabase.h"
#include "P_TavikRegistry.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobStream.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueProgram.h"

// Makes a commit database usable from Python, as a type whose objects each hold a shared pointer
// to the C++ facade. A typical method parses its arguments under the interpreter lock, copies the
// ids, text and shared pointers it needs into locals, and only then calls the facade through run,
// inside answer, which turns the result or the exception into what Python receives. The factories
// go through made instead, because there is no database to guard until they return. The table of
// methods near the end joins these functions with small lambdas written by macros, and the type
// has to be added to the module before an object can be made.
P_TAVIK_DEFINE_SHARED(CommitDatabase, Tavik::CommitDatabase)

namespace P_Tavik_CommitDatabase {

using P_TavikCommitDatabase::answer;
using P_TavikCommitDatabase::run;
using P_TavikRegistry::Kwargs;
using Tavik::CommitDatabase;
using Tavik::CommitId;

using Database = std::shared_ptr<CommitDatabase>;

// Borrowed from the Python object. Methods that release the interpreter lock copy it into a local
// Database first, so that the facade outlives the call even if the last Python reference to self
// goes away meanwhile.
const Database &held(PyObject *self) { return P_TavikShared_Get<CommitDatabase>(self); }

// A new database object over the facade f() makes, the interpreter lock released meanwhile.
template <class F> PyObject *made(F &&f) {
  try {
    // Opening a file or connecting may block, so only this statement runs unlocked. The wrapper is
    // allocated in a separate statement, after the interpreter lock is back, because creating a
    // Python object requires it.
    Database database = P_TavikUnlocked(std::forward<F>(f));
    return P_Tavik_CommitDatabase_New(std::move(database));
  } catch (...) {
    // No C++ exception may pass through the interpreter's C frames, so each one becomes a pending
    // Python exception and a null result.
    P_TavikError_Raise();
    return nullptr;
  }
}

// Builds the facade over a backend that Python already holds, unlike the static factories, which
// make both. The new object shares that backend with the CommitDatabasing object passed in.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_databasing", nullptr};
  PyObject *backend = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitDatabasing_Type,
                                   &backend)) {
    return nullptr;
  }
  std::shared_ptr<Tavik::CommitDatabasing> core = P_TavikShared_Get<Tavik::CommitDatabasing>(backend);
  try {
    // Another thread may be using the same backend through its own Python object, so the facade is
    // made under the mutex that belongs to that backend.
    Database database =
        run(P_TavikCommitDatabase::mutexOf(core), nullptr, [&] { return CommitDatabase::make(core); });
    // Allocates from the type the interpreter passed in, as tp_new is expected to, rather than
    // through P_Tavik_CommitDatabase_New as made does.
    return P_TavikRegistry::allocate<CommitDatabase>(type, std::move(database));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// ---- factories ----------------------------------------------------------------------

PyObject *tp_m_create_in_memory(PyObject *, PyObject *) {
  return made([] { return CommitDatabase::createInMemory(); });
}

PyObject *tp_m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", "documentation", nullptr};
  const char *path = nullptr;
  const char *documentation = "";
  // The "$" makes documentation keyword-only: create("a.db", "notes") raises TypeError, while
  // create("a.db", documentation="notes") is accepted. Left out, it is the empty text.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$s", const_cast<Kwargs>(kws), &path, &documentation)) {
    return nullptr;
  }
  // path and documentation point into the caller's str objects. Owned copies are made while the
  // interpreter lock is held, so the unlocked lambda touches no Python memory; the factories below
  // do the same.
  std::filesystem::path file(path);
  std::string text(documentation);
  return made([&] { return CommitDatabase::create(file, text); });
}

PyObject *tp_m_open(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", "readonly", nullptr};
  const char *path = nullptr;
  int readOnly = 0;
  // "p" takes the truth value of any object and stores 0 or 1, so readonly=[] opens for writing
  // and readonly="no" opens read-only. An exception raised by the object's own truth test ends the
  // call here.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|p", const_cast<Kwargs>(kws), &path, &readOnly)) {
    return nullptr;
  }
  std::filesystem::path file(path);
  return made([&] { return CommitDatabase::open(file, readOnly != 0); });
}

PyObject *tp_m_connect(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"host", "service", nullptr};
  const char *host = nullptr;
  // The service is text, not a number: connect("localhost", 54321) raises TypeError,
  // connect("localhost", "54321") does not.
  const char *service = "54321";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", const_cast<Kwargs>(kws), &host, &service)) {
    return nullptr;
  }
  std::string hostText(host);
  std::string serviceText(service);
  // Two strings select the TCP overload of connect; connect_local passes one filesystem path and
  // so selects the local socket overload.
  return made([&] { return CommitDatabase::connect(hostText, serviceText); });
}

PyObject *tp_m_connect_local(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"socket_path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  std::filesystem::path socket(path);
  return made([&] { return CommitDatabase::connect(socket); });
}

PyObject *tp_m_is_compatible(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  std::filesystem::path file(path);
  // There is no database object yet, hence no backend mutex to take: the interpreter lock is
  // released directly and answer sees to the result and the errors.
  return answer([&] { return P_TavikUnlocked([&] { return CommitDatabase::isCompatible(file); }); });
}

// ---- definitions and blobs ------------------------------------------------------------

PyObject *tp_m_create_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "blob", nullptr};
  PyObject *layout = nullptr;
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  // The layout is copied by value, while the blob is kept through its shared pointer, so its bytes
  // are not duplicated and stay alive during the unlocked call.
  Tavik::BlobLayout blobLayout = P_TavikCopy_Get<Tavik::BlobLayout>(layout);
  std::shared_ptr<Tavik::ValueBlob> bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
  Database database = held(self);
  return answer([&] {
    return run(database, [&](CommitDatabase &c) { return c.createBlob(blobLayout, bytes->value); });
  });
}

// The bytes go from the caller's buffer to the backend in one piece; every
// core error is a kqtavik.TavikError, whatever its code.
PyObject *tp_m_create_blob_from_buffer(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"buffer", nullptr};
  Py_buffer view;
  // "y*" takes a bytes-like object with contiguous memory and refuses str. Once it succeeds the
  // view is owned here, and each later way out must release it; when it fails there is nothing to
  // release.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*", const_cast<Kwargs>(kws), &view)) {
    return nullptr;
  }
  // A view that reports two or more dimensions is refused even though its memory is contiguous: a
  // 3 by 4 byte array gives "ndim=2, len=12" in the message. The view is released only after its
  // fields have been read for that message.
  if (view.ndim >= 2) {
    PyErr_Format(PyExc_ValueError, "require a contiguous buffer, got (ndim=%d, len=%lld)", view.ndim,
                 static_cast<long long>(view.len));
    PyBuffer_Release(&view);
    return nullptr;
  }
  Database database = held(self);
  PyObject *result = nullptr;
  try {
    // The held view pins the memory while the interpreter lock is released: a bytearray, for
    // instance, cannot be resized as long as a view of it exists. view.len counts bytes, not
    // elements.
    const auto *data = static_cast<const uint8_t *>(view.buf);
    const auto size = static_cast<uint64_t>(view.len);
    // Create, append and close share one run call, so the backend's mutex is held across all three
    // and no call of another thread falls between them.
    Tavik::BlobId id = run(database, [&](CommitDatabase &c) {
      // The stream is declared with the exact total, as single unsigned bytes: a buffer of 5 bytes
      // creates a stream of size 5 and appends 5 bytes at once. An empty buffer goes the same way
      // with size 0.
      auto stream = c.blobStreamCreate(Tavik::BlobLayout(Tavik::BlobLayout::DataType::UChar, 1), size);
      c.blobStreamAppend(stream, data, size);
      return c.blobStreamClose(stream);
    });
    result = P_TavikWrapper::wrapBlobId(id);
  } catch (const Tavik::Error &error) {
    PyErr_SetString(P_TavikError, error.what());
  } catch (...) {
    P_TavikError_Raise();
  }
  // Neither handler returns, so success and failure both arrive here and the view is released
  // once. On failure result is still null, which tells the interpreter that an exception is
  // pending.
  PyBuffer_Release(&view);
  return result;
}

PyObject *tp_m_blob_stream_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_stream", "blob", nullptr};
  PyObject *stream = nullptr;
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobStream_Type,
                                   &stream, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  // Both shared pointers are taken before the lock is released: the stream and the bytes then
  // survive the call even if Python drops its objects, and the raw data pointer given to
  // blobStreamAppend stays valid.
  std::shared_ptr<Tavik::BlobStream> blobStream = P_TavikShared_Get<Tavik::BlobStream>(stream);
  std::shared_ptr<Tavik::ValueBlob> bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
  Database database = held(self);
  return answer([&] {
    run(database, [&](CommitDatabase &c) {
      // Pointer and length are read from the blob inside the call, and the whole blob is appended;
      // a caller who wants only a part must pass a smaller blob.
      c.blobStreamAppend(blobStream, bytes->value.data(), static_cast<uint64_t>(bytes->value.size()));
    });
  });
}

PyObject *tp_m_blob_stream_close(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_stream", nullptr};
  PyObject *stream = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_BlobStream_Type,
                                   &stream)) {
    return nullptr;
  }
  // Only the shared pointer is handed on. The Python BlobStream object lives on after the close,
  // and whether a later use of it is refused is up to the core.
  std::shared_ptr<Tavik::BlobStream> blobStream = P_TavikShared_Get<Tavik::BlobStream>(stream);
  Database database = held(self);
  return answer(
      [&] { return run(database, [&](CommitDatabase &c) { return c.blobStreamClose(blobStream); }); });
}

PyObject *tp_m_read_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommitDatabase::readBlob<CommitDatabase>(self, args, kwargs, CommitDatabase::Component);
}

// The facade's blob reading for other threads' wrappers too: every read
// under the backend's mutex.
class P_TavikCommitDatabaseBlobGetting final : public Tavik::BlobGetting {
public:
  // Holds its own reference to the facade, so the BlobGetting object stays usable after the Python
  // CommitDatabase it came from has been collected.
  explicit P_TavikCommitDatabaseBlobGetting(Database database) : _database(std::move(database)) {}

  std::shared_ptr<Tavik::BlobStatistics> blobStatistics() const override {
    // The method is const, yet the lambda receives a non-const facade: constness of the shared
    // pointer does not extend to what it points to.
    return run(_database, [](CommitDatabase &c) { return c.blobStatistics(); });
  }
  std::set<Tavik::BlobId> blobIds() const override {
    return run(_database, [](CommitDatabase &c) { return c.blobIds(); });
  }
  std::shared_ptr<Tavik::BlobInfo> blobInfo(const Tavik::BlobId &blobId) const override {
    return run(_database, [&](CommitDatabase &c) { return c.blobInfo(blobId); });
  }
  std::vector<std::shared_ptr<Tavik::BlobInfo>>
  blobInfos(const std::set<Tavik::BlobId> &blobIds) const override {
    // Captured by reference: run returns only once the lambda has finished, so the caller's set
    // needs to live no longer than this call.
    return run(_database, [&](CommitDatabase &c) { return c.blobInfos(blobIds); });
  }
  std::optional<Tavik::Blob> blob(const Tavik::BlobId &blobId) const override {
    return run(_database, [&](CommitDatabase &c) { return c.blob(blobId); });
  }
  // Fills the caller's buffer directly, which must have room for size bytes until the call
  // returns.
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override {
    run(_database, [&](CommitDatabase &c) { c.blobRead(rowId, buffer, size); });
  }

private:
  // The same facade as the Python database object, not a second connection: closing the database
  // closes it for this reader as well.
  Database _database;
};

PyObject *tp_m_blob_getting(PyObject *self, PyObject *) {
  try {
    // Nothing is asked of the backend here, so neither its mutex nor the release of the
    // interpreter lock is needed; each later read takes them for itself.
    return P_Tavik_BlobGetting_New(std::make_shared<P_TavikCommitDatabaseBlobGetting>(held(self)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// ---- the commit graph -----------------------------------------------------------------

// Two commit ids under the keywords first and second.
template <auto Call>
PyObject *withTwoIds(PyObject *self, PyObject *args, PyObject *kwargs, const char *first,
                     const char *second) {
  // Not static, unlike the other keyword lists, because the names change with the caller. The
  // parser reads the array only during the call, so a local one is enough.
  const char *kws[] = {first, second, nullptr};
  PyObject *a = nullptr;
  PyObject *b = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueCommitId_Type,
                                   &a, P_Tavik_ValueCommitId_Type, &b)) {
    return nullptr;
  }
  // The ids are copied as values, so nothing in the unlocked lambda depends on the two Python
  // objects.
  CommitId one = P_TavikShared_Get<Tavik::ValueCommitId>(a)->value;
  CommitId two = P_TavikShared_Get<Tavik::ValueCommitId>(b)->value;
  Database database = held(self);
  // Call is a template argument, a lambda without captures, so each Python method gets its own
  // instantiation and only the keywords are passed at run time.
  return answer([&] { return run(database, [&](CommitDatabase &c) { return Call(c, one, two); }); });
}

PyObject *tp_m_is_ancestor(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The order matters and the compiler cannot check it, since both parameters are CommitId: the
  // first is the possible ancestor, the second the descendant. Given the same existing commit
  // twice, the documented answer is True.
  return withTwoIds<[](CommitDatabase &c, const CommitId &a, const CommitId &b) {
    return c.isAncestor(a, b);
  }>(self, args, kwargs, "commit_id", "descendant_id");
}

PyObject *tp_m_is_mergeable(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The keyword order fixes the roles: parent_commit_id arrives as the first id and
  // merged_commit_id as the second, the same order merge_commit uses.
  return withTwoIds<[](CommitDatabase &c, const CommitId &a, const CommitId &b) {
    return c.isMergeable(a, b);
  }>(self, args, kwargs, "parent_commit_id", "merged_commit_id");
}

// A label and two commit ids: the new commit of Call.
template <auto Call>
PyObject *withLabel(PyObject *self, PyObject *args, PyObject *kwargs, const char *second) {
  // Only the last keyword differs between the three methods built on this helper. The label and
  // parent_commit_id come first in each, so positional calls have the same shape.
  const char *kws[] = {"label", "parent_commit_id", second, nullptr};
  const char *label = nullptr;
  PyObject *a = nullptr;
  PyObject *b = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O!", const_cast<Kwargs>(kws), &label,
                                   P_Tavik_ValueCommitId_Type, &a, P_Tavik_ValueCommitId_Type, &b)) {
    return nullptr;
  }
  // The label is borrowed from a Python str and is copied while the interpreter lock is held, as
  // the ids are below.
  std::string text(label);
  CommitId parent = P_TavikShared_Get<Tavik::ValueCommitId>(a)->value;
  CommitId target = P_TavikShared_Get<Tavik::ValueCommitId>(b)->value;
  Database database = held(self);
  return answer(
      [&] { return run(database, [&](CommitDatabase &c) { return Call(c, text, parent, target); }); });
}

PyObject *tp_m_disable_commit(PyObject *self, PyObject *args, PyObject *kwargs) {
  // disable_commit("undo", A, B) reaches the core as disableCommit("undo", A, B): A is the parent
  // of the new commit and B the commit that it disables. B itself stays in the graph, since the
  // change is recorded as a commit of its own.
  return withLabel<[](CommitDatabase &c, const std::string &l, const CommitId &p, const CommitId &t) {
    return c.disableCommit(l, p, t);
  }>(self, args, kwargs, "disabled_commit_id");
}

PyObject *tp_m_enable_commit(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The counterpart of disable_commit, with the same argument order; it too adds a commit instead
  // of removing the one that disabled the target.
  return withLabel<[](CommitDatabase &c, const std::string &l, const CommitId &p, const CommitId &t) {
    return c.enableCommit(l, p, t);
  }>(self, args, kwargs, "enabled_commit_id");
}

PyObject *tp_m_merge_commit(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The parent is the side being continued and the last id is the side merged into it, so swapping
  // them asks for a different commit.
  return withLabel<[](CommitDatabase &c, const std::string &l, const CommitId &p, const CommitId &t) {
    return c.mergeCommit(l, p, t);
  }>(self, args, kwargs, "merged_commit_id");
}

// The commit records what the mutable state holds when the call is made: a
// copy of its program is taken under the interpreter lock, so that the commit
// runs without it while other threads go on recording.
PyObject *tp_m_commit_mutations(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"label", "commit_mutable_state", nullptr};
  const char *label = nullptr;
  PyObject *state = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!", const_cast<Kwargs>(kws), &label,
                                   P_Tavik_CommitMutableState_Type, &state)) {
    return nullptr;
  }
  std::string text(label);
  Database database = held(self);
  return answer([&] {
    // The copying stands inside answer so that a C++ exception thrown by it becomes a Python error
    // too. The interpreter lock is still held at this point; only run releases it.
    const auto &recorded = P_TavikShared_Get<Tavik::CommitMutableState>(state);
    // The snapshot starts from the same commit state as the recorded one, so the copied mutations
    // apply to the base they were recorded against.
    auto snapshot = Tavik::CommitMutableState::make(recorded->commitState());
    // Opcodes are appended in recorded order, since a later one may depend on an earlier one. If
    // three are recorded when the copy is made and another thread adds a fourth while the commit
    // runs, the commit holds three and the fourth stays in the caller's state.
    for (const auto &opcode : recorded->mutations()->allOpcodes()) {
      snapshot->mutations()->append(opcode);
    }
    // The commit receives the snapshot, never the caller's object. That object is not emptied
    // here, so its mutations are still in it after a successful commit.
    return run(database, [&](CommitDatabase &c) { return c.commitMutations(text, snapshot); });
  });
}

PyObject *tp_m_reduce_heads(PyObject *self, PyObject *, PyObject *) {
  Database database = held(self);
  // The merges that lead to a single head all happen within this one run call, so no other
  // thread's call through the same mutex can add a head between two of them.
  return answer([&] { return run(database, [](CommitDatabase &c) { return c.reduceHeads(); }); });
}

PyObject *tp_m_reset_commits(PyObject *self, PyObject *, PyObject *) {
  Database database = held(self);
  // Acts on the facade already held, so this object and others sharing it stay usable afterwards,
  // but ids kept in Python may name commits that no longer exist.
  return answer([&] { run(database, [](CommitDatabase &c) { c.resetCommits(); }); });
}

// Body is pasted after "c." and so must include its parentheses, as in commitIds(); P_TAVIK_CDB_ID
// below adds the call itself and takes the bare name, as in commitHeader.
#define P_TAVIK_CDB_NOARGS(Name, Body, Doc)                                                                  \
  P_TAVIK_COMMITDB_NOARGS(                                                                                   \
      Name, CommitDatabase, [](CommitDatabase &c) { return c.Body; }, Doc)
// Shape chooses how the one argument is parsed. The lambda takes it as const auto &, so the same
// text serves a blob id, a set of blob ids and a commit id.
#define P_TAVIK_CDB_ID(Name, Shape, Body, Signature, Doc)                                                    \
  P_TAVIK_COMMITDB_ARGS(                                                                                     \
      Name, Shape, CommitDatabase, [](CommitDatabase &c, const auto &id) { return c.Body(id); }, Signature,  \
      Doc)
// Name, signature and text are joined at compile time, so all must be string literals. CPython
// recognizes a docstring that starts with the method's name and has a "--" line after the
// signature, and offers that part as __text_signature__; without the separator, help() would show
// it as plain text.
#define P_TAVIK_CDB_FN(Name, Function, Flags, Signature, Doc)                                                \
  { Name, P_TavikFunction(Function), Flags, Name Signature "\n--\n\n" Doc }

// Also a literal, so that it can be written directly after a Doc text and be joined to it by the
// compiler.
#define P_TAVIK_CDB_WARNING                                                                                  \
  "\n\nWARNING: It's not a feature!, it's a trick used during interactive\npresentation."

// The flags tell the interpreter how to call each function and must match its parameters: two with
// METH_NOARGS, three with METH_VARARGS | METH_KEYWORDS. The factories add METH_STATIC and
// therefore ignore their first parameter, which is no database. The array must outlive the type,
// which keeps pointing into it, and the null entry marks its end.
PyMethodDef tp_methods[] = {
    P_TAVIK_CDB_FN("create_in_memory", tp_m_create_in_memory, METH_NOARGS | METH_STATIC, "()",
                   "Create and return a new database in memory."),
    P_TAVIK_CDB_FN("create", tp_m_create, METH_VARARGS | METH_KEYWORDS | METH_STATIC,
                   "(file_path, *, documentation=None)", "Create and return a new database file."),
    P_TAVIK_CDB_FN("open", tp_m_open, METH_VARARGS | METH_KEYWORDS | METH_STATIC,
                   "(file_path, readonly=False)", "Open and return an existing database file."),
    P_TAVIK_CDB_FN("connect", tp_m_connect, METH_VARARGS | METH_KEYWORDS | METH_STATIC,
                   "(host, service='54321')", "Connect and return a remote database over TCP."),
    P_TAVIK_CDB_FN("connect_local", tp_m_connect_local, METH_VARARGS | METH_KEYWORDS | METH_STATIC,
                   "(socket_path)", "Connect and return a remote database over a local socket."),
    P_TAVIK_CDB_FN("is_compatible", tp_m_is_compatible, METH_VARARGS | METH_KEYWORDS | METH_STATIC,
                   "(file_path)", "Return True if the file is a commit database."),
    P_TAVIK_CDB_NOARGS("commit_databasing", commitDatabasing(), "Return the CommitDatabasing interface."),
    P_TAVIK_CDB_NOARGS("in_memory", inMemory(), "Return True if the database is in memory."),
    P_TAVIK_CDB_NOARGS("close", close(), "Close the database."),
    P_TAVIK_CDB_NOARGS("is_closed", isClosed(), "Return True if the database is closed."),
    P_TAVIK_CDB_NOARGS("path", path(), "Return the path of the database."),
    P_TAVIK_CDB_NOARGS("codec_name", codecName(), "Return the name of the codec."),
    P_TAVIK_CDB_NOARGS("uuid", uuid(), "Return the uuid of the database."),
    P_TAVIK_CDB_NOARGS("documentation", documentation(), "Return the documentation of the database."),
    P_TAVIK_CDB_NOARGS("stream_codec_instancing", streamCodecInstancing(),
                       "Return the StreamCodecInstancing used to encode commits."),
    P_TAVIK_CDB_NOARGS("definitions", definitions(), "Return the definitions."),
    P_TAVIK_CDB_FN("extend_definitions", P_TavikCommitDatabase::extendDefinitions<CommitDatabase>,
                   METH_VARARGS | METH_KEYWORDS, "($self, other)",
                   "Extend the definitions and return a DefinitionsExtendInfo."),
    P_TAVIK_CDB_NOARGS("definitions_hexdigest", definitionsHexDigest(),
                       "Return the hexdigest of the definitions."),
    P_TAVIK_CDB_NOARGS("blob_statistics", blobStatistics(), "Return the statistics for blobs."),
    P_TAVIK_CDB_NOARGS("blob_ids", blobIds(), "Return the set of blob_id."),
    P_TAVIK_CDB_ID("blob", withBlobId, blob, "($self, blob_id)", "Return a blob or None."),
    P_TAVIK_CDB_ID("blob_info", withBlobId, blobInfo, "($self, blob_id)", "Return the BlobInfo or None."),
    P_TAVIK_CDB_ID("blob_infos", withBlobIds, blobInfos, "($self, blob_ids)", "Return a list of BlobInfo."),
    P_TAVIK_CDB_FN("create_blob", tp_m_create_blob, METH_VARARGS | METH_KEYWORDS,
                   "($self, blob_layout, blob)", "Create the blob and return its blob_id."),
    {"create_blob_from_buffer", P_TavikFunction(tp_m_create_blob_from_buffer), METH_VARARGS | METH_KEYWORDS,
     "create_blob_buffer($self, buffer)\n--\n\n"
     "Compute and return the blob_id for a object implementing the buffer protocol."},
    P_TAVIK_CDB_FN("blob_stream_create", P_TavikCommitDatabase::blobStreamCreate<CommitDatabase>,
                   METH_VARARGS | METH_KEYWORDS, "($self, blob_layout, size)",
                   "Create and return a BlobStream."),
    P_TAVIK_CDB_FN("blob_stream_append", tp_m_blob_stream_append, METH_VARARGS | METH_KEYWORDS,
                   "($self, blob_stream, blob)", "Append the blob to the BlobStream."),
    P_TAVIK_CDB_FN("blob_stream_close", tp_m_blob_stream_close, METH_VARARGS | METH_KEYWORDS,
                   "($self, blob_stream)", "Close the BlobStream and return its blob_id."),
    P_TAVIK_CDB_FN("read_blob", tp_m_read_blob, METH_VARARGS | METH_KEYWORDS,
                   "($self, blob_id, size, offset)", "Return a blob of size bytes read at offset."),
    P_TAVIK_CDB_FN("blob_getting", tp_m_blob_getting, METH_NOARGS, "($self)",
                   "Return the BlobGetting interface."),
    P_TAVIK_CDB_NOARGS("commit_ids", commitIds(), "Return the set of commit_id."),
    P_TAVIK_CDB_NOARGS("head_commit_ids", headCommitIds(), "Return the set of head commit_id."),
    P_TAVIK_CDB_ID("children_commit_ids", withCommitId, childrenCommitIds, "($self, commit_id)",
                   "Return the set of children commit_id."),
    P_TAVIK_CDB_ID("nephew_commit_ids", withCommitId, nephewCommitIds, "($self, commit_id)",
                   "Return the set of nephew commit_id."),
    P_TAVIK_CDB_NOARGS("first_commit_id", firstCommitId(), "Return the first commit_id or None."),
    P_TAVIK_CDB_NOARGS("last_commit_id", lastCommitId(), "Return the last commit_id or None."),
    P_TAVIK_CDB_ID("forward", withCommitId, forward, "($self, commit_id)",
                   "Return the commit_id of the uniq head or fast_forward."),
    P_TAVIK_CDB_ID("fast_forward", withCommitId, fastForward, "($self, commit_id)",
                   "Return the commit_id of the most plausible head."),
    P_TAVIK_CDB_ID("commit_exists", withCommitId, commitExists, "($self, commit_id)",
                   "Return True if the commit exists."),
    P_TAVIK_CDB_ID("commit_header", withCommitId, commitHeader, "($self, commit_id)",
                   "Return the CommitHeader."),
    P_TAVIK_CDB_ID("commit", withCommitId, commit, "($self, commit_id)", "Return the Commit."),
    P_TAVIK_CDB_FN("is_ancestor", tp_m_is_ancestor, METH_VARARGS | METH_KEYWORDS,
                   "($self, commit_id, descendant_id)",
                   "Return True if commit_id is descendant_id or one of its ancestors."),
    P_TAVIK_CDB_FN("is_mergeable", tp_m_is_mergeable, METH_VARARGS | METH_KEYWORDS,
                   "($self, parent_commit_id, merged_commit_id)",
                   "Return True if the commits can be merged."),
    P_TAVIK_CDB_ID("enabled_by_commit_id", withCommitId, enabledByCommitId, "($self, commit_id)",
                   "Return a dict[ValueCommitId, bool]."),
    P_TAVIK_CDB_FN("disable_commit", tp_m_disable_commit, METH_VARARGS | METH_KEYWORDS,
                   "($self, label, parent_commit_id, disabled_commit_id)",
                   "Create a commit that disables a commit and return its commit_id."),
    P_TAVIK_CDB_FN("enable_commit", tp_m_enable_commit, METH_VARARGS | METH_KEYWORDS,
                   "($self, label, parent_commit_id, enabled_commit_id)",
                   "Create a commit that enables a commit and return its commit_id."),
    P_TAVIK_CDB_FN("merge_commit", tp_m_merge_commit, METH_VARARGS | METH_KEYWORDS,
                   "($self, label, parent_commit_id, merged_commit_id)",
                   "Create a commit that merges a commit and return its commit_id."),
    P_TAVIK_CDB_FN("commit_mutations", tp_m_commit_mutations, METH_VARARGS | METH_KEYWORDS,
                   "($self, label, commit_mutable_state)",
                   "Commit the mutations of the CommitMutableState and return the new commit_id."),
    P_TAVIK_CDB_FN("reduce_heads", tp_m_reduce_heads, METH_VARARGS | METH_KEYWORDS, "($self)",
                   "Reduce to a single head by iteratively merging heads, starting from the\n"
                   "last_commit_id and return the new commit_id or None."),
    P_TAVIK_CDB_ID("delete_commit", withCommitId, deleteCommit, "($self, commit_id)",
                   "Delete a commit." P_TAVIK_CDB_WARNING),
    P_TAVIK_CDB_FN("reset_commits", tp_m_reset_commits, METH_VARARGS | METH_KEYWORDS, "($self)",
                   "Remove all commits except the first one." P_TAVIK_CDB_WARNING),
    P_TAVIK_CDB_NOARGS("initial_state", initialState(), "Return the initial CommitState."),
    P_TAVIK_CDB_ID("state", withCommitId, state, "($self, commit_id)",
                   "Return the CommitState at the commit."),
    {nullptr, nullptr, 0, nullptr},
};

// The first line follows the same signature convention as the methods; CPython strips it from
// __doc__ and uses it for the constructor's signature.
const char tp_doc[] = "CommitDatabase(commit_databasing)\n--\n\n"
                      "A Commit database keeps the history of mutations in a DAG of commit.\n\n"
                      "Use the static factory method create_in_memory(), create(...),\n"
                      "open(...), connect(...) or connect_local(...).";

// There is no Py_tp_init slot: an object is complete when tp_new returns, so no method can meet
// one without a facade. The dealloc slot must be instantiated for the same core type as the size
// in the spec below, because it destroys the shared pointer stored in the object.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<CommitDatabase>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size covers the Python header and the shared pointer, with no variable part.
// Py_TPFLAGS_BASETYPE is not among the flags, so Python code cannot derive from this type. The
// part of the name before the dot becomes the type's __module__.
PyType_Spec t_spec = {"kqtavik.CommitDatabase", sizeof(P_TavikShared<CommitDatabase>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_CommitDatabase

#undef P_TAVIK_CDB_NOARGS
#undef P_TAVIK_CDB_ID
#undef P_TAVIK_CDB_FN
#undef P_TAVIK_CDB_WARNING

// Must run while the module is being set up, before a wrapper of this type is created or checked,
// since both rely on P_Tavik_CommitDatabase_Type, whose address is passed here to be filled in.
bool P_Tavik_CommitDatabase_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitDatabase::t_spec, &P_Tavik_CommitDatabase_Type);
}
