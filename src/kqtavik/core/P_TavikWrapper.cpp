/*
 * Moves data across the border between Python objects and core Tavik objects, with three families
 * of functions. The wrap functions build Python objects, choosing the class from a type code or
 * opcode kind where the static type does not settle it, and return null when building fails. The
 * query and unwrap functions go back by testing an object against the wrapper classes in turn and
 * sharing the pointer it holds; they return null on a mismatch. The check functions run the
 * decoder toward an expected type and report failure by C++ exception, so their callers need a try
 * block.
 */
#include "P_TavikWrapper.h"

#include "P_TavikDecoder.h"
#include "P_TavikEncoder.h"
#include "P_TavikError.h"
#include "P_TavikTypes.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_Blob.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOpcode.h"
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

namespace {

// Nothing verifies this cast, so the caller must already have matched the type code to T. The
// result shares ownership with the pointer passed in.
template <class T> std::shared_ptr<T> down(const std::shared_ptr<Tavik::Type> &type) {
  return std::static_pointer_cast<T>(type);
}

// The same unchecked cast for values; wrapValue uses it only inside the case that names the
// matching class.
template <class T> std::shared_ptr<T> downValue(const std::shared_ptr<Tavik::Value> &value) {
  return std::static_pointer_cast<T>(value);
}

// A new list of wrap(element) in order.
template <class Container, class Wrap> PyObject *listOf(const Container &elements, Wrap &&wrap) {
  // The list starts at its final length with empty slots, which have to be filled before it is
  // handed out.
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(elements.size()));
  if (list == nullptr) {
    return nullptr;
  }
  Py_ssize_t i = 0;
  for (const auto &element : elements) {
    PyObject *item = wrap(element);
    // One failed element abandons the whole list. Releasing the list also releases the items
    // stored so far, and slots that are still empty do no harm.
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_SET_ITEM takes over the reference to item, so no Py_DECREF follows. It does not
    // release what a slot held before, which is fine only because the list is new.
    PyList_SET_ITEM(list, i++, item);
  }
  return list;
}

// A new set of wrap(element); the set holds the only reference to each.
template <class Container, class Wrap> PyObject *setOf(const Container &elements, Wrap &&wrap) {
  PyObject *set = PySet_New(nullptr);
  if (set == nullptr) {
    return nullptr;
  }
  for (const auto &element : elements) {
    PyObject *item = wrap(element);
    // Adding hashes the item and may compare it with others, so it can fail even after wrap
    // succeeded. Elements whose wrappers compare equal end up as one.
    if (item == nullptr || PySet_Add(set, item) < 0) {
      // Here item is null if wrap failed and a live reference if the add failed; Py_XDECREF covers
      // both.
      Py_XDECREF(item);
      Py_DECREF(set);
      return nullptr;
    }
    // PySet_Add took a reference of its own, unlike the list macro, so keeping ours would leak the
    // item.
    Py_DECREF(item);
  }
  return set;
}

// Returns the held pointer as a base class pointer, adding an owner. The object must have passed
// the matching Check function first, because its memory is read as a V wrapper.
template <class V> std::shared_ptr<Tavik::Value> valueOf(PyObject *object) {
  return P_TavikShared_Get<V>(object);
}

// Counterpart of valueOf for type wrappers, with the same need for a Check beforehand.
template <class T> std::shared_ptr<Tavik::Type> typeOf(PyObject *object) {
  return P_TavikShared_Get<T>(object);
}

// Decodes toward type and narrows the result without a test. V has to be the value class that
// belongs to type, as ValueBool belongs to TypeBool; a wrong pair would still compile.
template <class V> std::shared_ptr<V> checked(PyObject *object, const std::shared_ptr<Tavik::Type> &type) {
  return std::static_pointer_cast<V>(P_TavikWrapper::checkValue(object, type));
}

} // namespace

// Dispatches on the type code. Simple types are fully described by their code, so their New
// functions take no argument and the pointer is not passed on; types with content of their own get
// the pointer, cast to the class the code stands for.
PyObject *P_TavikWrapper::wrapType(const std::shared_ptr<Tavik::Type> &type) {
  using Tavik::TypeCode;
  // There is no default label, so compilers that check enum switches can point out a type code
  // added without a case.
  switch (type->typeCode) {
  case TypeCode::Void: return P_Tavik_TypeVoid_New();
  case TypeCode::Bool: return P_Tavik_TypeBool_New();
  case TypeCode::UInt8: return P_Tavik_TypeUInt8_New();
  case TypeCode::UInt16: return P_Tavik_TypeUInt16_New();
  case TypeCode::UInt32: return P_Tavik_TypeUInt32_New();
  case TypeCode::UInt64: return P_Tavik_TypeUInt64_New();
  case TypeCode::Int8: return P_Tavik_TypeInt8_New();
  case TypeCode::Int16: return P_Tavik_TypeInt16_New();
  case TypeCode::Int32: return P_Tavik_TypeInt32_New();
  case TypeCode::Int64: return P_Tavik_TypeInt64_New();
  case TypeCode::Float: return P_Tavik_TypeFloat_New();
  case TypeCode::Double: return P_Tavik_TypeDouble_New();
  case TypeCode::BlobId: return P_Tavik_TypeBlobId_New();
  case TypeCode::CommitId: return P_Tavik_TypeCommitId_New();
  case TypeCode::UUId: return P_Tavik_TypeUUId_New();
  case TypeCode::String: return P_Tavik_TypeString_New();
  case TypeCode::Blob: return P_Tavik_TypeBlob_New();
  // From here most cases carry the core object, since the code alone does not tell one tuple type
  // from another. Any and AnyConcept are the exceptions.
  case TypeCode::Vec: return P_Tavik_TypeVec_New(down<Tavik::TypeVec>(type));
  case TypeCode::Mat: return P_Tavik_TypeMat_New(down<Tavik::TypeMat>(type));
  case TypeCode::Tuple: return P_Tavik_TypeTuple_New(down<Tavik::TypeTuple>(type));
  case TypeCode::Optional: return P_Tavik_TypeOptional_New(down<Tavik::TypeOptional>(type));
  case TypeCode::Vector: return P_Tavik_TypeVector_New(down<Tavik::TypeVector>(type));
  case TypeCode::Set: return P_Tavik_TypeSet_New(down<Tavik::TypeSet>(type));
  case TypeCode::Map: return P_Tavik_TypeMap_New(down<Tavik::TypeMap>(type));
  case TypeCode::XArray: return P_Tavik_TypeXArray_New(down<Tavik::TypeXArray>(type));
  case TypeCode::Any: return P_Tavik_TypeAny_New();
  case TypeCode::Variant: return P_Tavik_TypeVariant_New(down<Tavik::TypeVariant>(type));
  case TypeCode::Enumeration: return P_Tavik_TypeEnumeration_New(down<Tavik::TypeEnumeration>(type));
  case TypeCode::Structure: return P_Tavik_TypeStructure_New(down<Tavik::TypeStructure>(type));
  case TypeCode::Key: return P_Tavik_TypeKey_New(down<Tavik::TypeKey>(type));
  case TypeCode::Concept: return P_Tavik_TypeConcept_New(down<Tavik::TypeConcept>(type));
  case TypeCode::Club: return P_Tavik_TypeClub_New(down<Tavik::TypeClub>(type));
  case TypeCode::AnyConcept: return P_Tavik_TypeAnyConcept_New();
  }
  // Reached only by a code that none of the cases covers.
  PyErr_Format(PyExc_RuntimeError, "unhandled Type '%s'", type->representation().c_str());
  return nullptr;
}

// The elements have the base class here, so each one goes through the wrapType switch and a list
// can mix kinds.
PyObject *P_TavikWrapper::wrapTypes(const std::vector<std::shared_ptr<Tavik::Type>> &types) {
  return listOf(types, [](const auto &type) { return wrapType(type); });
}

// The element class is already known, so this calls its New function directly and skips the
// type-code switch. The next three functions follow the same pattern.
PyObject *P_TavikWrapper::wrapTypeConcepts(const std::vector<std::shared_ptr<Tavik::TypeConcept>> &types) {
  return listOf(types, [](const auto &type) { return P_Tavik_TypeConcept_New(type); });
}

PyObject *P_TavikWrapper::wrapTypeClubs(const std::vector<std::shared_ptr<Tavik::TypeClub>> &types) {
  return listOf(types, [](const auto &type) { return P_Tavik_TypeClub_New(type); });
}

PyObject *
P_TavikWrapper::wrapTypeEnumerations(const std::vector<std::shared_ptr<Tavik::TypeEnumeration>> &types) {
  return listOf(types, [](const auto &type) { return P_Tavik_TypeEnumeration_New(type); });
}

PyObject *
P_TavikWrapper::wrapTypeStructures(const std::vector<std::shared_ptr<Tavik::TypeStructure>> &types) {
  return listOf(types, [](const auto &type) { return P_Tavik_TypeStructure_New(type); });
}

PyObject *
P_TavikWrapper::wrapAttachments(const std::vector<std::shared_ptr<Tavik::Attachment>> &attachments) {
  return listOf(attachments, [](const auto &attachment) { return P_Tavik_Attachment_New(attachment); });
}

// Python sees the code as text, so callers there compare strings and not enum objects.
PyObject *P_TavikWrapper::wrapTypeCode(Tavik::TypeCode code) {
  return wrapString(Tavik::StringHelper::str(code));
}

PyObject *P_TavikWrapper::wrapTypeName(const Tavik::TypeName &typeName) {
  return P_Tavik_TypeName_New(typeName);
}

// The sorted order of std::set is not carried over, since a Python set has no defined order.
PyObject *P_TavikWrapper::wrapSetOfTypeName(const std::set<Tavik::TypeName> &typeNames) {
  return setOf(typeNames, [](const auto &typeName) { return P_Tavik_TypeName_New(typeName); });
}

PyObject *P_TavikWrapper::wrapNameSpace(const Tavik::NameSpace &nameSpace) {
  return P_Tavik_NameSpace_New(nameSpace);
}

PyObject *P_TavikWrapper::wrapSetOfNameSpace(const std::set<Tavik::NameSpace> &nameSpaces) {
  return setOf(nameSpaces, [](const auto &nameSpace) { return P_Tavik_NameSpace_New(nameSpace); });
}

// Reverse of wrapType, built as a run of class tests because the class must be known before the
// wrapper can be read. No match gives null without a Python error, which leaves the caller free to
// try something else. A new type needs a test here as well as a case in wrapType.
std::shared_ptr<Tavik::Type> P_TavikWrapper::queryUnwrapType(PyObject *object) {
  // Types without content answer with the shared core instance and do not look inside the wrapper.
  if (P_Tavik_TypeVoid_Check(object))
    return Tavik::TypeVoid::Instance();
  if (P_Tavik_TypeBool_Check(object))
    return Tavik::TypeBool::Instance();
  if (P_Tavik_TypeUInt8_Check(object))
    return Tavik::TypeUInt8::Instance();
  if (P_Tavik_TypeUInt16_Check(object))
    return Tavik::TypeUInt16::Instance();
  if (P_Tavik_TypeUInt32_Check(object))
    return Tavik::TypeUInt32::Instance();
  if (P_Tavik_TypeUInt64_Check(object))
    return Tavik::TypeUInt64::Instance();
  if (P_Tavik_TypeInt8_Check(object))
    return Tavik::TypeInt8::Instance();
  if (P_Tavik_TypeInt16_Check(object))
    return Tavik::TypeInt16::Instance();
  if (P_Tavik_TypeInt32_Check(object))
    return Tavik::TypeInt32::Instance();
  if (P_Tavik_TypeInt64_Check(object))
    return Tavik::TypeInt64::Instance();
  if (P_Tavik_TypeFloat_Check(object))
    return Tavik::TypeFloat::Instance();
  if (P_Tavik_TypeDouble_Check(object))
    return Tavik::TypeDouble::Instance();
  if (P_Tavik_TypeBlobId_Check(object))
    return Tavik::TypeBlobId::Instance();
  if (P_Tavik_TypeCommitId_Check(object))
    return Tavik::TypeCommitId::Instance();
  if (P_Tavik_TypeUUId_Check(object))
    return Tavik::TypeUUId::Instance();
  if (P_Tavik_TypeString_Check(object))
    return Tavik::TypeString::Instance();
  if (P_Tavik_TypeBlob_Check(object))
    return Tavik::TypeBlob::Instance();
  // Wrappers for types with content return the pointer they hold, so the core object is shared and
  // not rebuilt.
  if (P_Tavik_TypeVec_Check(object))
    return typeOf<Tavik::TypeVec>(object);
  if (P_Tavik_TypeMat_Check(object))
    return typeOf<Tavik::TypeMat>(object);
  if (P_Tavik_TypeTuple_Check(object))
    return typeOf<Tavik::TypeTuple>(object);
  if (P_Tavik_TypeOptional_Check(object))
    return typeOf<Tavik::TypeOptional>(object);
  if (P_Tavik_TypeVector_Check(object))
    return typeOf<Tavik::TypeVector>(object);
  if (P_Tavik_TypeSet_Check(object))
    return typeOf<Tavik::TypeSet>(object);
  if (P_Tavik_TypeMap_Check(object))
    return typeOf<Tavik::TypeMap>(object);
  if (P_Tavik_TypeXArray_Check(object))
    return typeOf<Tavik::TypeXArray>(object);
  if (P_Tavik_TypeAny_Check(object))
    return Tavik::TypeAny::Instance();
  if (P_Tavik_TypeVariant_Check(object))
    return typeOf<Tavik::TypeVariant>(object);
  if (P_Tavik_TypeEnumeration_Check(object))
    return typeOf<Tavik::TypeEnumeration>(object);
  if (P_Tavik_TypeStructure_Check(object))
    return typeOf<Tavik::TypeStructure>(object);
  if (P_Tavik_TypeKey_Check(object))
    return typeOf<Tavik::TypeKey>(object);
  if (P_Tavik_TypeConcept_Check(object))
    return typeOf<Tavik::TypeConcept>(object);
  if (P_Tavik_TypeClub_Check(object))
    return typeOf<Tavik::TypeClub>(object);
  if (P_Tavik_TypeAnyConcept_Check(object))
    return Tavik::TypeAnyConcept::Instance();
  return nullptr;
}

// Turns the silent null of queryUnwrapType into a RuntimeError naming the object's Python class,
// so a caller can return null straight away.
std::shared_ptr<Tavik::Type> P_TavikWrapper::unwrapTypeOrPyErr(PyObject *object) {
  auto type = queryUnwrapType(object);
  if (!type) {
    PyErr_Format(PyExc_RuntimeError, "the type must be a Tavik type, not %s", Py_TYPE(object)->tp_name);
  }
  return type;
}

// For methods whose one argument is called type, given by position or keyword. Null means an error
// is set, either by the argument parser or by unwrapTypeOrPyErr. The parsed object is a borrowed
// reference and must not be released.
std::shared_ptr<Tavik::Type> P_TavikWrapper::unwrapTypeArgumentOrPyErr(PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  return unwrapTypeOrPyErr(object);
}

// Chooses the Python class from the value's own type code. The shared pointer itself is passed on,
// so a caller that needs an independent value copies it first, as tp_m_copy does.
PyObject *P_TavikWrapper::wrapValue(const std::shared_ptr<Tavik::Value> &value) {
  using Tavik::TypeCode;
  switch (value->typeCode()) {
  // The common instance stands in for whatever Void pointer came in.
  case TypeCode::Void: return P_Tavik_ValueVoid_New(Tavik::ValueVoid::Instance());
  case TypeCode::Bool: return P_Tavik_ValueBool_New(downValue<Tavik::ValueBool>(value));
  case TypeCode::UInt8: return P_Tavik_ValueUInt8_New(downValue<Tavik::ValueUInt8>(value));
  case TypeCode::UInt16: return P_Tavik_ValueUInt16_New(downValue<Tavik::ValueUInt16>(value));
  case TypeCode::UInt32: return P_Tavik_ValueUInt32_New(downValue<Tavik::ValueUInt32>(value));
  case TypeCode::UInt64: return P_Tavik_ValueUInt64_New(downValue<Tavik::ValueUInt64>(value));
  case TypeCode::Int8: return P_Tavik_ValueInt8_New(downValue<Tavik::ValueInt8>(value));
  case TypeCode::Int16: return P_Tavik_ValueInt16_New(downValue<Tavik::ValueInt16>(value));
  case TypeCode::Int32: return P_Tavik_ValueInt32_New(downValue<Tavik::ValueInt32>(value));
  case TypeCode::Int64: return P_Tavik_ValueInt64_New(downValue<Tavik::ValueInt64>(value));
  case TypeCode::Float: return P_Tavik_ValueFloat_New(downValue<Tavik::ValueFloat>(value));
  case TypeCode::Double: return P_Tavik_ValueDouble_New(downValue<Tavik::ValueDouble>(value));
  case TypeCode::BlobId: return P_Tavik_ValueBlobId_New(downValue<Tavik::ValueBlobId>(value));
  case TypeCode::CommitId: return P_Tavik_ValueCommitId_New(downValue<Tavik::ValueCommitId>(value));
  case TypeCode::UUId: return P_Tavik_ValueUUId_New(downValue<Tavik::ValueUUId>(value));
  case TypeCode::String: return P_Tavik_ValueString_New(downValue<Tavik::ValueString>(value));
  case TypeCode::Blob: return P_Tavik_ValueBlob_New(downValue<Tavik::ValueBlob>(value));
  // Containers are wrapped as a whole; nothing here walks their elements.
  case TypeCode::Vec: return P_Tavik_ValueVec_New(downValue<Tavik::ValueVec>(value));
  case TypeCode::Mat: return P_Tavik_ValueMat_New(downValue<Tavik::ValueMat>(value));
  case TypeCode::Tuple: return P_Tavik_ValueTuple_New(downValue<Tavik::ValueTuple>(value));
  case TypeCode::Optional: return P_Tavik_ValueOptional_New(downValue<Tavik::ValueOptional>(value));
  case TypeCode::Vector: return P_Tavik_ValueVector_New(downValue<Tavik::ValueVector>(value));
  case TypeCode::Set: return P_Tavik_ValueSet_New(downValue<Tavik::ValueSet>(value));
  case TypeCode::Map: return P_Tavik_ValueMap_New(downValue<Tavik::ValueMap>(value));
  case TypeCode::XArray: return P_Tavik_ValueXArray_New(downValue<Tavik::ValueXArray>(value));
  case TypeCode::Any: return P_Tavik_ValueAny_New(downValue<Tavik::ValueAny>(value));
  case TypeCode::Variant: return P_Tavik_ValueVariant_New(downValue<Tavik::ValueVariant>(value));
  case TypeCode::Enumeration: return P_Tavik_ValueEnumeration_New(downValue<Tavik::ValueEnumeration>(value));
  case TypeCode::Structure: return P_Tavik_ValueStructure_New(downValue<Tavik::ValueStructure>(value));
  case TypeCode::Key: return P_Tavik_ValueKey_New(downValue<Tavik::ValueKey>(value));
  default: return nullptr;
  }
}

// Reverse of wrapValue. The result refers to the value inside the wrapper, so a change made
// through one owner is seen by the others. Null means the object is no Tavik value wrapper and
// leaves no Python error behind.
std::shared_ptr<Tavik::Value> P_TavikWrapper::queryUnwrapValue(PyObject *object) {
  // Void too is read from its wrapper, whereas queryUnwrapType answers TypeVoid with the common
  // instance.
  if (P_Tavik_ValueVoid_Check(object))
    return valueOf<Tavik::ValueVoid>(object);
  if (P_Tavik_ValueBool_Check(object))
    return valueOf<Tavik::ValueBool>(object);
  if (P_Tavik_ValueUInt8_Check(object))
    return valueOf<Tavik::ValueUInt8>(object);
  if (P_Tavik_ValueUInt16_Check(object))
    return valueOf<Tavik::ValueUInt16>(object);
  if (P_Tavik_ValueUInt32_Check(object))
    return valueOf<Tavik::ValueUInt32>(object);
  if (P_Tavik_ValueUInt64_Check(object))
    return valueOf<Tavik::ValueUInt64>(object);
  if (P_Tavik_ValueInt8_Check(object))
    return valueOf<Tavik::ValueInt8>(object);
  if (P_Tavik_ValueInt16_Check(object))
    return valueOf<Tavik::ValueInt16>(object);
  if (P_Tavik_ValueInt32_Check(object))
    return valueOf<Tavik::ValueInt32>(object);
  if (P_Tavik_ValueInt64_Check(object))
    return valueOf<Tavik::ValueInt64>(object);
  if (P_Tavik_ValueFloat_Check(object))
    return valueOf<Tavik::ValueFloat>(object);
  if (P_Tavik_ValueDouble_Check(object))
    return valueOf<Tavik::ValueDouble>(object);
  if (P_Tavik_ValueBlobId_Check(object))
    return valueOf<Tavik::ValueBlobId>(object);
  if (P_Tavik_ValueCommitId_Check(object))
    return valueOf<Tavik::ValueCommitId>(object);
  if (P_Tavik_ValueUUId_Check(object))
    return valueOf<Tavik::ValueUUId>(object);
  if (P_Tavik_ValueString_Check(object))
    return valueOf<Tavik::ValueString>(object);
  if (P_Tavik_ValueBlob_Check(object))
    return valueOf<Tavik::ValueBlob>(object);
  if (P_Tavik_ValueVec_Check(object))
    return valueOf<Tavik::ValueVec>(object);
  if (P_Tavik_ValueMat_Check(object))
    return valueOf<Tavik::ValueMat>(object);
  if (P_Tavik_ValueTuple_Check(object))
    return valueOf<Tavik::ValueTuple>(object);
  if (P_Tavik_ValueOptional_Check(object))
    return valueOf<Tavik::ValueOptional>(object);
  if (P_Tavik_ValueVector_Check(object))
    return valueOf<Tavik::ValueVector>(object);
  if (P_Tavik_ValueSet_Check(object))
    return valueOf<Tavik::ValueSet>(object);
  if (P_Tavik_ValueMap_Check(object))
    return valueOf<Tavik::ValueMap>(object);
  if (P_Tavik_ValueXArray_Check(object))
    return valueOf<Tavik::ValueXArray>(object);
  if (P_Tavik_ValueAny_Check(object))
    return valueOf<Tavik::ValueAny>(object);
  if (P_Tavik_ValueVariant_Check(object))
    return valueOf<Tavik::ValueVariant>(object);
  if (P_Tavik_ValueKey_Check(object))
    return valueOf<Tavik::ValueKey>(object);
  if (P_Tavik_ValueEnumeration_Check(object))
    return valueOf<Tavik::ValueEnumeration>(object);
  if (P_Tavik_ValueStructure_Check(object))
    return valueOf<Tavik::ValueStructure>(object);
  return nullptr;
}

// Converts nothing: the object must already be a value wrapper, or RuntimeError is set. To accept
// other Python data for a known type, use checkValue.
std::shared_ptr<Tavik::Value> P_TavikWrapper::unwrapValueOrPyErr(PyObject *object) {
  auto value = queryUnwrapValue(object);
  if (!value) {
    PyErr_Format(PyExc_RuntimeError, "type must be a Tavik value, not %s", Py_TYPE(object)->tp_name);
  }
  return value;
}

// Despite the query in its name this sets an error on failure, and it is TypeError where the
// neighbouring functions use RuntimeError. The result has the concrete key class, so callers need
// no further cast.
std::shared_ptr<Tavik::ValueKey> P_TavikWrapper::queryUnwrapKeyOrPyErr(PyObject *object) {
  if (P_Tavik_ValueKey_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueKey>(object);
  }
  PyErr_Format(PyExc_TypeError, "type must be key, not %s", Py_TYPE(object)->tp_name);
  return nullptr;
}

// Tells the two kinds of function apart by dynamic cast. A null pointer fails both casts and so
// becomes None, like a function of some other class.
PyObject *P_TavikWrapper::wrapAttachmentFunction(const std::shared_ptr<Tavik::AttachmentFunction> &function) {
  if (auto getting = std::dynamic_pointer_cast<Tavik::AttachmentGettingFunction>(function)) {
    // getting is a local owner, so moving it avoids an extra reference count change and leaves
    // function untouched.
    return P_Tavik_AttachmentGettingFunction_New(std::move(getting));
  }
  if (auto mutating = std::dynamic_pointer_cast<Tavik::AttachmentMutatingFunction>(function)) {
    return P_Tavik_AttachmentMutatingFunction_New(std::move(mutating));
  }
  Py_RETURN_NONE;
}

namespace {

// The view of one opcode kind: the shared pointer down-cast to the kind's class.
template <class O>
PyObject *wrapOpcodeOfKind(PyObject *(*make)(std::shared_ptr<O>),
                           const std::shared_ptr<Tavik::ValueOpcode> &opcode) {
  // O is deduced from make, so the cast target and the view class cannot disagree. The opcode
  // itself is not checked; the kind tested in wrapOpcode has to vouch for it.
  return make(std::static_pointer_cast<O>(opcode));
}

// Returning the base pointer gives the instances for different kinds one signature, which lets
// queryUnwrapOpcode keep them in a table.
template <class O> std::shared_ptr<Tavik::ValueOpcode> unwrapOpcodeOfKind(PyObject *object) {
  return P_TavikShared_Get<O>(object);
}

} // namespace

// Selects the view class by the opcode's kind. Naming the matching New function is enough, because
// wrapOpcodeOfKind derives the cast from that function's parameter.
PyObject *P_TavikWrapper::wrapOpcode(const std::shared_ptr<Tavik::ValueOpcode> &opcode) {
  using Kind = Tavik::ValueOpcodeType;
  switch (opcode->type()) {
  case Kind::Document_Set: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeDocumentSet_New, opcode);
  case Kind::Document_Update: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeDocumentUpdate_New, opcode);
  case Kind::Set_Union: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeSetUnion_New, opcode);
  case Kind::Set_Subtract: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeSetSubtract_New, opcode);
  case Kind::Map_Union: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeMapUnion_New, opcode);
  case Kind::Map_Subtract: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeMapSubtract_New, opcode);
  case Kind::Map_Update: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeMapUpdate_New, opcode);
  case Kind::XArray_Insert: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeXArrayInsert_New, opcode);
  case Kind::XArray_Update: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeXArrayUpdate_New, opcode);
  case Kind::XArray_Remove: return wrapOpcodeOfKind(P_Tavik_ValueOpcodeXArrayRemove_New, opcode);
  }
  // A kind outside the cases yields None and no error, in contrast to wrapType.
  Py_RETURN_NONE;
}

// An opcode answered with None still takes its place, so positions in the list match those in the
// vector.
PyObject *P_TavikWrapper::wrapListOfOpcode(const std::vector<std::shared_ptr<Tavik::ValueOpcode>> &opcodes) {
  return listOf(opcodes, [](const auto &opcode) { return wrapOpcode(opcode); });
}

// Neither container has an order, so none is lost.
PyObject *P_TavikWrapper::wrapSetOfOpcodeKey(const std::unordered_set<Tavik::ValueOpcodeKey> &keys) {
  return setOf(keys, [](const auto &key) { return P_Tavik_ValueOpcodeKey_New(key); });
}

// Does for opcodes what queryUnwrapValue does for values, driven by a table. Null without a Python
// error means that no kind matched.
std::shared_ptr<Tavik::ValueOpcode> P_TavikWrapper::queryUnwrapOpcode(PyObject *object) {
  // Pairs a class test with the extraction that is valid once the test passes. The rows share
  // their signatures, so a wrong pairing would compile and read the object as the wrong wrapper.
  struct Candidate {
    int (*check)(PyObject *);
    std::shared_ptr<Tavik::ValueOpcode> (*opcode)(PyObject *);
  };
  // Static, so the rows are not set up again on each call. A new opcode kind needs a row here and
  // a case in wrapOpcode.
  static const Candidate candidates[] = {
      {P_Tavik_ValueOpcodeDocumentSet_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeDocumentSet>},
      {P_Tavik_ValueOpcodeDocumentUpdate_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeDocumentUpdate>},
      {P_Tavik_ValueOpcodeSetUnion_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeSetUnion>},
      {P_Tavik_ValueOpcodeSetSubtract_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeSetSubtract>},
      {P_Tavik_ValueOpcodeMapUnion_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeMapUnion>},
      {P_Tavik_ValueOpcodeMapSubtract_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeMapSubtract>},
      {P_Tavik_ValueOpcodeMapUpdate_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeMapUpdate>},
      {P_Tavik_ValueOpcodeXArrayInsert_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeXArrayInsert>},
      {P_Tavik_ValueOpcodeXArrayRemove_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeXArrayRemove>},
      {P_Tavik_ValueOpcodeXArrayUpdate_Check, unwrapOpcodeOfKind<Tavik::ValueOpcodeXArrayUpdate>},
  };
  // The first row whose check passes decides, and later rows are not tried.
  for (const auto &candidate : candidates) {
    if (candidate.check(object)) {
      return candidate.opcode(object);
    }
  }
  return nullptr;
}

// Boxes the bare id in a core value before wrapping, so Python receives the same class that
// wrapValue gives for a CommitId. Blob ids and UUIds are handled alike below.
PyObject *P_TavikWrapper::wrapCommitId(const Tavik::CommitId &id) {
  return P_Tavik_ValueCommitId_New(Tavik::ValueCommitId::make(id));
}

PyObject *P_TavikWrapper::wrapBlobId(const Tavik::BlobId &id) {
  return P_Tavik_ValueBlobId_New(Tavik::ValueBlobId::make(id));
}

PyObject *P_TavikWrapper::wrapUUId(const Tavik::UUId &id) {
  return P_Tavik_ValueUUId_New(Tavik::ValueUUId::make(id));
}

// An empty optional becomes None and is not an error; null is returned only if wrapping a present
// id fails.
PyObject *P_TavikWrapper::wrapOptionalCommitId(const std::optional<Tavik::CommitId> &id) {
  if (!id) {
    Py_RETURN_NONE;
  }
  return wrapCommitId(*id);
}

PyObject *P_TavikWrapper::wrapOptionalUUId(const std::optional<Tavik::UUId> &id) {
  if (!id) {
    Py_RETURN_NONE;
  }
  return wrapUUId(*id);
}

// Keeps the vector's order and repeated ids, in contrast to the set versions below.
PyObject *P_TavikWrapper::wrapVectorOfCommitId(const std::vector<Tavik::CommitId> &ids) {
  return listOf(ids, [](const auto &id) { return wrapCommitId(id); });
}

PyObject *P_TavikWrapper::wrapVectorOfUUId(const std::vector<Tavik::UUId> &ids) {
  return listOf(ids, [](const auto &id) { return wrapUUId(id); });
}

// Each id is wrapped first and then hashed by the Python set, so membership tests from Python go
// through the wrapper's own hash and comparison.
PyObject *P_TavikWrapper::wrapSetOfCommitId(const std::set<Tavik::CommitId> &ids) {
  return setOf(ids, [](const auto &id) { return wrapCommitId(id); });
}

PyObject *P_TavikWrapper::wrapSetOfBlobId(const std::set<Tavik::BlobId> &ids) {
  return setOf(ids, [](const auto &id) { return wrapBlobId(id); });
}

PyObject *P_TavikWrapper::wrapSetOfUUId(const std::set<Tavik::UUId> &ids) {
  return setOf(ids, [](const auto &id) { return wrapUUId(id); });
}

// The reference is not const because the content is moved into the new value. Afterwards the
// caller's blob is in a moved-from state and must not be relied on for its bytes, although nothing
// at the call site shows this.
PyObject *P_TavikWrapper::wrapBlob(Tavik::Blob &blob) {
  return P_Tavik_ValueBlob_New(Tavik::ValueBlob::make(std::move(blob)));
}

// Returns a new reference to the existing True or False object.
PyObject *P_TavikWrapper::wrapBool(bool value) { return PyBool_FromLong(value); }
// unsigned long has at least 32 bits, so no value is cut.
PyObject *P_TavikWrapper::wrapUInt32(uint32_t value) { return PyLong_FromUnsignedLong(value); }
// Widens to unsigned long long, which holds an unsigned long whether that has 32 or 64 bits on the
// platform.
PyObject *P_TavikWrapper::wrapSize_t(unsigned long value) { return PyLong_FromUnsignedLongLong(value); }
PyObject *P_TavikWrapper::wrapInt32(int32_t value) { return PyLong_FromLong(value); }
// Goes through long long because long has only 32 bits on some platforms, such as 64-bit Windows.
PyObject *P_TavikWrapper::wrapInt64(int64_t value) { return PyLong_FromLongLong(value); }
PyObject *P_TavikWrapper::wrapDouble(double value) { return PyFloat_FromDouble(value); }

// Presence decides, not the number: a stored 0 returns the int 0, and only an empty optional
// returns None.
PyObject *P_TavikWrapper::wrapOptionalSize_t(const std::optional<unsigned long> &value) {
  if (!value) {
    Py_RETURN_NONE;
  }
  return wrapSize_t(*value);
}

// The length is passed along, so a text with embedded null characters arrives whole. Bytes that
// are not valid UTF-8 raise UnicodeDecodeError and give null, which listOf and setOf answer by
// dropping the container they were filling.
PyObject *P_TavikWrapper::wrapString(const std::string &text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// A single text that cannot be decoded makes the whole list fail.
PyObject *P_TavikWrapper::wrapVectorOfString(const std::vector<std::string> &texts) {
  return listOf(texts, [](const auto &text) { return wrapString(text); });
}

PyObject *P_TavikWrapper::wrapSetOfString(const std::set<std::string> &texts) {
  return setOf(texts, [](const auto &text) { return wrapString(text); });
}

// native() is a std::string on POSIX systems, so the bytes go in unconverted and the strict UTF-8
// rule of wrapString applies to file names too.
PyObject *P_TavikWrapper::wrapPath(const std::filesystem::path &path) { return wrapString(path.native()); }

// Maps a component type to the one-letter code of Python's struct module, where lower case marks
// signed and upper case unsigned integers. The results are string literals, so the pointer stays
// valid for the whole run and must not be freed.
const char *P_TavikWrapper::viewFormat(Tavik::BlobLayout::DataType dataType) {
  using DataType = Tavik::BlobLayout::DataType;
  switch (dataType) {
  case DataType::UChar: return "B";
  case DataType::UShort: return "H";
  case DataType::UInt: return "I";
  // Q and q stand for 8 bytes, whereas L and l would follow the platform's long, which can have 4
  // or 8.
  case DataType::ULong: return "Q";
  case DataType::Char: return "b";
  case DataType::Short: return "h";
  case DataType::Int: return "i";
  case DataType::Long: return "q";
  // The raw 16-bit pattern: consumers read halves through Float16.
  case DataType::Half: return "H";
  case DataType::Float: return "f";
  case DataType::Double: return "d";
  }
  // Only a value outside the listed enumerators gets here; it is described as signed bytes.
  return "b";
}

PyObject *P_TavikWrapper::wrapValueOrEncode(const std::shared_ptr<Tavik::Value> &value) {
  return P_TavikEncoder::encodeOrWrapValue(value);
}

// With encoded false the result is the wrapper class for the value's type code; with true the
// encoder settles the form.
PyObject *P_TavikWrapper::wrapValueEncoded(const std::shared_ptr<Tavik::Value> &value, bool encoded) {
  return encoded ? wrapValueOrEncode(value) : wrapValue(value);
}

// Converts one Python object to a known type under a fresh context. The typed check functions
// below build on it through checked. tp_richcompare shows the expected use: call it inside a try
// block and let P_TavikError_Raise report what is thrown.
std::shared_ptr<Tavik::Value> P_TavikWrapper::checkValue(PyObject *object,
                                                         const std::shared_ptr<Tavik::Type> &type) {
  P_TavikDecoderContext context("checkValue");
  return P_TavikDecoder::decode(context, object, type);
}

// Decodes a call's arguments against a prototype, beginning at position start in args. With start
// 1 and two parameters it reads items 1 and 2 and returns two values in parameter order. Items
// before start or past the last parameter are not looked at, so noticing surplus arguments is up
// to the caller.
std::vector<std::shared_ptr<Tavik::Value>>
P_TavikWrapper::checkValue(P_TavikDecoderContext &context, PyObject *args, long start,
                           const std::shared_ptr<Tavik::FunctionPrototype> &prototype) {
  std::vector<std::shared_ptr<Tavik::Value>> values;
  values.reserve(prototype->parameters.size());
  long i = start;
  for (const auto &parameter : prototype->parameters) {
    // PySequence_GetItem returns a new reference, so it goes into an owning object and not a bare
    // pointer that a later throw would leak.
    P_TavikSRef item(PySequence_GetItem(args, i++));
    if (!item) {
      // Too few arguments end up here. Python has already set the error, so the exception only has
      // to unwind to the code that reports it.
      throw P_TavikPythonError{};
    }
    // "argument" and the name as two components give the path text of
    // "argument.<name>" without building it; the prototype outlives the context.
    P_TavikDecoderComponent argument(context, "argument");
    // Declared after argument and therefore destroyed before it; both are gone before the next
    // parameter starts.
    P_TavikDecoderComponent name(context, parameter.name.c_str());
    // If decoding throws, the values gathered so far are released with the vector, so callers get
    // a full set or nothing.
    values.push_back(P_TavikDecoder::decode(context, item.get(), parameter.type));
  }
  return values;
}

// Sets the pattern for the scalar checks: decode toward the fixed type instance, cast to the
// matching value class, and return its plain C++ member. No return value is reserved for errors,
// since failure leaves as an exception.
bool P_TavikWrapper::checkBool(PyObject *object) {
  return checked<Tavik::ValueBool>(object, Tavik::TypeBool::Instance())->value;
}
// Decoding toward TypeUInt8, not a C++ conversion from a wider integer, settles whether a number
// is accepted. The other widths work the same way.
uint8_t P_TavikWrapper::checkUInt8(PyObject *object) {
  return checked<Tavik::ValueUInt8>(object, Tavik::TypeUInt8::Instance())->value;
}
uint16_t P_TavikWrapper::checkUInt16(PyObject *object) {
  return checked<Tavik::ValueUInt16>(object, Tavik::TypeUInt16::Instance())->value;
}
uint32_t P_TavikWrapper::checkUInt32(PyObject *object) {
  return checked<Tavik::ValueUInt32>(object, Tavik::TypeUInt32::Instance())->value;
}
uint64_t P_TavikWrapper::checkUInt64(PyObject *object) {
  return checked<Tavik::ValueUInt64>(object, Tavik::TypeUInt64::Instance())->value;
}
int8_t P_TavikWrapper::checkInt8(PyObject *object) {
  return checked<Tavik::ValueInt8>(object, Tavik::TypeInt8::Instance())->value;
}
int16_t P_TavikWrapper::checkInt16(PyObject *object) {
  return checked<Tavik::ValueInt16>(object, Tavik::TypeInt16::Instance())->value;
}
int32_t P_TavikWrapper::checkInt32(PyObject *object) {
  return checked<Tavik::ValueInt32>(object, Tavik::TypeInt32::Instance())->value;
}
int64_t P_TavikWrapper::checkInt64(PyObject *object) {
  return checked<Tavik::ValueInt64>(object, Tavik::TypeInt64::Instance())->value;
}
// Aims at TypeFloat directly and does not go through checkDouble, so turning the input into single
// precision is left to the decoder.
float P_TavikWrapper::checkFloat(PyObject *object) {
  return checked<Tavik::ValueFloat>(object, Tavik::TypeFloat::Instance())->value;
}
double P_TavikWrapper::checkDouble(PyObject *object) {
  return checked<Tavik::ValueDouble>(object, Tavik::TypeDouble::Instance())->value;
}
// Returned by value, because the decoded ValueString may have no owner but the temporary pointer,
// which is gone after this statement.
std::string P_TavikWrapper::checkString(PyObject *object) {
  return checked<Tavik::ValueString>(object, Tavik::TypeString::Instance())->value;
}
Tavik::UUId P_TavikWrapper::checkUUId(PyObject *object) {
  return checked<Tavik::ValueUUId>(object, Tavik::TypeUUId::Instance())->value;
}

// Builds the set type on the spot and decodes against it, so the elements are known to be blob ids
// before they are read.
std::set<Tavik::BlobId> P_TavikWrapper::checkSetOfBlobId(PyObject *object) {
  auto set = checked<Tavik::ValueSet>(object, Tavik::TypeSet::make(Tavik::TypeBlobId::Instance()));
  std::set<Tavik::BlobId> ids;
  for (const auto &element : set->elements()) {
    // The static cast rests on the element type given above. The id is copied, so the result does
    // not depend on the decoded set.
    ids.insert(static_cast<const Tavik::ValueBlobId &>(*element).value);
  }
  return ids;
}

// Follows checkSetOfBlobId step by step. The element type in the decode and the class in the cast
// have to be changed together.
std::set<Tavik::CommitId> P_TavikWrapper::checkSetOfCommitId(PyObject *object) {
  auto set = checked<Tavik::ValueSet>(object, Tavik::TypeSet::make(Tavik::TypeCommitId::Instance()));
  std::set<Tavik::CommitId> ids;
  for (const auto &element : set->elements()) {
    ids.insert(static_cast<const Tavik::ValueCommitId &>(*element).value);
  }
  return ids;
}

// From here on the decoded value itself is returned, as these types have no single plain member to
// hand out. The caller supplies the type, because unlike the scalars there is no one fixed
// instance.
std::shared_ptr<Tavik::ValueVec> P_TavikWrapper::checkVec(PyObject *object,
                                                          const std::shared_ptr<Tavik::TypeVec> &type) {
  return checked<Tavik::ValueVec>(object, type);
}
// Asking for a TypeMat and not a general Type lets the compiler keep out types whose decoded value
// would not be a ValueMat. The same pairing of type and value class holds in the functions below.
std::shared_ptr<Tavik::ValueMat> P_TavikWrapper::checkMat(PyObject *object,
                                                          const std::shared_ptr<Tavik::TypeMat> &type) {
  return checked<Tavik::ValueMat>(object, type);
}
std::shared_ptr<Tavik::ValueTuple> P_TavikWrapper::checkTuple(PyObject *object,
                                                              const std::shared_ptr<Tavik::TypeTuple> &type) {
  return checked<Tavik::ValueTuple>(object, type);
}
// A result shows only that decoding worked; whether the optional is filled must be asked of the
// value.
std::shared_ptr<Tavik::ValueOptional>
P_TavikWrapper::checkOptional(PyObject *object, const std::shared_ptr<Tavik::TypeOptional> &type) {
  return checked<Tavik::ValueOptional>(object, type);
}
std::shared_ptr<Tavik::ValueVector>
P_TavikWrapper::checkVector(PyObject *object, const std::shared_ptr<Tavik::TypeVector> &type) {
  return checked<Tavik::ValueVector>(object, type);
}
// The set stays in core form; checkSetOfBlobId shows how its elements are read.
std::shared_ptr<Tavik::ValueSet> P_TavikWrapper::checkSet(PyObject *object,
                                                          const std::shared_ptr<Tavik::TypeSet> &type) {
  return checked<Tavik::ValueSet>(object, type);
}
std::shared_ptr<Tavik::ValueMap> P_TavikWrapper::checkMap(PyObject *object,
                                                          const std::shared_ptr<Tavik::TypeMap> &type) {
  return checked<Tavik::ValueMap>(object, type);
}
std::shared_ptr<Tavik::ValueVariant>
P_TavikWrapper::checkVariant(PyObject *object, const std::shared_ptr<Tavik::TypeVariant> &type) {
  return checked<Tavik::ValueVariant>(object, type);
}
std::shared_ptr<Tavik::ValueXArray>
P_TavikWrapper::checkXArray(PyObject *object, const std::shared_ptr<Tavik::TypeXArray> &type) {
  return checked<Tavik::ValueXArray>(object, type);
}
std::shared_ptr<Tavik::ValueEnumeration>
P_TavikWrapper::checkEnumeration(PyObject *object, const std::shared_ptr<Tavik::TypeEnumeration> &type) {
  return checked<Tavik::ValueEnumeration>(object, type);
}
std::shared_ptr<Tavik::ValueStructure>
P_TavikWrapper::checkStructure(PyObject *object, const std::shared_ptr<Tavik::TypeStructure> &type) {
  return checked<Tavik::ValueStructure>(object, type);
}
// Takes no type argument because TypeAny has one shared instance, the same one queryUnwrapType
// returns.
std::shared_ptr<Tavik::ValueAny> P_TavikWrapper::checkAny(PyObject *object) {
  return checked<Tavik::ValueAny>(object, Tavik::TypeAny::Instance());
}
