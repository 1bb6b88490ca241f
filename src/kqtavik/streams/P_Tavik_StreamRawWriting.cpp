// kqtavik.StreamRawWriting: the handle on any byte sink, which the stream
// writers of the three codecs are built on. It has no method of its own.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawWriting.h"

P_TAVIK_DEFINE_SHARED(StreamRawWriting, Tavik::StreamRawWriting)

namespace P_Tavik_StreamRawWriting {

PyMethodDef tp_methods[] = {{nullptr, nullptr, 0, nullptr}};
const char tp_doc[] = "An interface to write data.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(StreamRawWriting, Tavik::StreamRawWriting)

} // namespace P_Tavik_StreamRawWriting

P_TAVIK_STREAM_ADD_OBJECT(StreamRawWriting)
