// kqtavik.StreamRawReading: the handle on any byte source, which the stream
// readers of the three codecs are built on. It has no method of its own.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawReading.h"

P_TAVIK_DEFINE_SHARED(StreamRawReading, Tavik::StreamRawReading)

namespace P_Tavik_StreamRawReading {

PyMethodDef tp_methods[] = {{nullptr, nullptr, 0, nullptr}};
const char tp_doc[] = "An interface used to read data.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(StreamRawReading, Tavik::StreamRawReading)

} // namespace P_Tavik_StreamRawReading

P_TAVIK_STREAM_ADD_OBJECT(StreamRawReading)
