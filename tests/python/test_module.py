import pytest

import kqtavik


def test_version():
    assert kqtavik.version() == (1, 2, 0)
    assert kqtavik.__version__ == "1.2.0"
    with pytest.raises(TypeError):
        kqtavik.version(1)


def test_error_class():
    assert issubclass(kqtavik.TavikError, Exception)
    assert kqtavik.TavikError.__name__ == "TavikError"
    assert kqtavik.TavikError.__module__ == "kqtavik"


def test_docstrings():
    assert kqtavik.__doc__.split("\n")[0] == "a slim wrapper for Tavik."
    assert len(kqtavik.__doc__.split("\n")) == 17
    assert not kqtavik.__doc__.endswith("\n")
    assert kqtavik.version.__doc__ == "Return the version (MAJOR, MINOR, PATCH)."
    assert kqtavik.version.__text_signature__ == "($module)"


# The 240 types in the order the module registers them.
REGISTRATION_ORDER = [
    "TypeVoid", "TypeBool", "TypeUInt8", "TypeUInt16", "TypeUInt32", "TypeUInt64", "TypeInt8", "TypeInt16",
    "TypeInt32", "TypeInt64", "TypeFloat", "TypeDouble", "TypeBlobId", "TypeCommitId", "TypeUUId",
    "TypeString", "TypeBlob", "TypeVec", "TypeMat", "TypeTuple", "TypeOptional", "TypeVector", "TypeSet",
    "TypeMap", "TypeXArray", "TypeAny", "TypeVariant", "TypeEnumerationCase", "TypeEnumerationDescriptor",
    "TypeEnumeration", "TypeStructureField", "TypeStructureDescriptor", "TypeStructure", "TypeKey",
    "TypeConcept", "TypeClub", "TypeAnyConcept", "Type", "Attachment", "NameSpace", "TypeName",
    "Definitions", "DefinitionsConst", "DefinitionsInspector", "DefinitionsCollector",
    "DefinitionsExtendInfo", "ValueVoid", "ValueBool", "ValueUInt8", "ValueUInt16", "ValueUInt32",
    "ValueUInt64", "ValueInt8", "ValueInt16", "ValueInt32", "ValueInt64", "ValueFloat", "ValueDouble",
    "ValueBlobId", "ValueCommitId", "ValueUUId", "ValueString", "ValueBlob", "BlobView", "BlobEncoderLayout",
    "BlobEncoder", "BlobArray", "BlobPackDescriptor", "BlobPack", "BlobPackRegion", "ValueVec", "ValueMat",
    "ValueTuple", "ValueTupleIter", "ValueOptional", "ValueVector", "ValueVectorIter", "ValueSet",
    "ValueSetIter", "ValueMap", "ValueMapKeysIter", "ValueMapValuesIter", "ValueMapItemsIter", "ValueXArray",
    "ValueAny", "ValueVariant", "ValueKey", "KeyNamer", "KeyHelper", "ValueEnumeration", "ValueStructure",
    "ValueProgram", "ValueOpcode", "ValueOpcodeKey", "ValueOpcodeDocumentSet", "ValueOpcodeDocumentUpdate",
    "ValueOpcodeMapSubtract", "ValueOpcodeMapUnion", "ValueOpcodeMapUpdate", "ValueOpcodeSetSubtract",
    "ValueOpcodeSetUnion", "ValueOpcodeXArrayInsert", "ValueOpcodeXArrayRemove", "ValueOpcodeXArrayUpdate",
    "CommitEvalAction", "CommitStateTracing", "CommitStateTraceProgram", "CommitStateTrace",
    "ValueProcessorTrace", "ValueProcessorTraceOpcode", "Value", "Fuzzer", "FunctionPrototype", "Function",
    "FunctionPool", "FunctionPoolFunctions", "PathComponent", "PathElementInfo", "PathEntryKeyInfo", "Path",
    "PathConst", "SQLite", "Databasing", "Database", "DatabaseRemote", "DatabaseSQLite", "BlobInfo",
    "BlobData", "BlobLayout", "BlobStream", "BlobStatistics", "AttachmentGetting", "AttachmentMutating",
    "CommitState", "CommitMutableState", "CommitHeader", "Commit", "CommitDatabasing", "CommitDatabase",
    "CommitDatabaseSQLite", "CommitDatabaseRemote", "AttachmentMutatingFunction",
    "AttachmentGettingFunction", "AttachmentFunctionPool", "AttachmentFunctionPoolFunctions", "CommitStore",
    "CommitStoreNotifying", "CommitSynchronizer", "CommitSynchronizerInfo", "CommitSynchronizerInfoTransmit",
    "CommitSyncData", "CommitData", "CommitNode", "CommitNodeGrid", "CommitNodeGridBuilder",
    "ServiceRemoteFunctionPool", "ServiceRemoteFunctionPoolFunction", "ServiceRemoteAttachmentFunctionPool",
    "ServiceRemoteAttachmentFunctionPoolFunction", "ServiceRemote", "ServiceRemoteFunction",
    "ServiceRemoteFunctionPoolFunctions", "ServiceRemoteFunctionPools", "ServiceRemoteAttachmentFunction",
    "ServiceRemoteAttachmentFunctionPoolFunctions", "ServiceRemoteAttachmentFunctionPools", "SharedMemory",
    "Semaphore", "StreamCodecInstancing", "Codec", "StreamDecoding", "StreamEncoding", "StreamReading",
    "StreamWriting", "StreamSizing", "StreamRawReading", "StreamRawWriting", "StreamRawReader",
    "StreamRawWriter", "StreamBinaryReader", "StreamBinaryWriter", "StreamTokenBinaryReader",
    "StreamTokenBinaryWriter", "StreamReaderBlob", "StreamWriterBlob", "StreamReaderFile",
    "StreamWriterFile", "StreamReaderSharedMemory", "StreamWriterSharedMemory", "Hashing", "HashCRC32",
    "HashMD5", "HashSHA1", "HashSHA256", "HashSHA3", "KQMDefinitions", "KQMDefinitionsInspector",
    "KQMConcept", "KQMClub", "KQMEnumeration", "KQMEnumerationCase", "KQMStructure", "KQMStructureField",
    "KQMAttachment", "KQMTypeKey", "KQMTypeVec", "KQMTypeMat", "KQMTypeTuple", "KQMTypeOptional",
    "KQMTypeVector", "KQMTypeSet", "KQMTypeMap", "KQMTypeVariant", "KQMTypeXArray", "KQMTypeReference",
    "KQMFunctionPrototype", "KQMFunction", "KQMFunctionPool", "KQMAttachmentFunction",
    "KQMAttachmentFunctionPool", "KQMLiteralList", "KQMLiteralValue", "KQMBuilder", "KQMBuilderPart",
    "KQMParseReport", "KQMParseError", "Error", "Logging", "LoggerConsole", "LoggerNull", "LoggerReport",
    "LoggerPrint", "DocumentNode", "Html", "Float16", "BlobGetting", "DefinitionsMapper", "Cancelation",
    "CommitDatabaseServer", "Socket"
]


def test_types_are_registered_in_their_fixed_order():
    registered = [name for name, value in vars(kqtavik).items()
                  if isinstance(value, type) and name != "TavikError"]
    assert len(REGISTRATION_ORDER) == len(set(REGISTRATION_ORDER)) == 240
    assert registered == REGISTRATION_ORDER


FIRST_LINES_NAMING_ANOTHER_METHOD = {
    "KQMDefinitionsInspector.check_attachment_function_pool",
    "CommitDatabase.create_blob_from_buffer",
    "Database.create_blob_from_buffer",
}


def _public_types():
    return [value for name, value in vars(kqtavik).items() if isinstance(value, type) and not name.startswith("_")]


def test_every_signature_is_how_the_method_is_called():
    """What help() and inspect.signature show of every method of every public
    type is what a caller writes: a static or class method takes no module or
    self, an instance method takes its instance first, and a signature line
    that inspect cannot read (an optional argument in brackets) stays text."""
    import inspect
    types = _public_types()
    assert len(types) >= 240
    checked = {"static": 0, "instance": 0}
    for owner in types:
        if owner.__text_signature__ is not None:
            inspect.signature(owner)
        for name, raw in vars(owner).items():
            if name.startswith("__") or not callable(getattr(owner, name)):
                continue
            method = getattr(owner, name)
            where = f"{owner.__name__}.{name}"
            doc = method.__doc__ or ""
            # A signature line that Python did not take stays in the text; only
            # these first lines name another method, as they always have.
            if where in FIRST_LINES_NAMING_ANOTHER_METHOD:
                assert "\n--\n" in doc and not doc.startswith(name + "("), where
                continue
            assert "\n--\n" not in doc, where
            text = method.__text_signature__
            if text is None:
                continue
            parameters = list(inspect.signature(method).parameters)
            if isinstance(raw, (staticmethod, classmethod)):
                checked["static"] += 1
                assert not text.startswith("($"), (where, text)
                assert parameters[:1] not in (["module"], ["self"]), (where, text)
            else:
                checked["instance"] += 1
                assert text.startswith("($self"), (where, text)
                assert parameters[0] == "self", (where, text)
    assert checked["static"] > 150 and checked["instance"] > 1500, checked
    assert str(inspect.signature(kqtavik.CommitDatabase.create)) == "(file_path, *, documentation=None)"
    assert str(inspect.signature(kqtavik.CommitDatabaseServer.step)) == "(self, /, timeout_in_sec=1)"
    assert str(inspect.signature(kqtavik.ValueInt8.cast)) == "(value)"
