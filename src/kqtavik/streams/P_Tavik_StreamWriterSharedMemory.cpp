// kqtavik.StreamWriterSharedMemory: a byte sink into a shared memory region,
// which it shares. Writes run without the interpreter lock.

#include "P_TavikStreamTypes.h"

#include "Tavik_SharedMemory.h"
#include "Tavik_StreamWriterSharedMemory.h"

using Tavik::StreamWriterSharedMemory;

P_TAVIK_STREAM_DEFINE_SINK(StreamWriterSharedMemory)

namespace P_Tavik_StreamWriterSharedMemory {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The first template argument is the Python object's layout, the second the core sink inside it;
  // the methods below must name the same pair.
  return P_TavikStreamTypes::newSharedMemory<P_TavikStreamWriterSharedMemory, StreamWriterSharedMemory>(
      type, args, kwargs);
}

// A free function taking the sink by reference, because tp_m_unlocked expects its action as a
// template argument called with the sink.
void rewindRegion(StreamWriterSharedMemory &sink) { sink.rewind(); }

// Every method here uses P_TavikStreamWriterSharedMemory as the layout of self, matching the type
// spec below; another layout would misread the object.
PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_OFFSET_METHOD(P_TavikStreamWriterSharedMemory),
    {"rewind",
     P_TavikStreamTypes::tp_m_unlocked<P_TavikStreamWriterSharedMemory, StreamWriterSharedMemory,
                                       rewindRegion>,
     METH_NOARGS, "rewind($self)\n--\n\nRewind the stream."},
    P_TAVIK_STREAM_RAW_WRITING_METHOD(P_TavikStreamWriterSharedMemory, "Return StreamRawWriting interface."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "StreamWriterSharedMemory(shared_memory)\n--\n\nA class used to write data to a shared memory region.";
P_TAVIK_STREAM_ENDPOINT_SPEC(StreamWriterSharedMemory, P_TavikStreamWriterSharedMemory)

} // namespace P_Tavik_StreamWriterSharedMemory

P_TAVIK_STREAM_ADD_OBJECT(StreamWriterSharedMemory)
