/*
 * Reads a Python object into a Tavik value of a given type. Decoder::decode hands scalars,
 * strings, blobs and ids straight to P_TavikDecoderHelper and sends the other kinds through
 * decodeComposite to a method of their own, which calls decode again for each element with the
 * element's declared type. Only an any leaves this path, for the deducing decoder. The definitions
 * are needed just to find the concept a key names. Components and scopes opened on the context
 * mark the place being read and end with their C++ block, so the blocks matter for correct error
 * messages.
 */
#include "P_TavikDecoderDeep.h"

#include "P_TavikDecoderDeduce.h"
#include "P_TavikDecoderErrors.h"
#include "P_TavikDecoderHelper.h"
#include "P_TavikError.h"
#include "P_TavikTypes.h"

#include "Tavik_Definitions.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecker.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDefaults.h"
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
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include <utility>
#include <vector>

// Passed as the origin of the errors raised through Tavik's own error classes and its type
// checker; the P_TavikDecoderErrors calls take just the context.
const std::string P_TavikDecoderDeep::Component = "P_Tavik.P_TavikDeepDecoder";

namespace {

// The length of an object that passes Python's sequence check; anything else
// is refused with expected "seq type".
uint64_t deepDecoderSequenceLength(P_TavikDecoderContext &context, PyObject *object) {
  // Lists, tuples and str pass this check, while dict and set do not. A str therefore counts as a
  // sequence of its one-character strings.
  if (!PySequence_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "seq type");
  }
  Py_ssize_t length = PySequence_Size(object);
  // A negative size means that Python has set an error. It must be caught before the cast, which
  // would turn -1 into a huge unsigned length.
  if (length < 0) {
    throw P_TavikPythonError{};
  }
  return static_cast<uint64_t>(length);
}

// A new reference to item i; an item that cannot be taken ends the walk with
// Python's own error.
PyObject *deepDecoderItem(PyObject *sequence, uint64_t index) {
  PyObject *item = PySequence_GetItem(sequence, static_cast<Py_ssize_t>(index));
  if (item == nullptr) {
    throw P_TavikPythonError{};
  }
  return item;
}

// The whole UTF-8 text of a str or subclass; a str without a UTF-8 form ends
// the walk with Python's UnicodeEncodeError. Anything else is refused with
// expected "str".
std::string deepDecoderText(P_TavikDecoderContext &context, PyObject *object) {
  if (!PyUnicode_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str");
  }
  // The size is asked for separately so that a text with an embedded NUL is not cut short: "a\0b"
  // gives three bytes. The buffer belongs to the str object, hence the copy into a std::string.
  Py_ssize_t size = 0;
  const char *text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) {
    throw P_TavikPythonError{};
  }
  return std::string(text, static_cast<size_t>(size));
}

// The type of both position lists of an xarray, a vector of UUId, made on first use and then
// shared by all calls.
const std::shared_ptr<Tavik::TypeVector> &deepDecoderPositionsType() {
  static const std::shared_ptr<Tavik::TypeVector> type = Tavik::TypeVector::make(Tavik::TypeUUId::Instance());
  return type;
}

} // namespace

std::shared_ptr<Tavik::Value>
P_TavikDecoderDeep::decode(P_TavikDecoderContext &context, PyObject *object,
                           const std::shared_ptr<Tavik::Type> &type,
                           const std::shared_ptr<const Tavik::Definitions> &definitions) {
  // The Decoder lives for this one call and holds the definitions, so the recursive methods need
  // not pass them along.
  return Decoder(definitions).decode(context, object, type);
}

std::shared_ptr<Tavik::Value>
P_TavikDecoderDeep::Decoder::decode(P_TavikDecoderContext &context, PyObject *object,
                                    const std::shared_ptr<Tavik::Type> &type) const {
  using Tavik::TypeCode;
  // These kinds contain no further values, so they return before the recursion guard and the level
  // are set up. Void does not look at the object at all: whatever was given, the result is the
  // void value.
  switch (type->typeCode) {
  case TypeCode::Void: return P_TavikDecoderHelper::decodeVoid();
  case TypeCode::Bool: return P_TavikDecoderHelper::decodeBool(context, object);
  case TypeCode::UInt8: return P_TavikDecoderHelper::decodeUInt8(context, object);
  case TypeCode::UInt16: return P_TavikDecoderHelper::decodeUInt16(context, object);
  case TypeCode::UInt32: return P_TavikDecoderHelper::decodeUInt32(context, object);
  case TypeCode::UInt64: return P_TavikDecoderHelper::decodeUInt64(context, object);
  case TypeCode::Int8: return P_TavikDecoderHelper::decodeInt8(context, object);
  case TypeCode::Int16: return P_TavikDecoderHelper::decodeInt16(context, object);
  case TypeCode::Int32: return P_TavikDecoderHelper::decodeInt32(context, object);
  case TypeCode::Int64: return P_TavikDecoderHelper::decodeInt64(context, object);
  case TypeCode::Float: return P_TavikDecoderHelper::decodeFloat(context, object);
  case TypeCode::Double: return P_TavikDecoderHelper::decodeDouble(context, object);
  case TypeCode::BlobId: return P_TavikDecoderHelper::decodeBlobId(context, object);
  case TypeCode::CommitId: return P_TavikDecoderHelper::decodeCommitId(context, object);
  case TypeCode::UUId: return P_TavikDecoderHelper::decodeUUID(context, object);
  case TypeCode::String: return P_TavikDecoderHelper::decodeString(context, object);
  case TypeCode::Blob: return P_TavikDecoderHelper::decodeBlob(context, object);
  default: break;
  }
  // Only the kinds that hold others descend: they count against the recursion limit.
  P_TavikRecursionGuard guard(" while reading a projected value");
  // The level, like the guard above, lasts until the composite is read. decodeComposite is called
  // from nowhere but this callback, so a new container kind added there is covered by the guard,
  // the level and the remembering alike.
  P_TavikDecoderLevel level(context);
  return P_TavikDecoderRemembering(context, object, type,
                                   [&] { return decodeComposite(context, object, type); });
}

std::shared_ptr<Tavik::Value>
P_TavikDecoderDeep::Decoder::decodeComposite(P_TavikDecoderContext &context, PyObject *object,
                                             const std::shared_ptr<Tavik::Type> &type) const {
  using Tavik::TypeCode;
  switch (type->typeCode) {
  case TypeCode::Vec: return decodeVec(context, object, Tavik::TypeVec::cast(type));
  case TypeCode::Mat: return decodeMat(context, object, Tavik::TypeMat::cast(type));
  case TypeCode::Tuple: return decodeTuple(context, object, Tavik::TypeTuple::cast(type));
  case TypeCode::Optional: return decodeOptional(context, object, Tavik::TypeOptional::cast(type));
  case TypeCode::Vector: return decodeVector(context, object, Tavik::TypeVector::cast(type));
  case TypeCode::Set: return decodeSet(context, object, Tavik::TypeSet::cast(type));
  case TypeCode::Map: return decodeMap(context, object, Tavik::TypeMap::cast(type));
  case TypeCode::XArray: return decodeXArray(context, object, Tavik::TypeXArray::cast(type));
  case TypeCode::Any: return decodeAny(context, object);
  case TypeCode::Variant: return decodeVariant(context, object, Tavik::TypeVariant::cast(type));
  case TypeCode::Enumeration: return decodeEnumeration(context, object, Tavik::TypeEnumeration::cast(type));
  case TypeCode::Structure: return decodeStructure(context, object, Tavik::TypeStructure::cast(type));
  // One type code covers three kinds of key. A key that is neither of a concept nor of a club is
  // taken as a key of any concept.
  case TypeCode::Key: {
    auto keyType = Tavik::TypeKey::cast(type);
    if (keyType->isConcept()) {
      return decodeKeyConcept(context, object, keyType);
    }
    if (keyType->isClub()) {
      return decodeKeyClub(context, object, keyType);
    }
    return decodeKeyAnyConcept(context, object, keyType);
  }
  // A concept, a club or any_concept has no value of its own here; it can only be the element type
  // of a key, so meeting one directly is an error.
  case TypeCode::Concept:
  case TypeCode::Club:
  case TypeCode::AnyConcept: throw Tavik::TypeErrors::expectedAbstractionKey(Component, context.str(), type);
  default: break;
  }
  // Reached by a type code that neither this switch nor the one in decode names. A new kind must
  // be added to one of the two.
  throw Tavik::PanicErrors::unhandledType(Component, context.str(), type);
}

std::shared_ptr<Tavik::ValueVec>
P_TavikDecoderDeep::Decoder::decodeVec(P_TavikDecoderContext &context, PyObject *object,
                                       const std::shared_ptr<Tavik::TypeVec> &type) const {
  P_TavikDecoderComponent component(context, "vec");
  const uint64_t length = deepDecoderSequenceLength(context, object);
  auto vec = Tavik::ValueVec::make(type);
  // The size is part of the type, so the sequence must match it exactly: for a vec of size 3 both
  // two and four items are refused, before any item is read.
  if (length != type->size) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, type->size);
  }
  for (uint64_t i = 0; i < length; ++i) {
    // The reference is held until the element is decoded, since decoding may run Python code that
    // drops the item from its sequence. A sequence that has become shorter by then makes
    // deepDecoderItem throw.
    P_TavikSRef item(deepDecoderItem(object, i));
    P_TavikDecoderScope scope(context, i);
    vec->set(i, decode(context, item.get(), type->elementType));
  }
  return vec;
}

std::shared_ptr<Tavik::ValueMat>
P_TavikDecoderDeep::Decoder::decodeMat(P_TavikDecoderContext &context, PyObject *object,
                                       const std::shared_ptr<Tavik::TypeMat> &type) const {
  // A wrapped matrix is not rebuilt: once its type has passed the check, the same object is
  // returned, so the result shares it with the Python side.
  if (P_Tavik_ValueMat_Check(object)) {
    const auto &mat = P_TavikShared_Get<Tavik::ValueMat>(object);
    Tavik::TypeChecker::check(Component, context.str(), type, mat->type());
    return mat;
  }
  P_TavikDecoderComponent component(context, "mat");
  // The outer sequence holds columns, not rows. For a type of 2 columns and 3 rows, [[1, 2, 3],
  // [4, 5, 6]] puts 2 at column 0, row 1 and 4 at column 1, row 0.
  const uint64_t columns = deepDecoderSequenceLength(context, object);
  if (columns != type->columns) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, columns, type->columns);
  }
  auto mat = Tavik::ValueMat::make(type);
  for (uint64_t c = 0; c < columns; ++c) {
    P_TavikSRef column(deepDecoderItem(object, c));
    // A column without a length ends the walk with the length query's error.
    const Py_ssize_t rows = PyObject_Size(column.get());
    if (rows < 0) {
      throw P_TavikPythonError{};
    }
    // Each column is measured on its own just before it is read, so a ragged input fails at its
    // first column of wrong length, after the earlier columns were decoded.
    if (static_cast<uint64_t>(rows) != type->rows) {
      throw P_TavikDecoderErrors::unexpectedSequenceLength(context, static_cast<uint64_t>(rows), type->rows);
    }
    for (uint64_t r = 0; r < type->rows; ++r) {
      P_TavikSRef item(deepDecoderItem(column.get(), r));
      P_TavikDecoderScope scope(context, c, r);
      mat->set(c, r, decode(context, item.get(), type->elementType));
    }
  }
  return mat;
}

std::shared_ptr<Tavik::ValueTuple>
P_TavikDecoderDeep::Decoder::decodeTuple(P_TavikDecoderContext &context, PyObject *object,
                                         const std::shared_ptr<Tavik::TypeTuple> &type) const {
  P_TavikDecoderComponent component(context, "tuple");
  const uint64_t length = deepDecoderSequenceLength(context, object);
  // The equal length is what keeps type->types[i] within bounds in the loop below.
  if (length != type->types.size()) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, type->types.size());
  }
  std::vector<std::shared_ptr<Tavik::Value>> members;
  members.reserve(length);
  for (uint64_t i = 0; i < length; ++i) {
    P_TavikSRef item(deepDecoderItem(object, i));
    P_TavikDecoderScope scope(context, i);
    members.push_back(decode(context, item.get(), type->types[i]));
  }
  return Tavik::ValueTuple::make(type, std::move(members));
}

std::shared_ptr<Tavik::ValueOptional>
P_TavikDecoderDeep::Decoder::decodeOptional(P_TavikDecoderContext &context, PyObject *object,
                                            const std::shared_ptr<Tavik::TypeOptional> &type) const {
  // None is taken by the outermost optional. For an optional of an optional it gives an empty
  // outer one, never an outer one holding an empty inner one.
  if (object == Py_None) {
    return Tavik::ValueOptional::make(type);
  }
  P_TavikDecoderComponent component(context, "optional");
  return Tavik::ValueOptional::make(type, decode(context, object, type->elementType));
}

std::shared_ptr<Tavik::ValueVector>
P_TavikDecoderDeep::Decoder::decodeVector(P_TavikDecoderContext &context, PyObject *object,
                                          const std::shared_ptr<Tavik::TypeVector> &type) const {
  P_TavikDecoderComponent component(context, "vector");
  // Any length is accepted, zero included, but it is read just once. If decoding an element
  // shortens the list, the next missing index ends the walk with Python's error; items added
  // meanwhile are ignored.
  const uint64_t length = deepDecoderSequenceLength(context, object);
  auto vector = Tavik::ValueVector::make(type, false, Tavik::StreamBinaryCodec::Instance());
  vector->reserve(length);
  for (uint64_t i = 0; i < length; ++i) {
    P_TavikSRef item(deepDecoderItem(object, i));
    P_TavikDecoderScope scope(context, i);
    vector->append(decode(context, item.get(), type->elementType));
  }
  return vector;
}

std::shared_ptr<Tavik::ValueSet>
P_TavikDecoderDeep::Decoder::decodeSet(P_TavikDecoderContext &context, PyObject *object,
                                       const std::shared_ptr<Tavik::TypeSet> &type) const {
  P_TavikDecoderComponent component(context, "set");
  auto set = Tavik::ValueSet::make(type);
  // The items are taken as a list first, so the object need not support indexing as it must for a
  // vector. On failure an iterable object raises P_TavikDecoderIterationError, while an object
  // that is not iterable passes on the error Python has set.
  P_TavikSRef list(context.takeItems(object));
  if (!list) {
    if (P_TavikDecoderIsIterable(object)) {
      throw P_TavikDecoderIterationError{};
    }
    throw P_TavikPythonError{};
  }
  // The list is ours alone: its items stay alive while they are read.
  const Py_ssize_t length = PyList_GET_SIZE(list.get());
  for (Py_ssize_t i = 0; i < length; ++i) {
    P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
    set->add(decode(context, PyList_GET_ITEM(list.get(), i), type->elementType));
  }
  return set;
}

std::shared_ptr<Tavik::ValueMap>
P_TavikDecoderDeep::Decoder::decodeMap(P_TavikDecoderContext &context, PyObject *object,
                                       const std::shared_ptr<Tavik::TypeMap> &type) const {
  // A map can be written as a dict or as a list of pairs. The list form also allows keys that
  // Python cannot hash, such as lists. A tuple of pairs is refused.
  if (PyDict_Check(object)) {
    return decodeMapAsDict(context, object, type);
  }
  if (PyList_Check(object)) {
    return decodeMapAsList(context, object, type);
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "dict or list");
}

std::shared_ptr<Tavik::ValueMap>
P_TavikDecoderDeep::Decoder::decodeMapAsDict(P_TavikDecoderContext &context, PyObject *object,
                                             const std::shared_ptr<Tavik::TypeMap> &type) const {
  P_TavikDecoderComponent component(context, "MapAsDict");
  // Either call returns a new list, so decodeListOfPair can treat both forms of a map alike. For a
  // dict subclass the pairs come from its own items() method.
  P_TavikSRef items(PyDict_CheckExact(object) ? PyDict_Items(object) : PyMapping_Items(object));
  if (!items) {
    throw P_TavikPythonError{};
  }
  return decodeListOfPair(context, items.get(), type);
}

std::shared_ptr<Tavik::ValueMap>
P_TavikDecoderDeep::Decoder::decodeMapAsList(P_TavikDecoderContext &context, PyObject *object,
                                             const std::shared_ptr<Tavik::TypeMap> &type) const {
  P_TavikDecoderComponent component(context, "MapAsList");
  return decodeListOfPair(context, object, type);
}

std::shared_ptr<Tavik::ValueMap>
P_TavikDecoderDeep::Decoder::decodeListOfPair(P_TavikDecoderContext &context, PyObject *list,
                                              const std::shared_ptr<Tavik::TypeMap> &type) const {
  auto map = Tavik::ValueMap::make(type);
  // The size is read again on every turn: reading an element may run Python
  // code that changes a list given by the caller.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    // The pair needs its own reference, because the caller's list may drop it while the key or the
    // value is decoded. Key and value objects are both fetched before either is decoded, so a
    // later change to the pair has no effect on this turn.
    P_TavikSRef pair(Py_NewRef(PyList_GET_ITEM(list, i)));
    P_TavikSRef keyObject(deepDecoderItem(pair.get(), 0));
    P_TavikSRef valueObject(deepDecoderItem(pair.get(), 1));
    P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
    std::shared_ptr<Tavik::Value> key;
    {
      // The block ends the "key" component before "value" is opened, so that an error in the value
      // is not reported under the key.
      P_TavikDecoderComponent side(context, "key");
      key = decode(context, keyObject.get(), type->keyType);
    }
    P_TavikDecoderComponent side(context, "value");
    map->set(key, decode(context, valueObject.get(), type->elementType));
  }
  return map;
}

std::shared_ptr<Tavik::ValueXArray>
P_TavikDecoderDeep::Decoder::decodeXArray(P_TavikDecoderContext &context, PyObject *object,
                                          const std::shared_ptr<Tavik::TypeXArray> &type) const {
  P_TavikDecoderComponent component(context, "xarray");
  const uint64_t length = deepDecoderSequenceLength(context, object);
  // The three parts are told apart by place alone: positions, deleted positions, then elements.
  // They are gathered in a memento and handed over together at the end, so a failure in any part
  // leaves no half-filled array behind.
  if (length != 3) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, 3);
  }
  auto xarray = Tavik::ValueXArray::make(type);
  Tavik::ValueXArray::Memento memento;
  {
    P_TavikDecoderComponent part(context, "positions");
    P_TavikSRef item(deepDecoderItem(object, 0));
    // decodeVector is called directly rather than through decode, as the type is fixed here. The
    // valueAs casts below rely on it: each element of this vector was decoded as a UUId.
    auto positions = decodeVector(context, item.get(), deepDecoderPositionsType());
    memento.positions.reserve(positions->size());
    for (uint64_t i = 0; i < positions->size(); ++i) {
      memento.positions.push_back(Tavik::valueAs<Tavik::ValueUUId>(*positions->at(i)).value);
    }
  }
  {
    P_TavikDecoderComponent part(context, "deletedPositions");
    P_TavikSRef item(deepDecoderItem(object, 1));
    auto deleted = decodeVector(context, item.get(), deepDecoderPositionsType());
    for (uint64_t i = 0; i < deleted->size(); ++i) {
      memento.deletedPositions.insert(Tavik::valueAs<Tavik::ValueUUId>(*deleted->at(i)).value);
    }
  }
  {
    P_TavikDecoderComponent part(context, "elements");
    P_TavikSRef item(deepDecoderItem(object, 2));
    // Since decodeMap does the reading, the elements may come as a dict from UUId to element or as
    // a list of pairs.
    auto elements =
        decodeMap(context, item.get(), Tavik::TypeMap::make(Tavik::TypeUUId::Instance(), type->elementType));
    // The map was just decoded: its values are the array's to hold.
    for (const auto &[key, value] : elements->entries()) {
      memento.elements.emplace(Tavik::valueAs<Tavik::ValueUUId>(*key).value,
                               std::const_pointer_cast<Tavik::Value>(value));
    }
  }
  xarray->setMemento(std::move(memento));
  return xarray;
}

std::shared_ptr<Tavik::ValueAny> P_TavikDecoderDeep::Decoder::decodeAny(P_TavikDecoderContext &context,
                                                                        PyObject *object) const {
  // An any says nothing about its content, so everything below it is deduced from the Python
  // objects alone. A two-item list of strings becomes a vector of strings there, even if the same
  // list would be read as a key under a key type.
  return Tavik::ValueAny::make(P_TavikDecoderDeduce::decode(context, object));
}

std::shared_ptr<Tavik::ValueVariant>
P_TavikDecoderDeep::Decoder::decodeVariant(P_TavikDecoderContext &context, PyObject *object,
                                           const std::shared_ptr<Tavik::TypeVariant> &type) const {
  P_TavikDecoderComponent component(context, "variant");
  // The callback runs a full decode of the candidate against one member type. A member that is
  // itself a container thus passes the recursion guard and the level again.
  return P_TavikDecoderTryMembers(context, object, type, type->types,
                                  [&](PyObject *candidate, const std::shared_ptr<Tavik::Type> &alternative) {
                                    return decode(context, candidate, alternative);
                                  });
}

std::shared_ptr<Tavik::ValueEnumeration>
P_TavikDecoderDeep::Decoder::decodeEnumeration(P_TavikDecoderContext &context, PyObject *object,
                                               const std::shared_ptr<Tavik::TypeEnumeration> &type) const {
  P_TavikDecoderComponent component(context, "enum('" + type->representation() + "')");
  const std::string text = deepDecoderText(context, object);
  // The text must have exactly two parts, as in "Color.Red", where "Red" is the case that is
  // looked up. A bare "Red" or a text with two dots is refused as malformed.
  const auto pieces = Tavik::StringHelper::split(text, '.');
  if (pieces.size() != 2) {
    throw P_TavikDecoderErrors::malformedEnumerationCase(context, text);
  }
  return Tavik::ValueEnumeration::make(type, type->check(context.str(), pieces[1]));
}

std::shared_ptr<Tavik::ValueStructure>
P_TavikDecoderDeep::Decoder::decodeStructure(P_TavikDecoderContext &context, PyObject *object,
                                             const std::shared_ptr<Tavik::TypeStructure> &type) const {
  const std::string representation = type->representation();
  P_TavikDecoderComponent component(context, "struct('" + representation + "')");
  if (!PyMapping_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "mapping");
  }
  // A mapping that cannot list its items (a list, a str) ends the walk with
  // Python's own error.
  P_TavikSRef items(PyDict_CheckExact(object) ? PyDict_Items(object) : PyMapping_Items(object));
  if (!items) {
    throw P_TavikPythonError{};
  }
  const auto &fields = type->fields();
  // One slot per field, all null at first. A slot still null after the loop marks a field the
  // mapping did not give.
  std::vector<std::shared_ptr<Tavik::Value>> values(fields.size());
  const Py_ssize_t length = PyList_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject *pair = PyList_GET_ITEM(items.get(), i);
    P_TavikSRef keyObject(deepDecoderItem(pair, 0));
    std::string name;
    {
      // Until the name is known, an error can only point to the entry by number. Once the field is
      // found, its name takes over as the component for the value.
      P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
      name = deepDecoderText(context, keyObject.get());
    }
    auto field = type->query(name);
    // An unknown name is refused before its value is fetched or decoded, so a misspelt field is
    // reported instead of being silently replaced by a default.
    if (!field) {
      throw P_TavikDecoderErrors::unexpectedStructureFieldName(context, representation, name);
    }
    P_TavikSRef valueObject(deepDecoderItem(pair, 1));
    std::shared_ptr<Tavik::Value> value;
    {
      P_TavikDecoderComponent fieldComponent(context, name);
      value = decode(context, valueObject.get(), field->type());
    }
    // Slots follow the field's index, not the order of the mapping. With fields a, b and c, the
    // input {"c": 3} fills slot 2 and leaves 0 and 1 null for the defaults. If items() yields a
    // name twice, the later value wins.
    values[field->index()] = std::move(value);
  }
  // The fields left out take their defaults from the conversion's budget,
  // before any is made.
  context.defaults().takeMissing(*type, values, Tavik::ValueStructure::Component, "make");
  return Tavik::ValueStructure::makeGiven(type, std::move(values));
}

std::shared_ptr<Tavik::ValueKey>
P_TavikDecoderDeep::Decoder::decodeKeyConcept(P_TavikDecoderContext &context, PyObject *object,
                                              const std::shared_ptr<Tavik::TypeKey> &type) const {
  return _decodeKey(context, object, type, "key.concept", false);
}

std::shared_ptr<Tavik::ValueKey>
P_TavikDecoderDeep::Decoder::decodeKeyClub(P_TavikDecoderContext &context, PyObject *object,
                                           const std::shared_ptr<Tavik::TypeKey> &type) const {
  return _decodeKey(context, object, type, "key.club", true);
}

std::shared_ptr<Tavik::ValueKey>
P_TavikDecoderDeep::Decoder::decodeKeyAnyConcept(P_TavikDecoderContext &context, PyObject *object,
                                                 const std::shared_ptr<Tavik::TypeKey> &type) const {
  return _decodeKey(context, object, type, "key.any_concept", false);
}

std::shared_ptr<Tavik::ValueKey>
P_TavikDecoderDeep::Decoder::_decodeKey(P_TavikDecoderContext &context, PyObject *object,
                                        const std::shared_ptr<Tavik::TypeKey> &type, const char *component,
                                        bool club) const {
  // All three kinds of key are read the same way, from a pair of instance id and concept id;
  // callers differ only in the component name and in the error for a concept that does not fit.
  P_TavikDecoderComponent kind(context, component);
  const uint64_t length = deepDecoderSequenceLength(context, object);
  if (length != 2) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, 2);
  }
  Tavik::UUId instanceId;
  {
    P_TavikDecoderComponent part(context, "instanceId");
    P_TavikSRef item(deepDecoderItem(object, 0));
    instanceId = decodeUUId(context, item.get());
  }
  std::shared_ptr<Tavik::TypeConcept> concept_;
  {
    P_TavikDecoderComponent part(context, "runtimeId");
    P_TavikSRef item(deepDecoderItem(object, 1));
    concept_ = decodeTypeConceptFromIdentifier(context, item.get());
  }
  // The rule of keys on every road: a key of the key's concept or one below
  // it, of a club member or a concept below one, or the invalid key.
  if (!Tavik::ValueKey::admits(*type, concept_, instanceId)) {
    if (club) {
      // The cast is unchecked. It holds because club is true only from decodeKeyClub, which
      // decodeComposite calls after isClub() has confirmed the element type.
      auto typeClub = std::static_pointer_cast<Tavik::TypeClub>(type->elementType);
      throw P_TavikDecoderErrors::unregisteredClubMember(context, typeClub->representation(),
                                                         concept_->representation());
    }
    throw Tavik::KeyErrors::notAKeyOfType(P_TavikDecoderDeep::Component, context.str(), concept_, type);
  }
  // The key gets both the declared type and the concept that was read, as the two can differ: a
  // key declared for a concept may name one below it.
  return Tavik::ValueKey::make(type, concept_, instanceId);
}

Tavik::UUId P_TavikDecoderDeep::Decoder::decodeUUId(P_TavikDecoderContext &context, PyObject *object) const {
  P_TavikDecoderComponent component(context, "uuid");
  // Takes a str only and returns the bare id for use in a key. Values of type UUId go through
  // P_TavikDecoderHelper::decodeUUID instead.
  return Tavik::UUId::parse(deepDecoderText(context, object));
}

std::shared_ptr<Tavik::TypeConcept>
P_TavikDecoderDeep::Decoder::decodeTypeConceptFromIdentifier(P_TavikDecoderContext &context,
                                                             PyObject *object) const {
  P_TavikDecoderComponent component(context, "decodeTypeConceptFromIdentifier");
  // The identifier is the concept's id in UUId text form, not its name. This lookup is the one
  // place where the decoder uses its definitions, so they must contain each concept that the
  // input's keys refer to.
  return _definitions->checkConcept(Tavik::UUId::parse(deepDecoderText(context, object)));
}
