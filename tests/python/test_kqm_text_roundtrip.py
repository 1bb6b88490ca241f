# KQM text written from a registry: it parses back to the same registry (same digest), or writing
# refuses it with a KQMErrors error that names the definition and what KQM cannot express.
import json
import random
import re
import struct
import uuid

import pytest

import kqtavik as k
import kqtavik_testhost
from kqtavik import Type, TypeSet

NS = k.NameSpace(k.ValueUUId("11111111-1111-4111-8111-111111111111"), "N")
NS2 = k.NameSpace(k.ValueUUId("22222222-2222-4222-8222-222222222222"), "M")


def parse_back(text):
    builder = k.KQMBuilder()
    builder.append("back.kqm", text)
    report, _, back = builder.parse()
    assert not report.has_error(), "%s\n%s" % (report.errors()[0], text)
    return back


def with_default(default, name="f"):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("S")
    s.add_field(name, default)
    d.create_attachment(NS, "a", c, d.create_structure(NS, s))
    return d.const()


def documented(doc):
    d = k.Definitions()
    c = d.create_concept(NS, "C", documentation=doc)
    d.create_attachment(NS, "a", c, Type.INT32)
    return d.const()


def enum_case(name):
    d = k.Definitions()
    e = k.TypeEnumerationDescriptor("E")
    e.add_case(name)
    c = d.create_concept(NS, "C")
    d.create_attachment(NS, "a", c, d.create_enumeration(NS, e))
    return d.const()


def named(name, namespace=NS):
    d = k.Definitions()
    c = d.create_concept(namespace, "C")
    d.create_attachment(namespace, name, c, Type.INT32)
    return d.const()


def structure(descriptor):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    d.create_attachment(NS, "a", c, d.create_structure(NS, descriptor))
    return d.const()


def field_of_type(type_):
    s = k.TypeStructureDescriptor("S")
    s.add_field("f", type_)
    return structure(s)


def double_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def float_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


OPT = k.TypeVector(k.TypeOptional(Type.INT32))
SAME = None
# name, registry, None for "same registry" or (code, the end of the message without its operation)
CASES = [
    ("string a\"b", lambda: with_default(k.ValueString('a"b')),
     (21, 'the literal "a"b" of field f of struct N::S has no form in KQM text: it holds a double quote')),
    ("string ending in a backslash", lambda: with_default(k.ValueString("a\\")),
     (21, "it ends with a backslash")),
    ("string with a stray backslash", lambda: with_default(k.ValueString("a\\qb")),
     (21, "a backslash in it begins no escape sequence")),
    ("string with an escape kept as written", lambda: with_default(k.ValueString("a\\tb \\u00e9 \\\"")), SAME),
    ("string not UTF-8", lambda: with_default(k.ValueString(b"a\xffb".decode("utf-8", "surrogateescape"))),
     None),
    ("string in UTF-8 and across lines", lambda: with_default(k.ValueString("gr\u00fc\u00dfe\nzeile")), SAME),
    ("documentation with a quote", lambda: documented('say "hi"'),
     (22, "concept N::C has no form in KQM text: its documentation: it holds a double quote")),
    ("plain documentation", lambda: documented("says hi"), SAME),
    ("enum case a-b", lambda: enum_case("a-b"),
     (22, "enum N::E has no form in KQM text: its case a-b is no identifier")),
    ("enum case true", lambda: enum_case("true"),
     (22, "enum N::E has no form in KQM text: its case true is a keyword of KQM")),
    ("attachment named mutable", lambda: named("mutable"),
     (22, "attachment N::mutable has no form in KQM text: its name mutable is a keyword of KQM")),
    ("attachment named club", lambda: named("club"),
     (22, "its name club is a keyword of KQM")),
    ("namespace named struct", lambda: named("a", k.NameSpace(k.ValueUUId("33333333-3333-4333-8333-333333333333"), "struct")),
     (22, "namespace struct has no form in KQM text: its name struct is a keyword of KQM")),
    ("list with a nil member", lambda: with_default(k.Value.create(OPT, [None, 1])),
     (21, "the literal nil of field f of struct N::S has no form in KQM text: KQM has no literal for an "
          "empty optional inside a list")),
    ("list of empty lists", lambda: with_default(k.Value.create(k.TypeVector(k.TypeVector(Type.INT32)), [[], [1]])),
     (21, "the literal {} of field f of struct N::S has no form in KQM text: KQM has no empty list")),
    # subnormal numbers read back; the extremes whose 15 digits would leave the range keep their own
    ("double 5e-324", lambda: with_default(k.ValueDouble(5e-324)), SAME),
    ("subnormal double 1e-310", lambda: with_default(k.ValueDouble(1e-310)), SAME),
    ("largest double", lambda: with_default(k.ValueDouble(1.7976931348623157e308)), SAME),
    ("smallest normal double", lambda: with_default(k.ValueDouble(2.2250738585072014e-308)), SAME),
    # a float's 6 digits read as they always did: the smallest normal float's read as a subnormal one
    ("smallest normal float", lambda: with_default(k.ValueFloat(1.1754943508222875e-38)),
     (21, "the reader keeps 6 significant digits of a float")),
    ("float just above the smallest normal one", lambda: with_default(k.ValueFloat(1.17549e-38)), SAME),
    # the reader stores no default equal in value to its type's, as schemas always did
    ("double -0.0", lambda: with_default(k.ValueDouble(-0.0)),
     (22, "the default of its field f equals its type's default, which KQM text does not store")),
    ("double inf", lambda: with_default(k.ValueDouble(float("inf"))),
     (21, "the literal inf of field f of struct N::S has no form in KQM text: KQM text writes finite numbers only")),
    ("double NaN", lambda: with_default(k.ValueDouble(float("nan"))),
     (21, "the literal nan of field f of struct N::S has no form in KQM text: KQM text writes finite numbers only")),
    ("double NaN with a payload", lambda: with_default(k.ValueDouble(double_bits(0x7FF8000000000001))),
     (21, "the literal nan(0x8000000000001) of field f of struct N::S has no form in KQM text: KQM text "
          "writes finite numbers only")),
    ("float -inf", lambda: with_default(k.ValueFloat(float("-inf"))), (21, "KQM text writes finite numbers only")),
    ("double 0.1+0.2", lambda: with_default(k.ValueDouble(0.1 + 0.2)), (21, "the reader keeps 15 significant digits of a double")),
    ("float 0.1234567", lambda: with_default(k.ValueFloat(0.1234567)), (21, "the reader keeps 6 significant digits of a float")),
    ("float 1.2345678", lambda: with_default(k.ValueFloat(1.2345678)), (21, "the reader keeps 6 significant digits of a float")),
    # the largest floats are written with their own shortest digits, which lie past them and round to them
    ("largest float", lambda: with_default(k.ValueFloat(3.4028234663852886e38)), SAME),
    ("largest negative float", lambda: with_default(k.ValueFloat(-3.4028234663852886e38)), SAME),
    ("float below the largest", lambda: with_default(k.ValueFloat(3.40282e38)), SAME),
    ("smallest float", lambda: with_default(k.ValueFloat(1e-45)), SAME),
    ("double of 15 digits", lambda: with_default(k.ValueDouble(0.123456789012345)), SAME),
    ("float of 6 digits", lambda: with_default(k.ValueFloat(1.23457)), SAME),
    ("bool true", lambda: with_default(k.ValueBool(True)), SAME),
    ("bool false", lambda: with_default(k.ValueBool(False)),
     (22, "the default of its field f equals its type's default, which KQM text does not store")),
    ("empty set", lambda: with_default(k.ValueSet(TypeSet(Type.STRING))),
     (22, "the default of its field f equals its type's default, which KQM text does not store")),
    ("empty structure", lambda: structure(k.TypeStructureDescriptor("S")),
     (22, "struct N::S has no form in KQM text: it has no fields, and KQM refuses an empty struct")),
    ("vec without elements", lambda: field_of_type(k.TypeVec(Type.FLOAT, 0)),
     (22, "struct N::S has no form in KQM text: its type vec<float, 0> has no elements")),
    ("mat without rows", lambda: field_of_type(k.TypeMat(Type.UINT8, 8000000, 0)),
     (22, "its type mat<uint8, 8000000, 0> has no elements")),
]


@pytest.mark.parametrize("name,make,expected", CASES, ids=[c[0] for c in CASES])
def test_written_registry_reads_back_or_is_refused(name, make, expected):
    try:
        registry = make()
    except (k.TavikError, ValueError):
        pytest.skip("the registry refuses it already")
    model = k.KQMDefinitions.from_definitions(registry)
    if expected is SAME:
        text = model.to_kqm()
        assert parse_back(text).hexdigest() == registry.hexdigest(), text
        return
    with pytest.raises(k.TavikError) as raised:
        model.to_kqm()
    message = str(raised.value)
    if expected is not None:
        code, text = expected
        assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:%d:" % code in message
        assert text in message


@pytest.mark.parametrize("default", [
    k.ValueBool(False), k.ValueInt32(0), k.ValueString(""), k.ValueDouble(0.0), k.ValueDouble(-0.0),
    k.ValueFloat(-0.0),
    k.ValueSet(TypeSet(Type.STRING)), k.Value.create(k.TypeVector(Type.INT32), [])])
def test_a_stored_default_equal_to_its_type_default_is_refused_when_written(default):
    # A registry made from KQM text never stores such a default, so no text makes this registry.
    with pytest.raises(k.TavikError) as raised:
        k.KQMDefinitions.from_definitions(with_default(default)).to_kqm()
    assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:22:" in str(raised.value)
    assert ("struct N::S has no form in KQM text: the default of its field f equals its type's default, "
            "which KQM text does not store") in str(raised.value)


@pytest.mark.parametrize("literal", ["false", "0", "\"\"", "0.0", "-0.0", "-0", "-0.0f"])
def test_a_written_default_equal_to_its_type_default_still_writes(literal):
    field = {"false": "bool", "0": "int32", "\"\"": "string", "0.0": "double", "-0.0": "double",
             "-0": "double", "-0.0f": "float"}[literal]
    literal = literal.rstrip("f")
    source = ("namespace N {11111111-1111-4111-8111-111111111111} {\nconcept C;\n"
              "struct S { %s f = %s; int32 g; };\nattachment<C, S> a;\n};" % (field, literal))
    registry = parse_back(source)
    # the model parsed from the text, and the one made from its registry, both write
    builder = k.KQMBuilder()
    builder.append("s.kqm", source)
    _, model, _ = builder.parse()
    for written in (model.to_kqm(), k.KQMDefinitions.from_definitions(registry).to_kqm()):
        assert parse_back(written).hexdigest() == registry.hexdigest()


# ---- random registries -----------------------------------------------------------------------------

AWKWARD_NAMES = ["is", "club", "mutable", "membership", "true", "struct", "Type", "x1_", "value", "self"]
AWKWARD_STRINGS = ['a"b', "a\\", "a\\n", "\\u12", "\u00fc\u00df", "tab\there", "line\nbreak", "{}", "//", "\"\"\""]


def random_name(rng, prefix):
    if rng.random() < 0.15:
        return rng.choice(AWKWARD_NAMES)
    if rng.random() < 0.05:
        return prefix + "-" + str(rng.randrange(10))
    return prefix + str(rng.randrange(1000))


def random_text(rng):
    if rng.random() < 0.3:
        return rng.choice(AWKWARD_STRINGS)
    return "".join(rng.choice("abc XYZ_019.,;") for _ in range(rng.randrange(1, 8)))


def random_double(rng):
    # numbers of at most 15 significant digits read back; others are refused
    return rng.choice([0.1 + 0.2, 5e-324, 1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308,
                       -2.5e-300, 1e21, 123456.789,
                       rng.uniform(-1e6, 1e6), float("%.15g" % (rng.random() * 10 ** rng.randrange(-40, 40))),
                       float("%.6g" % rng.uniform(-1e6, 1e6))])


def random_float(rng):
    # the largest floats read back; the smallest normal one is refused (its 6 digits read as a subnormal)
    number = rng.choice([1.2345678, 3.4028234663852886e38, -3.4028234663852886e38, 1.1754943508222875e-38, 1e-45,
                         0.1, rng.uniform(-1e4, 1e4),
                         float("%.4g" % rng.uniform(-1e4, 1e4))])
    return struct.unpack("f", struct.pack("f", number))[0]


def random_field(rng, enumerations, structures, concepts):
    """A type and a default that differs from the type's own default (or None for no default)."""
    kind = rng.randrange(12)
    nonzero = rng.choice([1, -7, 2 ** 31 - 1, -2 ** 31])
    if kind == 0:
        return Type.BOOL, k.ValueBool(True)
    if kind == 1:
        return Type.INT32, k.ValueInt32(nonzero)
    if kind == 2:
        return Type.UINT64, k.Value.create(Type.UINT64, rng.choice([1, 2 ** 64 - 1]))
    if kind == 3:
        number = random_double(rng)
        return Type.DOUBLE, (k.ValueDouble(number) if number else None)
    if kind == 4:
        number = random_float(rng)
        return Type.FLOAT, (k.ValueFloat(number) if number else None)
    if kind == 5:
        return Type.STRING, k.ValueString(random_text(rng))
    if kind == 6:
        type_ = k.TypeVector(Type.INT32)
        return type_, k.Value.create(type_, [rng.randrange(-5, 5) for _ in range(rng.randrange(1, 4))])
    if kind == 7:
        type_ = k.TypeMap(Type.STRING, Type.INT32)
        return type_, k.Value.create(type_, {random_text(rng): rng.randrange(9) for _ in range(2)})
    if kind == 8:
        size = rng.choice([2, 3])
        type_ = k.TypeVec(Type.FLOAT, size)
        return type_, k.Value.create(type_, [random_float(rng) or 1.0 for _ in range(size)])
    if kind == 9:
        type_ = k.TypeTuple([Type.INT32, Type.STRING])
        return type_, k.Value.create(type_, (nonzero, random_text(rng)))
    if kind == 10 and enumerations:
        enumeration, cases = rng.choice(enumerations)
        return enumeration, (k.Value.create(enumeration, cases[-1]) if len(cases) > 1 else None)
    if kind == 11 and structures:
        return rng.choice(structures), None
    if concepts:
        return k.TypeKey(rng.choice(concepts)), None
    return k.TypeOptional(Type.INT32), k.Value.create(k.TypeOptional(Type.INT32), 5)


def random_namespaces(rng):
    # one to three namespaces, of random ids
    names = ["N", "M", "L"][: rng.randrange(1, 4)]
    return [k.NameSpace(k.ValueUUId(str(uuid.UUID(int=rng.getrandbits(128), version=4))), name) for name in names]


def random_registry(rng):
    d = k.Definitions()
    concepts, enumerations, structures = [], [], []
    namespaces = random_namespaces(rng)
    # Every namespace's concepts first, so that any namespace keys those of any other (keys tie none).
    # Parents, enumerations and structures come from the namespace itself or those before it; a club's
    # member from any namespace: the membership is written in the club's namespace or the member's, whichever
    # makes no circle.
    for namespace in namespaces:
        for _ in range(rng.randrange(1, 3)):
            try:
                options = {"documentation": random_text(rng) if rng.random() < 0.3 else ""}
                if concepts and rng.random() < 0.5:
                    options["parent"] = rng.choice(concepts)
                concepts.append(d.create_concept(namespace, random_name(rng, "C"), **options))
            except k.TavikError:
                pass
    for namespace in namespaces:
        if concepts and rng.random() < 0.5:
            try:
                club = d.create_club(namespace, random_name(rng, "K"))
                d.create_membership(club, rng.choice(concepts))
            except k.TavikError:
                pass
        for _ in range(rng.randrange(0, 2)):
            descriptor = k.TypeEnumerationDescriptor(random_name(rng, "E"))
            cases = []
            for _ in range(rng.randrange(1, 4)):
                case = random_name(rng, "v")
                try:
                    descriptor.add_case(case)
                    cases.append(case)
                except k.TavikError:
                    pass
            try:
                enumerations.append((d.create_enumeration(namespace, descriptor), cases))
            except k.TavikError:
                pass
        for _ in range(rng.randrange(1, 3)):
            descriptor = k.TypeStructureDescriptor(random_name(rng, "S"))
            for _ in range(rng.randrange(0 if rng.random() < 0.05 else 1, 5)):
                type_, default = random_field(rng, enumerations, structures, concepts)
                try:
                    descriptor.add_field(random_name(rng, "f"), default if default is not None else type_)
                except k.TavikError:
                    pass
            try:
                structures.append(d.create_structure(namespace, descriptor))
            except k.TavikError:
                pass
        if concepts and structures:
            try:
                d.create_attachment(namespace, random_name(rng, "a"), rng.choice(concepts),
                                    rng.choice(structures))
            except k.TavikError:
                pass
    return d.const()


def test_random_registries_read_back_or_are_refused():
    rng = random.Random(75)
    same = refused = 0
    for _ in range(500):
        registry = random_registry(rng)
        model = k.KQMDefinitions.from_definitions(registry)
        try:
            text = model.to_kqm(show_documentation=True, show_runtime_id=rng.random() < 0.5)
        except k.TavikError as error:
            assert ":KQMErrors:21:" in str(error) or ":KQMErrors:22:" in str(error), str(error)
            assert "has no form in KQM text" in str(error)
            refused += 1
            continue
        assert parse_back(text).hexdigest() == registry.hexdigest(), text
        same += 1
    # Both outcomes are met often, so that the table of awkward inputs stays in reach.
    assert same > 50 and refused > 50, (same, refused)


def keyed_namespaces(rng, back_use):
    """Two to four namespaces of random ids whose structures key concepts of every namespace, in containers
    too; parents, enumerations and structures are used one way only (a namespace uses those before it),
    and with back_use one real use goes the other way, which makes a circle."""
    d = k.Definitions()
    namespaces = [k.NameSpace(k.ValueUUId(str(uuid.UUID(int=rng.getrandbits(128), version=4))), "N%d" % i)
                  for i in range(rng.randrange(2, 5))]
    concepts = [[] for _ in namespaces]
    for i, ns in enumerate(namespaces):
        for j in range(rng.randrange(1, 3)):
            earlier = [c for cs in concepts[:i + 1] for c in cs]
            parent = rng.choice(earlier) if earlier and rng.random() < 0.4 else None
            concepts[i].append(d.create_concept(ns, "C%d" % j, **({"parent": parent} if parent else {})))
    every = [c for cs in concepts for c in cs]
    wraps = [lambda t: t, k.TypeVector, k.TypeOptional, k.TypeSet, lambda t: k.TypeMap(Type.STRING, t),
             lambda t: k.TypeTuple([t, Type.INT8]), lambda t: k.TypeVariant([Type.INT32, t])]
    used = []  # (namespace index, type) of enumerations and structures
    for i, ns in enumerate(namespaces):
        if rng.random() < 0.5:
            used.append((i, enum_of(d, ns, "E")))
        for j in range(rng.randrange(1, 3)):
            fields = [("k%d" % f, rng.choice(wraps)(k.TypeKey(rng.choice(every)))) for f in range(rng.randrange(1, 4))]
            mine = [t for at, t in used if at <= i]
            if mine and rng.random() < 0.6:
                fields.append(("u", rng.choice(wraps)(rng.choice(mine))))
            fields.append(("v", k.TypeVec(Type.FLOAT, 2)))
            structure_ = struct_of(d, ns, "S%d" % j, *fields)
            used.append((i, structure_))
            d.create_attachment(ns, "a%d" % j, rng.choice(concepts[i]), structure_)
    if back_use:
        # the first namespace holds a type of the last one, which uses the first by a parent or a field
        last = len(namespaces) - 1
        late = struct_of(d, namespaces[last], "Late", ("p", k.TypeKey(every[0])),
                         ("q", [t for at, t in used if at == 0][0]) if rng.random() < 0.5 else ("q", Type.INT8))
        d.create_concept(namespaces[last], "Child", parent=concepts[0][0])
        d.create_attachment(namespaces[0], "back", concepts[0][0], struct_of(d, namespaces[0], "Back", ("l", late)))
    return d.const()


@pytest.mark.parametrize("back_use", [False, True], ids=["keys every way", "and one real use back"])
def test_random_namespaces_keyed_every_way(back_use):
    rng = random.Random(86 + back_use)
    for _ in range(60):
        registry = keyed_namespaces(rng, back_use)
        model = k.KQMDefinitions.from_definitions(registry)
        if not back_use:
            text = model.to_kqm(show_runtime_id=rng.random() < 0.5)
            assert parse_back(text).hexdigest() == registry.hexdigest(), text
            continue
        with pytest.raises(k.TavikError) as raised:
            model.to_kqm()
        assert "use each other, and KQM refuses namespaces that do" in str(raised.value), str(raised.value)


def test_a_source_gives_the_registry_it_gave_before():
    # Real literals keep the 6 or 15 significant digits the reader gives them, so that a schema
    # read again meets the registry that databases made from it hold.
    source = """namespace N {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {
  concept C;
  struct S { double d = 3.141592653589793; float f = 1.2345678; int32 n; };
  attachment<C, S> a;
};"""
    assert parse_back(source).hexdigest() == "53ef24f1c3777fa9c3e8fdc66473daa79989da2a"


# ---- every shape through the text road -----------------------------------------------------------
# Each row is a registry (or a model read from its JSON form, as a model from outside comes) whose
# text must read back as the same registry, or be refused when written with its reason (or on the
# road from the registry to the model). DROPPED rows would be losses: defaults the model holds as none.

U1 = k.ValueUUId("11111111-1111-4111-8111-111111111111")
U2 = k.ValueUUId("22222222-2222-4222-8222-222222222222")
DROPPED = "dropped"
# rows whose registry the road to the model refuses already (KQMConverterErrors 15), before any text
MODEL_ROAD = "model road"
HEAD = "namespace N {11111111-1111-4111-8111-111111111111} {\n"


def pools(model):
    document = json.loads(model.json_encode())
    return document["function_pools"], document["attachment_function_pools"]


def from_registry(build):
    """The model of a program's registry, and the registry."""
    d = k.Definitions()
    build(d)
    return k.KQMDefinitions.from_definitions(d.const()), d.const()


def from_source(source):
    builder = k.KQMBuilder()
    builder.append("m.kqm", source)
    report, model, _ = builder.parse()
    assert not report.has_error(), report.errors()
    return model


def edited(model, edit):
    document = json.loads(model.json_encode())
    edit(document)
    return k.KQMDefinitions.json_decode(json.dumps(document))


def attached(type_of, name="C", kind="concept"):
    """A registry with an attachment keyed by a concept or club of the given name, of a document type."""
    def build(d):
        concept_ = d.create_concept(NS, name if kind == "concept" else "C")
        key = concept_
        if kind == "club":
            key = d.create_club(NS, name)
            d.create_membership(key, concept_)
        d.create_attachment(NS, "a", key, type_of(d, concept_))
    return build


def struct_named(name, field="f"):
    def document(d, _):
        s = k.TypeStructureDescriptor(name)
        s.add_field(field, Type.INT8)
        return d.create_structure(NS, s)
    return attached(document)


def enum_named(name, cases=("X",)):
    def document(d, _):
        e = k.TypeEnumerationDescriptor(name)
        for case in cases:
            e.add_case(case)
        return d.create_enumeration(NS, e)
    return attached(document)


def field_default(make, name="f"):
    def document(d, concept_):
        s = k.TypeStructureDescriptor("S")
        s.add_field(name, make(concept_))
        return d.create_structure(NS, s)
    return attached(document)


def field_of(make_type, name="f"):
    """A structure S with one field of the type (no default)."""
    return field_default(lambda c: make_type(c), name)


def user_of_is(d, concept_):
    # a structure named is, used by a field whose name begins with "a"
    s = k.TypeStructureDescriptor("is")
    s.add_field("f", Type.INT8)
    used = d.create_structure(NS, s)
    t = k.TypeStructureDescriptor("S")
    t.add_field("abc", used)
    return d.create_structure(NS, t)


def two_namespaces(other):
    return lambda d: d.create_attachment(other, "a", d.create_concept(NS, "C"), Type.INT32)


KEY = k.ValueUUId("00000000-0000-4000-8000-000000000001")
SOURCE = from_source(HEAD + """concept C; enum E { X, Y }; struct S { int32 i = 7; E e = .Y; };
attachment<C, S> a; attachment<C, E> b; attachment<any_concept, int32> c;
};""")
POOL = k.KQMDefinitions.from_function_pool(kqtavik_testhost.function_pool(), k.Definitions().const())
ATTACHMENT_POOL = k.KQMDefinitions.from_attachment_function_pool(kqtavik_testhost.attachment_function_pool(),
                                                                 k.Definitions().const())


def named_item(items, name):
    return [item for item in items if item["name"] == name][0]


def literal_of(field):
    def edit(document):
        named_item(document["structures"], "S")["fields"][0]["default_value"]["value"] = field
    return edit


def case_literal(case):
    def edit(document):
        named_item(document["structures"], "S")["fields"][1]["default_value"]["value"] = case
    return edit


def prototype(document, pool="function_pools"):
    return document[pool][0]["functions"][0]["prototype"]


def gone(document):
    named_item(document["attachments"], "b")["document_type"].update(
        namespace_name="Gone", namespace_uuid="33333333-3333-4333-8333-333333333333")


def odd_any_concept(document):
    named_item(document["attachments"], "c")["key_type"]["namespace_uuid"] = "33333333-3333-4333-8333-333333333333"


M_SAME_ID = k.NameSpace(U1, "M")
N_OTHER_ID = k.NameSpace(U2, "N")
opt = k.TypeOptional
# name, the model, SAME / DROPPED (with the registry the text must give) / (code, words of the refusal)
ROAD = [
    ("two namespaces named N", lambda: from_registry(two_namespaces(N_OTHER_ID)),
     (22, "its name is also the name of namespace {11111111-1111-4111-8111-111111111111}")),
    ("one namespace id named N and M", lambda: from_registry(two_namespaces(M_SAME_ID)),
     (22, "its id is also the id of namespace N")),
    ("structure named int32", lambda: from_registry(struct_named("int32")), SAME),
    ("structure named uuid", lambda: from_registry(struct_named("uuid")), SAME),
    ("enumeration named string", lambda: from_registry(enum_named("string")), SAME),
    ("enumeration named blob", lambda: from_registry(enum_named("blob")), SAME),
    ("concept named any", lambda: from_registry(attached(lambda d, c: Type.INT32, "any")), SAME),
    ("club named any_concept", lambda: from_registry(attached(lambda d, c: Type.INT32, "any_concept", "club")),
     SAME),
    ("concept named is", lambda: from_registry(attached(lambda d, c: Type.INT32, "is")), SAME),
    ("club named is", lambda: from_registry(attached(lambda d, c: Type.INT32, "is", "club")), SAME),
    ("structure named is", lambda: from_registry(struct_named("is")), SAME),
    ("enumeration named is", lambda: from_registry(enum_named("is")), SAME),
    ("structure is before a field abc", lambda: from_registry(attached(user_of_is)), SAME),
    ("field named a::b", lambda: from_registry(field_of(lambda c: Type.INT32, "a::b")), SAME),
    ("enum case named a::b", lambda: from_registry(enum_named("E", ("a::b", "c"))), SAME),
    ("concept named is, parsed", lambda: from_source(HEAD + "concept is;\nattachment<is, int32> a;\n};"), SAME),
    ("club named is, parsed", lambda: from_source(
        HEAD + "concept bc;\nclub is;\nmembership is bc;\nattachment<is, int32> a;\n};"), SAME),
    ("is before a name beginning with a, parsed", lambda: from_source(
        HEAD + "concept C;\nstruct is { int32 f; };\nstruct S { N::is abc; is b; };\nattachment<C, S> a;\n};"), SAME),
    ("field and case named a::b, parsed", lambda: from_source(
        HEAD + "concept C;\nenum E { a::b, c };\nstruct S { E a::b = .c; };\nattachment<C, S> a;\n};"), SAME),
    ("a case a::b as a default", lambda: edited(from_source(
        HEAD + "concept C;\nenum E { a::b, c };\nstruct S { E f = .c; };\nattachment<C, S> a;\n};"),
        lambda j: j["structures"][0]["fields"][0]["default_value"].update(value="a::b")),
     (21, "the literal .a::b of field f of struct N::S has no form in KQM text: a case is written as a dot")),
    ("optional<key<C>> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(k.TypeKey(c)), k.ValueKey.create(c, KEY)))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<key<N::C>> as None, which stands for the empty optional")),
    ("optional<blob> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.BLOB), k.ValueBlob(b"abc")))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<blob> as None, which stands for the empty optional")),
    ("optional<blob_id> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.BLOB_ID), k.ValueBlobId.try_parse("a" * 40)))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<blob_id> as None, which stands for the empty optional")),
    ("optional<commit_id> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.COMMIT_ID), k.ValueCommitId.try_parse("b" * 40)))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<commit_id> as None, which stands for the empty optional")),
    ("optional<optional<blob>> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(opt(Type.BLOB)), k.ValueBlob(b"abc")))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<blob> as None, which stands for the empty optional")),
    ("optional<void> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.VOID), k.Value.create(Type.VOID)))),
     (MODEL_ROAD, "a KQM model holds the value of an optional<void> as None, which stands for the empty optional")),
    ("keys inside a list", lambda: from_registry(field_default(
        lambda c: k.Value.create(k.TypeVector(k.TypeKey(c)), [k.ValueKey.create(c, KEY)]))),
     (MODEL_ROAD, "a KQM model holds a value of type key<N::C> only as its type's default")),
    ("optional blobs inside a list", lambda: from_registry(field_default(
        lambda c: k.Value.create(k.TypeVector(opt(Type.BLOB)), [k.ValueBlob(b"abc")]))),
     (MODEL_ROAD, "a KQM model holds a value of type blob only as its type's default")),
    ("a blob in a tuple", lambda: from_registry(field_default(
        lambda c: k.Value.create(k.TypeTuple([Type.INT32, Type.BLOB]), (1, k.ValueBlob(b"abc"))))),
     (MODEL_ROAD, "a KQM model holds a value of type blob only as its type's default")),
    ("function pool named struct", lambda: edited(POOL, lambda j: j["function_pools"][0].update(name="struct")),
     (22, "function_pool struct {")),
    ("function named class", lambda: edited(POOL, lambda j: prototype(j).update(name="class")),
     (22, "its function class is a reserved word")),
    ("function named None", lambda: edited(POOL, lambda j: prototype(j).update(name="None")),
     (22, "its function None is a reserved word")),
    ("parameter named int", lambda: edited(POOL, lambda j: prototype(j)["parameters"][0].update(name="int")),
     (22, "the parameter of its function")),
    ("parameter named None", lambda: edited(POOL, lambda j: prototype(j)["parameters"][0].update(name="None")),
     SAME),
    ("attachment function named class", lambda: edited(
        ATTACHMENT_POOL, lambda j: prototype(j, "attachment_function_pools").update(name="class")), SAME),
    ("attachment function pool named class", lambda: edited(
        ATTACHMENT_POOL, lambda j: j["attachment_function_pools"][0].update(name="class")),
     (22, "its name class is a reserved word")),
    ("two functions of one name", lambda: edited(POOL, lambda j: j["function_pools"][0]["functions"][1][
        "prototype"].update(name=prototype(j)["name"])), (22, "is defined twice")),
    ("two parameters of one name", lambda: edited(POOL, lambda j: prototype(j)["parameters"][1].update(
        name=prototype(j)["parameters"][0]["name"])), (22, "of its function add is defined twice")),
    ("two function pools of one name", lambda: edited(POOL, lambda j: j["function_pools"].append(
        dict(j["function_pools"][0], uuid="44444444-4444-4444-8444-444444444444"))),
     (22, "its name is also the name of an earlier function_pool")),
    ("two cases of one name", lambda: edited(SOURCE, lambda j: j["enumerations"][0]["members"][1].update(name="X")),
     (22, "its case X is defined twice")),
    ("two fields of one name", lambda: edited(SOURCE, lambda j: j["structures"][0]["fields"][1].update(name="i")),
     (22, "its field i is defined twice")),
    ("document of a missing namespace", lambda: edited(SOURCE, gone),
     (22, "attachment N::b has no form in KQM text: its type Gone::E names an enum that the model does not hold")),
    ("document of a missing enumeration", lambda: edited(SOURCE, lambda j: named_item(
        j["attachments"], "b")["document_type"].update(name="F")),
     (22, "its type N::F names an enum that the model does not hold")),
    ("field of a missing enumeration", lambda: edited(SOURCE, lambda j: j["structures"][0]["fields"][1][
        "type"].update(name="F")), (22, "type N::F has no form in KQM text: the model uses it but does not hold it")),
    ("reference calling its namespace by another name", lambda: edited(from_source(
        HEAD + "concept C; enum E { X };\n};\nnamespace M {22222222-2222-4222-8222-222222222222} {\n"
        "struct S { N::E e; };\nattachment<N::C, S> a;\n};"),
        lambda j: j["structures"][0]["fields"][0]["type"].update(namespace_name="X")),
     (22, "struct M::S has no form in KQM text: its type X::E calls its namespace X, which the model names N")),
    ("model literal +7", lambda: edited(SOURCE, literal_of("+7")), (21, "the literal +7 of field i")),
    ("model literal 007", lambda: edited(SOURCE, literal_of("007")), (21, "an integer is written in decimal")),
    ("model literal 7", lambda: edited(SOURCE, literal_of("8")), SAME),
    ("model case x-y", lambda: edited(SOURCE, case_literal("x-y")), (21, "the literal .x-y of field e")),
    ("key of ::any_concept", lambda: edited(SOURCE, odd_any_concept), SAME),
]


def model_of_row(make):
    """The row's model, and the registry it was made from (None for a model from text or JSON)."""
    made = make()
    return made if isinstance(made, tuple) else (made, None)


def registry_of(model):
    try:
        return model.to_definitions().const()
    except k.TavikError:
        return None


@pytest.mark.parametrize("name,make,expected", ROAD, ids=[row[0] for row in ROAD])
def test_every_shape_reads_back_or_is_refused_when_written(name, make, expected):
    if isinstance(expected, tuple) and expected[0] == MODEL_ROAD:
        with pytest.raises(k.TavikError) as raised:
            make()
        message = str(raised.value)
        assert ":Tavik.DefinitionsToKQMDefinitionsConverter:KQMConverterErrors:15:" in message, message
        assert expected[1] in message, message
        return
    model, original = model_of_row(make)
    if isinstance(expected, tuple):
        code, words = expected
        with pytest.raises(k.TavikError) as raised:
            model.to_kqm()
        message = str(raised.value)
        # the text renderer refuses a definition, the driver a model whose order cannot be made
        assert re.search(r":Tavik\.KQMDefinitionsRenderer(Text)?:KQMErrors:%d:" % code, message), message
        assert words in message, message
        return
    want = registry_of(model)
    assert want is not None
    text = model.to_kqm(show_documentation=True)
    builder = k.KQMBuilder()
    builder.append("back.kqm", text)
    report, back_model, back = builder.parse()
    assert not report.has_error(), "%s\n%s" % (report.errors()[0], text)
    assert back.hexdigest() == want.hexdigest(), text
    assert pools(back_model) == pools(model), text
    if original is not None:
        # the loss the README names: the default the model holds as none comes back as no default
        assert (back.hexdigest() == original.hexdigest()) == (expected is SAME), text


# ---- the model's roads: registry -> model -> registry, directly and through the model's binary, JSON and
# BSON forms; each gives back the registry it was made from, and its KQM text reads back as that registry
# or is refused when written, whatever road the model took.

def void_member():
    v = k.Value.create(k.TypeTuple([Type.VOID, Type.STRING]))
    v.set(1, "x")
    return with_default(v)


def key_field():
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("Shape")
    s.add_field("k", k.TypeKey(c))
    s.add_field("n", Type.INT32)
    v = k.Value.create(d.create_structure(NS, s))
    v.set("n", 3)
    t = k.TypeStructureDescriptor("S")
    t.add_field("f", v)
    d.create_attachment(NS, "a", c, d.create_structure(NS, t))
    return d.const()


def keys_in_a_list():
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    t = k.TypeStructureDescriptor("S")
    t.add_field("f", k.Value.create(k.TypeVector(k.TypeKey(c)), [k.Value.create(k.TypeKey(c))] * 2))
    d.create_attachment(NS, "a", c, d.create_structure(NS, t))
    return d.const()


def negative_zero_member():
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    inner = k.TypeStructureDescriptor("Inner")
    inner.add_field("x", Type.DOUBLE)
    inner.add_field("y", Type.FLOAT)
    v = k.Value.create(d.create_structure(NS, inner))
    v.set("x", -0.0)
    v.set("y", -0.0)
    t = k.TypeStructureDescriptor("S")
    t.add_field("f", v)
    d.create_attachment(NS, "a", c, d.create_structure(NS, t))
    return d.const()


def variant_member():
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    inner = k.TypeStructureDescriptor("Inner")
    inner.add_field("v", k.TypeVariant([Type.STRING, Type.INT8]))
    inner.add_field("b", Type.BLOB)
    t = k.TypeStructureDescriptor("S")
    t.add_field("f", k.Value.create(d.create_structure(NS, inner)))
    t.add_field("g", k.Value.create(k.TypeVector(Type.INT8), [1]))
    d.create_attachment(NS, "a", c, d.create_structure(NS, t))
    return d.const()


def default_items_in_lists():
    # items that are their type's default stand for it inside lists: blob ids, blobs and keys
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    t = k.TypeStructureDescriptor("S")
    t.add_field("ids", k.Value.create(k.TypeVector(Type.BLOB_ID), [k.Value.create(Type.BLOB_ID)] * 2))
    t.add_field("pair", k.Value.create(k.TypeTuple([k.TypeKey(c), Type.INT8]), [k.Value.create(k.TypeKey(c)), 1]))
    t.add_field("blobs", k.Value.create(k.TypeMap(Type.STRING, Type.BLOB), {"x": b""}))
    d.create_attachment(NS, "a", c, d.create_structure(NS, t))
    return d.const()


MODEL_FORMS = [
    ("model", lambda m: m),
    ("binary", lambda m: k.KQMDefinitions.decode(m.encode())),
    ("JSON", lambda m: k.KQMDefinitions.json_decode(m.json_encode())),
    ("BSON", lambda m: k.KQMDefinitions.bson_decode(m.bson_encode())),
]
MODEL_ROAD_CASES = [(name, make) for name, make, _ in CASES] + [
    ("subnormal double 5e-324", lambda: with_default(k.ValueDouble(5e-324))),
    ("subnormal float", lambda: with_default(k.ValueFloat(float_bits(0x00000001)))),
    ("NaN with the sign bit", lambda: with_default(k.ValueDouble(double_bits(0xFFF8000000000000)))),
    ("NaN with a payload", lambda: with_default(k.ValueDouble(double_bits(0x7FF8000000000001)))),
    ("signalling NaN", lambda: with_default(k.ValueDouble(double_bits(0x7FF0000000000001)))),
    ("float NaN with sign and payload", lambda: with_default(k.ValueFloat(float_bits(0xFFC00123)))),
    ("stored false, its type's default", lambda: with_default(k.ValueBool(False))),
    ("stored empty vector, its type's default", lambda: with_default(k.Value.create(k.TypeVector(Type.INT32), []))),
    ("stored empty blob, its type's default", lambda: with_default(k.Value.create(Type.BLOB))),
    ("stored nil optional, its type's default", lambda: with_default(k.Value.create(k.TypeOptional(Type.INT32)))),
    ("double -0.0", lambda: with_default(k.ValueDouble(-0.0))),
    ("tuple of -0.0 and 0.0", lambda: with_default(k.Value.create(k.TypeTuple([Type.DOUBLE, Type.DOUBLE]), [-0.0, 0.0]))),
    ("tuple<void, string> default", void_member),
    ("float -0.0", lambda: with_default(k.ValueFloat(-0.0))),
    ("vec of -0.0 and 0.0", lambda: with_default(k.Value.create(k.TypeVec(Type.DOUBLE, 2), [-0.0, 0.0]))),
    ("vector of -0.0", lambda: with_default(k.Value.create(k.TypeVector(Type.DOUBLE), [-0.0]))),
    ("structure default holding -0.0", negative_zero_member),
    ("tuple<variant<int8, string>, int8> default", lambda: with_default(
        k.Value.create(k.TypeTuple([k.TypeVariant([Type.INT8, Type.STRING]), Type.INT8])))),
    ("tuple<any, optional<int8>> default", lambda: with_default(
        k.Value.create(k.TypeTuple([Type.ANY, k.TypeOptional(Type.INT8)])))),
    ("structure default of a variant and a blob", variant_member),
    ("vec of default blob ids and keys in a tuple", default_items_in_lists),
    ("structure default with a key", key_field),
    ("vector of default keys", keys_in_a_list),
]


# A key, blob, blob id or commit id inside a list of a default is written into the model as None, which
# stands there for its type's default: any other such value would come back replaced, so the road from the
# registry to the model refuses it, naming the structure and the field (the text road refuses it too).
ABC_ID = "a9993e364706816aba3e25717850c26c9cd0d89d"
KEY_IN_LIST = "00000000-0000-4000-8000-000000000007"
UNHELD_IN_A_LIST = [
    ("vector<blob> [b'abc']", lambda c: k.TypeVector(Type.BLOB), lambda c: [b"abc"], "blob"),
    ("map<string, blob>", lambda c: k.TypeMap(Type.STRING, Type.BLOB), lambda c: {"x": b"abc"}, "blob"),
    ("tuple<blob, int8>", lambda c: k.TypeTuple([Type.BLOB, Type.INT8]), lambda c: (b"abc", 1), "blob"),
    ("vector<blob_id>", lambda c: k.TypeVector(Type.BLOB_ID), lambda c: [ABC_ID], "blob_id"),
    ("vector<commit_id>", lambda c: k.TypeVector(Type.COMMIT_ID), lambda c: [ABC_ID], "commit_id"),
    ("map<string, key<C>>", lambda c: k.TypeMap(Type.STRING, k.TypeKey(c)),
     lambda c: {"x": k.ValueKey.create(c, k.ValueUUId(KEY_IN_LIST))}, "key<N::C>"),
    ("tuple<key<C>, int8>", lambda c: k.TypeTuple([k.TypeKey(c), Type.INT8]),
     lambda c: (k.ValueKey.create(c, k.ValueUUId(KEY_IN_LIST)), 1), "key<N::C>"),
    ("vector<optional<blob>>", lambda c: k.TypeVector(k.TypeOptional(Type.BLOB)), lambda c: [b"abc"], "blob"),
    ("set<tuple<int8, blob>> after a default item", lambda c: k.TypeSet(k.TypeTuple([Type.INT8, Type.BLOB])),
     lambda c: [(1, b""), (2, b"abc")], "blob"),
]


@pytest.mark.parametrize("name,field_type,value,held", UNHELD_IN_A_LIST, ids=[c[0] for c in UNHELD_IN_A_LIST])
def test_the_model_road_refuses_what_a_list_of_a_default_cannot_hold(name, field_type, value, held):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("S")
    s.add_field("n", Type.INT8)
    s.add_field("f", k.Value.create(field_type(c), value(c)))
    d.create_attachment(NS, "a", c, d.create_structure(NS, s))
    with pytest.raises(k.TavikError) as raised:
        k.KQMDefinitions.from_definitions(d.const())
    message = str(raised.value)
    assert ":Tavik.DefinitionsToKQMDefinitionsConverter:KQMConverterErrors:15:" in message, message
    assert message.endswith(
        "the default of field f of struct N::S has no form in a KQM model: inside a list, a KQM model holds "
        "a value of type %s only as its type's default [convertStructure]." % held), message


@pytest.mark.parametrize("name,make", MODEL_ROAD_CASES, ids=[c[0] for c in MODEL_ROAD_CASES])
def test_every_road_of_the_model_gives_back_its_registry(name, make):
    try:
        registry = make()
    except (k.TavikError, ValueError):
        pytest.skip("the registry refuses it already")
    model = k.KQMDefinitions.from_definitions(registry)
    written = set()
    for form, through in MODEL_FORMS:
        m = through(model)
        assert m.to_definitions().const().hexdigest() == registry.hexdigest(), form
        try:
            text = m.to_kqm()
        except k.TavikError as e:
            assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:" in str(e), form
            written.add("refused")
            continue
        assert parse_back(text).hexdigest() == registry.hexdigest(), (form, text)
        written.add("written")
    assert len(written) == 1, "the text road of the model depends on the form it took: %s" % written


# ---- namespaces that use each other ----------------------------------------------------------------
# The parse resolves names over the whole source and ties namespaces only by parents, memberships and
# what fields are made of (a key, vec or mat ties none). So keys each way are written and read back
# whatever the namespace ids, and real circles are refused by to_kqm, naming both namespaces and a use
# each way, never written as text that does not parse.

IDS = ("a1a1a1a1-0000-4000-8000-000000000001", "b2b2b2b2-0000-4000-8000-000000000002",
       "c3c3c3c3-0000-4000-8000-000000000003")
ORDERS = {"ids in order": (0, 1, 2), "ids reversed": (2, 1, 0), "ids mixed": (1, 2, 0)}


def spaces(order):
    return [k.NameSpace(k.ValueUUId(IDS[i]), name) for i, name in zip(order, ("A", "B", "C"))]


def struct_of(d, ns, name, *fields):
    s = k.TypeStructureDescriptor(name)
    for field_name, type_ in fields:
        s.add_field(field_name, type_)
    return d.create_structure(ns, s)


def enum_of(d, ns, name):
    e = k.TypeEnumerationDescriptor(name)
    e.add_case("x")
    e.add_case("y")
    return d.create_enumeration(ns, e)


def keys_each_way(d, A, B, C):
    ca, cb = d.create_concept(A, "CA"), d.create_concept(B, "CB")
    d.create_attachment(A, "a", ca, struct_of(d, A, "SA", ("k", k.TypeKey(cb)),
                                              ("ks", k.TypeVector(k.TypeOptional(k.TypeKey(cb))))))
    d.create_attachment(B, "b", cb, struct_of(d, B, "SB", ("k", k.TypeKey(ca)), ("v", k.TypeVec(Type.FLOAT, 3))))


def key_back_against_a_use(d, A, B, C):
    # B's structure holds A's structure; A keys B's concept back
    ca, cb = d.create_concept(A, "CA"), d.create_concept(B, "CB")
    sa = struct_of(d, A, "SA", ("k", k.TypeKey(cb)), ("i", Type.INT32))
    d.create_attachment(B, "b", cb, struct_of(d, B, "SB", ("s", sa), ("e", enum_of(d, A, "EA"))))
    d.create_attachment(A, "a", ca, sa)


def keys_round_three(d, A, B, C):
    cs = [d.create_concept(ns, "C" + ns.name()) for ns in (A, B, C)]
    for i, ns in enumerate((A, B, C)):
        d.create_attachment(ns, "a", cs[i], struct_of(d, ns, "S" + ns.name(),
                                                      ("k", k.TypeKey(cs[(i + 1) % 3])),
                                                      ("m", k.TypeMap(Type.STRING, k.TypeKey(cs[(i + 2) % 3])))))


def chain_with_keys_back(d, A, B, C):
    # C uses B uses A by parents and fields; A keys both back
    ca = d.create_concept(A, "CA")
    cb = d.create_concept(B, "CB", parent=ca)
    cc = d.create_concept(C, "CC", parent=cb)
    sa = struct_of(d, A, "SA", ("b", k.TypeKey(cb)), ("c", k.TypeKey(cc)))
    sb = struct_of(d, B, "SB", ("a", sa))
    d.create_attachment(C, "c", cc, struct_of(d, C, "SC", ("b", k.TypeTuple([sb, Type.INT8]))))


def parents_each_way(d, A, B, C):
    a0 = d.create_concept(A, "A0")
    b1 = d.create_concept(B, "B1", parent=a0)
    a2 = d.create_concept(A, "A2", parent=b1)
    d.create_attachment(A, "a", a2, Type.INT32)


def memberships_each_way(d, A, B, C):
    ca, cb = d.create_concept(A, "CA"), d.create_concept(B, "CB")
    ka, kb = d.create_club(A, "KA"), d.create_club(B, "KB")
    d.create_membership(ka, cb)
    d.create_membership(kb, ca)
    d.create_attachment(A, "a", ka, Type.INT32)
    d.create_attachment(B, "b", kb, Type.INT32)


def enums_each_way(d, A, B, C):
    # two schemas, each fine alone, that a database took one after the other
    ca = d.create_concept(A, "CA")
    sa = struct_of(d, A, "SA", ("e", enum_of(d, B, "EB")))
    sb = struct_of(d, B, "SB", ("e", k.TypeOptional(enum_of(d, A, "EA"))))
    d.create_attachment(A, "a", ca, sa)
    d.create_attachment(A, "b", ca, sb)


def parent_against_a_field(d, A, B, C):
    ca = d.create_concept(A, "CA")
    cb = d.create_concept(B, "CB", parent=ca)
    sb = struct_of(d, B, "SB", ("i", Type.INT32))
    d.create_attachment(A, "a", ca, struct_of(d, A, "SA", ("s", sb)))
    d.create_attachment(B, "b", cb, sb)


def circle_of_three(d, A, B, C):
    sc = struct_of(d, C, "SC", ("i", Type.INT32))
    sb = struct_of(d, B, "SB", ("c", k.TypeVector(sc)))
    sa = struct_of(d, A, "SA", ("b", k.TypeSet(sb)))
    ca = d.create_concept(A, "CA")
    d.create_concept(C, "CC", parent=ca)
    d.create_attachment(A, "a", ca, sa)


def membership_against_a_parent(d, A, B, C):
    # the club's namespace would use the member's, which uses it by a parent: written in the member's
    ca = d.create_concept(A, "CA")
    ka = d.create_club(A, "K")
    d.create_attachment(A, "a", ka, struct_of(d, A, "SA", ("k", k.TypeKey(ka))))
    d.create_membership(ka, d.create_concept(B, "CB", parent=ca))


def membership_against_an_enum(d, A, B, C):
    ca, cb = d.create_concept(A, "CA"), d.create_concept(B, "CB")
    ka = d.create_club(A, "K")
    d.create_membership(ka, cb)
    d.create_attachment(B, "b", cb, struct_of(d, B, "SB", ("e", enum_of(d, A, "EA"))))
    d.create_attachment(A, "a", ka, Type.INT32)


def memberships_round_three(d, A, B, C):
    # A uses B and B uses C by fields; clubs of C and B have members of A and B, and one of A a member of C
    sc = struct_of(d, C, "SC", ("i", Type.INT32))
    sb = struct_of(d, B, "SB", ("c", sc))
    ca, cb, cc = d.create_concept(A, "CA"), d.create_concept(B, "CB"), d.create_concept(C, "CC")
    kc, kb, ka = d.create_club(C, "KC"), d.create_club(B, "KB"), d.create_club(A, "KA")
    d.create_membership(kc, ca)
    d.create_membership(kc, cb)
    d.create_membership(kb, ca)
    d.create_membership(ka, cc)
    d.create_attachment(A, "a", ca, struct_of(d, A, "SA", ("b", sb)))
    d.create_attachment(C, "c", kc, Type.INT32)
    d.create_attachment(B, "b", kb, Type.INT32)


def membership_across_a_real_circle(d, A, B, C):
    # parents each way make the circle; the membership changes nothing of it
    ca = d.create_concept(A, "CA")
    cb = d.create_concept(B, "CB", parent=ca)
    d.create_concept(A, "CA2", parent=cb)
    d.create_membership(d.create_club(A, "K"), cb)
    d.create_attachment(A, "a", ca, Type.INT32)


SAME_NS = "same registry"
# name, the registry (its three namespaces A, B, C given), SAME_NS or the namespaces the refusal names
NAMESPACE_CASES = [
    ("keys each way", keys_each_way, SAME_NS),
    ("a key back against a use", key_back_against_a_use, SAME_NS),
    ("keys round three namespaces", keys_round_three, SAME_NS),
    ("a chain with keys back", chain_with_keys_back, SAME_NS),
    ("parents each way", parents_each_way, ("A", "B")),
    ("memberships each way", memberships_each_way, SAME_NS),
    ("a membership against a parent", membership_against_a_parent, SAME_NS),
    ("a membership against an enum", membership_against_an_enum, SAME_NS),
    ("memberships round three namespaces", memberships_round_three, SAME_NS),
    ("a membership across a real circle", membership_across_a_real_circle, ("A", "B")),
    ("enums each way", enums_each_way, ("A", "B")),
    ("a parent against a field", parent_against_a_field, ("A", "B")),
    ("a circle of three", circle_of_three, ("A", "B", "C")),
]


@pytest.mark.parametrize("order", list(ORDERS), ids=list(ORDERS))
@pytest.mark.parametrize("name,build,expected", NAMESPACE_CASES, ids=[c[0] for c in NAMESPACE_CASES])
def test_namespaces_that_use_each_other_are_written_as_the_parse_reads_them(name, build, expected, order):
    d = k.Definitions()
    build(d, *spaces(ORDERS[order]))
    registry = d.const()
    model = k.KQMDefinitions.from_definitions(registry)
    if expected == SAME_NS:
        for options in ({}, {"show_runtime_id": True}):
            text = model.to_kqm(**options)
            assert parse_back(text).hexdigest() == registry.hexdigest(), text
        # the attachments alone, in another order, read back too
        parse_back(model.to_kqm(attachments=model.attachments()[::-1]))
        return
    with pytest.raises(k.TavikError) as raised:
        model.to_kqm()
    message = str(raised.value)
    assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:22:" in message, message
    assert "does not hold" not in message and "written before" not in message, message
    named = re.search(r"its namespace (\w+) and the namespace (\w+) use each other, and KQM refuses namespaces "
                      r"that do \(\1 is recursive with \2\): (.*) \[", message)
    assert named, message
    # the two namespaces, the use one way and the uses back, each between namespaces of the circle
    assert set(named.group(1, 2)) <= set(expected) and named.group(1) != named.group(2), message
    uses = named.group(3).split("; ")
    assert len(uses) == len(expected), message
    for use in uses:
        assert re.search(r" (\w+)::\w+ (is a|has the member|has the field \w+ of type) (\w+)::\w+$", use), use
    # the namespaces of the uses make the circle the parse reports
    hops = [re.search(r" (\w+)::\w+ .* (\w+)::\w+$", use).group(1, 2) for use in uses]
    assert hops[0][0] == named.group(1) and hops[0][1] == named.group(2), message
    assert all(hops[i][1] == hops[(i + 1) % len(hops)][0] for i in range(len(hops))), message
    assert {h[0] for h in hops} == set(expected), message


KEYS_BOTH_WAYS = """namespace People {%s} {
  concept Person;
  struct Profile { string name; key<Tracker::Project> favourite; %s; };
  attachment<Person, Profile> profile;
};
namespace Tracker {%s} {
  concept Project;
%s};"""


@pytest.mark.parametrize("source,digest", [
    (KEYS_BOTH_WAYS % ("a1a1a1a1-0000-4000-8000-000000000001", "vector<key<Tracker::Project>> watching",
                       "b2b2b2b2-0000-4000-8000-000000000002",
                       "  enum Stage { open, closed };\n  struct Issue { string title; key<People::Person> assignee; "
                       "Stage stage = .closed; optional<key<People::Person>> reviewer; };\n"
                       "  attachment<Project, Issue> issue;\n"),
     "4824d06f1105c9b352155929f2bc28f5c3770469"),
    (KEYS_BOTH_WAYS % ("f2b2b2b2-0000-4000-8000-000000000002", "map<string, key<Tracker::Project>> roles",
                       "01a1a1a1-0000-4000-8000-000000000001",
                       "  struct Issue { string title; key<People::Person> assignee; set<key<People::Person>> "
                       "watchers; };\n  attachment<Project, Issue> issue;\n"),
     "0f709517628255cc322f7a53e61df36b6d373138"),
], ids=["ids in order", "ids swapped"])
def test_keys_each_way_of_the_earlier_build_read_back(source, digest):
    # schemas whose text b7a5755 wrote and read back: keys of each other's concepts, in containers too
    registry = parse_back(source)
    assert registry.hexdigest() == digest
    text = k.KQMDefinitions.from_definitions(registry).to_kqm()
    assert parse_back(text).hexdigest() == digest, text


# ---- what the parse refuses in a model, to_kqm refuses --------------------------------------------------

BIG = 16777216  # the most elements a vec holds: 2^27 bytes of doubles
BIG_VEC = "vec<double, %d>" % BIG


def big_fields(count, *rest):
    return [("f%d" % i, k.TypeVec(Type.DOUBLE, BIG)) for i in range(count)] + list(rest)


def big_structure(build):
    def make():
        d = k.Definitions()
        c = d.create_concept(NS, "C")
        d.create_attachment(NS, "a", c, build(d))
        return d.const()
    return make


def one_structure(*fields):
    return big_structure(lambda d: struct_of(d, NS, "S0", *fields))


def holding_two(d):
    three = struct_of(d, NS, "S3", *big_fields(3))
    return struct_of(d, NS, "T", ("s", three), ("t", three))


def big_tuple(*rest):
    return k.TypeTuple([k.TypeVec(Type.DOUBLE, BIG)] * 4 + list(rest))


def tuple_document():
    d = k.Definitions()
    d.create_attachment(NS, "a", d.create_concept(NS, "C"), big_tuple(Type.INT8))
    return d.const()


SOURCE_HEAD = "namespace N {11111111-1111-4111-8111-111111111111} {\nconcept C;\n"
# name, the registry, the source the parse reads for it, None (written and read back) or the refusal's words
BUDGET_CASES = [
    ("four vecs and an int8", one_structure(*big_fields(4, ("f4", Type.INT8))),
     "struct S0 { %s f0; %s f1; %s f2; %s f3; int8 f4; };\nattachment<C, S0> a;\n};" % ((BIG_VEC,) * 4),
     "struct N::S0 has no form in KQM text: its default would hold 536870928 bytes in place, past the limit "
     "of 536870912 that the reader sets on a default [renderStructure]"),
    ("four vecs and an int8 of its own default", one_structure(*big_fields(4, ("f4", k.ValueInt8(5)))),
     "struct S0 { %s f0; %s f1; %s f2; %s f3; int8 f4 = 5; };\nattachment<C, S0> a;\n};" % ((BIG_VEC,) * 4),
     "its default would hold 536870928 bytes in place"),
    ("two structures of three vecs", big_structure(holding_two),
     "struct S3 { %s f0; %s f1; %s f2; };\nstruct T { S3 s; S3 t; };\nattachment<C, T> a;\n};" % ((BIG_VEC,) * 3),
     "struct N::T has no form in KQM text: its default would hold 805306368 bytes in place"),
    ("a tuple past the limit in a field", one_structure(("t", big_tuple(Type.INT8))),
     "struct S0 { tuple<%s, %s, %s, %s, int8> t; };\nattachment<C, S0> a;\n};" % ((BIG_VEC,) * 4),
     "struct N::S0 has no form in KQM text: its default would hold 536870928 bytes in place"),
    ("a tuple past the limit as a document", tuple_document,
     "attachment<C, tuple<%s, %s, %s, %s, int8>> a;\n};" % ((BIG_VEC,) * 4),
     "attachment N::a has no form in KQM text: the default of its document would hold 536870928 bytes in "
     "place"),
    # what holds no such default in place is written
    ("the tuple in a vector", one_structure(("t", k.TypeVector(big_tuple(Type.INT8)))), None, None),
    ("the tuple in an optional", one_structure(("t", k.TypeOptional(big_tuple(Type.INT8)))), None, None),
    ("the tuple as a second variant member", one_structure(("t", k.TypeVariant([Type.INT8, big_tuple()]))),
     None, None),
    ("the tuple as a key's neighbour in a map", one_structure(("m", k.TypeMap(Type.STRING, big_tuple()))),
     None, None),
]


@pytest.mark.parametrize("name,make,source,refusal", BUDGET_CASES, ids=[c[0] for c in BUDGET_CASES])
def test_a_default_past_the_budget_of_the_parse_is_refused_when_written(name, make, source, refusal):
    registry = make()
    model = k.KQMDefinitions.from_definitions(registry)
    if refusal is None:
        assert parse_back(model.to_kqm()).hexdigest() == registry.hexdigest()
        return
    # the parse refuses the text that would be written
    builder = k.KQMBuilder()
    builder.append("big.kqm", SOURCE_HEAD + source)
    report, _, _ = builder.parse()
    assert report.has_error() and "past the limit of 536870912" in str(report.errors()[0]), report.errors()
    with pytest.raises(k.TavikError) as raised:
        model.to_kqm()
    assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:22:" in str(raised.value)
    assert refusal in str(raised.value), str(raised.value)


def test_an_attachment_given_twice_is_written_once():
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    d.create_attachment(NS, "a", c, struct_of(d, NS, "S", ("i", Type.INT32)))
    d.create_attachment(NS, "b", c, Type.STRING)
    model = k.KQMDefinitions.from_definitions(d.const())
    a, b = sorted(model.attachments(), key=lambda x: x.identifier())
    once = model.to_kqm(attachments=[a])
    assert model.to_kqm(attachments=[a, a]) == once
    both = model.to_kqm(attachments=[b, a])
    assert model.to_kqm(attachments=[b, a, b, a, a]) == both
    assert both.count("attachment<") == 2 and once.count("attachment<") == 1
    assert parse_back(both).hexdigest() == d.const().hexdigest()
    parse_back(once)


def concept_and_enum(enum_namespace, used=False):
    def make():
        d = k.Definitions()
        c = d.create_concept(NS, "X")
        e = enum_of(d, enum_namespace, "X")
        d.create_attachment(NS, "a", c, e if used else Type.INT32)
        return d.const()
    return make


def model_with(edit):
    def make():
        d = k.Definitions()
        c = d.create_concept(NS, "C")
        d.create_attachment(NS, "a", c, struct_of(d, NS, "S", ("e", enum_of(d, NS, "E"))))
        d.create_attachment(NS, "b", d.create_concept(NS, "D"), Type.INT32)
        document = json.loads(k.KQMDefinitions.from_definitions(d.const()).json_encode())
        edit(document)
        return k.KQMDefinitions.json_decode(json.dumps(document))
    return make


def enum_named_as(name):
    # a second enumeration, which nothing uses, of the name of another definition
    return lambda document: document["enumerations"].append(dict(document["enumerations"][0], name=name))


def second_copy(kind):
    return lambda document: document[kind].append(dict(document[kind][0]))


# name, the model, the attachments to write (None: all), None (written and read back) or the refusal's words
TWICE_CASES = [
    ("a concept and an enum of one name, the enum unused", lambda: model_with(enum_named_as("C"))(),
     None, "concept N::C has no form in KQM text: its name is also the name of an enum of its namespace in "
           "the model, and KQM gives each concept, club, enum and struct of a namespace a name of its own"),
    ("a structure and an enum of one name", lambda: model_with(enum_named_as("S"))(),
     None, "its name is also the name of "),
    ("two concepts of one name", lambda: model_with(second_copy("concepts"))(),
     None, "has no form in KQM text: its name is also the name of another concept of its namespace"),
    ("two attachments of one name and key", lambda: model_with(second_copy("attachments"))(),
     None, "attachment N::a has no form in KQM text: it is written a second time with the key C"),
    # the same name in two namespaces, or a pair that the text does not hold, is written
    ("a concept and an enum of one name in two namespaces",
     lambda: k.KQMDefinitions.from_definitions(concept_and_enum(NS2, used=True)()), None, None),
    ("the pair outside the attachments written", lambda: model_with(enum_named_as("C"))(), ["b"], "attachment<"),
]


@pytest.mark.parametrize("name,make,written,refusal", TWICE_CASES, ids=[c[0] for c in TWICE_CASES])
def test_one_name_defined_twice_is_refused_as_the_parse_refuses_it(name, make, written, refusal):
    model = make()
    options = {}
    if written is not None:
        options["attachments"] = [a for a in model.attachments() if a.identifier().split(".")[-1] in written]
    if refusal is None or written is not None:
        text = model.to_kqm(**options)
        back = parse_back(text)
        if written is None:
            assert back.hexdigest() == model.to_definitions().const().hexdigest(), text
        return
    with pytest.raises(k.TavikError) as raised:
        model.to_kqm(**options)
    assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:22:" in str(raised.value)
    assert refusal in str(raised.value), str(raised.value)


def test_the_parse_refuses_a_concept_and_an_enum_of_one_name():
    builder = k.KQMBuilder()
    builder.append("twice.kqm", SOURCE_HEAD + "enum C { x };\nattachment<C, int32> a;\n};")
    report, _, _ = builder.parse()
    assert report.has_error() and "The identifier C is already used by concept C" in str(report.errors()[0])


# ---- real literals at the ends of their range -----------------------------------------------------

FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]
FLT_MIN = struct.unpack("<f", struct.pack("<I", 0x00800000))[0]


def f32(number):
    return struct.unpack("<f", struct.pack("<f", number))[0]


def float_source(literal, kind="float"):
    return HEAD + "concept C;\nstruct S { %s f = %s; };\nattachment<C, S> a;\n};" % (kind, literal)


NO_DEFAULT = "no default"
# the literal, and the float the registry holds (None: refused as out of range; NO_DEFAULT: the type's 0)
FLOAT_LITERALS = [
    # digits past the largest float that round to it are the largest float
    ("3.40282347e+38", FLT_MAX),
    ("3.4028235e38", FLT_MAX),
    ("-3.4028235e38", -FLT_MAX),
    ("3.4028235677973e38", FLT_MAX),
    # digits at or below it keep the 6 digits they always read as
    ("3.4028234663852886e38", f32(3.40282e38)),
    ("3.402823466e+38", f32(3.40282e38)),
    # digits that round to an infinity stay refused
    ("3.4028236e38", None),
    ("3.5e38", None),
    ("-1e39", None),
    ("1e400", None),
    # the smallest normal float's digits read as the subnormal float of their 6 digits, as always
    ("1.17549435e-38", f32(1.17549e-38)),
    ("1e-45", f32(1e-45)),
    ("1.4e-45", f32(1e-45)),
    ("1e-50", NO_DEFAULT),
    ("0.1", f32(0.1)),
]


@pytest.mark.parametrize("literal,held", FLOAT_LITERALS, ids=[c[0] for c in FLOAT_LITERALS])
def test_a_float_literal_reads_as_the_nearest_float_and_its_text_reads_back(literal, held):
    builder = k.KQMBuilder()
    builder.append("f.kqm", float_source(literal))
    report, _, registry = builder.parse()
    if held is None:
        assert report.has_error(), literal
        assert "the literal %s is in not the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38)." % literal in str(report.errors()[0])
        return
    assert not report.has_error(), report.errors()[0]
    expected = with_default(Type.FLOAT if held is NO_DEFAULT else k.ValueFloat(held))
    assert registry.hexdigest() == expected.hexdigest()
    # the registry's text and the model's forms give it back
    model = k.KQMDefinitions.from_definitions(registry)
    assert parse_back(model.to_kqm()).hexdigest() == registry.hexdigest()
    assert model.to_definitions().const().hexdigest() == registry.hexdigest()
    assert k.KQMDefinitions.json_decode(model.json_encode()).to_definitions().const().hexdigest() == \
        registry.hexdigest()


# Digits within the floats' range whose double is the middle of two floats (or a hair from it): they read
# as that double narrowed to a float, as they always have, so that a source keeps its registry and a value
# its bits. The reference: Python's double of the digits, narrowed by struct, then the 6 digits the reader
# keeps of a float.
TWICE_ROUNDED = ["1.0000000596046448", "1.000000059604644775390625000000001", "7.0064923216240854e-46",
                 "7.094294687499999999375000000000e+5", "5.181994714580851904190597380358e-40",
                 "5.301635475517208297079160562260e-39", "1.371354998375280001824869919657e-27",
                 "3.453784858644585095603894745928e+30", "5.494104884510720000335544320000e+14"]


@pytest.mark.parametrize("literal", TWICE_ROUNDED)
def test_float_digits_within_range_read_through_their_double(literal):
    narrowed = f32(float(literal))
    assert k.ValueFloat.try_parse(literal).encoded() == narrowed
    held = f32(float("%.6g" % narrowed))
    builder = k.KQMBuilder()
    builder.append("f.kqm", float_source(literal))
    report, _, registry = builder.parse()
    assert not report.has_error(), report.errors()[0]
    expected = with_default(Type.FLOAT if held == 0 else k.ValueFloat(held))
    assert registry.hexdigest() == expected.hexdigest()


def test_a_model_writes_the_largest_float_with_digits_every_reader_takes():
    # the digits of its double value: the float's own shortest digits lie past it, which older readers of a
    # model's file refuse; the text road still writes the digits that read back to it
    for number, digits in ((FLT_MAX, "3.4028234663852886e+38"), (-FLT_MAX, "-3.4028234663852886e+38")):
        registry = with_default(k.ValueFloat(number))
        model = k.KQMDefinitions.from_definitions(registry)
        literal = json.loads(model.json_encode())["structures"][0]["fields"][0]["default_value"]
        assert literal["value"] == digits
        assert parse_back(model.to_kqm()).hexdigest() == registry.hexdigest()


# the extremes of a registry through the text: written with digits that read back to the same bits, or
# refused where the 6 digits the reader keeps cannot give them
EXTREMES = [
    ("largest float", k.ValueFloat, FLT_MAX, SAME),
    ("largest negative float", k.ValueFloat, -FLT_MAX, SAME),
    ("smallest float", k.ValueFloat, f32(1e-45), SAME),
    ("a subnormal float of 6 digits", k.ValueFloat, f32(1.17549e-38), SAME),
    ("smallest normal float", k.ValueFloat, FLT_MIN, "the reader keeps 6 significant digits of a float"),
    ("a subnormal float of 7 digits", k.ValueFloat, struct.unpack("<f", struct.pack("<I", 0x00123457))[0],
     "the reader keeps 6 significant digits of a float"),
    ("largest double", k.ValueDouble, 1.7976931348623157e308, SAME),
    ("largest negative double", k.ValueDouble, -1.7976931348623157e308, SAME),
    ("the double below the largest", k.ValueDouble, 1.7976931348623155e308, SAME),
    ("smallest normal double", k.ValueDouble, 2.2250738585072014e-308, SAME),
    ("smallest double", k.ValueDouble, 5e-324, SAME),
]


@pytest.mark.parametrize("name,make,number,expected", EXTREMES, ids=[c[0] for c in EXTREMES])
def test_the_extremes_of_a_registry_read_back_bit_for_bit(name, make, number, expected):
    registry = with_default(make(number))
    model = k.KQMDefinitions.from_definitions(registry)
    assert model.to_definitions().const().hexdigest() == registry.hexdigest()
    if expected is SAME:
        text = model.to_kqm()
        assert parse_back(text).hexdigest() == registry.hexdigest(), text
        return
    with pytest.raises(k.TavikError) as raised:
        model.to_kqm()
    assert ":KQMErrors:21:" in str(raised.value) and expected in str(raised.value), str(raised.value)


# ---- memberships in any namespace ----------------------------------------------------------------

MEMBERSHIP_SOURCES = {
    "in the member's namespace": """namespace A {%s} { concept CA; club K; struct SA { key<K> k; }; attachment<CA, SA> a; };
namespace B {%s} { concept CB is a A::CA; membership A::K CB; };
namespace C {%s} { concept CC; };""",
    "in the member's namespace, which uses an enum of the club's": """namespace A {%s} { concept CA; club K; enum E { x, y }; attachment<K, int32> a; };
namespace B {%s} { concept CB; struct SB { A::E e = .y; }; attachment<CB, SB> b; membership A::K CB; };
namespace C {%s} { concept CC; };""",
    "in a third namespace": """namespace A {%s} { concept CA; club K; attachment<K, int32> a; };
namespace B {%s} { concept CB is a A::CA; };
namespace C {%s} { membership A::K B::CB; concept CC; };""",
    "each way, in one namespace": """namespace A {%s} { concept CA; club KA; attachment<KA, int32> a; };
namespace B {%s} { concept CB; club KB; membership A::KA CB; membership KB A::CA; attachment<KB, int32> b; };
namespace C {%s} { concept CC; };""",
}
MEMBERSHIP_IDS = ["a1a1a1a1-0000-4000-8000-000000000001", "b2b2b2b2-0000-4000-8000-000000000002",
                  "c3c3c3c3-0000-4000-8000-000000000003"]


@pytest.mark.parametrize("order", list(ORDERS), ids=list(ORDERS))
@pytest.mark.parametrize("name", list(MEMBERSHIP_SOURCES))
def test_a_membership_outside_its_clubs_namespace_reads_back(name, order):
    source = MEMBERSHIP_SOURCES[name] % tuple(MEMBERSHIP_IDS[i] for i in ORDERS[order])
    registry = parse_back(source)
    model = k.KQMDefinitions.from_definitions(registry)
    for options in ({}, {"show_runtime_id": True}):
        text = model.to_kqm(**options)
        assert parse_back(text).hexdigest() == registry.hexdigest(), text
    # the parse's own model writes the same
    builder = k.KQMBuilder()
    builder.append("m.kqm", source)
    _, parsed_model, _ = builder.parse()
    assert parse_back(parsed_model.to_kqm()).hexdigest() == registry.hexdigest()


# ---- optionals and lists whose default the model cannot hold ------------------------------------

UNHELD_DEFAULTS = [
    ("optional<blob> = b'abc'", lambda c: k.TypeOptional(Type.BLOB), lambda c: b"abc",
     "a KQM model holds the value of an optional<blob> as None, which stands for the empty optional"),
    ("optional<blob> = b''", lambda c: k.TypeOptional(Type.BLOB), lambda c: b"",
     "a KQM model holds the value of an optional<blob> as None, which stands for the empty optional"),
    ("optional<key<C>> = a real key", lambda c: k.TypeOptional(k.TypeKey(c)),
     lambda c: k.ValueKey.create(c, k.ValueUUId(KEY_IN_LIST)),
     "a KQM model holds the value of an optional<key<N::C>> as None, which stands for the empty optional"),
    ("optional<blob_id> = the id of 'abc'", lambda c: k.TypeOptional(Type.BLOB_ID),
     lambda c: k.Value.create(Type.BLOB_ID, ABC_ID),
     "a KQM model holds the value of an optional<blob_id> as None, which stands for the empty optional"),
    ("optional<any> = any(5)", lambda c: k.TypeOptional(Type.ANY), lambda c: k.ValueAny(k.ValueInt64(5)),
     "a KQM model holds the value of an optional<any> as None, which stands for the empty optional"),
    ("vector<optional<blob>> = [b'']", lambda c: k.TypeVector(k.TypeOptional(Type.BLOB)), lambda c: [b""],
     "a KQM model holds the value of an optional<blob> as None, which stands for the empty optional"),
    ("tuple<optional<blob_id>, int8>", lambda c: k.TypeTuple([k.TypeOptional(Type.BLOB_ID), Type.INT8]),
     lambda c: (ABC_ID, 1), "inside a list, a KQM model holds a value of type blob_id only as its type's default"),
    ("tuple<optional<blob_id>, int8> = (the invalid id, 1)",
     lambda c: k.TypeTuple([k.TypeOptional(Type.BLOB_ID), Type.INT8]), lambda c: ("0" * 40, 1),
     "a KQM model holds the value of an optional<blob_id> as None, which stands for the empty optional"),
    ("vector<optional<any>> = [any()]", lambda c: k.TypeVector(k.TypeOptional(Type.ANY)), lambda c: [k.ValueAny()],
     "a KQM model holds the value of an optional<any> as None, which stands for the empty optional"),
]


@pytest.mark.parametrize("name,field_type,value,reason", UNHELD_DEFAULTS, ids=[c[0] for c in UNHELD_DEFAULTS])
def test_the_model_road_refuses_a_default_it_cannot_hold_naming_its_field(name, field_type, value, reason):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("n", Type.INT8)
    s.add_field("payload", k.Value.create(field_type(c), value(c)))
    d.create_attachment(NS, "a", c, d.create_structure(NS, s))
    for road in (lambda m: m.to_definitions(), lambda m: m.to_kqm()):
        with pytest.raises(k.TavikError) as raised:
            road(k.KQMDefinitions.from_definitions(d.const()))
        message = str(raised.value)
        assert ":Tavik.DefinitionsToKQMDefinitionsConverter:KQMConverterErrors:15:" in message, message
        assert message.endswith("the default of field payload of struct N::Stored has no form in a KQM model: "
                                "%s [convertStructure]." % reason), message


# An any or a variant inside a list: the model holds it as None, as it always has (its JSON and HTML forms
# are what older builds gave of the registry), and the road back to a registry refuses it, naming the field.
VARIANT = k.TypeVariant([Type.INT8, Type.STRING])
NO_VALUE_IN_A_LIST = [
    ("vector<variant<int8, string>> = ['s']", lambda d: k.TypeVector(VARIANT),
     lambda d: [k.Value.create(VARIANT, "s")], "int8|string"),
    ("vector<any> = [any(int64 5)]", lambda d: k.TypeVector(Type.ANY), lambda d: [k.ValueAny(k.ValueInt64(5))], "any"),
    ("vector<any> = [any()]", lambda d: k.TypeVector(Type.ANY), lambda d: [k.ValueAny()], "any"),
    ("map<string, any>", lambda d: k.TypeMap(Type.STRING, Type.ANY), lambda d: {"x": k.ValueAny(k.ValueInt8(1))},
     "any"),
    ("tuple<int8, variant<int8, string>> = (1, 0)", lambda d: k.TypeTuple([Type.INT8, VARIANT]),
     lambda d: (1, k.Value.create(VARIANT, k.ValueInt8(0))), "int8|string"),
    ("a structure with an any, x = 5", lambda d: struct_of(d, NS, "Inner", ("box", Type.ANY), ("x", Type.INT8)),
     lambda d: {"x": 5}, "any"),
]


@pytest.mark.parametrize("name,field_type,value,item", NO_VALUE_IN_A_LIST, ids=[c[0] for c in NO_VALUE_IN_A_LIST])
def test_an_any_inside_a_list_is_held_by_the_model_and_refused_on_the_way_back(name, field_type, value, item):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("n", Type.INT8)
    type_ = field_type(d)
    s.add_field("payload", k.Value.create(type_, value(d)))
    d.create_attachment(NS, "a", c, d.create_structure(NS, s))
    model = k.KQMDefinitions.from_definitions(d.const())
    stored = [f for f in named_item(json.loads(model.json_encode())["structures"], "Stored")["fields"]
              if f["name"] == "payload"][0]
    assert "none" in json.dumps(stored["default_value"])
    assert "payload" in k.Html.kqm_definitions(model)
    for back in (lambda: model.to_definitions(), lambda: k.KQMDefinitions.json_decode(model.json_encode()).to_definitions()):
        with pytest.raises(k.TavikError) as raised:
            back()
        message = str(raised.value)
        assert ":Tavik.KQMDefinitionsToDefinitions:KQMConverterErrors:15:" in message, message
        assert message.endswith("the default of field payload of struct N::Stored has no form in a KQM model: "
                                "inside a list, a KQM model holds no value of type %s [convertField]." % item), message


# the honest neighbours: what the model holds as it is still comes back
HELD_DEFAULTS = [
    ("vector<optional<int32>> = [nil, 1]", lambda c: k.TypeVector(k.TypeOptional(Type.INT32)), lambda c: [None, 1]),
    ("optional<int32> = 5", lambda c: k.TypeOptional(Type.INT32), lambda c: 5),
    ("optional<string> = ''", lambda c: k.TypeOptional(Type.STRING), lambda c: ""),
    ("vector<blob> = [b'']", lambda c: k.TypeVector(Type.BLOB), lambda c: [b""]),
    ("tuple<optional<blob>, int8> = (nil, 1)", lambda c: k.TypeTuple([k.TypeOptional(Type.BLOB), Type.INT8]),
     lambda c: (None, 1)),
]


@pytest.mark.parametrize("name,field_type,value", HELD_DEFAULTS, ids=[c[0] for c in HELD_DEFAULTS])
def test_the_model_road_gives_back_what_it_holds(name, field_type, value):
    d = k.Definitions()
    c = d.create_concept(NS, "C")
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("payload", k.Value.create(field_type(c), value(c)))
    d.create_attachment(NS, "a", c, d.create_structure(NS, s))
    registry = d.const()
    assert k.KQMDefinitions.from_definitions(registry).to_definitions().const().hexdigest() == registry.hexdigest()


# ---- random sources --------------------------------------------------------------------------------

REAL_LITERALS = {
    "float": ["3.40282347e+38", "3.4028235e38", "-3.4028235e38", "3.4028234663852886e38", "1.17549435e-38",
              "1.1754942e-38", "1e-45", "-1.4e-45", "0.1", "1.5", "-2.5e-3", "3.14159265"],
    "double": ["1.7976931348623157e308", "-1.7976931348623157e308", "1.7976931348623155e308",
               "2.2250738585072014e-308", "5e-324", "4.9e-324", "1e-310", "0.1", "3.141592653589793", "-7.25e21"],
}


def random_source(rng):
    """Two to four namespaces of random ids: concepts with parents, enums and structures of earlier
    namespaces, real fields at the ends of their range, and clubs whose memberships are written in a
    random namespace: the club's, the member's or another."""
    count = rng.randrange(2, 5)
    names = ["N%d" % i for i in range(count)]
    ids = [str(uuid.UUID(int=rng.getrandbits(128), version=4)) for _ in names]
    bodies = [[] for _ in names]
    concepts, enums, clubs = [], [], []
    for i, name in enumerate(names):
        for j in range(rng.randrange(1, 3)):
            parent = rng.choice(concepts) if concepts and rng.random() < 0.4 else None
            bodies[i].append("concept C%d%s;" % (j, " is a %s" % parent if parent else ""))
            concepts.append("%s::C%d" % (name, j))
        if rng.random() < 0.5:
            bodies[i].append("enum E { x, y };")
            enums.append("%s::E" % name)
        if rng.random() < 0.6:
            bodies[i].append("club K;")
            clubs.append((i, "%s::K" % name))
    for i, name in enumerate(names):
        fields = []
        for f in range(rng.randrange(1, 4)):
            kind = rng.choice(["float", "double"])
            fields.append("%s r%d = %s;" % (kind, f, rng.choice(REAL_LITERALS[kind])))
        mine = [e for e in enums if names.index(e.split("::")[0]) <= i]
        if mine and rng.random() < 0.5:
            fields.append("%s e = .y;" % rng.choice(mine))
        fields.append("vec<float, 2> v = {%s, %s};" % (rng.choice(REAL_LITERALS["float"]),
                                                      rng.choice(REAL_LITERALS["float"])))
        bodies[i].append("struct S { %s };" % " ".join(fields))
        bodies[i].append("attachment<%s, S> a;" % rng.choice([c for c in concepts if c.startswith(name + "::")]))
    for club_at, club in clubs:
        for member in rng.sample(concepts, rng.randrange(1, min(3, len(concepts)) + 1)):
            member_at = names.index(member.split("::")[0])
            at = rng.choice([club_at, member_at, rng.randrange(count)])
            bodies[at].append("membership %s %s;" % (club, member))
    return "\n".join("namespace %s {%s} {\n  %s\n};" % (name, ids[i], "\n  ".join(bodies[i]))
                     for i, name in enumerate(names))


def test_random_sources_that_parse_read_back_through_their_text():
    rng = random.Random(98)
    parsed = refused = 0
    for _ in range(300):
        source = random_source(rng)
        builder = k.KQMBuilder()
        builder.append("r.kqm", source)
        report, model, registry = builder.parse()
        if report.has_error():
            # namespaces that use each other in the source itself
            assert "is recursive with" in str(report.errors()[0]), "%s\n%s" % (report.errors()[0], source)
            refused += 1
            continue
        parsed += 1
        for written in (model, k.KQMDefinitions.from_definitions(registry)):
            text = written.to_kqm(show_runtime_id=rng.random() < 0.5)  # never refused: the source parsed
            assert parse_back(text).hexdigest() == registry.hexdigest(), "%s\n----\n%s" % (source, text)
        assert k.KQMDefinitions.from_definitions(registry).to_definitions().const().hexdigest() == \
            registry.hexdigest()
    assert parsed > 100 and refused > 10, (parsed, refused)


# ---- mat defaults: the identity is a mat's own default, zeros are not -----------------------------

MAT = k.TypeMat(Type.FLOAT, 2, 2)
MAT_TALL = k.TypeMat(Type.INT32, 2, 3)  # 2 columns of 3 rows: ones at linear indexes 0 and 4


def mat_source(field):
    return HEAD + "concept C;\nstruct S { %s };\nattachment<C, S> a;\n};" % field


def field_value(registry, name="f"):
    (structure,) = registry.structures()
    return k.Value.create(structure).at(name)


# the field as KQM text writes it, its type, the value it holds (None: no default is stored) and
# whether a default is stored; the identity written out has always been stored as written
MAT_DEFAULTS = [
    ("zeros", "mat<float, 2, 2> f = {{0, 0}, {0, 0}};", MAT, [[0.0, 0.0], [0.0, 0.0]], True),
    ("identity", "mat<float, 2, 2> f = {{1, 0}, {0, 1}};", MAT, [[1.0, 0.0], [0.0, 1.0]], True),
    ("neither", "mat<float, 2, 2> f = {{2, 0}, {0, 1}};", MAT, [[2.0, 0.0], [0.0, 1.0]], True),
    ("identity with -0.0", "mat<float, 2, 2> f = {{1, -0.0}, {0, 1}};", MAT, [[1.0, -0.0], [0.0, 1.0]], True),
    ("tall zeros", "mat<int32, 2, 3> f = {{0, 0, 0}, {0, 0, 0}};", MAT_TALL, [[0, 0, 0], [0, 0, 0]], True),
    ("tall identity", "mat<int32, 2, 3> f = {{1, 0, 0}, {0, 1, 0}};", MAT_TALL, [[1, 0, 0], [0, 1, 0]], True),
    ("no default", "mat<float, 2, 2> f;", MAT, None, False),
]


def mat_registry(mat_type, rows):
    return with_default(mat_type if rows is None else k.Value.create(mat_type, rows))


def mat_text(mat_type, rows):
    return str(k.Value.create(mat_type) if rows is None else k.Value.create(mat_type, rows))


@pytest.mark.parametrize("name,field,mat_type,rows,stored", MAT_DEFAULTS, ids=[c[0] for c in MAT_DEFAULTS])
def test_a_mat_default_is_kept_as_written_on_the_text_road(name, field, mat_type, rows, stored):
    builder = k.KQMBuilder()
    builder.append("m.kqm", mat_source(field))
    report, _, registry = builder.parse()
    assert not report.has_error(), report.errors()[0]
    assert str(field_value(registry)) == mat_text(mat_type, rows)
    assert registry.hexdigest() == mat_registry(mat_type, rows).hexdigest()
    assert (registry.hexdigest() != with_default(mat_type).hexdigest()) == stored
    # and the registry's text reads back to it
    assert parse_back(k.KQMDefinitions.from_definitions(registry).to_kqm()).hexdigest() == registry.hexdigest()


@pytest.mark.parametrize("form,through", MODEL_FORMS, ids=[f[0] for f in MODEL_FORMS])
@pytest.mark.parametrize("name,field,mat_type,rows,stored", MAT_DEFAULTS, ids=[c[0] for c in MAT_DEFAULTS])
def test_a_stored_mat_default_comes_back_from_every_model_form(name, field, mat_type, rows, stored, form, through):
    registry = mat_registry(mat_type, rows)
    back = through(k.KQMDefinitions.from_definitions(registry)).to_definitions().const()
    assert str(field_value(back)) == mat_text(mat_type, rows)
    assert back.hexdigest() == registry.hexdigest()


def test_a_mat_inside_a_default_is_kept_and_a_vec_of_zeros_still_stores_none():
    pair = k.TypeTuple([MAT, Type.INT32])
    for made in ([[[0.0, 0.0], [0.0, 0.0]], 0], [[[1.0, 0.0], [0.0, 1.0]], 0]):
        registry = with_default(k.Value.create(pair, made))
        back = k.KQMDefinitions.from_definitions(registry).to_definitions().const()
        assert back.hexdigest() == registry.hexdigest()
        assert parse_back(k.KQMDefinitions.from_definitions(registry).to_kqm()).hexdigest() == registry.hexdigest()
    # the neighbour: zeros are a vec's own default, and the text that writes them stores none
    builder = k.KQMBuilder()
    builder.append("v.kqm", mat_source("vec<float, 2> f = {0, 0};"))
    _, _, registry = builder.parse()
    assert registry.hexdigest() == with_default(k.TypeVec(Type.FLOAT, 2)).hexdigest()
