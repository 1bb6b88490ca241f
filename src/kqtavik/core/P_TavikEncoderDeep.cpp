/*
 * Walks a core value recursively and builds the matching tree of plain Python objects. The static
 * encode starts one Encoder per call, whose _encode picks a branch by type code: leaves are
 * converted at once, while kinds that hold other values have methods that come back to _encode for
 * their contents. Failure travels up as null with the Python error pending, and P_TavikSRef owners
 * release the partly built containers on the way. The walk shares the fixed mode and a flag for
 * non-finite numbers, which encode reads once the whole tree is built.
 */
#include "P_TavikEncoderDeep.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikEncoder.h"
#include "P_TavikWrapper.h"

#include "Tavik_Base64.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoring.h"
#include "Tavik_ValueXArray.h"

#include <cmath>
#include <typeinfo>

namespace {

using Tavik::valueAs;

// One converter level (P_TavikEnterLevel) for a value that holds others;
// ok() is false, with RecursionError pending, past the bound.
class EncoderDeepLevel {
public:
  EncoderDeepLevel() : _entered(P_TavikEnterLevel(" while projecting a value") == 0) {}
  // Gives the level back on every way out of the scope, a C++ exception included. A refused entry
  // has nothing to give back, so leaving then would unbalance the count.
  ~EncoderDeepLevel() {
    if (_entered) {
      P_TavikLeaveLevel();
    }
  }
  // A copy would leave the same level a second time.
  EncoderDeepLevel(const EncoderDeepLevel &) = delete;
  EncoderDeepLevel &operator=(const EncoderDeepLevel &) = delete;
  bool ok() const { return _entered; }

private:
  bool _entered;
};

PyObject *encoderDeepUUId(const Tavik::UUId &id) { return P_TavikWrapper::wrapString(id.uuidString()); }

// A 2-item tuple that takes over both references, or null (both released).
PyObject *encoderDeepPair(PyObject *first, PyObject *second) {
  // Callers may pass a failed conversion straight in, so either reference can be null with its
  // error pending. The other one is dropped here, and Py_XDECREF accepts the null.
  if (first == nullptr || second == nullptr) {
    Py_XDECREF(first);
    Py_XDECREF(second);
    return nullptr;
  }
  PyObject *pair = PyTuple_New(2);
  if (pair == nullptr) {
    Py_DECREF(first);
    Py_DECREF(second);
    return nullptr;
  }
  PyTuple_SET_ITEM(pair, 0, first);
  PyTuple_SET_ITEM(pair, 1, second);
  return pair;
}

// Stores item i of a new list or tuple; the item reference is taken over.
// False when the item is null (the container stays owned by the caller).
bool encoderDeepFill(PyObject *container, Py_ssize_t i, PyObject *item) {
  // Slots not yet filled stay null, which Python's list and tuple deallocation tolerates, so the
  // caller can simply release the unfinished container.
  if (item == nullptr) {
    return false;
  }
  // The SET_ITEM macros steal the reference and do not release an earlier item, so each slot may
  // be filled once and i must be in range. Whatever is not exactly a list is treated as a tuple.
  if (PyList_CheckExact(container)) {
    PyList_SET_ITEM(container, i, item);
  } else {
    PyTuple_SET_ITEM(container, i, item);
  }
  return true;
}

// Adds key: value to a dict (both borrowed); false with the Python error
// pending when the key is unhashable.
bool encoderDeepStore(PyObject *dict, const P_TavikSRef &key, const P_TavikSRef &value) {
  // PyDict_SetItem takes references of its own, so the callers' owners still release theirs. An
  // equal key already present gets the new value: storing 1 and then 1.0 leaves one entry, as
  // Python treats both as the same key.
  return PyDict_SetItem(dict, key.get(), value.get()) == 0;
}

} // namespace

PyObject *P_TavikEncoderDeep::encode(const std::shared_ptr<const Tavik::Value> &value, bool json) {
  // A new Encoder starts with the flag clear, so a non-finite number met in one projection cannot
  // affect the next.
  Encoder encoder(json);
  PyObject *result = encoder.encodeValue(value);
  // A null result already has its Python error pending and is returned as it is, even if a
  // non-finite number was noted before the failure.
  if (result != nullptr && encoder.projectedNonFinite()) {
    // Python's json would write Infinity or NaN, which is no JSON text.
    Py_DECREF(result);
    // The refusal works on the core value, not on the projection, which is released first so that
    // an exception thrown from here does not leak it.
    Tavik::JsonValueEncoder::refuseNonFinite(value, "dumps");
  }
  return result;
}

// Callers wrap a conversion in this call and return what comes back, so null passes through with
// its error and no reference count changes. The flag is mutable because the whole walk is const.
PyObject *P_TavikEncoderDeep::Encoder::_noteNumbers(PyObject *numbers) const {
  // The flag is never cleared, so one hit settles the answer and later numbers need no scan.
  if (!json || numbers == nullptr || _nonFinite) {
    return numbers;
  }
  if (PyFloat_CheckExact(numbers)) {
    _nonFinite = !std::isfinite(PyFloat_AS_DOUBLE(numbers));
    return numbers;
  }
  const bool list = PyList_CheckExact(numbers);
  if (!list && !PyTuple_CheckExact(numbers)) {
    return numbers;
  }
  const Py_ssize_t size = list ? PyList_GET_SIZE(numbers) : PyTuple_GET_SIZE(numbers);
  for (Py_ssize_t i = 0; i < size && !_nonFinite; ++i) {
    PyObject *item = list ? PyList_GET_ITEM(numbers, i) : PyTuple_GET_ITEM(numbers, i);
    // Items that are neither float nor tuple, such as ints, are passed over. For ((1.0, inf),
    // (0.0, 1.0)) the nested call sets the flag at the second item of the first inner tuple, and
    // the outer loop ends without looking at the second one.
    if (PyFloat_CheckExact(item)) {
      _nonFinite = !std::isfinite(PyFloat_AS_DOUBLE(item));
    } else if (PyTuple_CheckExact(item)) {
      _noteNumbers(item);
    }
  }
  return numbers;
}

PyObject *P_TavikEncoderDeep::Encoder::encodeValue(const std::shared_ptr<const Tavik::Value> &value) const {
  // Reads through the pointer without taking a share, so value must not be null and must stay
  // alive for the whole walk.
  return _encode(*value);
}

PyObject *P_TavikEncoderDeep::Encoder::_encode(const Tavik::Value &value) const {
  using Tavik::TypeCode;
  // This first switch returns for the kinds that need no further descent and counts no level for
  // them, so a scalar inside a container at the deepest permitted level still converts. Everything
  // else leaves through default and reaches the second switch.
  switch (value.typeCode()) {
  case TypeCode::Void: Py_RETURN_NONE;
  case TypeCode::Bool: return P_TavikEncoder::encodeBool(&valueAs<Tavik::ValueBool>(value));
  case TypeCode::UInt8: return P_TavikEncoder::encodeUInt8(&valueAs<Tavik::ValueUInt8>(value));
  case TypeCode::UInt16: return P_TavikEncoder::encodeUInt16(&valueAs<Tavik::ValueUInt16>(value));
  case TypeCode::UInt32: return P_TavikEncoder::encodeUInt32(&valueAs<Tavik::ValueUInt32>(value));
  case TypeCode::UInt64: return P_TavikEncoder::encodeUInt64(&valueAs<Tavik::ValueUInt64>(value));
  case TypeCode::Int8: return P_TavikEncoder::encodeInt8(&valueAs<Tavik::ValueInt8>(value));
  case TypeCode::Int16: return P_TavikEncoder::encodeInt16(&valueAs<Tavik::ValueInt16>(value));
  case TypeCode::Int32: return P_TavikEncoder::encodeInt32(&valueAs<Tavik::ValueInt32>(value));
  case TypeCode::Int64: return P_TavikEncoder::encodeInt64(&valueAs<Tavik::ValueInt64>(value));
  case TypeCode::Float: return _noteNumbers(P_TavikEncoder::encodeFloat(&valueAs<Tavik::ValueFloat>(value)));
  case TypeCode::Double:
    return _noteNumbers(P_TavikEncoder::encodeDouble(&valueAs<Tavik::ValueDouble>(value)));
  case TypeCode::BlobId: return P_TavikEncoder::encodeBlobId(&valueAs<Tavik::ValueBlobId>(value));
  case TypeCode::CommitId: return P_TavikEncoder::encodeCommitId(&valueAs<Tavik::ValueCommitId>(value));
  case TypeCode::UUId: return P_TavikEncoder::encodeUUID(&valueAs<Tavik::ValueUUId>(value));
  case TypeCode::String: return P_TavikEncoder::encodeString(&valueAs<Tavik::ValueString>(value));
  case TypeCode::Blob: {
    const Tavik::Blob &blob = valueAs<Tavik::ValueBlob>(value).value;
    if (json) {
      return P_TavikWrapper::wrapString(Tavik::Base64::encode(blob));
    }
    // The bytes are copied by count, so zero bytes inside the blob are kept and the result does
    // not depend on the blob's lifetime.
    return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(blob.data()),
                                     static_cast<Py_ssize_t>(blob.size()));
  }
  case TypeCode::Vec: return _noteNumbers(P_TavikEncoder::encodeTupleVec(&valueAs<Tavik::ValueVec>(value)));
  case TypeCode::Mat: return _noteNumbers(P_TavikEncoder::encodeTupleMat(&valueAs<Tavik::ValueMat>(value)));
  case TypeCode::Enumeration:
    return P_TavikWrapper::wrapString(valueAs<Tavik::ValueEnumeration>(value).representation());
  case TypeCode::Key: return encodeKey(&valueAs<Tavik::ValueKey>(value));
  default: break;
  }
  // Only the kinds that hold other values descend.
  EncoderDeepLevel level;
  // The guard lives until this function returns, so its level spans the recursion started below.
  // Three nested optionals around an int use three levels, and the int itself none.
  if (!level.ok()) {
    return nullptr;
  }
  switch (value.typeCode()) {
  case TypeCode::Tuple: return encodeTuple(&valueAs<Tavik::ValueTuple>(value));
  case TypeCode::Optional: return encodeOptional(&valueAs<Tavik::ValueOptional>(value));
  case TypeCode::Vector: return encodeVector(&valueAs<Tavik::ValueVector>(value));
  case TypeCode::Set:
    return json ? encodeSetAsList(&valueAs<Tavik::ValueSet>(value))
                : encodeSetAsSet(&valueAs<Tavik::ValueSet>(value));
  case TypeCode::Map:
    return json ? encodeMapAsList(&valueAs<Tavik::ValueMap>(value))
                : encodeMapAsDict(&valueAs<Tavik::ValueMap>(value));
  case TypeCode::XArray: return encodeXArray(&valueAs<Tavik::ValueXArray>(value));
  case TypeCode::Any: return encodeAny(&valueAs<Tavik::ValueAny>(value));
  // Unwrapping goes back through _encode while this level is held, so a variant counts towards the
  // bound although it leaves no trace in the result.
  case TypeCode::Variant: return _encode(*valueAs<Tavik::ValueVariant>(value).unwrap());
  case TypeCode::Structure: return encodeStructure(&valueAs<Tavik::ValueStructure>(value));
  default: break;
  }
  // Reached by a type code that neither switch handles. A new kind needs a case in the first
  // switch if it is a leaf, or in the second, under the level guard, if it holds other values.
  PyErr_Format(PyExc_TypeError, "P_TavikEncoderDeep.unhandled Tavik Type '%s'.",
               value.type()->representation().c_str());
  return nullptr;
}

PyObject *P_TavikEncoderDeep::Encoder::encodeTuple(const Tavik::ValueTuple *value) const {
  const auto &members = value->members();
  P_TavikSRef tuple(PyTuple_New(static_cast<Py_ssize_t>(members.size())));
  if (!tuple) {
    return nullptr;
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (!encoderDeepFill(tuple.get(), static_cast<Py_ssize_t>(i), _encode(*members[i]))) {
      return nullptr;
    }
  }
  return tuple.release();
}

PyObject *P_TavikEncoderDeep::Encoder::encodeOptional(const Tavik::ValueOptional *value) const {
  // An optional that holds a nil optional ends here on the inner call, so it gives None just like
  // a nil outer one.
  if (value->isNil()) {
    Py_RETURN_NONE;
  }
  return _encode(*value->unwrap());
}

PyObject *P_TavikEncoderDeep::Encoder::encodeVector(const Tavik::ValueVector *value) const {
  // A packed vector of plain numbers is read in bulk, without a value object
  // per element.
  if (PyObject *numbers = P_TavikEncoder::encodeListPackedNumbers(value)) {
    return _noteNumbers(numbers);
  }
  if (PyErr_Occurred()) {
    return nullptr;
  }
  const uint64_t size = value->size();
  // The list is created at full length with empty slots, so whichever loop runs must fill every
  // index from 0 to size - 1 before the list is handed out.
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(size)));
  if (!list) {
    return nullptr;
  }
  // A generic store is read in place; a packed one makes each element anew.
  const auto &store = value->store();
  // typeid asks for the exact class, which makes the static_cast below valid. A store of any other
  // class, a derived one included, takes the at(i) loop at the end.
  if (typeid(*store) == typeid(Tavik::ValueVectorStoreGeneric)) {
    const auto &elements = static_cast<const Tavik::ValueVectorStoreGeneric &>(*store).elements();
    // Every element has exactly the element type: doubles need no dispatch.
    if (static_cast<const Tavik::TypeVector &>(*value->type()).elementType->typeCode ==
        Tavik::TypeCode::Double) {
      // These floats bypass _encode and its check, so the finished list is scanned in one go
      // afterwards: in the JSON mode [1.0, nan] sets the flag at its second item.
      for (uint64_t i = 0; i < size; ++i) {
        if (!encoderDeepFill(list.get(), static_cast<Py_ssize_t>(i),
                             PyFloat_FromDouble(valueAs<Tavik::ValueDouble>(*elements[i]).value))) {
          return nullptr;
        }
      }
      return _noteNumbers(list.release());
    }
    for (uint64_t i = 0; i < size; ++i) {
      if (!encoderDeepFill(list.get(), static_cast<Py_ssize_t>(i), _encode(*elements[i]))) {
        return nullptr;
      }
    }
    return list.release();
  }
  for (uint64_t i = 0; i < size; ++i) {
    if (!encoderDeepFill(list.get(), static_cast<Py_ssize_t>(i), _encode(*value->at(i)))) {
      return nullptr;
    }
  }
  return list.release();
}

PyObject *P_TavikEncoderDeep::Encoder::encodeXArray(const Tavik::ValueXArray *value) const {
  // One memento supplies all three parts, so they describe the same state of the array.
  const Tavik::ValueXArray::Memento memento = value->memento();
  P_TavikSRef positions(PyList_New(static_cast<Py_ssize_t>(memento.positions.size())));
  if (!positions) {
    return nullptr;
  }
  for (size_t i = 0; i < memento.positions.size(); ++i) {
    if (!encoderDeepFill(positions.get(), static_cast<Py_ssize_t>(i),
                         encoderDeepUUId(memento.positions[i]))) {
      return nullptr;
    }
  }
  P_TavikSRef deleted(PyList_New(static_cast<Py_ssize_t>(memento.deletedPositions.size())));
  if (!deleted) {
    return nullptr;
  }
  Py_ssize_t i = 0;
  for (const auto &position : memento.deletedPositions) {
    if (!encoderDeepFill(deleted.get(), i++, encoderDeepUUId(position))) {
      return nullptr;
    }
  }
  // The elements as a map from uuid to element: a dict, or in the JSON mode a
  // list of pairs, both in ascending position order.
  P_TavikSRef elements(json ? PyList_New(static_cast<Py_ssize_t>(memento.elements.size())) : PyDict_New());
  if (!elements) {
    return nullptr;
  }
  // The count restarts for the JSON list; the dict branch does not use it.
  i = 0;
  for (const auto &[position, element] : memento.elements) {
    P_TavikSRef key(encoderDeepUUId(position));
    if (!key) {
      return nullptr;
    }
    P_TavikSRef projected(_encode(*element));
    if (!projected) {
      return nullptr;
    }
    // The modes differ in ownership: the pair takes over key and projected, hence release(), while
    // the dict adds its own references and both owners drop theirs. One element e at position p
    // gives [(p, e)] or {p: e}.
    if (json ? !encoderDeepFill(elements.get(), i++, encoderDeepPair(key.release(), projected.release()))
             : !encoderDeepStore(elements.get(), key, projected)) {
      return nullptr;
    }
  }
  // The parts are released into the tuple only once it exists, so a failure here leaves them to
  // their owners.
  PyObject *tuple = PyTuple_New(3);
  if (tuple == nullptr) {
    return nullptr;
  }
  PyTuple_SET_ITEM(tuple, 0, positions.release());
  PyTuple_SET_ITEM(tuple, 1, deleted.release());
  PyTuple_SET_ITEM(tuple, 2, elements.release());
  return tuple;
}

PyObject *P_TavikEncoderDeep::Encoder::encodeAny(const Tavik::ValueAny *value) const {
  if (value->isNil()) {
    Py_RETURN_NONE;
  }
  return _encode(*value->unwrap());
}

PyObject *P_TavikEncoderDeep::Encoder::encodeStructure(const Tavik::ValueStructure *value) const {
  P_TavikSRef dict(PyDict_New());
  if (!dict) {
    return nullptr;
  }
  // A structure holds one slot per field of its type, in the type's order.
  const auto &fields = value->typeStructure()->fields();
  const auto values = value->values();
  // Names and values are matched by index alone, so both sequences must keep the same order.
  for (size_t i = 0; i < fields.size(); ++i) {
    P_TavikSRef name(P_TavikWrapper::wrapString(fields[i]->name()));
    if (!name) {
      return nullptr;
    }
    P_TavikSRef projected(_encode(*values[i]));
    // The null test comes first because PyDict_SetItem must not be given a null value.
    if (!projected || !encoderDeepStore(dict.get(), name, projected)) {
      return nullptr;
    }
  }
  return dict.release();
}

PyObject *P_TavikEncoderDeep::Encoder::encodeKey(const Tavik::ValueKey *value) const {
  P_TavikSRef instance(encoderDeepUUId(value->instanceId));
  if (!instance) {
    return nullptr;
  }
  // If the second text fails, encoderDeepPair releases the first and returns null.
  return encoderDeepPair(instance.release(), encoderDeepUUId(value->typeConcept->runtimeId));
}

// No element is hashed here, so elements that project to lists pass: a set of the vectors [1] and
// [2] gives [[1], [2]], where encodeSetAsSet fails with TypeError.
PyObject *P_TavikEncoderDeep::Encoder::encodeSetAsList(const Tavik::ValueSet *value) const {
  const auto &elements = value->elements();
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(elements.size())));
  if (!list) {
    return nullptr;
  }
  Py_ssize_t i = 0;
  for (const auto &element : elements) {
    if (!encoderDeepFill(list.get(), i++, _encode(*element))) {
      return nullptr;
    }
  }
  return list.release();
}

PyObject *P_TavikEncoderDeep::Encoder::encodeSetAsSet(const Tavik::ValueSet *value) const {
  P_TavikSRef set(PySet_New(nullptr));
  if (!set) {
    return nullptr;
  }
  for (const auto &element : value->elements()) {
    P_TavikSRef projected(_encode(*element));
    // PySet_Add takes its own reference and ignores an element equal to one already present, so
    // elements that project to 1 and 1.0 leave a single entry.
    if (!projected || PySet_Add(set.get(), projected.get()) < 0) {
      return nullptr;
    }
  }
  return set.release();
}

PyObject *P_TavikEncoderDeep::Encoder::encodeMapAsList(const Tavik::ValueMap *value) const {
  const auto &entries = value->entries();
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) {
    return nullptr;
  }
  Py_ssize_t i = 0;
  for (const auto &[key, element] : entries) {
    // The key is projected before its value.
    P_TavikSRef projectedKey(_encode(*key));
    if (!projectedKey) {
      return nullptr;
    }
    P_TavikSRef projectedValue(_encode(*element));
    // The value is tested before either owner lets go; from then on encoderDeepPair answers for
    // both references, also when it fails.
    if (!projectedValue ||
        !encoderDeepFill(list.get(), i++,
                         encoderDeepPair(projectedKey.release(), projectedValue.release()))) {
      return nullptr;
    }
  }
  return list.release();
}

// Keys must project to something hashable: a blob gives bytes and works, while a vector gives a
// list and ends the walk with TypeError.
PyObject *P_TavikEncoderDeep::Encoder::encodeMapAsDict(const Tavik::ValueMap *value) const {
  P_TavikSRef dict(PyDict_New());
  if (!dict) {
    return nullptr;
  }
  for (const auto &[key, element] : value->entries()) {
    P_TavikSRef projectedKey(_encode(*key));
    if (!projectedKey) {
      return nullptr;
    }
    P_TavikSRef projectedValue(_encode(*element));
    if (!projectedValue || !encoderDeepStore(dict.get(), projectedKey, projectedValue)) {
      return nullptr;
    }
  }
  return dict.release();
}
