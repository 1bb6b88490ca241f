#pragma once

// The blob wrapper types (layouts, records, views, arrays, encoders, packs)
// and what they share (construction allocates as P_TavikValueScalar::allocate): the read-only record types
// built from one type-description shape, the accessor methods of one field, and the flat scalar windows of
// kqtavik.BlobArray and kqtavik.BlobPackRegion with their item access and
// buffer export.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikValueScalar.h"

#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_ValueBlob.h"

#include <Python.h>

#include <cstdint>
#include <memory>

namespace Tavik {
class BlobData;
class BlobEncoder;
class BlobEncoderLayout;
class BlobGetting;
class BlobInfo;
class BlobPack;
class BlobPackDescriptor;
class BlobPackRegion;
class BlobStatistics;
class BlobStream;
class BlobView;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(BlobInfo, Tavik::BlobInfo)
P_TAVIK_DECLARE_SHARED(BlobData, Tavik::BlobData)
P_TAVIK_DECLARE_SHARED(BlobStatistics, Tavik::BlobStatistics)
P_TAVIK_DECLARE_SHARED(BlobStream, Tavik::BlobStream)
P_TAVIK_DECLARE_SHARED(BlobGetting, Tavik::BlobGetting)
P_TAVIK_DECLARE_SHARED(BlobView, Tavik::BlobView)
P_TAVIK_DECLARE_SHARED(BlobArray, Tavik::BlobView)
P_TAVIK_DECLARE_SHARED(BlobEncoder, Tavik::BlobEncoder)
P_TAVIK_DECLARE_SHARED(BlobEncoderLayout, Tavik::BlobEncoderLayout)
P_TAVIK_DECLARE_SHARED(BlobPackDescriptor, Tavik::BlobPackDescriptor)
P_TAVIK_DECLARE_SHARED(BlobPack, Tavik::BlobPack)
// kqtavik.BlobPackRegion, whose functions keep the name of a pack's item.
P_TAVIK_DECLARE_SHARED(BlobPackItem, Tavik::BlobPackRegion)

namespace P_TavikBlob {

using Kwargs = char **;

using P_TavikValueScalar::function;

// An accessor method without arguments: Read(core object) inside the module
// boundary.
template <class T, auto Read> PyObject *field(PyObject *self, PyObject *) {
  try {
    return Read(*P_TavikShared_Get<T>(self));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A new kqtavik.BlobLayout holding a copy of the layout.
inline PyObject *layout(const Tavik::BlobLayout &layout) { return P_Tavik_BlobLayout_New(layout); }

// The blob_layout accessor of a core object: a copy of its blobLayout(), or
// of its encoder layout's.
template <class T> PyObject *layoutCopy(const T &object) {
  if constexpr (requires { object.blobLayout(); }) {
    return layout(object.blobLayout());
  } else {
    return layout(object.encoderLayout()->blobLayout());
  }
}

// The blob accessor of a core object: a kqtavik.ValueBlob sharing its blob().
template <class T> PyObject *sharedBlob(const T &object) { return P_Tavik_ValueBlob_New(object.blob()); }

// The layout held by a kqtavik.BlobLayout argument ("O!").
inline const Tavik::BlobLayout &layoutOf(PyObject *object) {
  return P_TavikCopy_Get<Tavik::BlobLayout>(object);
}

// The object of a type that exports a scalar window: the shared wrapper
// layout, then the one-dimensional shape and stride that an exported buffer
// points to, kept here for as long as the object lives (every export holds
// the object); writer is the blob the object may write into, counted as one
// of its writers (claimWriting), or null for a read-only view.
template <class T> struct Exporter {
  PyObject_HEAD std::shared_ptr<T> *holder;
  Py_ssize_t shape;
  Py_ssize_t stride;
  const Tavik::ValueBlob *writer;
};

// Makes object, an Exporter<T> just made (or null, passed through), a writer
// of its core object's blob when nothing holds that blob: no store has taken
// it in or handed it out (the blob's held mark). Over a held blob the object
// stays a read-only view of the very bytes, so that what a store holds never
// changes and a view of it costs no copy.
template <class T> PyObject *claimWriting(PyObject *object) {
  if (object != nullptr) {
    const Tavik::ValueBlob &blob = *P_TavikShared_Get<T>(object)->blob();
    if (!blob.isHeld()) {
      blob.addWriter();
      reinterpret_cast<Exporter<T> *>(object)->writer = &blob;
    }
  }
  return object;
}

// A new Exporter<T> of type over object, zeroed before anything can fail (so
// that its deallocator finds no writer), and a writer when claimWriting says.
template <class T> PyObject *newExporter(PyTypeObject *type, const char *name, std::shared_ptr<T> object) {
  if (type == nullptr) {
    return P_TavikType_NotAvailable(name);
  }
  if (!object) {
    return P_TavikType_NullValue(name);
  }
  return claimWriting<T>(P_TavikValueScalar::allocate<T>(type, std::move(object)));
}

// Whether object may write into its blob: a writer whose blob no store has
// come to hold since.
template <class T> bool writes(PyObject *object) {
  const Tavik::ValueBlob *writer = reinterpret_cast<Exporter<T> *>(object)->writer;
  return writer != nullptr && !writer->isHeld();
}

// The deallocator of an Exporter<T>: a writer stops counting first, while
// the holder still keeps the blob alive.
template <class T> void deallocExporter(PyObject *object) {
  if (const Tavik::ValueBlob *writer = reinterpret_cast<Exporter<T> *>(object)->writer) {
    writer->dropWriter();
  }
  P_TavikShared_Dealloc<T>(object);
}

// count scalars of one data type from data on, read and written in the
// host's byte order; range is the IndexError text of an index out of it.
// readOnly, when the window may not be written, is the TypeError (or, for a
// writable buffer request, BufferError) text that says why and how to get a
// writable copy.
struct Window {
  uint8_t *data;
  uint64_t count;
  Tavik::BlobLayout::DataType dataType;
  const char *range;
  const char *readOnly;
};

// Item access: an index that is negative or not below the count raises
// IndexError range. Assignment converts the value with the data type's
// checker under the path root "sq_ass_item"; deletion raises TypeError, and
// so does assignment into a read-only window.
PyObject *item(const Window &window, Py_ssize_t index);
int assignItem(const Window &window, Py_ssize_t index, PyObject *value);

// The buffer of the window, held by exporter: writable unless the window is
// read-only (then a request for a writable buffer raises BufferError), the
// format letter when asked for (PyBUF_FORMAT), the shape {count} when asked
// for (PyBUF_ND) and the stride {scalar size} when asked for (PyBUF_STRIDES).
int exportWindow(PyObject *exporter, Py_buffer *view, int flags, const Window &window, Py_ssize_t *shape,
                 Py_ssize_t *stride);

// exportWindow into the shape and stride of exporter, an Exporter<T>.
template <class T> int exportWindow(PyObject *exporter, Py_buffer *view, int flags, const Window &window) {
  auto *object = reinterpret_cast<Exporter<T> *>(exporter);
  return exportWindow(exporter, view, flags, window, &object->shape, &object->stride);
}

// The sequence and buffer slots of a scalar window type whose shared wrapper
// holds Core, over the window that Of gives for an object.
template <class Core, Window (*Of)(PyObject *)> struct WindowSlots {
  static Py_ssize_t sq_length(PyObject *self) {
    return static_cast<Py_ssize_t>(P_TavikShared_Get<Core>(self)->dataCount());
  }
  static PyObject *sq_item(PyObject *self, Py_ssize_t index) { return item(Of(self), index); }
  static int sq_ass_item(PyObject *self, Py_ssize_t index, PyObject *value) {
    return assignItem(Of(self), index, value);
  }
  static int bf_getbuffer(PyObject *self, Py_buffer *view, int flags) {
    return exportWindow<Core>(self, view, flags, Of(self));
  }
};

} // namespace P_TavikBlob

// The type description (slots and flags) of a type whose objects come only from the system: a shared
// wrapper of Core with its docstring, dealloc and tp_methods, refusing
// construction; Slots are its further slots.
#define P_TAVIK_BLOB_RECORD_SPEC(X, Core, Doc, ...)                                                          \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(Doc)},                                                                  \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},                                \
      {Py_tp_methods, tp_methods},                                                                           \
      __VA_ARGS__{0, nullptr},                                                                               \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0,                                       \
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

// The slot entries of WindowSlots S.
#define P_TAVIK_BLOB_WINDOW_SLOTS(S)                                                                         \
  {Py_sq_length, reinterpret_cast<void *>(S::sq_length)},                                                    \
      {Py_sq_item, reinterpret_cast<void *>(S::sq_item)},                                                    \
      {Py_sq_ass_item, reinterpret_cast<void *>(S::sq_ass_item)}, {                                          \
    Py_bf_getbuffer, reinterpret_cast<void *>(S::bf_getbuffer)                                               \
  }
