// kqtavik.StreamBinaryReader: reads the "StreamBinary" layout from a byte source.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamRawReading.h"

namespace P_Tavik_StreamBinaryReader {
// The macro below gets the type name and three method doc strings but not this text, so tp_doc
// must stand in this namespace, under this name, for the macro to find.
const char tp_doc[] = "StreamBinaryReader(stream_raw_reading)\n--\n\nA class used to read data through the "
                      "StreamRawReading interface\n(handle endianness).";
} // namespace P_Tavik_StreamBinaryReader

P_TAVIK_STREAM_READER_TYPE(StreamBinaryReader, "Read and return a Python float.", "Read and return uuid.",
                           "Read an array of doubles and return a vec<double, size>.")
