// kqtavik.StreamBinaryWriter: writes the "StreamBinary" layout into a byte sink.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamRawWriting.h"

namespace P_Tavik_StreamBinaryWriter {
const char tp_doc[] = "StreamBinaryWriter(stream_raw_reading)\n--\n\nA class used to write data through the "
                      "StreamRawWriting interface\n(handle endianness).";
} // namespace P_Tavik_StreamBinaryWriter

P_TAVIK_STREAM_WRITER_TYPE(StreamBinaryWriter)
