// kqtavik.StreamReading: any reader or decoder of any codec, seen through its
// read operations only; what the system's deserialisers take.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamReading.h"

using Tavik::StreamReading;

P_TAVIK_DEFINE_SHARED(StreamReading, Tavik::StreamReading)

namespace P_Tavik_StreamReading {

PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_READ_METHODS(StreamReading, "Read aan return a Python float.", "Read and return an uuid.",
                                "Read and return a Python str.",
                                "Read an array of doubles and return a vec<double, size>."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "An interface used to read data.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(StreamReading, StreamReading)

} // namespace P_Tavik_StreamReading

P_TAVIK_STREAM_ADD_OBJECT(StreamReading)
