#pragma once

// Crossing the boundary both ways: core objects into the Python object of
// their kind (wrap), Python objects back into the core object they wrap
// (unwrap), Python objects into values of a given type through the typed
// decoder (check), and the encoded results that the `encoded` keyword selects.
//
// Every Python object returned is a new reference, or null with a Python
// error set; arguments are borrowed. Functions that build Python objects from
// core data do not catch core errors: they run inside the caller's boundary
// (P_TavikError_Raise). The query functions set no Python error.

#include "P_TavikDecoderContext.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitId.h"
#include "Tavik_TypeCode.h"
#include "Tavik_UUId.h"

#include <Python.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace Tavik {
class Attachment;
class AttachmentFunction;
class Blob;
class FunctionPrototype;
class KQMLiteral;
class KQMType;
class NameSpace;
class Type;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeMap;
class TypeMat;
class TypeName;
class TypeOptional;
class TypeSet;
class TypeStructure;
class TypeTuple;
class TypeVariant;
class TypeVec;
class TypeVector;
class TypeXArray;
class Value;
class ValueAny;
class ValueEnumeration;
class ValueKey;
class ValueMap;
class ValueMat;
class ValueOptional;
class ValueSet;
class ValueStructure;
class ValueTuple;
class ValueVariant;
class ValueVec;
class ValueVector;
class ValueXArray;
class ValueOpcode;
class ValueOpcodeKey;
} // namespace Tavik

class P_TavikWrapper {
public:
  P_TavikWrapper() = delete;

  // Types. wrapType raises RuntimeError "unhandled Type '<representation>'"
  // for a code outside 0 to 32.
  static PyObject *wrapType(const std::shared_ptr<Tavik::Type> &type);
  static PyObject *wrapTypes(const std::vector<std::shared_ptr<Tavik::Type>> &types);
  static PyObject *wrapTypeConcepts(const std::vector<std::shared_ptr<Tavik::TypeConcept>> &types);
  static PyObject *wrapTypeClubs(const std::vector<std::shared_ptr<Tavik::TypeClub>> &types);
  static PyObject *wrapTypeEnumerations(const std::vector<std::shared_ptr<Tavik::TypeEnumeration>> &types);
  static PyObject *wrapTypeStructures(const std::vector<std::shared_ptr<Tavik::TypeStructure>> &types);
  static PyObject *wrapAttachments(const std::vector<std::shared_ptr<Tavik::Attachment>> &attachments);
  static PyObject *wrapTypeCode(Tavik::TypeCode code);
  static PyObject *wrapTypeName(const Tavik::TypeName &typeName);
  static PyObject *wrapSetOfTypeName(const std::set<Tavik::TypeName> &typeNames);
  static PyObject *wrapNameSpace(const Tavik::NameSpace &nameSpace);
  static PyObject *wrapSetOfNameSpace(const std::set<Tavik::NameSpace> &nameSpaces);
  // The view of a KQM type node or literal by its dynamic class; None for a
  // null pointer or a class without a view.
  static PyObject *wrapKQMType(const std::shared_ptr<Tavik::KQMType> &node);
  static PyObject *wrapKQMLiteral(const std::shared_ptr<Tavik::KQMLiteral> &literal);
  // The core type a type wrapper stands for; null for anything else.
  static std::shared_ptr<Tavik::Type> queryUnwrapType(PyObject *object);
  // RuntimeError "the type must be a Tavik type, not <type name>" when there is none.
  static std::shared_ptr<Tavik::Type> unwrapTypeOrPyErr(PyObject *object);
  // The core type of a method's one argument, keyword "type"; null with the
  // argument error or unwrapTypeOrPyErr's.
  static std::shared_ptr<Tavik::Type> unwrapTypeArgumentOrPyErr(PyObject *args, PyObject *kwargs);

  // Values. wrapValue always gives a wrapper (void: over the void singleton);
  // null without a Python error for a code above 29.
  static PyObject *wrapValue(const std::shared_ptr<Tavik::Value> &value);
  static std::shared_ptr<Tavik::Value> queryUnwrapValue(PyObject *object);
  // RuntimeError "type must be a Tavik value, not <type name>" when there is none.
  static std::shared_ptr<Tavik::Value> unwrapValueOrPyErr(PyObject *object);
  // TypeError "type must be key, not <type name>" for anything but a ValueKey.
  static std::shared_ptr<Tavik::ValueKey> queryUnwrapKeyOrPyErr(PyObject *object);

  // Opcodes. wrapOpcode shares the opcode in the view of its kind (None for a
  // kind outside 0 to 9); queryUnwrapOpcode answers the opcode a view holds,
  // null for anything else.
  static PyObject *wrapOpcode(const std::shared_ptr<Tavik::ValueOpcode> &opcode);
  static PyObject *wrapListOfOpcode(const std::vector<std::shared_ptr<Tavik::ValueOpcode>> &opcodes);
  static PyObject *wrapSetOfOpcodeKey(const std::unordered_set<Tavik::ValueOpcodeKey> &keys);
  static std::shared_ptr<Tavik::ValueOpcode> queryUnwrapOpcode(PyObject *object);

  // An AttachmentGettingFunction or AttachmentMutatingFunction wrapper by the
  // function's class; None for another class or a null pointer.
  static PyObject *wrapAttachmentFunction(const std::shared_ptr<Tavik::AttachmentFunction> &function);

  // Identifiers and blobs.
  static PyObject *wrapCommitId(const Tavik::CommitId &id);
  static PyObject *wrapBlobId(const Tavik::BlobId &id);
  static PyObject *wrapUUId(const Tavik::UUId &id);
  static PyObject *wrapOptionalCommitId(const std::optional<Tavik::CommitId> &id);
  static PyObject *wrapOptionalUUId(const std::optional<Tavik::UUId> &id);
  static PyObject *wrapVectorOfCommitId(const std::vector<Tavik::CommitId> &ids);
  static PyObject *wrapVectorOfUUId(const std::vector<Tavik::UUId> &ids);
  static PyObject *wrapSetOfCommitId(const std::set<Tavik::CommitId> &ids);
  static PyObject *wrapSetOfBlobId(const std::set<Tavik::BlobId> &ids);
  static PyObject *wrapSetOfUUId(const std::set<Tavik::UUId> &ids);
  // Takes the bytes over.
  static PyObject *wrapBlob(Tavik::Blob &blob);

  // Plain results.
  static PyObject *wrapBool(bool value);
  static PyObject *wrapUInt8(uint8_t value) { return wrapUInt32(value); }
  static PyObject *wrapUInt16(uint16_t value) { return wrapUInt32(value); }
  static PyObject *wrapUInt32(uint32_t value);
  static PyObject *wrapUInt64(uint64_t value) { return wrapSize_t(value); }
  static PyObject *wrapSize_t(unsigned long value);
  static PyObject *wrapInt8(int8_t value) { return wrapInt32(value); }
  static PyObject *wrapInt16(int16_t value) { return wrapInt32(value); }
  static PyObject *wrapInt32(int32_t value);
  static PyObject *wrapInt64(int64_t value);
  static PyObject *wrapFloat(float value) { return wrapDouble(static_cast<double>(value)); }
  static PyObject *wrapDouble(double value);
  static PyObject *wrapOptionalSize_t(const std::optional<unsigned long> &value);
  // The whole text as strict UTF-8 (a NUL byte stays).
  static PyObject *wrapString(const std::string &text);
  static PyObject *wrapVectorOfString(const std::vector<std::string> &texts);
  static PyObject *wrapSetOfString(const std::set<std::string> &texts);
  static PyObject *wrapPath(const std::filesystem::path &path);

  // The Python hash of a core hash: h itself, except that -1 (all bits set) becomes 1.
  static Py_hash_t hash(unsigned long h) { return h == ~0UL ? 1 : static_cast<Py_hash_t>(h); }
  static PyObject *phash(unsigned long h) { return PyLong_FromLongLong(hash(h)); }
  // The buffer format letter of a blob data type.
  static const char *viewFormat(Tavik::BlobLayout::DataType dataType);

  // Encoded results.
  static PyObject *wrapValueOrEncode(const std::shared_ptr<Tavik::Value> &value);
  static PyObject *wrapValueEncoded(const std::shared_ptr<Tavik::Value> &value, bool encoded);

  // Checks through the typed decoder, rooted at "checkValue"; they throw the
  // decoder's Tavik::Error when the object does not fit.
  static std::shared_ptr<Tavik::Value> checkValue(PyObject *object, const std::shared_ptr<Tavik::Type> &type);
  // The items start, start + 1, ... of args against the prototype's parameters,
  // each under "argument.<name>". The caller has rooted the context and made
  // sure args holds enough items.
  static std::vector<std::shared_ptr<Tavik::Value>>
  checkValue(P_TavikDecoderContext &context, PyObject *args, long start,
             const std::shared_ptr<Tavik::FunctionPrototype> &prototype);
  static bool checkBool(PyObject *object);
  static uint8_t checkUInt8(PyObject *object);
  static uint16_t checkUInt16(PyObject *object);
  static uint32_t checkUInt32(PyObject *object);
  static uint64_t checkUInt64(PyObject *object);
  static int8_t checkInt8(PyObject *object);
  static int16_t checkInt16(PyObject *object);
  static int32_t checkInt32(PyObject *object);
  static int64_t checkInt64(PyObject *object);
  static float checkFloat(PyObject *object);
  static double checkDouble(PyObject *object);
  static std::string checkString(PyObject *object);
  static Tavik::UUId checkUUId(PyObject *object);
  static std::set<Tavik::BlobId> checkSetOfBlobId(PyObject *object);
  static std::set<Tavik::CommitId> checkSetOfCommitId(PyObject *object);
  static std::shared_ptr<Tavik::ValueVec> checkVec(PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeVec> &type);
  static std::shared_ptr<Tavik::ValueMat> checkMat(PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeMat> &type);
  static std::shared_ptr<Tavik::ValueTuple> checkTuple(PyObject *object,
                                                       const std::shared_ptr<Tavik::TypeTuple> &type);
  static std::shared_ptr<Tavik::ValueOptional>
  checkOptional(PyObject *object, const std::shared_ptr<Tavik::TypeOptional> &type);
  static std::shared_ptr<Tavik::ValueVector> checkVector(PyObject *object,
                                                         const std::shared_ptr<Tavik::TypeVector> &type);
  static std::shared_ptr<Tavik::ValueSet> checkSet(PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeSet> &type);
  static std::shared_ptr<Tavik::ValueMap> checkMap(PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeMap> &type);
  static std::shared_ptr<Tavik::ValueVariant> checkVariant(PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeVariant> &type);
  static std::shared_ptr<Tavik::ValueXArray> checkXArray(PyObject *object,
                                                         const std::shared_ptr<Tavik::TypeXArray> &type);
  static std::shared_ptr<Tavik::ValueEnumeration>
  checkEnumeration(PyObject *object, const std::shared_ptr<Tavik::TypeEnumeration> &type);
  static std::shared_ptr<Tavik::ValueStructure>
  checkStructure(PyObject *object, const std::shared_ptr<Tavik::TypeStructure> &type);
  static std::shared_ptr<Tavik::ValueAny> checkAny(PyObject *object);
};
