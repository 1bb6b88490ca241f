// kqtavik.ValueVec: the fixed-size numeric vector of a vec type, a mutable
// Python sequence of numbers whose length never changes.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeVec.h"
#include "Tavik_ValueVec.h"

using Tavik::TypeVec;
using Tavik::ValueVec;

// Exposes a fixed-size numeric vector to Python as a sequence whose elements can be assigned. The
// subscript slots and the set and at methods meet in two helpers, read and write, which refuse
// negative indexes, call the core vector and turn its exceptions into Python errors. The callers
// differ in the error text they pass and in whether Python has already adjusted a negative index.
// A value to be written is first converted against the one element type that the whole vector
// shares.
P_TAVIK_DEFINE_SHARED(ValueVec, Tavik::ValueVec)

namespace P_Tavik_ValueVec {

using P_TavikValueContainer::function;
using Kwargs = char **;

const std::shared_ptr<ValueVec> &held(PyObject *self) { return P_TavikShared_Get<ValueVec>(self); }

// The slots and the methods word their refusal of a negative index apart.
constexpr char slotRange[] = "vec index out of range";
constexpr char methodRange[] = "Vec index out of range";

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueVec, TypeVec>(
      type, args, kwargs, "type_vec", P_Tavik_TypeVec_Type, "kqtavik.TypeVec", P_Tavik_ValueVec_Check,
      "P_Tavik_ValueVec.tp_new",
      [](const std::shared_ptr<TypeVec> &t) { return ValueVec::cast(Tavik::Value::create(t)); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeVec> &t) {
        return P_TavikDecoder::decodeVec(context, object, t);
      });
}

// Python adds this length to a negative subscript before it calls the item slots, so v[-1] on
// three elements reaches them as index 2.
Py_ssize_t sq_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->size()); }

PyObject *read(PyObject *self, int64_t index, bool encoded, const char *range) {
  // For a subscript this catches what is negative even after the adjustment, such as v[-4] on
  // three elements, which arrives as -1. For at it catches every negative index, since method
  // arguments are not adjusted: v.at(-1) is refused.
  if (index < 0) {
    PyErr_SetString(PyExc_IndexError, range);
    return nullptr;
  }
  try {
    // Only the lower bound is tested in this helper; the upper one is left to the vector's own at.
    return P_TavikValueContainer::element(held(self)->at(static_cast<uint64_t>(index)), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The value is looked at only once the index is not negative.
int write(PyObject *self, int64_t index, PyObject *value, const char *range) {
  // This has to come before the cast to unsigned, which would turn -1 into 18446744073709551615.
  if (index < 0) {
    PyErr_SetString(PyExc_IndexError, range);
    return -1;
  }
  try {
    const auto &vec = held(self);
    auto type = std::static_pointer_cast<TypeVec>(vec->type());
    // The argument is converted before set is entered, so a value that cannot be converted leaves
    // the vector as it was.
    vec->set(static_cast<uint64_t>(index), P_TavikWrapper::checkValue(value, type->elementType));
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

PyObject *sq_item(PyObject *self, Py_ssize_t index) { return read(self, index, true, slotRange); }

int sq_ass_item(PyObject *self, Py_ssize_t index, PyObject *value) {
  // Python calls this same slot for del v[i], with a null value. It must be stopped here, before
  // write passes the pointer on for conversion.
  if (value == nullptr) {
    PyErr_SetString(PyExc_TypeError, "object doesn't support item deletion");
    return -1;
  }
  return write(self, index, value, slotRange);
}

PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "value", nullptr};
  long long index = 0;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "LO", const_cast<Kwargs>(kws), &index, &value)) {
    return nullptr;
  }
  // A negative result means that write has already set the Python error, so it is only passed on.
  if (write(self, index, value, methodRange) < 0) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"index", "encoded", nullptr};
  long long index = 0;
  int encoded = 1;
  // The $ makes encoded a keyword-only argument, and p accepts any object by its truth value. An
  // index beyond the range of long long fails here with OverflowError.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "L|$p", const_cast<Kwargs>(kws), &index, &encoded)) {
    return nullptr;
  }
  return read(self, index, encoded != 0, methodRange);
}

PyObject *tp_m_to_tuple(PyObject *self, PyObject *) {
  try {
    // The encoder gets a bare pointer, which stays valid because the wrapper owns the vector for
    // the length of the call.
    return P_TavikEncoder::encodeTupleVec(held(self).get());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueVec),
    {"type_vec", P_TavikValueContainer::tp_m_type<Tavik::ValueVec>, METH_NOARGS,
     "type_vec($self)\n--\n\nReturn the type vec<element_type, size>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueVec, ValueVec, "Return a vec<element_type, size> or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueVec),
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, index, value)\n--\n\nSet the value at index."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, index, *, encoded=True)\n--\n\nReturn the value at index."},
    {"size", P_TavikValueContainer::tp_m_size<Tavik::ValueVec>, METH_NOARGS,
     "size($self)\n--\n\nReturn the number of elements."},
    {"to_tuple", tp_m_to_tuple, METH_NOARGS, "to_tuple($self)\n--\n\nReturn a tuple."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "ValueVec(type_vec [, initial_value]).\nA class used to represent a value of type "
                      "vec<element_type, size>.\nSeamless with a Python seq[int|real].\n\nOr use "
                      "Value.create(type_vec [, initial_value]).";

// No iterator slot is added here. Without one, Python loops by calling sq_item with 0, 1, 2 and so
// on until it sees IndexError, so an index past the end has to surface as that exception for a
// loop to finish.
PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueVec, tp_doc),
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_sq_item, reinterpret_cast<void *>(sq_item)},
    {Py_sq_ass_item, reinterpret_cast<void *>(sq_ass_item)},
    {0, nullptr},
};
// The size covers the wrapper struct that holds the shared_ptr, not the vector's elements, so it
// is the same for vectors of every length.
PyType_Spec t_spec = {"kqtavik.ValueVec", sizeof(P_TavikShared<ValueVec>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueVec

bool P_Tavik_ValueVec_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueVec::t_spec, &P_Tavik_ValueVec_Type);
}
