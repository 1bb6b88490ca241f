// kqtavik.StreamRawReader: reads the "StreamRaw" layout from a byte source.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamRawReader.h"
#include "Tavik_StreamRawReading.h"

namespace P_Tavik_StreamRawReader {
const char tp_doc[] = "StreamRawReader(stream_raw_reading)\n--\n\nAn class used to read data through the "
                      "StreamRawReading interface.";
} // namespace P_Tavik_StreamRawReader

P_TAVIK_STREAM_READER_TYPE(StreamRawReader, "Read aan return a Python float.", "Read and return an uuid.",
                           "Read an array of doubles and return a vec<double, size>.")
