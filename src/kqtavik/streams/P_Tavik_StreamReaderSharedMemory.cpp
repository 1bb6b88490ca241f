// kqtavik.StreamReaderSharedMemory: a byte source over a shared memory region,
// which it shares. Reads run without the interpreter lock.

#include "P_TavikStreamTypes.h"

#include "Tavik_SharedMemory.h"
#include "Tavik_StreamReaderSharedMemory.h"

using Tavik::StreamReaderSharedMemory;

// Lets stream readers take their bytes from a shared memory region. Construction goes through the
// common newSharedMemory helper, and the methods give the offset, go back to the start or hand out
// the raw reading handle.
P_TAVIK_STREAM_DEFINE_TYPE(StreamReaderSharedMemory)

namespace P_Tavik_StreamReaderSharedMemory {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikStreamTypes::newSharedMemory<P_TavikStreamReaderSharedMemory, StreamReaderSharedMemory>(
      type, args, kwargs);
}

// A named function because tp_m_unlocked takes its action as a template argument. It runs without
// the interpreter lock, as closing does in StreamReaderFile, so it must not touch Python objects
// or set a Python error.
void rewindRegion(StreamReaderSharedMemory &source) { source.rewind(); }

PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_OFFSET_METHOD(P_TavikStreamReaderSharedMemory),
    {"rewind",
     P_TavikStreamTypes::tp_m_unlocked<P_TavikStreamReaderSharedMemory, StreamReaderSharedMemory,
                                       rewindRegion>,
     METH_NOARGS, "rewind($self)\n--\n\nRewind the stream."},
    P_TAVIK_STREAM_RAW_READING_METHOD(P_TavikStreamReaderSharedMemory),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "StreamReaderSharedMemory()\n--\n\nA class used to read data from a shared memory region.";
P_TAVIK_STREAM_ENDPOINT_SPEC(StreamReaderSharedMemory, P_TavikStreamReaderSharedMemory)

} // namespace P_Tavik_StreamReaderSharedMemory

P_TAVIK_STREAM_ADD_OBJECT(StreamReaderSharedMemory)
