/*
 * Turns calls from Python into calls on a core hasher, written once as templates over the held
 * class H. A wrapper method fetches the hasher from self, calls it and wraps the result, while
 * bytes come in through blobArgument, which update and the static hash share. The hashing state
 * lives in the held core object and not in the wrapper functions. The macros at the end assemble
 * the functions into method tables and, for a hasher without a parameter, into a complete Python
 * type with its registrar.
 */
#pragma once

// What the five hasher types and their kqtavik.Hashing view share: the
// methods of the Tavik::Hashing interface over the held hasher (update,
// reset, name, digest_size, block_size, digest, hexdigest), the static
// one-shot hash of the concrete types and their hashing() view. H is the
// core class a wrapper holds; every method reaches it through the interface.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Hashing.h"
#include "Tavik_ValueBlob.h"

#include <Python.h>

#include <memory>
#include <string>

namespace P_TavikHasher {

using Kwargs = char **;

// The conversion to the interface happens at compile time, so H must be Tavik::Hashing itself or
// derive from it. The reference is good as long as self holds the hasher, so it is used within one
// call and not stored.
template <class H> Tavik::Hashing &hasher(PyObject *self) { return *P_TavikShared_Get<H>(self); }

// The blob argument of update and hash: a kqtavik.ValueBlob, whose bytes are
// read in place; null with TypeError for anything else.
inline const Tavik::Blob *blobArgument(PyObject *object) {
  // The check has to come first, because the return below reads object as a wrapper that holds a
  // ValueBlob.
  if (!P_TavikType_Argument(object, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob")) {
    return nullptr;
  }
  // Points into the value held by the wrapper, without a copy. The call's arguments keep that
  // wrapper alive, so the pointer must not be kept beyond the call.
  return &P_TavikShared_Get<Tavik::ValueBlob>(object)->value;
}

template <class H> PyObject *tp_m_update(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", nullptr};
  PyObject *object = nullptr;
  // The format "O" yields a borrowed reference, so no path below releases object. A missing or
  // surplus argument fails here with the parser's own TypeError.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  const Tavik::Blob *blob = blobArgument(object);
  if (blob == nullptr) {
    return nullptr;
  }
  try {
    // The bytes join those the hasher has already taken: an update with "ab" and one with "c"
    // amount to one with "abc". An empty blob passes a size of 0.
    hasher<H>(self).update(blob->data(), blob->size());
    Py_RETURN_NONE;
  } catch (...) {
    // A C++ exception must not unwind through the interpreter's C frames. The translation rethrows
    // the exception in flight, so it has to be called inside the catch block; the null then tells
    // Python that an error is pending.
    P_TavikError_Raise();
    return nullptr;
  }
}

// Works on the held hasher in place, so a view obtained from hashing before the reset sees it too.
// METH_NOARGS passes null as the second argument, which is why it has no name.
template <class H> PyObject *tp_m_reset(PyObject *self, PyObject *) {
  try {
    hasher<H>(self).reset();
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class H> PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(hasher<H>(self).name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Counts bytes, not characters: a digest of 32 bytes gives 32, while its hexadecimal text has 64
// characters.
template <class H> PyObject *tp_m_digest_size(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(hasher<H>(self).digestSize());
}

template <class H> PyObject *tp_m_block_size(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapSize_t(hasher<H>(self).blockSize());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class H> PyObject *tp_m_digest(PyObject *self, PyObject *) {
  try {
    // The digest is a local blob that lives until the wrapping is done; hexdigest gives the same
    // result as text.
    Tavik::Blob digest = hasher<H>(self).digest();
    return P_TavikWrapper::wrapBlob(digest);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class H> PyObject *tp_m_hexdigest(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(hasher<H>(self).hexDigest());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The static hash of the types whose one-shot hash takes only the bytes.
template <class H> PyObject *m_hash(PyObject *, PyObject *args, PyObject *kwargs) {
  // Registered with METH_STATIC, so Python passes null for self and there is no held hasher to
  // use. The work goes to the static H::hash instead, and the state of existing hashers stays
  // untouched.
  static const char *kws[] = {"blob", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  const Tavik::Blob *blob = blobArgument(object);
  // The TypeError is already pending from blobArgument, so null is all that is left to return.
  if (blob == nullptr) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapString(H::hash(blob->data(), blob->size()));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class H> PyObject *tp_m_hashing(PyObject *self, PyObject *) {
  // The new shared_ptr shares ownership of the same hasher under its interface type. The view
  // therefore stays usable after this wrapper is gone, and bytes fed through either one count in
  // the digest of both.
  return P_Tavik_Hashing_New(std::shared_ptr<Tavik::Hashing>(P_TavikShared_Get<H>(self)));
}

// The constructors of the hashers without a parameter look at no argument.
template <class H> PyObject *tp_new_plain(PyTypeObject *type, PyObject *, PyObject *) {
  try {
    // H::make runs inside the try block, so a failure to build the core hasher reaches Python as
    // an exception in place of a new object.
    return P_TavikShared_Allocate(type, H::make());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikHasher

// The interface methods, in the order of Tavik::Hashing; hexdoc is the text of
// hexdigest's docstring.
#define P_TAVIK_HASHER_METHODS(H, hexdoc)                                                                    \
  {"update", P_TavikFunction(P_TavikHasher::tp_m_update<H>), METH_VARARGS | METH_KEYWORDS,                   \
   "update($self, blob)\n--\n\nUpdate the data."},                                                           \
      {"reset", P_TavikHasher::tp_m_reset<H>, METH_NOARGS, "reset($self)\n--\n\nReset the hasher."},         \
      {"name", P_TavikHasher::tp_m_name<H>, METH_NOARGS, "name($self)\n--\n\nReturn the name."},             \
      {"digest_size", P_TavikHasher::tp_m_digest_size<H>, METH_NOARGS,                                       \
       "digest_size($self)\n--\n\nReturn the size of the resulting hash in bytes."},                         \
      {"block_size", P_TavikHasher::tp_m_block_size<H>, METH_NOARGS,                                         \
       "block_size($self)\n--\n\nReturn the internal block size of the hash algorithm in bytes."},           \
      {"digest", P_TavikHasher::tp_m_digest<H>, METH_NOARGS, "digest($self)\n--\n\nReturn the digest."}, {   \
    "hexdigest", P_TavikHasher::tp_m_hexdigest<H>, METH_NOARGS, "hexdigest($self)\n--\n\n" hexdoc            \
  }

// Kept apart from P_TAVIK_HASHER_METHODS, so that a table can take the interface methods without
// this entry. Neither macro ends with a comma or the closing null entry; the table that uses them
// supplies both, as P_TAVIK_HASHER_PLAIN_TYPE does.
#define P_TAVIK_HASHER_HASHING_METHOD(H)                                                                     \
  {                                                                                                          \
    "hashing", P_TavikHasher::tp_m_hashing<H>, METH_NOARGS,                                                  \
        "hashing($self)\n--\n\nReturn the Hashing interface."                                                \
  }

// The whole file of a hasher without a parameter: its type, constructor, methods
// and registrar. doc is the class text after the signature line.
#define P_TAVIK_HASHER_PLAIN_TYPE(X, doc)                                                                    \
  P_TAVIK_DEFINE_SHARED(X, Tavik::X)                                                                         \
  namespace P_Tavik_##X {                                                                                    \
    PyMethodDef tp_methods[] = {                                                                             \
        P_TAVIK_HASHER_METHODS(Tavik::X, "Return the digest in hexadecimal."),                               \
        {"hash", P_TavikFunction(P_TavikHasher::m_hash<Tavik::X>),                                           \
         METH_VARARGS | METH_KEYWORDS | METH_STATIC, "hash(blob)\n--\n\nReturn the hexdigest of the blob."}, \
        P_TAVIK_HASHER_HASHING_METHOD(Tavik::X),                                                             \
        {nullptr, nullptr, 0, nullptr},                                                                      \
    };                                                                                                       \
    const char tp_doc[] = #X "()\n--\n\n" doc;                                                               \
    PyType_Slot t_slots[] = {                                                                                \
        {Py_tp_doc, const_cast<char *>(tp_doc)},                                                             \
        {Py_tp_new, reinterpret_cast<void *>(P_TavikHasher::tp_new_plain<Tavik::X>)},                        \
        {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::X>)},                          \
        {Py_tp_methods, tp_methods},                                                                         \
        {0, nullptr},                                                                                        \
    };                                                                                                       \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Tavik::X>), 0, Py_TPFLAGS_DEFAULT, t_slots};   \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }
