// kqtavik.StreamTokenBinaryWriter: writes the "StreamTokenBinary" layout into a byte sink, a token before
// each value.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawWriting.h"
#include "Tavik_StreamTokenBinaryWriter.h"

namespace P_Tavik_StreamTokenBinaryWriter {
const char tp_doc[] = "StreamTokenBinaryWriter(stream_raw_reading)\n--\n\nA class used to write through the "
                      "StreamRawWriting interface\n(handle endianness).";
} // namespace P_Tavik_StreamTokenBinaryWriter

P_TAVIK_STREAM_WRITER_TYPE(StreamTokenBinaryWriter)
