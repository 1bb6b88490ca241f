// kqtavik.ValueBlob: an immutable blob value, whose bytes Python reads in
// place: a read-only buffer, a sequence of byte values, bytes, Base64 text.

#include "P_TavikValueScalar.h"

#include "Tavik_Base64.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StringHelper.h"
#include "Tavik_ValueBlob.h"

using Tavik::ValueBlob;

// Gives Python several views of one immutable run of bytes. Nearly every method starts from
// bytesOf, which reaches the blob inside the shared value; indexing and the buffer read it in
// place, while encoded, Base64, embed and the digest build new objects from it. The static
// base64_decode runs the other way, from text to a new blob. Since the bytes do not change,
// readers need no locking or copying among themselves.
P_TAVIK_DEFINE_SHARED(ValueBlob, Tavik::ValueBlob)

namespace P_Tavik_ValueBlob {

// Returns a reference into the held value, not a copy, so it may be used only while something
// keeps that value alive. Inside a method call, self does.
const Tavik::Blob &bytesOf(PyObject *self) { return P_TavikValueScalar::held<ValueBlob>(self)->value; }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The first lambda decodes a given object into a blob; the second needs no input and supplies
  // the empty blob.
  return P_TavikValueScalar::construct<ValueBlob>(
      type, args, kwargs, "initial_value", "P_Tavik_ValueBlob.tp_new", true,
      [](P_TavikDecoderContext &context, PyObject *object) {
        return P_TavikDecoderHelper::decodeBlob(context, object);
      },
      [] { return ValueBlob::Empty(); });
}

// Having a length is also what lets the interpreter adjust negative indexes before it calls
// sq_item.
Py_ssize_t sq_length(PyObject *self) { return static_cast<Py_ssize_t>(bytesOf(self).size()); }

// Compared as unsigned: a negative index left after the interpreter's
// adjustment is out of range too.
PyObject *sq_item(PyObject *self, Py_ssize_t index) {
  const auto &bytes = bytesOf(self);
  // With 3 bytes, index -1 arrives as 2 and is valid. Index -5 arrives as -2, which becomes a huge
  // size_t and fails this single test. An empty blob refuses every index.
  if (static_cast<size_t>(index) >= bytes.size()) {
    // IndexError is also the signal that ends Python's index-based iteration, so another exception
    // type here would make such a loop fail instead of stop.
    PyErr_SetString(PyExc_IndexError, "blob index out of range");
    return nullptr;
  }
  return P_TavikWrapper::wrapUInt8(bytes[static_cast<size_t>(index)]);
}

// The bytes belong to an immutable value that other wrappers share: the view
// is read-only, and a request for a writable one is refused (BufferError).
int bf_getbuffer(PyObject *self, Py_buffer *view, int flags) {
  if (view == nullptr) {
    PyErr_SetString(PyExc_ValueError, "NULL view in getbuffer");
    return -1;
  }
  const auto &bytes = bytesOf(self);
  // FillInfo stores a new reference to self in the view, so the bytes outlive the caller's own
  // reference: a memoryview stays usable after the blob variable is deleted. Nothing is allocated
  // per view, so no release function is needed. The const_cast only satisfies the signature; the 1
  // marks the memory read-only.
  return PyBuffer_FillInfo(view, self, const_cast<uint8_t *>(bytes.data()),
                           static_cast<Py_ssize_t>(bytes.size()), 1, flags);
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  const auto &bytes = bytesOf(self);
  // Copies the bytes, so the result does not depend on this wrapper. The explicit length keeps
  // zero bytes that a C string would stop at.
  return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject *tp_m_size(PyObject *self, PyObject *) { return P_TavikWrapper::wrapSize_t(bytesOf(self).size()); }

PyObject *tp_m_base64_encode(PyObject *self, PyObject *) {
  try {
    // For example, the bytes 1, 2, 3 become the text AQID.
    return P_TavikWrapper::wrapString(Tavik::Base64::encode(bytesOf(self)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Static, so the first parameter carries no instance and is ignored. Both the string check and the
// decoding run inside the try, so text that either one rejects by throwing ends as a Python error.
PyObject *m_base64_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"base64_string", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  try {
    Tavik::Blob bytes = Tavik::Base64::decode(P_TavikWrapper::checkString(object));
    return P_TavikWrapper::wrapBlob(bytes);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_embed(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", nullptr};
  const char *name = nullptr;
  // The s format accepts only str and refuses one with an embedded null character. The pointer it
  // yields belongs to the Python string, which the arguments keep alive during the call; it must
  // not be freed or kept.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<char **>(kws), &name)) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapString(Tavik::StringHelper::embed(name, bytesOf(self)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Registered with arguments, which it does not read.
PyObject *tp_m_sha1(PyObject *self, PyObject *, PyObject *) {
  try {
    const auto &bytes = bytesOf(self);
    return P_TavikWrapper::wrapString(Tavik::HashSHA1::hash(bytes.data(), bytes.size()));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Entries with METH_KEYWORDS take three parameters, one more than the table's function type
// declares, hence the wrapping in function. The flags must match each signature, because the
// interpreter chooses how to call from them.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueBlob),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueBlob, ValueBlob, "Return a blob or raise."),
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a Python bytes."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueBlob),
    {"size", tp_m_size, METH_NOARGS, "size($self)\n--\n\nReturn the size."},
    {"base64_encode", tp_m_base64_encode, METH_NOARGS,
     "base64_encode($self)\n--\n\nReturn the base64 encoded string representation of this blob."},
    {"base64_decode", P_TavikValueScalar::function(m_base64_decode),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "base64_decode(base64_string)\n--\n\nReturn a blob from a base64 encoded string."},
    {"embed", P_TavikValueScalar::function(tp_m_embed), METH_VARARGS | METH_KEYWORDS,
     "embed($self, name)\n--\n\nReturn the blob as C source code: an array named name_data holding its "
     "bytes."},
    {"sha1", P_TavikValueScalar::function(tp_m_sha1), METH_VARARGS | METH_KEYWORDS,
     "sha1($self)\n--\n\nReturn the hexdigest (SHA1)."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueBlob(initial_value=None)\n--\n\nA class used to represent a value of type blob.\nSeamless "
    "with bytes, bytearray and base64_string.\n\nOr use Value.create(Type.BLOB [, initial_value]).";

// Adds the sequence and buffer protocols to the slots shared by the scalar values. The zero entry
// ends the list and must stay last.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueBlob, tp_doc),
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {Py_bf_getbuffer, reinterpret_cast<void *>(bf_getbuffer)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueBlob", sizeof(P_TavikShared<ValueBlob>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueBlob

bool P_Tavik_ValueBlob_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueBlob::t_spec, &P_Tavik_ValueBlob_Type);
}
