/*
 * Declares one registration function per Python type and lists them in a constant table; the
 * table's order, not that of the declarations, is the order of registration. The functions share
 * one signature, so a loop can call them with the module without knowing the single types. A new
 * type needs its declaration here, its entry at the wanted place in the table and a matching array
 * size, now 240. Places named in the comments below count from 0 in the table.
 */
#pragma once

#include <Python.h>

#include <array>

// Every Python type's registrar, in the module's fixed registration order.
// Each answers true when the type was created and added to the module; the
// initialiser prints the pending error of one that failed and goes on.
//
// The full order, as types arrive: TypeVoid .. TypeAnyConcept, Type, Attachment,
// NameSpace, TypeName, Definitions .. DefinitionsExtendInfo, ValueVoid ..
// ValueBlob, BlobView .. BlobPackRegion, ValueVec .. ValueStructure, the
// opcode and program types, CommitEvalAction .. ValueProcessorTraceOpcode,
// Value, Fuzzer, the function types, the path types, the database types,
// the blob records, the commit types, the service types, SharedMemory,
// Semaphore, the stream and codec types, the hashers, the KQM types, Error,
// the loggers, DocumentNode, Html, Float16, BlobGetting, DefinitionsMapper,
// Cancelation, CommitDatabaseServer, Socket.
using P_TavikRegistrar = bool (*)(PyObject *module);

// These are ordinary external functions, and the table takes their addresses, so each needs a
// definition elsewhere in the module, as P_TavikLoggerPrint.cpp gives for its type; otherwise
// linking or loading the module fails. Declarations and table run in the same sequence from here,
// place 0, to DefinitionsConst, place 42.
bool P_Tavik_TypeVoid_AddObject(PyObject *module);
bool P_Tavik_TypeBool_AddObject(PyObject *module);
bool P_Tavik_TypeUInt8_AddObject(PyObject *module);
bool P_Tavik_TypeUInt16_AddObject(PyObject *module);
bool P_Tavik_TypeUInt32_AddObject(PyObject *module);
bool P_Tavik_TypeUInt64_AddObject(PyObject *module);
bool P_Tavik_TypeInt8_AddObject(PyObject *module);
bool P_Tavik_TypeInt16_AddObject(PyObject *module);
bool P_Tavik_TypeInt32_AddObject(PyObject *module);
bool P_Tavik_TypeInt64_AddObject(PyObject *module);
bool P_Tavik_TypeFloat_AddObject(PyObject *module);
bool P_Tavik_TypeDouble_AddObject(PyObject *module);
bool P_Tavik_TypeBlobId_AddObject(PyObject *module);
bool P_Tavik_TypeCommitId_AddObject(PyObject *module);
bool P_Tavik_TypeUUId_AddObject(PyObject *module);
bool P_Tavik_TypeString_AddObject(PyObject *module);
bool P_Tavik_TypeBlob_AddObject(PyObject *module);
bool P_Tavik_TypeVec_AddObject(PyObject *module);
bool P_Tavik_TypeMat_AddObject(PyObject *module);
bool P_Tavik_TypeTuple_AddObject(PyObject *module);
bool P_Tavik_TypeOptional_AddObject(PyObject *module);
bool P_Tavik_TypeVector_AddObject(PyObject *module);
bool P_Tavik_TypeSet_AddObject(PyObject *module);
bool P_Tavik_TypeMap_AddObject(PyObject *module);
bool P_Tavik_TypeXArray_AddObject(PyObject *module);
bool P_Tavik_TypeAny_AddObject(PyObject *module);
// This name has no underscore after P_Tavik, unlike its neighbours. The declaration, the table
// entry and the definition must share the exact spelling, because the linker matches them by name.
bool P_TavikTypeVariant_AddObject(PyObject *module);
// The case and descriptor types stand before TypeEnumeration in the table (27 and 28, then 29),
// and the field and descriptor types before TypeStructure (30 and 31, then 32).
bool P_Tavik_TypeEnumerationCase_AddObject(PyObject *module);
bool P_Tavik_TypeEnumerationDescriptor_AddObject(PyObject *module);
bool P_Tavik_TypeEnumeration_AddObject(PyObject *module);
bool P_Tavik_TypeStructureField_AddObject(PyObject *module);
bool P_Tavik_TypeStructureDescriptor_AddObject(PyObject *module);
bool P_Tavik_TypeStructure_AddObject(PyObject *module);
bool P_Tavik_TypeKey_AddObject(PyObject *module);
bool P_Tavik_TypeConcept_AddObject(PyObject *module);
bool P_Tavik_TypeClub_AddObject(PyObject *module);
bool P_Tavik_TypeAnyConcept_AddObject(PyObject *module);
// Closes the leading run of Type entries at place 37, after the specific types have been
// registered.
bool P_Tavik_Type_AddObject(PyObject *module);
// A type global is null until its registrar has run, and the shared constructors then raise
// RuntimeError "... is not available". A registrar that wraps a value while it runs can therefore
// use only types placed earlier in the table.
bool P_Tavik_Attachment_AddObject(PyObject *module);
bool P_Tavik_NameSpace_AddObject(PyObject *module);
bool P_Tavik_TypeName_AddObject(PyObject *module);
bool P_Tavik_Definitions_AddObject(PyObject *module);
bool P_Tavik_DefinitionsConst_AddObject(PyObject *module);
// The table has these two the other way round: DefinitionsInspector at 43, then
// DefinitionsCollector at 44.
bool P_Tavik_DefinitionsCollector_AddObject(PyObject *module);
bool P_Tavik_DefinitionsInspector_AddObject(PyObject *module);
bool P_Tavik_DefinitionsExtendInfo_AddObject(PyObject *module);
// From here to ValueBlob the table repeats the sequence of TypeVoid to TypeBlob, 46 places later:
// TypeBool is at 1 and ValueBool at 47, TypeBlob at 16 and ValueBlob at 62. A scalar added to one
// run needs its counterpart at the same offset to keep this.
bool P_Tavik_ValueVoid_AddObject(PyObject *module);
bool P_Tavik_ValueBool_AddObject(PyObject *module);
bool P_Tavik_ValueUInt8_AddObject(PyObject *module);
bool P_Tavik_ValueUInt16_AddObject(PyObject *module);
bool P_Tavik_ValueUInt32_AddObject(PyObject *module);
bool P_Tavik_ValueUInt64_AddObject(PyObject *module);
bool P_Tavik_ValueInt8_AddObject(PyObject *module);
bool P_Tavik_ValueInt16_AddObject(PyObject *module);
bool P_Tavik_ValueInt32_AddObject(PyObject *module);
bool P_Tavik_ValueInt64_AddObject(PyObject *module);
bool P_Tavik_ValueFloat_AddObject(PyObject *module);
bool P_Tavik_ValueDouble_AddObject(PyObject *module);
// The counterpart of TypeBlobId is named without "Value", unlike the entries around it, so a
// search for ValueBlobId finds nothing here.
bool P_Tavik_BlobId_AddObject(PyObject *module);
bool P_Tavik_ValueCommitId_AddObject(PyObject *module);
bool P_Tavik_ValueUUId_AddObject(PyObject *module);
bool P_Tavik_ValueString_AddObject(PyObject *module);
bool P_Tavik_ValueBlob_AddObject(PyObject *module);
// Seven blob types, places 63 to 69, stand between ValueBlob and ValueVec. They end the fixed
// offset of 46 between the two runs: TypeVec is at 17, but ValueVec is at 70.
bool P_Tavik_BlobView_AddObject(PyObject *module);
bool P_Tavik_BlobEncoderLayout_AddObject(PyObject *module);
bool P_Tavik_BlobEncoder_AddObject(PyObject *module);
bool P_Tavik_BlobArray_AddObject(PyObject *module);
bool P_Tavik_BlobPackDescriptor_AddObject(PyObject *module);
bool P_Tavik_BlobPack_AddObject(PyObject *module);
bool P_Tavik_BlobPackItem_AddObject(PyObject *module);
bool P_Tavik_ValueVec_AddObject(PyObject *module);
bool P_Tavik_ValueMat_AddObject(PyObject *module);
bool P_Tavik_ValueTuple_AddObject(PyObject *module);
// Iterators are types of their own, registered right after their container: the tuple's at 73, the
// vector's at 76 and the set's at 78. If only an iterator's registration fails, the container type
// still exists, but creating the iterator raises RuntimeError.
bool P_Tavik_ValueTupleIter_AddObject(PyObject *module);
bool P_Tavik_ValueOptional_AddObject(PyObject *module);
bool P_Tavik_ValueVector_AddObject(PyObject *module);
bool P_Tavik_ValueVectorIter_AddObject(PyObject *module);
bool P_Tavik_ValueSet_AddObject(PyObject *module);
bool P_Tavik_ValueSetIter_AddObject(PyObject *module);
bool P_Tavik_ValueMap_AddObject(PyObject *module);
// The map has three iterator types. The table registers them as keys, values, items (80, 81, 82),
// while the declarations put items before values.
bool P_Tavik_ValueMapKeysIter_AddObject(PyObject *module);
bool P_Tavik_ValueMapItemsIter_AddObject(PyObject *module);
bool P_Tavik_ValueMapValuesIter_AddObject(PyObject *module);
bool P_Tavik_ValueXArray_AddObject(PyObject *module);
bool P_Tavik_ValueAny_AddObject(PyObject *module);
bool P_Tavik_ValueVariant_AddObject(PyObject *module);
bool P_Tavik_ValueKey_AddObject(PyObject *module);
// KeyNamer and KeyHelper sit between ValueKey and ValueEnumeration in the table too, at 87 and 88.
bool P_Tavik_KeyNamer_AddObject(PyObject *module);
bool P_Tavik_KeyHelper_AddObject(PyObject *module);
bool P_Tavik_ValueEnumeration_AddObject(PyObject *module);
bool P_Tavik_ValueStructure_AddObject(PyObject *module);
// ValueProgram and ValueOpcode, at 91 and 92, come before the eleven specific opcode types, which
// fill places 93 to 103 in the order declared here.
bool P_Tavik_ValueProgram_AddObject(PyObject *module);
bool P_Tavik_ValueOpcode_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeKey_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeDocumentSet_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeDocumentUpdate_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeMapSubtract_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeMapUnion_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeMapUpdate_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeSetSubtract_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeSetUnion_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeXArrayInsert_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeXArrayRemove_AddObject(PyObject *module);
bool P_Tavik_ValueOpcodeXArrayUpdate_AddObject(PyObject *module);
// These six entries, places 104 to 109, are registered well before CommitState at 133, so the
// shared "Commit" prefix does not mean that the types are neighbours in the table.
bool P_Tavik_CommitEvalAction_AddObject(PyObject *module);
bool P_Tavik_CommitStateTracing_AddObject(PyObject *module);
bool P_Tavik_CommitStateTraceProgram_AddObject(PyObject *module);
bool P_Tavik_CommitStateTrace_AddObject(PyObject *module);
bool P_Tavik_ValueProcessorTrace_AddObject(PyObject *module);
bool P_Tavik_ValueProcessorTraceOpcode_AddObject(PyObject *module);
// Comes after the specific value types, at 110, as Type does after its own run. P_TavikType_Add
// passes no base types, so a subtype relation between Value and those types could come only from a
// type's own slots, not from the order here.
bool P_Tavik_Value_AddObject(PyObject *module);
bool P_Tavik_Fuzzer_AddObject(PyObject *module);
// From here to the service types the two orders differ widely, so read a place from the table. It
// registers FunctionPrototype first, at 112, then Function, FunctionPool and FunctionPoolFunctions
// at 113 to 115.
bool P_Tavik_Function_AddObject(PyObject *module);
// The type that functionPoolNew of the host table instantiates. If its registration fails, the
// import can still go on, and a host learns of it only from the RuntimeError on its first wrapped
// pool.
bool P_Tavik_FunctionPool_AddObject(PyObject *module);
bool P_Tavik_FunctionPoolFunctions_AddObject(PyObject *module);
bool P_Tavik_FunctionPrototype_AddObject(PyObject *module);
// The four attachment function types are not next to FunctionPool in the table: they follow the
// commit database types at 141 to 144, with AttachmentMutatingFunction ahead of
// AttachmentGettingFunction.
bool P_Tavik_AttachmentGettingFunction_AddObject(PyObject *module);
bool P_Tavik_AttachmentMutatingFunction_AddObject(PyObject *module);
bool P_Tavik_AttachmentFunctionPool_AddObject(PyObject *module);
bool P_Tavik_AttachmentFunctionPoolFunctions_AddObject(PyObject *module);
// The table puts PathComponent, PathElementInfo and PathEntryKeyInfo (116 to 118) before Path and
// PathConst (119 and 120).
bool P_Tavik_Path_AddObject(PyObject *module);
bool P_Tavik_PathConst_AddObject(PyObject *module);
bool P_Tavik_PathComponent_AddObject(PyObject *module);
bool P_Tavik_PathElementInfo_AddObject(PyObject *module);
bool P_Tavik_PathEntryKeyInfo_AddObject(PyObject *module);
// In the table this group starts with SQLite and Databasing, at 121 and 122, followed by Database,
// DatabaseRemote and DatabaseSQLite at 123 to 125.
bool P_Tavik_Database_AddObject(PyObject *module);
bool P_Tavik_Databasing_AddObject(PyObject *module);
bool P_Tavik_DatabaseSQLite_AddObject(PyObject *module);
bool P_Tavik_DatabaseRemote_AddObject(PyObject *module);
// A type distinct from DatabaseSQLite and CommitDatabaseSQLite; the three stand at 121, 125 and
// 139.
bool P_Tavik_SQLite_AddObject(PyObject *module);
// These four follow Commit in the table, at 137 to 140, rather than the plain database types.
bool P_Tavik_CommitDatabasing_AddObject(PyObject *module);
bool P_Tavik_CommitDatabase_AddObject(PyObject *module);
bool P_Tavik_CommitDatabaseSQLite_AddObject(PyObject *module);
bool P_Tavik_CommitDatabaseRemote_AddObject(PyObject *module);
// The five blob records come straight after the database types in the table, at 126 to 130.
bool P_Tavik_BlobInfo_AddObject(PyObject *module);
bool P_Tavik_BlobData_AddObject(PyObject *module);
bool P_Tavik_BlobLayout_AddObject(PyObject *module);
bool P_Tavik_BlobStream_AddObject(PyObject *module);
bool P_Tavik_BlobStatistics_AddObject(PyObject *module);
// AttachmentGetting to Commit keep their declared sequence in the table, at 131 to 136;
// CommitSyncData and CommitData, declared next, come much later, at 150 and 151.
bool P_Tavik_AttachmentGetting_AddObject(PyObject *module);
bool P_Tavik_AttachmentMutating_AddObject(PyObject *module);
bool P_Tavik_CommitState_AddObject(PyObject *module);
bool P_Tavik_CommitMutableState_AddObject(PyObject *module);
bool P_Tavik_CommitHeader_AddObject(PyObject *module);
bool P_Tavik_Commit_AddObject(PyObject *module);
bool P_Tavik_CommitSyncData_AddObject(PyObject *module);
bool P_Tavik_CommitData_AddObject(PyObject *module);
// The synchronizer and its two info types hold places 147 to 149, after the store types and before
// CommitSyncData.
bool P_Tavik_CommitSynchronizer_AddObject(PyObject *module);
bool P_Tavik_CommitSynchronizerInfo_AddObject(PyObject *module);
bool P_Tavik_CommitSynchronizerInfoTransmit_AddObject(PyObject *module);
// The table reverses this pair: CommitStore at 145, then CommitStoreNotifying at 146.
bool P_Tavik_CommitStoreNotifying_AddObject(PyObject *module);
bool P_Tavik_CommitStore_AddObject(PyObject *module);
bool P_Tavik_CommitNode_AddObject(PyObject *module);
bool P_Tavik_CommitNodeGrid_AddObject(PyObject *module);
bool P_Tavik_CommitNodeGridBuilder_AddObject(PyObject *module);
// The eleven service types fill places 155 to 165, but ServiceRemote itself is fifth among them,
// at 159, after the pool types and their single-function types.
bool P_Tavik_ServiceRemote_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteFunctionPools_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteAttachmentFunctionPools_AddObject(PyObject *module);
// Names here differ by a single "s": FunctionPoolFunction and FunctionPoolFunctions are two types
// with two registrars. As the signatures are equal, a wrong or repeated entry in the table still
// compiles and leaves one type unregistered, so compare the endings when editing.
bool P_Tavik_ServiceRemoteFunctionPoolFunctions_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteFunctionPool_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteAttachmentFunctionPool_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteFunctionPoolFunction_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteFunction_AddObject(PyObject *module);
bool P_Tavik_ServiceRemoteAttachmentFunction_AddObject(PyObject *module);
// Declarations and table agree again from here, place 166, to StreamWriterSharedMemory, place 188.
bool P_Tavik_SharedMemory_AddObject(PyObject *module);
bool P_Tavik_Semaphore_AddObject(PyObject *module);
// P_TavikType_CodecArgument tests explicit codec arguments against this type. If its registration
// fails, passing a codec raises RuntimeError, while leaving the argument out still yields the
// default codec, because that path needs no type object.
bool P_Tavik_StreamCodecInstancing_AddObject(PyObject *module);
bool P_Tavik_Codec_AddObject(PyObject *module);
bool P_Tavik_StreamDecoding_AddObject(PyObject *module);
bool P_Tavik_StreamEncoding_AddObject(PyObject *module);
bool P_Tavik_StreamReading_AddObject(PyObject *module);
bool P_Tavik_StreamWriting_AddObject(PyObject *module);
bool P_Tavik_StreamSizing_AddObject(PyObject *module);
bool P_Tavik_StreamRawReading_AddObject(PyObject *module);
bool P_Tavik_StreamRawWriting_AddObject(PyObject *module);
bool P_Tavik_StreamRawReader_AddObject(PyObject *module);
bool P_Tavik_StreamRawWriter_AddObject(PyObject *module);
bool P_Tavik_StreamBinaryReader_AddObject(PyObject *module);
bool P_Tavik_StreamBinaryWriter_AddObject(PyObject *module);
bool P_Tavik_StreamTokenBinaryReader_AddObject(PyObject *module);
bool P_Tavik_StreamTokenBinaryWriter_AddObject(PyObject *module);
bool P_Tavik_StreamReaderBlob_AddObject(PyObject *module);
bool P_Tavik_StreamWriterBlob_AddObject(PyObject *module);
bool P_Tavik_StreamReaderFile_AddObject(PyObject *module);
bool P_Tavik_StreamWriterFile_AddObject(PyObject *module);
bool P_Tavik_StreamReaderSharedMemory_AddObject(PyObject *module);
bool P_Tavik_StreamWriterSharedMemory_AddObject(PyObject *module);
bool P_Tavik_HashCRC32_AddObject(PyObject *module);
bool P_Tavik_HashMD5_AddObject(PyObject *module);
bool P_Tavik_HashSHA1_AddObject(PyObject *module);
bool P_Tavik_HashSHA256_AddObject(PyObject *module);
bool P_Tavik_HashSHA3_AddObject(PyObject *module);
// Declared last of the hash group but registered first, at 189; the five specific hash types
// follow at 190 to 194.
bool P_Tavik_Hashing_AddObject(PyObject *module);
// The two builder types and the two parse types open this group here but close it in the table, at
// 222 to 225, after the literal types. The table opens it with KQMDefinitions at 195.
bool P_Tavik_KQMBuilder_AddObject(PyObject *module);
bool P_Tavik_KQMBuilderPart_AddObject(PyObject *module);
bool P_Tavik_KQMParseReport_AddObject(PyObject *module);
bool P_Tavik_KQMParseError_AddObject(PyObject *module);
bool P_Tavik_KQMDefinitions_AddObject(PyObject *module);
bool P_Tavik_KQMDefinitionsInspector_AddObject(PyObject *module);
bool P_Tavik_KQMConcept_AddObject(PyObject *module);
bool P_Tavik_KQMClub_AddObject(PyObject *module);
bool P_Tavik_KQMEnumeration_AddObject(PyObject *module);
bool P_Tavik_KQMEnumerationCase_AddObject(PyObject *module);
bool P_Tavik_KQMStructure_AddObject(PyObject *module);
bool P_Tavik_KQMStructureField_AddObject(PyObject *module);
bool P_Tavik_KQMAttachment_AddObject(PyObject *module);
// In the table, KQMFunctionPrototype (215) precedes the function types, and each function type
// precedes its pool: KQMFunction 216 and KQMFunctionPool 217, then KQMAttachmentFunction 218 and
// KQMAttachmentFunctionPool 219.
bool P_Tavik_KQMFunctionPool_AddObject(PyObject *module);
bool P_Tavik_KQMFunction_AddObject(PyObject *module);
bool P_Tavik_KQMAttachmentFunctionPool_AddObject(PyObject *module);
bool P_Tavik_KQMAttachmentFunction_AddObject(PyObject *module);
bool P_Tavik_KQMFunctionPrototype_AddObject(PyObject *module);
bool P_Tavik_KQMLiteralList_AddObject(PyObject *module);
bool P_Tavik_KQMLiteralValue_AddObject(PyObject *module);
// The type entries are declared alphabetically, but the table has its own sequence: Key, Vec, Mat,
// Tuple, Optional, Vector, Set, Map, Variant, XArray and Reference, at 204 to 214. They come
// before the function prototype.
bool P_Tavik_KQMTypeKey_AddObject(PyObject *module);
bool P_Tavik_KQMTypeMap_AddObject(PyObject *module);
bool P_Tavik_KQMTypeMat_AddObject(PyObject *module);
bool P_Tavik_KQMTypeOptional_AddObject(PyObject *module);
bool P_Tavik_KQMTypeReference_AddObject(PyObject *module);
bool P_Tavik_KQMTypeSet_AddObject(PyObject *module);
bool P_Tavik_KQMTypeTuple_AddObject(PyObject *module);
bool P_Tavik_KQMTypeVariant_AddObject(PyObject *module);
bool P_Tavik_KQMTypeVec_AddObject(PyObject *module);
bool P_Tavik_KQMTypeVector_AddObject(PyObject *module);
bool P_Tavik_KQMTypeXArray_AddObject(PyObject *module);
// From here, place 226, to the end both orders agree. As the initialiser prints the pending error
// of a failed registrar, a registrar that answers false must leave a Python error set, and one
// that answers true must leave none.
bool P_Tavik_Error_AddObject(PyObject *module);
// The logger types below hand out this type from their logging() method. Should its registration
// fail, the loggers can still be constructed, but logging() raises RuntimeError.
bool P_Tavik_Logging_AddObject(PyObject *module);
bool P_Tavik_LoggerConsole_AddObject(PyObject *module);
bool P_Tavik_LoggerNull_AddObject(PyObject *module);
bool P_Tavik_LoggerReport_AddObject(PyObject *module);
// Defined by the P_TAVIK_LOGGER_TYPE call in P_TavikLoggerPrint.cpp, which takes this name as an
// argument. A rename has to change that call, this declaration and the table entry together.
bool P_TavikLoggerPrint_AddObject(PyObject *module);
bool P_Tavik_DocumentNode_AddObject(PyObject *module);
bool P_Tavik_Html_AddObject(PyObject *module);
bool P_Tavik_Float16_AddObject(PyObject *module);
bool P_Tavik_BlobGetting_AddObject(PyObject *module);
bool P_Tavik_DefinitionsMapper_AddObject(PyObject *module);
bool P_Tavik_Cancelation_AddObject(PyObject *module);
bool P_Tavik_CommitDatabaseServer_AddObject(PyObject *module);
// The last place, 239. To append a type, declare it here, add its entry after this one and raise
// the array size to 241. A size raised without an entry compiles and leaves a null pointer at the
// end, which must not be called; an entry added without raising the size is refused by the
// compiler.
bool P_Tavik_Socket_AddObject(PyObject *module);

// clang-format off
inline constexpr std::array<P_TavikRegistrar, 240> P_TavikRegistrars = {
    P_Tavik_TypeVoid_AddObject,
    P_Tavik_TypeBool_AddObject,
    P_Tavik_TypeUInt8_AddObject,
    P_Tavik_TypeUInt16_AddObject,
    P_Tavik_TypeUInt32_AddObject,
    P_Tavik_TypeUInt64_AddObject,
    P_Tavik_TypeInt8_AddObject,
    P_Tavik_TypeInt16_AddObject,
    P_Tavik_TypeInt32_AddObject,
    P_Tavik_TypeInt64_AddObject,
    P_Tavik_TypeFloat_AddObject,
    P_Tavik_TypeDouble_AddObject,
    P_Tavik_TypeBlobId_AddObject,
    P_Tavik_TypeCommitId_AddObject,
    P_Tavik_TypeUUId_AddObject,
    P_Tavik_TypeString_AddObject,
    P_Tavik_TypeBlob_AddObject,
    P_Tavik_TypeVec_AddObject,
    P_Tavik_TypeMat_AddObject,
    P_Tavik_TypeTuple_AddObject,
    P_Tavik_TypeOptional_AddObject,
    P_Tavik_TypeVector_AddObject,
    P_Tavik_TypeSet_AddObject,
    P_Tavik_TypeMap_AddObject,
    P_Tavik_TypeXArray_AddObject,
    P_Tavik_TypeAny_AddObject,
    P_TavikTypeVariant_AddObject,
    P_Tavik_TypeEnumerationCase_AddObject,
    P_Tavik_TypeEnumerationDescriptor_AddObject,
    P_Tavik_TypeEnumeration_AddObject,
    P_Tavik_TypeStructureField_AddObject,
    P_Tavik_TypeStructureDescriptor_AddObject,
    P_Tavik_TypeStructure_AddObject,
    P_Tavik_TypeKey_AddObject,
    P_Tavik_TypeConcept_AddObject,
    P_Tavik_TypeClub_AddObject,
    P_Tavik_TypeAnyConcept_AddObject,
    P_Tavik_Type_AddObject,
    P_Tavik_Attachment_AddObject,
    P_Tavik_NameSpace_AddObject,
    P_Tavik_TypeName_AddObject,
    P_Tavik_Definitions_AddObject,
    P_Tavik_DefinitionsConst_AddObject,
    P_Tavik_DefinitionsInspector_AddObject,
    P_Tavik_DefinitionsCollector_AddObject,
    P_Tavik_DefinitionsExtendInfo_AddObject,
    P_Tavik_ValueVoid_AddObject,
    P_Tavik_ValueBool_AddObject,
    P_Tavik_ValueUInt8_AddObject,
    P_Tavik_ValueUInt16_AddObject,
    P_Tavik_ValueUInt32_AddObject,
    P_Tavik_ValueUInt64_AddObject,
    P_Tavik_ValueInt8_AddObject,
    P_Tavik_ValueInt16_AddObject,
    P_Tavik_ValueInt32_AddObject,
    P_Tavik_ValueInt64_AddObject,
    P_Tavik_ValueFloat_AddObject,
    P_Tavik_ValueDouble_AddObject,
    P_Tavik_BlobId_AddObject,
    P_Tavik_ValueCommitId_AddObject,
    P_Tavik_ValueUUId_AddObject,
    P_Tavik_ValueString_AddObject,
    P_Tavik_ValueBlob_AddObject,
    P_Tavik_BlobView_AddObject,
    P_Tavik_BlobEncoderLayout_AddObject,
    P_Tavik_BlobEncoder_AddObject,
    P_Tavik_BlobArray_AddObject,
    P_Tavik_BlobPackDescriptor_AddObject,
    P_Tavik_BlobPack_AddObject,
    P_Tavik_BlobPackItem_AddObject,
    P_Tavik_ValueVec_AddObject,
    P_Tavik_ValueMat_AddObject,
    P_Tavik_ValueTuple_AddObject,
    P_Tavik_ValueTupleIter_AddObject,
    P_Tavik_ValueOptional_AddObject,
    P_Tavik_ValueVector_AddObject,
    P_Tavik_ValueVectorIter_AddObject,
    P_Tavik_ValueSet_AddObject,
    P_Tavik_ValueSetIter_AddObject,
    P_Tavik_ValueMap_AddObject,
    P_Tavik_ValueMapKeysIter_AddObject,
    P_Tavik_ValueMapValuesIter_AddObject,
    P_Tavik_ValueMapItemsIter_AddObject,
    P_Tavik_ValueXArray_AddObject,
    P_Tavik_ValueAny_AddObject,
    P_Tavik_ValueVariant_AddObject,
    P_Tavik_ValueKey_AddObject,
    P_Tavik_KeyNamer_AddObject,
    P_Tavik_KeyHelper_AddObject,
    P_Tavik_ValueEnumeration_AddObject,
    P_Tavik_ValueStructure_AddObject,
    P_Tavik_ValueProgram_AddObject,
    P_Tavik_ValueOpcode_AddObject,
    P_Tavik_ValueOpcodeKey_AddObject,
    P_Tavik_ValueOpcodeDocumentSet_AddObject,
    P_Tavik_ValueOpcodeDocumentUpdate_AddObject,
    P_Tavik_ValueOpcodeMapSubtract_AddObject,
    P_Tavik_ValueOpcodeMapUnion_AddObject,
    P_Tavik_ValueOpcodeMapUpdate_AddObject,
    P_Tavik_ValueOpcodeSetSubtract_AddObject,
    P_Tavik_ValueOpcodeSetUnion_AddObject,
    P_Tavik_ValueOpcodeXArrayInsert_AddObject,
    P_Tavik_ValueOpcodeXArrayRemove_AddObject,
    P_Tavik_ValueOpcodeXArrayUpdate_AddObject,
    P_Tavik_CommitEvalAction_AddObject,
    P_Tavik_CommitStateTracing_AddObject,
    P_Tavik_CommitStateTraceProgram_AddObject,
    P_Tavik_CommitStateTrace_AddObject,
    P_Tavik_ValueProcessorTrace_AddObject,
    P_Tavik_ValueProcessorTraceOpcode_AddObject,
    P_Tavik_Value_AddObject,
    P_Tavik_Fuzzer_AddObject,
    P_Tavik_FunctionPrototype_AddObject,
    P_Tavik_Function_AddObject,
    P_Tavik_FunctionPool_AddObject,
    P_Tavik_FunctionPoolFunctions_AddObject,
    P_Tavik_PathComponent_AddObject,
    P_Tavik_PathElementInfo_AddObject,
    P_Tavik_PathEntryKeyInfo_AddObject,
    P_Tavik_Path_AddObject,
    P_Tavik_PathConst_AddObject,
    P_Tavik_SQLite_AddObject,
    P_Tavik_Databasing_AddObject,
    P_Tavik_Database_AddObject,
    P_Tavik_DatabaseRemote_AddObject,
    P_Tavik_DatabaseSQLite_AddObject,
    P_Tavik_BlobInfo_AddObject,
    P_Tavik_BlobData_AddObject,
    P_Tavik_BlobLayout_AddObject,
    P_Tavik_BlobStream_AddObject,
    P_Tavik_BlobStatistics_AddObject,
    P_Tavik_AttachmentGetting_AddObject,
    P_Tavik_AttachmentMutating_AddObject,
    P_Tavik_CommitState_AddObject,
    P_Tavik_CommitMutableState_AddObject,
    P_Tavik_CommitHeader_AddObject,
    P_Tavik_Commit_AddObject,
    P_Tavik_CommitDatabasing_AddObject,
    P_Tavik_CommitDatabase_AddObject,
    P_Tavik_CommitDatabaseSQLite_AddObject,
    P_Tavik_CommitDatabaseRemote_AddObject,
    P_Tavik_AttachmentMutatingFunction_AddObject,
    P_Tavik_AttachmentGettingFunction_AddObject,
    P_Tavik_AttachmentFunctionPool_AddObject,
    P_Tavik_AttachmentFunctionPoolFunctions_AddObject,
    P_Tavik_CommitStore_AddObject,
    P_Tavik_CommitStoreNotifying_AddObject,
    P_Tavik_CommitSynchronizer_AddObject,
    P_Tavik_CommitSynchronizerInfo_AddObject,
    P_Tavik_CommitSynchronizerInfoTransmit_AddObject,
    P_Tavik_CommitSyncData_AddObject,
    P_Tavik_CommitData_AddObject,
    P_Tavik_CommitNode_AddObject,
    P_Tavik_CommitNodeGrid_AddObject,
    P_Tavik_CommitNodeGridBuilder_AddObject,
    P_Tavik_ServiceRemoteFunctionPool_AddObject,
    P_Tavik_ServiceRemoteFunctionPoolFunction_AddObject,
    P_Tavik_ServiceRemoteAttachmentFunctionPool_AddObject,
    P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction_AddObject,
    P_Tavik_ServiceRemote_AddObject,
    P_Tavik_ServiceRemoteFunction_AddObject,
    P_Tavik_ServiceRemoteFunctionPoolFunctions_AddObject,
    P_Tavik_ServiceRemoteFunctionPools_AddObject,
    P_Tavik_ServiceRemoteAttachmentFunction_AddObject,
    P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_AddObject,
    P_Tavik_ServiceRemoteAttachmentFunctionPools_AddObject,
    P_Tavik_SharedMemory_AddObject,
    P_Tavik_Semaphore_AddObject,
    P_Tavik_StreamCodecInstancing_AddObject,
    P_Tavik_Codec_AddObject,
    P_Tavik_StreamDecoding_AddObject,
    P_Tavik_StreamEncoding_AddObject,
    P_Tavik_StreamReading_AddObject,
    P_Tavik_StreamWriting_AddObject,
    P_Tavik_StreamSizing_AddObject,
    P_Tavik_StreamRawReading_AddObject,
    P_Tavik_StreamRawWriting_AddObject,
    P_Tavik_StreamRawReader_AddObject,
    P_Tavik_StreamRawWriter_AddObject,
    P_Tavik_StreamBinaryReader_AddObject,
    P_Tavik_StreamBinaryWriter_AddObject,
    P_Tavik_StreamTokenBinaryReader_AddObject,
    P_Tavik_StreamTokenBinaryWriter_AddObject,
    P_Tavik_StreamReaderBlob_AddObject,
    P_Tavik_StreamWriterBlob_AddObject,
    P_Tavik_StreamReaderFile_AddObject,
    P_Tavik_StreamWriterFile_AddObject,
    P_Tavik_StreamReaderSharedMemory_AddObject,
    P_Tavik_StreamWriterSharedMemory_AddObject,
    P_Tavik_Hashing_AddObject,
    P_Tavik_HashCRC32_AddObject,
    P_Tavik_HashMD5_AddObject,
    P_Tavik_HashSHA1_AddObject,
    P_Tavik_HashSHA256_AddObject,
    P_Tavik_HashSHA3_AddObject,
    P_Tavik_KQMDefinitions_AddObject,
    P_Tavik_KQMDefinitionsInspector_AddObject,
    P_Tavik_KQMConcept_AddObject,
    P_Tavik_KQMClub_AddObject,
    P_Tavik_KQMEnumeration_AddObject,
    P_Tavik_KQMEnumerationCase_AddObject,
    P_Tavik_KQMStructure_AddObject,
    P_Tavik_KQMStructureField_AddObject,
    P_Tavik_KQMAttachment_AddObject,
    P_Tavik_KQMTypeKey_AddObject,
    P_Tavik_KQMTypeVec_AddObject,
    P_Tavik_KQMTypeMat_AddObject,
    P_Tavik_KQMTypeTuple_AddObject,
    P_Tavik_KQMTypeOptional_AddObject,
    P_Tavik_KQMTypeVector_AddObject,
    P_Tavik_KQMTypeSet_AddObject,
    P_Tavik_KQMTypeMap_AddObject,
    P_Tavik_KQMTypeVariant_AddObject,
    P_Tavik_KQMTypeXArray_AddObject,
    P_Tavik_KQMTypeReference_AddObject,
    P_Tavik_KQMFunctionPrototype_AddObject,
    P_Tavik_KQMFunction_AddObject,
    P_Tavik_KQMFunctionPool_AddObject,
    P_Tavik_KQMAttachmentFunction_AddObject,
    P_Tavik_KQMAttachmentFunctionPool_AddObject,
    P_Tavik_KQMLiteralList_AddObject,
    P_Tavik_KQMLiteralValue_AddObject,
    P_Tavik_KQMBuilder_AddObject,
    P_Tavik_KQMBuilderPart_AddObject,
    P_Tavik_KQMParseReport_AddObject,
    P_Tavik_KQMParseError_AddObject,
    P_Tavik_Error_AddObject,
    P_Tavik_Logging_AddObject,
    P_Tavik_LoggerConsole_AddObject,
    P_Tavik_LoggerNull_AddObject,
    P_Tavik_LoggerReport_AddObject,
    P_TavikLoggerPrint_AddObject,
    P_Tavik_DocumentNode_AddObject,
    P_Tavik_Html_AddObject,
    P_Tavik_Float16_AddObject,
    P_Tavik_BlobGetting_AddObject,
    P_Tavik_DefinitionsMapper_AddObject,
    P_Tavik_Cancelation_AddObject,
    P_Tavik_CommitDatabaseServer_AddObject,
    P_Tavik_Socket_AddObject,
};
// clang-format on
