// kqtavik.StreamReaderBlob: a byte source over the bytes of a blob value,
// read in place. The object, every handle taken from it and whatever reads
// through a handle keep the blob value alive.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamReaderBlob.h"
#include "Tavik_ValueBlob.h"

using Tavik::StreamReaderBlob;

// Turns a ValueBlob into a byte source that stream readers can be built on. tp_new makes the
// reader over the blob's own bytes, and stream_raw_reading then gives the handle to pass to a
// reader such as StreamBinaryReader. The object holds both the reader and the blob.
P_TAVIK_STREAM_DEFINE_TYPE(StreamReaderBlob)

namespace P_Tavik_StreamReaderBlob {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object) ||
      !P_TavikType_Argument(object, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob")) {
    return nullptr;
  }
  try {
    const auto &blob = P_TavikShared_Get<Tavik::ValueBlob>(object);
    // StreamReaderBlob::make is given only the bytes, so withBlob adds the share of their owner to
    // the reader pointer. Without it, a handle that outlives this object and the caller's blob
    // would read freed memory.
    auto reader = P_TavikStreamTypes::withBlob(StreamReaderBlob::make(blob->value), blob);
    return P_TavikStreamTypes::newWithBlob(type, true, std::move(reader), blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"blob", P_TavikStreamTypes::tp_m_blob<StreamReaderBlob>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob."},
    P_TAVIK_STREAM_OFFSET_METHOD(StreamReaderBlob),
    {"stream_raw_reading", P_TavikStreamTypes::tp_m_stream_raw_reading<StreamReaderBlob>, METH_NOARGS,
     "stream_raw_reading($self)\n--\n\nReturn the StreamRawReading interface."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "StreamReaderBlob(blob)\n--\n\nA class used to read data from a blob.";

// The dealloc slot, the size in t_spec and newWithBlob must agree on the P_TavikSharedWithBlob
// layout, which holds the blob next to the reader; the plain P_TavikShared dealloc would not fit
// it.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikSharedWithBlob_Dealloc<StreamReaderBlob>)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.StreamReaderBlob", sizeof(P_TavikSharedWithBlob<StreamReaderBlob>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_StreamReaderBlob

P_TAVIK_STREAM_ADD_OBJECT(StreamReaderBlob)
