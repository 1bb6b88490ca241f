"""The plain projection of values onto Python's own objects (Value.dumps) and
its reader (Value.loads), in the default and the JSON mode, with Python's json
as the judge of what the JSON mode promises."""
import json
import subprocess
import sys
import struct
import uuid

import pytest

import kqtavik as k
from kqtavik import TavikError, Type, Value

GEO = k.NameSpace(k.ValueUUId("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo")
NIL = "00000000-0000-0000-0000-000000000000"
P1, P2, P3 = (str(uuid.UUID(int=i << 64)) for i in (1, 2, 3))
INSTANCE = "00112233-4455-6677-8899-aabbccddeeff"


def make_model():
    """Geo: concepts User and Other, a club K of User, the enumeration Color and a structure Point."""
    d = k.Definitions()
    user = d.create_concept(GEO, "User")
    other = d.create_concept(GEO, "Other")
    club = d.create_club(GEO, "K")
    d.create_membership(club, user)
    color = k.TypeEnumerationDescriptor("Color")
    color.add_case("red")
    color.add_case("green")
    color = d.create_enumeration(GEO, color)
    point = k.TypeStructureDescriptor("Point")
    point.add_field("x", Type.INT32)
    point.add_field("color", color)
    point = d.create_structure(GEO, point)
    return dict(defs=d.const(), user=user, other=other, club=club, color=color, point=point)


MODEL = make_model()


@pytest.fixture
def model():
    return MODEL


def tavik_error(call):
    """(code, message) of the TavikError that call raises."""
    with pytest.raises(TavikError) as caught:
        call()
    text = str(caught.value)
    _, _, domain, code, message = text.split(":", 4)
    return domain, int(code), message


# ---- dumps: the format -------------------------------------------------------------

def test_dumps_format_by_kind(model):
    cases = [
        # value, default mode, JSON mode
        (k.ValueSet(k.TypeSet(Type.INT64), [3, 1, 2]), {1, 2, 3}, [1, 2, 3]),
        (k.ValueMap(k.TypeMap(Type.STRING, Type.INT64), {"b": 2, "a": 1}), {"a": 1, "b": 2},
         [("a", 1), ("b", 2)]),
        (k.ValueMat(k.TypeMat(Type.INT32, 2, 3), [[1, 2, 3], [4, 5, 6]]), ((1, 2, 3), (4, 5, 6)), None),
        (k.ValueVec(k.TypeVec(Type.UINT8, 3), [1, 2, 255]), (1, 2, 255), None),
        (k.ValueBlob(b"\x00\xff"), b"\x00\xff", "AP8="),
        (k.ValueBlob(b""), b"", ""),
        (k.ValueFloat(0.1), 0.10000000149011612, None),
        (k.ValueAny(), None, None),
        (k.ValueVoid(), None, None),
        (k.ValueOptional(k.TypeOptional(Type.INT32)), None, None),
        (k.ValueOptional(k.TypeOptional(Type.VOID), None), None, None),
        (k.ValueVariant(k.TypeVariant([Type.INT32, Type.STRING]), 7), 7, None),
        (k.ValueTuple(k.TypeTuple([Type.INT8, Type.STRING]), [1, "a"]), (1, "a"), None),
        (k.ValueUInt64(2 ** 64 - 1), 2 ** 64 - 1, None),
        (k.ValueUUId(INSTANCE), INSTANCE, None),
        (Value.create(Type.BLOB_ID, "AB" * 20), "ab" * 20, None),
        (Value.create(model["color"], "red"), ".red", None),
        (Value.create(model["point"], {"x": 4}), {"x": 4, "color": ".red"}, None),
        (Value.create(k.TypeKey(model["user"])), (NIL, NIL), None),
        (Value.create(k.TypeKey(model["user"]), INSTANCE), (INSTANCE, str(model["user"].runtime_id())), None),
        (k.ValueSet(k.TypeSet(Type.INT32), []), set(), []),
        (k.ValueMap(k.TypeMap(Type.INT32, Type.INT32), {}), {}, []),
    ]
    for value, plain, as_json in cases:
        assert Value.dumps(value) == plain, repr(value)
        assert type(Value.dumps(value)) is type(plain)
        expected = plain if as_json is None else as_json
        assert Value.dumps(value, json=True) == expected, repr(value)
        json.dumps(Value.dumps(value, json=True))


def floats(*numbers):
    """A vector of floats read from bytes, the one way to a float infinity."""
    blob = struct.pack("<Q", len(numbers)) + struct.pack("<%df" % len(numbers), *numbers)
    return Value.decode(k.ValueBlob(blob), k.TypeVector(Type.FLOAT), k.Definitions().const())


def test_dumps_json_mode_refuses_the_numbers_json_text_has_not(model):
    """Python's json would write Infinity or NaN, which is no JSON text and,
    for a float infinity, does not read back: the JSON mode refuses them as
    json_encode does; the default mode keeps them."""
    inf, nan = float("inf"), float("nan")
    doubles = Value.create(k.TypeVector(Type.DOUBLE), [1.0, nan])
    cases = [
        (k.ValueDouble(-inf), "the double -inf at . has no JSON number [dumps]."),
        (doubles, "the double nan at [1] has no JSON number [dumps]."),
        (floats(0.5, inf), "the float inf at [1] has no JSON number [dumps]."),
        (k.ValueVec(k.TypeVec(Type.DOUBLE, 2), [1.0, inf]), "the double inf at [1] has no JSON number [dumps]."),
        (k.ValueMat(k.TypeMat(Type.DOUBLE, 2, 2), [[1, 2], [nan, 4]]),
         "the double nan at [2] has no JSON number [dumps]."),
        (Value.create(k.TypeSet(Type.DOUBLE), [1.0, inf]), "the double inf at .element[1] has no JSON number [dumps]."),
        (Value.create(k.TypeMap(Type.STRING, Type.DOUBLE), {"a": 1.0, "b": -inf}),
         "the double -inf at ['b'] has no JSON number [dumps]."),
        (k.ValueAny(Value.create(k.TypeTuple([Type.INT32, Type.DOUBLE]), [1, nan])),
         "the double nan at ![1] has no JSON number [dumps]."),
    ]
    for value, message in cases:
        assert tavik_error(lambda: Value.dumps(value, json=True)) == ("JsonValueEncoderErrors", 0, message)
        assert tavik_error(lambda: Value.json_encode(value))[2] == message.replace("[dumps]", "[json_encode]")
        plain = Value.dumps(value)  # the default mode projects them
        assert plain is not None
    finite = Value.create(k.TypeVector(Type.DOUBLE), [1.0, -0.0, 1e308, 5e-324])
    text = json.dumps(Value.dumps(finite, json=True), allow_nan=False)
    assert Value.loads(json.loads(text), finite.type(), model["defs"]) == finite
    text = json.dumps(Value.dumps(floats(3.4028234663852886e38, 1.5e-45), json=True), allow_nan=False)
    assert Value.loads(json.loads(text), k.TypeVector(Type.FLOAT), model["defs"]) == floats(3.4028234663852886e38,
                                                                                           1.5e-45)


def test_dumps_of_unhashable_keys_needs_the_json_mode():
    t = k.TypeMap(k.TypeVector(Type.INT32), Type.INT8)
    value = Value.create(t, {(1, 2): 3})
    with pytest.raises(TypeError):
        Value.dumps(value)
    assert Value.dumps(value, json=True) == [([1, 2], 3)]
    nested = Value.create(k.TypeSet(k.TypeSet(Type.INT8)), [[1], [2, 3]])
    with pytest.raises(TypeError):
        Value.dumps(nested)
    assert Value.dumps(nested, json=True) == [[1], [2, 3]]


def test_dumps_keeps_one_dict_entry_for_keys_equal_in_python():
    # An int64 1 and a double 1.0 are two keys of the map, one key of a dict.
    value = Value.create(k.TypeMap(Type.ANY, Type.STRING), {k.ValueAny(1): "int", k.ValueAny(1.0): "double"})
    assert len(value) == 2
    plain = Value.dumps(value)
    assert plain == {1: "double"} and type(next(iter(plain))) is int
    assert Value.dumps(value, json=True) == [(1, "int"), (1.0, "double")]


def test_dumps_of_an_xarray_projects_its_memento():
    t = k.TypeXArray(Type.INT32)
    value = Value.loads(([P1, P2, P3, NIL], [P2], {P1: 10, P3: 30}), t, k.Definitions().const())
    assert Value.dumps(value) == ([P1, P2, P3, NIL], [P2], {P1: 10, P3: 30})
    assert Value.dumps(value, json=True) == ([P1, P2, P3, NIL], [P2], [(P1, 10), (P3, 30)])
    assert list(value) == [10, 30]


# Every plain number kind, at its limits.
NUMBER_VECTORS = [
    (Type.UINT8, [0, 255, 7]), (Type.UINT16, [65535, 1]), (Type.UINT32, [2**32 - 1, 0]),
    (Type.UINT64, [2**64 - 1, 3]), (Type.INT8, [-128, 127]), (Type.INT16, [-32768, 5]),
    (Type.INT32, [-2**31, 2**31 - 1]), (Type.INT64, [-2**63, 2**63 - 1]),
    (Type.FLOAT, [0.1, -0.0, 3.4e38]), (Type.DOUBLE, [0.1, -0.0, 1e300]),
]


@pytest.mark.parametrize("codec", ["STREAM_RAW", "STREAM_BINARY", "STREAM_TOKEN_BINARY"])
def test_dumps_of_packed_number_vectors_reads_as_element_by_element(codec):
    """Packed vectors of plain numbers are projected in bulk, over several bulk
    pieces: the same numbers, of the same Python types, as their elements."""
    instancing = getattr(k.Codec, codec)
    for element, numbers in NUMBER_VECTORS:
        t = k.TypeVector(element)
        items = numbers * 400
        packed = k.ValueVector(t, items, pack_sized=True, stream_codec_instancing=instancing)
        assert packed.is_pack_sized()
        expected = [repr(x) for x in packed]
        for as_json in (False, True):
            projected = Value.dumps(packed, json=as_json)
            assert type(projected) is list and [repr(x) for x in projected] == expected
            assert projected == Value.dumps(k.ValueVector(t, items), json=as_json)
        assert Value.dumps(k.ValueVector(t, pack_sized=True, stream_codec_instancing=instancing)) == []
    t = k.TypeMap(Type.STRING, k.TypeVector(Type.DOUBLE))
    d = {"a": [0.5, 2.0], "b": [], "c": [1e-300] * 1000}
    blob = Value.encode(Value.create(t, d), stream_codec_instancing=instancing)
    defs = k.Definitions().const()
    assert Value.dumps(Value.decode(blob, t, defs, stream_codec_instancing=instancing, pack_sized=True)) == d


def test_dumps_of_a_packed_vector_the_codec_refuses_raises_as_its_element_does():
    t = k.TypeVector(Type.DOUBLE)
    codec = k.Codec.STREAM_TOKEN_BINARY
    raw = bytes(Value.encode(k.ValueVector(t, [1.0, 2.0, 3.0]), stream_codec_instancing=codec).encoded())
    token = raw.index(struct.pack("<d", 2.0)) - 1
    bad = raw[:token] + bytes([raw[token] ^ 0xFF]) + raw[token + 1:]
    packed = Value.decode(k.ValueBlob(bad), t, k.Definitions().const(), stream_codec_instancing=codec,
                          pack_sized=True)
    with pytest.raises(TavikError) as element:
        packed[1]
    with pytest.raises(TavikError) as projected:
        Value.dumps(packed)
    assert str(projected.value) == str(element.value)
    assert "StreamErrors:10:Unknown token" in str(element.value)


def test_dumps_refuses_what_is_no_value():
    with pytest.raises(RuntimeError) as caught:
        Value.dumps(5)
    assert str(caught.value) == "type must be a Tavik value, not int"
    with pytest.raises(TypeError):
        Value.dumps(k.ValueInt32(1), True)


def test_dumps_of_a_deep_chain_of_any_boxes_raises_recursion_error():
    box = k.ValueAny(1)
    for _ in range(5000):
        outer = k.ValueAny()
        outer.wrap(box)
        box = outer
    with pytest.raises(RecursionError):
        Value.dumps(box)
    shallow = k.ValueAny()
    shallow.wrap(k.ValueAny(2))
    assert Value.dumps(shallow) == 2


# ---- loads ------------------------------------------------------------------------

def kinds(m):
    """(id, type, initial value for Value.create) of one value of each kind."""
    return [
        ("void", Type.VOID, None),
        ("bool", Type.BOOL, True),
        ("uint8", Type.UINT8, 200),
        ("uint16", Type.UINT16, 60000),
        ("uint32", Type.UINT32, 2 ** 32 - 1),
        ("uint64", Type.UINT64, 2 ** 64 - 1),
        ("int8", Type.INT8, -128),
        ("int16", Type.INT16, -3),
        ("int32", Type.INT32, 7),
        ("int64", Type.INT64, -(2 ** 63)),
        ("float", Type.FLOAT, 0.1),
        ("double", Type.DOUBLE, 2.5),
        ("blob_id", Type.BLOB_ID, "cd" * 20),
        ("commit_id", Type.COMMIT_ID, "ef" * 20),
        ("uuid", Type.UUID, INSTANCE),
        ("string", Type.STRING, "h\u00e9llo"),
        ("blob", Type.BLOB, b"\x00\x01\xff"),
        ("vec", k.TypeVec(Type.DOUBLE, 3), [1.5, 2, 3]),
        ("mat", k.TypeMat(Type.INT16, 2, 3), [[1, 2, 3], [4, 5, 6]]),
        ("tuple", k.TypeTuple([Type.STRING, Type.BLOB, Type.INT8]), ["a", b"b", 3]),
        ("optional", k.TypeOptional(Type.INT32), 5),
        ("optional-nil", k.TypeOptional(Type.INT32), None),
        ("vector", k.TypeVector(k.TypeVector(Type.INT64)), [[1], [], [2, 3]]),
        ("set", k.TypeSet(Type.STRING), ["b", "a"]),
        ("set-of-sets", k.TypeSet(k.TypeSet(Type.INT8)), [[1], [2, 3]]),
        ("map", k.TypeMap(Type.INT32, k.TypeVector(Type.STRING)), {2: ["x"], 1: []}),
        ("map-vector-keys", k.TypeMap(k.TypeVector(Type.INT32), Type.INT8), {(1, 2): 3}),
        ("xarray", k.TypeXArray(Type.STRING), ["a", "b"]),
        ("any", Type.ANY, 5),
        ("variant", k.TypeVariant([Type.INT64, Type.STRING]), "x"),
        ("enum", m["color"], "green"),
        ("struct", m["point"], {"x": -1, "color": 1}),
        ("key", k.TypeKey(m["user"]), INSTANCE),
        ("key-default", k.TypeKey(m["user"]), None),
    ]


KIND_IDS = [entry[0] for entry in kinds(MODEL)]
UNHASHABLE = {"set-of-sets", "map-vector-keys"}


@pytest.mark.parametrize("kind", KIND_IDS)
@pytest.mark.parametrize("as_json", [False, True], ids=["default", "json"])
def test_each_kind_reads_back_equal_from_its_projection(model, kind, as_json):
    _, t, initial = next(entry for entry in kinds(model) if entry[0] == kind)
    value = Value.create(t, initial)
    if kind in UNHASHABLE and not as_json:
        with pytest.raises(TypeError):
            Value.dumps(value)
        return
    plain = Value.dumps(value, json=as_json)
    if as_json:
        plain = json.loads(json.dumps(plain))  # tuples come back as lists
    back = Value.loads(plain, t, model["defs"])
    assert back == value
    assert Value.dumps(back, json=True) == Value.dumps(value, json=True)


def test_loads_refusals_name_the_path(model):
    defs = model["defs"]
    color = model["color"]
    cases = [
        # object, type, domain, code, message
        ([1, 2], k.TypeVec(Type.INT64, 3), "P_TavikDecoderErrors", 1,
         "expected seq of size 3, got 2 while decoding 'vec'."),
        ((("a", 1),), k.TypeMap(Type.STRING, Type.INT64), "P_TavikDecoderErrors", 0,
         "expected type 'dict or list', got 'tuple' while decoding ''."),
        ("red", color, "P_TavikDecoderErrors", 20,
         "malformed enumeration case 'red' while decoding 'enum('Geo::Color')'."),
        ("red.", color, "P_TavikDecoderErrors", 20,
         "malformed enumeration case 'red.' while decoding 'enum('Geo::Color')'."),
        ("a.b.c", color, "P_TavikDecoderErrors", 20,
         "malformed enumeration case 'a.b.c' while decoding 'enum('Geo::Color')'."),
        (5, color, "P_TavikDecoderErrors", 0, "expected type 'str', got 'int' while decoding 'enum('Geo::Color')'."),
        (".blue", color, "TypeErrors", 33,
         "the case blue is not defined for enum Geo::Color [enum('Geo::Color')]."),
        ([[1, 2, 3], [4, 5]], k.TypeMat(Type.FLOAT, 2, 3), "P_TavikDecoderErrors", 1,
         "expected seq of size 3, got 2 while decoding 'mat'."),
        ([("a", 1), ("b", 2), ("c", "x")], k.TypeMap(Type.STRING, Type.INT64), "P_TavikDecoderErrors", 0,
         "expected type 'long', got 'str' while decoding 'MapAsList.at(2).value.int64'."),
        ({"z": 1}, model["point"], "P_TavikDecoderErrors", 23,
         "expected field 'z' for structure 'Geo::Point' while decoding 'struct('Geo::Point')'."),
        ({1: 1}, model["point"], "P_TavikDecoderErrors", 0,
         "expected type 'str', got 'int' while decoding 'struct('Geo::Point').at(0)'."),
        ([1], model["point"], None, None, None),
        ((INSTANCE, NIL), k.TypeKey(model["club"]), "P_TavikDecoderErrors", 24,
         "unregister member 'Invalid' in Geo::K while decoding 'key.club'."),
        ((INSTANCE, NIL), k.TypeKey(model["user"]), "KeyErrors", 4,
         "a key of the concept Invalid is no value of key<Geo::User> [key.concept]."),
        ((INSTANCE, str(model["other"].runtime_id())), k.TypeKey(model["club"]), "P_TavikDecoderErrors", 24,
         "unregister member 'Geo::Other' in Geo::K while decoding 'key.club'."),
        ((INSTANCE, INSTANCE), k.TypeKey(model["user"]), "TypeErrors", 85, None),
        ((INSTANCE,), k.TypeKey(model["user"]), "P_TavikDecoderErrors", 1,
         "expected seq of size 2, got 1 while decoding 'key.concept'."),
        ((5, NIL), k.TypeKey(model["user"]), "P_TavikDecoderErrors", 0,
         "expected type 'str', got 'int' while decoding 'key.concept.instanceId.uuid'."),
        (1, k.TypeVariant([Type.STRING, Type.BLOB]), "P_TavikDecoderErrors", 0,
         "expected type 'string|blob', got 'int' while decoding 'variant'."),
        (5, model["user"], "TypeErrors", 1, "expected key<Geo::User>, got Geo::User []."),
    ]
    for obj, t, domain, code, message in cases:
        if domain is None:
            with pytest.raises(AttributeError):
                Value.loads(obj, t, defs)
            continue
        got = tavik_error(lambda: Value.loads(obj, t, defs))
        assert got[:2] == (domain, code), (obj, got)
        if message is not None:
            assert got[2] == message, (obj, got)


def test_loads_accepts_the_lenient_shapes(model):
    defs = model["defs"]
    color = model["color"]
    # the default key of a club reads back, as it does from JSON, BSON and bytes
    club = k.TypeKey(model["club"])
    club_key = Value.loads((NIL, NIL), club, defs)
    assert str(club_key.instance_id()) == NIL and Value.dumps(club_key) == (NIL, NIL)
    assert Value.json_decode(Value.json_encode(club_key), club, defs) == club_key
    assert Value.loads(".red", color, defs) == Value.loads("Color.red", color, defs) == Value.create(color, "red")
    t_map = k.TypeMap(Type.STRING, Type.INT64)
    expected = Value.create(t_map, {"a": 1, "b": 3})
    for shape in ({"a": 1, "b": 3}, [("a", 1), ("b", 3)], [["a", 1], ["b", 3]], [("b", 2), ("a", 1), ("b", 3)]):
        assert Value.loads(shape, t_map, defs) == expected
    t_set = k.TypeSet(Type.STRING)
    expected = Value.create(t_set, ["a", "b"])
    for shape in (["a", "b", "a"], ("b", "a"), {"a", "b"}, frozenset("ab"), {"a": 0, "b": 1}, "abba"):
        assert Value.loads(shape, t_set, defs) == expected
    assert Value.loads({}, model["point"], defs) == Value.create(model["point"])
    assert Value.loads([1, [2]], Type.VOID, defs) == k.ValueVoid()
    mat = k.ValueMat(k.TypeMat(Type.FLOAT, 2, 3), [[1, 2, 3], [4, 5, 6]])
    assert Value.loads(mat, k.TypeMat(Type.FLOAT, 2, 3), defs) == mat
    assert tavik_error(lambda: Value.loads(mat, k.TypeMat(Type.FLOAT, 3, 2), defs))[:2] == ("TypeErrors", 110)
    # a key of an unrelated concept is no key of the type's, as on every other reader
    assert tavik_error(lambda: Value.loads((INSTANCE, str(model["other"].runtime_id())), k.TypeKey(model["user"]),
                                           defs))[:2] == ("KeyErrors", 4)
    member = Value.loads((INSTANCE, str(model["user"].runtime_id())), k.TypeKey(model["club"]), defs)
    assert member.type_concept() == model["user"]


def test_loads_of_the_cases_that_do_not_read_back_equal(model):
    defs = model["defs"]
    variant = k.TypeVariant([Type.DOUBLE, Type.INT64])
    five = Value.loads(Value.dumps(k.ValueVariant(variant, 5)), variant, defs)
    assert Value.dumps(five) == 5.0 and type(Value.dumps(five)) is float
    nil_any = Value.loads(Value.dumps(k.ValueAny()), Type.ANY, defs)
    assert repr(nil_any) == "Any(void)" and nil_any != k.ValueAny()
    assert Value.dumps(nil_any) is None


def xarray_bytes(positions, disabled, elements):
    """The StreamBinary form of a position array of int32 holding exactly this state."""
    ids = lambda items: struct.pack("<Q", len(items)) + b"".join(uuid.UUID(p).bytes for p in items)
    held = b"".join(uuid.UUID(p).bytes + struct.pack("<i", v) for p, v in elements.items())
    return ids(positions) + ids(disabled) + struct.pack("<Q", len(elements)) + held


@pytest.mark.parametrize("positions, disabled, elements, code, named", [
    ([P1, NIL], [P2], {}, 30, P2),            # disabled but not listed
    ([P1, NIL], [], {P2: 4}, 30, P2),         # a value off the list
    ([P1], [], {}, 30, NIL),                  # no end marker
    ([NIL, P1], [], {}, 30, NIL),             # end marker not last
    ([], [], {}, 30, NIL),                    # nothing at all
    ([P1, P1, NIL], [], {}, 31, P1),          # a position twice
    ([P1, NIL, NIL], [], {}, 31, NIL),        # end marker twice
])
def test_a_position_array_that_is_not_whole_is_refused_alike_at_every_entry(model, positions, disabled,
                                                                           elements, code, named):
    defs = model["defs"]
    t = k.TypeXArray(Type.INT32)
    word = "not found" if code == 30 else "is ready defined"
    wanted = ("ContainerErrors", code, "Position {%s} %s [setMemento]." % (named, word))
    assert tavik_error(lambda: Value.loads((positions, disabled, elements), t, defs)) == wanted
    blob = k.ValueBlob(xarray_bytes(positions, disabled, elements))
    assert tavik_error(lambda: Value.decode(blob, t, defs)) == wanted
    assert tavik_error(lambda: Value.json_decode(json.dumps([positions, disabled, elements]), t, defs)) == wanted


def test_loads_of_a_whole_position_array_reads_back(model):
    defs = model["defs"]
    t = k.TypeXArray(Type.INT32)
    state = ([P1, P2, NIL], [P2], {P1: 4, P2: 5})
    back = Value.loads(state, t, defs)
    assert Value.dumps(back) == state and len(back) == 1 and back.at(k.ValueUUId(P2)) == 5
    assert Value.decode(k.ValueBlob(xarray_bytes(*state)), t, defs) == back
    assert tavik_error(lambda: Value.loads(([P1, NIL], []), t, defs))[:2] == ("P_TavikDecoderErrors", 1)


def test_loads_stops_on_python_errors(model):
    defs = model["defs"]

    class Broken(list):
        def __getitem__(self, i):
            raise LookupError("no item")

    cases = [
        (5, k.TypeSet(Type.INT8), TypeError),
        ([("a",)], k.TypeMap(Type.STRING, Type.INT8), IndexError),
        ([5], k.TypeMap(Type.STRING, Type.INT8), TypeError),
        ([[1, 2], 3], k.TypeMat(Type.INT8, 2, 2), TypeError),
        ("\ud800.red", model["color"], UnicodeEncodeError),
        (Broken([1]), k.TypeVector(Type.INT8), LookupError),
    ]
    for obj, t, error in cases:
        with pytest.raises(error):
            Value.loads(obj, t, defs)


def test_loads_of_deep_or_self_containing_lists_raises_recursion_error(model):
    defs = model["defs"]
    loop = []
    loop.append(loop)
    deep = []
    for _ in range(100000):
        deep = [deep]
    for obj in (loop, deep):
        with pytest.raises(RecursionError):
            Value.loads(obj, Type.ANY, defs)
    # No type nests deeper than the readers read: the deepest one loads.
    t = k.TypeOptional(Type.INT8)
    for _ in range(254):
        t = k.TypeOptional(t)
    assert Value.loads(5, t, defs).representation().count("Optional(") == 255
    with pytest.raises(k.TavikError, match="nests deeper than 256 levels"):
        k.TypeOptional(t)
    # The path is whole again afterwards.
    assert tavik_error(lambda: Value.loads([1, 2], k.TypeVec(Type.INT64, 3), defs))[2].endswith("decoding 'vec'.")


def test_loads_takes_only_a_read_only_registry(model):
    with pytest.raises(TypeError):
        Value.loads(1, Type.INT8, k.Definitions())
    assert Value.loads(1, Type.INT8, k.Definitions().const()) == k.ValueInt8(1)
    with pytest.raises(RuntimeError) as caught:
        Value.loads(1, 5, model["defs"])
    assert str(caught.value) == "the type must be a Tavik type, not int"


def test_deep_python_data_past_a_raised_recursion_limit_ends_in_recursion_error_on_a_small_stack():
    # The converters hold their own bound whatever limit the program sets, so
    # that data nested a million deep is refused before the C stack runs out.
    code = (
        "import sys, threading\n"
        "import kqtavik as k\n"
        "from kqtavik import Type, Value\n"
        "sys.setrecursionlimit(10 ** 7)\n"
        "def run():\n"
        "    defs = k.Definitions().const()\n"
        "    deep_list, deep_dict = [], {}\n"
        "    for _ in range(10 ** 6):\n"
        "        deep_list, deep_dict = [deep_list], {'a': deep_dict}\n"
        "    box = k.ValueAny(1)\n"
        "    for _ in range(10 ** 6):\n"
        "        outer = k.ValueAny(); outer.wrap(box); box = outer\n"
        "    calls = [lambda: Value.deduce(deep_list), lambda: Value.deduce(deep_dict),\n"
        "             lambda: Value.loads(deep_list, Type.ANY, defs), lambda: Value.create(Type.ANY, deep_list),\n"
        "             lambda: Value.dumps(box)]\n"
        "    for call in calls:\n"
        "        try:\n"
        "            call()\n"
        "            print('answered')\n"
        "        except RecursionError:\n"
        "            print('refused')\n"
        "    box = outer = None\n"
        "threading.stack_size(1 << 20)\n"
        "t = threading.Thread(target=run); t.start(); t.join()\n"
    )
    other = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (other.returncode, other.stdout.split()) == (0, ["refused"] * 5), other.stderr
