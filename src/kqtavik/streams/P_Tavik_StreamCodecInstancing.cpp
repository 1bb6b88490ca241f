// kqtavik.StreamCodecInstancing: one of the three codec singletons, which
// makes encoders, decoders and sizers; every stream_codec_instancing keyword
// takes one.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_ValueBlob.h"

using Tavik::StreamCodecInstancing;

// Wraps a codec singleton and works as a factory: its create methods ask the codec for a new C++
// object and pass it to the New function of the matching Python type. The encoder and the sizer
// need no input, while the decoder is made over a blob and has to keep it alive. C++ exceptions
// are caught in each method that may raise, since they must not pass through the interpreter's C
// frames.
P_TAVIK_DEFINE_SHARED(StreamCodecInstancing, Tavik::StreamCodecInstancing)

namespace P_Tavik_StreamCodecInstancing {

const std::shared_ptr<StreamCodecInstancing> &held(PyObject *self) {
  return P_TavikShared_Get<StreamCodecInstancing>(self);
}

// Gives the bare codec name, without quotes or class name. The type has no tp_str slot, so str()
// and formatted strings show the same text.
PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(held(self)->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_name(PyObject *self, PyObject *) { return tp_repr(self); }

PyObject *tp_m_create_encoder(PyObject *self, PyObject *) {
  try {
    return P_Tavik_StreamEncoding_New(held(self)->createEncoder());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The decoder reads the blob value's bytes in place and owns a share of it.
PyObject *tp_m_create_decoder(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", nullptr};
  PyObject *object = nullptr;
  // The order matters: the O format accepts an object of whatever type, and the second test checks
  // that it is a ValueBlob only once parsing has set the pointer. The cast in P_TavikShared_Get
  // below relies on that check.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object) ||
      !P_TavikType_Argument(object, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob")) {
    return nullptr;
  }
  try {
    const auto &blob = P_TavikShared_Get<Tavik::ValueBlob>(object);
    // The decoder is made over blob->value, the bytes inside the shared ValueBlob, so they must
    // outlive it. withBlob ties a share of the blob to the decoder pointer, and the next line
    // hands the same blob to the Python object for its blob() method. As blob is a const
    // reference, the first use cannot move it away from the second.
    auto decoder = P_TavikStreamTypes::withBlob(held(self)->createDecoder(blob->value), blob);
    return P_Tavik_StreamDecoding_New(std::move(decoder), blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_create_sizer(PyObject *self, PyObject *) {
  try {
    return P_Tavik_StreamSizing_New(held(self)->createSizer());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"create_encoder", tp_m_create_encoder, METH_NOARGS,
     "create_encoder($self)\n--\n\nCreate and return an encoder."},
    {"create_decoder", P_TavikStreamTypes::function(tp_m_create_decoder), METH_VARARGS | METH_KEYWORDS,
     "create_decoder($self, blob)\n--\n\nCreate and return a decoder."},
    {"create_sizer", tp_m_create_sizer, METH_NOARGS, "create_sizer($self)\n--\n\nCreate and return a sizer."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "An interface used to create encoder, decoder and sizer.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<StreamCodecInstancing>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// There is no tp_new, and the flag stops Python from inheriting one, so code gets these objects
// from Codec.query, Codec.check or the Codec constants, not by calling the type.
PyType_Spec t_spec = {"kqtavik.StreamCodecInstancing", sizeof(P_TavikShared<StreamCodecInstancing>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_StreamCodecInstancing

P_TAVIK_STREAM_ADD_OBJECT(StreamCodecInstancing)
