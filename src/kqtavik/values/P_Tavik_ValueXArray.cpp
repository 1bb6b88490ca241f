// kqtavik.ValueXArray: the position-addressed array of an xarray type, seen
// both as the sequence of its present values and as a map from positions
// (kqtavik.ValueUUId) to values. It iterates with kqtavik.ValueVectorIter over
// a snapshot of its present values.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeXArray.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include <optional>

using Tavik::TypeXArray;
using Tavik::UUId;
using Tavik::ValueXArray;

// Exposes the core position array to Python under two kinds of key: a ValueUUId names a position
// directly, and a plain int numbers the present values. The subscript slots accept both, while the
// named methods parse either a position or an index. Values are converted to the element type
// before the core array is changed, and results return as native values, wrappers, positions or
// None. Iteration and to_vector both go through a vector built from the array. The iterator type
// and the ValueUUId type must be registered before the calls that use them.
P_TAVIK_DEFINE_SHARED(ValueXArray, Tavik::ValueXArray)

namespace P_Tavik_ValueXArray {

using P_TavikValueContainer::function;
using P_TavikValueContainer::guarded;
using P_TavikValueContainer::withElement;
using Kwargs = char **;

// Borrows the pointer stored in the Python object; the reference is valid only as long as self is.
const std::shared_ptr<ValueXArray> &held(PyObject *self) { return P_TavikShared_Get<ValueXArray>(self); }

// An unchecked cast that relies on a ValueXArray carrying a TypeXArray as its type.
std::shared_ptr<TypeXArray> typeOf(const ValueXArray &array) {
  return std::static_pointer_cast<TypeXArray>(array.type());
}

// Throws when the value does not fit the element type, so call it inside a try block or guarded.
std::shared_ptr<Tavik::Value> checkElement(const ValueXArray &array, PyObject *value) {
  return P_TavikWrapper::checkValue(value, typeOf(array)->elementType);
}

// The position of a kqtavik.ValueUUId argument ("O!").
const UUId &positionOf(PyObject *object) { return P_TavikShared_Get<Tavik::ValueUUId>(object)->value; }

// Supplies the shared constructor with what is particular to this type: the argument name, the
// type objects to check against and two builders. The first makes an array from its type alone,
// the second decodes a Python object.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueXArray, TypeXArray>(
      type, args, kwargs, "type_xarray", P_Tavik_TypeXArray_Type, "kqtavik.TypeXArray",
      P_Tavik_ValueXArray_Check, "P_Tavik_ValueXArray.tp_new",
      [](const std::shared_ptr<TypeXArray> &t) { return ValueXArray::make(t); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeXArray> &t) {
        return P_TavikDecoder::decodeXArray(context, object, t);
      });
}

PyObject *tp_iter(PyObject *self) {
  // The iterator owns the vector made here and compares sizes with that vector, not with the
  // array. Adding or removing elements of the array inside the loop therefore neither raises nor
  // changes what the loop yields.
  return guarded([&] { return P_Tavik_ValueVectorIter_New(held(self)->toVector()); });
}

Py_ssize_t sq_length(PyObject *self) {
  try {
    // Counts the values an int key can reach, so it can be smaller than the number of positions
    // when some hold no value.
    return static_cast<Py_ssize_t>(held(self)->size());
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

int sq_contains(PyObject *self, PyObject *value) {
  try {
    const auto &array = *held(self);
    // Searches the values, not the positions: a ValueUUId on the left of in is treated as a
    // candidate element. has_position is the test for a position.
    return array.contains(checkElement(array, value)) ? 1 : 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// The present position numbered by a key whose type is exactly int; nothing
// for another key, or for a number that numbers no present value (negative,
// past the end, or beyond 64 bits).
std::optional<UUId> numbered(const ValueXArray &array, PyObject *key) {
  // The exact check keeps out subclasses of int. True and False are therefore not taken as 1 and 0
  // but go on to the position conversion.
  if (!PyLong_CheckExact(key)) {
    return std::nullopt;
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(key, &overflow);
  // A number too large for 64 bits is reported through the flag and not as a Python error, so
  // nothing has to be cleared before returning.
  if (overflow != 0) {
    return std::nullopt;
  }
  // A negative number wraps when cast: -1 becomes 2^64 - 1, which numbers no present value, so the
  // result is empty. With three present values, keys 0 to 2 give a position.
  return array.position(static_cast<uint64_t>(number));
}

// The value at a listed position: None when it holds none.
PyObject *valueAt(ValueXArray &array, const UUId &position, bool encoded) {
  auto value = array.at(position);
  // A null value here means the position is listed but holds nothing, which is an answer and not
  // an error.
  if (!value) {
    Py_RETURN_NONE;
  }
  return P_TavikValueContainer::element(value, encoded);
}

PyObject *mp_subscript(PyObject *self, PyObject *key) {
  return guarded([&]() -> PyObject * {
    auto &array = *held(self);
    // Ints are separated first because checkUUId accepts no int; the same exact check as in
    // numbered applies, so a bool is handled as a position key.
    if (PyLong_CheckExact(key)) {
      // The present value with that number, reached without its position.
      int overflow = 0;
      const long long number = PyLong_AsLongLongAndOverflow(key, &overflow);
      // One unsigned comparison covers both ends. With three present values, key 3 fails it
      // directly and key -1 fails it as 2^64 - 1, so both give None: an int neither counts from
      // the end nor raises IndexError.
      if (overflow != 0 || static_cast<uint64_t>(number) >= array.size()) {
        Py_RETURN_NONE;
      }
      return P_TavikValueContainer::element(array.at(static_cast<uint64_t>(number)), true);
    }
    // Any other key must convert to a position. Reading through a position always asks for the
    // encoded form; the at method is the way to get a wrapper.
    return valueAt(array, P_TavikWrapper::checkUUId(key), true);
  });
}

// An int that numbers no present value goes on to the position conversion,
// which refuses every int.
int mp_ass_subscript(PyObject *self, PyObject *key, PyObject *value) {
  try {
    auto &array = *held(self);
    // Turns an int key into the position it stands for, so that deletion and assignment below need
    // only one form of key. An assignment through an int can replace a present value but cannot
    // append one.
    std::optional<UUId> position = numbered(array, key);
    if (!position) {
      position = P_TavikWrapper::checkUUId(key);
    }
    // A null value is how the interpreter asks this slot for deletion, as in del a[key].
    if (value == nullptr) {
      array.remove(*position);
    } else {
      // checkElement runs before set, so a value that does not fit leaves the array as it was.
      array.set(*position, checkElement(array, value));
    }
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// The methods of one "position" argument.
template <class Act> PyObject *withPosition(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"position", nullptr};
  PyObject *position = nullptr;
  // "O!" accepts only ValueUUId objects and raises TypeError for others, so an int that works as a
  // subscript is refused by these methods.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &position)) {
    return nullptr;
  }
  // positionOf returns a reference into the argument object. That is sound here because the
  // caller's arguments stay alive until the call returns; act must not keep the reference.
  return guarded([&] { return act(*held(self), positionOf(position)); });
}

PyObject *tp_m_to_vector(PyObject *self, PyObject *) {
  // Wraps the vector as a separate ValueVector, which then has the full list interface.
  return guarded([&] { return P_Tavik_ValueVector_New(held(self)->toVector()); });
}

PyObject *tp_m_positions(PyObject *self, PyObject *) {
  return guarded([&] { return P_TavikWrapper::wrapVectorOfUUId(held(self)->positions()); });
}

PyObject *tp_m_index(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withPosition(self, args, kwargs, [](ValueXArray &array, const UUId &position) {
    // The result is optional: a position without an index gives None, which a caller must tell
    // apart from index 0.
    return P_TavikWrapper::wrapOptionalSize_t(array.index(position));
  });
}

// The reverse of index: takes a number and answers the position. An index for which the core has
// no position gives None instead of an error.
PyObject *tp_m_position(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", nullptr};
  unsigned long long index = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<Kwargs>(kws), P_TavikIndex_Argument,
                                   &index)) {
    return nullptr;
  }
  return guarded([&] { return P_TavikWrapper::wrapOptionalUUId(held(self)->position(index)); });
}

PyObject *tp_m_has_position(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withPosition(self, args, kwargs, [](ValueXArray &array, const UUId &position) {
    return P_TavikWrapper::wrapBool(array.hasPosition(position));
  });
}

// Static, so it receives no array and changes none. The new position becomes part of an array only
// when passed on, for example to insert_position or insert.
PyObject *tp_m_create_position(PyObject *, PyObject *) {
  return guarded([] { return P_TavikWrapper::wrapUUId(UUId::create()); });
}

PyObject *tp_m_insert_position(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"before_position", "new_position", nullptr};
  PyObject *before = nullptr;
  PyObject *position = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &before, P_Tavik_ValueUUId_Type, &position)) {
    return nullptr;
  }
  return guarded([&] {
    // The order of the arguments matters: the first names an existing place in the array, the
    // second is the position to be listed in front of it.
    held(self)->insertPosition(positionOf(before), positionOf(position));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_disable_position(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withPosition(self, args, kwargs, [](ValueXArray &array, const UUId &position) {
    array.disablePosition(position);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_insert(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"before_position", "value", "new_position", nullptr};
  PyObject *before = nullptr;
  PyObject *value = nullptr;
  PyObject *position = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O|O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &before, &value, P_Tavik_ValueUUId_Type, &position)) {
    return nullptr;
  }
  return guarded([&] {
    auto &array = *held(self);
    // Converted ahead of either insert, so a refused value adds no position.
    auto element = checkElement(array, value);
    // The pointer stays null when new_position is omitted, and the shorter overload then supplies
    // a position itself. In both cases the position the core answers is returned to Python.
    return P_TavikWrapper::wrapUUId(position ? array.insert(positionOf(before), element, positionOf(position))
                                             : array.insert(positionOf(before), element));
  });
}

PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"position", "value", nullptr};
  PyObject *position = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &position, &value)) {
    return nullptr;
  }
  return guarded([&] {
    auto &array = *held(self);
    // Takes a position only; replacing a value by its number is possible through the subscript
    // alone.
    array.set(positionOf(position), checkElement(array, value));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"position", "encoded", nullptr};
  PyObject *position = nullptr;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|$p", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &position, &encoded)) {
    return nullptr;
  }
  // Shares valueAt with the subscript, so an empty position gives None on both routes, but here
  // encoded=False can ask for the element as a wrapper.
  return guarded([&] { return valueAt(*held(self), positionOf(position), encoded != 0); });
}

PyObject *tp_m_remove(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withPosition(self, args, kwargs, [](ValueXArray &array, const UUId &position) {
    // The same core call that del a[key] reaches once its key has been resolved to a position.
    array.remove(position);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The core answers the new element's position; Python is given the end marker.
  return withElement<ValueXArray, TypeXArray>(self, args, kwargs, [](ValueXArray &array, auto value) {
    array.append(value);
    return P_TavikWrapper::wrapUUId(UUId::Invalid());
  });
}

PyObject *tp_m_extend(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"values", nullptr};
  PyObject *values = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &values)) {
    return nullptr;
  }
  return guarded([&] {
    auto &array = *held(self);
    // elementsType is the vector type matching this array, so the whole argument is converted to
    // one vector before the array changes. A bad element in the middle adds nothing.
    auto vector = P_TavikWrapper::checkVector(values, typeOf(array)->elementsType);
    // Unlike append, this passes on the position that the core call answers.
    return P_TavikWrapper::wrapUUId(array.extend(vector));
  });
}

PyObject *tp_m_position_of(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withElement<ValueXArray, TypeXArray>(self, args, kwargs, [](ValueXArray &array, auto value) {
    // Looks up by value and gives None when the core finds no position, where the index method of
    // ValueVector raises ValueError.
    return P_TavikWrapper::wrapOptionalUUId(array.positionOf(value));
  });
}

PyObject *tp_m_items(PyObject *self, PyObject *) {
  return guarded([&]() -> PyObject * {
    // A local copy of the pairs, so the length of the list and the bounds of the loop cannot drift
    // apart while Python objects are being created.
    const auto items = held(self)->items();
    // The list is created at full length with empty slots and is owned by the holder. Each early
    // return below therefore releases it with the pairs stored so far.
    P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) {
      return nullptr;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      P_TavikSRef position(P_TavikWrapper::wrapUUId(items[i].first));
      if (!position) {
        return nullptr;
      }
      P_TavikSRef value(P_TavikWrapper::wrapValueOrEncode(items[i].second));
      if (!value) {
        return nullptr;
      }
      // PyTuple_Pack takes its own references, so position and value may drop theirs at the end of
      // each pass.
      PyObject *pair = PyTuple_Pack(2, position.get(), value.get());
      if (pair == nullptr) {
        return nullptr;
      }
      // PyList_SET_ITEM takes over the reference to pair, so it must not be released here. The
      // macro does no checks, which is fine only because every slot is still empty and i is below
      // the length.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
    }
    // Hands the reference to the caller; returning the plain pointer without release would let the
    // holder free the list.
    return list.release();
  });
}

// The flags decide how each function is called. METH_STATIC on create_position lets it be used on
// the type itself, without an array.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueXArray),
    {"type_xarray", P_TavikValueContainer::tp_m_type<Tavik::ValueXArray>, METH_NOARGS,
     "type_xarray($self)\n--\n\nReturn the type xarray<element_type>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueXArray, ValueXArray, "Return a xarray<element_type> or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueXArray),
    {"to_vector", tp_m_to_vector, METH_NOARGS, "to_vector($self)\n--\n\nConvert to a vector<element_type>."},
    {"positions", tp_m_positions, METH_NOARGS, "positions($self)\n--\n\nReturn the list of positions."},
    {"index", function(tp_m_index), METH_VARARGS | METH_KEYWORDS,
     "index($self, position)\n--\n\nReturn the index of the position."},
    {"position", function(tp_m_position), METH_VARARGS | METH_KEYWORDS,
     "position($self, index)\n--\n\nReturn the position for the index or None."},
    {"has_position", function(tp_m_has_position), METH_VARARGS | METH_KEYWORDS,
     "has_position($self, position)\n--\n\nReturn True if the position exists."},
    {"create_position", tp_m_create_position, METH_NOARGS | METH_STATIC,
     "create_position()\n--\n\nCreate and return a position."},
    {"insert_position", function(tp_m_insert_position), METH_VARARGS | METH_KEYWORDS,
     "insert_position($self, before_position, new_position)\n--\n\nInsert before_position a new_position."},
    {"disable_position", function(tp_m_disable_position), METH_VARARGS | METH_KEYWORDS,
     "disable_position($self, position)\n--\n\nDisable the position."},
    {"insert", function(tp_m_insert), METH_VARARGS | METH_KEYWORDS,
     "insert($self, before_position, value, new_position=None)\n--\n\nInsert the value before_position and "
     "return the new position.\nUse new_position if specified, else a new position is created."},
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, position, value)\n--\n\nSet the value at the position."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, position, *, encoded=True)\n--\n\nReturn the element at the position or None."},
    {"remove", function(tp_m_remove), METH_VARARGS | METH_KEYWORDS,
     "remove($self, position)\n--\n\nRemove the element at the position."},
    {"append", function(tp_m_append), METH_VARARGS | METH_KEYWORDS,
     "append($self, value)\n--\n\nAppend value to the end."},
    {"extend", function(tp_m_extend), METH_VARARGS | METH_KEYWORDS,
     "extend($self, values)\n--\n\nExtend by appending the values."},
    {"position_of", function(tp_m_position_of), METH_VARARGS | METH_KEYWORDS,
     "position_of($self, value)\n--\n\nReturn the position of the value or None."},
    {"items", tp_m_items, METH_NOARGS, "items($self)\n--\n\nReturn the list of positions with a value."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueXArray(type_xarray [, initial_value])\n\nA class used to represent a value of type "
    "xarray<element_type>.\nSeamless with a Python seq[object].\n\nOr use "
    "Value.create(type_xarray [, initial_value]).";

// Subscripts use the mapping slots, so the key arrives as the object written in Python. Positions
// can serve as keys for that reason, and a negative int arrives without the length added.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueXArray, tp_doc),
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_contains, reinterpret_cast<void *>(sq_contains)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void *>(mp_ass_subscript)},
    {0, nullptr},
};
// The size must be that of the shared-pointer wrapper, the only state the Python object carries.
PyType_Spec t_spec = {"kqtavik.ValueXArray", sizeof(P_TavikShared<ValueXArray>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueXArray

bool P_Tavik_ValueXArray_AddObject(PyObject *module) {
  // The type has to exist before the constant below can be set on it, so a failed registration
  // returns at once.
  if (!P_TavikType_Add(module, &P_Tavik_ValueXArray::t_spec, &P_Tavik_ValueXArray_Type)) {
    return false;
  }
  // Publishes the invalid position as ValueXArray.END, the same marker that append returns, so
  // Python code can compare with it or pass it as a position.
  P_TavikValueScalar::setConstant(P_Tavik_ValueXArray_Type, "END",
                                  P_Tavik_ValueUUId_New(Tavik::ValueUUId::Invalid()));
  return true;
}
