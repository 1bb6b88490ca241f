"""Runtime ids of built-in types, recomputed independently: MD5 over the
canonical bytes, laid out with struct."""

import hashlib
import json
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



# ------------------------------------------------------ forms that unfold

# variant<vector<T>, tuple<T, string>> over d levels is three objects a level,
# while each written form holds T twice a level: 2^d copies of int32 at depth d.
SPACE = kqtavik.NameSpace(kqtavik.ValueUUId("3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"), "U")
T = kqtavik.Type


def shared(depth):
    t = T.INT32
    for _ in range(depth):
        t = kqtavik.TypeVariant([kqtavik.TypeVector(t), kqtavik.TypeTuple([t, T.STRING])])
    return t


def binary_form(depth):
    """The binary type form of shared(depth), laid out with struct."""
    if depth == 0:
        return bytes([8])
    inner = binary_form(depth - 1)
    count = struct.pack("<Q", 2)
    return bytes([26]) + count + bytes([21]) + inner + bytes([19]) + count + inner + bytes([15])


def json_primitive(name):
    return {"class_name": "primitive", "name": name, "runtime_id": str(primitive(name))}


def json_form(depth):
    """The JSON type form of shared(depth), as Python's json reads it."""
    if depth == 0:
        return json_primitive("int32")
    inner = json_form(depth - 1)
    return {"class_name": "variant", "types": [{"class_name": "vector", "element_type": inner},
                                               {"class_name": "tuple", "types": [inner, json_primitive("string")]}]}


def json_any(depth):
    """The JSON form of an any holding the default of shared(depth): a variant
    holding its first member, an empty vector."""
    held = {"class_name": "vector", "element_type": json_form(depth - 1)}
    return {"type": json_form(depth), "value": {"type": held, "value": []}}


def bson_document(obj):
    """BSON of what json.loads gives, as the JSON library lays it out: members
    sorted by name, arrays as documents keyed "0", "1", ..."""
    items = sorted(obj.items()) if isinstance(obj, dict) else [(str(i), v) for i, v in enumerate(obj)]
    body = b""
    for name, value in items:
        key = name.encode() + b"\x00"
        if isinstance(value, str):
            text = value.encode() + b"\x00"
            body += b"\x02" + key + struct.pack("<i", len(text)) + text
        else:
            body += (b"\x03" if isinstance(value, dict) else b"\x04") + key + bson_document(value)
    body += b"\x00"
    return struct.pack("<i", 4 + len(body)) + body


def any_of(t):
    return kqtavik.ValueAny(kqtavik.Value.create(t))


def any_bytes(depth):
    """The binary form of any_of(shared(depth)): held, the type form, the
    variant's index 0 and the empty vector's count."""
    return b"\x01" + binary_form(depth) + b"\x00" + bytes(8)


def written(t):
    sink = kqtavik.StreamWriterBlob()
    T.write(t, kqtavik.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    return bytes(sink.blob())


def bson_of(t):
    desc = kqtavik.TypeStructureDescriptor("H")
    desc.add_field("a", T.ANY)
    holder = kqtavik.Value.create(kqtavik.Definitions().create_structure(SPACE, desc))
    holder.set("a", any_of(t))
    return bytes(kqtavik.Value.bson_encode(holder))


def attachment_id(t):
    d = kqtavik.Definitions()
    return uuid.UUID(str(d.create_attachment(SPACE, "a", d.create_concept(SPACE, "C"), t).runtime_id()))


def structure_id(t):
    desc = kqtavik.TypeStructureDescriptor("S")
    desc.add_field("f", t)
    return uuid.UUID(str(kqtavik.Definitions().create_structure(SPACE, desc).runtime_id()))


def name_piece(text):
    return struct.pack("<Q", len(text)) + text.encode()


SPACE_ID = uuid.UUID(str(SPACE.uuid())).bytes


def expected_attachment_id(depth):
    concept = md5_id(SPACE_ID + name_piece("C"))
    return md5_id(SPACE_ID + name_piece("a") + bytes([30]) + concept.bytes + binary_form(depth))


def expected_structure_id(depth):
    return md5_id(SPACE_ID + name_piece("S") + name_piece("f") + binary_form(depth))


# Each road that writes, hashes or projects a type's form: what it gives for
# shared(depth), what an independent computation gives, and the form that it
# refuses past the bound.
ROADS = {
    "Type.encode": (lambda t: bytes(T.encode(t)), binary_form, "binary", "writeType"),
    "Type.write": (written, binary_form, "binary", "writeType"),
    "Value.encode of an any": (lambda t: bytes(kqtavik.Value.encode(any_of(t))), any_bytes, "binary", "writeType"),
    "Value.hexdigest of an any": (lambda t: kqtavik.Value.hexdigest(any_of(t)),
                                  lambda d: hashlib.sha1(primitive("any").bytes + any_bytes(d)).hexdigest(),
                                  "binary", "writeType"),
    "Value.json_encode of an any": (lambda t: json.loads(kqtavik.Value.json_encode(any_of(t))), json_any, "JSON",
                                    "encodeType"),
    "Value.bson_encode of an any": (bson_of, lambda d: bson_document({"a": json_any(d)}), "JSON", "encodeType"),
    "create_attachment": (attachment_id, expected_attachment_id, "binary", "createAttachment"),
    "create_structure": (structure_id, expected_structure_id, "binary", "createStructure"),
}


@pytest.mark.parametrize("road", ROADS)
def test_forms_that_unfold_are_written_in_full_within_the_bound(road):
    run, expected, _, _ = ROADS[road]
    for depth in (1, 2, 5):
        assert run(shared(depth)) == expected(depth), depth


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("depth", [30, 100])
def test_forms_that_unfold_past_the_bound_are_refused_before_they_are_written(road, depth):
    run, _, form, operation = ROADS[road]
    with pytest.raises(kqtavik.TavikError) as caught:
        run(shared(depth))
    text = str(caught.value)
    assert f":TypeErrors:56:the {form} form of vector<vector<vector<" in text, text
    assert text.endswith(f" bytes, past the limit of 67108864 [{operation}]."), text


def test_the_bound_counts_the_bytes_that_would_be_written():
    # Each level writes its own 20 bytes and its member twice; the JSON text
    # grows the same way, by what the depths below it show.
    def size(d, s0, own):
        return s0 if d == 0 else 2 * size(d - 1, s0, own) + own

    b0, b1 = (len(binary_form(d)) for d in (0, 1))
    depth = next(d for d in range(40) if size(d, b0, b1 - 2 * b0) > 1 << 26)
    for d in range(4):
        assert len(T.encode(shared(d))) == size(d, b0, b1 - 2 * b0)
    with pytest.raises(kqtavik.TavikError, match=f"would take {size(depth, b0, b1 - 2 * b0)} bytes,"):
        T.encode(shared(depth))

    def json_size(d):
        # The type member of the any's compact text: the text less the rest.
        text = kqtavik.Value.json_encode(kqtavik.ValueAny(kqtavik.ValueOptional(kqtavik.TypeOptional(shared(d)))))
        return len(text) - len('{"type":,"value":null}') - len('{"class_name":"optional","element_type":}')

    j0, j1 = json_size(0), json_size(1)
    assert json_size(4) == size(4, j0, j1 - 2 * j0)
    depth = next(d for d in range(40) if size(d, j0, j1 - 2 * j0) > 1 << 26)
    with pytest.raises(kqtavik.TavikError, match=f"would take {size(depth, j0, j1 - 2 * j0)} bytes,"):
        kqtavik.Value.json_encode(any_of(shared(depth)))
    # The first depth past the bound for JSON is still written in binary.
    assert len(T.encode(shared(depth))) == size(depth, b0, b1 - 2 * b0)
