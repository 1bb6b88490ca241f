// kqtavik.StreamRawWriter: writes the "StreamRaw" layout into a byte sink.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamRawWriting.h"

namespace P_Tavik_StreamRawWriter {
const char tp_doc[] = "StreamRawWriter(stream_raw_writing)\n--\n\nA class used to write data through the "
                      "StreamRawWriting interface.";
} // namespace P_Tavik_StreamRawWriter

P_TAVIK_STREAM_WRITER_TYPE(StreamRawWriter)
