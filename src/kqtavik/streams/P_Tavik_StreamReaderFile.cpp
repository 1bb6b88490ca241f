// kqtavik.StreamReaderFile: a byte source over a file opened for binary
// reading. Opening, reading and closing run without the interpreter lock.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamReaderFile.h"

using Tavik::StreamReaderFile;

P_TAVIK_STREAM_DEFINE_TYPE(StreamReaderFile)

namespace P_Tavik_StreamReaderFile {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikStreamTypes::newFile<P_TavikStreamReaderFile, StreamReaderFile>(type, args, kwargs);
}

void closeFile(StreamReaderFile &file) { file.close(); }

PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_OFFSET_METHOD(P_TavikStreamReaderFile),
    {"close", P_TavikStreamTypes::tp_m_unlocked<P_TavikStreamReaderFile, StreamReaderFile, closeFile>,
     METH_NOARGS, "close($self)\n--\n\nClose the file."},
    P_TAVIK_STREAM_RAW_READING_METHOD(P_TavikStreamReaderFile),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "StreamReaderFile()\n--\n\nA class used to read data from a file.";
P_TAVIK_STREAM_ENDPOINT_SPEC(StreamReaderFile, P_TavikStreamReaderFile)

} // namespace P_Tavik_StreamReaderFile

P_TAVIK_STREAM_ADD_OBJECT(StreamReaderFile)
