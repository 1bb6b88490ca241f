// kqtavik.StreamWriterBlob: a byte sink that grows a blob of its own.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamWriterBlob.h"

using Tavik::StreamWriterBlob;

P_TAVIK_DEFINE_SHARED(StreamWriterBlob, Tavik::StreamWriterBlob)

namespace P_Tavik_StreamWriterBlob {

// Arguments given are not looked at.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  try {
    return P_TavikStreamTypes::allocate(type, StreamWriterBlob::make());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A copy of the bytes written so far: later writes do not show in it.
PyObject *tp_m_blob(PyObject *self, PyObject *) {
  try {
    Tavik::Blob bytes = P_TavikShared_Get<StreamWriterBlob>(self)->blob();
    return P_TavikWrapper::wrapBlob(bytes);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"blob", tp_m_blob, METH_NOARGS, "blob($self)\n--\n\nReturn the blob."},
    P_TAVIK_STREAM_RAW_WRITING_METHOD(StreamWriterBlob, "Return the StreamRawWriting interface."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "StreamWriterBlob()\n--\n\nA class used to write data to a blob.";
P_TAVIK_STREAM_ENDPOINT_SPEC(StreamWriterBlob, StreamWriterBlob)

} // namespace P_Tavik_StreamWriterBlob

P_TAVIK_STREAM_ADD_OBJECT(StreamWriterBlob)
