#pragma once

// What the path types share (kqtavik.Path, kqtavik.PathConst and the path
// records): the argument conversions of their methods, the text, equality
// and division slots that both path types have, and the record wrappers'
// constructors, whose core records cannot be declared ahead.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"

#include "Tavik_Path.h"

#include <Python.h>

#include <memory>
#include <string>

namespace Tavik {
class StreamCodecInstancing;
class Value;
} // namespace Tavik

PyObject *P_Tavik_PathElementInfo_New(const Tavik::Path::ElementInfo &info);
int P_Tavik_PathElementInfo_Check(PyObject *object);
PyObject *P_Tavik_PathEntryKeyInfo_New(const Tavik::Path::EntryKeyInfo &info);
int P_Tavik_PathEntryKeyInfo_Check(PyObject *object);

namespace P_TavikPath {

using Kwargs = char **;

// The keyword-only stream_codec_instancing: the "StreamBinary" codec when
// object is null (left out); false with TypeError for anything but a
// kqtavik.StreamCodecInstancing, None included.
bool codecArgument(PyObject *object, std::shared_ptr<Tavik::StreamCodecInstancing> &codec);

// A str as UTF-8 text; false with the encoding error, or ValueError for a NUL
// character, which a field name cannot carry.
bool textArgument(PyObject *object, std::string &text);

// A value deduced from any Python object, shared with a value wrapper; throws
// the decoder's error.
std::shared_ptr<const Tavik::Value> deduce(PyObject *object);

// One path of a single component of kind, taken from the one argument of a
// factory or append method, whose keyword is keyword (Unwrap takes none);
// null with a Python error set.
std::shared_ptr<Tavik::Path> component(Tavik::PathComponentType kind, const char *keyword, PyObject *args,
                                       PyObject *kwargs);

// The slots and methods of both path types, over the path a wrapper holds.
template <class P> const std::shared_ptr<P> &held(PyObject *self) { return P_TavikShared_Get<P>(self); }

PyObject *representation(const Tavik::Path &path);

// == and != against right, the path of a wrapper of left's own type (null for
// any other operand); NotImplemented otherwise.
PyObject *compare(const Tavik::Path &left, const std::shared_ptr<const Tavik::Path> &right, int op);

// The path of left with other's components, or with a Field of the str
// other, as a new core path; null with a Python error set (NotImplemented is
// the caller's, for other operands).
std::shared_ptr<Tavik::Path> joined(const Tavik::Path &left, const std::shared_ptr<const Tavik::Path> &other);
std::shared_ptr<Tavik::Path> joinedField(const Tavik::Path &left, PyObject *name);

template <class P> PyObject *tp_repr(PyObject *self) { return representation(*held<P>(self)); }
template <class P> PyObject *tp_m_representation(PyObject *self, PyObject *) { return tp_repr<P>(self); }

template <class P> PyObject *tp_m_copy(PyObject *self, PyObject *) {
  try {
    return P_Tavik_Path_New(held<P>(self)->copy());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikPath

// The type of a path record (kqtavik.PathElementInfo, kqtavik.PathEntryKeyInfo):
// a copy wrapper of Core with tp_methods and the docstring Doc, made only by
// the path types.
#define P_TAVIK_PATH_RECORD_SPEC(X, Core, Doc)                                                               \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(Doc)},                                                                  \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<Core>)},                                  \
      {Py_tp_methods, tp_methods},                                                                           \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikCopy<Core>), 0,                                         \
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};
