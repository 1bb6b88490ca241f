# The registry from Python: namespaces, attachments, the mutable registry and
# its read-only view, the collector, extension reports, the mapper, the
# inspector, and the functions of a host extension (kqtavik_testhost).
import hashlib
import os
import random
import re
import uuid

import pytest

import kqtavik as k
import kqtavik_testhost
from kqtavik import TavikError, Type

GLOBAL = k.NameSpace.GLOBAL


def ns(name, u=None):
    return k.NameSpace(k.ValueUUId(str(u or uuid.uuid4())), name)


def raw(value_uuid):
    """The 16 bytes of a kqtavik.ValueUUId, through Python's uuid."""
    return uuid.UUID(str(value_uuid).strip("{}")).bytes


def raises(kind, call, ends=None, begins=None, equal=None):
    with pytest.raises(kind) as caught:
        call()
    assert type(caught.value) is kind
    text = str(caught.value)
    if ends is not None:
        assert text.endswith(ends), text
    if begins is not None:
        assert text.startswith(begins), text
    if equal is not None:
        assert text == equal
    return text


@pytest.fixture
def model():
    """A registry with concepts, a club, an enumeration, a structure and attachments."""
    d = k.Definitions()
    m = ns("Model")
    user = d.create_concept(m, "User", documentation="a user")
    admin = d.create_concept(m, "Admin", parent=user)
    group = d.create_club(m, "Group")
    d.create_membership(group, admin)
    color = k.TypeEnumerationDescriptor("Color")
    color.add_case("red")
    color.add_case("green")
    color = d.create_enumeration(m, color)
    point = k.TypeStructureDescriptor("Point")
    point.add_field("x", Type.INT32)
    point.add_field("color", color)
    point = d.create_structure(m, point)
    profile = d.create_attachment(m, "profile", user, Type.STRING, documentation="the profile")
    place = d.create_attachment(m, "place", group, point)
    return dict(d=d, v=d.const(), ns=m, user=user, admin=admin, group=group, color=color, point=point,
                profile=profile, place=place)


# ---- namespaces ----------------------------------------------------------------

def test_namespace_shows_its_name_and_keeps_its_uuid():
    u = uuid.uuid4()
    game = ns("Game", u)
    assert repr(game) == "Game::" and game.name() == "Game"
    assert game.uuid() == k.ValueUUId(str(u)) and isinstance(game.uuid(), k.ValueUUId)
    assert repr(GLOBAL) == "::" and GLOBAL.name() == "" and GLOBAL.uuid() == k.ValueUUId.INVALID
    assert all(GLOBAL < ns("n") and GLOBAL <= ns("n") and ns("n") > GLOBAL for _ in range(20))
    assert k.NameSpace(uuid=k.ValueUUId(str(u)), name="Game_2").name() == "Game_2"
    assert ns("g").name() == "g"


@pytest.mark.parametrize("name", ["", "_game", "1game", "game-x", "game x", "é"])
def test_namespace_refuses_invalid_identifiers(name):
    raises(RuntimeError, lambda: ns(name), equal=f"the identifier '{name}' is not a valid for a namespace.")
    # The name is checked before the uuid.
    raises(RuntimeError, lambda: k.NameSpace(k.ValueUUId.INVALID, name),
           equal=f"the identifier '{name}' is not a valid for a namespace.")


@pytest.mark.parametrize("args, kind", [
    ((k.ValueUUId.INVALID, "Game"), RuntimeError),
    ((str(uuid.uuid4()), "Game"), TypeError),
    ((k.ValueUUId(), None), TypeError),
    ((k.ValueUUId(), "Ga\0me"), ValueError),
    ((k.ValueUUId(),), TypeError),
])
def test_namespace_refuses_bad_arguments(args, kind):
    text = raises(kind, lambda: k.NameSpace(*args))
    if kind is RuntimeError:
        assert text == "the uuid of the namespace is invalid."


def test_namespace_identity_order_and_hash_follow_the_uuid():
    ids = [uuid.uuid4() for _ in range(50)]
    for u in ids:
        a, b = ns("A", u), ns("B", u)
        assert a == b and not a != b and not a < b and not b < a and a <= b and a >= b
        b_ = u.bytes
        h = int.from_bytes(b_[:8], "little") ^ int.from_bytes(b_[8:], "little")
        h = h - (1 << 64) if h >= 1 << 63 else h
        assert hash(a) == (1 if h == -1 else h) == hash(b)
    spaces = [ns("N", u) for u in ids]
    assert [s.uuid() for s in sorted(spaces)] == [k.ValueUUId(str(u)) for u in sorted(ids, key=lambda u: u.bytes)]
    # -1 is the interpreter's error value: a uuid whose halves xor to all ones hashes as 1.
    assert hash(ns("M", uuid.UUID(bytes=b"\xff" * 8 + b"\x00" * 8))) == 1
    assert len({ns("X", u) for u in ids + ids}) == 50


def test_namespace_compares_only_with_namespaces():
    game = ns("Game")
    assert (game == 5) is False and (game != 5) is True
    for compare in (lambda: game < 5, lambda: game <= 5, lambda: game > 5, lambda: game >= 5):
        raises(TypeError, compare)


# ---- attachments ------------------------------------------------------------------

def test_attachment_names_and_types(model):
    profile, user, m = model["profile"], model["user"], model["ns"]
    assert profile.identifier() == "Model::User.profile"
    assert repr(profile) == "attachment<User, string> Model::profile" == profile.representation()
    assert profile.representation(namespace=GLOBAL) == "attachment<Model::User, string> Model::profile"
    assert profile.representation(namespace=m) == "attachment<User, string> profile"
    assert profile.description().startswith("attachment<") and ">:Model::profile" in profile.description()
    assert profile.type_name().name() == "profile" and profile.type_name().name_space() == m
    assert profile.key_type() == user and profile.document_type() == Type.STRING
    assert profile.keys_type() == k.TypeSet(k.TypeKey(user))
    assert profile.optional_document_type() == k.TypeOptional(Type.STRING)
    assert profile.type_key() == k.TypeKey(user)
    assert profile.key_type_name().name() == "User" and profile.documentation() == "the profile"
    assert profile.runtime_id() in model["v"].attachment_runtime_ids()
    assert profile.create_document() == k.ValueString("")
    any_doc = model["d"].create_attachment(m, "note", Type.ANY_CONCEPT, Type.STRING)
    assert repr(any_doc.key_type_name()) == "any_concept" and any_doc.key_type_name().name_space() == GLOBAL


def test_attachment_keys_and_structures(model):
    profile, place = model["profile"], model["place"]
    assert profile.create_key() != profile.create_key()
    u = k.ValueUUId(str(uuid.uuid4()))
    assert profile.create_key(u) == profile.create_key(instance_id=u)
    raises(TypeError, lambda: profile.create_key(None))
    raises(TypeError, lambda: profile.create_key(str(u)))
    raises(TavikError, place.create_key, ends="is not a concept [createKey].")
    assert ":KeyErrors:2:" in raises(TavikError, place.create_key)
    assert place.create_structure() == place.create_structure(None) == place.create_document()
    filled = place.create_structure({"x": 4})
    assert isinstance(filled, k.ValueStructure) and filled.at("x") == 4
    raises(TavikError, lambda: place.create_structure({"x": "four"}))
    raises(TypeError, profile.create_structure, equal="the attachment's document type must be a structure, not string")
    raises(TypeError, lambda: profile.description(model["ns"]))
    raises(TypeError, lambda: profile.representation(namespace=5))


def test_two_lookups_give_two_wrappers_of_one_attachment(model):
    v, profile = model["v"], model["profile"]
    a, b = v.query_attachment(profile.runtime_id()), v.check_attachment(profile.runtime_id())
    assert a is not b and a != b and a == a
    assert a.identifier() == b.identifier() and a.runtime_id() == b.runtime_id() and repr(a) == repr(b)


# ---- Definitions and DefinitionsConst ------------------------------------------------

def test_empty_registry():
    d = k.Definitions(1, "two", three=3)
    v = d.const()
    assert v.hexdigest() == hashlib.sha1(b"").hexdigest() == "da39a3ee5e6b4b0d3255bfef95601890afd80709"
    for listing in (v.types, v.concepts, v.clubs, v.enumerations, v.structures, v.attachments):
        assert listing() == []
    for ids in (v.runtime_ids, v.concept_runtime_ids, v.club_runtime_ids, v.enumeration_runtime_ids,
                v.structure_runtime_ids, v.attachment_runtime_ids):
        assert ids() == set()
    assert v.query_type(Type.BOOL.runtime_id()) == Type.BOOL
    assert v.query_types("any") == [Type.ANY]
    assert v.is_equal(k.Definitions().const()) and v.contains(v)


def registration_steps(spaces):
    """Registration steps as (name, needs, step(d, made)); each step needs the names it lists."""
    a, b = spaces

    def concept(name, space, parent=None):
        return lambda d, made: d.create_concept(space, name, **({"parent": made[parent]} if parent else {}))

    def structure(d, made):
        s = k.TypeStructureDescriptor("Shape")
        s.add_field("origin", Type.INT32)
        s.add_field("owner", k.TypeKey(made["Item"]))
        return d.create_structure(b, s)

    return [
        ("Item", [], concept("Item", a)),
        ("Book", ["Item"], concept("Book", a, "Item")),
        ("Album", ["Item"], concept("Album", b, "Item")),
        ("Media", [], lambda d, made: d.create_club(b, "Media")),
        ("member", ["Media", "Book"], lambda d, made: d.create_membership(made["Media"], made["Book"])),
        ("Shape", ["Item"], structure),
        ("doc", ["Item", "Shape"], lambda d, made: d.create_attachment(a, "doc", made["Item"], made["Shape"])),
        ("tag", ["Media"], lambda d, made: d.create_attachment(b, "tag", made["Media"], Type.STRING)),
    ]


def register_in_order(seed, spaces):
    rng = random.Random(seed)
    pending, made, d = registration_steps(spaces), {}, k.Definitions()
    while pending:
        step = rng.choice([s for s in pending if all(n in made for n in s[1])])
        pending.remove(step)
        made[step[0]] = step[2](d, made)
    return d


def test_digest_is_sha1_of_sorted_runtime_ids_whatever_the_order():
    spaces = (ns("Shop"), ns("Media"))
    digests = set()
    for seed in range(12):
        v = register_in_order(seed, spaces).const()
        ids = v.runtime_ids() | v.attachment_runtime_ids()
        assert len(ids) == 7
        expected = hashlib.sha1(b"".join(sorted(raw(i) for i in ids))).hexdigest()
        assert v.hexdigest() == expected
        digests.add(expected)
    assert len(digests) == 1


def test_encode_decode_round_trip(model):
    v = model["v"]
    blob = v.encode()
    assert isinstance(blob, k.ValueBlob)
    back = k.Definitions.decode(blob)
    assert isinstance(back, k.Definitions)
    assert back.const().is_equal(v) and back.const().hexdigest() == v.hexdigest()
    assert [repr(t) for t in back.const().types()] == [repr(t) for t in v.types()]
    assert k.Definitions.decode(blob=blob).const().is_equal(v)
    raises(TypeError, lambda: v.encode(stream_codec_instancing=None))
    raises(TypeError, lambda: k.Definitions.decode(blob, stream_codec_instancing=None))
    raises(TypeError, lambda: k.Definitions.decode(bytes(blob)))


@pytest.mark.parametrize("field_type, code, text", [
    (k.TypeVec(Type.UINT8, 20000000), 53,
     "the dimension 20000000 to be written passes the limit of 16777216 that readers take"),
    (k.TypeVector(k.TypeMat(Type.FLOAT, 1 << 24 | 1, 1)), 53, "the dimension 16777217 to be written"),
    (k.TypeMat(Type.FLOAT, 5000, 5000), 54,
     "the 5000 x 5000 elements to be written pass the limit of 16777216 that readers take"),
])
def test_a_registry_its_reader_would_refuse_is_not_written(field_type, code, text, tmp_path):
    d = k.Definitions()
    small = k.TypeStructureDescriptor("Small")
    small.add_field("n", Type.INT32)
    d.create_structure(ns("Model"), small)
    big = k.TypeStructureDescriptor("Big")
    big.add_field("v", field_type)
    d.create_structure(ns("Model"), big)
    for codec in (k.Codec.STREAM_BINARY, k.Codec.STREAM_TOKEN_BINARY):
        message = raises(TavikError, lambda: d.const().encode(stream_codec_instancing=codec),
                         ends=" [writeType].")
        assert ":Tavik.DefinitionsWriter:TypeErrors:%d:%s" % (code, text) in message, message
    # Refused before its first byte: a file it was written to stays empty.
    path = str(tmp_path / "registry")
    sink = k.StreamWriterFile(path)
    message = raises(TavikError, lambda: d.const().write(k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing()),
                     ends=" [writeType].")
    assert ":Tavik.DefinitionsWriter:TypeErrors:%d:%s" % (code, text) in message, message
    sink.close()
    assert os.path.getsize(path) == 0
    # At the limit, the registry reads back.
    edge = k.Definitions()
    fits = k.TypeStructureDescriptor("Edge")
    fits.add_field("v", k.TypeVec(Type.UINT8, 1 << 24))
    edge.create_structure(ns("Model"), fits)
    assert k.Definitions.decode(edge.const().encode()).const().is_equal(edge.const())


LIB = "3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"


def shelf_default(other, item):
    """A vector<key<Item>> holding the key of the other registry's Book (a Item)."""
    book = other["book"]
    key = k.ValueKey.create(book, k.ValueUUId("00000000-0000-4000-8000-000000000001")).to_parent_key()
    return k.Value.create(k.TypeVector(k.TypeKey(item)), [key])


def boxes_default(other, item):
    """A vector<any> holding a value of the other registry's structure Other."""
    return k.Value.create(k.TypeVector(Type.ANY), [k.ValueAny(k.Value.create(other["stranger"]))])


def own_default(other, item):
    """A vector<any> holding a key of this registry's Item, an invalid key and a number."""
    key = k.ValueKey.create(item, k.ValueUUId("00000000-0000-4000-8000-000000000002"))
    return k.Value.create(k.TypeVector(Type.ANY), [k.ValueAny(key), k.ValueAny(k.Value.create(k.TypeKey(item))),
                                                   k.ValueAny(k.Value.create(Type.INT32))])


@pytest.mark.parametrize("default, refusal", [
    (shelf_default, r":Tavik.DefinitionsCollector:TypeErrors:85:unregistered concept \{[0-9a-f-]+\} "
                    r"\[createStructure\]\.$"),
    (boxes_default, r":Tavik.DefinitionsCollector:TypeErrors:85:unregistered struct \{[0-9a-f-]+\} "
                    r"\[createStructure\]\.$"),
    (own_default, None),
], ids=["key-of-another-registry", "any-of-another-registry", "own-types"])
def test_a_structure_whose_default_names_a_type_the_registry_lacks_is_refused_when_made(default, refusal):
    # Both registries know Lib::Item; only the other knows Book (a Item) and the structure Other.
    lib = k.NameSpace(k.ValueUUId(LIB), "Lib")
    other = k.Definitions()
    book = other.create_concept(lib, "Book", parent=other.create_concept(lib, "Item"))
    stranger = k.TypeStructureDescriptor("Other")
    stranger.add_field("x", Type.INT32)
    strangers = dict(book=book, stranger=other.create_structure(lib, stranger))
    d = k.Definitions()
    item = d.create_concept(lib, "Item")
    holder = k.TypeStructureDescriptor("Holder")
    value = default(strangers, item)
    holder.add_field("items", value)
    before = d.const().hexdigest()
    if refusal is not None:
        message = raises(TavikError, lambda: d.create_structure(lib, holder))
        assert re.search(refusal, message), message
        assert d.const().hexdigest() == before and d.const().structures() == []
        return
    made = d.create_structure(lib, holder)
    d.create_attachment(lib, "holders", item, made)
    for codec in (k.Codec.STREAM_BINARY, k.Codec.STREAM_TOKEN_BINARY):
        back = k.Definitions.decode(d.const().encode(stream_codec_instancing=codec),
                                    stream_codec_instancing=codec).const()
        assert back.hexdigest() == d.const().hexdigest()


@pytest.mark.parametrize("codec", ["STREAM_RAW", "STREAM_BINARY", "STREAM_TOKEN_BINARY"])
def test_encode_and_decode_with_each_codec(model, codec):
    v, codec = model["v"], getattr(k.Codec, codec)
    blob = v.encode(stream_codec_instancing=codec)
    assert k.Definitions.decode(blob, stream_codec_instancing=codec).const().is_equal(v)
    if codec is k.Codec.STREAM_TOKEN_BINARY:
        assert bytes(blob) == bytes(v.encode())
    else:
        raises(TavikError, lambda: k.Definitions.decode(blob))


def test_write_and_read_through_streams(model):
    v = model["v"]
    sink = k.StreamWriterBlob()
    v.write(k.StreamTokenBinaryWriter(sink.stream_raw_writing()).stream_writing())
    assert bytes(sink.blob()) == bytes(v.encode())
    source = k.StreamTokenBinaryReader(k.StreamReaderBlob(sink.blob()).stream_raw_reading())
    back = k.Definitions.read(stream_reading=source.stream_reading())
    assert isinstance(back, k.Definitions) and back.const().is_equal(v)
    encoder = k.Codec.STREAM_BINARY.create_encoder()
    v.write(stream_writing=encoder.stream_writing())
    raises(TypeError, lambda: v.write(sink))
    raises(TypeError, lambda: k.Definitions.read(source))
    data = bytes(sink.blob())
    for length in range(0, len(data), 7):
        cut = k.StreamTokenBinaryReader(k.StreamReaderBlob(k.ValueBlob(data[:length])).stream_raw_reading())
        assert ":StreamErrors:2:" in raises(TavikError, lambda: k.Definitions.read(cut.stream_reading()))


def test_every_cut_of_an_encoded_registry_is_refused(model):
    d = register_in_order(3, (ns("Shop"), ns("Media")))
    for v in (model["v"], d.const(), k.Definitions().const()):
        data = bytes(v.encode())
        for length in range(len(data)):
            text = raises(TavikError, lambda: k.Definitions.decode(k.ValueBlob(data[:length])))
            assert ":StreamErrors:2:Prematurely reached the end of the stream [" in text, (length, text)


@pytest.mark.parametrize("codec", ["STREAM_RAW", "STREAM_BINARY", "STREAM_TOKEN_BINARY"])
def test_damaged_registries_are_refused_or_read(model, codec):
    """Seeded byte changes of an encoded registry: each decode gives a registry or a TavikError."""
    codec = getattr(k.Codec, codec)
    data = bytes(model["v"].encode(stream_codec_instancing=codec))
    rng = random.Random(49)
    for _ in range(400):
        damaged = bytearray(data)
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(len(damaged))
            damaged[at] = rng.choice([0x00, 0xFF, 0x7F, 0x80, rng.randrange(256)])
        try:
            read = k.Definitions.decode(k.ValueBlob(bytes(damaged)), stream_codec_instancing=codec)
        except TavikError:
            continue
        assert isinstance(read, k.Definitions)
    for length in range(len(data)):
        raises(TavikError, lambda: k.Definitions.decode(k.ValueBlob(data[:length]), stream_codec_instancing=codec))


def test_views_share_the_registry(model):
    d, v, m = model["d"], model["v"], model["ns"]
    assert d.const() != d.const() and d.const().is_equal(d.const())
    extra = d.create_concept(m, "Guest")
    assert extra in v.concepts() and v.check_concept(extra.runtime_id()) == extra
    assert not isinstance(d, k.DefinitionsConst) and not isinstance(v, k.Definitions)
    raises(TypeError, lambda: d.extend(d))
    raises(TypeError, lambda: v.is_equal(d))


def test_lists_and_lookups(model):
    v = model["v"]
    user, admin, group, color, point = (model[n] for n in ("user", "admin", "group", "color", "point"))
    assert v.concepts().index(user) < v.concepts().index(admin)
    assert v.clubs() == [group] and v.enumerations() == [color] and v.structures() == [point]
    assert v.runtime_ids() == {t.runtime_id() for t in (user, admin, group, color, point)}
    assert v.concept_members(user) == sorted([user, admin], key=lambda c: raw(c.runtime_id()))
    assert v.concept_members(admin) == [admin]
    for kind, item in (("type", point), ("concept", user), ("club", group), ("enumeration", color),
                       ("structure", point), ("attachment", model["profile"])):
        query, check = getattr(v, "query_" + kind), getattr(v, "check_" + kind)
        assert repr(query(item.runtime_id())) == repr(item) == repr(check(item.runtime_id()))
        raises(TypeError, lambda: query(str(item.runtime_id())))
    absent = k.ValueUUId(str(uuid.uuid4()))
    for kind, word, operation in (("type", "type", "checkType"), ("concept", "TypeConcept", "checkConcept"),
                                  ("club", "TypeClub", "checkClub"),
                                  ("enumeration", "TypeEnumeration", "checkEnumeration"),
                                  ("structure", "TypeStructure", "checkStructure"),
                                  ("attachment", "Attachment", "checkAttachment")):
        assert getattr(v, "query_" + kind)(absent) is None
        raises(TavikError, lambda: getattr(v, "check_" + kind)(absent),
               ends=f":TypeErrors:85:unregistered {word} {{{absent}}} [{operation}].")
    assert v.query_type(model["profile"].runtime_id()) is None
    assert v.query_types("Point") == [point] and v.query_types("nothing") == []
    raises(ValueError, lambda: v.query_types("Po\0int"))


def test_the_nil_id(model):
    v = model["v"]
    raises(TavikError, lambda: v.check_club(k.ValueUUId.INVALID),
           ends=":TypeErrors:85:unregistered TypeClub {00000000-0000-0000-0000-000000000000} [checkClub].")
    assert v.query_club(k.ValueUUId.INVALID) is None
    for invalid in (v.query_concept(k.ValueUUId.INVALID), v.check_concept(k.ValueUUId.INVALID),
                    v.query_type(k.ValueUUId.INVALID)):
        assert isinstance(invalid, k.TypeConcept) and invalid.type_name().name() == "Invalid"
        assert invalid.type_name().name_space() == GLOBAL


def test_copy_contains_and_equality(model):
    d, v, m = model["d"], model["v"], model["ns"]
    c = v.copy()
    assert isinstance(c, k.Definitions) and c.const().is_equal(v) and v.contains(c.const())
    c.create_concept(m, "Only")
    assert not c.const().is_equal(v) and c.const().contains(v) and not v.contains(c.const())
    assert "Only" not in [t.type_name().name() for t in v.types()]
    assert d.extend_concepts(c.const()) == {v.query_types("Only")[0].runtime_id()}
    assert d.extend_concepts(c.const()) == set()


def test_registering_in_the_global_namespace_is_refused():
    raises(TavikError, lambda: k.Definitions().create_concept(GLOBAL, "Thing"),
           ends=":TypeErrors:80:try to register a type in the global namespace [createConcept].")


def test_bad_input_leaves_the_registry_unchanged(model):
    d, v, m = model["d"], model["v"], model["ns"]
    other = k.Definitions()
    stranger = other.create_concept(ns("Else"), "Stranger")
    foreign = k.TypeStructureDescriptor("Foreign")
    foreign.add_field("who", k.TypeKey(stranger))
    empty = k.TypeEnumerationDescriptor("Nothing")
    cut = k.ValueBlob(bytes(v.encode())[:-1])
    cases = [
        (TypeError, lambda: d.create_concept("Model", "X"), None),
        (TypeError, lambda: d.create_concept(m, "X", parent=None), None),
        (TypeError, lambda: d.create_concept(m, "X", documentation=None), None),
        (TypeError, lambda: d.create_concept(m, "X", parent=model["group"]), None),
        (TypeError, lambda: d.create_club(m, "X", documentation=None), None),
        (TypeError, lambda: d.create_membership(model["user"], model["group"]), None),
        (TypeError, lambda: d.create_enumeration(m, foreign), None),
        (TypeError, lambda: d.create_structure(m, empty), None),
        (TypeError, lambda: d.create_attachment(m, "x", model["user"], Type.STRING, documentation=None), None),
        (TypeError, lambda: d.extend(other), None),
        (TypeError, lambda: v.encode(stream_codec_instancing=None), None),
        (TypeError, lambda: k.Definitions.decode(cut, stream_codec_instancing=None), None),
        (ValueError, lambda: d.create_concept(m, "X\0Y"), None),
        (ValueError, lambda: d.create_club(m, "Club", documentation="a\0b"), None),
        (ValueError, lambda: d.create_attachment(m, "x", model["user"], Type.STRING, documentation="a\0b"), None),
        (ValueError, lambda: k.TypeStructureDescriptor("S", documentation="a\0b"), None),
        (ValueError, lambda: k.TypeEnumerationDescriptor("E").add_case("a\0b"), None),
        (RuntimeError, lambda: d.create_attachment(m, "x", 5, Type.STRING),
         "the type must be a Tavik type, not int"),
        (RuntimeError, lambda: d.create_attachment(m, "x", model["user"], "string"),
         "the type must be a Tavik type, not str"),
        (TavikError, lambda: d.create_concept(m, "X", parent=stranger), ":TypeErrors:85:"),
        (TavikError, lambda: d.create_structure(m, foreign), ":TypeErrors:85:"),
        (TavikError, lambda: d.create_membership(model["group"], stranger), ":TypeErrors:85:"),
        (TavikError, lambda: d.create_attachment(m, "x", stranger, Type.STRING), ":TypeErrors:85:"),
        (TavikError, lambda: d.create_concept(m, "User"), ":TypeErrors:83:"),
        (TavikError, lambda: d.create_club(m, "Point"), ":TypeErrors:83:"),
        (TavikError, lambda: d.create_enumeration(m, empty), ":TypeErrors:32:"),
        (TavikError, lambda: d.create_attachment(m, "x", Type.INT32, Type.STRING), ":KeyErrors:1:"),
        (TavikError, lambda: d.create_attachment(m, "profile", model["user"], Type.STRING), ":TypeErrors:"),
        (TavikError, lambda: d.create_concept(m, "9lives"), ":TypeErrors:"),
        (TavikError, lambda: k.Definitions.decode(cut), ":StreamErrors:2:"),
    ]
    digest = v.hexdigest()
    for kind, call, text in cases:
        message = raises(kind, call)
        assert text is None or text in message, message
        assert v.hexdigest() == digest


# ---- extension information -------------------------------------------------------------

def test_extending_with_new_members_of_a_known_club():
    d, m = k.Definitions(), ns("Clubs")
    club = d.create_club(m, "C")
    other = d.const().copy()
    same_club = other.const().check_club(club.runtime_id())
    x, y = other.create_concept(m, "X"), other.create_concept(m, "Y")
    other.create_membership(same_club, x)
    other.create_membership(same_club, y)
    info = d.extend(other.const())
    assert isinstance(info, k.DefinitionsExtendInfo)
    assert info.concept_runtime_ids() == {x.runtime_id(), y.runtime_id()}
    assert info.memberships() == {club.runtime_id(): {x.runtime_id(), y.runtime_id()}}
    assert info.memberships(1, two=2) == info.memberships()
    assert info.club_runtime_ids() == set() and info.count() == 3
    assert d.const().is_equal(other.const())


def test_extending_with_a_new_club_and_with_itself():
    d, m = k.Definitions(), ns("Clubs")
    other = k.Definitions()
    club = other.create_club(m, "C")
    for name in ("X", "Y"):
        other.create_membership(club, other.create_concept(m, name))
    info = d.extend(other.const())
    assert info.club_runtime_ids() == {club.runtime_id()} and len(info.concept_runtime_ids()) == 2
    assert info.memberships() == {} and info.count() == 3
    again = d.extend(d.const())
    for ids in (again.concept_runtime_ids, again.club_runtime_ids, again.enumeration_runtime_ids,
                again.structure_runtime_ids, again.attachment_runtime_ids):
        assert ids() == set()
    assert again.memberships() == {} and again.count() == 0


def test_extending_counts_every_kind(model):
    info = k.Definitions().extend(model["v"])
    assert len(info.concept_runtime_ids()) == 2 and len(info.club_runtime_ids()) == 1
    assert info.enumeration_runtime_ids() == {model["color"].runtime_id()}
    assert info.structure_runtime_ids() == {model["point"].runtime_id()}
    assert info.attachment_runtime_ids() == model["v"].attachment_runtime_ids()
    assert info.count() == 7


# ---- collector ----------------------------------------------------------------------------

def test_collector_gathers_what_types_use(model):
    v, user, admin, point, color = (model[n] for n in ("v", "user", "admin", "point", "color"))
    c = v.collector()
    assert c is not v.collector()
    assert (c.concept_runtime_ids(), c.club_runtime_ids(), c.enumeration_runtime_ids(),
            c.structure_runtime_ids(), c.has_any(), c.has_any_concept()) == (set(), set(), set(), set(), False, False)
    for plain in (Type.INT32, k.TypeVec(Type.FLOAT, 3), k.TypeMat(Type.DOUBLE, 2, 2)):
        c.collect_type(plain)
    assert c.concept_runtime_ids() == set() and c.structure_runtime_ids() == set()
    c.collect_type(admin)
    c.collect_type(admin)
    assert c.concept_runtime_ids() == {admin.runtime_id(), user.runtime_id()}
    c.collect_type(type=k.TypeVector(point))
    assert c.structure_runtime_ids() == {point.runtime_id()} and c.enumeration_runtime_ids() == {color.runtime_id()}
    raises(RuntimeError, lambda: c.collect_type(5), equal="the type must be a Tavik type, not int")
    stranger = k.Definitions().create_concept(ns("Else"), "Stranger")
    raises(TavikError, lambda: c.collect_type(stranger), ends="[collect_type].")
    extracted = v.extract(c)
    assert isinstance(extracted, k.Definitions)
    assert extracted.const().runtime_ids() == {admin.runtime_id(), user.runtime_id(), point.runtime_id(),
                                                color.runtime_id()}


def test_collector_any_attachments_and_descriptors(model):
    v = model["v"]
    c = v.collector()
    c.collect_type(k.TypeKey(Type.ANY_CONCEPT))
    assert c.has_any_concept() and not c.has_any()
    assert c.concept_runtime_ids() == v.concept_runtime_ids() and c.club_runtime_ids() == set()
    c.collect_type(Type.ANY)
    assert c.has_any() and c.club_runtime_ids() == v.club_runtime_ids()
    c = v.collector()
    c.collect_attachment(model["place"])
    assert c.club_runtime_ids() == {model["group"].runtime_id()}
    assert v.extract(c).const().attachment_runtime_ids() == {model["place"].runtime_id()}
    c = v.collector()
    descriptor = k.TypeStructureDescriptor("Holder")
    descriptor.add_field("color", model["color"])
    c.collect_structure_descriptor(descriptor)
    assert c.enumeration_runtime_ids() == {model["color"].runtime_id()}
    raises(TypeError, lambda: c.collect_attachment(model["user"]))
    raises(TypeError, lambda: c.collect_structure_descriptor(model["point"]))


def test_collector_prototypes_and_registries(model):
    v = model["v"]
    c = v.collector()
    prototypes = [f.prototype() for f in (kqtavik_testhost.function_pool().check(n) for n in ("add", "negate"))]
    c.collect_prototypes([])
    c.collect_prototypes(prototypes)
    c.collect_prototypes(tuple(prototypes))
    c.collect_prototype(prototypes[0])
    assert c.concept_runtime_ids() == set()
    raises(TypeError, lambda: c.collect_prototypes({}), equal="prototypes must be a sequence, not dict")
    raises(TypeError, lambda: c.collect_prototypes("ab"), equal="element at index 0 must be a FunctionPrototype, not str")
    raises(TypeError, lambda: c.collect_prototypes(prototypes + [5]),
           equal="element at index 2 must be a FunctionPrototype, not int")
    raises(TypeError, lambda: c.collect_prototype("add"))
    elsewhere = k.Definitions().const().collector()
    raises(TavikError, lambda: v.extract(elsewhere),
           ends=":TypeErrors:88:the collector is not used by the definitions from which it was created [extract].")
    raises(TypeError, lambda: v.extract(v))


# ---- mapper -------------------------------------------------------------------------------

def test_mapper_carries_types_values_and_attachments(model):
    v = model["v"]
    twin = k.Definitions.decode(v.encode()).const()
    mapper = k.DefinitionsMapper(src_definitions=v, dst_definitions=twin)
    assert mapper.source().is_equal(v) and mapper.target().is_equal(twin)
    for t in (model["user"], model["point"], k.TypeVector(model["color"]), Type.INT32):
        assert mapper.type(t) == t
    assert mapper.attachment(model["profile"]).identifier() == model["profile"].identifier()
    mapped = mapper.value(k.ValueInt32(3))
    assert isinstance(mapped, k.ValueInt32) and mapped == 3
    raises(RuntimeError, lambda: mapper.value(3), equal="type must be a Tavik value, not int")
    raises(RuntimeError, lambda: mapper.type(3), equal="the type must be a Tavik type, not int")
    raises(TypeError, lambda: mapper.attachment(model["user"]))
    raises(TypeError, lambda: k.DefinitionsMapper(source_definitions=v, target_definitions=twin))
    raises(TypeError, lambda: k.DefinitionsMapper(model["d"], twin))


def test_mapper_needs_every_source_concept_in_the_target(model):
    v = model["v"]
    source, target = k.Definitions(), k.Definitions()
    user = source.create_concept(ns("Model"), "User")
    target.create_concept(ns("Model"), "Other")
    raises(TavikError, lambda: k.DefinitionsMapper(source.const(), target.const()),
           equal="exception concept not found " + repr(user))
    stranger = k.Definitions().create_concept(ns("Else"), "Stranger")
    mapper = k.DefinitionsMapper(v, v)
    raises(TavikError, lambda: mapper.type(stranger), equal="exception map::at:  key not found")


# ---- inspector ----------------------------------------------------------------------------

def test_inspector_names_types_without_ambiguity():
    d, a, b = k.Definitions(), ns("a"), ns("b")
    points = [d.create_structure(space, k.TypeStructureDescriptor("Point")) for space in (a, b)]
    line = d.create_structure(a, k.TypeStructureDescriptor("Line"))
    item = d.create_concept(a, "Item")
    d.create_attachment(b, "doc", item, Type.STRING)
    inspector = k.DefinitionsInspector(definitions=d.const())
    assert [inspector.representation(p.type_name()) for p in points] == ["a::Point", "b::Point"]
    assert inspector.representation(line.type_name()) == "Line"
    assert sorted(map(repr, d.const().query_types("Point"))) == ["a::Point", "b::Point"]
    assert inspector.structure_type_names() == {p.type_name() for p in points + [line]}
    assert inspector.name_spaces() == {a, b} and inspector.concept_type_names() == {item.type_name()}
    assert inspector.query_structure(line.type_name()) == line == inspector.check_structure(line.type_name())
    assert inspector.query_concept(line.type_name()) is None
    raises(TavikError, lambda: inspector.check_concept(line.type_name()), ends="[checkConcept].")
    assert ":TypeErrors:90:" in raises(TavikError, lambda: inspector.check_club(item.type_name()))
    (identifier,) = inspector.attachment_identifiers()
    assert identifier == "a::Item.doc"
    assert repr(inspector.query_attachment(identifier)) == repr(inspector.check_attachment(identifier))
    assert inspector.query_attachment("x") is None
    assert ":TypeErrors:91:" in raises(TavikError, lambda: inspector.check_attachment("x"))
    raises(TypeError, lambda: inspector.check_attachment(5))
    raises(TypeError, lambda: inspector.query_concept("a::Item"))
    raises(TypeError, lambda: k.DefinitionsInspector(d))
    # Built once: a later registration is not seen.
    d.create_club(a, "Late")
    assert inspector.club_type_names() == set()


def test_inspector_of_an_empty_registry():
    inspector = k.DefinitionsInspector(k.Definitions().const())
    for names in (inspector.concept_type_names, inspector.club_type_names, inspector.enumeration_type_names,
                  inspector.structure_type_names, inspector.attachment_identifiers, inspector.name_spaces):
        assert names() == set()


# ---- functions of a host ------------------------------------------------------------------

@pytest.fixture
def pool():
    return kqtavik_testhost.function_pool()


def test_host_functions_are_called_with_converted_arguments(pool):
    funcs = pool.funcs
    assert funcs.add(1, 2) == 3 and funcs["add"](-5, 2) == -3 and funcs.negate(2**62) == -(2**62)
    assert funcs.add(2**31 - 1, 1) == -(2**31)
    assert funcs.negate(7, keyword="ignored") == -7
    assert funcs.add(k.ValueInt32(4), 5) == 9
    raises(TypeError, lambda: funcs.add(1),
           equal="add(a: int32, b: int32) -> int32: takes 2 argument(s) but 1 were given.")
    raises(TypeError, lambda: funcs.negate(),
           equal="negate(value: int64) -> int64: takes 1 argument(s) but 0 were given.")
    text = raises(TavikError, lambda: funcs.add(1, 2**40))
    assert "'call.add.argument.b" in text and "range" in text
    assert "'call.negate.argument.value" in raises(TavikError, lambda: funcs.negate("one"))


def test_pool_lookups(pool):
    assert pool.name() == "host" and pool.documentation() == "The functions of the test host."
    assert pool.uuid() == k.ValueUUId("5b0d7c1e-2f43-4a6b-9c8d-0e1f2a3b4c5d")
    assert pool.query("nope") is None
    raises(TavikError, lambda: pool.check("nope"), ends=":FunctionErrors:1:unregistered function nope.")
    add = pool.check(func_name="add")
    assert isinstance(add, k.Function) and add.documentation() == "Add two numbers."
    assert repr(add) == "add(a: int32, b: int32) -> int32\nAdd two numbers."
    negate = pool.query("negate")
    assert repr(negate) == "negate(value: int64) -> int64" == repr(negate.prototype())
    assert negate.prototype().parameters() == [("value", Type.INT64)]
    assert add.prototype().return_type() == Type.INT32
    raises(ValueError, lambda: pool.query("a\0b"))


def test_pool_functions_view(pool):
    funcs = pool.funcs
    assert funcs is not pool.funcs and len(funcs) == 2
    assert dir(funcs) == ["add", "negate"] and funcs.__dir__() == ["add", "negate"]
    raises(ValueError, lambda: funcs["nope"], equal="'nope' is not a registered function")
    raises(TypeError, lambda: funcs[1], equal="key must be str, not int")
    raises(AttributeError, lambda: funcs.nope)
    raises(TypeError, lambda: type(funcs).__getattribute__(funcs, 1), equal="attrib must be str, not int")
    assert repr(type(funcs).__getattribute__(funcs, "negate")) == "negate(value: int64) -> int64"
    with pytest.raises(AttributeError):
        pool.funcs = None
    # a name cut at a NUL byte would find "add": refused as query refuses it
    for lookup in (lambda: funcs["add\0junk"], lambda: getattr(funcs, "add\0junk"), lambda: pool.query("add\0junk")):
        raises(ValueError, lookup, equal="embedded null character")


def test_a_host_handing_over_no_pool_is_refused():
    raises(TavikError, kqtavik_testhost.null_pool, ends=":ContainerErrors:0:Unexpected null value [kqtavik.FunctionPool].")


# ---- the types themselves -------------------------------------------------------------------

NOT_INSTANTIABLE = ["Attachment", "DefinitionsConst", "DefinitionsCollector", "DefinitionsExtendInfo",
                    "Function", "FunctionPool", "FunctionPoolFunctions", "FunctionPrototype"]
ALL_TYPES = NOT_INSTANTIABLE + ["NameSpace", "Definitions", "DefinitionsInspector", "DefinitionsMapper"]


@pytest.mark.parametrize("name", ALL_TYPES)
def test_types_are_final(name):
    cls = getattr(k, name)
    assert cls.__module__ == "kqtavik" and cls.__qualname__ == name
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    if name in NOT_INSTANTIABLE:
        with pytest.raises(TypeError):
            cls()
        assert cls.__doc__.endswith("Note: Not directly instantiable.\n")


@pytest.mark.parametrize("name, doc", [
    ("NameSpace", "A class used to describe a namespace.\n"),
    ("Definitions", "A class used to register concept, club, enumeration, structure and\nattachment."),
    ("DefinitionsConst", "A class used to retreive registered concepts, clubs, enumerations, structures\n"
                         "and attachments.\n\nNote: Not directly instantiable.\n"),
    ("DefinitionsCollector", "A class used to collect referenced types.\n\nNote: Not directly instantiable.\n"),
    ("DefinitionsExtendInfo", "A class used to represent the types exchanged during the synchronization of two\n"
                              "databases.\n\nNote: Not directly instantiable.\n"),
    ("DefinitionsInspector", "DefinitionsInspector(definitions).\nA class used to retrieve registered concepts, "
                             "clubs, enumerations,\nstructures and attachments from TypeName."),
    ("DefinitionsMapper", "A class use for INTERNAL DEVELOPMENT."),
    ("Attachment", "A class used to represent an attachment.\n\nNote: Not directly instantiable.\n"),
    ("FunctionPoolFunctions", "A class used to represent the functions of a pool.\n\nNote: Not directly instantiable.\n"),
    ("FunctionPrototype", "A class used to represent the prototype of a function.\n\n"
                          "Note: Not directly instantiable.\n"),
])
def test_class_docstrings(name, doc):
    assert getattr(k, name).__doc__ == doc


@pytest.mark.parametrize("owner, method, signature, doc", [
    (k.Definitions, "create_concept", "($self, namespace, name, *, documentation=None, parent=None)",
     "Create and return a concept."),
    (k.Definitions, "decode", "(blob, *, stream_codec_instancing=None)",
     "Return a Definitions by decoding the blob with a StreamTokenBinaryCodec\nif not specified."),
    (k.DefinitionsConst, "contains", "($self, definitions)",
     "return True if the types and attachments of the definitions are known.\n"),
    (k.DefinitionsConst, "query_structure", "($self, runtime_id)", "Return a struct or None."),
    (k.DefinitionsConst, "check_attachment", "($self, attachment_runtime_id)", "Return the attachment or raise."),
    (k.DefinitionsConst, "encode", "($self, *, stream_codec_instancing=None)",
     "Return the blob that encodes the definitions with a\nStreamTokenBinaryCodec if not specified."),
    (k.DefinitionsCollector, "collect_prototypes", "($self, prototypes)",
     "Collect the types referenced by the list of prototypes."),
    (k.DefinitionsExtendInfo, "memberships", "($self)", "Return a dict[uuid, set[uuid]] for all memberships."),
    (k.Attachment, "create_structure", None,
     "create_structure([initial_value])\n\nCreate a new structure and may initialize it or raise."),
    (k.FunctionPool, "check", "($self, func_name)", "Return the function or raise."),
    (k.FunctionPoolFunctions, "__dir__", "($self)", "Return the list of function's names."),
])
def test_method_docstrings(owner, method, signature, doc):
    text = getattr(owner, method).__doc__
    signature_line = getattr(owner, method).__text_signature__
    assert text == doc, text
    assert signature_line == signature


# Images, audio channels and planes: each vec and mat within what a reader
# takes, more elements than one vec together. Their schemas parse and their
# registries are created, written, read back the same and hashed.
CAM = k.NameSpace(k.ValueUUId("3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"), "Cam")
IMAGE = "mat<uint8, 4096, 4096>"


def _image():
    return k.TypeMat(Type.UINT8, 4096, 4096)


@pytest.mark.parametrize("kqm, fields", [
    (IMAGE + " pixels; int32 id;", lambda: [("pixels", _image()), ("id", Type.INT32)]),
    ("vec<float, 8388608> l; vec<float, 8388608> r; vec<float, 8388608> c;",
     lambda: [(n, k.TypeVec(Type.FLOAT, 8388608)) for n in "lrc"]),
    ("optional<%s> color; optional<%s> depth;" % (IMAGE, IMAGE),
     lambda: [("color", k.TypeOptional(_image())), ("depth", k.TypeOptional(_image()))]),
], ids=["image and id", "three audio channels", "two optional images"])
def test_structures_of_large_parts_are_made_written_and_read_back(kqm, fields):
    b = k.KQMBuilder()
    b.append("cam.kqm", "namespace Cam {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {\n  concept C;\n"
                        "  struct Frame { %s };\n  attachment<C, Frame> frames;\n};" % kqm)
    report, model, parsed = b.parse()
    assert not report.has_error(), [str(e) for e in report.errors()]
    d = k.Definitions()
    desc = k.TypeStructureDescriptor("Frame")
    for name, t in fields():
        desc.add_field(name, t)
    d.create_attachment(CAM, "frames", d.create_concept(CAM, "C"), d.create_structure(CAM, desc))
    made = d.const()
    assert made.hexdigest() == parsed.hexdigest()
    for codec in ("StreamBinary", "StreamTokenBinary", "StreamRaw"):
        c = k.Codec.query(codec)
        back = k.Definitions.decode(made.encode(stream_codec_instancing=c), stream_codec_instancing=c).const()
        assert back.hexdigest() == made.hexdigest()


def test_an_any_of_an_image_and_a_byte_is_hashed_written_and_held_in_defaults(tmp_path):
    box = k.Value.create(k.TypeTuple([_image(), Type.UINT8]))
    box.set(1, 3)
    boxed = k.ValueAny(box)
    assert len(k.Value.hexdigest(boxed)) == 40
    raw = k.Value.encode(boxed)
    assert len(bytes(raw)) > 4096 * 4096
    assert k.Value.decode(raw, Type.ANY, k.Definitions().const()) == boxed
    d = k.Definitions()
    desc = k.TypeStructureDescriptor("Holder")
    desc.add_field("boxes", k.Value.create(k.TypeVector(Type.ANY), [boxed]))
    holder = d.create_structure(CAM, desc)
    # Its default holds a copy of the image: within what a default may hold.
    made = k.Value.create(holder)
    assert made.at("boxes", encoded=False).at(0) == boxed
    back = k.Definitions.decode(d.const().encode()).const()
    assert back.hexdigest() == d.const().hexdigest()
    # A commit database stores it and reads it back.
    d = k.Definitions()
    d.create_attachment(CAM, "boxes", d.create_concept(CAM, "C"), Type.ANY)
    path = str(tmp_path / "box.kqc")
    db = k.CommitDatabase.create(path)
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    key = att.create_key(k.ValueUUId("00000000-0000-4000-8000-000000000007"))
    state = k.CommitMutableState(db.initial_state())
    state.attachment_mutating().set(att, key, boxed)
    commit_id = db.commit_mutations("box", state)
    db.close()
    db = k.CommitDatabase.open(path)
    try:
        assert db.state(commit_id).attachment_getting().get(att, key).unwrap() == boxed
    finally:
        db.close()


# A registry whose stored defaults are large, written into a file through each codec's writer in a child
# whose address space leaves less room than a copy of them: the writer keeps no copy of the registry's
# encoding in memory, and the file holds its encoding, which reads back to it.
LARGE_DEFAULT_WRITE = r"""
import hashlib, resource, sys
import kqtavik as k

def vm_size():
    with open("/proc/self/status") as status:
        return int([line for line in status if line.startswith("VmSize")][0].split()[1]) * 1024

ns = k.NameSpace(k.ValueUUId("5b2c8e41-7d3a-4f69-b1e0-9c4d2a7f6e18"), "Large")
d = k.Definitions()
s = k.TypeStructureDescriptor("S")
s.add_field("v", k.Value.create(k.TypeVec(k.Type.DOUBLE, 10 * 2**20)))
d.create_structure(ns, s)
registry = d.const()
if vm_size() > 2**36:
    print("skip: the address space is reserved ahead (a sanitizer build)")
    sys.exit(0)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
path = sys.argv[1]
for name, writer in (("StreamBinary", k.StreamBinaryWriter), ("StreamTokenBinary", k.StreamTokenBinaryWriter),
                     ("StreamRaw", k.StreamRawWriter)):
    resource.setrlimit(resource.RLIMIT_AS, (vm_size() + 48 * 2**20, hard))
    try:
        sink = k.StreamWriterFile(path)
        registry.write(writer(sink.stream_raw_writing()).stream_writing())
        sink.close()
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    with open(path, "rb") as written:
        data = written.read()
    codec = k.Codec.query(name)
    assert data == bytes(registry.encode(stream_codec_instancing=codec).encoded()), name
    assert k.Definitions.decode(k.ValueBlob(data), stream_codec_instancing=codec).const().hexdigest() == \
        registry.hexdigest(), name
print("ok")
"""


def test_a_registry_of_large_defaults_is_written_into_a_file_without_a_copy_in_memory(tmp_path):
    import subprocess
    import sys
    run = subprocess.run([sys.executable, "-c", LARGE_DEFAULT_WRITE, str(tmp_path / "registry")],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() in ("ok", "skip: the address space is reserved ahead (a sanitizer build)")


# A registry written into a file that takes no byte (/dev/full) through each codec's writer: its bytes reach the
# file in pieces as they are encoded, and the first piece the file cannot take fails the write; a registry that
# fits the file's buffer fails at its close. Neither reports success.
@pytest.mark.parametrize("size", [2**20, 16], ids=["past the file's buffer", "within it"])
@pytest.mark.parametrize("writer", [k.StreamBinaryWriter, k.StreamTokenBinaryWriter, k.StreamRawWriter],
                         ids=["StreamBinary", "StreamTokenBinary", "StreamRaw"])
def test_a_registry_written_into_a_full_file_fails(writer, size):
    d = k.Definitions()
    s = k.TypeStructureDescriptor("S")
    s.add_field("v", k.Value.create(k.TypeVector(Type.DOUBLE), [0.5] * size))
    d.create_structure(ns("Full"), s)
    sink = k.StreamWriterFile("/dev/full")
    if size > 16:
        message = raises(TavikError, lambda: d.const().write(writer(sink.stream_raw_writing()).stream_writing()))
        assert "Tavik.StreamWriterFile" in message and "Failed to write the stream [write]." in message, message
    else:
        d.const().write(writer(sink.stream_raw_writing()).stream_writing())
    message = raises(TavikError, sink.close)
    assert "Failed to write the stream" in message, message
