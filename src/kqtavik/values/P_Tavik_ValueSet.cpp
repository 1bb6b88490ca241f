// kqtavik.ValueSet: the ordered set of a set type, with positions in set
// order, the set operators and set-shaped methods, and its iterator type.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueVector.h"

using Tavik::TypeSet;
using Tavik::ValueSet;

// Exposes a shared native ordered set to Python, with operators, named methods and an iterator
// over the same object. Python arguments are first converted against the set's own type, by
// checkElement for one element and checkSet for a whole operand, and only then does the native
// operation run. Elements going out are copies under the encoded flag. Small templates carry the
// parsing and error handling, so most methods supply just the native call. The iterator shares
// ownership of its set and stops with an error once the set has changed size.
P_TAVIK_DEFINE_SHARED(ValueSet, Tavik::ValueSet)

PyTypeObject *P_Tavik_ValueSetIter_Type = nullptr;

namespace P_Tavik_ValueSet {

using P_TavikValueContainer::function;
using Kwargs = char **;
using Cursor = P_TavikValueContainer::TreeCursor<ValueSet, ValueSet::Elements::const_iterator>;
using SetPtr = std::shared_ptr<ValueSet>;
using SetConstPtr = std::shared_ptr<ValueSet const>;

// Returns a reference to the pointer stored inside the Python object, so it is valid only while
// self is alive; a caller that must outlive self has to copy it.
const SetPtr &held(PyObject *self) { return P_TavikShared_Get<ValueSet>(self); }

// The cast is unchecked and relies on a ValueSet having a TypeSet as its type.
std::shared_ptr<TypeSet> typeOf(const ValueSet &set) { return std::static_pointer_cast<TypeSet>(set.type()); }

// Converts for membership, lookup and single-element changes alike, so all of them compare values
// of the same element type. It may throw, so callers run it inside a try block.
std::shared_ptr<Tavik::Value> checkElement(const ValueSet &set, PyObject *value) {
  return P_TavikWrapper::checkValue(value, typeOf(set)->elementType);
}

SetPtr checkSet(const ValueSet &set, PyObject *object) {
  return P_TavikWrapper::checkSet(object, typeOf(set));
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueSet, TypeSet>(
      type, args, kwargs, "type_set", P_Tavik_TypeSet_Type, "kqtavik.TypeSet", P_Tavik_ValueSet_Check,
      "P_Tavik_ValueSet.tp_new", [](const std::shared_ptr<TypeSet> &t) { return ValueSet::make(t); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeSet> &t) {
        return P_TavikDecoder::decodeSet(context, object, t);
      });
}

// The iterator gets its own shared pointer and therefore keeps the set alive, even in a loop over
// a temporary. Plain iteration yields encoded elements.
PyObject *tp_iter(PyObject *self) { return P_Tavik_ValueSetIter_New(held(self), true); }

Py_ssize_t sq_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->size()); }

int sq_contains(PyObject *self, PyObject *value) {
  try {
    const auto &set = held(self);
    // An object that cannot be converted to the element type raises an error instead of answering
    // False.
    return set->contains(checkElement(*set, value)) ? 1 : 0;
  } catch (...) {
    P_TavikError_Raise();
    // This slot answers 1 or 0, so failure needs the separate value -1.
    return -1;
  }
}

PyObject *elementAt(PyObject *self, int64_t index, bool encoded) {
  // Rejected before the unsigned cast, which would turn -1 into 18446744073709551615. Python adds
  // the length to a negative subscript before calling sq_item: with three elements, s[-1] arrives
  // here as 2, while s.at(-1) arrives as -1 and raises IndexError.
  if (index < 0) {
    PyErr_SetString(PyExc_IndexError, "Set index out of range");
    return nullptr;
  }
  try {
    // Python gets a copy because altering a stored element in place could break the order the set
    // depends on.
    return P_TavikValueContainer::elementCopy(held(self)->at(static_cast<uint64_t>(index)), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *sq_item(PyObject *self, Py_ssize_t index) { return elementAt(self, index, true); }

// The operators with the set on the left, and with a foreign left operand
// whose own operator gave up: that operand is converted against the set's
// type and the operation runs in operand order.
template <SetPtr (ValueSet::*Operation)(const SetConstPtr &) const>
PyObject *binary(PyObject *left, PyObject *right) {
  try {
    SetPtr a;
    SetPtr b;
    // Python passes both operands in source order even when it calls the right operand's slot, so
    // the set may be on either side. If left is not a ValueSet, right must be. For {1, 2, 3} - s
    // with s holding 2, a becomes {1, 2, 3} and b is s, giving {1, 3}; swapping them would give an
    // empty set.
    if (P_Tavik_ValueSet_Check(left)) {
      a = held(left);
      b = checkSet(*a, right);
    } else {
      b = held(right);
      a = checkSet(*b, left);
    }
    // The operation is const and yields a new set, leaving both operands as they were. A failed
    // conversion raises at once and does not return NotImplemented, so Python tries no other
    // operator.
    return P_Tavik_ValueSet_New(((*a).*Operation)(b));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The operand is converted before the native update starts, so a failed conversion leaves the set
// unchanged.
template <void (ValueSet::*Operation)(const SetConstPtr &)>
PyObject *inplace(PyObject *self, PyObject *other) {
  try {
    const auto &set = held(self);
    ((*set).*Operation)(checkSet(*set, other));
    // The interpreter binds the returned object to the left-hand name and expects to own a
    // reference to it. Returning self keeps its identity, so other names for the same set see the
    // update.
    Py_INCREF(self);
    return self;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The methods of one "value" argument.
template <class Act> PyObject *withValue(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  try {
    // act runs inside the try block, so both conversion errors and errors of the set itself are
    // reported from here, and the lambdas need no handling of their own.
    return act(*held(self), value);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_add(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    set.add(checkElement(set, value));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_index(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    auto index = set.index(checkElement(set, value));
    // Absence is an ordinary answer, given as None; position 0 is a valid result, so Python
    // callers must test for None and not for truth. In a set of 10, 20 and 30, index(20) gives 1
    // and at(1) gives 20 back.
    if (!index) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapSize_t(*index);
  });
}

PyObject *tp_m_remove(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    set.remove(checkElement(set, value));
    Py_RETURN_NONE;
  });
}

// Differs from remove only for an absent element, which is ignored here. An object that does not
// convert to the element type still raises.
PyObject *tp_m_discard(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    set.discard(checkElement(set, value));
    Py_RETURN_NONE;
  });
}

// The native test is a template argument, so each Python method is its own plain function that
// fits the method table. The receiver is always the left side: issubset asks whether self lies
// within value, issuperset the reverse.
template <bool (ValueSet::*Test)(const SetConstPtr &) const>
PyObject *tp_m_test(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    return P_TavikWrapper::wrapBool((set.*Test)(checkSet(set, value)));
  });
}

// Shares its native operations with the operators, but self is always the left operand, so
// s.difference(x) equals s - x.
template <SetPtr (ValueSet::*Operation)(const SetConstPtr &) const>
PyObject *tp_m_operation(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    return P_Tavik_ValueSet_New((set.*Operation)(checkSet(set, value)));
  });
}

// Changes self and returns None, whereas the matching in-place operator returns self because
// Python assigns its result.
template <void (ValueSet::*Operation)(const SetConstPtr &)>
PyObject *tp_m_update(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withValue(self, args, kwargs, [](ValueSet &set, PyObject *value) {
    (set.*Operation)(checkSet(set, value));
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "encoded", nullptr};
  // The L format writes a long long, so the variable must have exactly that type; a Python integer
  // too large for it raises OverflowError during parsing.
  long long index = 0;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "L|$p", const_cast<Kwargs>(kws), &index, &encoded)) {
    return nullptr;
  }
  return elementAt(self, index, encoded != 0);
}

// pop, min, max and pop_max: the element (a copy of it) under encoded.
template <class Take> PyObject *withEncoded(PyObject *self, PyObject *args, PyObject *kwargs, Take &&take) {
  bool encoded = true;
  if (!P_TavikValueContainer::parseEncoded(args, kwargs, "|$p", &encoded)) {
    return nullptr;
  }
  try {
    // take runs first, so pop and pop_max have already removed their element when it is converted
    // for Python.
    return P_TavikValueContainer::elementCopy(take(*held(self)), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Takes the smallest element and not an arbitrary one as Python's own set does: repeated pops of
// {3, 1, 2} give 1, 2, 3.
PyObject *tp_m_pop(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withEncoded(self, args, kwargs, [](ValueSet &set) { return set.pop(); });
}

PyObject *tp_m_pop_max(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withEncoded(self, args, kwargs, [](ValueSet &set) { return set.popMax(); });
}

// Looks at the same end of the order as pop but leaves the element in the set.
PyObject *tp_m_min(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withEncoded(self, args, kwargs, [](ValueSet &set) { return set.min(); });
}

PyObject *tp_m_max(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withEncoded(self, args, kwargs, [](ValueSet &set) { return set.max(); });
}

PyObject *tp_m_clear(PyObject *self, PyObject *) {
  held(self)->clear();
  Py_RETURN_NONE;
}

// The whole argument is converted before any element is added.
PyObject *tp_m_extend(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"elements", nullptr};
  PyObject *elements = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &elements)) {
    return nullptr;
  }
  try {
    const auto &set = held(self);
    // The argument is read as a vector and not as a set, so it may hold duplicates in any order;
    // the set absorbs them. Extending {2} with [3, 1, 3] leaves {1, 2, 3}.
    set->extend(P_TavikWrapper::checkVector(elements, Tavik::TypeVector::make(typeOf(*set)->elementType)));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

constexpr char changedMessage[] = "size changed during iteration.";

PyObject *iter_next(PyObject *self) {
  auto &cursor = P_TavikValueContainer::record<Cursor>(self);
  // Must come before any use of position, because removing elements may have invalidated that tree
  // iterator, and then even the comparison with end() would be undefined.
  if (!cursor.unchanged(changedMessage)) {
    return nullptr;
  }
  if (cursor.position == cursor.container->elements().end()) {
    // Null with no exception set is how an iterator slot reports exhaustion, which Python turns
    // into the end of the loop.
    return nullptr;
  }
  try {
    PyObject *result = P_TavikValueContainer::elementCopy(*cursor.position, cursor.encoded);
    // The cursor advances only after a successful conversion, so a failed one leaves it on the
    // same element.
    if (result != nullptr) {
      ++cursor.position;
    }
    return result;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Fixes the flags for methods taking keywords, so that each entry agrees with its three-parameter
// function. It is undefined again right after the table.
#define P_TAVIK_SET_METHOD(Name, Function, Doc)                                                              \
  { Name, function(Function), METH_VARARGS | METH_KEYWORDS, Doc }

// The native operation behind each set method is chosen here by template argument. union_ carries
// the underscore because union is a C++ keyword.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueSet),
    {"type_set", P_TavikValueContainer::tp_m_type<Tavik::ValueSet>, METH_NOARGS,
     "type_set($self)\n--\n\nReturn the type set<element_type>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueSet, ValueSet, "Return a set or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueSet),
    P_TAVIK_SET_METHOD(
        "add", tp_m_add,
        "add($self, value)\n--\n\nAdd an element to a set.\nThis has no effect if the element is "
        "already present."),
    P_TAVIK_SET_METHOD("at", tp_m_at,
                       "at($self, index, *, encoded=True)\n--\n\nReturn the element at index."),
    P_TAVIK_SET_METHOD("index", tp_m_index, "index($self, value)\n--\n\nReturn the index or None."),
    P_TAVIK_SET_METHOD(
        "remove", tp_m_remove,
        "remove($self, value)\n--\n\nRemove an element from a set; it must be a member.\nIf the "
        "element is not a member, raise a KeyError."),
    P_TAVIK_SET_METHOD(
        "discard", tp_m_discard,
        "discard($self, value)\n--\n\nRemove an element from a set; it must be a member.\nIf the "
        "element is not a member, do nothing."),
    P_TAVIK_SET_METHOD(
        "pop", tp_m_pop,
        "pop($self, *, encoded=True)\n--\n\nRemove and return the min element.\nRaises error if "
        "the set is empty."),
    {"clear", tp_m_clear, METH_NOARGS, "clear($self)\n--\n\nRemove all elements from this set."},
    P_TAVIK_SET_METHOD("isdisjoint", tp_m_test<&ValueSet::isDisjoint>,
                       "isdisjoint($self, value)\n--\n\nReturn True if two sets have a null intersection."),
    P_TAVIK_SET_METHOD("issubset", tp_m_test<&ValueSet::isSubset>,
                       "issubset($self, value)\n--\n\nReport whether another set contains this set."),
    P_TAVIK_SET_METHOD("issuperset", tp_m_test<&ValueSet::isSuperset>,
                       "issuperset($self, value)\n--\n\nReport whether this set contains another set."),
    P_TAVIK_SET_METHOD(
        "union", tp_m_operation<&ValueSet::union_>,
        "union($self, value)\n--\n\nReturn the union of sets as a new set.\n(i.e., all elements "
        "that are in either set)."),
    P_TAVIK_SET_METHOD("update", tp_m_update<&ValueSet::unionUpdate>,
                       "update($self, value)\n--\n\nUpdate a set with the union of itself and other."),
    P_TAVIK_SET_METHOD("intersection", tp_m_operation<&ValueSet::intersection>,
                       "intersection($self, value)\n--\n\nReturn the intersection of two sets as a new "
                       "set.\n(i.e., all elements that are in both sets.)"),
    P_TAVIK_SET_METHOD(
        "intersection_update", tp_m_update<&ValueSet::intersectionUpdate>,
        "intersection_update($self, value)\n--\n\nUpdate a set with the intersection of itself "
        "and another."),
    P_TAVIK_SET_METHOD("difference", tp_m_operation<&ValueSet::difference>,
                       "difference($self, value)\n--\n\nReturn the difference of two or more sets as a new "
                       "set.\n(i.e., all elements that are in this set but not the others.)"),
    P_TAVIK_SET_METHOD("difference_update", tp_m_update<&ValueSet::differenceUpdate>,
                       "difference_update($self, value)\n--\n\nRemove all elements of another set from this "
                       "set."),
    P_TAVIK_SET_METHOD(
        "symmetric_difference", tp_m_operation<&ValueSet::symmetricDifference>,
        "symmetric_difference($self, value)\n--\n\nReturn the symmetric difference of two sets "
        "as a new set.\n (i.e., all elements that are in exactly one of the sets.)"),
    P_TAVIK_SET_METHOD("symmetric_difference_update", tp_m_update<&ValueSet::symmetricDifferenceUpdate>,
                       "symmetric_difference_update($self, value)\n--\n\nUpdate a set with the symmetric "
                       "difference of itself and another."),
    {"empty", P_TavikValueContainer::tp_m_empty<Tavik::ValueSet>, METH_NOARGS,
     "empty($self)\n--\n\nRemove True if the container is empty."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueSet>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    P_TAVIK_SET_METHOD("min", tp_m_min,
                       "min($self, *, encoded=True)\n--\n\nReturn the minimum element or raise."),
    P_TAVIK_SET_METHOD("max", tp_m_max,
                       "max($self, *, encoded=True)\n--\n\nReturn the maximum element or raise."),
    P_TAVIK_SET_METHOD("pop_max", tp_m_pop_max,
                       "pop_max($self, *, encoded=False)\n--\n\nRemove and return the max element.\nRaises "
                       "error if the set is empty."),
    P_TAVIK_SET_METHOD("extend", tp_m_extend, "extend($self, elements)\n--\n\nAdd the elements of value."),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_SET_METHOD

const char tp_doc[] = "ValueSet(type_set [, initial_value])\n\nA class used to represent a value of type "
                      "set<element_type>.\nSeamless with a Python seq[object].\n\nOr use "
                      "Value.create(type_set [, initial_value]).";

// Without sq_contains, the in operator would fall back to walking the iterator. Without the
// in-place slots, s |= x would bind s to a new set, and other holders of the old one would miss
// the change.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueSet, tp_doc),
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_contains, reinterpret_cast<void *>(sq_contains)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {Py_nb_and, reinterpret_cast<void *>(binary<&ValueSet::intersection>)},
    {Py_nb_or, reinterpret_cast<void *>(binary<&ValueSet::union_>)},
    {Py_nb_subtract, reinterpret_cast<void *>(binary<&ValueSet::difference>)},
    {Py_nb_xor, reinterpret_cast<void *>(binary<&ValueSet::symmetricDifference>)},
    {Py_nb_inplace_and, reinterpret_cast<void *>(inplace<&ValueSet::intersectionUpdate>)},
    {Py_nb_inplace_or, reinterpret_cast<void *>(inplace<&ValueSet::unionUpdate>)},
    {Py_nb_inplace_subtract, reinterpret_cast<void *>(inplace<&ValueSet::differenceUpdate>)},
    {Py_nb_inplace_xor, reinterpret_cast<void *>(inplace<&ValueSet::symmetricDifferenceUpdate>)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueSet", sizeof(P_TavikShared<ValueSet>), 0, Py_TPFLAGS_DEFAULT, t_slots};

const char iter_doc[] = "Iterator for ValueSet elements.\n\nNote: Not directly instantiable.\n";

// Also provides ValueSetIter_spec, which the registration function at the end passes on.
P_TAVIK_VALUE_ITERATOR_SPEC(ValueSetIter, Cursor, iter_doc, iter_next)

} // namespace P_Tavik_ValueSet

PyObject *P_Tavik_ValueSetIter_New(std::shared_ptr<ValueSet> container, bool encoded) {
  // Taken in its own statement because the call below moves container, and the evaluation order of
  // arguments is not fixed. Moving the pointer does not move the set, so start remains valid.
  auto start = container->elements().begin();
  return P_TavikValueContainer::newIterator(P_Tavik_ValueSetIter_Type, "kqtavik.ValueSetIter",
                                            P_Tavik_ValueSet::Cursor(std::move(container), start, encoded));
}

int P_Tavik_ValueSetIter_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_ValueSetIter_Type, object);
}

bool P_Tavik_ValueSet_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueSet::t_spec, &P_Tavik_ValueSet_Type);
}

// The iterator's type pointer starts out null and is handed over for filling here, so this has to
// run before a set is iterated from Python.
bool P_Tavik_ValueSetIter_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueSet::ValueSetIter_spec, &P_Tavik_ValueSetIter_Type);
}
