#pragma once

// The commit records, states, mutable states, their document interfaces and
// traces: entry points for other wrappers, and what their files share.

#include "P_TavikRegistry.h"
#include "P_TavikTypes.h"

#include "Tavik_Value.h"

#include <Python.h>

#include <memory>
#include <vector>

namespace Tavik {
class Attachment;
class AttachmentGetting;
class AttachmentMutating;
class Commit;
class CommitData;
class CommitEvalAction;
class CommitHeader;
class CommitMutableState;
class CommitState;
class CommitStateTrace;
class CommitStateTraceProgram;
class CommitStateTracing;
class CommitSyncData;
class DocumentNode;
class KeyNamer;
class ValueKey;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(CommitHeader, Tavik::CommitHeader)
P_TAVIK_DECLARE_SHARED(Commit, Tavik::Commit)
P_TAVIK_DECLARE_SHARED(CommitData, Tavik::CommitData)
P_TAVIK_DECLARE_SHARED(CommitEvalAction, Tavik::CommitEvalAction)
P_TAVIK_DECLARE_SHARED(CommitSyncData, Tavik::CommitSyncData)
P_TAVIK_DECLARE_SHARED(CommitStateTracing, Tavik::CommitStateTracing)
P_TAVIK_DECLARE_SHARED(CommitStateTrace, Tavik::CommitStateTrace)
P_TAVIK_DECLARE_SHARED(CommitStateTraceProgram, Tavik::CommitStateTraceProgram)
P_TAVIK_DECLARE_SHARED(AttachmentGetting, Tavik::AttachmentGetting)
P_TAVIK_DECLARE_SHARED(AttachmentMutating, Tavik::AttachmentMutating)
// Ends the use of a kqtavik.AttachmentMutating handed out for one dispatch:
// from then on it still reads, and refuses every change with
// CommitStoreErrors dispatchEnded, also where it is passed on to the core.
void P_Tavik_AttachmentMutating_End(PyObject *mutating);
P_TAVIK_DECLARE_SHARED(DocumentNode, Tavik::DocumentNode)
P_TAVIK_DECLARE_SHARED(KeyNamer, Tavik::KeyNamer)
// Types of static methods only: no instances, no _New.
extern PyTypeObject *P_Tavik_Html_Type;
int P_Tavik_Html_Check(PyObject *object);
extern PyTypeObject *P_Tavik_KeyHelper_Type;
int P_Tavik_KeyHelper_Check(PyObject *object);

namespace P_TavikCommit {

// The core objects of an attachment and a key wrapper (types checked).
const std::shared_ptr<Tavik::Attachment> &heldAttachment(PyObject *object);
const std::shared_ptr<Tavik::ValueKey> &heldKey(PyObject *object);
// "O!O!" of the keywords attachment and key; false with TypeError set.
bool parseAttachmentKey(PyObject *args, PyObject *kwargs, PyObject *&attachment, PyObject *&key);

// The reading methods that kqtavik.AttachmentGetting and
// kqtavik.AttachmentMutating share, over the core store of self.
PyObject *keys(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs);
PyObject *has(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs);
PyObject *get(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs);
PyObject *enumerate(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs);
PyObject *attachment(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs);
PyObject *definitions(Tavik::AttachmentGetting &store);

// Seals every blob that value holds: what a store hands out or takes in,
// which a view of the host layer then shows read-only (the blob's held mark,
// which containers set only on the kinds that hold values, so on a blob it
// says nothing else; it is never cleared).
void sealBlobs(const Tavik::Value &value);
// What a store takes in: every blob in value is sealed, unless a writable
// view (kqtavik.BlobArray, kqtavik.BlobPackRegion) still reaches one, whose
// bytes may yet change. Then the answer is a copy of value, sealed, in which
// every such blob has bytes of its own, for the store to take in its place
// (so no later write through a view changes what the store reads); null
// otherwise. Such a blob nested deeper than the copy goes is refused with
// ValueError (a P_TavikPythonError).
std::shared_ptr<Tavik::Value> takeIn(const std::shared_ptr<Tavik::Value const> &value);

// A new Python list of one new wrapper per core object, in order.
template <class T>
PyObject *wrapList(const std::vector<std::shared_ptr<T>> &items, PyObject *(*make)(std::shared_ptr<T>)) {
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (list == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject *item = make(items[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// The core objects of the items of a Python sequence, each of which must
// pass check; false with the Python error set (the protocol's own, or
// TypeError from message filled with the index and the item's type name).
template <class T>
bool unwrapSequence(PyObject *sequence, int (*check)(PyObject *), const char *message,
                    std::vector<std::shared_ptr<T>> &items) {
  Py_ssize_t size = PySequence_Size(sequence);
  if (size < 0) {
    return false;
  }
  items.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject *item = PySequence_GetItem(sequence, i);
    if (item == nullptr) {
      return false;
    }
    if (!check(item)) {
      PyErr_Format(PyExc_TypeError, message, static_cast<int>(i), Py_TYPE(item)->tp_name);
      Py_DECREF(item);
      return false;
    }
    items.push_back(P_TavikShared_Get<T>(item));
    Py_DECREF(item);
  }
  return true;
}

// The type description (slots and flags) of a wrapper type that Python cannot instantiate: its name,
// docstring and methods over the shared wrapper of Core.
template <class Core> struct RecordType {
  PyType_Slot slots[4];
  PyType_Spec spec;
  RecordType(const char *name, const char *doc, PyMethodDef *methods)
      : slots{{Py_tp_doc, const_cast<char *>(doc)},
              {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},
              {Py_tp_methods, methods},
              {0, nullptr}},
        spec{name, sizeof(P_TavikShared<Core>), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
             slots} {}
};

} // namespace P_TavikCommit
