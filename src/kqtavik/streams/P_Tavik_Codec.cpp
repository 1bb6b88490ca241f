// kqtavik.Codec: the static utility class that finds the three stream codecs
// by exact name and publishes them as class constants.

#include "P_TavikStreamTypes.h"

#include "Tavik_Codec.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"

// Offers codec lookup as two static methods and three class constants, on a type that has no
// instances. query and check share the argument parsing in codecName and differ only in how an
// unknown name ends. The constants cannot be part of the static type spec, since they are Python
// objects made at run time, so P_Tavik_Codec_AddObject first creates the type and then sets them
// on it.
P_TAVIK_DEFINE_STATELESS(Codec)

namespace P_Tavik_Codec {

// The name argument of query and check, as a str without NUL.
bool codecName(PyObject *args, PyObject *kwargs, const char **name) {
  static const char *kws[] = {"name", nullptr};
  // The s format refuses None and a str with an embedded NUL, with a Python error set. The pointer
  // it stores belongs to the argument, so it is valid during the call and must not be kept or
  // freed.
  return PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<char **>(kws), name) != 0;
}

PyObject *m_query(PyObject *, PyObject *args, PyObject *kwargs) {
  const char *name = nullptr;
  if (!codecName(args, kwargs, &name)) {
    return nullptr;
  }
  try {
    auto codec = Tavik::Codec::query(name);
    // Null is the normal answer for an unknown name and becomes None. It has to be handled before
    // the wrapper is made, as only a real codec should reach it.
    if (codec == nullptr) {
      Py_RETURN_NONE;
    }
    return P_Tavik_StreamCodecInstancing_New(std::move(codec));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_check(PyObject *, PyObject *args, PyObject *kwargs) {
  const char *name = nullptr;
  if (!codecName(args, kwargs, &name)) {
    return nullptr;
  }
  try {
    // No null test as in m_query: an unknown name is reported by an exception, which the catch
    // block turns into a Python error.
    return P_Tavik_StreamCodecInstancing_New(Tavik::Codec::check(name));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// METH_STATIC makes CPython pass null as the first argument, which is why both functions leave it
// unnamed.
PyMethodDef tp_methods[] = {
    {"query", P_TavikStreamTypes::function(m_query), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "query(name)\n--\n\nReturn the StreamCodecInstancing interface of the codec or None."},
    {"check", P_TavikStreamTypes::function(m_check), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "check(name)\n--\n\nReturn the StreamCodecInstancing interface of the codec or raise."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to instantiate a codec. Use the static factory method check(...)\nand "
                      "query(...).\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.Codec", sizeof(P_TavikStateless), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

// A class constant over a codec singleton; the result of setting it is not looked at.
void constant(const char *name, std::shared_ptr<Tavik::StreamCodecInstancing> codec) {
  PyObject *value = P_Tavik_StreamCodecInstancing_New(std::move(codec));
  if (value == nullptr) {
    // A constant that can't be made is left out and the module still loads. The pending error must
    // be cleared, because the caller goes on and reports success, and CPython treats success with
    // an error set as a failure.
    PyErr_Clear();
    return;
  }
  if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(P_Tavik_Codec_Type), name, value) < 0) {
    PyErr_Clear();
  }
  // Setting the attribute takes a reference of its own, so the one from New is dropped here
  // whether or not the setting succeeded.
  Py_DECREF(value);
}

} // namespace P_Tavik_Codec

bool P_Tavik_Codec_AddObject(PyObject *module) {
  // Must come before the constants, which are set through P_Tavik_Codec_Type; that pointer is
  // filled in by this call.
  if (!P_TavikType_Add(module, &P_Tavik_Codec::t_spec, &P_Tavik_Codec_Type)) {
    return false;
  }
  P_Tavik_Codec::constant("STREAM_RAW", Tavik::StreamRawCodec::Instance());
  P_Tavik_Codec::constant("STREAM_BINARY", Tavik::StreamBinaryCodec::Instance());
  P_Tavik_Codec::constant("STREAM_TOKEN_BINARY", Tavik::StreamTokenBinaryCodec::Instance());
  return true;
}
