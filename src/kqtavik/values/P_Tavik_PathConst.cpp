// kqtavik.PathConst: the read-only view of a path. It answers questions about
// the path, checks it against a type and applies it to values: at reads, set
// stores, patch rebuilds a map key or a set element.

#include "P_TavikPath.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikWrapper.h"

#include "Tavik_PathEncoder.h"
#include "Tavik_PathErrors.h"
#include "Tavik_PathWriter.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueVariant.h"

// Wraps a shared pointer to a const path and offers Python its queries, the paths derived from it
// and the operations that apply it to a value. The usual course of a method is to parse the
// arguments, unwrap them to core objects, call the core path inside a try block and wrap the
// result, so that core exceptions become Python errors. The path itself stays unchanged: derived
// paths come back as separate objects, while set and patch change the target value passed to them.
// Both of these share one template and differ in the last step.
P_TAVIK_DEFINE_SHARED(PathConst, const Tavik::Path)

namespace P_Tavik_PathConst {

using P_TavikPath::Kwargs;
using Tavik::Path;
using ConstPath = const Tavik::Path;

// The reference points into self and is good only while self is alive. Nothing checks the type
// here, so an object that comes in as an argument must first pass P_Tavik_PathConst_Check or
// P_TavikType_Argument.
const std::shared_ptr<ConstPath> &held(PyObject *self) { return P_TavikShared_Get<ConstPath>(self); }

// The query is a template argument, so each instance is a plain function whose address fits the
// method table. There is no try block, so a query used here must not throw: an exception may not
// cross the interpreter's C frames.
template <bool (Path::*query)() const> PyObject *tp_m_is(PyObject *self, PyObject *) {
  return PyBool_FromLong(((*held(self)).*query)());
}

// The result is wrapped as a kqtavik.Path, not as a PathConst, because the core hands back a path
// that is not const.
template <std::shared_ptr<Path> (Path::*derive)() const> PyObject *tp_m_derived(PyObject *self, PyObject *) {
  try {
    return P_Tavik_Path_New(((*held(self)).*derive)());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// parent and regularized are registered with arguments, which they ignore.
template <std::shared_ptr<Path> (Path::*derive)() const>
PyObject *tp_m_derived_any(PyObject *self, PyObject *, PyObject *) {
  return tp_m_derived<derive>(self, nullptr);
}

PyObject *tp_m_ancestors(PyObject *self, PyObject *, PyObject *) {
  try {
    auto ancestors = held(self)->ancestors();
    // The list is created at full length with null slots, so it must not reach Python code before
    // the loop has filled every slot.
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(ancestors.size()));
    if (list == nullptr) {
      return nullptr;
    }
    for (size_t i = 0; i < ancestors.size(); ++i) {
      PyObject *item = P_Tavik_Path_New(std::move(ancestors[i]));
      if (item == nullptr) {
        // Releasing the list also releases the items stored so far; the slots not yet filled are
        // null, which the list's deallocation accepts.
        Py_DECREF(list);
        return nullptr;
      }
      // The list takes over the reference to the item, so there is no Py_DECREF after it.
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_last_component_value(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"encoded", nullptr};
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$p", const_cast<Kwargs>(kws), &encoded)) {
    return nullptr;
  }
  try {
    // The copy keeps the caller from changing a value that is part of this path.
    return P_TavikWrapper::wrapValueEncoded(Tavik::Value::copy(held(self)->lastComponentValue()), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// from_component and to_component: a C int, sign-extended, so that a negative
// index reaches the core as a huge one and raises there.
template <std::shared_ptr<Path> (Path::*slice)(uint64_t) const>
PyObject *tp_m_slice(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", nullptr};
  int index = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i", const_cast<Kwargs>(kws), &index)) {
    return nullptr;
  }
  try {
    // An index of -1 becomes 18446744073709551615, beyond the end of any path, while 2 stays 2.
    return P_Tavik_Path_New(((*held(self)).*slice)(static_cast<uint64_t>(static_cast<int64_t>(index))));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The one kqtavik.PathConst argument named keyword; null with TypeError.
const std::shared_ptr<ConstPath> *pathArgument(PyObject *args, PyObject *kwargs, const char *keyword) {
  const char *kws[] = {keyword, nullptr};
  PyObject *other = nullptr;
  // The order matters: the type check runs only after parsing has succeeded, when other is known
  // to be set. Both failures leave through the same null return.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &other) ||
      !P_TavikType_Argument(other, P_Tavik_PathConst_Type, "kqtavik.PathConst", keyword)) {
    return nullptr;
  }
  // The pointer leads into the argument object, which is borrowed from args or kwargs. It may be
  // used during the call but not kept after it.
  return &held(other);
}

PyObject *tp_m_has_prefix(PyObject *self, PyObject *args, PyObject *kwargs) {
  const auto *other = pathArgument(args, kwargs, "path");
  if (other == nullptr) {
    return nullptr;
  }
  try {
    return PyBool_FromLong(held(self)->hasPrefix(*other));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_components(PyObject *self, PyObject *) {
  const auto &components = held(self)->components();
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(components.size()));
  if (list == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    // The item shares ownership of the component, so it stays valid in Python even after the path
    // object is gone.
    PyObject *item = P_Tavik_PathComponent_New(components[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// A path whose irregular components are all Elements names no map entry: its
// record would have no key, so it is refused here rather than handed out.
PyObject *tp_m_entry_key_info(PyObject *self, PyObject *) {
  try {
    const auto &path = held(self);
    auto info = path->entryKeyInfo();
    if (!info.key) {
      // The throw is caught by the handler below, so this refusal reaches Python the same way as
      // an error raised by the core.
      throw Tavik::PathErrors::notAnEntryKeyPath(Path::Component, "entryKeyInfo", path->representation());
    }
    return P_Tavik_PathEntryKeyInfo_New(info);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_element_info(PyObject *self, PyObject *) {
  try {
    return P_Tavik_PathElementInfo_New(held(self)->elementInfo());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_check_type(PyObject *self, PyObject *args, PyObject *kwargs) {
  auto type = P_TavikWrapper::unwrapTypeArgumentOrPyErr(args, kwargs);
  if (!type) {
    return nullptr;
  }
  try {
    auto reached = held(self)->checkType("check_type", type);
    // Two null pointers mean different things in this method: a null type argument is a failure
    // with a Python error set, while a null result is a valid answer that becomes None.
    if (!reached) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapType(reached);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_is_applicable(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // An object that cannot be unwrapped to a value raises instead of answering False; False is left
  // for a value in which the path cannot be followed.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  try {
    return PyBool_FromLong(held(self)->isApplicable(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"target", "encoded", nullptr};
  PyObject *object = nullptr;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$p", const_cast<Kwargs>(kws), &object, &encoded)) {
    return nullptr;
  }
  auto target = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!target) {
    return nullptr;
  }
  try {
    // No copy is made at this level, unlike in last_component_value: what the core path returns
    // for the target is wrapped as it is.
    return P_TavikWrapper::wrapValueEncoded(held(self)->at(target), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A null type counts as no box, so callers need not test for it first.
bool isBox(const std::shared_ptr<Tavik::Type> &type) {
  return type && (type->typeCode == Tavik::TypeCode::Any || type->typeCode == Tavik::TypeCode::Variant);
}

// What Path::set stores for a converted box: the box itself in a slot
// declared as any or as a variant, but its inner value when the path ends by
// unwrapping an any or variant value, which keeps its own box.
std::shared_ptr<Tavik::Value> forSet(const Path &path, const std::shared_ptr<Tavik::Value> &target,
                                     const std::shared_ptr<Tavik::Type> &slotType,
                                     const std::shared_ptr<Tavik::Value> &converted) {
  const auto &components = path.components();
  // Both conditions are needed for unwrapping to be considered: the slot is itself a box and the
  // path reaches it through an Unwrap. In other cases the converted value is stored as it is.
  if (!isBox(slotType) || components.back()->type != Tavik::PathComponentType::Unwrap) {
    return converted;
  }
  // Dropping the last component gives the value that the Unwrap opens. With three components,
  // toComponent(2) keeps the first two, and reading the target there yields the box or other
  // wrapper around the slot.
  auto parent = path.toComponent(components.size() - 1)->read(target);
  // An Unwrap may also open something that is neither an any nor a variant; the slot inside it
  // then takes the converted box whole.
  if (!isBox(parent->type())) {
    return converted;
  }
  // The slot type is a box here and the value was converted to that type, so whatever is not an
  // any is cast to a variant without a further check. If isBox ever accepts another type code,
  // this choice needs a branch for it.
  if (converted->code() == Tavik::TypeCode::Any) {
    return std::static_pointer_cast<Tavik::ValueAny>(converted)->unwrap();
  }
  return std::static_pointer_cast<Tavik::ValueVariant>(converted)->unwrap();
}

// set and patch: the target, the slot's type, the conversion, then the one
// change; every step before the last leaves the target untouched.
template <bool patch> PyObject *tp_m_store(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"target", "value", nullptr};
  PyObject *targetObject = nullptr, *valueObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &targetObject,
                                   &valueObject)) {
    return nullptr;
  }
  auto target = P_TavikWrapper::unwrapValueOrPyErr(targetObject);
  if (!target) {
    return nullptr;
  }
  try {
    const auto &path = held(self);
    // The type is taken by following the path in this very target, because below an any or a
    // variant the path and the declared type alone do not settle it. A path that cannot be
    // followed thus fails before the new value is converted.
    auto slotType = path->type(target);
    auto converted = P_TavikWrapper::checkValue(valueObject, slotType);
    // Only set goes through forSet. For patch the converted value is handed over as it is, since
    // it replaces a map key or a set element and not the content of a slot.
    if (patch) {
      path->patch(target, converted);
    } else {
      path->set(target, forSet(*path, target, slotType, converted));
    }
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_encode(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_codec_instancing", nullptr};
  PyObject *codecObject = nullptr;
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  // codecArgument runs even when the codec was left out, then with a null object, and it decides
  // what codec holds. On failure nothing has been encoded yet.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O", const_cast<Kwargs>(kws), &codecObject) ||
      !P_TavikPath::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  try {
    Tavik::Blob blob = Tavik::PathEncoder::encode(held(self), codec);
    return P_TavikWrapper::wrapBlob(blob);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_writing", nullptr};
  PyObject *writing = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "$O", const_cast<Kwargs>(kws), &writing) ||
      !P_TavikType_Argument(writing, P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting", "stream_writing")) {
    return nullptr;
  }
  try {
    // The path is read while the stream is written, so the interpreter lock is kept except while
    // the call waits for the sink.
    P_TavikStreamKept(
        [&] { Tavik::PathWriter::write(held(self), P_TavikShared_Get<Tavik::StreamWriting>(writing)); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  // An operand of another type leaves right null, and compare has to settle the answer for that
  // case according to the operator.
  std::shared_ptr<ConstPath> right;
  if (P_Tavik_PathConst_Check(other)) {
    right = held(other);
  }
  return P_TavikPath::compare(*held(self), right, op);
}

PyObject *nb_true_divide(PyObject *left, PyObject *right) {
  // Python calls this slot for either operand, so the left one may be foreign: with "a" / path the
  // left is a str. NotImplemented then lets the interpreter try further or raise TypeError.
  if (!P_Tavik_PathConst_Check(left)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  std::shared_ptr<Path> path;
  if (P_Tavik_PathConst_Check(right)) {
    path = P_TavikPath::joined(*held(left), held(right));
  } else if (PyUnicode_Check(right)) {
    // A str on the right stands for a field: path / "name" appends one field step instead of
    // joining two paths.
    path = P_TavikPath::joinedField(*held(left), right);
  } else {
    Py_RETURN_NOTIMPLEMENTED;
  }
  // A null path is passed on as a failed call, which Python accepts only with an exception set, so
  // both helpers must set one when they return null. Unlike the derived paths above, the result is
  // wrapped as a PathConst.
  return path ? P_Tavik_PathConst_New(std::move(path)) : nullptr;
}

// The name must be a string literal, as it is glued to the text that follows. The part up to the
// line with two dashes is what Python reads as the signature for inspect and help.
#define P_TAVIK_PATHCONST_IS(name, query, text)                                                              \
  { name, tp_m_is<&Path::query>, METH_NOARGS, name "($self)\n--\n\n" text }
// The signature must begin with the method's own name, or Python does not recognize it as a
// signature and leaves it in the docstring.
#define P_TAVIK_PATHCONST_KW(name, f, signature, text)                                                       \
  { name, P_TavikFunction(f), METH_VARARGS | METH_KEYWORDS, signature "\n--\n\n" text }

// The interpreter keeps pointers into this table after the type is created, so it must live as
// long as the module. The row of nulls marks its end.
PyMethodDef tp_methods[] = {
    P_TAVIK_PATHCONST_IS("is_root", isRoot, "Return True if the path is the root."),
    P_TAVIK_PATHCONST_KW("parent", tp_m_derived_any<&Path::parent>, "parent($self)",
                         "Return the parent path."),
    P_TAVIK_PATHCONST_KW("ancestors", tp_m_ancestors, "ancestors($self)",
                         "Return the list of the path and its ancestors, the root last."),
    P_TAVIK_PATHCONST_KW("last_component_value", tp_m_last_component_value,
                         "last_component_value($self, *, encoded=True)",
                         "Return the value of the last component."),
    {"last_component", tp_m_derived<&Path::lastComponent>, METH_NOARGS,
     "last_component($self)\n--\n\nReturn a path made of the last component."},
    P_TAVIK_PATHCONST_KW("from_component", tp_m_slice<&Path::fromComponent>, "from_component($self, index)",
                         "Return the path of the components from index to the end."),
    P_TAVIK_PATHCONST_KW("to_component", tp_m_slice<&Path::toComponent>, "to_component($self, index)",
                         "Return the path of the first index components."),
    P_TAVIK_PATHCONST_KW("has_prefix", tp_m_has_prefix, "has_prefix($self, path)",
                         "Return True if the paths agree over the shorter of both."),
    P_TAVIK_PATHCONST_IS("is_regular", isRegular,
                         "Return True if the path has no entry and no element component."),
    P_TAVIK_PATHCONST_KW("regularized", tp_m_derived_any<&Path::regularized>, "regularized($self)",
                         "Return the regular form of the path."),
    P_TAVIK_PATHCONST_IS("is_entry_key_path", isEntryKeyPath,
                         "Return True if the path names the key of a map entry."),
    P_TAVIK_PATHCONST_IS("is_element_path", isElementPath,
                         "Return True if the path names an element of a set."),
    {"components", tp_m_components, METH_NOARGS,
     "components($self)\n--\n\nReturn the list of the components."},
    {"entry_key_info", tp_m_entry_key_info, METH_NOARGS,
     "entry_key_info($self)\n--\n\nReturn the information of the map entry named by the path."},
    {"element_info", tp_m_element_info, METH_NOARGS,
     "element_info($self)\n--\n\nReturn the information of the set element named by the path."},
    P_TAVIK_PATHCONST_KW("check_type", tp_m_check_type, "check_type($self, type)",
                         "Return the type reached by the path, or None below an any or a variant."),
    P_TAVIK_PATHCONST_KW("is_applicable", tp_m_is_applicable, "is_applicable($self, value)",
                         "Return True if the path can be followed in the value."),
    P_TAVIK_PATHCONST_KW("at", tp_m_at, "at($self, target, *, encoded=True)",
                         "Return the value at the path."),
    P_TAVIK_PATHCONST_KW("set", tp_m_store<false>, "set($self, target, value)", "Set the value at the path."),
    P_TAVIK_PATHCONST_KW("patch", tp_m_store<true>, "patch($self, target, value)",
                         "Replace the map key or the set element named by the path."),
    {"copy", P_TavikPath::tp_m_copy<ConstPath>, METH_NOARGS, "copy($self)\n--\n\nReturn a copy of the path."},
    {"representation", P_TavikPath::tp_m_representation<ConstPath>, METH_NOARGS,
     "representation($self)\n--\n\nReturn the representation of the path."},
    P_TAVIK_PATHCONST_KW("encode", tp_m_encode, "encode($self, *, stream_codec_instancing=None)",
                         "Return a blob that encodes the path with a StreamBinaryCodec if not\nspecified."),
    P_TAVIK_PATHCONST_KW("write", tp_m_write, "write($self, *, stream_writing)", "Write the path."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to retreive a value from a Path.\n\nNote: Not directly instantiable.\n";

// Comparison is defined while hashing is refused, so a PathConst cannot be a dict key or a set
// member: hash() raises TypeError. The dealloc slot must name the same held type as the size in
// the spec below.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<ConstPath>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikPath::tp_repr<ConstPath>)},
    {Py_tp_hash, reinterpret_cast<void *>(PyObject_HashNotImplemented)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_nb_true_divide, reinterpret_cast<void *>(nb_true_divide)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.PathConst", sizeof(P_TavikShared<ConstPath>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_PathConst

bool P_Tavik_PathConst_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_PathConst::t_spec, &P_Tavik_PathConst_Type);
}
