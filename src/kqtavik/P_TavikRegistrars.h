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

inline constexpr std::array<P_TavikRegistrar, 0> P_TavikRegistrars = {};
