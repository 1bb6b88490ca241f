"""The Type utility class and the wrappers of the types without parameters."""
import pytest

import kqtavik as k

CONSTANTS = [("VOID", k.TypeVoid, 0, "void"), ("BOOL", k.TypeBool, 1, "bool"), ("UINT8", k.TypeUInt8, 2, "uint8"),
             ("UINT16", k.TypeUInt16, 3, "uint16"), ("UINT32", k.TypeUInt32, 4, "uint32"),
             ("UINT64", k.TypeUInt64, 5, "uint64"), ("INT8", k.TypeInt8, 6, "int8"), ("INT16", k.TypeInt16, 7, "int16"),
             ("INT32", k.TypeInt32, 8, "int32"), ("INT64", k.TypeInt64, 9, "int64"), ("FLOAT", k.TypeFloat, 10, "float"),
             ("DOUBLE", k.TypeDouble, 11, "double"), ("BLOB_ID", k.TypeBlobId, 12, "blob_id"),
             ("COMMIT_ID", k.TypeCommitId, 13, "commit_id"), ("UUID", k.TypeUUId, 14, "uuid"),
             ("STRING", k.TypeString, 15, "string"), ("BLOB", k.TypeBlob, 16, "blob"), ("ANY", k.TypeAny, 25, "any"),
             ("ANY_CONCEPT", k.TypeAnyConcept, 32, "any_concept")]


@pytest.mark.parametrize("name, cls, code, word", CONSTANTS)
def test_constants_encode_as_their_code(name, cls, code, word):
    t = getattr(k.Type, name)
    assert isinstance(t, cls) and t == cls() and t is not cls()
    assert getattr(k.Type, name) is t
    assert k.Type.encode(t).encoded() == bytes([code])
    assert repr(t) == t.type_code() == t.representation() == t.description() == word
    assert cls.__doc__ == f"A class used to represent the {word} type.\n\nUse the static property Type.{name}."
    assert k.Type.hexdigest(t) == k.Type.hexdigest(cls()) and len(k.Type.hexdigest(t)) == 40
    assert t.runtime_id() == cls().runtime_id()


def test_predicates():
    T = k.Type
    assert T.is_sized(T.BOOL) and T.is_sized(T.UUID)
    assert not any(T.is_sized(t) for t in (T.VOID, T.STRING, T.BLOB, T.ANY))
    assert T.use_blob_id(T.BLOB_ID) and T.use_blob_id(T.ANY)
    assert not any(T.use_blob_id(t) for t in (T.BLOB, T.COMMIT_ID, T.UUID))
    with pytest.raises(RuntimeError, match="^the type must be a Tavik type, not int$"):
        T.encode(5)
    with pytest.raises(RuntimeError, match="^the type must be a Tavik type, not int$"):
        T.hexdigest(5)
    with pytest.raises(TypeError):
        k.Type()


def test_order_equality_and_hash():
    assert k.TypeVoid() < k.TypeBool() < k.TypeUInt8() < k.TypeInt8() < k.TypeString() < k.TypeAny() < k.TypeAnyConcept()
    assert k.TypeAnyConcept() > k.TypeAny() and k.TypeAnyConcept() == k.TypeAnyConcept()
    assert not (k.TypeBool() == 1) and k.TypeBool() != 1
    with pytest.raises(TypeError):
        k.TypeBool() < 1
    with pytest.raises(TypeError):
        hash(k.TypeBool())
    assert k.TypeBool(1, x=2) == k.Type.BOOL
    with pytest.raises(TypeError):
        k.TypeBool().representation(namespace=None)
    assert k.TypeBool().runtime_id() != k.TypeInt8().runtime_id()


def test_type_docstrings():
    assert k.TypeInt64.type_name.__doc__ == "Return A TypeName."
    assert k.TypeBool.type_name.__doc__ == "Return a TypeName."
    assert k.Type.__doc__ == "A utility class to handle type representation.\n\nNote: Not directly instantiable.\n"
    assert k.Type.encode.__text_signature__ == "($module, type, *, stream_codec_instancing=None)"
