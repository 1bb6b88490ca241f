// kqtavik.Value: the static services that act on a value as a whole: making
// values from Python data (deduce, loads, create), the plain projection
// (dumps), the binary codecs (encode, decode, write, read), JSON and BSON, the
// successor, the deep copy, the blob ids referred to and the digest. Each one
// holds the interpreter lock through its whole core call.

#include "P_TavikDecoder.h"
#include "P_TavikDecoderContext.h"
#include "P_TavikDecoderDeduce.h"
#include "P_TavikDecoderDeep.h"
#include "P_TavikEncoderDeep.h"
#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"
#include "P_TavikValueScalar.h"
#include "P_TavikWrapper.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_Hashing.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_Nexter.h"
#include "Tavik_Path.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueHasher.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueWriter.h"

// Gathers static functions that turn Python data, blobs, text and streams into core values and
// back, along with whole-value operations such as copying and hashing. A function first checks and
// unwraps its arguments, where a failure has already set a Python error and returns null at once,
// and then makes its core call inside guarded, which translates exceptions. Arguments cast
// straight to a core type must pass their type check first. No state is kept between calls: a
// decoder context, and a hashing object that the caller did not supply, are made anew each time.
// The type pointer below is null until P_Tavik_Value_AddObject has run.
PyTypeObject *P_Tavik_Value_Type = nullptr;

int P_Tavik_Value_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_Value_Type, object); }

namespace P_Tavik_Value {

using Kwargs = char **;

// Runs a core call under the boundary's one translation.
template <class F> PyObject *guarded(F &&f) {
  // The callable must return a new reference, or null with a Python error set. Whatever may throw
  // in the core belongs inside it, because an exception that left a method would unwind through
  // the interpreter's C frames.
  try {
    return f();
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// This check has to come before definitionsOf, which casts without looking. On a mismatch the
// caller returns null at once.
bool definitionsArgument(PyObject *object) {
  return P_TavikType_Argument(object, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                              "definitions");
}

// The reference leads into the Python object, which the caller's arguments keep alive for the
// length of the call.
const std::shared_ptr<const Tavik::Definitions> &definitionsOf(PyObject *object) {
  return P_TavikShared_Get<const Tavik::Definitions>(object);
}

bool blobArgument(PyObject *object) {
  return P_TavikType_Argument(object, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob");
}

// A method of one value argument: f(value) under the translation.
template <class F> PyObject *onValue(PyObject *args, PyObject *kwargs, F &&f) {
  // The keyword is fixed as "value", so a method with another keyword or a second argument has to
  // parse for itself, as hexdigest does.
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // This local pointer shares ownership of the value, so it lives until f has returned, whatever
  // happens to the Python object in the meantime.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guarded([&] { return f(value); });
}

PyObject *m_deduce(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // The object goes to the decoder as it is, without being unwrapped first, because working out
  // its type is the very task. With no type to go by, deduce takes neither a type nor definitions.
  return guarded([&] {
    P_TavikDecoderContext context;
    return P_TavikWrapper::wrapValue(P_TavikDecoderDeduce::decode(context, object));
  });
}

PyObject *m_loads(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"object", "type", "definitions", nullptr};
  PyObject *object = nullptr, *typeObject = nullptr, *definitions = nullptr;
  // The definitions are tested only once parsing has succeeded; before that the pointer may still
  // be null.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO", const_cast<Kwargs>(kws), &object, &typeObject,
                                   &definitions) ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  return guarded([&] {
    // The context belongs to one decode and is dropped with it, so nothing carries over from one
    // loads call to the next.
    P_TavikDecoderContext context;
    return P_TavikWrapper::wrapValue(
        P_TavikDecoderDeep::decode(context, object, type, definitionsOf(definitions)));
  });
}

PyObject *m_dumps(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "json", nullptr};
  PyObject *object = nullptr;
  int json = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$p", const_cast<Kwargs>(kws), &object, &json)) {
    return nullptr;
  }
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  // The p format stores an int, 0 or 1, and the comparison turns it into the bool that the encoder
  // takes.
  return guarded([&] { return P_TavikEncoderDeep::encode(value, json != 0); });
}

PyObject *m_encode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "stream_codec_instancing", nullptr};
  PyObject *object = nullptr, *codecObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O", const_cast<Kwargs>(kws), &object, &codecObject)) {
    return nullptr;
  }
  // Success is reported through ok and not through the returned codec, so a null codec is not in
  // itself an error here. Test the flag, never the pointer.
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  // The codec and the value are both settled by now, so a bad argument raises before any encoding
  // starts.
  return guarded([&] {
    Tavik::Blob blob = Tavik::ValueEncoder::encode(value, codec);
    return P_TavikWrapper::wrapBlob(blob);
  });
}

PyObject *m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob",       "type", "definitions", "stream_codec_instancing",
                              "pack_sized", nullptr};
  PyObject *blob = nullptr, *typeObject = nullptr, *definitions = nullptr, *codecObject = nullptr;
  int packSized = 0;
  // Three arguments are required and the last two are accepted by keyword only. The checks follow
  // in order, so with both a wrong blob and wrong definitions the error is about the blob.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$Op", const_cast<Kwargs>(kws), &blob, &typeObject,
                                   &definitions, &codecObject, &packSized) ||
      !blobArgument(blob) || !definitionsArgument(definitions)) {
    return nullptr;
  }
  bool ok = false;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  return guarded([&] {
    return P_TavikWrapper::wrapValueOrEncode(
        Tavik::ValueDecoder::decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec, type,
                                    definitionsOf(definitions), packSized != 0));
  });
}

PyObject *m_write(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "stream_writing", nullptr};
  PyObject *object = nullptr, *writing = nullptr;
  // The stream is checked before the value is unwrapped, so a call with the wrong kind of stream
  // fails without touching the value, and nothing has been written.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &object, &writing) ||
      !P_TavikType_Argument(writing, P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting", "stream_writing")) {
    return nullptr;
  }
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guarded([&] {
    // The walk reads the value, which other threads may change: the lock
    // stays held but while the call waits for the sink.
    P_TavikStreamKept(
        [&] { Tavik::ValueWriter::write(value, P_TavikShared_Get<Tavik::StreamWriting>(writing)); });
    Py_RETURN_NONE;
  });
}

PyObject *m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "stream_reading", "definitions", "pack_sized", nullptr};
  PyObject *typeObject = nullptr, *reading = nullptr, *definitions = nullptr;
  int packSized = 0;
  // The type comes first here and the stream second, whereas decode takes its source first and
  // then the type. Positional callers depend on this order.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$p", const_cast<Kwargs>(kws), &typeObject, &reading,
                                   &definitions, &packSized) ||
      !P_TavikType_Argument(reading, P_Tavik_StreamReading_Type, "kqtavik.StreamReading", "stream_reading") ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  return guarded([&] {
    // The walk reads the registry, which other threads may change: the lock
    // stays held but while the call waits for the source.
    return P_TavikWrapper::wrapValue(P_TavikStreamKept([&] {
      return Tavik::ValueReader::read(type, P_TavikShared_Get<Tavik::StreamReading>(reading),
                                      definitionsOf(definitions), packSized != 0);
    }));
  });
}

PyObject *m_json_encode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "indent", nullptr};
  PyObject *object = nullptr;
  // An indent that is left out reaches the encoder as -1, the same default that the docstring
  // gives; no other range check is made here.
  int indent = -1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|i", const_cast<Kwargs>(kws), &object, &indent)) {
    return nullptr;
  }
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guarded(
      [&] { return P_TavikWrapper::wrapString(Tavik::JsonValueEncoder::json_encode(value, indent)); });
}

PyObject *m_json_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"string", "type", "definitions", nullptr};
  const char *text = nullptr;
  PyObject *typeObject = nullptr, *definitions = nullptr;
  // The s format accepts a str and lends its UTF-8 bytes, so text must not outlive the call. A str
  // with an embedded null character is refused with ValueError, which is why passing no length
  // loses nothing.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sOO", const_cast<Kwargs>(kws), &text, &typeObject,
                                   &definitions) ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  return guarded([&] {
    return P_TavikWrapper::wrapValueOrEncode(
        Tavik::JsonValueDecoder::json_decode(text, type, definitionsOf(definitions)));
  });
}

PyObject *m_bson_encode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  // BSON has a document at its top level, so only a structure is accepted, not just any value. The
  // check also makes the cast to ValueStructure below valid.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object) ||
      !P_TavikType_Argument(object, P_Tavik_ValueStructure_Type, "kqtavik.ValueStructure", "value")) {
    return nullptr;
  }
  return guarded([&] {
    Tavik::Blob blob = Tavik::JsonValueEncoder::bson_encode(P_TavikShared_Get<Tavik::ValueStructure>(object));
    return P_TavikWrapper::wrapBlob(blob);
  });
}

PyObject *m_bson_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "type_structure", "definitions", nullptr};
  PyObject *blob = nullptr, *typeObject = nullptr, *definitions = nullptr;
  // All three objects are cast without a further check inside guarded, so each one has its own
  // test here. As with encoding, the type must be a structure: a kqtavik.TypeStructure is asked
  // for instead of going through unwrapTypeOrPyErr.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO", const_cast<Kwargs>(kws), &blob, &typeObject,
                                   &definitions) ||
      !blobArgument(blob) ||
      !P_TavikType_Argument(typeObject, P_Tavik_TypeStructure_Type, "kqtavik.TypeStructure",
                            "type_structure") ||
      !definitionsArgument(definitions)) {
    return nullptr;
  }
  return guarded([&] {
    return P_TavikWrapper::wrapValue(Tavik::JsonValueDecoder::bson_decode(
        P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, P_TavikShared_Get<Tavik::TypeStructure>(typeObject),
        definitionsOf(definitions)));
  });
}

PyObject *m_succ(PyObject *, PyObject *args, PyObject *kwargs) {
  // Running through onValue puts Nexter::next under guarded as well, so a value for which it
  // throws gives a Python error and not a result.
  return onValue(args, kwargs, [](const std::shared_ptr<Tavik::Value> &value) {
    return P_TavikWrapper::wrapValue(Tavik::Nexter::next(value));
  });
}

PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "initial_value", nullptr};
  PyObject *typeObject = nullptr, *initial = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O", const_cast<Kwargs>(kws), &typeObject, &initial)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  if (!type) {
    return nullptr;
  }
  // None means the same as leaving the argument out: create(t, None) and create(t) both give the
  // type's initial value. None can therefore not be passed on to the decoder as data.
  if (initial == Py_None) {
    initial = nullptr;
  }
  // Keys are split off because their optional argument is an identifier and not a Python
  // projection of the value. Every other type takes its default from Value::create or has the
  // initial value decoded against the type.
  if (type->typeCode != Tavik::TypeCode::Key) {
    return guarded([&] {
      if (initial == nullptr) {
        return P_TavikWrapper::wrapValue(Tavik::Value::create(type));
      }
      // The context is labelled with the name of this method, unlike the unlabelled ones in deduce
      // and loads.
      P_TavikDecoderContext context("create");
      return P_TavikWrapper::wrapValue(P_TavikDecoder::decode(context, initial, type));
    });
  }
  // The type code has just been found to be Key, which is what makes this unchecked cast valid.
  auto keyType = std::static_pointer_cast<Tavik::TypeKey>(type);
  // A key can be created only when its element type is a concept. This test also guards the cast
  // to TypeConcept further down, so it must stay ahead of it.
  if (!keyType->isConcept()) {
    // The strings returned by representation are temporaries that live until the end of this
    // statement, long enough for PyErr_Format to copy their text.
    PyErr_Format(PyExc_TypeError, "%s is not a concept in %s", keyType->elementType->representation().c_str(),
                 keyType->representation().c_str());
    return nullptr;
  }
  return guarded([&] {
    // Without an initial value the key is made from its type alone. With one, checkUUId must
    // accept the object first, and the key is then built from the key type, its concept and that
    // identifier.
    if (initial == nullptr) {
      return P_Tavik_ValueKey_New(Tavik::ValueKey::make(keyType));
    }
    auto concept_ = std::static_pointer_cast<Tavik::TypeConcept>(keyType->elementType);
    return P_Tavik_ValueKey_New(Tavik::ValueKey::make(keyType, concept_, P_TavikWrapper::checkUUId(initial)));
  });
}

PyObject *m_copy(PyObject *, PyObject *args, PyObject *kwargs) {
  return onValue(args, kwargs, [](const std::shared_ptr<Tavik::Value> &value) {
    // The result is a deep copy in a wrapper of its own, so later changes to the one value do not
    // show in the other.
    return P_TavikWrapper::wrapValue(Tavik::Value::copy(value));
  });
}

PyObject *m_collect_blob_ids(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"object", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // The wrappers that are not values are tried first, each by its own type check, and whatever
  // matches none of them is unwrapped as a value. A further kind of object needs its branch before
  // that last step, where an object that is not a value ends in an error.
  if (P_Tavik_Path_Check(object)) {
    return guarded([&] {
      // The held pointer is to a path that is not const, so it is converted here to the const form
      // that collect is called with. The new pointer shares ownership and copies no path.
      return P_TavikWrapper::wrapSetOfBlobId(Tavik::BlobIdCollector::collect(
          std::shared_ptr<const Tavik::Path>(P_TavikShared_Get<Tavik::Path>(object))));
    });
  }
  if (P_Tavik_ValueProgram_Check(object)) {
    return guarded([&] {
      return P_TavikWrapper::wrapSetOfBlobId(
          Tavik::BlobIdCollector::collect(P_TavikShared_Get<const Tavik::ValueProgram>(object)));
    });
  }
  if (P_Tavik_CommitState_Check(object)) {
    return guarded([&] {
      return P_TavikWrapper::wrapSetOfBlobId(Tavik::BlobIdCollector::collect(
          std::shared_ptr<const Tavik::CommitState>(P_TavikShared_Get<Tavik::CommitState>(object))));
    });
  }
  if (P_Tavik_CommitMutableState_Check(object)) {
    return guarded([&] {
      return P_TavikWrapper::wrapSetOfBlobId(
          Tavik::BlobIdCollector::collect(std::shared_ptr<const Tavik::CommitMutableState>(
              P_TavikShared_Get<Tavik::CommitMutableState>(object))));
    });
  }
  // The last resort also covers the error case: an object that cannot be unwrapped returns null
  // with the Python error already set, so no separate message for unsupported types is needed
  // here.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guarded([&] {
    return P_TavikWrapper::wrapSetOfBlobId(
        Tavik::BlobIdCollector::collect(std::shared_ptr<const Tavik::Value>(value)));
  });
}

PyObject *m_hexdigest(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "hashing", nullptr};
  PyObject *object = nullptr, *hashingObject = nullptr;
  // The type check is made only when an object was passed, since the pointer stays null if the
  // argument is left out. That null later selects SHA-1.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O", const_cast<Kwargs>(kws), &object, &hashingObject) ||
      (hashingObject != nullptr &&
       !P_TavikType_Argument(hashingObject, P_Tavik_Hashing_Type, "kqtavik.Hashing", "hashing"))) {
    return nullptr;
  }
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  return guarded([&] {
    // A hashing object from the caller is used directly and not copied, so the value is fed into
    // that very object. Otherwise a new SHA-1 object is made for this call and dropped after it.
    std::shared_ptr<Tavik::Hashing> hashing = hashingObject != nullptr
                                                  ? P_TavikShared_Get<Tavik::Hashing>(hashingObject)
                                                  : std::shared_ptr<Tavik::Hashing>(Tavik::HashSHA1::make());
    Tavik::ValueHasher::hash(value, hashing);
    // The digest is read after the whole value has been hashed; swapping these two steps would
    // leave the value out of the result.
    return P_TavikWrapper::wrapString(hashing->hexDigest());
  });
}

// With METH_STATIC the interpreter passes null as the first argument, which is why the functions
// above leave it unnamed. They are called on the type itself, as in Value.copy(v), without an
// instance.
constexpr int Flags = METH_VARARGS | METH_KEYWORDS | METH_STATIC;

// Each entry has to combine the keyword signature of its function with Flags: a function taking
// three arguments but registered without METH_KEYWORDS would be called with the wrong number. The
// row of nulls ends the table, which must stay in memory as long as the type.
PyMethodDef tp_methods[] = {
    {"deduce", P_TavikValueScalar::function(m_deduce), Flags,
     "deduce(value)\n--\n\nReturn a strong typed conversion of a Python object."},
    {"loads", P_TavikValueScalar::function(m_loads), Flags,
     "loads(object, type, definitions)\n--\n\nReturn a value by decoding the Python object."},
    {"dumps", P_TavikValueScalar::function(m_dumps), Flags,
     "dumps(value, json=False)\n--\n\nReturn a projection to Python objects of the strong typed "
     "value.\nIf json is True then:\n- a set is converted to a list.\n- a map is converted to a list of "
     "(key, "
     "value)."},
    {"encode", P_TavikValueScalar::function(m_encode), Flags,
     "encode(value, *, stream_codec_instancing=None)\n--\n\nReturn a blob that encodes the value "
     "with "
     "a StreamBinaryCodec if not\nspecified."},
    {"decode", P_TavikValueScalar::function(m_decode), Flags,
     "decode(blob, type, definitions, *, stream_codec_instancing=None, "
     "pack_sized=False)\n--\n\nReturn "
     "a Value by decoding the blob with a StreamBinaryCodec if not\nspecified.\n\nIf pack_sized is True, "
     "then "
     "the vector<T> where T is a Sized type keeps\nan element in the binary encoded representation. This "
     "feature is only\nused for decoding huge immutable resource by deferred the decoding cost\nto the "
     "method "
     "ValueVector.at(index)."},
    {"write", P_TavikValueScalar::function(m_write), Flags,
     "write(value, stream_writing)\n--\n\nWrite the value to the stream."},
    {"read", P_TavikValueScalar::function(m_read), Flags,
     "read(type, stream_reading, definitions, *, pack_sized=False)\n--\n\nRead the value from the "
     "stream."},
    {"json_encode", P_TavikValueScalar::function(m_json_encode), Flags,
     "json_encode(value, indent=-1)\n--\n\nReturn the JSON encoded string for the value."},
    {"json_decode", P_TavikValueScalar::function(m_json_decode), Flags,
     "json_decode(string, type, definitions)\n--\n\nReturn a value by decoding the json encoded "
     "string."},
    {"bson_encode", P_TavikValueScalar::function(m_bson_encode), Flags,
     "bson_encode(value)\n--\n\nReturn the bson encoded blob of the value."},
    {"bson_decode", P_TavikValueScalar::function(m_bson_decode), Flags,
     "bson_decode(blob, type_structure, definitions)\n--\n\nReturn a value by decoding the bson "
     "encoded blob of a structure."},
    {"succ", P_TavikValueScalar::function(m_succ), Flags,
     "succ(value)\n--\n\nReturn the successor of a value."},
    {"create", P_TavikValueScalar::function(m_create), Flags,
     "create(type [, initial_value])\n\nReturn an initialized value from the type."},
    {"copy", P_TavikValueScalar::function(m_copy), Flags,
     "copy(value)\n--\n\nReturn a copy of a value (deepcopy)."},
    {"collect_blob_ids", P_TavikValueScalar::function(m_collect_blob_ids), Flags,
     "collect_blob_ids(object)\n--\n\nReturn the set of blob_id of all referenced blob_id by the "
     "object,\nwhere object must be a Value, a Path, a CommitState,\na CommitMutableState or a "
     "ValueProgram."},
    {"hexdigest", P_TavikValueScalar::function(m_hexdigest), Flags,
     "hexdigest(value, *, hashing=None)\n--\n\nHash the value with the hashing interface if "
     "specified "
     "else use SHA1."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A utility class to handle value instantiation and representation.\n\nNote: Not directly "
    "instantiable.\n";

// The dealloc function and the size in the spec below both refer to P_TavikStateless and have to
// be changed together. No repr, comparison or hash is given, so those come from object.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};

// Instantiation is turned off, so Value() raises TypeError; the type serves as a holder for the
// static methods.
PyType_Spec t_spec = {"kqtavik.Value", sizeof(P_TavikStateless), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Value

// This fills the pointer that P_Tavik_Value_Check compares with, so it has to run while the module
// is set up, before that check is used.
bool P_Tavik_Value_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Value::t_spec, &P_Tavik_Value_Type);
}
