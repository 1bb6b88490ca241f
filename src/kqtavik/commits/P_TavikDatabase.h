#pragma once

// The document-database types (Database, Databasing, DatabaseSQLite,
// DatabaseRemote): their entry points for other wrappers, and the methods
// that the facade and the backend interface share, written once over the
// core class Store (Tavik::Database or Tavik::Databasing), whose operations
// of these names take and answer the same things.
//
// A remote backend is always held as unlocked() gives it: its calls wait on
// the network, so they run with the interpreter lock released, one at a time.

#include "P_TavikBlob.h"
#include "P_TavikCommit.h"
#include "P_TavikCommitDatabase.h"
#include "P_TavikWrapper.h"

#include "Tavik_Attachment.h"
#include "Tavik_Database.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"

#include <Python.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tavik {
class Database;
class Databasing;
class DatabaseRemote;
class DatabaseSQLite;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(Database, Tavik::Database)
P_TAVIK_DECLARE_SHARED(Databasing, Tavik::Databasing)
P_TAVIK_DECLARE_SHARED(DatabaseSQLite, Tavik::DatabaseSQLite)
// Its objects hold the remote backend as unlocked() gives it.
extern PyTypeObject *P_Tavik_DatabaseRemote_Type;
PyObject *P_Tavik_DatabaseRemote_New(std::shared_ptr<Tavik::DatabaseRemote> object);
int P_Tavik_DatabaseRemote_Check(PyObject *object);

namespace P_TavikDatabase {

using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// A remote backend as every wrapper holds it: each call without the
// interpreter lock, under a mutex of the connection.
std::shared_ptr<Tavik::Databasing> unlocked(std::shared_ptr<Tavik::DatabaseRemote> remote);

// The statics that reach a server, shared by kqtavik.DatabaseRemote and
// kqtavik.Database: the names it offers ("host, service='54322'" and
// "socket_path") as a new list of str, and the unlocked backend of one of
// them ("database, host, service='54322'" and "database, socket_path"; these
// two throw P_TavikPythonError when the arguments do not parse). The
// interpreter lock is released while they wait for the server.
PyObject *databases(PyObject *, PyObject *args, PyObject *kwargs);
PyObject *databasesLocal(PyObject *, PyObject *args, PyObject *kwargs);
std::shared_ptr<Tavik::Databasing> connect(PyObject *args, PyObject *kwargs);
std::shared_ptr<Tavik::Databasing> connectLocal(PyObject *args, PyObject *kwargs);

// The optional "mode" of begin_transaction: false with TypeError (not a str)
// or ValueError "mode must be 'Deferred', 'Immediate' or 'Exclusive'".
bool parseTransactionMode(PyObject *args, PyObject *kwargs, Tavik::DatabaseTransactionMode &mode);

// The one kqtavik.ValueBlobId argument "blob_id".
bool parseBlobId(PyObject *args, PyObject *kwargs, Tavik::BlobId &id);

// A new Python list of kqtavik.BlobInfo, in order.
PyObject *wrapBlobInfos(const std::vector<std::shared_ptr<Tavik::BlobInfo>> &infos);

template <class Store> Store &held(PyObject *self) { return *P_TavikShared_Get<Store>(self); }

template <class Store> PyObject *beginTransaction(PyObject *self, PyObject *args, PyObject *kwargs) {
  Tavik::DatabaseTransactionMode mode = Tavik::DatabaseTransactionMode::Deferred;
  if (!parseTransactionMode(args, kwargs, mode)) {
    return nullptr;
  }
  return guard([&] {
    held<Store>(self).beginTransaction(mode);
    Py_RETURN_NONE;
  });
}

// extend_definitions, whose one argument is named keyword.
template <class Store>
PyObject *extendDefinitions(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword) {
  const char *kws[] = {keyword, nullptr};
  PyObject *other = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &other)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_DefinitionsExtendInfo_New(
        held<Store>(self).extendDefinitions(P_TavikShared_Get<const Tavik::Definitions>(other)));
  });
}

template <class Store> PyObject *blobInfo(PyObject *self, PyObject *args, PyObject *kwargs) {
  Tavik::BlobId id;
  if (!parseBlobId(args, kwargs, id)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto info = held<Store>(self).blobInfo(id);
    if (!info) {
      Py_RETURN_NONE;
    }
    return P_Tavik_BlobInfo_New(std::move(info));
  });
}

template <class Store> PyObject *blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  Tavik::BlobId id;
  if (!parseBlobId(args, kwargs, id)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto blob = held<Store>(self).blob(id);
    if (!blob) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapBlob(*blob);
  });
}

template <class Store> PyObject *blobInfos(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_ids", nullptr};
  PyObject *ids = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &ids)) {
    return nullptr;
  }
  return guard(
      [&] { return wrapBlobInfos(held<Store>(self).blobInfos(P_TavikWrapper::checkSetOfBlobId(ids))); });
}

template <class Store> PyObject *delBlob(PyObject *self, PyObject *args, PyObject *kwargs) {
  Tavik::BlobId id;
  if (!parseBlobId(args, kwargs, id)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapBool(held<Store>(self).delBlob(id)); });
}

template <class Store> PyObject *createBlob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "blob", nullptr};
  PyObject *layout = nullptr;
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  return guard([&] {
    const auto value = P_TavikShared_Get<Tavik::ValueBlob>(blob);
    return P_TavikWrapper::wrapBlobId(
        held<Store>(self).createBlob(P_TavikBlob::layoutOf(layout), value->value));
  });
}

// read_blob: exactly size bytes. The range is checked against the stored
// blob's size before a buffer of size bytes is allocated; a blob the store
// does not know is read with no buffer, so that the store raises its own error.
template <class Store> PyObject *readBlob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_id", "size", "offset", nullptr};
  PyObject *id = nullptr;
  unsigned long long size = 0;
  unsigned long long offset = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&O&", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &id, P_TavikUInt64_Argument, &size, P_TavikUInt64_Argument, &offset)) {
    return nullptr;
  }
  return guard([&] {
    const Tavik::BlobId blobId = P_TavikShared_Get<Tavik::ValueBlobId>(id)->value;
    auto &store = held<Store>(self);
    const auto info = store.blobInfo(blobId);
    P_TavikCommitDatabase::checkRange(info.get(), Tavik::Database::Component, blobId, size, offset);
    Tavik::Blob blob;
    if (info == nullptr || size == 0) {
      store.readBlob(blobId, nullptr, 0, offset);
      if (size != 0) {
        P_TavikCommitDatabase::throwMissingRange(Tavik::Database::Component, blobId, offset);
      }
      return P_TavikWrapper::wrapBlob(blob);
    }
    blob.resize(static_cast<size_t>(size));
    store.readBlob(blobId, blob.data(), size, offset);
    return P_TavikWrapper::wrapBlob(blob);
  });
}

// set: the value converted against the attachment's document type first; a
// value that does not convert reaches no store.
template <class Store> PyObject *set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", "key", "value", nullptr};
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment, P_Tavik_ValueKey_Type, &key, &value)) {
    return nullptr;
  }
  return guard([&] {
    const auto core = P_TavikCommit::heldAttachment(attachment);
    auto document = P_TavikWrapper::checkValue(value, core->documentType);
    // The store holds what it took in as a commit state does: a blob that a
    // writable view reaches goes in as a copy, and what it holds never changes.
    if (auto own = P_TavikCommit::takeIn(document)) {
      document = std::move(own);
    }
    return P_TavikWrapper::wrapBool(held<Store>(self).set(core, P_TavikCommit::heldKey(key), document));
  });
}

template <class Store> PyObject *del(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!P_TavikCommit::parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapBool(
        held<Store>(self).del(P_TavikCommit::heldAttachment(attachment), P_TavikCommit::heldKey(key)));
  });
}

// The static factories of a local database class Core (Tavik::Database or
// Tavik::DatabaseSQLite), each result wrapped by New.
template <class Core, PyObject *(*New)(std::shared_ptr<Core>)> struct Factories {
  static PyObject *isCompatible(PyObject *, PyObject *args, PyObject *kwargs) {
    static const char *kws[] = {"file_path", nullptr};
    const char *path = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
      return nullptr;
    }
    return guard([&] { return P_TavikWrapper::wrapBool(Core::isCompatible(path)); });
  }

  static PyObject *createInMemory(PyObject *, PyObject *) {
    return guard([&] { return New(Core::createInMemory()); });
  }

  // documentation: keyword-only, the empty text when left out.
  static PyObject *create(PyObject *, PyObject *args, PyObject *kwargs) {
    static const char *kws[] = {"file_path", "documentation", nullptr};
    const char *path = nullptr;
    const char *documentation = "";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$s", const_cast<Kwargs>(kws), &path, &documentation)) {
      return nullptr;
    }
    return guard([&] { return New(Core::create(path, documentation)); });
  }

  // readonly: the truth value of any object.
  static PyObject *open(PyObject *, PyObject *args, PyObject *kwargs) {
    static const char *kws[] = {"file_path", "readonly", nullptr};
    const char *path = nullptr;
    int readonly = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|p", const_cast<Kwargs>(kws), &path, &readonly)) {
      return nullptr;
    }
    return guard([&] { return New(Core::open(path, readonly != 0)); });
  }
};

} // namespace P_TavikDatabase

// A method of Store with arguments, from the shared templates above.
#define P_TAVIK_DATABASE_METHOD(Name, Store, Template, Doc)                                                  \
  { Name, P_TavikDatabase::function(P_TavikDatabase::Template<Store>), METH_VARARGS | METH_KEYWORDS, Doc }
