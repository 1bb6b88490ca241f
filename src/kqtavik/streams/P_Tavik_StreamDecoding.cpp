// kqtavik.StreamDecoding: a decoder of one codec over the bytes of one blob
// value, read in place from an offset of its own. The object keeps the blob
// value; the decoder it holds owns a share of it too, so every StreamReading
// taken from it reads valid bytes after the object and the caller's blob are gone.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamDecoding.h"
#include "Tavik_ValueBlob.h"

using Tavik::StreamDecoding;

PyTypeObject *P_Tavik_StreamDecoding_Type = nullptr;
PyObject *P_Tavik_StreamDecoding_New(std::shared_ptr<StreamDecoding> decoder,
                                     std::shared_ptr<Tavik::ValueBlob> blob) {
  if (P_Tavik_StreamDecoding_Type == nullptr) {
    return P_TavikType_NotAvailable("kqtavik.StreamDecoding");
  }
  return P_TavikStreamTypes::newWithBlob(P_Tavik_StreamDecoding_Type, false, std::move(decoder),
                                         std::move(blob));
}
int P_Tavik_StreamDecoding_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_StreamDecoding_Type, object);
}

namespace P_Tavik_StreamDecoding {

const std::shared_ptr<StreamDecoding> &held(PyObject *self) {
  return P_TavikShared_Get<StreamDecoding>(self);
}

PyObject *tp_m_has_more(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(held(self)->hasMore());
}

PyObject *tp_m_rewind(PyObject *self, PyObject *) {
  try {
    held(self)->rewind();
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"offset", P_TavikStreamTypes::tp_m_offset<StreamDecoding>, METH_NOARGS,
     "offset($self)\n--\n\nRead the offset in the stream."},
    {"has_more", tp_m_has_more, METH_NOARGS,
     "has_more($self)\n--\n\nReturn True if there is something to read."},
    {"blob", P_TavikStreamTypes::tp_m_blob<StreamDecoding>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob."},
    P_TAVIK_STREAM_READ_METHODS(StreamDecoding, "Read aan return a Python float.", "Read and return an uuid.",
                                "Read a return a Python str.",
                                "Read an array of doubles and return a vec<double, size>."),
    {"rewind", tp_m_rewind, METH_NOARGS, "rewind($self)\n--\n\nRewind the stream."},
    P_TAVIK_STREAM_READING_METHOD(StreamDecoding),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "An interface used to read data from a blob.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikSharedWithBlob_Dealloc<StreamDecoding>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.StreamDecoding", sizeof(P_TavikSharedWithBlob<StreamDecoding>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_StreamDecoding

P_TAVIK_STREAM_ADD_OBJECT(StreamDecoding)
