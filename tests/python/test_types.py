"""Runtime ids of built-in types, recomputed independently: MD5 over the
canonical bytes, laid out with struct."""

import hashlib
import struct
import uuid

import pytest

import kqtavik

CODES = {"vec": 17, "mat": 18, "tuple": 19, "optional": 20, "vector": 21, "set": 22,
         "map": 23, "xarray": 24, "variant": 26, "key": 29}
PRIMITIVES = ["void", "bool", "uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32",
              "int64", "float", "double", "blob_id", "commit_id", "uuid", "string", "blob",
              "any", "any_concept"]


def md5_id(data):
    return uuid.UUID(bytes=hashlib.md5(data).digest())


def primitive(name):
    encoded = name.encode()
    return md5_id(bytes(16) + struct.pack("<Q", len(encoded)) + encoded)


def compound(kind, *members, numbers=()):
    data = struct.pack("<B", CODES[kind]) + b"".join(m.bytes for m in members)
    return md5_id(data + b"".join(struct.pack("<Q", n) for n in numbers))


def expected_ids():
    p = {name: primitive(name) for name in PRIMITIVES}
    ids = {name: p[name] for name in PRIMITIVES}
    ids["vec<double, 7>"] = compound("vec", p["double"], numbers=(7,))
    ids["mat<uint16, 3, 5>"] = compound("mat", p["uint16"], numbers=(3, 5))
    ids["tuple<>"] = compound("tuple")
    ids["tuple<int32, string, bool>"] = compound("tuple", p["int32"], p["string"], p["bool"])
    ids["optional<vector<int32>>"] = compound("optional", compound("vector", p["int32"]))
    ids["set<uuid>"] = compound("set", p["uuid"])
    ids["xarray<string>"] = compound("xarray", p["string"])
    ids["map<string, map<int32, blob>>"] = compound(
        "map", p["string"], compound("map", p["int32"], p["blob"]))
    ids["int32|string"] = compound("variant", p["int32"], p["string"])
    ids["key<any_concept>"] = compound("key", p["any_concept"])
    return ids


def test_runtime_ids_match_an_independent_computation(tool):
    printed = {}
    for line in tool("type_tool").decode().splitlines():
        text, _, ident = line.rpartition(" ")
        printed[text] = uuid.UUID(ident)
    expected = expected_ids()
    assert set(printed) == set(expected)
    for text, ident in expected.items():
        assert printed[text] == ident, text


def test_pinned_examples():
    assert str(primitive("int64")) == "b6b5549c-282e-7c7d-00e2-eda90d060364"
    assert str(compound("vec", primitive("float"), numbers=(3,))) == "f06ed0e4-7902-caf5-5c1b-7924ca331a66"


def test_a_mat_read_from_bytes_is_bounded_as_a_whole():
    # 18 bytes would stand for a default value of a gigabyte: each dimension
    # passes, their product does not.
    blob = kqtavik.ValueBlob(bytes([18, 2]) + struct.pack("<QQ", 65536, 16384))
    with pytest.raises(kqtavik.TavikError) as caught:
        kqtavik.Type.decode(blob, kqtavik.Definitions().const())
    assert str(caught.value).endswith(
        ":Tavik.TypeReader:TypeErrors:54:the 65536 x 16384 elements read from outside pass the limit of "
        "16777216 [readType].")
    fits = kqtavik.ValueBlob(bytes([18, 2]) + struct.pack("<QQ", 4096, 4096))
    assert str(kqtavik.Type.decode(fits, kqtavik.Definitions().const())) == "mat<uint8, 4096, 4096>"


def test_a_mat_that_no_reader_takes_is_not_written():
    # A program may make the type, and it has its id, but the bytes of it would
    # not read back: the writers refuse it as the readers do.
    wide = kqtavik.TypeMat(kqtavik.Type.UINT8, 65536, 16384)
    assert wide.runtime_id() == kqtavik.TypeMat(kqtavik.Type.UINT8, 65536, 16384).runtime_id()
    for encode in (lambda: kqtavik.Type.encode(wide),
                   lambda: kqtavik.Type.encode(kqtavik.TypeOptional(kqtavik.TypeVec(kqtavik.Type.UINT8, 1 << 25)))):
        with pytest.raises(kqtavik.TavikError, match=":TypeErrors:5[34]:"):
            encode()
    fits = kqtavik.TypeMat(kqtavik.Type.UINT8, 4096, 4096)
    assert kqtavik.Type.decode(kqtavik.Type.encode(fits), kqtavik.Definitions().const()) == fits
