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
    assert k.Type.encode.__text_signature__ == "(type, *, stream_codec_instancing=None)"


def test_type_name():
    name = k.Type.BOOL.type_name()
    assert repr(name) == name.name() == "bool"
    assert name == k.TypeBool().type_name() and name is not k.TypeBool().type_name()
    assert len({name, k.TypeBool().type_name()}) == 1
    assert k.Type.BOOL.type_name() < k.Type.INT8.type_name()
    assert not (name == "bool") and name != "bool"
    with pytest.raises(TypeError):
        name < "bool"
    # No name can be made without its content.
    with pytest.raises(TypeError):
        k.TypeName()


T = k.Type


@pytest.mark.parametrize("call, error, message", [
    (lambda: k.TypeVec(T.BOOL, 3), TypeError, "expected a numeric type for element_type, not bool"),
    (lambda: k.TypeVec(T.FLOAT, 0), ValueError, "the size must be greater than 1"),
    (lambda: k.TypeMat(T.STRING, 2, 2), TypeError, "expected numeric element_type, not string"),
    (lambda: k.TypeMat(T.FLOAT, -1, 2), OverflowError, None),
    (lambda: k.TypeMat(T.FLOAT, 2**32, 2**32), ValueError, "columns times rows does not fit in 64 bits"),
    (lambda: k.TypeMat(numeric_type=T.FLOAT, columns=2, rows=2), TypeError, None),
    (lambda: k.TypeVariant([]), TypeError, "variant requires at least one type"),
    (lambda: k.TypeTuple({}), TypeError, "types must be seq, not dict"),
    (lambda: k.TypeVariant({}), TypeError, "types must be a sequence, not dict"),
    (lambda: k.TypeTuple("ab"), RuntimeError, "the type must be a Tavik type, not str"),
    (lambda: k.TypeVector(5), RuntimeError, "the type must be a Tavik type, not int"),
    (lambda: k.TypeVec.cast(5), RuntimeError, "the type must be a Tavik type, not int"),
    (lambda: k.TypeVariant([T.INT32, T.INT32]), k.TavikError, None),
    (lambda: k.TypeKey(T.INT32), k.TavikError, None),
    (lambda: k.TypeVec.cast(k.TypeVector(T.FLOAT)), k.TavikError, None),
])
def test_constructed_refusals(call, error, message):
    with pytest.raises(error) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_constructed_types():
    assert k.TypeVec(T.FLOAT, 3) == k.TypeVec(T.FLOAT, 3) and k.TypeVec(T.FLOAT, 3).size() == 3
    assert k.TypeMat(element_type=T.FLOAT, columns=0, rows=3).rows() == 3
    assert k.TypeTuple([]).types() == []
    m = k.TypeMap(T.STRING, T.INT64)
    assert m.item_type() == k.TypeTuple([T.STRING, T.INT64])
    assert m.items_type() == k.TypeVector(m.item_type())
    assert m.keys_type() == k.TypeSet(T.STRING) and m.values_type() == k.TypeVector(T.INT64)
    assert isinstance(m.key_type(), k.TypeString)
    v = k.TypeVec(T.FLOAT, 3)
    c = k.TypeVec.cast(v)
    assert c == v and c is not v
    assert k.TypeKey(T.ANY_CONCEPT).is_any_concept() and not k.TypeKey(T.ANY_CONCEPT).is_concept()
    members = [k.TypeVec(T.FLOAT, i) for i in range(1, 258)]
    assert len(k.TypeVariant(members[:256]).types()) == 256
    with pytest.raises(k.TavikError):
        k.TypeVariant(members)
    assert k.TypeVariant([T.STRING, T.INT8]).types() == [T.STRING, T.INT8]
    with pytest.raises(TypeError):
        hash(k.TypeVector(T.INT8))
    assert k.Type.is_sized(k.TypeVec(T.FLOAT, 2)) and not k.Type.is_sized(k.TypeVector(T.INT8))
    assert k.Type.use_blob_id(k.TypeMap(T.STRING, k.TypeVector(T.BLOB_ID)))
    assert not k.Type.use_blob_id(k.TypeVec(T.FLOAT, 2))


def test_arguments_of_types_not_yet_registered_are_refused_clearly():
    # Until their wrapper types are part of the module, these arguments and
    # results name the missing type instead of failing in the parser.
    # Once registered, a wrong object is an argument error and results are wrapped.
    with pytest.raises(TypeError, match="^argument 'hashing' must be kqtavik.Hashing, not object$"):
        k.Type.hexdigest(k.Type.BOOL, hashing=object())
    assert len(k.Type.hexdigest(k.Type.BOOL, hashing=k.HashSHA256().hashing())) == 64
    assert k.Type.hexdigest(k.Type.BOOL, hashing=k.HashSHA1().hashing()) == k.Type.hexdigest(k.Type.BOOL)
    with pytest.raises(TypeError, match="^argument 'definitions' must be kqtavik.DefinitionsConst, not object$"):
        k.Type.decode(k.Type.encode(k.Type.BOOL), object())
    assert k.Type.BOOL.type_name().name_space() == k.NameSpace.GLOBAL
