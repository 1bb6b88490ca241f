// kqtavik.StreamWriting: any writer or encoder of any codec, seen through its
// write operations only; what the system's serialisers take.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamWriting.h"

using Tavik::StreamWriting;

P_TAVIK_DEFINE_SHARED(StreamWriting, Tavik::StreamWriting)

namespace P_Tavik_StreamWriting {

PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_WRITE_METHODS(StreamWriting),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "An interface used to read data.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(StreamWriting, StreamWriting)

} // namespace P_Tavik_StreamWriting

P_TAVIK_STREAM_ADD_OBJECT(StreamWriting)
