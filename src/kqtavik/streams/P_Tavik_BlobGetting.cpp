// kqtavik.BlobGetting: the reading interface of a blob store, which the
// database types hand out.

#include "P_TavikBlob.h"
#include "P_TavikDecoderContext.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobGetting.h"
#include "Tavik_ValueIdentifier.h"

using Tavik::BlobGetting;

// Lets Python query a blob store that the object holds by shared pointer, without any method that
// writes to it. The lookups by a single id share withBlobId, which parses the argument, calls the
// given lambda with the store and the id, and translates exceptions. A lookup that finds nothing
// returns None instead of raising. The query for several ids builds a Python list from the vector
// the store returns.
P_TAVIK_DEFINE_SHARED(BlobGetting, Tavik::BlobGetting)

namespace P_Tavik_BlobGetting {

using P_TavikBlob::field;
using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

// The methods of one "blob_id" argument, a kqtavik.ValueBlobId.
template <class Act> PyObject *withBlobId(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  // CPython wants this array to end with a null and to have one name for each unit of the format
  // string.
  static const char *kws[] = {"blob_id", nullptr};
  PyObject *id = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueBlobId_Type,
                                   &id)) {
    return nullptr;
  }
  try {
    // The lambda runs inside this try, so the callers need no handler for what the store or the
    // wrapping throws. The id is passed by reference into an object that the call's arguments keep
    // alive.
    return act(*P_TavikShared_Get<BlobGetting>(self), P_TavikShared_Get<Tavik::ValueBlobId>(id)->value);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The lambda names its return type because its two returns, None and a new BlobInfo, must agree on
// PyObject *.
PyObject *tp_m_blob_info(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withBlobId(self, args, kwargs, [](const BlobGetting &store, const Tavik::BlobId &id) -> PyObject * {
    auto info = store.blobInfo(id);
    if (!info) {
      Py_RETURN_NONE;
    }
    // The local is not used again, so its ownership can move into the Python object.
    return P_Tavik_BlobInfo_New(std::move(info));
  });
}

PyObject *tp_m_blob(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withBlobId(self, args, kwargs, [](const BlobGetting &store, const Tavik::BlobId &id) -> PyObject * {
    auto blob = store.blob(id);
    if (!blob) {
      // None means the store gave no blob for this id; an empty blob that is present still goes on
      // to wrapBlob.
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapBlob(*blob);
  });
}

PyObject *tp_m_blob_infos(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_ids", nullptr};
  PyObject *ids = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &ids)) {
    return nullptr;
  }
  try {
    // The ids are converted before the store is asked, so an argument that fails to convert costs
    // no query.
    const auto infos = P_TavikShared_Get<BlobGetting>(self)->blobInfos(P_TavikWrapper::checkSetOfBlobId(ids));
    // The list is sized from the result and not from the argument, and keeps the order of the
    // returned vector. Its slots start as null, and P_TavikSRef owns it, so an early return drops
    // a half-filled list together with the items already stored.
    P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(infos.size())));
    if (!list) {
      return nullptr;
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
      PyObject *info = P_Tavik_BlobInfo_New(infos[i]);
      if (info == nullptr) {
        return nullptr;
      }
      // PyList_SET_ITEM takes over the reference to info, so it must not be released here. It does
      // no bounds check and drops no old item, which suits only a new list whose slots are still
      // empty.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), info);
    }
    // release() gives the reference to the caller; without it the guard would drop the list on
    // return.
    return list.release();
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"blob_statistics",
     field<BlobGetting,
           [](const BlobGetting &store) { return P_Tavik_BlobStatistics_New(store.blobStatistics()); }>,
     METH_NOARGS, "blob_statistics($self)\n--\n\nReturn the statistics for blobs."},
    {"blob_ids",
     field<BlobGetting,
           [](const BlobGetting &store) { return P_TavikWrapper::wrapSetOfBlobId(store.blobIds()); }>,
     METH_NOARGS, "blob_ids($self)\n--\n\nReturn the set of blob_id."},
    {"blob_info", function(tp_m_blob_info), METH_VARARGS | METH_KEYWORDS,
     "blob_info($self, blob_id)\n--\n\nReturn the info for the blob."},
    {"blob_infos", function(tp_m_blob_infos), METH_VARARGS | METH_KEYWORDS,
     "blob_infos($self, blob_ids)\n--\n\nReturn a list of BlobInfo."},
    {"blob", function(tp_m_blob), METH_VARARGS | METH_KEYWORDS,
     "blob($self, blob_id)\n--\n\nReturn a blob or None."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "An interface used to retreive blobs from a persistence layer.\n\nNote: Not directly instantiable.\n";

P_TAVIK_BLOB_RECORD_SPEC(BlobGetting, BlobGetting, tp_doc)

} // namespace P_Tavik_BlobGetting

bool P_Tavik_BlobGetting_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobGetting::t_spec, &P_Tavik_BlobGetting_Type);
}
