// kqtavik.Type: the static services of the type system (binary form, streams,
// sizes, blob id use, digest) and the nineteen types without parameters as
// class constants.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_Definitions.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_Hashing.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_ValueBlob.h"

// Null until P_Tavik_Type_AddObject has registered the class; setConstant writes through it and so
// can run only after that.
PyTypeObject *P_Tavik_Type_Type = nullptr;

int P_Tavik_Type_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_Type_Type, object); }

namespace P_Tavik_Type {

using Kwargs = char **;

PyDoc_STRVAR(m_decode_doc, "decode(blob, definitions, *, stream_codec_instancing=None)\n--\n\nReturn a "
                           "type by decoding the blob with a StreamBinaryCodec if not\nspecified.");
PyObject *m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  // The names follow the order of the output pointers in the parse call. In the format, the bar
  // starts the optional arguments and the dollar sign makes the rest keyword only, so a codec
  // cannot be passed by position.
  static const char *kws[] = {"blob", "definitions", "stream_codec_instancing", nullptr};
  PyObject *blob = nullptr, *definitions = nullptr, *codecObject = nullptr;
  // The checks run from left to right and stop at the first failure. P_TavikShared_Get below
  // reinterprets the objects as these wrappers, so no use of blob or definitions may move ahead of
  // the checks.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$O", const_cast<Kwargs>(kws), &blob, &definitions,
                                   &codecObject) ||
      !P_TavikType_Argument(blob, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob") ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions")) {
    return nullptr;
  }
  // Failure is told by ok, not by the codec value, so test ok before using codec. When the keyword
  // is left out, codecObject is still null at this point.
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  try {
    // Decoding needs the definitions besides the bytes; both are read from the wrappers, which the
    // caller's argument tuple or keywords keep alive during the call.
    return P_TavikWrapper::wrapType(
        Tavik::TypeDecoder::decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec,
                                   P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_encode_doc, "encode(type, *, stream_codec_instancing=None)\n--\n\nReturn a blob that "
                           "encodes the type with a StreamBinaryCodec if not\nspecified.");
PyObject *m_encode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "stream_codec_instancing", nullptr};
  PyObject *typeObject = nullptr, *codecObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O", const_cast<Kwargs>(kws), &typeObject,
                                   &codecObject)) {
    return nullptr;
  }
  // The codec is checked before the type, so a call with both wrong reports the codec.
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  try {
    // Encoding ends in a core blob first, and only then is a Python object made of it. An
    // exception from either step reaches the same handler.
    Tavik::Blob blob = Tavik::TypeEncoder::encode(type, codec);
    return P_TavikWrapper::wrapBlob(blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_read_doc, "read(stream_reading, definitions)\n--\n\nRead and return a type.");
PyObject *m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_reading", "definitions", nullptr};
  PyObject *reading = nullptr, *definitions = nullptr;
  // Both arguments are required, and reading has to be the kqtavik.StreamReading interface itself:
  // a concrete reader object is judged by that same check.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &reading, &definitions) ||
      !P_TavikType_Argument(reading, P_Tavik_StreamReading_Type, "kqtavik.StreamReading", "stream_reading") ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions")) {
    return nullptr;
  }
  try {
    // Only the core read runs inside the lambda; its result is returned through P_TavikStreamKept
    // and wrapped as a Python object afterwards. Keep calls that create Python objects out of the
    // lambda.
    return P_TavikWrapper::wrapType(P_TavikStreamKept([&] {
      return Tavik::TypeReader::read(P_TavikShared_Get<Tavik::StreamReading>(reading),
                                     P_TavikShared_Get<const Tavik::Definitions>(definitions));
    }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_write_doc, "write(type, stream_writing)\n--\n\nWrite a type.");
PyObject *m_write(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "stream_writing", nullptr};
  PyObject *typeObject = nullptr, *writing = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &typeObject, &writing) ||
      !P_TavikType_Argument(writing, P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting", "stream_writing")) {
    return nullptr;
  }
  // The type is unwrapped before the stream is touched, so a wrong argument fails with nothing
  // written.
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  try {
    // The references captured by the lambda stay valid because the call completes before this
    // function goes on. An exception halfway leaves the stream as far as the writer got; nothing
    // here takes back what was written.
    P_TavikStreamKept(
        [&] { Tavik::TypeWriter::write(type, P_TavikShared_Get<Tavik::StreamWriting>(writing)); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_use_blob_id_doc, "use_blob_id(type)\n--\n\nReturn True if the type uses the type blob_id.");
PyObject *m_use_blob_id(PyObject *, PyObject *args, PyObject *kwargs) {
  // The helper takes the raw arguments and does the parsing for functions with a single type
  // argument. A null result means that the Python error is already set.
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  return PyBool_FromLong(Tavik::BlobIdCollector::useBlobId(type));
}

PyDoc_STRVAR(m_is_sized_doc, "is_sized(type)\n--\n\nReturn True if the type has a fixed size.");
PyObject *m_is_sized(PyObject *, PyObject *args, PyObject *kwargs) {
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  try {
    // Answers without a codec, unlike size_of: whether a size is fixed is asked of the type alone,
    // while the number of bytes needs a sizer.
    return PyBool_FromLong(Tavik::TypeSizer::isSized(type));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_size_of_doc,
             "size_of(type, stream_sizing)\n--\n\nReturn the fixed size of the type or raise.");
PyObject *m_size_of(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "stream_sizing", nullptr};
  PyObject *typeObject = nullptr, *sizing = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &typeObject, &sizing) ||
      !P_TavikType_Argument(sizing, P_Tavik_StreamSizing_Type, "kqtavik.StreamSizing", "stream_sizing")) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  try {
    // The size is the one the given sizer counts, so it holds for that codec only. A type without
    // a fixed size raises through the handler below; is_sized tells beforehand.
    return P_TavikWrapper::wrapSize_t(
        Tavik::TypeSizer::sizeOf(type, P_TavikShared_Get<Tavik::StreamSizing>(sizing)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyDoc_STRVAR(m_hexdigest_doc, "hexdigest(type, *, hashing=None)\n--\n\nReturn the hexa digest of the type "
                              "computed with the hashing interface\nif specified else use SHA1.");
PyObject *m_hexdigest(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "hashing", nullptr};
  PyObject *typeObject = nullptr, *hashingObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O", const_cast<Kwargs>(kws), &typeObject,
                                   &hashingObject)) {
    return nullptr;
  }
  // A null pointer means that the keyword was left out, so only a given object is checked.
  if (hashingObject != nullptr &&
      !P_TavikType_Argument(hashingObject, P_Tavik_Hashing_Type, "kqtavik.Hashing", "hashing")) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  try {
    // Both branches must have the same type, hence the explicit conversion of the SHA1 object to a
    // pointer to the interface. A hashing object from the caller is shared, not copied.
    std::shared_ptr<Tavik::Hashing> hashing = hashingObject != nullptr
                                                  ? P_TavikShared_Get<Tavik::Hashing>(hashingObject)
                                                  : std::shared_ptr<Tavik::Hashing>(Tavik::HashSHA1::make());
    // What gets hashed is the runtime id, not the description or the encoded form. Two types with
    // equal ids therefore give the same digest under the same hash.
    const auto &bytes = type->runtimeId.bytes();
    // Clears anything the caller has already fed to the object, which would otherwise enter the
    // digest. The caller's earlier progress is lost, so a hash in the middle of other work should
    // not be passed.
    hashing->reset();
    hashing->update(bytes.data(), bytes.size());
    return P_TavikWrapper::wrapString(hashing->hexDigest());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// One name yields three things: decode becomes the Python name "decode", the function m_decode and
// the docstring m_decode_doc, so all of them must follow this pattern. METH_STATIC makes the
// methods callable on the class, with no instance handed to the function.
#define P_TAVIK_STATIC(name)                                                                                 \
  {                                                                                                          \
#name, reinterpret_cast < PyCFunction>(reinterpret_cast <void (*)()>(m_##name)),                         \
        METH_VARARGS | METH_KEYWORDS | METH_STATIC, m_##name##_doc                                           \
  }

// A new service needs its m_ function and docstring above and an entry here before the null one
// that ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_STATIC(decode),  P_TAVIK_STATIC(encode),      P_TAVIK_STATIC(read),
    P_TAVIK_STATIC(write),   P_TAVIK_STATIC(use_blob_id), P_TAVIK_STATIC(is_sized),
    P_TAVIK_STATIC(size_of), P_TAVIK_STATIC(hexdigest),   {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(tp_doc, "A utility class to handle type representation.\n\nNote: Not directly instantiable.\n");

// There is no Py_tp_new slot, in keeping with the flag in the spec below that forbids creating
// instances.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};

// With this flag, calling kqtavik.Type() raises TypeError; the class serves only to hold static
// methods and constants.
PyType_Spec t_spec = {"kqtavik.Type", sizeof(P_TavikStateless), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

// Adds one wrapped type as an attribute of the class. A failure is not reported: the constant is
// simply absent, and a later access to it raises AttributeError.
void setConstant(const char *name, const std::shared_ptr<Tavik::Type> &type) {
  PyObject *constant = P_TavikWrapper::wrapType(type);
  if (constant == nullptr) {
    // The error is cleared because the caller goes on and reports success; a pending exception
    // would make the module's import fail later, far from its cause.
    PyErr_Clear();
    return;
  }
  if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(P_Tavik_Type_Type), name, constant) < 0) {
    PyErr_Clear();
  }
  // The class holds its own reference once the attribute is set, so the one from wrapType is
  // dropped whether or not the setting worked.
  Py_DECREF(constant);
}

} // namespace P_Tavik_Type

bool P_Tavik_Type_AddObject(PyObject *module) {
  // Registration comes first because it fills P_Tavik_Type_Type, the class on which the constants
  // are set. Only a failure here makes the function return false.
  if (!P_TavikType_Add(module, &P_Tavik_Type::t_spec, &P_Tavik_Type_Type)) {
    return false;
  }
  // Each constant wraps the instance that the core returns from Instance(), so Python and core
  // code refer to the same type object. A new type without parameters needs a line in this list to
  // be reachable as Type.NAME.
  P_Tavik_Type::setConstant("VOID", Tavik::TypeVoid::Instance());
  P_Tavik_Type::setConstant("BOOL", Tavik::TypeBool::Instance());
  P_Tavik_Type::setConstant("UINT8", Tavik::TypeUInt8::Instance());
  P_Tavik_Type::setConstant("UINT16", Tavik::TypeUInt16::Instance());
  P_Tavik_Type::setConstant("UINT32", Tavik::TypeUInt32::Instance());
  P_Tavik_Type::setConstant("UINT64", Tavik::TypeUInt64::Instance());
  P_Tavik_Type::setConstant("INT8", Tavik::TypeInt8::Instance());
  P_Tavik_Type::setConstant("INT16", Tavik::TypeInt16::Instance());
  P_Tavik_Type::setConstant("INT32", Tavik::TypeInt32::Instance());
  P_Tavik_Type::setConstant("INT64", Tavik::TypeInt64::Instance());
  P_Tavik_Type::setConstant("FLOAT", Tavik::TypeFloat::Instance());
  P_Tavik_Type::setConstant("DOUBLE", Tavik::TypeDouble::Instance());
  P_Tavik_Type::setConstant("COMMIT_ID", Tavik::TypeCommitId::Instance());
  P_Tavik_Type::setConstant("BLOB_ID", Tavik::TypeBlobId::Instance());
  P_Tavik_Type::setConstant("UUID", Tavik::TypeUUId::Instance());
  P_Tavik_Type::setConstant("STRING", Tavik::TypeString::Instance());
  P_Tavik_Type::setConstant("BLOB", Tavik::TypeBlob::Instance());
  P_Tavik_Type::setConstant("ANY", Tavik::TypeAny::Instance());
  P_Tavik_Type::setConstant("ANY_CONCEPT", Tavik::TypeAnyConcept::Instance());
  return true;
}
