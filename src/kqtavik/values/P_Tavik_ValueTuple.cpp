// kqtavik.ValueTuple: the value of a tuple type, a read-only Python sequence
// whose elements are replaced through set (in place) or replace (in a copy),
// and its iterator type.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeTuple.h"
#include "Tavik_ValueTuple.h"

using Tavik::TypeTuple;
using Tavik::ValueTuple;

// Exposes a tuple value to Python together with a separate iterator type. Indexing, at and
// iteration read an element from the shared C++ tuple and wrap or encode it, while set and replace
// both go through withMember, which checks the index and converts the value before either acts. An
// iterator holds the same tuple as the wrapper it came from, so a set made during a loop shows up
// at positions not yet reached. Both types have to be registered through their AddObject functions
// before objects of them are made.
P_TAVIK_DEFINE_SHARED(ValueTuple, Tavik::ValueTuple)

PyTypeObject *P_Tavik_ValueTupleIter_Type = nullptr;

namespace P_Tavik_ValueTuple {

using P_TavikValueContainer::function;
using Kwargs = char **;

// The reference points into the wrapper object, so it is good only while self is alive; code that
// needs the tuple for longer must copy the shared_ptr, as the iterator does.
const std::shared_ptr<ValueTuple> &held(PyObject *self) { return P_TavikShared_Get<ValueTuple>(self); }

// The cursor of an iterator: a tuple's size never changes, so an index is
// always safe to test against it.
struct Cursor {
  // Owning the tuple keeps it alive when the Python wrapper is released before the iterator, as in
  // iter(make_tuple()).
  std::shared_ptr<ValueTuple> tuple;
  // The position of the next element to hand out, from 0 up to the size, where it stays once the
  // iterator is exhausted.
  uint64_t index;
};

// With a type alone, the generic Value::create builds the default value and the cast brings it
// back to ValueTuple; an initial value is decoded against the same type instead.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueTuple, TypeTuple>(
      type, args, kwargs, "type_tuple", P_Tavik_TypeTuple_Type, "kqtavik.TypeTuple", P_Tavik_ValueTuple_Check,
      "P_Tavik_ValueTuple.tp_new",
      [](const std::shared_ptr<TypeTuple> &t) { return ValueTuple::cast(Tavik::Value::create(t)); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeTuple> &t) {
        return P_TavikDecoder::decodeTuple(context, object, t);
      });
}

PyObject *tp_iter(PyObject *self) { return P_Tavik_ValueTupleIter_New(held(self)); }

// Python also uses this length to resolve negative subscripts: it adds the length once before it
// calls sq_item.
Py_ssize_t sq_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->size()); }

// Sets the error and returns null, so that a caller can refuse an index in a single return
// statement.
PyObject *outOfRange() {
  PyErr_SetString(PyExc_IndexError, "Tuple index out of range");
  return nullptr;
}

PyObject *sq_item(PyObject *self, Py_ssize_t index) {
  // An index that is still negative here was too low even after Python added the length. With
  // three elements t[-1] arrives as 2 and is served, while t[-4] arrives as -1 and is refused. The
  // test must precede the cast to unsigned.
  if (index < 0) {
    return outOfRange();
  }
  try {
    return P_TavikWrapper::wrapValueOrEncode(held(self)->at(static_cast<uint64_t>(index)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// set and replace: a checked index and the value converted against its member type.
template <class Act> PyObject *withMember(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"index", "value", nullptr};
  long long index = 0;
  PyObject *value = nullptr;
  // L parses a signed long long, so a negative index arrives as such and is refused below, and an
  // integer too large for it already fails here with OverflowError.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "LO", const_cast<Kwargs>(kws), &index, &value)) {
    return nullptr;
  }
  const auto &tuple = held(self);
  // The index is settled before the value is looked at, so a call with both a bad index and a bad
  // value reports the index. This test also guards types[i] below, which has no bounds check of
  // its own.
  if (index < 0 || !tuple->isAValidIndex(static_cast<uint64_t>(index))) {
    return outOfRange();
  }
  try {
    auto i = static_cast<uint64_t>(index);
    // Each position has its own member type, so the value is converted against types[i] and not
    // against one common element type.
    auto type = std::static_pointer_cast<TypeTuple>(tuple->type());
    // The conversion finishes before act is called, so a value that is refused leaves the tuple
    // unchanged.
    return act(*tuple, i, P_TavikWrapper::checkValue(value, type->types[i]));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withMember(self, args, kwargs,
                    [](ValueTuple &tuple, uint64_t i, std::shared_ptr<Tavik::Value> value) {
                      tuple.set(i, std::move(value));
                      Py_RETURN_NONE;
                    });
}

PyObject *tp_m_replace(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withMember(self, args, kwargs,
                    [](ValueTuple &tuple, uint64_t i, std::shared_ptr<Tavik::Value> value) {
                      // The tuple that the core returns gets a wrapper of its own, and nothing is
                      // written to self on this path.
                      return P_Tavik_ValueTuple_New(tuple.replace(i, std::move(value)));
                    });
}

// The index is unsigned: a negative one wraps to a huge index.
PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "encoded", nullptr};
  unsigned long long index = 0;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&|$p", const_cast<Kwargs>(kws), P_TavikIndex_Argument,
                                   &index, &encoded)) {
    return nullptr;
  }
  const auto &tuple = held(self);
  // Unlike a subscript, this method does not count from the end: t[-1] is the last element, but
  // t.at(-1) wraps to 18446744073709551615 and is refused here.
  if (!tuple->isAValidIndex(index)) {
    return outOfRange();
  }
  try {
    return P_TavikValueContainer::element(tuple->at(index), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *iter_next(PyObject *self) {
  auto &cursor = P_TavikValueContainer::record<Cursor>(self);
  // Null without an exception set is how an iterator's next slot signals the end; Python raises
  // StopIteration itself.
  if (!cursor.tuple->isAValidIndex(cursor.index)) {
    return nullptr;
  }
  try {
    PyObject *result = P_TavikWrapper::wrapValueOrEncode(cursor.tuple->at(cursor.index));
    // The cursor advances only after a successful conversion, so when one fails, the next call
    // tries the same element again instead of skipping it.
    if (result != nullptr) {
      ++cursor.index;
    }
    return result;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The entries with METH_KEYWORDS are called with three arguments and those with METH_NOARGS with
// two, so the flags must change along with a function's signature.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueTuple),
    {"type_tuple", P_TavikValueContainer::tp_m_type<Tavik::ValueTuple>, METH_NOARGS,
     "type_tuple($self)\n--\n\nReturn the type tuple<T0,...>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueTuple, ValueTuple, "Return a tuple or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueTuple),
    {"empty", P_TavikValueContainer::tp_m_empty<Tavik::ValueTuple>, METH_NOARGS,
     "empty($self)\n--\n\nRemove True if the container is empty."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueTuple>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, index, value)\n--\n\nSet the value at index."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, index, *, encoded=True)\n--\n\nReturn the value at index."},
    {"replace", function(tp_m_replace), METH_VARARGS | METH_KEYWORDS,
     "replace($self, index, value)\n--\n\nReturn a copy of the tuple where the value was replaced."},
    {nullptr, nullptr, 0, nullptr},
};

// No "--" line follows the call form, so Python keeps the whole text as the docstring and splits
// off no text signature.
const char tp_doc[] = "ValueTuple(type_tuple [, initial_value])\n\nA class used to represent a value of type "
                      "tuple<T0, ...>.\nSeamless with a Python seq[object].\n\nOr use "
                      "Value.create(type_tuple [, initial_value]).";

// No item assignment slot is added here; elements are changed through the set method.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueTuple, tp_doc),
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueTuple", sizeof(P_TavikShared<ValueTuple>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

const char iter_doc[] = "Iterator for ValueTuple elements.\n\nNote: Not directly instantiable.\n";

// Produces ValueTupleIter_spec, which P_Tavik_ValueTupleIter_AddObject registers below.
P_TAVIK_VALUE_ITERATOR_SPEC(ValueTupleIter, Cursor, iter_doc, iter_next)

} // namespace P_Tavik_ValueTuple

// The container is taken by value and moved into the cursor, which makes the iterator a co-owner
// of the tuple. The type pointer starts out null, so the iterator type must be registered before
// the first call.
PyObject *P_Tavik_ValueTupleIter_New(std::shared_ptr<ValueTuple> container) {
  return P_TavikValueContainer::newIterator(P_Tavik_ValueTupleIter_Type, "kqtavik.ValueTupleIter",
                                            P_Tavik_ValueTuple::Cursor{std::move(container), 0});
}

int P_Tavik_ValueTupleIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueTupleIter_Type, object);
}

bool P_Tavik_ValueTuple_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueTuple::t_spec, &P_Tavik_ValueTuple_Type);
}

bool P_Tavik_ValueTupleIter_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueTuple::ValueTupleIter_spec, &P_Tavik_ValueTupleIter_Type);
}
