// kqtavik.HashSHA3: the SHA-3 hasher of 224, 256, 384 or 512 bits, chosen by
// its text.

#include "P_TavikHasher.h"

#include "Tavik_HashSHA3.h"

#include <cstring>

P_TAVIK_DEFINE_SHARED(HashSHA3, Tavik::HashSHA3)

namespace P_Tavik_HashSHA3 {

using Tavik::HashSHA3;

// The bit count named by text, exactly one of the four; false with
// ValueError for any other text.
bool bitsOf(const char *text, HashSHA3::Bits &bits) {
  static const struct {
    const char *text;
    HashSHA3::Bits bits;
  } choices[] = {{"224", HashSHA3::Bits224},
                 {"256", HashSHA3::Bits256},
                 {"384", HashSHA3::Bits384},
                 {"512", HashSHA3::Bits512}};
  for (const auto &choice : choices) {
    // The texts are compared whole, so "0256" or "256 " is refused. bits is written only on a
    // match and keeps the caller's value otherwise.
    if (std::strcmp(text, choice.text) == 0) {
      bits = choice.bits;
      return true;
    }
  }
  PyErr_SetString(PyExc_ValueError, "bits must be 224, 256, 384 or 512.");
  return false;
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"bits", nullptr};
  // The count is a text, not a number: HashSHA3("384") works, while HashSHA3(384) raises TypeError
  // from the parser. Without an argument the hasher has 256 bits.
  const char *text = "256";
  HashSHA3::Bits bits = HashSHA3::Bits256;
  // When parsing fails, the text is not looked at, so the parser's exception stays the one
  // reported.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", const_cast<P_TavikHasher::Kwargs>(kws), &text) ||
      !bitsOf(text, bits)) {
    return nullptr;
  }
  try {
    return P_TavikShared_Allocate(type, HashSHA3::make(bits));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Hashes one blob in a single call without a hasher object, so the running state of existing
// hashers plays no part.
PyObject *m_hash(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "bits", nullptr};
  PyObject *object = nullptr;
  const char *text = "256";
  HashSHA3::Bits bits = HashSHA3::Bits256;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|s", const_cast<P_TavikHasher::Kwargs>(kws), &object,
                                   &text)) {
    return nullptr;
  }
  // The O format lets any object through, so the type is checked here. The blob is borrowed from
  // the argument, which the caller keeps alive during the call. It is checked before bits: if both
  // are wrong, the blob is what gets reported.
  const Tavik::Blob *blob = P_TavikHasher::blobArgument(object);
  if (blob == nullptr || !bitsOf(text, bits)) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapString(HashSHA3::hash(blob->data(), blob->size(), bits));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The hash row is written by hand because it takes bits besides the blob; the other rows come from
// the shared hasher macros.
PyMethodDef tp_methods[] = {
    P_TAVIK_HASHER_METHODS(HashSHA3, "Return the hexa digest."),
    {"hash", P_TavikFunction(m_hash), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "hash(blob, bits='256')\n--\n\nReturn the hexdigest of the blob."},
    P_TAVIK_HASHER_HASHING_METHOD(HashSHA3),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "HashSHA3(bits)\n--\n\nA class used to hash a data with SHA3.\nSupported bits are 224, "
                      "256, 384 or 512.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<HashSHA3>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size and the deallocator must name the same held class as P_TAVIK_DEFINE_SHARED.
PyType_Spec t_spec = {"kqtavik.HashSHA3", sizeof(P_TavikShared<HashSHA3>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_HashSHA3

bool P_Tavik_HashSHA3_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_HashSHA3::t_spec, &P_Tavik_HashSHA3_Type);
}
