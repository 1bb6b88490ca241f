// kqtavik.Path: the mutable path builder. Factories make a path of one
// component, the append methods and /= grow the path in place, and const()
// hands out the read-only view that locates, checks and changes values.

#include "P_TavikPath.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikWrapper.h"

#include "Tavik_Definitions.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathReader.h"
#include "Tavik_StreamReading.h"
#include "Tavik_ValueBlob.h"

// Wraps a shared, mutable core path and offers two ways to build on it. The factories, decode,
// read and the / operator make new Path objects; the append methods and /= change the held path
// and answer the same Python object, so calls can be chained. Single components, whether for a
// factory or an append, come from one shared parser as a path of their own, and appending always
// means joining another path onto the held one.
P_TAVIK_DEFINE_SHARED(Path, Tavik::Path)

namespace P_Tavik_Path {

using P_TavikPath::Kwargs;
using Kind = Tavik::PathComponentType;

// Gives the wrapper's own shared pointer by reference, without any type check: callers pass either
// self or an object that has passed P_Tavik_Path_Check.
const std::shared_ptr<Tavik::Path> &held(PyObject *self) { return P_TavikShared_Get<Tavik::Path>(self); }

// The argument must be a PathConst, so a Path is passed through its const() first.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"path", nullptr};
  PyObject *other = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &other) ||
      (other != nullptr &&
       !P_TavikType_Argument(other, P_Tavik_PathConst_Type, "kqtavik.PathConst", "path"))) {
    return nullptr;
  }
  try {
    // The given path is copied because the new object can grow in place, and a shared path would
    // change under its PathConst. With no argument the path starts from Path::make().
    auto path = other != nullptr ? P_TavikShared_Get<const Tavik::Path>(other)->copy() : Tavik::Path::make();
    return P_TavikShared_Allocate(type, std::move(path));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The keywords of the factories and append methods, by position.
const char *const keywords[] = {"index", "key", "position", "name", "value"};

// K picks the component and Keyword is an index into keywords, the name the argument has in
// Python. Static methods get no self, hence the unnamed parameter. A null path means the Python
// error is already set.
template <Kind K, int Keyword> PyObject *m_from(PyObject *, PyObject *args, PyObject *kwargs) {
  auto path = P_TavikPath::component(K, keywords[Keyword], args, kwargs);
  return path ? P_Tavik_Path_New(std::move(path)) : nullptr;
}

// METH_NOARGS fixes the two-parameter signature, so this forwards to the template. An unwrap
// component has no operand: the null arguments stand for nothing to parse, and the keyword index 0
// only fills the template parameter.
PyObject *m_from_unwrap(PyObject *, PyObject *) { return m_from<Kind::Unwrap, 0>(nullptr, nullptr, nullptr); }

// Appends other's components to self and answers self.
PyObject *appended(PyObject *self, const std::shared_ptr<const Tavik::Path> &other) {
  try {
    held(self)->path(other);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
  // The method returns a new reference while self is a borrowed one, so the count has to go up;
  // without this the caller would release a reference it does not own.
  Py_INCREF(self);
  return self;
}

// Builds the component as a separate path first and appends it only if that worked, so a bad
// argument leaves self as it was. For example, path.field("a").index(2) appends twice to one
// object and answers it both times.
template <Kind K, int Keyword> PyObject *tp_m_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  auto path = P_TavikPath::component(K, keywords[Keyword], args, kwargs);
  return path ? appended(self, path) : nullptr;
}

PyObject *tp_m_unwrap(PyObject *self, PyObject *) {
  return tp_m_append<Kind::Unwrap, 0>(self, nullptr, nullptr);
}

// Takes a PathConst, not a Path: to append another builder, pass other.const(), or use /=, which
// takes the Path directly.
PyObject *tp_m_path(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"other", nullptr};
  PyObject *other = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &other) ||
      !P_TavikType_Argument(other, P_Tavik_PathConst_Type, "kqtavik.PathConst", "other")) {
    return nullptr;
  }
  return appended(self, P_TavikShared_Get<const Tavik::Path>(other));
}

PyObject *tp_m_const(PyObject *self, PyObject *) {
  // Passes on the held path itself with const added and makes no copy here; copy() is the method
  // for a separate path.
  return P_Tavik_PathConst_New(std::shared_ptr<const Tavik::Path>(held(self)));
}

// The "$" in the format makes stream_codec_instancing keyword-only. codecObject stays null when it
// is left out, and codecArgument turns either case into codec. The checks run left to right after
// the parse, because the objects are null until it succeeds.
PyObject *m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "definitions", "stream_codec_instancing", nullptr};
  PyObject *blob = nullptr, *definitions = nullptr, *codecObject = nullptr;
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$O", const_cast<Kwargs>(kws), &blob, &definitions,
                                   &codecObject) ||
      !P_TavikType_Argument(blob, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob") ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions") ||
      !P_TavikPath::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  try {
    return P_Tavik_Path_New(
        Tavik::PathDecoder::decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec,
                                   P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Reads from a stream the caller already has open, whereas decode takes a whole blob and an
// optional codec.
PyObject *m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_reading", "definitions", nullptr};
  PyObject *reading = nullptr, *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &reading, &definitions) ||
      !P_TavikType_Argument(reading, P_Tavik_StreamReading_Type, "kqtavik.StreamReading", "stream_reading") ||
      !P_TavikType_Argument(definitions, P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst",
                            "definitions")) {
    return nullptr;
  }
  try {
    // The read runs as a callable inside P_TavikStreamKept, and the Python object is made from its
    // result afterwards. Exceptions from either step end in the same catch.
    return P_Tavik_Path_New(P_TavikStreamKept([&] {
      return Tavik::PathReader::read(P_TavikShared_Get<Tavik::StreamReading>(reading),
                                     P_TavikShared_Get<const Tavik::Definitions>(definitions));
    }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Only another Path supplies a right side. Any other object, a PathConst included, leaves right
// null, and compare gets that null along with the operator.
PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  std::shared_ptr<const Tavik::Path> right;
  if (P_Tavik_Path_Check(other)) {
    right = held(other);
  }
  return P_TavikPath::compare(*held(self), right, op);
}

// Makes a new Path and leaves both operands unchanged: path / "name" adds a field component, path
// / other joins two paths. Python also calls this slot when only the right operand is a Path, as
// in "name" / path, which is why left is checked.
PyObject *nb_true_divide(PyObject *left, PyObject *right) {
  if (!P_Tavik_Path_Check(left)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  std::shared_ptr<Tavik::Path> path;
  if (P_Tavik_Path_Check(right)) {
    path = P_TavikPath::joined(*held(left), held(right));
  } else if (PyUnicode_Check(right)) {
    path = P_TavikPath::joinedField(*held(left), right);
  } else {
    // Returning NotImplemented instead of raising lets Python try the other operand's type before
    // it reports a TypeError.
    Py_RETURN_NOTIMPLEMENTED;
  }
  return path ? P_Tavik_Path_New(std::move(path)) : nullptr;
}

// Grows left itself, so other variables that refer to the same Path see the change, unlike with
// path = path / "name". For an unsupported right operand Python falls back to the / slots and
// raises TypeError if they refuse too.
PyObject *nb_inplace_true_divide(PyObject *left, PyObject *right) {
  if (!P_Tavik_Path_Check(left)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  if (P_Tavik_Path_Check(right)) {
    return appended(left, held(right));
  }
  if (!PyUnicode_Check(right)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  std::string name;
  // The text is converted before anything is appended, so a failure leaves the path unchanged.
  if (!P_TavikPath::textArgument(right, name)) {
    return nullptr;
  }
  return appended(left, Tavik::Path::makeField(name));
}

// The keyword number is part of the Python interface: it indexes keywords, so reordering that
// array would rename arguments.
#define P_TAVIK_PATH_FROM(name, K, keyword, doc)                                                             \
  { name, P_TavikFunction(m_from<K, keyword>), METH_VARARGS | METH_KEYWORDS | METH_STATIC, doc }
// Factory and append method can name the same operand differently: from_index(index=2) uses entry
// 0 but index(value=2) uses entry 4, and from_entry takes value while entry takes key.
#define P_TAVIK_PATH_APPEND(name, K, keyword, doc)                                                           \
  { name, P_TavikFunction(tp_m_append<K, keyword>), METH_VARARGS | METH_KEYWORDS, doc }

PyMethodDef tp_methods[] = {
    {"from_unwrap", m_from_unwrap, METH_NOARGS | METH_STATIC,
     "from_unwrap()\n--\n\nReturn a path made of an unwrap component."},
    P_TAVIK_PATH_FROM("from_index", Kind::Index, 0,
                      "from_index(index)\n--\n\nReturn a path made of an index component."),
    P_TAVIK_PATH_FROM("from_key", Kind::Key, 1,
                      "from_key(key)\n--\n\nReturn a path made of a key component."),
    P_TAVIK_PATH_FROM("from_position", Kind::Position, 2,
                      "from_position(position)\n--\n\nReturn a path made of a position component."),
    P_TAVIK_PATH_FROM("from_field", Kind::Field, 3,
                      "from_field(name)\n--\n\nReturn a path made of a field component."),
    P_TAVIK_PATH_FROM("from_entry", Kind::Entry, 4,
                      "from_entry(value)\n--\n\nReturn a path made of an entry component."),
    P_TAVIK_PATH_FROM("from_element", Kind::Element, 0,
                      "from_element(index)\n--\n\nReturn a path made of an element component."),
    {"unwrap", tp_m_unwrap, METH_NOARGS, "unwrap($self)\n--\n\nAppend an unwrap component and return self."},
    P_TAVIK_PATH_APPEND("index", Kind::Index, 4,
                        "index($self, value)\n--\n\nAppend an index component and return self."),
    P_TAVIK_PATH_APPEND("key", Kind::Key, 4,
                        "key($self, value)\n--\n\nAppend a key component and return self."),
    P_TAVIK_PATH_APPEND("position", Kind::Position, 4,
                        "position($self, value)\n--\n\nAppend a position component and return self."),
    P_TAVIK_PATH_APPEND("field", Kind::Field, 3,
                        "field($self, name)\n--\n\nAppend a field component and return self."),
    {"path", P_TavikFunction(tp_m_path), METH_VARARGS | METH_KEYWORDS,
     "path($self, other)\n--\n\nAppend the components of other and return self."},
    P_TAVIK_PATH_APPEND("entry", Kind::Entry, 1,
                        "entry($self, key)\n--\n\nAppend an entry component and return self."),
    P_TAVIK_PATH_APPEND("element", Kind::Element, 0,
                        "element($self, index)\n--\n\nAppend an element component and return self."),
    {"copy", P_TavikPath::tp_m_copy<Tavik::Path>, METH_NOARGS,
     "copy($self)\n--\n\nReturn a copy of the path."},
    {"representation", P_TavikPath::tp_m_representation<Tavik::Path>, METH_NOARGS,
     "representation($self)\n--\n\nReturn the representation of the path."},
    {"const", tp_m_const, METH_NOARGS, "const($self)\n--\n\nReturn the PathConst view of the path."},
    {"decode", P_TavikFunction(m_decode), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "decode(blob, definitions, *, stream_codec_instancing=None)\n--\n\nReturn a path by decoding "
     "the "
     "blob with a StreamBinaryCodec if not\nspecified."},
    {"read", P_TavikFunction(m_read), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "read(stream_reading, definitions)\n--\n\nRead and return a path."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "Path(path=None)\n--\n\nA class used to construct the location of a portion of a value.\n\n"
    "Use the static factory method from_field(...), from_index(...),\nfrom_key(...), "
    "from_position(...) and from_unwrap().";

// The type compares by content and can change in place, so it is made unhashable: hash(path)
// raises TypeError, and a Path cannot be a dict key or a set member.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::Path>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikPath::tp_repr<Tavik::Path>)},
    {Py_tp_hash, reinterpret_cast<void *>(PyObject_HashNotImplemented)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_nb_true_divide, reinterpret_cast<void *>(nb_true_divide)},
    {Py_nb_inplace_true_divide, reinterpret_cast<void *>(nb_inplace_true_divide)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.Path", sizeof(P_TavikShared<Tavik::Path>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_Path

// Creates the type and fills P_Tavik_Path_Type, so it must run before any code that makes or
// checks Path objects.
bool P_Tavik_Path_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Path::t_spec, &P_Tavik_Path_Type);
}
