// kqtavik.CommitDatabasing: the backend under a commit database, driven
// directly: transactions, metadata, blobs, commit records and sync data.

#include "P_TavikBlob.h"
#include "P_TavikCommit.h"
#include "P_TavikCommitDatabase.h"
#include "P_TavikRegistry.h"
#include "P_TavikWrapper.h"

#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ValueBlob.h"

#include <cstring>

// Gives Python direct access to the commit backend interface. A method parses its arguments, takes
// C++ values or shared pointers out of the Python wrappers, and passes a lambda to run, which
// calls the backend; answer encloses this and produces the Python result. Simple calls are
// generated by the macros above the method table, and the hand-written functions cover those with
// several arguments or special checks. Streams have an order: blob_stream_create gives the
// stream_id that the writes use, and blob_stream_close or blob_stream_delete ends the stream.
P_TAVIK_DEFINE_SHARED(CommitDatabasing, Tavik::CommitDatabasing)

namespace P_Tavik_CommitDatabasing {

using P_TavikCommitDatabase::answer;
using P_TavikCommitDatabase::run;
using P_TavikRegistry::Kwargs;
using Tavik::CommitDatabasing;

using Backend = std::shared_ptr<CommitDatabasing>;

// Returns a reference into the wrapper. The hand-written methods copy it into a local Backend, so
// that the call has an owner of its own while it runs.
const Backend &held(PyObject *self) { return P_TavikShared_Get<CommitDatabasing>(self); }

// The component named by the range check of read_blob.
const std::string Component = "Tavik.CommitDatabasing";

PyObject *tp_m_begin_transaction(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"mode", nullptr};
  // Stays in place when the argument is left out, since the parser writes only to the variables of
  // arguments it was given.
  const char *mode = "Deferred";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", const_cast<Kwargs>(kws), &mode)) {
    return nullptr;
  }
  // Left unset on purpose: each branch below either assigns it or returns, so it has a value by
  // the time the lambda reads it.
  Tavik::DatabaseTransactionMode transactionMode;
  // The comparison is exact and case-sensitive: "Immediate" is accepted, while "immediate" falls
  // through to the ValueError.
  if (std::strcmp(mode, "Deferred") == 0) {
    transactionMode = Tavik::DatabaseTransactionMode::Deferred;
  } else if (std::strcmp(mode, "Immediate") == 0) {
    transactionMode = Tavik::DatabaseTransactionMode::Immediate;
  } else if (std::strcmp(mode, "Exclusive") == 0) {
    transactionMode = Tavik::DatabaseTransactionMode::Exclusive;
  } else {
    PyErr_SetString(PyExc_ValueError, "mode must be 'Deferred', 'Immediate' or 'Exclusive'");
    return nullptr;
  }
  Backend backend = held(self);
  // Two lambdas are nested here: the inner one is the backend call alone, the outer one is what
  // answer evaluates. The outer lambda has no return, so no backend value reaches Python, unlike
  // in create_blob below.
  return answer([&] { run(backend, [&](CommitDatabasing &c) { c.beginTransaction(transactionMode); }); });
}

PyObject *tp_m_create_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_id", "blob_layout", "blob", nullptr};
  PyObject *id = nullptr;
  PyObject *layout = nullptr;
  PyObject *blob = nullptr;
  // O! checks the type of each argument before the P_Tavik..._Get calls below read it as that
  // wrapper. The three pointers are borrowed references, so there is nothing to release on either
  // path.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &id, P_Tavik_BlobLayout_Type, &layout, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  // The id and layout are copied and the blob's shared_ptr is taken before run, so that the
  // backend lambda works on C++ objects only and doesn't touch a Python object.
  Tavik::BlobId blobId = P_TavikShared_Get<Tavik::ValueBlobId>(id)->value;
  Tavik::BlobLayout blobLayout = P_TavikCopy_Get<Tavik::BlobLayout>(layout);
  std::shared_ptr<Tavik::ValueBlob> bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
  Backend backend = held(self);
  return answer([&] {
    // Both returns are needed: the inner one carries the backend's result out of run, the outer
    // one hands it to answer. Without the outer one the result would be dropped.
    return run(backend, [&](CommitDatabasing &c) { return c.createBlob(blobId, blobLayout, bytes->value); });
  });
}

// An id of IdValue, a blob and an offset: blob_stream_write and write_blob.
template <class IdValue, auto Call>
PyObject *withBytesAt(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword,
                      PyTypeObject *type) {
  // Not static, as the tables in the other methods are, because it holds a parameter; a static
  // array would keep the keyword of the first call.
  const char *kws[] = {keyword, "blob", "offset", nullptr};
  PyObject *id = nullptr;
  PyObject *blob = nullptr;
  unsigned long long offset = 0;
  // The type checked here and the IdValue read below must name the same class. The compiler can't
  // verify this, so a new caller has to pass a matching pair.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O&", const_cast<Kwargs>(kws), type, &id,
                                   P_Tavik_ValueBlob_Type, &blob, P_TavikUInt64_Argument, &offset)) {
    return nullptr;
  }
  // These shared pointers keep the id and the bytes alive until the call ends, because Call gets a
  // reference to the one and a raw data pointer into the other.
  std::shared_ptr<IdValue> idValue = P_TavikShared_Get<IdValue>(id);
  std::shared_ptr<Tavik::ValueBlob> bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
  Backend backend = held(self);
  return answer([&] {
    run(backend, [&](CommitDatabasing &c) {
      // The length is that of the whole blob, so a part can't be selected here: a blob of 5 bytes
      // with offset 10 is passed as size 5 and offset 10, which addresses bytes 10 to 14 of the
      // target.
      Call(c, idValue->value, bytes->value.data(), static_cast<uint64_t>(bytes->value.size()), offset);
    });
  });
}

PyObject *tp_m_blob_stream_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The lambda is a template argument, which works because it captures nothing. It picks the
  // backend method, and the ValueUUId type makes this the variant that addresses an open stream.
  return withBytesAt<Tavik::ValueUUId, [](CommitDatabasing &c, const Tavik::UUId &id, const uint8_t *data,
                                          uint64_t size, uint64_t offset) {
    c.blobStreamWrite(id, data, size, offset);
  }>(self, args, kwargs, "stream_id", P_Tavik_ValueUUId_Type);
}

PyObject *tp_m_write_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Same path as blob_stream_write, but the target is a blob addressed by its BlobId, not a
  // stream.
  return withBytesAt<Tavik::ValueBlobId, [](CommitDatabasing &c, const Tavik::BlobId &id, const uint8_t *data,
                                            uint64_t size, uint64_t offset) {
    c.writeBlob(id, data, size, offset);
  }>(self, args, kwargs, "blob_id", P_Tavik_ValueBlobId_Type);
}

// The blob id is first given here, not when the stream is created or written, so a caller can
// write the content before it knows the id. Both arguments are ids of different types, and O!
// refuses them in swapped order.
PyObject *tp_m_blob_stream_close(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_id", "blob_id", nullptr};
  PyObject *stream = nullptr;
  PyObject *id = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &stream, P_Tavik_ValueBlobId_Type, &id)) {
    return nullptr;
  }
  Tavik::UUId streamId = P_TavikShared_Get<Tavik::ValueUUId>(stream)->value;
  Tavik::BlobId blobId = P_TavikShared_Get<Tavik::ValueBlobId>(id)->value;
  Backend backend = held(self);
  return answer([&] { run(backend, [&](CommitDatabasing &c) { c.blobStreamClose(streamId, blobId); }); });
}

PyObject *tp_m_blob_stream_delete(PyObject *self, PyObject *args, PyObject *kwargs) {
  std::shared_ptr<Tavik::ValueUUId> stream;
  // parseId fills the shared pointer, which the lambda below then reads through; being a local, it
  // holds the id until run has returned.
  if (!P_TavikCommitDatabase::parseId(args, kwargs, "stream_id", P_Tavik_ValueUUId_Type, stream)) {
    return nullptr;
  }
  Backend backend = held(self);
  return answer([&] { run(backend, [&](CommitDatabasing &c) { c.blobStreamDelete(stream->value); }); });
}

PyObject *tp_m_create_zero_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_id", "blob_layout", "size", nullptr};
  PyObject *id = nullptr;
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  // O& takes a converter function and the address it writes to, so size has to remain the unsigned
  // 64-bit variable that P_TavikUInt64_Argument expects.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O&", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &id, P_Tavik_BlobLayout_Type, &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  Tavik::BlobId blobId = P_TavikShared_Get<Tavik::ValueBlobId>(id)->value;
  Tavik::BlobLayout blobLayout = P_TavikCopy_Get<Tavik::BlobLayout>(layout);
  Backend backend = held(self);
  return answer([&] {
    // Takes a length in place of bytes. The content is supplied afterwards with write_blob, and
    // freeze_blob ends that phase.
    return run(backend, [&](CommitDatabasing &c) { return c.createZeroBlob(blobId, blobLayout, size); });
  });
}

PyObject *tp_m_read_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The work is done by the shared template; this method supplies just the interface class and the
  // component name.
  return P_TavikCommitDatabase::readBlob<CommitDatabasing>(self, args, kwargs, Component);
}

// Every item is checked before the backend sees any of them.
PyObject *tp_m_create_blobs(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_datas", nullptr};
  PyObject *sequence = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &sequence)) {
    return nullptr;
  }
  // Sets and generators are refused here because they can't be indexed. A str does pass, and fails
  // in the loop instead: "abc" is reported as a str at index 0.
  if (!PySequence_Check(sequence)) {
    PyErr_SetString(PyExc_TypeError, "blob_datas is not a seq");
    return nullptr;
  }
  std::vector<std::shared_ptr<Tavik::BlobData>> datas;
  Py_ssize_t size = PySequence_Size(sequence);
  // A negative size means that the object's own length method failed; its exception is already set
  // and is passed on unchanged.
  if (size < 0) {
    return nullptr;
  }
  for (Py_ssize_t i = 0; i < size; ++i) {
    // PySequence_GetItem returns a new reference, so the item is held by an owner that releases it
    // on each turn and on the early returns. The call can fail even below size, since a sequence
    // class may run Python code of its own.
    P_TavikSRef item(PySequence_GetItem(sequence, i));
    if (!item) {
      return nullptr;
    }
    if (!P_Tavik_BlobData_Check(item.get())) {
      // Stops at the first wrong element: [data, 3] with a valid data gives "element at index 1
      // must be a BlobData, not int", and no blob is created. The index is cast because %ld
      // expects a long.
      PyErr_Format(PyExc_TypeError, "element at index %ld must be a BlobData, not %s", static_cast<long>(i),
                   Py_TYPE(item.get())->tp_name);
      return nullptr;
    }
    // Storing the shared_ptr keeps the data alive after the Python item is released at the end of
    // this turn.
    datas.push_back(P_TavikShared_Get<Tavik::BlobData>(item.get()));
  }
  Backend backend = held(self);
  // The whole list goes to the backend in a single run and not one call for each item. An empty
  // sequence gets here too and is passed as an empty list.
  return answer([&] { return run(backend, [&](CommitDatabasing &c) { return c.createBlobs(datas); }); });
}

PyObject *tp_m_create_commit_data(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_data", nullptr};
  PyObject *data = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitData_Type,
                                   &data)) {
    return nullptr;
  }
  // Shares the record with the Python object instead of copying it, so the backend receives the
  // same CommitData.
  std::shared_ptr<Tavik::CommitData> record = P_TavikShared_Get<Tavik::CommitData>(data);
  Backend backend = held(self);
  return answer(
      [&] { return run(backend, [&](CommitDatabasing &c) { return c.createCommitData(record); }); });
}

// Every commit when the argument is left out; an explicit None is converted
// like any other object, and refused.
PyObject *tp_m_commit_datas(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_ids", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  Backend backend = held(self);
  // The conversion of the ids is placed inside answer so that an exception it throws is handled
  // like one from the backend, and before run because it reads Python objects.
  return answer([&] {
    // A null pointer means that the argument was left out. An empty collection is a different
    // case: it goes on to the overload that takes ids, with an empty set. Both returns must have
    // the same type, or the lambda's return type can't be deduced.
    if (object == nullptr) {
      return run(backend, [](CommitDatabasing &c) { return c.commitDatas(); });
    }
    // The std::set holds an id once, so duplicates in the argument collapse before the backend
    // sees them.
    std::set<Tavik::CommitId> ids = P_TavikWrapper::checkSetOfCommitId(object);
    return run(backend, [&](CommitDatabasing &c) { return c.commitDatas(ids); });
  });
}

// Body is pasted after "c." and brings its own parentheses: path() becomes return c.path(). A
// method that returns void fits as well, since C++ lets a void call be returned.
#define P_TAVIK_CDBI_NOARGS(Name, Body, Doc)                                                                 \
  P_TAVIK_COMMITDB_NOARGS(                                                                                   \
      Name, CommitDatabasing, [](CommitDatabasing &c) { return c.Body; }, Doc)
// Here Body is a bare method name, because the macro adds (id) itself. Shape decides what is
// parsed, and the const auto parameter lets the same lambda take one id or a set: blobInfo goes
// with withBlobId, blobInfos with withBlobIds.
#define P_TAVIK_CDBI_ID(Name, Shape, Body, Signature, Doc)                                                   \
  P_TAVIK_COMMITDB_ARGS(                                                                                     \
      Name, Shape, CommitDatabasing, [](CommitDatabasing &c, const auto &id) { return c.Body(id); },         \
      Signature, Doc)
// Name, Signature and Doc are joined as adjacent string literals, so they can't be variables.
// Function must contain no bare comma: a template with two arguments would be split by the
// preprocessor.
#define P_TAVIK_CDBI_FN(Name, Function, Signature, Doc)                                                      \
  { Name, P_TavikFunction(Function), METH_VARARGS | METH_KEYWORDS, Name Signature "\n--\n\n" Doc }
// Has no separator of its own: it is written directly after a docstring literal and becomes part
// of it, hence the leading blank line.
#define P_TAVIK_CDBI_WARNING                                                                                 \
  "\n\nWARNING: It's not a feature!, it's a trick used during interactive\npresentation."

// Python names and backend methods are paired by hand, so a new row needs the shape that fits the
// parameter of its backend method. The null entry has to stay last, as CPython reads rows until it
// meets it.
PyMethodDef tp_methods[] = {
    P_TAVIK_CDBI_NOARGS("close", close(), "Close the connection."),
    P_TAVIK_CDBI_NOARGS("is_closed", isClosed(), "Return True if the connection is closed."),
    P_TAVIK_CDBI_FN("begin_transaction", tp_m_begin_transaction, "($self, mode='Deferred')",
                    "Begin a transaction."),
    P_TAVIK_CDBI_NOARGS("commit", commit(), "Commit the transaction."),
    P_TAVIK_CDBI_NOARGS("rollback", rollback(), "Rollback the transaction."),
    P_TAVIK_CDBI_NOARGS("in_transaction", inTransaction(), "Return True if a transaction is in progress."),
    P_TAVIK_CDBI_NOARGS("data_version", dataVersion(), "Return the data version."),
    P_TAVIK_CDBI_NOARGS("path", path(), "Return the path."),
    P_TAVIK_CDBI_NOARGS("codec_name", codecName(), "Return the name of the codec."),
    P_TAVIK_CDBI_NOARGS("uuid", uuid(), "Return the uuid."),
    P_TAVIK_CDBI_NOARGS("documentation", documentation(), "Return the documentation."),
    P_TAVIK_CDBI_NOARGS("definitions", definitions(), "Return the definitions."),
    P_TAVIK_CDBI_NOARGS("definitions_hexdigest", definitionsHexDigest(),
                        "Return the hexdigest of the definitions."),
    P_TAVIK_CDBI_FN("extend_definitions", P_TavikCommitDatabase::extendDefinitions<CommitDatabasing>,
                    "($self, other)", "Return the DefinitionsExtendInfo of the extension."),
    P_TAVIK_CDBI_NOARGS("blob_statistics", blobStatistics(), "Return the BlobStatistics."),
    P_TAVIK_CDBI_NOARGS("blob_ids", blobIds(), "Return the set of blob_id."),
    P_TAVIK_CDBI_ID("blob_info", withBlobId, blobInfo, "($self, blob_id)", "Return the BlobInfo or None."),
    P_TAVIK_CDBI_ID("blob_infos", withBlobIds, blobInfos, "($self, blob_ids)", "Return a list of BlobInfo."),
    P_TAVIK_CDBI_ID("blob", withBlobId, blob, "($self, blob_id)", "Return a blob or None."),
    P_TAVIK_CDBI_FN("create_blob", tp_m_create_blob, "($self, blob_id, blob_layout, blob)",
                    "Return True if the blob was created."),
    P_TAVIK_CDBI_FN("blob_stream_create", P_TavikCommitDatabase::blobStreamCreate<CommitDatabasing>,
                    "($self, blob_layout, size)", "Return the stream_id of a new stream."),
    P_TAVIK_CDBI_FN("blob_stream_write", tp_m_blob_stream_write, "($self, stream_id, blob, offset)",
                    "Write the blob in the stream at offset."),
    P_TAVIK_CDBI_FN("blob_stream_close", tp_m_blob_stream_close, "($self, stream_id, blob_id)",
                    "Close the stream as the blob."),
    P_TAVIK_CDBI_FN("blob_stream_delete", tp_m_blob_stream_delete, "($self, stream_id)",
                    "Delete the stream."),
    P_TAVIK_CDBI_FN("create_zero_blob", tp_m_create_zero_blob, "($self, blob_id, blob_layout, size)",
                    "Return True if the zero-filled blob was created."),
    P_TAVIK_CDBI_FN("write_blob", tp_m_write_blob, "($self, blob_id, blob, offset)",
                    "Write the blob in the blob at offset."),
    P_TAVIK_CDBI_ID("freeze_blob", withBlobId, freezeBlob, "($self, blob_id)",
                    "Return True if the blob was frozen."),
    P_TAVIK_CDBI_FN("read_blob", tp_m_read_blob, "($self, blob_id, size, offset)",
                    "Return a blob of size bytes read at offset."),
    P_TAVIK_CDBI_ID("unknown_blob_ids", withBlobIds, unknownBlobIds, "($self, blob_ids)",
                    "Return a set of blob_id for all unknown blobId found in blob_ids."),
    P_TAVIK_CDBI_ID("blob_datas", withBlobIds, blobDatas, "($self, blob_ids)", "Return a list of BlobData."),
    P_TAVIK_CDBI_FN("create_blobs", tp_m_create_blobs, "($self, blob_datas)",
                    "Return the set of blob_id of the created blobs."),
    P_TAVIK_CDBI_NOARGS("commit_ids", commitIds(), "Return the set of commit_id."),
    P_TAVIK_CDBI_NOARGS("head_commit_ids", headCommitIds(), "Return the set of head commit_id."),
    P_TAVIK_CDBI_ID("children_commit_ids", withCommitId, childrenCommitIds, "($self, commit_id)",
                    "Return the set of children commit_id."),
    P_TAVIK_CDBI_ID("nephew_commit_ids", withCommitId, nephewCommitIds, "($self, commit_id)",
                    "Return the set of nephew commit_id."),
    P_TAVIK_CDBI_NOARGS("first_commit_id", firstCommitId(), "Return the first commit_id or None."),
    P_TAVIK_CDBI_NOARGS("last_commit_id", lastCommitId(), "Return the last commit_id or None."),
    P_TAVIK_CDBI_ID("commit_exists", withCommitId, commitExists, "($self, commit_id)",
                    "Return True if the commit exists."),
    P_TAVIK_CDBI_ID("commit_header", withCommitId, commitHeader, "($self, commit_id)",
                    "Return the CommitHeader or None."),
    P_TAVIK_CDBI_FN("create_commit_data", tp_m_create_commit_data, "($self, commit_data)",
                    "Create a commit if not present or return False."),
    P_TAVIK_CDBI_ID("commit_data", withCommitId, commitData, "($self, commit_id)",
                    "Return the CommitData or None."),
    P_TAVIK_CDBI_FN("commit_datas", tp_m_commit_datas, "($self, commit_ids=None)",
                    "Return a list of CommitData."),
    P_TAVIK_CDBI_ID("delete_commit", withCommitId, deleteCommit, "($self, commit_id)",
                    "Delete a commit." P_TAVIK_CDBI_WARNING),
    P_TAVIK_CDBI_NOARGS("reset_commits", resetCommits(),
                        "Remove all commits except the first one." P_TAVIK_CDBI_WARNING),
    P_TAVIK_CDBI_ID("sync_data", withCommitIds, syncData, "($self, commit_ids)",
                    "Return the CommitSyncData."),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_CDBI_NOARGS
#undef P_TAVIK_CDBI_ID
#undef P_TAVIK_CDBI_FN
#undef P_TAVIK_CDBI_WARNING

const char tp_doc[] = "An interface used to abstract the implementation of the persistence layer for a\n"
                      "Commit database. This is a low-level interface (a driver) and requires a deep\n"
                      "understanding of Commit to be used correctly.\n\nNote: Not directly instantiable.\n";

// Built from the docstring and the method table, so it stands below both. It has static storage
// because its spec is handed out by address when the type is added.
P_TavikCommit::RecordType<CommitDatabasing> t_type("kqtavik.CommitDatabasing", tp_doc, tp_methods);

} // namespace P_Tavik_CommitDatabasing

// Defined outside the namespace so that module setup can call it by its global name. It passes the
// address of the type pointer for P_TavikType_Add to fill, and returns that call's result for the
// caller to check.
bool P_Tavik_CommitDatabasing_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitDatabasing::t_type.spec, &P_Tavik_CommitDatabasing_Type);
}
