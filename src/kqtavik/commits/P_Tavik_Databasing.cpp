// kqtavik.Databasing: the backend of a document database driven directly.
// Every method makes one call of the backend; what a closed backend, a
// mutation outside a transaction or an unknown id gives is the backend's own
// answer.

#include "P_TavikDatabase.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_Databasing.h"
#include "Tavik_Definitions.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

// Translates Python calls into calls of the abstract document backend and turns the results back
// into Python objects. The methods written out here parse their arguments first and return null on
// a mismatch, so the backend is not reached with arguments that failed to parse; the backend call
// and the wrapping of its result then run inside guard. They cover blob streams, writes into blobs
// and document reads, while the rest of the table uses accessors and templates that take the held
// type as a parameter. Registration creates the type first and then attaches the transaction mode
// constants to it.
P_TAVIK_DEFINE_SHARED(Databasing, Tavik::Databasing)

namespace P_Tavik_Databasing {

using P_TavikDatabase::function;
using P_TavikDatabase::guard;
using P_TavikDatabase::Kwargs;
using Tavik::Databasing;

// Shortens the shared lookup for the methods below, which call it inside their guard lambda. The
// accessor entries of the method table also use the name held, but there it is a pointer supplied
// by the macro, hence held-> instead of held(self).
Databasing &held(PyObject *self) { return P_TavikDatabase::held<Databasing>(self); }

// Parsing and merging are left to the shared template; the last argument is the keyword under
// which Python callers pass the definitions, and it has to match the signature in the method
// table.
PyObject *tp_m_extend_definitions(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikDatabase::extendDefinitions<Databasing>(self, args, kwargs, "other");
}

// First step of a stream: the returned id is what blob_stream_write, blob_stream_close and
// blob_stream_delete expect. A stream of size 10 can, for example, be filled by a write of 6 bytes
// at offset 0 and one of 4 bytes at offset 6.
PyObject *tp_m_blob_stream_create(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "size", nullptr};
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  // O! checks the type and stores a borrowed reference, so the layout must not be released here;
  // the argument tuple or keywords keep it alive during the call. O& hands the size to a
  // converter, which reports a bad value by failing the whole parse.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O&", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapUUId(held(self).blobStreamCreate(P_TavikBlob::layoutOf(layout), size));
  });
}

// The writes of a blob's bytes at an offset, under the id of a stream (a
// kqtavik.ValueUUId) or of a blob (a kqtavik.ValueBlobId); the bytes are
// passed in place.
template <class Id, void (Databasing::*Write)(const decltype(Id::value) &, const void *, uint64_t, uint64_t)>
PyObject *write(PyObject *self, PyObject *args, PyObject *kwargs, const char *idName, PyTypeObject *idType) {
  // Not static, unlike the other keyword lists: the first name differs between the two callers,
  // and a static array would keep the name of the first call. The parser reads the list only
  // during the call, so a local array lives long enough.
  const char *kws[] = {idName, "blob", "offset", nullptr};
  PyObject *id = nullptr;
  PyObject *blob = nullptr;
  unsigned long long offset = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O&", const_cast<Kwargs>(kws), idType, &id,
                                   P_Tavik_ValueBlob_Type, &blob, P_TavikUInt64_Argument, &offset)) {
    return nullptr;
  }
  return guard([&] {
    // Naming the held blob keeps one handle for both data() and size(). An empty blob still
    // reaches the backend, as a write of size 0. The backend takes the size before the offset: 4
    // bytes at offset 8 pass 4, then 8, and address bytes 8 to 11 of the target.
    const auto bytes = P_TavikShared_Get<Tavik::ValueBlob>(blob);
    (held(self).*Write)(P_TavikShared_Get<Id>(id)->value, bytes->value.data(), bytes->value.size(), offset);
    Py_RETURN_NONE;
  });
}

// The template arguments tie the id type to the backend method at compile time; the Python type
// passed at run time must be the one that holds that id, since write() unwraps the object on the
// strength of that check.
PyObject *tp_m_blob_stream_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  return write<Tavik::ValueUUId, &Databasing::blobStreamWrite>(self, args, kwargs, "stream_id",
                                                               P_Tavik_ValueUUId_Type);
}

// Addresses an existing blob by its own id, so no stream is involved; parsing and the offset rule
// are those of write().
PyObject *tp_m_write_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  return write<Tavik::ValueBlobId, &Databasing::writeBlob>(self, args, kwargs, "blob_id",
                                                           P_Tavik_ValueBlobId_Type);
}

// The caller supplies the id under which the content becomes a blob; nothing here computes it from
// the bytes. Because the two ids have different Python types, swapping them fails in the parser
// before the stream is touched.
PyObject *tp_m_blob_stream_close(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_id", "blob_id", nullptr};
  PyObject *stream = nullptr;
  PyObject *id = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &stream, P_Tavik_ValueBlobId_Type, &id)) {
    return nullptr;
  }
  return guard([&] {
    held(self).blobStreamClose(P_TavikShared_Get<Tavik::ValueUUId>(stream)->value,
                               P_TavikShared_Get<Tavik::ValueBlobId>(id)->value);
    Py_RETURN_NONE;
  });
}

// The other way to end a stream, without naming a blob. It returns None, so Python gets no flag
// telling whether a stream was there.
PyObject *tp_m_blob_stream_delete(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_id", nullptr};
  PyObject *stream = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &stream)) {
    return nullptr;
  }
  return guard([&] {
    held(self).blobStreamDelete(P_TavikShared_Get<Tavik::ValueUUId>(stream)->value);
    Py_RETURN_NONE;
  });
}

// Here the caller chooses the blob id, whereas create_blob returns one. A refusal that the backend
// reports as false comes back as False, not as an exception, so callers have to look at the result
// before they pass the id to write_blob.
PyObject *tp_m_create_zero_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_id", "blob_layout", "size", nullptr};
  PyObject *id = nullptr;
  PyObject *layout = nullptr;
  unsigned long long size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O&", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &id, P_Tavik_BlobLayout_Type, &layout, P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapBool(held(self).createZeroBlob(
        P_TavikShared_Get<Tavik::ValueBlobId>(id)->value, P_TavikBlob::layoutOf(layout), size));
  });
}

PyObject *tp_m_freeze_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Filled by parseBlobId with the id itself, so the lambda below needs no Python object.
  Tavik::BlobId id;
  if (!P_TavikDatabase::parseBlobId(args, kwargs, id)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapBool(held(self).freezeBlob(id)); });
}

PyObject *tp_m_keys(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", nullptr};
  PyObject *attachment = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment)) {
    return nullptr;
  }
  // Unwrapping the attachment happens inside guard together with the backend call and the wrapping
  // of the key set.
  return guard(
      [&] { return P_Tavik_ValueSet_New(held(self).keys(P_TavikCommit::heldAttachment(attachment))); });
}

// Shares its argument parsing with get, so both accept the same attachment and key; the parser
// fills the two pointers by reference.
PyObject *tp_m_has(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!P_TavikCommit::parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapBool(
        held(self).has(P_TavikCommit::heldAttachment(attachment), P_TavikCommit::heldKey(key)));
  });
}

// Makes a single lookup without asking has first, and wraps whatever the backend returns for that
// key.
PyObject *tp_m_get(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!P_TavikCommit::parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapValue(
        held(self).get(P_TavikCommit::heldAttachment(attachment), P_TavikCommit::heldKey(key)));
  });
}

// The expression goes through __VA_ARGS__, so it may contain commas. The entries that return None
// put the call and Py_NewRef in parentheses to form one expression whose value is the None.
#define P_TAVIK_DATABASING_ACCESSOR(Name, Doc, ...)                                                          \
  P_TAVIK_REGISTRY_ACCESSOR(Name, P_TavikShared_Get, Databasing, Doc, __VA_ARGS__)
// For methods whose argument parsing lives in a P_TavikDatabase template. Doc must carry the full
// signature line here, while the accessor entries pass only the sentence.
#define P_TAVIK_DATABASING_METHOD(Name, Template, Doc)                                                       \
  P_TAVIK_DATABASE_METHOD(Name, Databasing, Template, Doc)

// The text before the "--" line of each docstring is what Python shows as the signature, so it
// must agree with the keywords parsed by the method. "delete" maps to a template named del because
// delete is reserved in C++. The all-null entry ends the table and has to stay last.
PyMethodDef tp_methods[] = {
    P_TAVIK_DATABASING_ACCESSOR("close", "Close the backend.", (held->close(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASING_ACCESSOR("is_closed", "Return True if the backend is closed.",
                                P_TavikWrapper::wrapBool(held->isClosed())),
    P_TAVIK_DATABASING_METHOD("begin_transaction", beginTransaction,
                              "begin_transaction($self, mode='Deferred')\n--\n\nBegin a transaction."),
    P_TAVIK_DATABASING_ACCESSOR("commit", "Commit the transaction.", (held->commit(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASING_ACCESSOR("rollback", "Roll back the transaction.",
                                (held->rollback(), Py_NewRef(Py_None))),
    P_TAVIK_DATABASING_ACCESSOR("in_transaction", "Return True if a transaction is running.",
                                P_TavikWrapper::wrapBool(held->inTransaction())),
    P_TAVIK_DATABASING_ACCESSOR("data_version", "Return the data version.",
                                P_TavikWrapper::wrapInt64(held->dataVersion())),
    P_TAVIK_DATABASING_ACCESSOR("path", "Return the path.", P_TavikWrapper::wrapPath(held->path())),
    P_TAVIK_DATABASING_ACCESSOR("codec_name", "Return the name of the codec.",
                                P_TavikWrapper::wrapString(held->codecName())),
    P_TAVIK_DATABASING_ACCESSOR("uuid", "Return the uuid.", P_TavikWrapper::wrapUUId(held->uuid())),
    P_TAVIK_DATABASING_ACCESSOR("documentation", "Return the documentation.",
                                P_TavikWrapper::wrapString(held->documentation())),
    P_TAVIK_DATABASING_ACCESSOR("definitions", "Return the definitions.",
                                P_Tavik_DefinitionsConst_New(held->definitions())),
    {"extend_definitions", function(tp_m_extend_definitions), METH_VARARGS | METH_KEYWORDS,
     "extend_definitions($self, other)\n--\n\nReturn the information on what the definitions gained."},
    P_TAVIK_DATABASING_ACCESSOR("definitions_hexdigest", "Return the definitions.",
                                P_TavikWrapper::wrapString(held->definitionsHexDigest())),
    P_TAVIK_DATABASING_ACCESSOR("blob_statistics", "Return the statistics for blobs.",
                                P_Tavik_BlobStatistics_New(held->blobStatistics())),
    P_TAVIK_DATABASING_ACCESSOR("blob_ids", "Return the set of blob_id.",
                                P_TavikWrapper::wrapSetOfBlobId(held->blobIds())),
    P_TAVIK_DATABASING_METHOD(
        "blob_info", blobInfo,
        "blob_info($self, blob_id)\n--\n\nReturn the information for the blob or None."),
    P_TAVIK_DATABASING_METHOD("blob_infos", blobInfos,
                              "blob_infos($self, blob_ids)\n--\n\nReturn a list of BlobInfo."),
    P_TAVIK_DATABASING_METHOD("blob", blob, "blob($self, blob_id)\n--\n\nReturn a blob or None."),
    P_TAVIK_DATABASING_METHOD(
        "create_blob", createBlob,
        "create_blob($self, blob_layout, blob)\n--\n\nCreate the blob and return the blob_id."),
    {"blob_stream_create", function(tp_m_blob_stream_create), METH_VARARGS | METH_KEYWORDS,
     "blob_stream_create($self, blob_layout, size)\n--\n\nReturn the id of a new stream."},
    {"blob_stream_write", function(tp_m_blob_stream_write), METH_VARARGS | METH_KEYWORDS,
     "blob_stream_write($self, stream_id, blob, offset)\n--\n\nWrite the blob at offset in the stream."},
    {"blob_stream_close", function(tp_m_blob_stream_close), METH_VARARGS | METH_KEYWORDS,
     "blob_stream_close($self, stream_id, blob_id)\n--\n\nClose the stream as the blob blob_id."},
    {"blob_stream_delete", function(tp_m_blob_stream_delete), METH_VARARGS | METH_KEYWORDS,
     "blob_stream_delete($self, stream_id)\n--\n\nDelete the stream."},
    {"create_zero_blob", function(tp_m_create_zero_blob), METH_VARARGS | METH_KEYWORDS,
     "create_zero_blob($self, blob_id, blob_layout, size)\n--\n\nReturn True if the zero blob was created."},
    {"write_blob", function(tp_m_write_blob), METH_VARARGS | METH_KEYWORDS,
     "write_blob($self, blob_id, blob, offset)\n--\n\nWrite the blob at offset in the blob blob_id."},
    {"freeze_blob", function(tp_m_freeze_blob), METH_VARARGS | METH_KEYWORDS,
     "freeze_blob($self, blob_id)\n--\n\nReturn True if the blob was frozen."},
    P_TAVIK_DATABASING_METHOD(
        "read_blob", readBlob,
        "read_blob($self, blob_id, size, offset)\n--\n\nReturn the blob of size bytes at offset."),
    P_TAVIK_DATABASING_METHOD("del_blob", delBlob,
                              "del_blob($self, blob_id)\n--\n\nReturn True if the blob was deleted."),
    {"keys", function(tp_m_keys), METH_VARARGS | METH_KEYWORDS,
     "keys($self, attachment)\n--\n\nReturn the set of all keys."},
    {"has", function(tp_m_has), METH_VARARGS | METH_KEYWORDS,
     "has($self, attachment, key)\n--\n\nReturn True if a value is present for the key."},
    {"get", function(tp_m_get), METH_VARARGS | METH_KEYWORDS,
     "get($self, attachment, key)\n--\n\nReturn an optional<document_type> associated with the key."},
    P_TAVIK_DATABASING_METHOD("set", set,
                              "set($self, attachment, key, value)\n--\n\nAssigns the value to the key."),
    P_TAVIK_DATABASING_METHOD("delete", del,
                              "delete($self, attachment, key)\n--\n\nReturn True if the value was deleted."),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_DATABASING_METHOD
#undef P_TAVIK_DATABASING_ACCESSOR

P_TavikCommit::RecordType<Databasing>
    type("kqtavik.Databasing",
         "An interface used to abstract the implementation of the persistence "
         "layer for a\nCRUD like database.\n\nNote: Not directly instantiable.\n",
         tp_methods);

} // namespace P_Tavik_Databasing

// The type must be added first: the constants are set on P_Tavik_Databasing_Type, whose address is
// handed to P_TavikType_Add to be filled in. If that fails, the function returns before using the
// pointer.
bool P_Tavik_Databasing_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_Databasing::type.spec, &P_Tavik_Databasing_Type)) {
    return false;
  }
  // The constants are plain strings meant as the mode argument of begin_transaction; this one
  // equals its default, 'Deferred'. A changed spelling here has to be matched where the mode is
  // parsed.
  P_TavikValueScalar::setConstant(P_Tavik_Databasing_Type, "TRANSACTION_DEFERRED",
                                  PyUnicode_FromString("Deferred"));
  P_TavikValueScalar::setConstant(P_Tavik_Databasing_Type, "TRANSACTION_IMMEDIATE",
                                  PyUnicode_FromString("Immediate"));
  P_TavikValueScalar::setConstant(P_Tavik_Databasing_Type, "TRANSACTION_EXCLUSIVE",
                                  PyUnicode_FromString("Exclusive"));
  return true;
}
