// kqtavik.BlobEncoder: builds a blob element by element from Python numbers
// and sequences, for the views and arrays of the same layout to read back.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobEncoder.h"
#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_ValueBlob.h"

using Tavik::BlobEncoder;

// Turns Python values into the bytes of a blob by passing them one at a time to a core encoder
// that the Python object holds through a shared pointer. The constructor makes the encoder from a
// blob layout, write converts and appends one element, and end_encoding hands the result out as a
// ValueBlob. The wrapper keeps no progress of its own, so the core alone decides what a write
// after the end does. Each method that calls the core catches its exceptions and turns them into
// Python errors, because a C++ exception must not unwind through the interpreter's C frames.
P_TAVIK_DEFINE_SHARED(BlobEncoder, Tavik::BlobEncoder)

namespace P_Tavik_BlobEncoder {

using P_TavikBlob::field;
using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

const std::shared_ptr<BlobEncoder> &held(PyObject *self) { return P_TavikShared_Get<BlobEncoder>(self); }

// The "O!" format refuses anything but a BlobLayout and sets the TypeError itself, so a failed
// parse only has to return null. The layout pointer it fills is borrowed from the arguments, which
// the caller keeps alive for the call.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", nullptr};
  PyObject *layout = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_BlobLayout_Type,
                                   &layout)) {
    return nullptr;
  }
  try {
    return P_TavikValueScalar::allocate<BlobEncoder>(type, BlobEncoder::make(P_TavikBlob::layoutOf(layout)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Converted against the element's value type before the core writes it.
PyObject *tp_m_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  try {
    auto &encoder = *held(self);
    // The conversion is an argument of write, so it finishes first: if it throws, this call has
    // written nothing. The expected type comes from the encoder's own layout.
    encoder.write(P_TavikWrapper::checkValue(value, encoder.encoderLayout()->type()));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// CPython passes null as the second argument of a METH_NOARGS method, hence the unnamed parameter.
PyObject *tp_m_end_encoding(PyObject *self, PyObject *) {
  try {
    return P_Tavik_ValueBlob_New(held(self)->endEncoding());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Methods that take keywords have three parameters and go through function() to fit the table's
// two-parameter pointer type; their flags must keep METH_KEYWORDS, or CPython would call them with
// the wrong arguments.
PyMethodDef tp_methods[] = {
    {"encoder_layout",
     field<BlobEncoder,
           [](const BlobEncoder &e) { return P_Tavik_BlobEncoderLayout_New(e.encoderLayout()); }>,
     METH_NOARGS, "encoder_layout($self)\n--\n\nReturn the encoder layout."},
    {"blob_layout", field<BlobEncoder, P_TavikBlob::layoutCopy<BlobEncoder>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the layout of the blob."},
    {"write", function(tp_m_write), METH_VARARGS | METH_KEYWORDS,
     "write($self, value)\n--\n\nWrite a value at the end of the blob.\nThe parameter value is an int, a "
     "real or a "
     "tuple compatible with\nthe layout."},
    {"end_encoding", tp_m_end_encoding, METH_NOARGS, "end_encoding($self)\n--\n\nReturn the encoded blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "BlobEncoder(blob_layout)\n--\n\nA class used to encode a blob.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<BlobEncoder>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The basic size must match the struct that the dealloc slot works on. Without Py_TPFLAGS_BASETYPE
// Python code cannot subclass the type.
PyType_Spec t_spec = {"kqtavik.BlobEncoder", sizeof(P_TavikShared<BlobEncoder>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_BlobEncoder

bool P_Tavik_BlobEncoder_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobEncoder::t_spec, &P_Tavik_BlobEncoder_Type);
}
