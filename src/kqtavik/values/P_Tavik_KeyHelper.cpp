// kqtavik.KeyHelper and kqtavik.KeyNamer: the keys that hold documents, the
// attachments that apply to a key, and the names of keys.

#include "P_TavikCommit.h"

#include "Tavik_AttachmentGetting.h"
#include "Tavik_KeyHelper.h"
#include "Tavik_KeyNamer.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueSet.h"

#include <optional>
#include <string>

// Gives Python the core lookups that relate keys to attachments. KeyHelper is a stateless holder
// of static methods, while a KeyNamer object keeps a core namer made from definitions. Calls
// follow one path: the arguments are parsed and type-checked, the core objects are taken out of
// their wrappers, and the core call and the wrapping of its result run inside guard. The key and
// attachment_getting pair is parsed by one shared function for both types.
P_TAVIK_DEFINE_SHARED(KeyNamer, Tavik::KeyNamer)
PyTypeObject *P_Tavik_KeyHelper_Type = nullptr;
// P_Tavik_KeyHelper_Type starts null and is filled by P_Tavik_KeyHelper_AddObject, so this check
// is meaningful after registration.
int P_Tavik_KeyHelper_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_KeyHelper_Type, object); }

namespace P_Tavik_KeyHelper {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::AttachmentGetting;

// A key wrapper and an AttachmentGetting wrapper, "O!O!" with the keywords
// first and attachment_getting; false with TypeError set.
bool parseKeyGetting(PyObject *args, PyObject *kwargs, const char *first, PyTypeObject *firstType,
                     PyObject *&object, PyObject *&getting) {
  // The list is not static because its first keyword differs from caller to caller. The parser
  // reads it during the call only, so a local array lives long enough.
  const char *kws[] = {first, "attachment_getting", nullptr};
  // "O!" compares against the type pointers at the time of the call, so those types must be
  // registered before the first call. The objects handed back are borrowed references, kept alive
  // by the caller's arguments.
  return PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), firstType, &object,
                                     P_Tavik_AttachmentGetting_Type, &getting) != 0;
}

// Unlike the two attachment methods, which give lists, this one wraps the result as a kqtavik set
// value. The unnamed first parameter is the null self of a static method.
PyObject *tp_m_collect_keys(PyObject *, PyObject *args, PyObject *kwargs) {
  PyObject *typeKey = nullptr;
  PyObject *getting = nullptr;
  if (!parseKeyGetting(args, kwargs, "type_key", P_Tavik_TypeKey_Type, typeKey, getting)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_ValueSet_New(Tavik::KeyHelper::collectKeys(P_TavikShared_Get<Tavik::TypeKey>(typeKey),
                                                              P_TavikShared_Get<AttachmentGetting>(getting)));
  });
}

// Only definitions is checked by the parser. The type is taken as a plain object and converted
// afterwards, so when both arguments are wrong the error is about definitions.
PyObject *tp_m_attachments(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", "definitions", nullptr};
  PyObject *typeObject = nullptr;
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO!", const_cast<Kwargs>(kws), &typeObject,
                                   P_Tavik_DefinitionsConst_Type, &definitions)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
  // Null means the conversion has already set the Python error.
  if (type == nullptr) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapAttachments(
        Tavik::KeyHelper::attachments(type, P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

// Shares its parser with namerName, so both take the keywords key and attachment_getting; the core
// needs the getting to look at what is stored for the key.
PyObject *tp_m_missing_attachments(PyObject *, PyObject *args, PyObject *kwargs) {
  PyObject *key = nullptr;
  PyObject *getting = nullptr;
  if (!parseKeyGetting(args, kwargs, "key", P_Tavik_ValueKey_Type, key, getting)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapAttachments(Tavik::KeyHelper::missingAttachments(
        P_TavikShared_Get<Tavik::ValueKey>(key), P_TavikShared_Get<AttachmentGetting>(getting)));
  });
}

// METH_STATIC makes the methods callable on the type itself, which is the only way to reach them
// since KeyHelper has no instances.
constexpr int staticCall = METH_VARARGS | METH_KEYWORDS | METH_STATIC;

// The docstring signatures carry no $self because static methods receive none.
PyMethodDef helperMethods[] = {
    {"collect_keys", P_TavikRegistry::function(tp_m_collect_keys), staticCall,
     "collect_keys(type_key, attachment_getting)\n--\n\nReturn a set of key."},
    {"attachments", P_TavikRegistry::function(tp_m_attachments), staticCall,
     "attachments(type, definitions)\n--\n\nReturn a list of attachments."},
    {"missing_attachments", P_TavikRegistry::function(tp_m_missing_attachments), staticCall,
     "missing_attachments(key, attachment_getting)\n--\n\nReturn the list of missing attachments."},
    {nullptr, nullptr, 0, nullptr},
};

const char helperDoc[] = "A class used to collect keys, attachments and missing attachments for a "
                         "key.\n\nNote: Not directly instantiable.\n";

// No dealloc slot is needed: the type adds no fields to PyObject and so has nothing to release.
PyType_Slot helperSlots[] = {
    {Py_tp_doc, const_cast<char *>(helperDoc)},
    {Py_tp_methods, helperMethods},
    {0, nullptr},
};
PyType_Spec helperSpec = {"kqtavik.KeyHelper", sizeof(PyObject), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, helperSlots};

// The namer is tied to its definitions here, which is why name and smart_name ask only for a key
// and a getting.
PyObject *namerNew(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &definitions)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikRegistry::allocate<Tavik::KeyNamer>(
        type, Tavik::KeyNamer::make(P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

// Tells a missing name from an empty one: no value gives None, while an optional holding "" gives
// an empty str.
PyObject *wrapName(const std::optional<std::string> &name) {
  if (!name) {
    Py_RETURN_NONE;
  }
  return P_TavikWrapper::wrapString(*name);
}

// Smart picks the core lookup at compile time, so name and smart_name share parsing and wrapping
// and differ in that one call. A null result means an error is set; finding no name is not an
// error and gives None.
template <bool Smart> PyObject *namerName(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *key = nullptr;
  PyObject *getting = nullptr;
  if (!parseKeyGetting(args, kwargs, "key", P_Tavik_ValueKey_Type, key, getting)) {
    return nullptr;
  }
  return guard([&] {
    // These references point into the Python wrappers, which the running call keeps alive, so no
    // shared pointer has to be copied.
    const auto &namer = *P_TavikShared_Get<Tavik::KeyNamer>(self);
    const auto &coreKey = P_TavikShared_Get<Tavik::ValueKey>(key);
    const auto &store = P_TavikShared_Get<AttachmentGetting>(getting);
    return wrapName(Smart ? namer.smartName(coreKey, store) : namer.name(coreKey, store));
  });
}

// Each entry names its instantiation: false leads to KeyNamer::name and true to
// KeyNamer::smartName.
PyMethodDef namerMethods[] = {
    {"name", P_TavikRegistry::function(namerName<false>), METH_VARARGS | METH_KEYWORDS,
     "name($self, key, attachment_getting)\n--\n\nReturn the name or None."},
    {"smart_name", P_TavikRegistry::function(namerName<true>), METH_VARARGS | METH_KEYWORDS,
     "smart_name($self, key, attachment_getting)\n--\n\nReturn the name or None."},
    {nullptr, nullptr, 0, nullptr},
};

// The text up to the "--" line is the signature that Python splits off as __text_signature__; the
// rest becomes the docstring.
const char namerDoc[] =
    "KeyNamer(definitions)\n--\n\nA class used to get a name for a key from available attachments.";

PyType_Slot namerSlots[] = {
    {Py_tp_doc, const_cast<char *>(namerDoc)},
    {Py_tp_new, reinterpret_cast<void *>(namerNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::KeyNamer>)},
    {Py_tp_methods, namerMethods},
    {0, nullptr},
};
// Without Py_TPFLAGS_BASETYPE the type cannot be subclassed from Python, so namerNew is called for
// KeyNamer itself.
PyType_Spec namerSpec = {"kqtavik.KeyNamer", sizeof(P_TavikShared<Tavik::KeyNamer>), 0, Py_TPFLAGS_DEFAULT,
                         namerSlots};

} // namespace P_Tavik_KeyHelper

bool P_Tavik_KeyHelper_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_KeyHelper::helperSpec, &P_Tavik_KeyHelper_Type);
}
bool P_Tavik_KeyNamer_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_KeyHelper::namerSpec, &P_Tavik_KeyNamer_Type);
}
