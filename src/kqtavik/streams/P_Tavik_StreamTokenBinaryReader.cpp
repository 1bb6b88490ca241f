// kqtavik.StreamTokenBinaryReader: reads the "StreamTokenBinary" layout from a byte source,
// checking the token before each value.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamTokenBinaryReader.h"

namespace P_Tavik_StreamTokenBinaryReader {
const char tp_doc[] = "StreamTokenBinaryReader(stream_raw_reading)\n--\n\nA class used to read through the "
                      "StreamRawReading interface\n(handle endianness).";
} // namespace P_Tavik_StreamTokenBinaryReader

P_TAVIK_STREAM_READER_TYPE(StreamTokenBinaryReader, "Read aan return a float.", "Read and return an uuid.",
                           "Read an array of double and return a vec<double, size>.")
