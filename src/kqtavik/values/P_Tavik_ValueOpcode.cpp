// kqtavik.ValueOpcode: the static services of opcode lists: their binary form
// in a blob (encode, decode) and on a stream (write, read).

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Blob.h"
#include "Tavik_Definitions.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOpcodeReader.h"
#include "Tavik_ValueOpcodeWriter.h"

// Moves lists of opcodes between Python and their binary form through four static methods, two
// working on blobs and two on streams. On the way out, a Python sequence is first collected into a
// core list and then handed to the encoder or writer; on the way in, the decoder or reader
// resolves the data against a set of definitions and the result is wrapped as a Python list.
// Python arguments are type-checked before their core objects are fetched, and core exceptions
// become Python errors. The Python type holds no state and can't be instantiated.
PyTypeObject *P_Tavik_ValueOpcode_Type = nullptr;

int P_Tavik_ValueOpcode_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueOpcode_Type, object);
}

namespace P_Tavik_ValueOpcode {

using Kwargs = char **;

// The core opcodes of a sequence of views, in order, shared. False with a
// TypeError when opcodes is no sequence or one element is no view, or with
// the sequence's own error when fetching an element fails.
bool collect(PyObject *sequence, Tavik::ValueOpcodes &opcodes) {
  // An object that isn't a sequence, such as a set or a generator, and one whose length fails both
  // end up as -1, so a single branch reports them.
  const Py_ssize_t size = PySequence_Check(sequence) ? PySequence_Size(sequence) : -1;
  if (size < 0) {
    // Drops an error left by a failed PySequence_Size, so that the TypeError below replaces it.
    // Passing 5 gives "opcodes must be a sequence, not int".
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "opcodes must be a sequence, not %s", Py_TYPE(sequence)->tp_name);
    return false;
  }
  opcodes.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    // Returns a new reference, so each path after the null test has to release it once. The size
    // was read once before the loop; a sequence that shrinks meanwhile fails here with its own
    // error.
    PyObject *item = PySequence_GetItem(sequence, i);
    if (item == nullptr) {
      return false;
    }
    auto opcode = P_TavikWrapper::queryUnwrapOpcode(item);
    if (!opcode) {
      // The message reads the type name through item, so it must be built before the reference is
      // dropped.
      PyErr_Format(PyExc_TypeError, "element at index %zd must be an opcode, not %s", i,
                   Py_TYPE(item)->tp_name);
      Py_DECREF(item);
      return false;
    }
    // The unwrapped opcode has its own share of the core object, so the Python view can be
    // released before it is stored.
    Py_DECREF(item);
    opcodes.push_back(std::move(opcode));
  }
  // An empty sequence gets here with no opcodes and counts as success.
  return true;
}

bool definitionsArgument(PyObject *object) {
  return P_TavikType_Argument(object, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                              "definitions");
}

// Does no type check: callers run definitionsArgument on the object first. The reference points
// into the Python object, which the call's arguments keep alive.
const std::shared_ptr<const Tavik::Definitions> &definitionsOf(PyObject *object) {
  return P_TavikShared_Get<const Tavik::Definitions>(object);
}

PyDoc_STRVAR(m_encode_doc, "encode(opcodes, *, stream_codec_instancing=None)\n--\n\nReturn a blob that "
                           "encodes the list of opcodes with a StreamBinaryCodec if not\nspecified.");
PyObject *m_encode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"opcodes", "stream_codec_instancing", nullptr};
  PyObject *sequence = nullptr, *codecObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O", const_cast<Kwargs>(kws), &sequence, &codecObject)) {
    return nullptr;
  }
  // Success is reported apart from the codec itself, so callers test ok and not the returned
  // codec. When the argument is omitted, codecObject is still null.
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  Tavik::ValueOpcodes opcodes;
  // The short circuit skips collect when the codec was refused, so the error already set isn't
  // overwritten.
  if (!ok || !collect(sequence, opcodes)) {
    return nullptr;
  }
  try {
    Tavik::Blob blob = Tavik::ValueOpcodeEncoder::encode(opcodes, codec);
    return P_TavikWrapper::wrapBlob(blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The codec may also come third by position, although the docstring shows it after "*".
PyDoc_STRVAR(m_decode_doc,
             "decode(blob, definitions, *, stream_codec_instancing=None)\n--\n\nReturn a list of opcodes "
             "by decoding the blob with a StreamBinaryCodec if not\nspecified.\n.");
PyObject *m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "definitions", "stream_codec_instancing", nullptr};
  PyObject *blob = nullptr, *definitions = nullptr, *codecObject = nullptr;
  // The checks run left to right and stop at the first failure, which leaves its error set. Both
  // objects have passed their type check before P_TavikShared_Get reads them below.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O", const_cast<Kwargs>(kws), &blob, &definitions,
                                   &codecObject) ||
      !P_TavikType_Argument(blob, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob") ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapListOfOpcode(Tavik::ValueOpcodeDecoder::decode(
        P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec, definitionsOf(definitions)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_write_doc, "write(opcodes, stream_writing)\n--\n\nWrite the list of opcodes to the stream.");
PyObject *m_write(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"opcodes", "stream_writing", nullptr};
  PyObject *sequence = nullptr, *writing = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &sequence, &writing) ||
      !P_TavikType_Argument(writing, P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting", "stream_writing")) {
    return nullptr;
  }
  Tavik::ValueOpcodes opcodes;
  // The full list is checked before the writer starts: if the element at index 2 is no opcode, the
  // first two aren't written either.
  if (!collect(sequence, opcodes)) {
    return nullptr;
  }
  try {
    // The write runs as a callable inside P_TavikStreamKept, and the references it captures stay
    // valid because it is called before this statement ends.
    P_TavikStreamKept(
        [&] { Tavik::ValueOpcodeWriter::write(opcodes, P_TavikShared_Get<Tavik::StreamWriting>(writing)); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_read_doc,
             "read(stream_reading, definitions)\n--\n\nRead and return the list of opcodes from the stream.");
PyObject *m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_reading", "definitions", nullptr};
  PyObject *reading = nullptr, *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &reading, &definitions) ||
      !P_TavikType_Argument(reading, P_Tavik_StreamReading_Type, "kqtavik.StreamReading", "stream_reading") ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  try {
    // Just the read takes place inside P_TavikStreamKept; the Python list is built from its result
    // after that call has returned.
    return P_TavikWrapper::wrapListOfOpcode(P_TavikStreamKept([&] {
      return Tavik::ValueOpcodeReader::read(P_TavikShared_Get<Tavik::StreamReading>(reading),
                                            definitionsOf(definitions));
    }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Going through void (*)() avoids the compiler's warning about casting between incompatible
// function types. The pointer is sound only if the table's flags match the real signature.
template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// METH_STATIC makes Python pass null as the first argument, which is why these functions leave it
// unnamed.
PyMethodDef tp_methods[] = {
    {"encode", function(m_encode), METH_VARARGS | METH_KEYWORDS | METH_STATIC, m_encode_doc},
    {"decode", function(m_decode), METH_VARARGS | METH_KEYWORDS | METH_STATIC, m_decode_doc},
    {"write", function(m_write), METH_VARARGS | METH_KEYWORDS | METH_STATIC, m_write_doc},
    {"read", function(m_read), METH_VARARGS | METH_KEYWORDS | METH_STATIC, m_read_doc},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A utility class to handle opcodes encoder and streamer.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// With instantiation disallowed, ValueOpcode() raises a TypeError, while the static methods remain
// callable on the type itself.
PyType_Spec t_spec = {"kqtavik.ValueOpcode", sizeof(P_TavikStateless), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_ValueOpcode

bool P_Tavik_ValueOpcode_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueOpcode::t_spec, &P_Tavik_ValueOpcode_Type);
}
