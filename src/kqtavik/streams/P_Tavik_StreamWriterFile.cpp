// kqtavik.StreamWriterFile: a byte sink into a file opened for binary writing
// (created or cut to zero length). Opening, writing and closing run without
// the interpreter lock.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamWriterFile.h"

using Tavik::StreamWriterFile;

P_TAVIK_STREAM_DEFINE_SINK(StreamWriterFile)

namespace P_Tavik_StreamWriterFile {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikStreamTypes::newFile<P_TavikStreamWriterFile, StreamWriterFile>(type, args, kwargs);
}

void closeFile(StreamWriterFile &file) { file.close(); }

PyMethodDef tp_methods[] = {
    P_TAVIK_STREAM_OFFSET_METHOD(P_TavikStreamWriterFile),
    {"close", P_TavikStreamTypes::tp_m_unlocked<P_TavikStreamWriterFile, StreamWriterFile, closeFile>,
     METH_NOARGS, "close($self)\n--\n\nClose the file."},
    P_TAVIK_STREAM_RAW_WRITING_METHOD(P_TavikStreamWriterFile, "Return the StreamRawWriting interface."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "StreamWriterFile()\n--\n\nA class used to write data to a file.";
P_TAVIK_STREAM_ENDPOINT_SPEC(StreamWriterFile, P_TavikStreamWriterFile)

} // namespace P_Tavik_StreamWriterFile

P_TAVIK_STREAM_ADD_OBJECT(StreamWriterFile)
