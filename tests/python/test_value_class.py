"""kqtavik.Value, the static services on whole values: the binary codecs
against struct, digests against hashlib and uuid, JSON and BSON, streams over
files, create, copy, succ, deduce, collect_blob_ids and the argument rules."""
import hashlib
import json
import struct
import uuid

import pytest

import kqtavik as k
from kqtavik import TavikError, Type, Value

GEO = k.NameSpace(k.ValueUUId("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo")
INSTANCE = "00112233-4455-6677-8899-aabbccddeeff"
INT32_RUNTIME_ID = "7ac245f8-52de-143e-472a-c9252b40fe01"


def make_model():
    d = k.Definitions()
    user = d.create_concept(GEO, "User")
    club = d.create_club(GEO, "K")
    d.create_membership(club, user)
    point = k.TypeStructureDescriptor("Point")
    point.add_field("x", Type.INT32)
    point.add_field("name", Type.STRING)
    point = d.create_structure(GEO, point)
    return dict(d=d, defs=d.const(), user=user, club=club, point=point)


MODEL = make_model()


def tavik_code(call):
    with pytest.raises(TavikError) as caught:
        call()
    _, _, domain, code, message = str(caught.value).split(":", 4)
    return domain, int(code), message


def test_value_is_a_static_utility_class():
    with pytest.raises(TypeError):
        Value()
    with pytest.raises(TypeError):
        type("Sub", (Value,), {})
    assert Value.__doc__ == ("A utility class to handle value instantiation and representation.\n\n"
                             "Note: Not directly instantiable.\n")
    methods = ["deduce", "loads", "dumps", "encode", "decode", "write", "read", "json_encode", "json_decode",
               "bson_encode", "bson_decode", "succ", "create", "copy", "collect_blob_ids", "hexdigest"]
    for name in methods:
        signature = getattr(Value, name).__text_signature__
        # create takes an optional argument that has no signature form.
        assert signature is None if name == "create" else signature.startswith("(") and "$" not in signature
    assert Value.dumps.__text_signature__ == "(value, json=False)"
    assert Value.create.__doc__ == "create(type [, initial_value])\n\nReturn an initialized value from the type."


def test_encode_and_decode_against_struct():
    defs = MODEL["defs"]
    cases = [
        (k.ValueInt32(7), Type.INT32, "<i", 7),
        (k.ValueUInt16(65535), Type.UINT16, "<H", 65535),
        (k.ValueDouble(2.5), Type.DOUBLE, "<d", 2.5),
        (k.ValueInt64(-2), Type.INT64, "<q", -2),
        (k.ValueBool(True), Type.BOOL, "<?", True),
    ]
    for value, t, fmt, native in cases:
        blob = Value.encode(value)
        assert isinstance(blob, k.ValueBlob)
        assert blob.encoded() == struct.pack(fmt, native)
        back = Value.decode(blob, t, defs)
        assert back == native and type(back) is type(native)
    blob = Value.encode(k.ValueInt32(7), stream_codec_instancing=k.Codec.STREAM_TOKEN_BINARY)
    assert Value.decode(blob, Type.INT32, defs, stream_codec_instancing=k.Codec.STREAM_TOKEN_BINARY) == 7
    with pytest.raises(TypeError):
        Value.encode(k.ValueInt32(7), stream_codec_instancing=None)
    with pytest.raises(TypeError):
        Value.encode(k.ValueInt32(7), k.Codec.STREAM_BINARY)
    structure = Value.create(MODEL["point"], {"x": 3, "name": "p"})
    back = Value.decode(Value.encode(structure), MODEL["point"], defs)
    assert isinstance(back, k.ValueStructure) and back == structure


def test_decode_with_pack_sized_keeps_the_vector_packed():
    vector = Value.create(k.TypeVector(Type.DOUBLE), [1.0, 2.0, 3.0])
    blob = Value.encode(vector)
    for packed in (False, True):
        back = Value.decode(blob, k.TypeVector(Type.DOUBLE), MODEL["defs"], pack_sized=packed)
        assert back == vector
        assert back.is_pack_sized() is packed


def test_write_and_read_through_files(tmp_path):
    defs = MODEL["defs"]
    path = str(tmp_path / "values.bin")
    sink = k.StreamWriterFile(path)
    writing = k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing()
    assert Value.write(k.ValueInt32(7), writing) is None
    Value.write(Value.create(k.TypeVector(Type.STRING), ["a", "bc"]), writing)
    sink.close()
    with open(path, "rb") as f:
        data = f.read()
    assert data == struct.pack("<i", 7) + struct.pack("<Q", 2) + struct.pack("<Q", 1) + b"a" + \
        struct.pack("<Q", 2) + b"bc"
    source = k.StreamReaderFile(path)
    reading = k.StreamBinaryReader(source.stream_raw_reading()).stream_reading()
    first = Value.read(Type.INT32, reading, defs)
    assert isinstance(first, k.ValueInt32) and first == k.ValueInt32(7)
    assert Value.read(k.TypeVector(Type.STRING), reading, defs, pack_sized=True) == ["a", "bc"]
    assert tavik_code(lambda: Value.read(Type.INT8, reading, defs))[:2] == ("StreamErrors", 2)
    source.close()


def test_hexdigest_against_hashlib():
    seven = k.ValueInt32(7)
    expected = hashlib.sha1(uuid.UUID(INT32_RUNTIME_ID).bytes + struct.pack("<i", 7)).hexdigest()
    assert expected == "0f7da4b67dcf17f479b8ba8613853b2a8849d82e"
    assert str(Type.INT32.runtime_id()) == INT32_RUNTIME_ID
    assert Value.hexdigest(seven) == expected
    fed = k.HashSHA1()
    view = fed.hashing()
    assert Value.hexdigest(seven, hashing=view) == expected
    assert Value.hexdigest(seven, hashing=view) == expected
    md5 = k.HashMD5().hashing()
    assert Value.hexdigest(seven, hashing=md5) == hashlib.md5(uuid.UUID(INT32_RUNTIME_ID).bytes +
                                                             struct.pack("<i", 7)).hexdigest()
    with pytest.raises(TypeError):
        Value.hexdigest(seven, hashing=None)


def test_json_and_bson():
    defs = MODEL["defs"]
    value = Value.create(k.TypeMap(Type.STRING, Type.INT64), {"b": 2, "a": 1})
    text = Value.json_encode(value)
    assert text == Value.json_encode(value, -1) == Value.json_encode(value, indent=-1)
    assert json.loads(Value.json_encode(value, indent=2)) == json.loads(text)
    assert "\n  " in Value.json_encode(value, indent=2)
    assert Value.json_decode(text, value.type(), defs) == value
    assert Value.json_decode("7", Type.INT32, defs) == 7
    with pytest.raises(ValueError):
        Value.json_decode("7\0", Type.INT32, defs)
    structure = Value.create(MODEL["point"], {"x": 3, "name": "p"})
    bson = Value.bson_encode(structure)
    assert isinstance(bson, k.ValueBlob)
    assert struct.unpack("<i", bson.encoded()[:4])[0] == len(bson.encoded())
    assert Value.bson_decode(bson, MODEL["point"], defs) == structure
    with pytest.raises(TypeError):
        Value.bson_encode(value)
    with pytest.raises(TypeError):
        Value.bson_decode(bson, Type.INT32, defs)


@pytest.mark.parametrize("columns, rows, code, message", [
    (16777217, 1, 53, "the dimension 16777217 read from outside passes the limit of 16777216"),
    (4097, 4096, 54, "the 4097 x 4096 elements read from outside pass the limit of 16777216"),
    (65536, 16384, 54, "the 65536 x 16384 elements read from outside pass the limit of 16777216"),
])
def test_json_and_bson_bound_vec_and_mat_types_as_the_binary_reader(columns, rows, code, message):
    """A few bytes of a type in an any must not stand for a value of gigabytes,
    whichever codec they come through."""
    d = k.Definitions()
    s = k.TypeStructureDescriptor("Box")
    s.add_field("a", Type.ANY)
    box = d.create_structure(GEO, s)
    defs = d.const()
    held = k.ValueAny(Value.create(k.TypeMat(Type.UINT8, 1, 2)))
    document = json.loads(Value.json_encode(held))
    assert Value.json_decode(json.dumps(document), Type.ANY, defs) == held
    document["type"].update(columns=columns, rows=rows)
    assert tavik_code(lambda: Value.json_decode(json.dumps(document), Type.ANY, defs)) == (
        "TypeErrors", code, message + " [decodeTypeMat].")
    if rows == 1:  # the same size of a vec
        vec = json.loads(Value.json_encode(k.ValueAny(Value.create(k.TypeVec(Type.UINT8, 2)))))
        vec["type"]["size"] = columns
        assert tavik_code(lambda: Value.json_decode(json.dumps(vec), Type.ANY, defs)) == (
            "TypeErrors", code, message + " [decodeTypeVec].")
    # BSON writes each dimension as an int32: the same bytes with others.
    blob = Value.bson_encode(Value.create(box, {"a": held})).encoded()
    assert Value.bson_decode(k.ValueBlob(blob), box, defs).at("a") == held
    for name, number in ((b"columns", 1), (b"rows", 2)):
        field = b"\x10" + name + b"\x00" + struct.pack("<i", number)
        assert blob.count(field) == 1
        blob = blob.replace(field, field[:-4] + struct.pack("<i", {1: columns, 2: rows}[number]))
    assert tavik_code(lambda: Value.bson_decode(k.ValueBlob(blob), box, defs)) == (
        "TypeErrors", code, message + " [decodeTypeMat].")


VEC_LIMIT = 1 << 24


def _string(text):
    return struct.pack("<Q", len(text)) + text.encode()


def _registry_of_vecs(count, size):
    """A program's registry with one structure of count vec<double, size>
    fields, and its StreamBinary form as an outside writer would send it."""
    d = k.Definitions()
    s = k.TypeStructureDescriptor("Wide")
    for i in range(count):
        s.add_field("f%d" % i, k.TypeVec(Type.DOUBLE, size))
    wide = d.create_structure(GEO, s)
    raw = struct.pack("<QB", 1, 28) + uuid.UUID(str(wide.runtime_id())).bytes
    raw += uuid.UUID("0f0e0d0c-0b0a-0908-0706-050403020100").bytes + _string("Geo") + _string("Wide") + _string("")
    raw += struct.pack("<Q", count)
    for i in range(count):
        raw += _string("f%d" % i) + _string("") + struct.pack("<BBQ?", 17, 11, size, False)
    return d.const(), k.ValueBlob(raw + struct.pack("<Q", 0))


def _json_of_vecs(count, size):
    held = k.ValueAny(Value.create(k.TypeTuple([k.TypeVec(Type.DOUBLE, 1)] * count)))
    document = json.loads(Value.json_encode(held))
    for member in document["type"]["types"]:
        member["size"] = size
    document["value"] = [[0.0] * size] * count if count * size <= 4096 else None
    return json.dumps(document)


def _bson_of_vecs(count, size):
    d = k.Definitions()
    s = k.TypeStructureDescriptor("Box")
    s.add_field("a", Type.ANY)
    box = d.create_structure(GEO, s)
    small = Value.create(k.TypeTuple([k.TypeVec(Type.DOUBLE, 1)] * count))
    blob = Value.bson_encode(Value.create(box, {"a": k.ValueAny(small)})).encoded()
    field = b"\x10size\x00" + struct.pack("<i", 1)
    assert blob.count(field) == count
    return box, d.const(), k.ValueBlob(blob.replace(field, field[:-4] + struct.pack("<i", size)))


def _read_binary(count, size):
    raw = bytes([19]) + struct.pack("<Q", count) + (bytes([17, 11]) + struct.pack("<Q", size)) * count
    return Type.decode(k.ValueBlob(raw), k.Definitions().const())


def _read_registry(count, size):
    made, blob = _registry_of_vecs(count, size)
    read = k.Definitions.decode(blob, stream_codec_instancing=k.Codec.STREAM_BINARY)
    assert read.const().is_equal(made)
    assert made.encode(stream_codec_instancing=k.Codec.STREAM_BINARY).encoded() == blob.encoded()
    return read


def _read_json(count, size):
    return Value.json_decode(_json_of_vecs(count, size), Type.ANY, k.Definitions().const())


def _read_bson(count, size):
    box, defs, blob = _bson_of_vecs(count, size)
    return Value.bson_decode(blob, box, defs)


DEFAULT_LIMIT = 1 << 29


def _refused_default(text, size, context):
    return ("TypeErrors", 55, "the default value of %s would hold %d bytes in place, past the limit of %d [%s]." % (
        text, size, DEFAULT_LIMIT, context))


@pytest.mark.parametrize("read", [_read_binary, _read_registry, _read_json, _read_bson],
                         ids=["binary", "registry", "json", "bson"])
def test_types_from_outside_are_bound_per_vec_only(read):
    """Vecs of a tuple each within the bound read, however many: a JSON or
    BSON document then fails in its value, which does not match the sizes."""
    for count, size in ((8, VEC_LIMIT), (24, VEC_LIMIT), (3, 1000)):
        try:
            t = read(count, size)
        except TavikError as e:
            assert read in (_read_json, _read_bson) and ":JsonValueDecoderErrors:0:expected json array[" in str(e)
            continue
        if read is _read_binary:
            assert t.runtime_id() == k.TypeTuple([k.TypeVec(Type.DOUBLE, size)] * count).runtime_id()
    assert _read_json(3, 1000) == k.ValueAny(Value.create(k.TypeTuple([k.TypeVec(Type.DOUBLE, 1000)] * 3)))


# 89 and 249 bytes of StreamBinary stand for tuples of 8 and 24 vec<double, 2^24>,
# whose defaults would take 1 GiB and 3 GiB: the types read and write back, and
# their defaults are refused before anything is allocated.
@pytest.mark.parametrize("members, length", [(8, 89), (24, 249)])
def test_small_types_with_huge_defaults_read_and_their_defaults_are_refused(members, length):
    import resource
    raw = bytes([19]) + struct.pack("<Q", members) + (bytes([17, 11]) + struct.pack("<Q", VEC_LIMIT)) * members
    assert len(raw) == length
    t = Type.decode(k.ValueBlob(raw), k.Definitions().const())
    assert bytes(Type.encode(t)) == raw
    text = "tuple<%s>" % ", ".join(["vec<double, 16777216>"] * members)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert tavik_code(lambda: Value.create(t)) == _refused_default(text, members << 27, "create")
    items = Value.create(k.TypeVector(t))
    assert tavik_code(lambda: items.resize(1)) == _refused_default(text, members << 27, "resize")
    assert len(items) == 0
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 64 << 10  # KiB: nothing was made


def test_defaults_count_what_they_hold():
    """An optional's default holds nothing, a collection's no item, a variant's
    its first member's; four vecs of doubles of the largest size are the budget."""
    full = k.TypeVec(Type.DOUBLE, VEC_LIMIT)
    over = k.TypeTuple([full] * 4 + [Type.INT8])
    made = [
        k.TypeOptional(over), k.TypeVector(over), k.TypeMap(Type.STRING, over), k.TypeSet(over),
        k.TypeVariant([Type.INT32, over]), k.TypeTuple([k.TypeOptional(over)] * 8),
        k.TypeTuple([k.TypeMat(Type.UINT8, 4096, 4096)] * 5),
    ]
    for t in made:
        assert Value.create(t).type().runtime_id() == t.runtime_id()
    refused = [(over, "create"), (k.TypeVariant([over, Type.INT32]), "create"),
               (k.TypeTuple([k.TypeMat(Type.DOUBLE, 4096, 4096)] * 5), "create")]
    for t, context in refused:
        domain, code, message = tavik_code(lambda: Value.create(t))
        assert (domain, code) == ("TypeErrors", 55) and message.endswith(" bytes in place, past the limit of %d [%s]." % (
            DEFAULT_LIMIT, context))
    domain, code, message = tavik_code(lambda: k.ValueVec(k.TypeVec(Type.DOUBLE, 1 << 27)))
    assert (domain, code) == ("TypeErrors", 55)


def test_structure_defaults_are_refused_where_they_would_be_made():
    """A structure of eight image-sized vecs is created, written and read back;
    its default is refused wherever it would be made: a new value, a new
    document, fields that a mapping, JSON or BSON document leaves out."""
    made, blob = _registry_of_vecs(8, VEC_LIMIT)
    read = k.Definitions.decode(blob, stream_codec_instancing=k.Codec.STREAM_BINARY).const()
    assert read.is_equal(made)
    (wide,) = read.structures()
    refused = _refused_default("Geo::Wide", 8 << 27, "create")
    assert tavik_code(lambda: Value.create(wide)) == refused
    d = k.Definitions()
    d.extend(read)
    att = d.create_attachment(GEO, "wides", d.create_concept(GEO, "C"), wide)
    assert tavik_code(lambda: att.create_document()) == refused
    # The fields left out are bound together, before any is made.
    assert tavik_code(lambda: Value.create(wide, {})) == _refused_default("Geo::Wide", 8 << 27, "make")
    assert tavik_code(lambda: Value.json_decode("{}", wide, read)) == _refused_default(
        "Geo::Wide", 8 << 27, "decodeStructure")
    assert tavik_code(lambda: Value.bson_decode(k.ValueBlob(b"\x05\x00\x00\x00\x00"), wide, read)) == \
        _refused_default("Geo::Wide", 8 << 27, "decodeStructure")


def _bson(members):
    """A BSON document of (element type, name, payload) members."""
    body = b"".join(bytes([kind]) + name.encode() + b"\0" + payload for kind, name, payload in members)
    return struct.pack("<i", len(body) + 5) + body + b"\0"


def _held():
    """Held: one field whose stored default is a vec of 2^24 bytes, made once
    here; Outer: a vector of Held. 32 Helds left to their defaults hold the
    whole budget."""
    d = k.Definitions()
    s = k.TypeStructureDescriptor("Held")
    s.add_field("v", k.ValueVec(k.TypeVec(Type.UINT8, VEC_LIMIT)))
    held = d.create_structure(GEO, s)
    o = k.TypeStructureDescriptor("Outer")
    o.add_field("l", k.TypeVector(held))
    return held, d.create_structure(GEO, o), d.const()


HELD = {}


def _held_roads():
    def json_list(n):
        held, _, defs = HELD["model"]
        return Value.json_decode("[" + ",".join(["{}"] * n) + "]", k.TypeVector(held), defs)

    def bson_list(n):
        _, outer, defs = HELD["model"]
        items = _bson([(3, str(i), _bson([])) for i in range(n)])
        return Value.bson_decode(k.ValueBlob(_bson([(4, "l", items)])), outer, defs)

    def python_list(n):
        held, _, _ = HELD["model"]
        return Value.create(k.TypeVector(held), [{}] * n)

    def python_mapping(n):
        _, outer, _ = HELD["model"]
        return k.ValueStructure(outer, {"l": [{}] * n})

    def projection(n):
        held, _, defs = HELD["model"]
        return Value.loads([{}] * n, k.TypeVector(held), defs)

    def resize(n):
        held, _, _ = HELD["model"]
        items = Value.create(k.TypeVector(held))
        items.resize(n)
        return items

    return [(json_list, "decodeStructure"), (bson_list, "decodeStructure"), (python_list, "make"),
            (python_mapping, "make"), (projection, "make"), (resize, "resize")]


@pytest.mark.parametrize("road, context", _held_roads(), ids=lambda r: getattr(r, "__name__", r))
def test_a_stored_default_left_out_is_shared_and_costs_no_budget(road, context):
    """Each Held left to its default refers to the stored vec of 2^24 bytes
    that the registry holds: one call makes as many as its input or its
    caller asks for (the budget of one call holds 32 such vecs), in memory in
    proportion to their count, and a caller that changes one gets its own."""
    import resource
    if "model" not in HELD:
        HELD["model"] = _held()
    stored = HELD["model"][0].fields()[0].default_value()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    made = road(2000)
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 64 << 10  # KiB: no default was made
    items = made.at("l") if isinstance(made, k.ValueStructure) else made
    assert len(items) == 2000
    assert items.at(1999).at("v") == stored
    changed = items.at(7).at("v")
    changed[0] = 9
    assert items.at(7).at("v")[0] == 9 and items.at(8).at("v") == stored
    assert HELD["model"][0].fields()[0].default_value() == stored and stored[0] == 0


def _records():
    """Stored: a field whose stored default holds 1,000 points; Big: one
    vec<double, 2^24> (128 MiB) left to its type's default."""
    d = k.Definitions()
    p = k.TypeStructureDescriptor("Point")
    p.add_field("x", Type.DOUBLE)
    p.add_field("y", Type.DOUBLE)
    point = d.create_structure(GEO, p)
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("i0", Type.INT32)
    s.add_field("pts", Value.create(k.TypeVector(point), [{"x": 1.0, "y": 2.0}] * 1000))
    stored = d.create_structure(GEO, s)
    b = k.TypeStructureDescriptor("Big")
    b.add_field("v", k.TypeVec(Type.DOUBLE, VEC_LIMIT))
    return stored, d.create_structure(GEO, b), d.const()


def _grown(element, n, pack_sized=False):
    items = k.ValueVector(k.TypeVector(element), [], pack_sized=pack_sized)
    items.resize(n)
    return items


RECORDS = {}


@pytest.mark.parametrize("road", [
    lambda t, d, n: Value.json_decode("[" + ",".join(['{"i0": 5}'] * n) + "]", k.TypeVector(t), d),
    lambda t, d, n: Value.create(k.TypeVector(t), [{"i0": 5}] * n),
    lambda t, d, n: _grown(t, n),
], ids=["json_decode", "python_list", "resize"])
def test_records_left_to_a_stored_default_cost_their_input(road):
    """20,000 records (200 KB of JSON) leaving out a field whose stored default
    holds 1,000 points: each refers to that default, so they are made in
    memory in proportion to their count, and each reads as the 1,000 points."""
    import resource
    if not RECORDS:
        RECORDS["model"] = _records()
    stored, _, defs = RECORDS["model"]
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    items = road(stored, defs, 20000)
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 64 << 10  # KiB
    assert len(items) == 20000 and len(items.at(19999).at("pts")) == 1000
    assert items.at(0).at("pts") == stored.fields()[1].default_value()


@pytest.mark.parametrize("element, n, pack_sized, refused", [
    # the caller asks for the slots: no budget falls on them
    (Type.INT8, 6 * 10**7, True, None),
    (Type.DOUBLE, 10**6, False, None),
    # what each default holds beyond its slot is bound together
    ("big", 5, False, "the defaults of this call would hold %d bytes in place, past the limit of %d: "
                      "5 default values of Geo::Big add %d [resize]." % ((5 << 27) - 80, DEFAULT_LIMIT, (5 << 27) - 80)),
    ("big", 2**40, False, None),
])
def test_a_resize_pays_for_the_slots_it_asks_for(element, n, pack_sized, refused):
    if not RECORDS:
        RECORDS["model"] = _records()
    if element == "big":
        element = RECORDS["model"][1]
        if refused is None:  # a count past memory is refused before any default is made
            kind, code, message = tavik_code(lambda: _grown(element, n))
            assert (kind, code) == ("TypeErrors", 55) and message.startswith("the defaults of this call"), message
            return
    if refused:
        assert tavik_code(lambda: _grown(element, n, pack_sized)) == ("TypeErrors", 55, refused)
        return
    items = _grown(element, n, pack_sized)
    assert len(items) == n and items.at(n - 1) == 0 and items.at(0) == 0


def test_a_stored_default_left_out_is_made_for_the_value_that_reads_it():
    """The stored default of a field a document leaves out is copied when the
    structure is read: each value holds its own, whichever road made it."""
    d = k.Definitions()
    p = k.TypeStructureDescriptor("P")
    p.add_field("x", Type.DOUBLE)
    point = d.create_structure(GEO, p)
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("i0", Type.INT32)
    s.add_field("pts", Value.create(k.TypeVector(point), [{"x": 1.5}] * 3))
    stored = d.create_structure(GEO, s)
    defs = d.const()
    roads = [lambda: Value.json_decode('{"i0": 5}', stored, defs),
             lambda: Value.bson_decode(k.ValueBlob(_bson([(0x10, "i0", struct.pack("<i", 5))])), stored, defs),
             lambda: k.ValueStructure(stored, {"i0": 5}), lambda: Value.create(stored, {"i0": 5})]
    for road in roads:
        first, second = road(), road()
        copied = Value.copy(first)  # before anything of first was read
        first.at("pts").append({"x": 9.0})
        assert [len(v.at("pts")) for v in (first, second, copied, road())] == [4, 3, 3, 3]
        assert json.loads(Value.json_encode(second)) == {"i0": 5, "pts": [{"x": 1.5}] * 3}
        assert second == Value.json_decode('{"i0": 5, "pts": [{"x": 1.5}, {"x": 1.5}, {"x": 1.5}]}', stored,
                                           defs)
    assert len(stored.fields()[1].default_value()) == 3


def _shared_defaults():
    d = k.Definitions()
    p = k.TypeStructureDescriptor("P")
    p.add_field("x", Type.DOUBLE)
    point = d.create_structure(GEO, p)
    s = k.TypeStructureDescriptor("Shared")
    s.add_field("i0", Type.INT32)
    s.add_field("pts", Value.create(k.TypeVector(point), [{"x": 1.5}] * 3))
    s.add_field("box", Value.create(k.TypeVec(Type.DOUBLE, 3), [1.0, 2.0, 3.0]))
    return d.create_structure(GEO, s), d.const()


def _append(v):
    v.append({"x": 9.0})


def _first_x(v):
    v.x = 9.0


def _box(v):
    v[0] = 9.0


SHARED = {}
_PTS = k.Path.from_field("pts")


# Each road hands out a field (or a part of one) that the caller may change:
# the change must reach the structure it came from (or its copy), never the
# registry's stored default nor another structure that left the field out.
@pytest.mark.parametrize("road, change, reaches_origin", [
    (lambda s: s.pts, _append, True),
    (lambda s: s.at("pts"), _append, True),
    (lambda s: s.at("pts", encoded=False), _append, True),
    (lambda s: s.box, _box, True),
    (lambda s: s.at("box"), _box, True),
    (lambda s: s.pts.at(0), _first_x, True),
    (lambda s: next(iter(s.pts)), _first_x, True),
    (lambda s: s.copy().pts, _append, False),
    (lambda s: Value.copy(s).pts, _append, False),
    (lambda s: s.copy().box, _box, False),
    (lambda s: _PTS.const().at(s), _append, True),
    (lambda s: _PTS.const().at(s, encoded=False), _append, True),
    (lambda s: k.Path.from_field("pts").index(0).const().at(s), _first_x, True),
    (lambda s: k.Path.from_field("box").const().at(s), _box, True),
], ids=["attribute", "at", "at_not_encoded", "vec_attribute", "vec_at", "element_of_attribute",
        "iteration_of_attribute", "copy_then_attribute", "value_copy_then_attribute", "copy_then_vec",
        "path_at", "path_at_not_encoded", "path_at_element", "path_at_vec"])
@pytest.mark.parametrize("made", ["create", "json_decode", "vector_element", "vector_iteration"])
def test_a_field_handed_out_to_change_never_changes_the_stored_default(road, change, reaches_origin, made):
    if not SHARED:
        SHARED["model"] = _shared_defaults()
    stored, defs = SHARED["model"]
    pristine = {"i0": 0, "pts": [{"x": 1.5}] * 3, "box": [1.0, 2.0, 3.0]}
    if made == "create":
        structure, sibling = Value.create(stored), Value.create(stored)
    elif made == "json_decode":
        structure, sibling = (Value.json_decode("{}", stored, defs) for _ in range(2))
    else:
        items = Value.json_decode("[{}, {}]", k.TypeVector(stored), defs)
        structure, sibling = (items.at(0), items.at(1)) if made == "vector_element" else iter(items)
    # Read roads first: they leave the default shared and hand nothing out.
    assert repr(structure) == repr(sibling) and structure == sibling and hash(structure) == hash(sibling)
    assert json.loads(Value.json_encode(structure)) == pristine
    change(road(structure))
    assert (json.loads(Value.json_encode(structure)) != pristine) == reaches_origin
    assert json.loads(Value.json_encode(sibling)) == pristine
    assert json.loads(Value.json_encode(Value.create(stored))) == pristine
    assert json.loads(Value.json_encode(Value.json_decode("{}", stored, defs))) == pristine
    assert json.loads(Value.json_encode(stored.fields()[1].default_value())) == pristine["pts"]
    assert list(stored.fields()[2].default_value()) == pristine["box"]


def _store_model():
    d = k.Definitions()
    item = d.create_concept(GEO, "StoredItem")
    p = k.TypeStructureDescriptor("StoredP")
    p.add_field("x", Type.DOUBLE)
    point = d.create_structure(GEO, p)
    s = k.TypeStructureDescriptor("StoredDoc")
    s.add_field("i0", Type.INT32)
    s.add_field("pts", Value.create(k.TypeVector(point), [{"x": 1.5}] * 3))
    doc = d.create_structure(GEO, s)
    return doc, d.create_attachment(GEO, "stored_doc", item, doc), d.const()


def _through_mutable_state(att, defs, documents):
    ms = k.CommitMutableState(k.CommitState(defs))
    keys = [att.create_key() for _ in documents]
    for key, document in zip(keys, documents):
        ms.attachment_mutating().set(att, key, document)
    return [ms.attachment_getting().get(att, key).unwrap() for key in keys]


def _through_commit(att, defs, documents):
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(defs)
    (att,) = db.definitions().attachments()
    ms = k.CommitMutableState(db.initial_state())
    keys = [att.create_key() for _ in documents]
    for key, document in zip(keys, documents):
        ms.attachment_mutating().set(att, key, document)
    state = db.state(db.commit_mutations("stored", ms))
    return [state.attachment_getting().get(att, key).unwrap() for key in keys]


# Documents that leave a field to its stored default, put into a store and
# read back (decoded, replayed or handed over): a change to one reaches that
# one alone, never its sibling, the registry, nor a document read later.
@pytest.mark.parametrize("store", [_through_mutable_state, _through_commit], ids=["mutable_state", "commit"])
@pytest.mark.parametrize("made", ["create", "json_decode", "dict"])
def test_a_document_read_back_from_a_store_changes_alone(store, made):
    doc, att, defs = _store_model()
    pristine = {"i0": 0, "pts": [{"x": 1.5}] * 3}
    make = {"create": lambda: Value.create(doc), "json_decode": lambda: Value.json_decode("{}", doc, defs),
            "dict": lambda: {"i0": 0}}[made]
    first, second = store(att, defs, [make(), make()])
    first.pts.append({"x": 9.0})
    first.at("pts").at(0).x = 2.0
    assert len(first.pts) == 4 and first.pts.at(0).x == 2.0
    assert json.loads(Value.json_encode(second)) == pristine
    assert json.loads(Value.json_encode(Value.create(doc))) == pristine
    assert json.loads(Value.json_encode(doc.fields()[1].default_value())) == pristine["pts"]
    (again,) = store(att, defs, [make()])
    assert json.loads(Value.json_encode(again)) == pristine


def test_create():
    user, club = MODEL["user"], MODEL["club"]
    assert Value.create(Type.INT8) == Value.create(Type.INT8, None) == k.ValueInt8(0)
    assert Value.create(MODEL["point"]) == Value.create(MODEL["point"], {})
    assert Value.create(Type.UINT16, 5) == k.ValueUInt16(5)
    domain, code, message = tavik_code(lambda: Value.create(k.TypeVector(Type.UINT8), [1, 2, 300]))
    assert (domain, code) == ("P_TavikDecoderErrors", 11)
    assert message == "value is not in the range of 'uint8' while decoding 'create.vector.at(2)'."
    default = Value.create(k.TypeKey(user))
    assert isinstance(default, k.ValueKey) and str(default.instance_id()) == "00000000-0000-0000-0000-000000000000"
    key = Value.create(k.TypeKey(user), INSTANCE)
    assert str(key.instance_id()) == INSTANCE and key.type_concept() == user
    for key_type, text in ((k.TypeKey(club), "Geo::K is not a concept in key<Geo::K>"),
                           (k.TypeKey(Type.ANY_CONCEPT), "any_concept is not a concept in key<any_concept>")):
        for args in ((key_type,), (key_type, INSTANCE)):
            with pytest.raises(TypeError) as caught:
                Value.create(*args)
            assert str(caught.value) == text
    assert tavik_code(lambda: Value.create(user))[0] != ""
    with pytest.raises(RuntimeError) as caught:
        Value.create(5)
    assert str(caught.value) == "the type must be a Tavik type, not int"


def test_copy_succ_and_deduce():
    vector = Value.create(k.TypeVector(Type.INT32), [1, 2])
    copied = Value.copy(vector)
    assert copied == vector
    copied.append(3)
    assert len(vector) == 2
    seven = k.ValueInt32(7)
    assert Value.copy(seven) == seven
    assert Value.succ(k.ValueInt32(7)) == k.ValueInt32(8)
    deduced = Value.deduce([1, "a"])
    assert isinstance(deduced, k.ValueVector)
    assert str(deduced.type()) == "vector<int64|string>"
    assert Value.deduce(5) == k.ValueInt64(5) and isinstance(Value.deduce(5), k.ValueInt64)
    domain, code, message = tavik_code(lambda: Value.deduce(frozenset()))
    assert (code, message) == (23, "unhandled Python type 'frozenset' while decoding ''.")
    assert tavik_code(lambda: Value.deduce([1, frozenset()]))[2].endswith("while decoding 'List.at(1)'.")


def test_collect_blob_ids():
    assert Value.collect_blob_ids(k.ValueInt32(1)) == set()
    ids = ["ab" * 20, "cd" * 20]
    value = Value.create(k.TypeVector(Type.BLOB_ID), [ids[0], ids[1], ids[0]])
    collected = Value.collect_blob_ids(value)
    assert {str(i) for i in collected} == set(ids)
    assert all(isinstance(i, k.ValueBlobId) for i in collected)
    path = k.Path().key(Value.create(Type.BLOB_ID, ids[1])).index(2)
    assert {str(i) for i in Value.collect_blob_ids(path)} == {ids[1]}
    assert Value.collect_blob_ids(k.Path().index(1)) == set()
    for other in (5, path.const()):
        with pytest.raises(RuntimeError):
            Value.collect_blob_ids(other)


def test_bad_input_table():
    mutable = MODEL["d"]
    defs = MODEL["defs"]
    loop = []
    loop.append(loop)
    cases = [
        (lambda: Value.loads(1, Type.INT8, mutable), TypeError, None),
        (lambda: Value.decode(Value.encode(k.ValueInt8(1)), Type.INT8, mutable), TypeError, None),
        (lambda: Value.read(Type.INT8, k.StreamReaderBlob(b"\x01").stream_raw_reading(), defs), TypeError, None),
        (lambda: Value.json_decode("1", Type.INT8, mutable), TypeError, None),
        (lambda: Value.bson_decode(k.ValueBlob(b""), MODEL["point"], mutable), TypeError, None),
        (lambda: Value.decode(b"\x01", Type.INT8, defs), TypeError, None),
        (lambda: Value.write(k.ValueInt8(1), 5), TypeError, None),
        (lambda: Value.dumps(5), RuntimeError, "type must be a Tavik value, not int"),
        (lambda: Value.copy(5), RuntimeError, "type must be a Tavik value, not int"),
        (lambda: Value.hexdigest("x"), RuntimeError, "type must be a Tavik value, not str"),
        (lambda: Value.succ(None), RuntimeError, "type must be a Tavik value, not NoneType"),
        (lambda: Value.encode([1]), RuntimeError, "type must be a Tavik value, not list"),
        (lambda: Value.create("int8"), RuntimeError, "the type must be a Tavik type, not str"),
        (lambda: Value.decode(k.ValueBlob(b"\x01"), 5, defs), RuntimeError, "the type must be a Tavik type, not int"),
        (lambda: Value.json_decode("\0", Type.INT8, defs), ValueError, None),
        (lambda: Value.deduce(loop), RecursionError, None),
        (lambda: Value.loads(loop, Type.ANY, defs), RecursionError, None),
    ]
    for call, error, text in cases:
        with pytest.raises(error) as caught:
            call()
        assert type(caught.value) is error
        if text is not None:
            assert str(caught.value) == text
    domain, code, _ = tavik_code(lambda: Value.decode(k.ValueBlob(b"\x01\x02"), Type.INT32, defs))
    assert (domain, code) == ("StreamErrors", 2)
    with pytest.raises(TavikError):
        Value.json_decode("[1", Type.INT8, defs)


@pytest.mark.parametrize("indent", [0, 3, 1000, 1024])
def test_json_indents_are_blanks_at_every_level(indent):
    value = Value.create(k.TypeTuple([Type.INT32, k.TypeVector(k.TypeVector(Type.STRING))]),
                         (7, [["é", "b"], []]))
    text = Value.json_encode(value, indent)
    assert text == json.dumps(json.loads(text), indent=indent, ensure_ascii=False)


@pytest.mark.parametrize("indent", [1025, 1500, 2**31 - 1])
def test_json_indents_beyond_what_is_written_correctly_are_refused(indent):
    value = Value.create(k.TypeTuple([Type.INT32, Type.STRING]))
    with pytest.raises(TavikError, match=f"The JSON indent must be at most 1024, not {indent}"):
        Value.json_encode(value, indent)
    with pytest.raises(OverflowError):
        Value.json_encode(value, 2**31)
    with pytest.raises(TypeError):
        Value.json_encode(value, None)


def test_what_encodes_decodes_values_that_take_no_byte():
    # A vector<void> costs its 8-byte count; every reader accepts 2^20 voids
    # in one read, whatever it reads, and the writer refuses what the reader
    # would.
    defs = MODEL["defs"]
    voids = k.TypeVector(Type.VOID)
    fits = 1 << 20
    value = Value.create(voids)
    for codec in (k.Codec.STREAM_BINARY, k.Codec.STREAM_TOKEN_BINARY, k.Codec.STREAM_RAW):
        value.resize(fits)
        blob = Value.encode(value, stream_codec_instancing=codec)
        assert len(Value.decode(blob, voids, defs, stream_codec_instancing=codec)) == fits
        value.resize(fits + 1)
        assert tavik_code(lambda: Value.encode(value, stream_codec_instancing=codec)) == (
            "StreamErrors", 6, f"the data holds {fits + 1} values that take no byte, past the limit of {fits} "
                               "[writeValue].")
    # A reader told the count alone takes the budget and refuses one more.
    assert len(Value.decode(k.ValueBlob(struct.pack("<Q", fits)), voids, defs)) == fits
    claim = k.ValueBlob(struct.pack("<Q", fits + 1))
    assert tavik_code(lambda: Value.decode(claim, voids, defs))[:2] == ("StreamErrors", 2)


def test_json_refuses_numbers_it_has_no_form_for():
    # JSON writes NaN and the infinities as null, which reads back as no
    # number: they are refused with their path instead.
    point = Value.create(k.TypeVector(k.TypeTuple([Type.INT8, Type.DOUBLE])), [(1, 0.5), (2, float("-inf"))])
    assert tavik_code(lambda: Value.json_encode(point)) == (
        "JsonValueEncoderErrors", 0, "the double -inf at [1][1] has no JSON number [json_encode].")
    assert tavik_code(lambda: Value.json_encode(k.ValueFloat(float("nan")))) == (
        "JsonValueEncoderErrors", 0, "the float nan at . has no JSON number [json_encode].")
    finite = Value.create(k.TypeVector(Type.DOUBLE), [1e308, -0.0, 5e-324])
    text = Value.json_encode(finite)
    assert json.loads(text) == [1e308, -0.0, 5e-324]
    assert Value.json_decode(text, k.TypeVector(Type.DOUBLE), MODEL["defs"]) == finite


# ---- an iterable that raises while it is converted ----------------------------

def _raising(exception):
    yield 1
    raise exception


@pytest.mark.parametrize("exception", [ValueError("its own"), KeyboardInterrupt(), MemoryError()],
                         ids=["ValueError", "KeyboardInterrupt", "MemoryError"])
def test_an_iterable_that_raises_passes_its_own_exception(exception):
    for make in (lambda: Value.create(k.TypeSet(Type.INT32), _raising(exception)),
                 lambda: Value.create(k.TypeOptional(k.TypeSet(Type.INT32)), _raising(exception))):
        with pytest.raises(type(exception)) as caught:
            make()
        assert caught.value is exception
    if not isinstance(exception, ValueError):
        # No alternative of a variant takes an interruption for a refusal.
        with pytest.raises(type(exception)):
            Value.create(k.TypeVariant([Type.STRING, k.TypeSet(Type.INT32)]), _raising(exception))
    # What cannot be iterated at all is still refused by kind.
    with pytest.raises(TavikError, match="expected type 'seq type', got 'int'"):
        Value.create(k.TypeSet(Type.INT32), 3)


def test_a_mapping_whose_items_raise_passes_its_exception():
    class Items(dict):
        def items(self):
            raise LookupError("items")

    with pytest.raises(LookupError, match="items"):
        Value.create(k.TypeMap(Type.INT32, Type.INT32), Items({1: 2}))


def test_an_error_quoting_a_nul_keeps_its_whole_text():
    with pytest.raises(TavikError) as caught:
        k.ValueUUId("ab\0cd/after")
    assert str(caught.value).endswith(":UUIdErrors:1:The literal ab\\0cd/after is a malformed UUId.")


# ---- keys hold what their type admits on every reader of a value: a key of the type's concept or one below
# it, of a club member or a concept below one (as to_club_key makes it), any concept for any_concept, or the
# invalid key; the binary, JSON and BSON readers and Value.loads answer alike.

KEY_SOURCE = """namespace T {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {
  concept Top; concept Project is a Top; concept Issue; concept Sub is a Project; concept Deep is a Sub;
  club Work; membership Work Project;
  struct Ref { key<Project> project; key<Work> work; key<any_concept> any; };
  attachment<Issue, Ref> refs; };"""
KEY_ID = "00000000-0000-4000-8000-000000000007"
NIL = "00000000-0000-0000-0000-000000000000"
KEY_MEMBERS = ("project", "work", "any")


@pytest.fixture(scope="module")
def keys():
    builder = k.KQMBuilder()
    builder.append("t.kqm", KEY_SOURCE)
    report, _, reg = builder.parse()
    assert not report.has_error(), report.errors()
    concepts = {c.type_name().name(): str(c.runtime_id()) for c in reg.concepts()}
    concepts["nil"] = NIL
    return reg, concepts, reg.attachments()[0].document_type()


def key_bytes(member, pair):
    # the binary form of Ref: each key its instance id and its concept's runtime id, 16 bytes each
    pairs = {m: (NIL, NIL) for m in KEY_MEMBERS}
    pairs[member] = pair
    return b"".join(uuid.UUID(i).bytes + uuid.UUID(c).bytes for i, c in (pairs[m] for m in KEY_MEMBERS))


@pytest.mark.parametrize("member, instance, concept, code", [
    ("project", KEY_ID, "Project", None),
    ("project", KEY_ID, "Sub", None),  # a key stored under its parent's key keeps its own concept
    ("project", KEY_ID, "Deep", None),
    ("project", NIL, "nil", None),  # the type's default
    ("project", NIL, "Project", None),
    ("project", KEY_ID, "Issue", 20),
    ("project", KEY_ID, "Top", 20),  # the key's parent
    ("project", KEY_ID, "nil", 20),  # the invalid concept with a real instance
    ("work", KEY_ID, "Project", None),
    ("work", KEY_ID, "Sub", None),  # below the member, as to_club_key makes it
    ("work", KEY_ID, "Deep", None),
    ("work", NIL, "nil", None),
    ("work", KEY_ID, "Issue", 21),
    ("work", KEY_ID, "Top", 21),
    ("work", KEY_ID, "nil", 21),
    ("any", KEY_ID, "Issue", None),
    ("any", NIL, "nil", None),
    ("any", KEY_ID, "nil", 20),
])
@pytest.mark.parametrize("form", ["json", "bson", "binary", "loads"])
def test_keys_hold_a_concept_their_type_admits_on_every_reader(keys, member, instance, concept, code, form):
    reg, concepts, ref = keys
    pair = [instance, concepts[concept]]
    decode = {
        "json": lambda: Value.json_decode(json.dumps({member: pair}), ref, reg),
        "bson": lambda: Value.bson_decode(k.ValueBlob(bson_document([(member, pair)])), ref, reg),
        "binary": lambda: Value.decode(k.ValueBlob(key_bytes(member, pair)), ref, reg),
        "loads": lambda: Value.loads({member: pair}, ref, reg),
    }[form]
    if code is None:
        value = decode()
        assert Value.json_decode(Value.json_encode(value), ref, reg) == value
        assert Value.bson_decode(Value.bson_encode(value), ref, reg) == value
        assert Value.decode(Value.encode(value), ref, reg) == value
        assert Value.loads(Value.dumps(value), ref, reg) == value
        return
    expected = {
        "json": ("JsonValueDecoderErrors", code), "bson": ("JsonValueDecoderErrors", code),
        "binary": ("KeyErrors", 4),
        "loads": ("P_TavikDecoderErrors", 24) if member == "work" else ("KeyErrors", 4),
    }[form]
    assert tavik_code(decode)[:2] == expected


def test_a_club_key_that_to_club_key_makes_reads_back_on_every_road(keys):
    reg, _, ref = keys
    (work,) = reg.clubs()
    deep = [c for c in reg.concepts() if c.type_name().name() == "Deep"][0]
    value = Value.create(ref)
    value.set("work", k.ValueKey.create(deep, k.ValueUUId(KEY_ID)).to_club_key(work))
    assert Value.json_decode(Value.json_encode(value), ref, reg) == value
    assert Value.bson_decode(Value.bson_encode(value), ref, reg) == value
    assert Value.decode(Value.encode(value), ref, reg) == value
    assert Value.loads(Value.dumps(value), ref, reg) == value


def bson_document(members):
    # BSON by hand: strings (0x02) and arrays of strings (0x04)
    def text(s):
        raw = s.encode() + b"\0"
        return struct.pack("<i", len(raw)) + raw

    def document(items):
        body = b""
        for name, item in items:
            if isinstance(item, list):
                body += b"\x04" + name.encode() + b"\0" + document([(str(i), x) for i, x in enumerate(item)])
            else:
                body += b"\x02" + name.encode() + b"\0" + text(item)
        return struct.pack("<i", len(body) + 5) + body + b"\0"

    return document(members)
