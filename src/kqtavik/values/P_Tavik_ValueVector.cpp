// kqtavik.ValueVector: the growable list value of a vector type, a mutable
// Python sequence with the list methods, and its iterator type, which also
// runs over the snapshots of the position arrays.

#include "P_TavikValueContainer.h"

#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorNumbers.h"

using Tavik::TypeVector;
using Tavik::ValueVector;

// Exposes the core vector to Python as a mutable sequence and defines the iterator over it. Calls
// arrive through the slot and method tables, Python arguments are converted to the vector's
// element type, the core vector does the work, and elements go back as native values or wrappers
// according to an encoded flag. Encoded reads first try the numbers a plain vector keeps and only
// then ask the core for a value object. An iterator shares ownership of its vector and compares
// sizes at each step. Both types must be registered through the AddObject functions before objects
// of them are made.
P_TAVIK_DEFINE_SHARED(ValueVector, Tavik::ValueVector)

PyTypeObject *P_Tavik_ValueVectorIter_Type = nullptr;

namespace P_Tavik_ValueVector {

using P_TavikValueContainer::function;
using P_TavikValueContainer::guarded;
using P_TavikValueContainer::withElement;
using Kwargs = char **;
using VectorPtr = std::shared_ptr<ValueVector>;

// Returns a reference to the pointer stored inside the Python object, without taking a share. It
// is valid only while self is alive, so code that must outlive the call has to copy the pointer,
// as tp_iter does.
const VectorPtr &held(PyObject *self) { return P_TavikShared_Get<ValueVector>(self); }

// The cast is not checked at run time: it relies on a ValueVector carrying a TypeVector as its
// type.
std::shared_ptr<TypeVector> typeOf(const ValueVector &vector) {
  return std::static_pointer_cast<TypeVector>(vector.type());
}

// Converts a Python argument to the element type of this vector before the core sees it. A refusal
// leaves as a C++ exception, so call it only inside a try block or guarded.
std::shared_ptr<Tavik::Value> checkElement(const ValueVector &vector, PyObject *value) {
  return P_TavikWrapper::checkValue(value, typeOf(vector)->elementType);
}

// The cursor of an iterator: the next index and the size when it was made.
// An index below the snapshot is below the current size whenever the step
// reads, so it never reads past the elements the vector holds.
struct Cursor {
  // A share of the core vector, which keeps it alive when the Python list object is dropped in the
  // middle of a loop.
  VectorPtr vector;
  // Stays between 0 and size; when it equals size the iterator is exhausted.
  uint64_t index;
  // Never updated after creation, so iter_next can use it to notice growth or shrinkage.
  uint64_t size;
};

// The methods word their refusal of a negative index apart from the subscript.
constexpr char slotRange[] = "vector index out of range";
constexpr char methodRange[] = "Vector index out of range";

// Returns null so that a caller can set the error and leave in a single return statement.
PyObject *outOfRange(const char *message) {
  PyErr_SetString(PyExc_IndexError, message);
  return nullptr;
}

// "O!|O$pO!": the codec argument is checked here, so that a codec type that
// is not registered raises instead of reaching the parser.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_vector", "initial_value", "pack_sized", "stream_codec_instancing",
                              nullptr};
  // The parser below compares the first argument with this type object, so a null pointer has to
  // be caught before parsing.
  if (P_Tavik_TypeVector_Type == nullptr) {
    return P_TavikType_NotAvailable("kqtavik.TypeVector");
  }
  PyObject *typeObject = nullptr;
  PyObject *initial = nullptr;
  // The "p" format writes a C int, so this must not be declared bool.
  int packSized = 0;
  // Stays null when the keyword is omitted; P_TavikType_CodecArgument receives it either way.
  PyObject *codecObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|O$pO", const_cast<Kwargs>(kws), P_Tavik_TypeVector_Type,
                                   &typeObject, &initial, &packSized, &codecObject)) {
    return nullptr;
  }
  // A separate flag reports a refused codec, so the returned pointer need not double as the error
  // signal.
  bool ok = true;
  auto codec = P_TavikType_CodecArgument(codecObject, ok);
  if (!ok) {
    return nullptr;
  }
  try {
    const auto &vectorType = P_TavikShared_Get<TypeVector>(typeObject);
    VectorPtr value;
    // An explicit None counts as no initial value and gives a vector built from the type alone.
    if (initial == nullptr || initial == Py_None) {
      value = ValueVector::make(vectorType, packSized != 0, codec);
    } else if (P_Tavik_ValueVector_Check(initial)) {
      const auto &other = held(initial);
      auto otherType = other->type();
      // Elements are taken over without conversion in this branch, so the whole vector types have
      // to match. A vector of another element type is refused here, not converted as a plain
      // Python sequence would be.
      if (!Tavik::TypeHelper::sameType(*vectorType, *otherType)) {
        PyErr_Format(PyExc_TypeError, "expect type %s for initial_value, got %s",
                     vectorType->representation().c_str(), otherType->representation().c_str());
        return nullptr;
      }
      // Builds a separate vector and fills it, so pack_sized and the codec come from this call's
      // arguments and not from the vector being copied from.
      value = ValueVector::make(vectorType, packSized != 0, codec);
      value->extend(other);
    } else {
      // Anything else goes to the decoder, which converts the Python object to the requested
      // vector type; the context carries the name of this entry point.
      P_TavikDecoderContext context("P_Tavik_ValueVector.tp_new");
      value = P_TavikDecoder::decodeVector(context, initial, vectorType, packSized != 0, codec);
    }
    return P_TavikValueScalar::allocate<ValueVector>(type, std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Each call makes its own cursor, so nested loops over one vector advance independently.
PyObject *tp_iter(PyObject *self) { return P_Tavik_ValueVectorIter_New(held(self)); }

Py_ssize_t sq_length(PyObject *self) {
  try {
    return static_cast<Py_ssize_t>(held(self)->size());
  } catch (...) {
    P_TavikError_Raise();
    // In a length slot, -1 together with a set error tells the interpreter that the call failed.
    return -1;
  }
}

// Element index as a native number straight from the numbers a plain vector
// keeps, when it keeps them and the index is in range; else null, with no
// error set.
PyObject *keptNumber(const ValueVector &vector, uint64_t index) {
  // Null when the vector keeps no plain numbers; the caller then has to go through the value
  // objects.
  const Tavik::ValueVectorNumbers *kept = vector.numbers();
  // An index past the end also returns null without an error, which leaves the range report to the
  // core's at.
  if (kept == nullptr || index >= kept->size()) {
    return nullptr;
  }
  return P_TavikEncoder::encodeKeptNumber(*kept, index);
}

// Shared by the subscript and the at method, which differ in the message for a negative index and
// in whether encoded can be switched off. The sign is tested before the cast to unsigned, so a
// negative index gets the message passed in range.
PyObject *read(ValueVector &vector, int64_t index, bool encoded, const char *range) {
  if (index < 0) {
    return outOfRange(range);
  }
  // The shortcut yields native numbers, so it is open only to encoded reads; with encoded false
  // the element has to come from at.
  if (encoded) {
    if (PyObject *number = keptNumber(vector, static_cast<uint64_t>(index))) {
      return number;
    }
    // A null from keptNumber has two meanings. With an error set, the encoding failed and that
    // error must be passed on; without one, there was no kept number and the slower path below
    // takes over.
    if (PyErr_Occurred()) {
      return nullptr;
    }
  }
  try {
    return P_TavikValueContainer::element(vector.at(static_cast<uint64_t>(index)), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The interpreter adds the length once to a negative subscript before calling this slot. With
// three elements, v[-1] arrives as 2, while v[-5] arrives as -2 and is refused by read.
PyObject *sq_item(PyObject *self, Py_ssize_t index) { return read(*held(self), index, true, slotRange); }

// A negative index left after the interpreter's adjustment wraps to a huge
// one, which the core refuses.
int sq_ass_item(PyObject *self, Py_ssize_t index, PyObject *value) {
  try {
    auto &vector = *held(self);
    // The interpreter uses this slot for deletion too, passing a null value for del v[i]. For
    // three elements, del v[-5] arrives as -2 and is cast to 2^64 - 2.
    if (value == nullptr) {
      vector.pop(static_cast<uint64_t>(index));
    } else {
      // The element is converted before set runs, so a value of the wrong type leaves the vector
      // unchanged.
      vector.set(static_cast<uint64_t>(index), checkElement(vector, value));
    }
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

int sq_contains(PyObject *self, PyObject *value) {
  try {
    const auto &vector = *held(self);
    // The test is on whether an index was found, not on the index itself: a match at index 0 still
    // gives 1. A value that fails the element check raises instead of answering False.
    return vector.index(checkElement(vector, value)) ? 1 : 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// The vector on the left: a new generic vector of both operands.
PyObject *sq_concat(PyObject *self, PyObject *other) {
  try {
    const auto &vector = held(self);
    auto type = typeOf(*vector);
    // Converts the right operand to the left one's vector type before the result is made, so the
    // type of the left operand decides the type of the sum.
    auto right = P_TavikWrapper::checkVector(other, type);
    // The result is neither pack sized nor given the codec of the left operand; it uses the binary
    // codec whatever the operands were made with.
    auto result = ValueVector::make(type, false, Tavik::StreamBinaryCodec::Instance());
    // Reserving the total, 5 for operands of 2 and 3 elements, lets both extends fill space
    // requested once.
    result->reserve(vector->size() + right->size());
    result->extend(vector);
    result->extend(right);
    return P_Tavik_ValueVector_New(std::move(result));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *sq_inplace_concat(PyObject *self, PyObject *other) {
  try {
    const auto &vector = held(self);
    // The right operand is fully converted first, so a failed conversion adds nothing to self.
    vector->extend(P_TavikWrapper::checkVector(other, typeOf(*vector)));
    // The interpreter expects a new reference from an in-place operation and rebinds the name to
    // it. Without the increment, self would be released once too often.
    Py_INCREF(self);
    return self;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The methods of an index and a value: a negative index is refused before
// the value is looked at.
template <class Act> PyObject *withIndexValue(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"index", "value", nullptr};
  long long index = 0;
  PyObject *value = nullptr;
  // "L" reads a signed number, so a negative index gets through parsing and can be refused below
  // with the methods' own message.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "LO", const_cast<Kwargs>(kws), &index, &value)) {
    return nullptr;
  }
  if (index < 0) {
    return outOfRange(methodRange);
  }
  return guarded([&] {
    auto &vector = *held(self);
    // Only the lower bound is tested in this helper; the upper bound is left to the core method
    // that act calls. The value is converted first, so a bad value means act never runs.
    act(vector, static_cast<uint64_t>(index), checkElement(vector, value));
    Py_RETURN_NONE;
  });
}

// The methods of one unsigned "size" argument.
template <void (ValueVector::*Operation)(uint64_t)>
PyObject *withSize(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The core method is a template argument, so resize and reserve share this parsing and each gets
  // its own plain function for the method table.
  static const char *kws[] = {"size", nullptr};
  unsigned long long size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<Kwargs>(kws), P_TavikUInt64_Argument,
                                   &size)) {
    return nullptr;
  }
  // The size reaches the core as a full 64-bit number, and a failure there, such as running out of
  // memory, is left to guarded to turn into a Python error.
  return guarded([&] {
    ((*held(self)).*Operation)(size);
    Py_RETURN_NONE;
  });
}

// front and back: the element under encoded (default True).
template <std::shared_ptr<Tavik::Value> (ValueVector::*End)()>
PyObject *withEnd(PyObject *self, PyObject *args, PyObject *kwargs) {
  bool encoded = true;
  if (!P_TavikValueContainer::parseEncoded(args, kwargs, "|$p", &encoded)) {
    return nullptr;
  }
  // End is called before encoded matters, so what happens on an empty vector is decided by the
  // core's front or back, not here.
  return guarded([&] { return P_TavikValueContainer::element(((*held(self)).*End)(), encoded); });
}

PyObject *tp_m_is_pack_sized(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(held(self)->isPackSized());
}

// Unlike the subscript, a method call gets no index adjustment from the interpreter: set(-1, x) is
// refused while v[-1] = x replaces the last element.
PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withIndexValue(self, args, kwargs,
                        [](ValueVector &vector, uint64_t index, auto value) { vector.set(index, value); });
}

// Negative indexes are refused here too, so they do not count from the end as they do in the
// insert of a Python list.
PyObject *tp_m_insert(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withIndexValue(self, args, kwargs,
                        [](ValueVector &vector, uint64_t index, auto value) { vector.insert(index, value); });
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "encoded", nullptr};
  long long index = 0;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "L|$p", const_cast<Kwargs>(kws), &index, &encoded)) {
    return nullptr;
  }
  // No length is added to the index, so at(-1) raises IndexError although v[-1] reads the last
  // element.
  return read(*held(self), index, encoded != 0, methodRange);
}

PyObject *tp_m_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withElement<ValueVector, TypeVector>(self, args, kwargs, [](ValueVector &vector, auto value) {
    vector.append(value);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_extend(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"values", nullptr};
  PyObject *values = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &values)) {
    return nullptr;
  }
  return guarded([&] {
    auto &vector = *held(self);
    // The argument is converted to this vector's own type as a whole before the first element is
    // added.
    vector.extend(P_TavikWrapper::checkVector(values, typeOf(vector)));
    Py_RETURN_NONE;
  });
}

// A negative index counts from the end; one still negative wraps to a huge
// index, which the core refuses (or reports the vector empty).
PyObject *tp_m_pop(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "encoded", nullptr};
  long long index = -1;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|L$p", const_cast<Kwargs>(kws), &index, &encoded)) {
    return nullptr;
  }
  return guarded([&] {
    auto &vector = *held(self);
    uint64_t at = static_cast<uint64_t>(index);
    // Unsigned arithmetic wraps, so adding the size undoes the cast. With three elements, -1
    // becomes 2^64 - 1 and then 2; -5 becomes 2^64 - 5 and then 2^64 - 2, far past the end.
    if (index < 0) {
      at += vector.size();
    }
    // The element is taken out before it is converted to its Python form, so an error in that
    // conversion comes after the vector has already shrunk.
    return P_TavikValueContainer::element(vector.pop(at), encoded != 0);
  });
}

PyObject *tp_m_remove(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withElement<ValueVector, TypeVector>(self, args, kwargs, [](ValueVector &vector, auto value) {
    vector.remove(value);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_clear(PyObject *self, PyObject *) {
  return guarded([&] {
    held(self)->clear();
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_count(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withElement<ValueVector, TypeVector>(self, args, kwargs, [](ValueVector &vector, auto value) {
    return P_TavikWrapper::wrapSize_t(vector.count(value));
  });
}

PyObject *tp_m_index(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The lambda names its return type because one branch returns nullptr and the other a PyObject
  // pointer, from which no common type could be deduced.
  return withElement<ValueVector, TypeVector>(
      self, args, kwargs, [](ValueVector &vector, auto value) -> PyObject * {
        auto index = vector.index(value);
        // Tests for a missing result, not for zero, since 0 is the valid answer for a match on the
        // first element.
        if (!index) {
          PyErr_Format(PyExc_ValueError, "the value %s is not in the vector",
                       value->representation().c_str());
          return nullptr;
        }
        return P_TavikWrapper::wrapSize_t(*index);
      });
}

PyObject *tp_m_contains(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withElement<ValueVector, TypeVector>(self, args, kwargs, [](ValueVector &vector, auto value) {
    // The same lookup as the in operator, with the found index dropped; an argument that does not
    // fit the element type is refused before the search.
    return P_TavikWrapper::wrapBool(vector.index(value).has_value());
  });
}

PyObject *tp_m_capacity(PyObject *self, PyObject *) {
  return guarded([&] { return P_TavikWrapper::wrapSize_t(held(self)->capacity()); });
}

PyObject *tp_m_shrink_to_fit(PyObject *self, PyObject *) {
  return guarded([&] {
    held(self)->shrink_to_fit();
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_exchange(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"idx1", "idx2", nullptr};
  unsigned long long i = 0;
  unsigned long long j = 0;
  // Each "O&" pairs a converter with the variable it fills, so the converter and the address must
  // stay next to each other and in the order of the keywords.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&", const_cast<Kwargs>(kws), P_TavikIndex_Argument, &i,
                                   P_TavikIndex_Argument, &j)) {
    return nullptr;
  }
  return guarded([&] {
    held(self)->exchange(i, j);
    Py_RETURN_NONE;
  });
}

// Yields one element per call. Returning null without an error ends the loop, so a real failure
// must set one before returning null.
PyObject *iter_next(PyObject *self) {
  auto &cursor = P_TavikValueContainer::record<Cursor>(self);
  auto &vector = *cursor.vector;
  // Compared on each step, even after the last element. A cursor made over 3 elements raises at
  // its next step once the vector holds 4. A change that leaves the size equal, such as a pop
  // followed by an append, goes unnoticed.
  if (vector.size() != cursor.size) {
    PyErr_SetString(PyExc_RuntimeError, "size changed during iteration");
    return nullptr;
  }
  if (cursor.index >= cursor.size) {
    return nullptr;
  }
  try {
    PyObject *result = keptNumber(vector, cursor.index);
    // Falls back to the value object only if no error is pending; otherwise a failed number
    // encoding would be hidden by a second attempt.
    if (result == nullptr && !PyErr_Occurred()) {
      result = P_TavikWrapper::wrapValueOrEncode(vector.at(cursor.index));
    }
    // The cursor moves only after a successful conversion, so a step that raised tries the same
    // element again on the next call.
    if (result != nullptr) {
      ++cursor.index;
    }
    return result;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The flags must match the C signatures: entries with METH_KEYWORDS take three parameters and pass
// through function to fit the table, while METH_NOARGS entries take two and need no adapting. The
// null entry ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueVector),
    {"type_vector", P_TavikValueContainer::tp_m_type<Tavik::ValueVector>, METH_NOARGS,
     "type_vector($self)\n--\n\nReturn the type vector<element_type>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueVector, ValueVector, "Return a vector<element_type> or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueVector),
    {"is_pack_sized", tp_m_is_pack_sized, METH_NOARGS,
     "is_pack_sized($self)\n--\n\nReturn True if the vector packs elements in a contiguous array of\nbinary "
     "encoded elements."},
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, index, value)\n--\n\nSet the value at index."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, index, *, encoded=True)\n--\n\nReturn the value at index."},
    {"append", function(tp_m_append), METH_VARARGS | METH_KEYWORDS,
     "append($self, value)\n--\n\nAppend value to the end of the vector."},
    {"insert", function(tp_m_insert), METH_VARARGS | METH_KEYWORDS,
     "insert($self, index, value)\n--\n\nInsert object before index."},
    {"extend", function(tp_m_extend), METH_VARARGS | METH_KEYWORDS,
     "extend($self, values)\n--\n\nExtend the vector by appending the values."},
    {"pop", function(tp_m_pop), METH_VARARGS | METH_KEYWORDS,
     "pop($self, index=-1, *, encoded=True)\n--\n\nRemove and return item at index (default last).\nRaises "
     "error if the vector is empty or the index is out of range."},
    {"remove", function(tp_m_remove), METH_VARARGS | METH_KEYWORDS,
     "remove($self, value)\n--\n\nRemove first occurrence of value.\nRaises error if the value is not "
     "present."},
    {"clear", tp_m_clear, METH_NOARGS, "clear($self)\n--\n\nRemove all items."},
    {"resize", function(withSize<&ValueVector::resize>), METH_VARARGS | METH_KEYWORDS,
     "resize($self, size)\n--\n\nResize the vector for size."},
    {"count", function(tp_m_count), METH_VARARGS | METH_KEYWORDS,
     "count($self, value)\n--\n\nReturn the number of occurrences for the value."},
    {"index", function(tp_m_index), METH_VARARGS | METH_KEYWORDS,
     "index($self, value)\n--\n\nReturn the first index of value."},
    {"contains", function(tp_m_contains), METH_VARARGS | METH_KEYWORDS,
     "contains($self, value)\n--\n\nReturn True if the value is present."},
    {"empty", P_TavikValueContainer::tp_m_empty<Tavik::ValueVector>, METH_NOARGS,
     "empty($self)\n--\n\nReturn True if the container is empty."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueVector>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    {"capacity", tp_m_capacity, METH_NOARGS, "capacity($self)\n--\n\nReturn the capacity."},
    {"reserve", function(withSize<&ValueVector::reserve>), METH_VARARGS | METH_KEYWORDS,
     "reserve($self, size)\n--\n\nReserve space for size."},
    {"shrink_to_fit", tp_m_shrink_to_fit, METH_NOARGS, "shrink_to_fit($self)\n--\n\nShrink to fit."},
    {"front", function(withEnd<&ValueVector::front>), METH_VARARGS | METH_KEYWORDS,
     "front($self, *, encoded=False)\n--\n\nReturn the front element or raise."},
    {"back", function(withEnd<&ValueVector::back>), METH_VARARGS | METH_KEYWORDS,
     "back($self, *, encoded=False)\n--\n\nReturn the back element or raise."},
    {"exchange", function(tp_m_exchange), METH_VARARGS | METH_KEYWORDS,
     "exchange($self, idx1, idx2)\n--\n\nExchange the value at idx1 with the value at idx2."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueVector(type_vector [, initial_value])\n\nA class used to represent a value of type "
    "vector<element_type>.\nSeamless with a Python seq[object].\n\nOr use "
    "Value.create(type_vector [, initial_value]).";

// Indexing is supplied through the sequence slots, which take a C integer; that is why sq_item and
// sq_ass_item deal with plain numbers and not with key objects.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueVector, tp_doc),
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {Py_sq_ass_item, reinterpret_cast<void *>(sq_ass_item)},
    {Py_sq_contains, reinterpret_cast<void *>(sq_contains)},
    {Py_sq_concat, reinterpret_cast<void *>(sq_concat)},
    {Py_sq_inplace_concat, reinterpret_cast<void *>(sq_inplace_concat)},
    {0, nullptr},
};
// The basic size must be that of the shared-pointer wrapper, since allocation reserves this many
// bytes for each object. The default flags do not include permission to subclass from Python.
PyType_Spec t_spec = {"kqtavik.ValueVector", sizeof(P_TavikShared<ValueVector>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

const char iter_doc[] = "Iterator for ValueVector elements.\n\nNote: Not directly instantiable.\n";

// Ties the Cursor record to iter_next and defines the ValueVectorIter_spec that is registered at
// the end.
P_TAVIK_VALUE_ITERATOR_SPEC(ValueVectorIter, Cursor, iter_doc, iter_next)

} // namespace P_Tavik_ValueVector

PyObject *P_Tavik_ValueVectorIter_New(std::shared_ptr<ValueVector> container) {
  // Read before the pointer is moved into the cursor. Inside the braces the move comes first, and
  // the container would be empty by the time its size was asked for.
  const uint64_t size = container->size();
  return P_TavikValueContainer::newIterator(P_Tavik_ValueVectorIter_Type, "kqtavik.ValueVectorIter",
                                            P_Tavik_ValueVector::Cursor{std::move(container), 0, size});
}

int P_Tavik_ValueVectorIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueVectorIter_Type, object);
}

// Registration fills the global type pointer, which the type checks and constructors rely on.
bool P_Tavik_ValueVector_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueVector::t_spec, &P_Tavik_ValueVector_Type);
}

// Has to run before the first iteration over a vector or a position array, since
// P_Tavik_ValueVectorIter_New passes this type pointer on to create its object.
bool P_Tavik_ValueVectorIter_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueVector::ValueVectorIter_spec, &P_Tavik_ValueVectorIter_Type);
}
