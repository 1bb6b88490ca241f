// kqtavik.Database: the document database, over a SQLite file, an in-memory
// database or a server, made by its static methods. Each instance method
// makes one call of the facade; attachment_getting() and blob_getting() hand
// the facade out through its reading interfaces, databasing() its backend.

#include "P_TavikDatabase.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Database.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"

// Gives Python the document database: static factories create, open or connect one, and instance
// methods pass their arguments on to the C++ facade it holds. Most entries of the method table are
// generated by macros or call templates shared with other code, and functions are written out
// where arguments need handling of their own, chiefly for blobs. A streamed blob follows a fixed
// order of create, append and close, and its id is known only at the close. Python cannot
// instantiate the type directly, so the factories are the way in.
P_TAVIK_DEFINE_SHARED(Database, Tavik::Database)

namespace P_Tavik_Database {

using P_TavikDatabase::function;
using P_TavikDatabase::guard;
using P_TavikDatabase::Kwargs;
using Tavik::Database;

// Returns a reference that lives no longer than self, which the caller of a method keeps alive
// during the call. In the accessor entries of the table below, held is instead a shared pointer
// supplied by the macro, which is why they use the arrow.
Database &held(PyObject *self) { return P_TavikDatabase::held<Database>(self); }

using Factories = P_TavikDatabase::Factories<Database, P_Tavik_Database_New>;

// A facade over the backend of a connect.
template <std::shared_ptr<Tavik::Databasing> (*Connect)(PyObject *, PyObject *)>
PyObject *m_connect(PyObject *, PyObject *args, PyObject *kwargs) {
  // Connect is a template argument, so every way of connecting becomes a plain function that fits
  // a PyMethodDef. It receives the raw arguments and runs inside guard, as does the creation of
  // the facade, so a C++ exception from either one is handled there.
  return guard([&] { return P_Tavik_Database_New(Database::make(Connect(args, kwargs))); });
}

PyObject *tp_m_extend_definitions(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The last argument is the keyword under which Python callers pass the value, and has to match
  // the signature in the method table.
  return P_TavikDatabase::extendDefinitions<Database>(self, args, kwargs, "definitions");
}

// Streams the buffer as one blob of unsigned bytes. Every core error is a
// kqtavik.TavikError here, whatever its code.
PyObject *tp_m_create_blob_from_buffer(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"buffer", nullptr};
  Py_buffer buffer;
  // "y*" takes bytes-like objects and refuses str. Once it succeeds, the buffer is locked for its
  // exporter, so each path from here on must release it exactly once; if it fails, there is
  // nothing to release.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*", const_cast<Kwargs>(kws), &buffer)) {
    return nullptr;
  }
  if (buffer.ndim > 1) {
    // The message is formatted before the release because it reads ndim and len from the buffer.
    PyErr_Format(PyExc_ValueError, "require a contiguous buffer, got (ndim=%d, len=%zd)", buffer.ndim,
                 buffer.len);
    PyBuffer_Release(&buffer);
    return nullptr;
  }
  // Stays null unless the stream is closed successfully, which together with the exception set
  // below tells CPython that the call failed.
  PyObject *result = nullptr;
  try {
    Database &database = held(self);
    // buffer.len counts bytes, not items: an array of three 8-byte doubles gives 24. With a layout
    // of single unsigned bytes that is also the number of elements, so the blob keeps the raw
    // bytes but not the item type of the source.
    const auto size = static_cast<uint64_t>(buffer.len);
    // The stream is opened for the full size and filled by a single append, so the size announced
    // and the size delivered are the same number. The id comes from the close, which therefore has
    // to be last.
    auto stream = database.blobStreamCreate(Tavik::BlobLayout(Tavik::BlobLayout::DataType::UChar, 1), size);
    database.blobStreamAppend(stream, buffer.buf, size);
    result = P_TavikWrapper::wrapBlobId(database.blobStreamClose(stream));
  } catch (const Tavik::Error &error) {
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    // RuntimeError stands in as long as the module's own exception type has not been set.
    PyErr_Format(P_TavikError != nullptr ? P_TavikError : PyExc_RuntimeError, "%s", error.what());
  } catch (...) {
    // Whatever else is thrown is turned into a Python exception here, since a C++ exception must
    // not unwind into the C code of the interpreter.
    P_TavikError_Raise();
  }
  // Success and both kinds of failure meet here. That is why the function has its own try block in
  // place of a direct return through guard.
  PyBuffer_Release(&buffer);
  return result;
}

PyObject *tp_m_blob_stream_create(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "size", nullptr};
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  // "O&" passes the Python object and the address of size to P_TavikUInt64_Argument, which fills
  // it in or makes the parsing fail. The variable must therefore keep the exact type the converter
  // writes to.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_BlobStream_New(held(self).blobStreamCreate(P_TavikBlob::layoutOf(layout), size));
  });
}

// Appends the content of a blob value to an open stream. Both arguments are checked by "O!" first,
// because the P_TavikShared_Get casts rely on the objects having those types.
PyObject *tp_m_blob_stream_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_stream", "blob", nullptr};
  PyObject *stream = nullptr;
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_BlobStream_Type,
                                   &stream, P_Tavik_ValueBlob_Type, &blob)) {
    return nullptr;
  }
  return guard([&] {
    // The local shared pointer keeps the blob value alive while its data pointer and size are used
    // by the append.
    const auto bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
    held(self).blobStreamAppend(P_TavikShared_Get<Tavik::BlobStream>(stream), bytes->value.data(),
                                bytes->value.size());
    Py_RETURN_NONE;
  });
}

// Ends the sequence begun by blob_stream_create and returns the id computed for the bytes appended
// so far.
PyObject *tp_m_blob_stream_close(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_stream", nullptr};
  PyObject *stream = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_BlobStream_Type,
                                   &stream)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapBlobId(
        held(self).blobStreamClose(P_TavikShared_Get<Tavik::BlobStream>(stream)));
  });
}

// Like has and get below, this hands over the unparsed arguments: the P_TavikCommit helper reads
// the attachment and key itself, so the signatures in the method table have to follow that helper.
PyObject *tp_m_keys(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::keys(held(self), args, kwargs);
}

PyObject *tp_m_has(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::has(held(self), args, kwargs);
}

PyObject *tp_m_get(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::get(held(self), args, kwargs);
}

// The docstring is pasted together from Name, an opening parenthesis and Doc, so Doc starts in the
// middle of the signature. For "open" it begins with "file_path, readonly=False)", and for a
// function without arguments with the closing parenthesis alone.
#define P_TAVIK_DATABASE_STATIC(Name, F, Flags, Doc)                                                         \
  { Name, function(F), Flags | METH_STATIC, Name "(" Doc }
// The last argument is an expression over held that must yield a new reference, as it becomes the
// method's result. For calls that return nothing, the entries use the comma operator, as in
// (held->close(), Py_NewRef(Py_None)). Being variadic, the macro also accepts an expression with
// commas outside parentheses.
#define P_TAVIK_DATABASE_GET(Name, Doc, ...)                                                                 \
  P_TAVIK_REGISTRY_ACCESSOR(Name, P_TavikShared_Get, Database, Doc, __VA_ARGS__)
// Unlike the static macro, this one expects Doc to hold the whole signature, including the name
// and $self.
#define P_TAVIK_DATABASE_CALL(Name, Template, Doc) P_TAVIK_DATABASE_METHOD(Name, Database, Template, Doc)

// Both flags are needed for functions that take self, args and kwargs; with METH_VARARGS alone
// CPython would pass no keyword dictionary.
constexpr int P_TavikDatabaseArgs = METH_VARARGS | METH_KEYWORDS;

// The static entries come first and need no instance: CPython passes them a null self, which they
// ignore. The remaining ones act on the facade held by self. The attachment_getting and
// blob_getting entries pass on that same shared pointer, so what they return works on this
// database and not on a snapshot. New entries go before the null one, where CPython stops reading.
PyMethodDef tp_methods[] = {
    P_TAVIK_DATABASE_STATIC("is_compatible", Factories::isCompatible, P_TavikDatabaseArgs,
                            "file_path)\n--\n\nReturn True if the SQL schema contains required tables."),
    P_TAVIK_DATABASE_STATIC("create_in_memory", Factories::createInMemory, METH_NOARGS,
                            ")\n--\n\nCreate and return a database in memory."),
    P_TAVIK_DATABASE_STATIC("create", Factories::create, P_TavikDatabaseArgs,
                            "file_path, *, documentation=None)\n--\n\nCreate and return a database."),
    P_TAVIK_DATABASE_STATIC("open", Factories::open, P_TavikDatabaseArgs,
                            "file_path, readonly=False)\n--\n\nOpen and return a database."),
    P_TAVIK_DATABASE_STATIC(
        "databases", P_TavikDatabase::databases, P_TavikDatabaseArgs,
        "host, service='54322')\n--\n\nConnect to a server and return the list of databases."),
    P_TAVIK_DATABASE_STATIC("databases_local", P_TavikDatabase::databasesLocal, P_TavikDatabaseArgs,
                            "socket_path)\n--\n\nConnect to a server and return the list of databases."),
    P_TAVIK_DATABASE_STATIC(
        "connect", m_connect<P_TavikDatabase::connect>, P_TavikDatabaseArgs,
        "database, host, service='54322')\n--\n\nConnect to a server and use the database."),
    P_TAVIK_DATABASE_STATIC("connect_local", m_connect<P_TavikDatabase::connectLocal>, P_TavikDatabaseArgs,
                            "database, socket_path)\n--\n\nConnect to socket_path and use the database."),
    P_TAVIK_DATABASE_GET("close", "Close the database.", (held->close(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASE_GET("is_closed", "Return True if the database is closed.",
                         P_TavikWrapper::wrapBool(held->isClosed())),
    P_TAVIK_DATABASE_GET("in_memory", "Return True if the database is in memory.",
                         P_TavikWrapper::wrapBool(held->inMemory())),
    P_TAVIK_DATABASE_GET("path", "Return the path.", P_TavikWrapper::wrapPath(held->path())),
    P_TAVIK_DATABASE_GET("codec_name", "Return the name of the codec.",
                         P_TavikWrapper::wrapString(held->codecName())),
    P_TAVIK_DATABASE_GET("uuid", "Return the uuid.", P_TavikWrapper::wrapUUId(held->uuid())),
    P_TAVIK_DATABASE_GET("documentation", "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation())),
    {"extend_definitions", function(tp_m_extend_definitions), P_TavikDatabaseArgs,
     "extend_definitions($self, definitions)\n--\n\nExtend the definitions."},
    P_TAVIK_DATABASE_GET("definitions_hexdigest", "Return the hexdigest of the definitions.",
                         P_TavikWrapper::wrapString(held->definitionsHexDigest())),
    P_TAVIK_DATABASE_GET("blob_statistics", "Return the statistics for blobs.",
                         P_Tavik_BlobStatistics_New(held->blobStatistics())),
    P_TAVIK_DATABASE_GET("blob_ids", "Return the set of blob_id.",
                         P_TavikWrapper::wrapSetOfBlobId(held->blobIds())),
    P_TAVIK_DATABASE_CALL("blob_info", blobInfo,
                          "blob_info($self, blob_id)\n--\n\nReturn the information for the blob or None."),
    P_TAVIK_DATABASE_CALL("blob_infos", blobInfos,
                          "blob_infos($self, blob_ids)\n--\n\nReturn a list of BlobInfo."),
    P_TAVIK_DATABASE_CALL("blob", blob, "blob($self, blob_id)\n--\n\nReturn a blob or None."),
    P_TAVIK_DATABASE_CALL(
        "create_blob", createBlob,
        "create_blob($self, blob_layout, blob)\n--\n\nCreate the blob and return the blob_id."),
    {"create_blob_from_buffer", function(tp_m_create_blob_from_buffer), P_TavikDatabaseArgs,
     "create_blob_buffer($self, buffer)\n--\n\nCompute and return the blob_id for a object implementing "
     "protocol "
     "buffer."},
    {"blob_stream_create", function(tp_m_blob_stream_create), P_TavikDatabaseArgs,
     "blob_stream_create($self, blob_layout, size)\n--\n\nReturn a stream to fill a blob."},
    {"blob_stream_append", function(tp_m_blob_stream_append), P_TavikDatabaseArgs,
     "blob_stream_append($self, blob_stream, blob)\n--\n\nAppend a blob to the stream."},
    {"blob_stream_close", function(tp_m_blob_stream_close), P_TavikDatabaseArgs,
     "blob_stream_close($self, blob_stream)\n--\n\nReturn the computed blob_id and close the stream."},
    P_TAVIK_DATABASE_CALL("read_blob", readBlob,
                          "read_blob($self, blob_id, size, offset)\n--\n\nReturn the blob at offset."),
    P_TAVIK_DATABASE_CALL("del_blob", delBlob,
                          "del_blob($self, blob_id)\n--\n\nReturn True if the blob was deleted."),
    P_TAVIK_DATABASE_CALL(
        "begin_transaction", beginTransaction,
        "begin_transaction($self, mode='Deferred')\n--\n\nBegin a transaction where the mode is "
        "'Deferred', 'Immediate' or\n'Exclusive'."),
    P_TAVIK_DATABASE_GET("commit", "Commit the transaction.", (held->commit(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASE_GET("rollback", "Roll back the transaction.", (held->rollback(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASE_GET("in_transaction", "Return True if a transaction is running.",
                         P_TavikWrapper::wrapBool(held->inTransaction())),
    P_TAVIK_DATABASE_GET("definitions", "Return the definitions.",
                         P_Tavik_DefinitionsConst_New(held->definitions())),
    {"keys", function(tp_m_keys), P_TavikDatabaseArgs,
     "keys($self, attachment)\n--\n\nReturn the set of all keys."},
    {"has", function(tp_m_has), P_TavikDatabaseArgs,
     "has($self, attachment, key)\n--\n\nReturn True if a document is present for the key."},
    {"get", function(tp_m_get), P_TavikDatabaseArgs,
     "get($self, attachment, key)\n--\n\nReturn and optional<document_type> associated with the key."},
    P_TAVIK_DATABASE_CALL("set", set,
                          "set($self, attachment, key, value)\n--\n\nAssigns the value to the key."),
    P_TAVIK_DATABASE_CALL("delete", del,
                          "delete($self, attachment, key)\n--\n\nReturn True if the value was deleted."),
    P_TAVIK_DATABASE_GET("databasing", "Return the Databasing interface.",
                         P_Tavik_Databasing_New(held->databasing())),
    P_TAVIK_DATABASE_GET("attachment_getting", "Return the AttachmentGetting interface.",
                         P_Tavik_AttachmentGetting_New(held)),
    P_TAVIK_DATABASE_GET("blob_getting", "Return the BlobGetting interface.", P_Tavik_BlobGetting_New(held)),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_DATABASE_CALL
#undef P_TAVIK_DATABASE_GET
#undef P_TAVIK_DATABASE_STATIC

// Defined after tp_methods because it takes the finished table. Instances are made by
// P_Tavik_Database_New, which m_connect calls directly and Factories receives as its template
// argument.
P_TavikCommit::RecordType<Database> type(
    "kqtavik.Database",
    "A Database is a CRUD like transactional database. Use the static factory method\ncreate_in_memory(), "
    "create(...), open(...), connect(...) or\nconnect_local(...).\n\nNote: Not directly instantiable.\n",
    tp_methods);

} // namespace P_Tavik_Database

// Registers the type from its spec and passes the address of the global type pointer; the result
// tells the caller whether that succeeded.
bool P_Tavik_Database_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Database::type.spec, &P_Tavik_Database_Type);
}
