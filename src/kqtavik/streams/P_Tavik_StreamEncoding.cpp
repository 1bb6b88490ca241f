// kqtavik.StreamEncoding: an encoder of one codec that writes into a blob of
// its own and hands it over once, at end_encoding().

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamEncoding.h"

using Tavik::StreamEncoding;

// Collects written values in an encoder and turns them into a blob at the end. The write methods
// and the StreamWriting handle come from the shared macros, and all act on the one encoder this
// object holds. Writing comes first and end_encoding last; is_ended tells which side of that step
// the encoder is on.
P_TAVIK_DEFINE_SHARED(StreamEncoding, Tavik::StreamEncoding)

namespace P_Tavik_StreamEncoding {

const std::shared_ptr<StreamEncoding> &held(PyObject *self) {
  return P_TavikShared_Get<StreamEncoding>(self);
}

PyObject *tp_m_is_ended(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(held(self)->isEnded());
}

PyObject *tp_m_end_encoding(PyObject *self, PyObject *) {
  try {
    // The finished blob is returned by value, so the local owns it while the Python wrapper is
    // made.
    Tavik::Blob blob = held(self)->endEncoding();
    return P_TavikWrapper::wrapBlob(blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"is_ended", tp_m_is_ended, METH_NOARGS, "is_ended($self)\n--\n\nReturn True if the stream is ended."},
    P_TAVIK_STREAM_WRITE_METHODS(StreamEncoding),
    {"end_encoding", tp_m_end_encoding, METH_NOARGS,
     "end_encoding($self)\n--\n\nReturn the blob and set the flag ended to True."},
    P_TAVIK_STREAM_WRITING_METHOD(StreamEncoding, "Return a StreamWriting interface."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "An interface used to write data to a blob.\n\nNote: Not directly instantiable.\n";
// tp_methods and tp_doc are not passed to the macro, which picks them up by name, so both must be
// defined above it.
P_TAVIK_STREAM_INTERFACE_SPEC(StreamEncoding, StreamEncoding)

} // namespace P_Tavik_StreamEncoding

P_TAVIK_STREAM_ADD_OBJECT(StreamEncoding)
