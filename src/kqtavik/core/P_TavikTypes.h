#pragma once

// The constructors and instance tests of the wrapper types that the module
// core dispatches to by kind (P_TavikWrapper, P_TavikEncoder, the decoders).
// Each type's own file P_Tavik_<X>.cpp defines its P_Tavik_<X>_Type,
// P_Tavik_<X>_New and P_Tavik_<X>_Check; the types whose file is not yet part
// of the module are defined in P_TavikPendingTypes.cpp.

#include "P_TavikObject.h"

#include <memory>

namespace Tavik {
class Attachment;
class BlobLayout;
class Definitions;
class Error;
class Fuzzer;
class HashCRC32;
class HashMD5;
class HashSHA1;
class HashSHA256;
class HashSHA3;
class Hashing;
class Path;
class PathComponent;
class StreamCodecInstancing;
class StreamReading;
class StreamSizing;
class StreamWriting;
class AttachmentGettingFunction;
class AttachmentMutatingFunction;
class NameSpace;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeEnumerationCase;
class TypeEnumerationDescriptor;
class TypeKey;
class TypeMap;
class TypeMat;
class TypeName;
class TypeOptional;
class TypeSet;
class TypeStructure;
class TypeStructureDescriptor;
class TypeStructureField;
class TypeTuple;
class TypeVariant;
class TypeVec;
class TypeVector;
class TypeXArray;
class ValueAny;
class ValueBlob;
class ValueBlobId;
class ValueBool;
class ValueCommitId;
class ValueDouble;
class ValueEnumeration;
class ValueFloat;
class ValueInt16;
class ValueInt32;
class ValueInt64;
class ValueInt8;
class ValueKey;
class ValueMap;
class ValueMat;
class ValueOptional;
class ValueSet;
class ValueString;
class ValueStructure;
class ValueTuple;
class ValueUInt16;
class ValueUInt32;
class ValueUInt64;
class ValueUInt8;
class ValueUUId;
class ValueVariant;
class ValueVec;
class ValueVector;
class ValueVoid;
class ValueXArray;
class ValueOpcodeKey;
class ValueOpcodeDocumentSet;
class ValueOpcodeDocumentUpdate;
class ValueOpcodeSetUnion;
class ValueOpcodeSetSubtract;
class ValueOpcodeMapUnion;
class ValueOpcodeMapSubtract;
class ValueOpcodeMapUpdate;
class ValueOpcodeXArrayInsert;
class ValueOpcodeXArrayUpdate;
class ValueOpcodeXArrayRemove;
class ValueProgram;
class ValueProcessorTrace;
class ValueProcessorTraceOpcode;
class Logging;
class SQLite;
class Path;
class CommitState;
class CommitMutableState;
class CommitDatabase;
class CommitDatabasing;
} // namespace Tavik

// Shared wrappers: P_Tavik_<X>_New(std::shared_ptr<Core>).
#define P_TAVIK_DECLARE_SHARED(X, Core)                                                                      \
  extern PyTypeObject *P_Tavik_##X##_Type;                                                                   \
  PyObject *P_Tavik_##X##_New(std::shared_ptr<Core> object);                                                 \
  int P_Tavik_##X##_Check(PyObject *object);

// Stateless wrappers: P_Tavik_<X>_New().
#define P_TAVIK_DECLARE_STATELESS(X)                                                                         \
  extern PyTypeObject *P_Tavik_##X##_Type;                                                                   \
  PyObject *P_Tavik_##X##_New();                                                                             \
  int P_Tavik_##X##_Check(PyObject *object);

// Copy wrappers: P_Tavik_<X>_New(const Core &).
#define P_TAVIK_DECLARE_COPY(X, Core)                                                                        \
  extern PyTypeObject *P_Tavik_##X##_Type;                                                                   \
  PyObject *P_Tavik_##X##_New(const Core &value);                                                            \
  int P_Tavik_##X##_Check(PyObject *object);

P_TAVIK_DECLARE_STATELESS(TypeVoid)
P_TAVIK_DECLARE_STATELESS(TypeBool)
P_TAVIK_DECLARE_STATELESS(TypeUInt8)
P_TAVIK_DECLARE_STATELESS(TypeUInt16)
P_TAVIK_DECLARE_STATELESS(TypeUInt32)
P_TAVIK_DECLARE_STATELESS(TypeUInt64)
P_TAVIK_DECLARE_STATELESS(TypeInt8)
P_TAVIK_DECLARE_STATELESS(TypeInt16)
P_TAVIK_DECLARE_STATELESS(TypeInt32)
P_TAVIK_DECLARE_STATELESS(TypeInt64)
P_TAVIK_DECLARE_STATELESS(TypeFloat)
P_TAVIK_DECLARE_STATELESS(TypeDouble)
P_TAVIK_DECLARE_STATELESS(TypeBlobId)
P_TAVIK_DECLARE_STATELESS(TypeCommitId)
P_TAVIK_DECLARE_STATELESS(TypeUUId)
P_TAVIK_DECLARE_STATELESS(TypeString)
P_TAVIK_DECLARE_STATELESS(TypeBlob)
P_TAVIK_DECLARE_STATELESS(TypeAny)
P_TAVIK_DECLARE_STATELESS(TypeAnyConcept)

P_TAVIK_DECLARE_SHARED(TypeVec, Tavik::TypeVec)
P_TAVIK_DECLARE_SHARED(TypeMat, Tavik::TypeMat)
P_TAVIK_DECLARE_SHARED(TypeTuple, Tavik::TypeTuple)
P_TAVIK_DECLARE_SHARED(TypeOptional, Tavik::TypeOptional)
P_TAVIK_DECLARE_SHARED(TypeVector, Tavik::TypeVector)
P_TAVIK_DECLARE_SHARED(TypeSet, Tavik::TypeSet)
P_TAVIK_DECLARE_SHARED(TypeMap, Tavik::TypeMap)
P_TAVIK_DECLARE_SHARED(TypeXArray, Tavik::TypeXArray)
P_TAVIK_DECLARE_SHARED(TypeVariant, Tavik::TypeVariant)
P_TAVIK_DECLARE_SHARED(TypeEnumerationCase, Tavik::TypeEnumerationCase)
P_TAVIK_DECLARE_SHARED(TypeEnumerationDescriptor, Tavik::TypeEnumerationDescriptor)
P_TAVIK_DECLARE_SHARED(TypeEnumeration, Tavik::TypeEnumeration)
P_TAVIK_DECLARE_SHARED(TypeStructureField, Tavik::TypeStructureField)
P_TAVIK_DECLARE_SHARED(TypeStructureDescriptor, Tavik::TypeStructureDescriptor)
P_TAVIK_DECLARE_SHARED(TypeStructure, Tavik::TypeStructure)
P_TAVIK_DECLARE_SHARED(TypeKey, Tavik::TypeKey)
P_TAVIK_DECLARE_SHARED(TypeConcept, Tavik::TypeConcept)
P_TAVIK_DECLARE_SHARED(TypeClub, Tavik::TypeClub)
P_TAVIK_DECLARE_SHARED(Attachment, Tavik::Attachment)
P_TAVIK_DECLARE_COPY(TypeName, Tavik::TypeName)
P_TAVIK_DECLARE_COPY(NameSpace, Tavik::NameSpace)

P_TAVIK_DECLARE_SHARED(ValueVoid, Tavik::ValueVoid)
P_TAVIK_DECLARE_SHARED(ValueBool, Tavik::ValueBool)
P_TAVIK_DECLARE_SHARED(ValueUInt8, Tavik::ValueUInt8)
P_TAVIK_DECLARE_SHARED(ValueUInt16, Tavik::ValueUInt16)
P_TAVIK_DECLARE_SHARED(ValueUInt32, Tavik::ValueUInt32)
P_TAVIK_DECLARE_SHARED(ValueUInt64, Tavik::ValueUInt64)
P_TAVIK_DECLARE_SHARED(ValueInt8, Tavik::ValueInt8)
P_TAVIK_DECLARE_SHARED(ValueInt16, Tavik::ValueInt16)
P_TAVIK_DECLARE_SHARED(ValueInt32, Tavik::ValueInt32)
P_TAVIK_DECLARE_SHARED(ValueInt64, Tavik::ValueInt64)
P_TAVIK_DECLARE_SHARED(ValueFloat, Tavik::ValueFloat)
P_TAVIK_DECLARE_SHARED(ValueDouble, Tavik::ValueDouble)
P_TAVIK_DECLARE_SHARED(ValueBlobId, Tavik::ValueBlobId)
P_TAVIK_DECLARE_SHARED(ValueCommitId, Tavik::ValueCommitId)
P_TAVIK_DECLARE_SHARED(ValueUUId, Tavik::ValueUUId)
P_TAVIK_DECLARE_SHARED(ValueString, Tavik::ValueString)
P_TAVIK_DECLARE_SHARED(ValueBlob, Tavik::ValueBlob)
P_TAVIK_DECLARE_SHARED(ValueVec, Tavik::ValueVec)
P_TAVIK_DECLARE_SHARED(ValueMat, Tavik::ValueMat)
P_TAVIK_DECLARE_SHARED(ValueTuple, Tavik::ValueTuple)
P_TAVIK_DECLARE_SHARED(ValueOptional, Tavik::ValueOptional)
P_TAVIK_DECLARE_SHARED(ValueVector, Tavik::ValueVector)
P_TAVIK_DECLARE_SHARED(ValueSet, Tavik::ValueSet)
P_TAVIK_DECLARE_SHARED(ValueMap, Tavik::ValueMap)
P_TAVIK_DECLARE_SHARED(ValueXArray, Tavik::ValueXArray)
P_TAVIK_DECLARE_SHARED(ValueAny, Tavik::ValueAny)
P_TAVIK_DECLARE_SHARED(ValueVariant, Tavik::ValueVariant)
P_TAVIK_DECLARE_SHARED(ValueEnumeration, Tavik::ValueEnumeration)
P_TAVIK_DECLARE_SHARED(ValueStructure, Tavik::ValueStructure)
P_TAVIK_DECLARE_SHARED(ValueKey, Tavik::ValueKey)

P_TAVIK_DECLARE_SHARED(DefinitionsConst, const Tavik::Definitions)
P_TAVIK_DECLARE_SHARED(StreamCodecInstancing, Tavik::StreamCodecInstancing)
P_TAVIK_DECLARE_SHARED(StreamReading, Tavik::StreamReading)
P_TAVIK_DECLARE_SHARED(StreamWriting, Tavik::StreamWriting)
P_TAVIK_DECLARE_SHARED(StreamSizing, Tavik::StreamSizing)
P_TAVIK_DECLARE_SHARED(Hashing, Tavik::Hashing)
P_TAVIK_DECLARE_SHARED(HashCRC32, Tavik::HashCRC32)
P_TAVIK_DECLARE_SHARED(HashMD5, Tavik::HashMD5)
P_TAVIK_DECLARE_SHARED(HashSHA1, Tavik::HashSHA1)
P_TAVIK_DECLARE_SHARED(HashSHA256, Tavik::HashSHA256)
P_TAVIK_DECLARE_SHARED(HashSHA3, Tavik::HashSHA3)
P_TAVIK_DECLARE_COPY(Error, Tavik::Error)
// A new kqtavik.Error holding a copy of the error, whose __cause__ is the
// Python exception behind it (a new reference is taken; null for None).
PyObject *P_Tavik_Error_NewCaused(const Tavik::Error &value, PyObject *cause);
P_TAVIK_DECLARE_STATELESS(Float16)
P_TAVIK_DECLARE_SHARED(Fuzzer, Tavik::Fuzzer)
P_TAVIK_DECLARE_SHARED(Path, Tavik::Path)
P_TAVIK_DECLARE_SHARED(PathConst, const Tavik::Path)
P_TAVIK_DECLARE_SHARED(PathComponent, Tavik::PathComponent)
P_TAVIK_DECLARE_COPY(BlobLayout, Tavik::BlobLayout)

P_TAVIK_DECLARE_SHARED(AttachmentGettingFunction, Tavik::AttachmentGettingFunction)
P_TAVIK_DECLARE_SHARED(AttachmentMutatingFunction, Tavik::AttachmentMutatingFunction)

P_TAVIK_DECLARE_COPY(ValueOpcodeKey, Tavik::ValueOpcodeKey)
P_TAVIK_DECLARE_SHARED(ValueOpcodeDocumentSet, Tavik::ValueOpcodeDocumentSet)
P_TAVIK_DECLARE_SHARED(ValueOpcodeDocumentUpdate, Tavik::ValueOpcodeDocumentUpdate)
P_TAVIK_DECLARE_SHARED(ValueOpcodeSetUnion, Tavik::ValueOpcodeSetUnion)
P_TAVIK_DECLARE_SHARED(ValueOpcodeSetSubtract, Tavik::ValueOpcodeSetSubtract)
P_TAVIK_DECLARE_SHARED(ValueOpcodeMapUnion, Tavik::ValueOpcodeMapUnion)
P_TAVIK_DECLARE_SHARED(ValueOpcodeMapSubtract, Tavik::ValueOpcodeMapSubtract)
P_TAVIK_DECLARE_SHARED(ValueOpcodeMapUpdate, Tavik::ValueOpcodeMapUpdate)
P_TAVIK_DECLARE_SHARED(ValueOpcodeXArrayInsert, Tavik::ValueOpcodeXArrayInsert)
P_TAVIK_DECLARE_SHARED(ValueOpcodeXArrayUpdate, Tavik::ValueOpcodeXArrayUpdate)
P_TAVIK_DECLARE_SHARED(ValueOpcodeXArrayRemove, Tavik::ValueOpcodeXArrayRemove)
P_TAVIK_DECLARE_SHARED(ValueProgram, const Tavik::ValueProgram)
P_TAVIK_DECLARE_SHARED(ValueProcessorTrace, Tavik::ValueProcessorTrace)
P_TAVIK_DECLARE_SHARED(ValueProcessorTraceOpcode, Tavik::ValueProcessorTraceOpcode)
P_TAVIK_DECLARE_SHARED(Logging, Tavik::Logging)
P_TAVIK_DECLARE_SHARED(CommitState, Tavik::CommitState)
P_TAVIK_DECLARE_SHARED(CommitMutableState, Tavik::CommitMutableState)
// One SQLite connection, shared with the backend that made it.
P_TAVIK_DECLARE_SHARED(SQLite, Tavik::SQLite)
P_TAVIK_DECLARE_SHARED(CommitDatabasing, Tavik::CommitDatabasing)
P_TAVIK_DECLARE_SHARED(CommitDatabase, Tavik::CommitDatabase)

// The generic bodies a type file uses for its _Type, _New and _Check.
// The object behind an "O!"-like argument: true when object is an instance of
// the type; else false with RuntimeError "<name> is not available" (a type not
// registered) or TypeError "argument '<argument>' must be <name>, not <type>".
bool P_TavikType_Argument(PyObject *object, PyTypeObject *type, const char *name, const char *argument);
// The argument parser's converter ("O&") of an unsigned 64-bit argument into
// the unsigned long long at out: an int from 0 to 2^64 - 1 (or an object with
// __index__), anything outside refused with OverflowError naming the number
// given, never wrapped into range.
int P_TavikUInt64_Argument(PyObject *object, void *out);
// The same for an index into a container: what lies outside is refused with
// IndexError naming the number given, as the container refuses an index past
// its end.
int P_TavikIndex_Argument(PyObject *object, void *out);
// The codec of a `stream_codec_instancing` keyword: the binary codec when the
// keyword was left out (object null); else as P_TavikType_Argument, with ok
// false and a Python error set when the object is no StreamCodecInstancing.
std::shared_ptr<Tavik::StreamCodecInstancing>
P_TavikType_CodecArgument(PyObject *object, bool &ok,
                          const std::shared_ptr<Tavik::StreamCodecInstancing> &absent = nullptr);

#define P_TAVIK_DEFINE_SHARED(X, Core)                                                                       \
  PyTypeObject *P_Tavik_##X##_Type = nullptr;                                                                \
  PyObject *P_Tavik_##X##_New(std::shared_ptr<Core> object) {                                                \
    return P_TavikShared_New(P_Tavik_##X##_Type, "kqtavik." #X, std::move(object));                          \
  }                                                                                                          \
  int P_Tavik_##X##_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_##X##_Type, object); }

#define P_TAVIK_DEFINE_STATELESS(X)                                                                          \
  PyTypeObject *P_Tavik_##X##_Type = nullptr;                                                                \
  PyObject *P_Tavik_##X##_New() { return P_TavikStateless_New(P_Tavik_##X##_Type, "kqtavik." #X); }          \
  int P_Tavik_##X##_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_##X##_Type, object); }

#define P_TAVIK_DEFINE_COPY(X, Core)                                                                         \
  PyTypeObject *P_Tavik_##X##_Type = nullptr;                                                                \
  PyObject *P_Tavik_##X##_New(const Core &value) {                                                           \
    return P_TavikCopy_New(P_Tavik_##X##_Type, "kqtavik." #X, value);                                        \
  }                                                                                                          \
  int P_Tavik_##X##_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_##X##_Type, object); }
