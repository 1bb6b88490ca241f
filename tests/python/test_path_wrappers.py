"""Paths from Python: the builder kqtavik.Path, its view kqtavik.PathConst,
their components and the set-element and map-entry records."""
import uuid

import pytest

import kqtavik
from kqtavik import Path, Type

P = Path


def text_map():
    """map<string, vector<int32>> {'k': [1, 2, 3]}"""
    t = kqtavik.TypeMap(Type.STRING, kqtavik.TypeVector(Type.INT32))
    return kqtavik.ValueMap(t, {"k": [1, 2, 3]})


def nested_map():
    """map<string, map<string, int32>> {'k': {'a': 1}}"""
    inner = kqtavik.TypeMap(Type.STRING, Type.INT32)
    return kqtavik.ValueMap(kqtavik.TypeMap(Type.STRING, inner), {"k": {"a": 1}})


REPRESENTATIONS = [
    (lambda: P(), "."),
    (lambda: P.from_field("a").index(3).key("k"), ".a[3]['k']"),
    (lambda: P.from_element(2), ".element[2]"),
    (lambda: P.from_entry("k"), "['k'].entry"),
    (lambda: P.from_index(2**64 - 1), "[18446744073709551615]"),
    (lambda: P.from_index(0), "[0]"),
    (lambda: P.from_index(True), "[1]"),
    (lambda: P.from_unwrap(), "!"),
    (lambda: P.from_key(7), "[7]"),
    (lambda: P.from_position(kqtavik.ValueUUId("00112233-4455-6677-8899-AABBCCDDEEFF")),
     "[{00112233-4455-6677-8899-aabbccddeeff}]"),
    (lambda: P().unwrap().field("x").entry("k").index(0).element(1), "!.x['k'].entry[0].element[1]"),
    (lambda: P.from_field("a") / "b" / P.from_index(1), ".a.b[1]"),
    (lambda: P.from_field("a").const() / "b", ".a.b"),
    (lambda: P.from_field("a").const() / P.from_index(1).const(), ".a[1]"),
]


def test_representations():
    for make, expected in REPRESENTATIONS:
        p = make()
        assert p.representation() == repr(p) == str(p) == expected


def test_builder_appends_in_place():
    p = P.from_field("a")
    view = p.const()
    copy = p.copy()
    assert p.field("b") is p
    assert repr(view) == ".a.b" and repr(copy) == ".a"
    q = p
    q /= "c"
    assert q is p and repr(p) == ".a.b.c"
    r = p / "d"
    assert r is not p and repr(p) == ".a.b.c" and repr(r) == ".a.b.c.d"
    p /= P.from_index(1)
    assert repr(p) == ".a.b.c[1]"


def test_appending_a_path_to_itself_doubles_it():
    p = P.from_field("a").index(1)
    assert repr(p.path(p.const())) == ".a[1].a[1]"
    q = P.from_field("x")
    q /= q
    assert repr(q) == ".x.x"


def test_constructor_copies_a_view():
    p = P.from_field("a")
    copy = P(p.const())
    copy.field("b")
    assert repr(p) == ".a" and repr(copy) == ".a.b"
    assert P(path=p.const()) == p
    assert P().const().is_root()


def test_comparison():
    a, b = P.from_field("a"), P.from_field("a")
    assert a == b and not (a != b)
    assert a != P.from_field("b")
    assert a.const() == b.const()
    assert a != a.const() and a.const() != a
    with pytest.raises(TypeError):
        a < b
    for obj in (P(), P().const()):
        with pytest.raises(TypeError):
            hash(obj)


def test_key_deduction():
    key = P.from_key([1, 2]).const().components()[0]
    assert repr(key) == "{type: Key, value: [1, 2]:vector<int64>}"
    with pytest.raises(kqtavik.TavikError):
        P.from_key(object())
    with pytest.raises(kqtavik.TavikError):
        P().entry(object())


BAD_BUILDS = [
    (lambda: P(None), TypeError),
    (lambda: P(P()), TypeError),
    (lambda: P.from_index(1.5), TypeError),
    (lambda: P.from_field(None), TypeError),
    (lambda: P.from_field("a\0b"), ValueError),
    (lambda: P.from_position("00112233-4455-6677-8899-aabbccddeeff"), TypeError),
    (lambda: P() / P().const(), TypeError),
    (lambda: P().const() / P(), TypeError),
    (lambda: P() / 3, TypeError),
    (lambda: P() / "\ud800", UnicodeEncodeError),
    (lambda: P().const().has_prefix(P()), TypeError),
    (lambda: kqtavik.PathConst(), TypeError),
    (lambda: kqtavik.PathComponent(), TypeError),
]


def test_bad_builds_leave_the_path_unchanged():
    p = P.from_field("a")
    for call, error in BAD_BUILDS:
        with pytest.raises(error):
            call()
    for call, error in [
        (lambda: p.index("1"), TypeError),
        (lambda: p.field("a\0"), ValueError),
        (lambda: p.path(p), TypeError),
        (lambda: p.key(object()), kqtavik.TavikError),
        (lambda: p.position(3), TypeError),
    ]:
        with pytest.raises(error):
            call()
        assert repr(p) == ".a"
    with pytest.raises(TypeError):
        p /= 3
    assert repr(p) == ".a"


def test_view_queries():
    v = P.from_field("a").index(3).key("k").const()
    assert not v.is_root() and v.is_regular()
    assert repr(v.parent()) == ".a[3]" and isinstance(v.parent(1, x=2), Path)
    assert [repr(a) for a in v.ancestors()] == [".a[3]['k']", ".a[3]", ".a", "."]
    assert v.last_component_value() == "k"
    assert isinstance(v.last_component_value(encoded=False), kqtavik.ValueString)
    assert repr(v.last_component()) == "['k']"
    assert repr(v.from_component(2)) == "['k']" and repr(v.to_component(3)) == ".a[3]['k']"
    assert repr(v.to_component(0)) == "."
    for call in (lambda: v.from_component(3), lambda: v.to_component(4), lambda: v.from_component(-1)):
        with pytest.raises(kqtavik.TavikError) as raised:
            call()
        assert ":PathErrors:20:" in str(raised.value)
    with pytest.raises(OverflowError):
        v.from_component(2**31)
    root = P().const()
    assert root.is_root() and repr(root.last_component()) == "."
    assert [repr(a) for a in root.ancestors()] == ["."]
    for call in (root.parent, root.last_component_value):
        with pytest.raises(kqtavik.TavikError) as raised:
            call()
        assert ":PathErrors:0:" in str(raised.value)


def test_prefixes():
    a, ab, b = P.from_field("a").const(), (P.from_field("a") / "b").const(), P.from_field("b").const()
    assert ab.has_prefix(a) and a.has_prefix(ab) and not a.has_prefix(b)
    assert a.has_prefix(P().const()) and P().const().has_prefix(b)


def test_irregular_paths():
    key0 = P.from_entry("k").index(0).const()
    key1 = P.from_entry("k").index(1).const()
    elem = P.from_field("s").element(2).const()
    assert key0.is_entry_key_path() and not key1.is_entry_key_path()
    assert not key0.is_regular() and not key0.is_element_path() and elem.is_element_path()
    assert repr(key0.regularized()) == repr(key1.regularized()) == "['k']"
    assert repr(elem.regularized()) == ".s[2]"
    assert isinstance(key0.regularized(), Path)
    with pytest.raises(kqtavik.TavikError) as raised:
        P.from_entry("k").field("x").const().regularized()
    assert ":PathErrors:2:" in str(raised.value)


def test_components():
    components = P.from_field("a").index(3).const().components()
    assert [c.type() for c in components] == ["Field", "Index"]
    assert [c.value() for c in components] == ["a", 3]
    assert isinstance(components[1].value(False), kqtavik.ValueUInt64)
    unwrap = P.from_unwrap().const().components()[0]
    assert unwrap.type() == "Unwrap" and unwrap.value() is None
    assert isinstance(unwrap.value(encoded=False), kqtavik.ValueVoid)
    assert repr(components[0]) == "{type: Field, value: 'a':string}"
    kinds = P().unwrap().index(1).key("k").field("f").entry(2).index(0).element(4).const().components()
    assert [c.type() for c in kinds] == ["Unwrap", "Index", "Key", "Field", "Entry", "Index", "Element"]


def test_element_info():
    info = P.from_field("s").element(2).field("x").const().element_info()
    assert repr(info.set_path()) == ".s" and info.index() == 2 and repr(info.element_path()) == ".x"
    assert isinstance(info.set_path(), kqtavik.PathConst)
    entries_only = P.from_entry("k").index(0).const().element_info()
    assert repr(entries_only.set_path()) == "['k'].entry[0]" and entries_only.index() == 0
    assert repr(entries_only.element_path()) == "."


def test_entry_key_info():
    info = P.from_field("m").entry("k").index(0).field("f").const().entry_key_info()
    assert repr(info.map_path()) == ".m" and repr(info.key_path()) == ".f"
    key = info.key()
    assert isinstance(key, kqtavik.ValueString) and key == "k"
    cases = [
        (P.from_field("m").const(), ":PathErrors:21:"),
        (P.from_entry("k").field("x").const(), ":PathErrors:2:"),
        (P.from_entry("k").index(1).const(), ":PathErrors:20:"),
        # Elements only: no key to hand out.
        (P.from_field("s").element(2).const(), ":PathErrors:20:"),
    ]
    for view, code in cases:
        with pytest.raises(kqtavik.TavikError) as raised:
            view.entry_key_info()
        assert code in str(raised.value) and "[entryKeyInfo]." in str(raised.value)
    with pytest.raises(kqtavik.TavikError) as raised:
        P.from_field("m").const().element_info()
    assert ":PathErrors:21:" in str(raised.value)


def test_records_answer_copies():
    key_value = kqtavik.ValueMap(kqtavik.TypeMap(Type.STRING, Type.INT32), {"a": 1})
    p = P.from_entry(key_value).index(0)
    key = p.const().entry_key_info().key()
    key["b"] = 2
    assert p.const().components()[0].value(False) == {"a": 1}
    value = p.const().components()[0].value()
    value["c"] = 3
    assert repr(p) == "[{'a': 1}].entry[0]"


def test_at():
    m = text_map()
    assert P.from_key("k").index(1).const().at(m) == 2
    assert isinstance(P.from_key("k").index(1).const().at(m, encoded=False), kqtavik.ValueInt32)
    assert P().const().at(m) == m
    with pytest.raises(KeyError):
        P.from_key("z").const().at(m)
    with pytest.raises(IndexError):
        P.from_key("k").index(3).const().at(m)
    with pytest.raises(RuntimeError) as raised:
        P().const().at(5)
    assert str(raised.value) == "type must be a Tavik value, not int"


def test_at_shares_the_located_value():
    m = nested_map()
    inner = P.from_key("k").const().at(m, encoded=False)
    inner["b"] = 2
    assert m == {"k": {"a": 1, "b": 2}}


def test_is_applicable_and_check_type():
    m = text_map()
    assert P.from_key("k").index(2).const().is_applicable(m)
    assert not P.from_key("k").index(3).const().is_applicable(m)
    assert not P.from_key(1).const().is_applicable(m)
    assert not P.from_field("f").const().is_applicable(m)
    t = m.type()
    assert repr(P.from_key("k").index(0).const().check_type(t)) == "int32"
    assert P().const().check_type(t) is t or repr(P().const().check_type(t)) == repr(t)
    assert P.from_unwrap().index(0).const().check_type(Type.ANY) is None
    with pytest.raises(kqtavik.TavikError) as raised:
        P.from_field("f").const().check_type(t)
    assert ":PathErrors:2:" in str(raised.value)
    with pytest.raises(RuntimeError) as raised:
        P().const().check_type(3)
    assert str(raised.value) == "the type must be a Tavik type, not int"


def test_set_and_patch():
    m = text_map()
    P.from_key("k").index(0).const().set(m, 10)
    P.from_key("n").const().set(m, [7])
    assert m == {"k": [10, 2, 3], "n": [7]}
    P.from_entry("n").index(0).const().patch(m, "o")
    assert m == {"k": [10, 2, 3], "o": [7]}
    s = kqtavik.ValueSet(kqtavik.TypeSet(Type.STRING), ["a", "b"])
    P.from_element(0).const().patch(s, "c")
    assert sorted(s) == ["b", "c"]


def test_set_into_any_boxes():
    box = kqtavik.ValueAny(1)
    P.from_unwrap().const().set(box, kqtavik.ValueString("x"))
    assert box.unwrap() == "x"
    # A slot declared as a variant takes the box; unwrapping a stored variant, its content.
    variant = kqtavik.TypeVariant([Type.INT32, Type.STRING])
    m = kqtavik.ValueMap(kqtavik.TypeMap(Type.STRING, variant), {})
    P.from_key("k").const().set(m, 5)
    assert repr(P.from_key("k").const().at(m, encoded=False).type()) == repr(variant)
    P.from_key("k").unwrap().const().set(m, "x")
    assert P.from_key("k").unwrap().const().at(m) == "x"
    assert repr(P.from_key("k").const().at(m, encoded=False).type()) == repr(variant)


BOTH = ("set", "patch")
BAD_STORES = [
    # (path, target maker, value, methods, error, text in the message)
    (P.from_key("k").index(0), text_map, "x", BOTH, kqtavik.TavikError, "while decoding 'checkValue.int32'"),
    (P.from_field("f"), text_map, 1, BOTH, kqtavik.TavikError, ":PathErrors:2:"),
    (P.from_entry("k").index(0), text_map, "k2", ("set",), kqtavik.TavikError, ":PathErrors:20:"),
    (P.from_key("k"), text_map, 1, BOTH, kqtavik.TavikError, "checkValue.vector"),
    (P.from_key("k"), text_map, 1, ("patch",), kqtavik.TavikError, "checkValue.vector"),
    (P.from_key("k").index(0), text_map, 1, ("patch",), kqtavik.TavikError, ":PathErrors:21:"),
    (P(), text_map, 1, BOTH, kqtavik.TavikError, ":PathErrors:0:unexpected root Path [type]."),
    (P.from_key("z").index(0), text_map, 1, BOTH, KeyError, ""),
    (P.from_key("k").index(0), lambda: 5, 1, BOTH, RuntimeError, "type must be a Tavik value, not int"),
]


def test_bad_stores_leave_target_and_path_unchanged():
    for path, make, value, methods, error, text in BAD_STORES:
        target = make()
        before = repr(target)
        shown = repr(path)
        for method in methods:
            with pytest.raises(error) as raised:
                getattr(path.const(), method)(target, value)
            assert text in str(raised.value), (shown, method)
            assert repr(target) == before and repr(path) == shown


@pytest.mark.skipif(not hasattr(kqtavik, "StreamCodecInstancing"), reason="needs the codec objects")
def test_explicit_none_codec_is_refused():
    with pytest.raises(TypeError):
        P().const().encode(stream_codec_instancing=None)


def test_encode_without_registry_types():
    blob = P.from_field("a").index(3).key("k").const().encode()
    assert isinstance(blob, kqtavik.ValueBlob) and blob.size() > 0


def test_docstrings():
    assert Path.__text_signature__ == "(path=None)"
    assert Path.__doc__.startswith("A class used to construct the location of a portion of a value.")
    assert kqtavik.PathConst.__doc__ == "A class used to retreive a value from a Path.\n\nNote: Not directly instantiable.\n"
    assert Path.from_unwrap.__text_signature__ == "()"
    assert Path.decode.__text_signature__ == "(blob, definitions, *, stream_codec_instancing=None)"
    assert kqtavik.PathConst.at.__text_signature__ == "($self, target, *, encoded=True)"
    assert kqtavik.PathEntryKeyInfo.__doc__.startswith("A class used to represent various information for an entry")


@pytest.fixture
def registry():
    """A concept with an attachment, and a structure {n: int32, a: any, v: vector<string>, m: map<string, int32>}."""
    d = kqtavik.Definitions()
    n = kqtavik.NameSpace(kqtavik.ValueUUId(str(uuid.uuid4())), "geo")
    point = d.create_concept(n, "Point")
    notes = d.create_attachment(n, "notes", point, Type.STRING)
    desc = kqtavik.TypeStructureDescriptor("Shape")
    desc.add_field("n", Type.INT32)
    desc.add_field("a", Type.ANY)
    desc.add_field("v", kqtavik.TypeVector(Type.STRING))
    desc.add_field("m", kqtavik.TypeMap(Type.STRING, Type.INT32))
    shape = d.create_structure(n, desc)
    return dict(defs=d.const(), notes=notes, shape=shape)


def round_trip_paths(registry):
    key = registry["notes"].create_key()
    return [P(), P.from_field("a").index(3).key("k"), P.from_entry(key).index(0).field("x"),
            P().unwrap().element(2).position(kqtavik.ValueUUId(str(uuid.uuid4()))).key(key)]


def test_encode_decode_round_trip(registry):
    defs = registry["defs"]
    for p in round_trip_paths(registry):
        assert P.decode(p.const().encode(), defs) == p
        codec = kqtavik.Codec.STREAM_TOKEN_BINARY
        blob = p.const().encode(stream_codec_instancing=codec)
        assert P.decode(blob, definitions=defs, stream_codec_instancing=codec) == p


def test_write_read_round_trip(registry):
    defs = registry["defs"]
    sink = kqtavik.StreamWriterBlob()
    writer = kqtavik.StreamBinaryWriter(sink.stream_raw_writing())
    paths = round_trip_paths(registry)
    for p in paths:
        assert p.const().write(stream_writing=writer.stream_writing()) is None
    reader = kqtavik.StreamBinaryReader(kqtavik.StreamReaderBlob(sink.blob()).stream_raw_reading())
    assert [P.read(reader.stream_reading(), defs) for _ in paths] == paths


def test_truncated_and_foreign_blobs(registry):
    defs = registry["defs"]
    whole = P.from_entry(registry["notes"].create_key()).index(0).const().encode().encoded()
    for n in (0, 1, 7, 8, len(whole) // 2, len(whole) - 1):
        with pytest.raises(kqtavik.TavikError) as raised:
            P.decode(kqtavik.ValueBlob(whole[:n]), defs)
        assert ":StreamErrors:2:" in str(raised.value), n
    # A key whose concept the registry lacks is refused by the registry.
    with pytest.raises(kqtavik.TavikError):
        P.decode(kqtavik.ValueBlob(whole), kqtavik.Definitions().const())
    for call in (lambda: P.decode(kqtavik.ValueBlob(whole), None), lambda: P.decode(whole, defs),
                 lambda: P.decode(kqtavik.ValueBlob(whole), defs, stream_codec_instancing=None),
                 lambda: P.read(None, defs), lambda: P().const().write(stream_writing=None),
                 lambda: P().const().write(), lambda: P().const().encode(stream_codec_instancing="x")):
        with pytest.raises(TypeError):
            call()


def test_structure_paths(registry):
    shape = registry["shape"]
    s = kqtavik.ValueStructure(shape)
    P.from_field("n").const().set(s, 5)
    P.from_field("v").const().set(s, ["x", "y"])
    P.from_field("v").index(1).const().set(s, "z")
    P.from_field("m").key("k").const().set(s, 2)
    P.from_field("a").const().set(s, kqtavik.ValueInt32(7))
    assert P.from_field("n").const().at(s) == 5
    assert P.from_field("v").index(1).const().at(s) == "z"
    assert P.from_field("m").key("k").const().at(s) == 2
    assert P.from_field("a").unwrap().const().at(s) == 7
    P.from_field("a").unwrap().const().set(s, kqtavik.ValueString("w"))
    assert P.from_field("a").unwrap().const().at(s) == "w"
    P.from_field("a").unwrap().const().set(s, 3)  # native data into an any: deduced
    assert repr(P.from_field("a").unwrap().const().at(s, encoded=False).type()) == "int64"
    P.from_field("m").entry("k").index(0).const().patch(s, "j")
    assert P.from_field("m").key("j").const().at(s) == 2
    with pytest.raises(KeyError):
        P.from_field("m").key("k").const().at(s)
    with pytest.raises(IndexError):
        P.from_field("v").index(2).const().at(s)
    # check_type over the structure type
    assert repr(P.from_field("v").index(0).const().check_type(shape)) == "string"
    assert repr(P.from_field("a").const().check_type(shape)) == "any"
    assert P.from_field("a").unwrap().const().check_type(shape) is None
    with pytest.raises(kqtavik.TavikError):
        P.from_field("missing").const().check_type(shape)


def test_bad_structure_stores_leave_it_unchanged(registry):
    s = kqtavik.ValueStructure(registry["shape"])
    P.from_field("v").const().set(s, ["x"])
    before = repr(s)
    cases = [
        (P.from_field("n"), "x", kqtavik.TavikError),
        (P.from_field("missing"), 1, kqtavik.TavikError),
        (P.from_field("v").element(0), "y", kqtavik.TavikError),
        (P.from_field("v").index(4), "y", IndexError),
        (P.from_field("a").unwrap().index(0), 3, kqtavik.TavikError),
    ]
    for path, value, error in cases:
        with pytest.raises(error):
            path.const().set(s, value)
        assert repr(s) == before, repr(path)


def test_bad_input_table(registry):
    """Every refusal leaves the target, the path and the fuzzer as they were."""
    defs = registry["defs"]
    target = text_map()
    path = P.from_key("k").index(0)
    fuzzer = kqtavik.Fuzzer(defs)
    blob = path.const().encode().encoded()
    view = path.const()
    cases = [
        # wrong wrapper types, and None given for an option
        (lambda: view.set(target, kqtavik.HashMD5()), kqtavik.TavikError, "checkValue"),
        (lambda: view.has_prefix(path), TypeError, None),
        (lambda: path.path(path), TypeError, None),
        (lambda: P(None), TypeError, None),
        (lambda: P.decode(kqtavik.ValueBlob(blob), defs, stream_codec_instancing=None), TypeError, None),
        (lambda: P.decode(kqtavik.ValueBlob(blob), kqtavik.Definitions()), TypeError, None),
        (lambda: view.write(stream_writing=None), TypeError, None),
        (lambda: fuzzer.set_blob_id(None), TypeError, None),
        (lambda: kqtavik.HashSHA3(None), TypeError, None),
        (lambda: view.check_type(kqtavik.Type), RuntimeError, "the type must be a Tavik type, not type"),
        # a non-value target
        (lambda: view.at(5), RuntimeError, "type must be a Tavik value, not int"),
        (lambda: view.set(5, 1), RuntimeError, "type must be a Tavik value, not int"),
        (lambda: view.patch([1], 1), RuntimeError, "type must be a Tavik value, not list"),
        (lambda: view.is_applicable("x"), RuntimeError, "type must be a Tavik value, not str"),
        # a path that does not fit the type
        (lambda: P.from_field("f").const().set(target, 1), kqtavik.TavikError, ":PathErrors:2:"),
        (lambda: P.from_field("f").const().check_type(target.type()), kqtavik.TavikError, ":PathErrors:2:"),
        (lambda: P.from_key("k").index(0).index(0).const().set(target, 1), kqtavik.TavikError, ":PathErrors:1:"),
        # set at an irregular path
        (lambda: P.from_entry("k").index(0).const().set(target, "j"), kqtavik.TavikError, ":PathErrors:20:"),
        # a negative fuzzer size
        (lambda: fuzzer.set_xarray_size(-3), ValueError, "the size must not be negative"),
        # a truncated path blob
        (lambda: P.decode(kqtavik.ValueBlob(blob[:-1]), defs), kqtavik.TavikError, ":StreamErrors:2:"),
    ]
    before = (repr(target), repr(path), fuzzer.xarray_size(), fuzzer.blob_id())
    for call, error, text in cases:
        with pytest.raises(error) as raised:
            call()
        if text is not None:
            assert text in str(raised.value)
        assert (repr(target), repr(path), fuzzer.xarray_size(), fuzzer.blob_id()) == before
