# KQM text written from a registry: it parses back to the same registry (same digest), or writing
# refuses it with a KQMErrors error that names the definition and what KQM cannot express.
import json
import random
import struct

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
    ("largest float", lambda: with_default(k.ValueFloat(3.4028234663852886e38)), (21, "the reader keeps 6 significant digits of a float")),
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
    return rng.choice([0.1 + 0.2, 5e-324, 1.7976931348623157e308, -2.5e-300, 1e21, 123456.789,
                       rng.uniform(-1e6, 1e6), float("%.15g" % (rng.random() * 10 ** rng.randrange(-40, 40))),
                       float("%.6g" % rng.uniform(-1e6, 1e6))])


def random_float(rng):
    number = rng.choice([1.2345678, 3.4028234663852886e38, 1e-45, 0.1, rng.uniform(-1e4, 1e4),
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


def random_registry(rng):
    d = k.Definitions()
    concepts, enumerations, structures = [], [], []
    # The second namespace only refers to the first: namespaces that refer to each other are another matter.
    for namespace in (NS, NS2)[: rng.randrange(1, 3)]:
        for _ in range(rng.randrange(1, 3)):
            try:
                options = {"documentation": random_text(rng) if rng.random() < 0.3 else ""}
                if concepts and rng.random() < 0.5:
                    options["parent"] = rng.choice(concepts)
                concepts.append(d.create_concept(namespace, random_name(rng, "C"), **options))
            except k.TavikError:
                pass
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
# text must read back as the same registry, or be refused when written with its reason. DROPPED
# rows are the losses the README names: defaults the model holds as none, written as no default.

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
        lambda c: k.Value.create(opt(k.TypeKey(c)), k.ValueKey.create(c, KEY)))), DROPPED),
    ("optional<blob> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.BLOB), k.ValueBlob(b"abc")))), DROPPED),
    ("optional<blob_id> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.BLOB_ID), k.ValueBlobId.try_parse("a" * 40)))), DROPPED),
    ("optional<commit_id> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(Type.COMMIT_ID), k.ValueCommitId.try_parse("b" * 40)))), DROPPED),
    ("optional<optional<blob>> default", lambda: from_registry(field_default(
        lambda c: k.Value.create(opt(opt(Type.BLOB)), k.ValueBlob(b"abc")))), DROPPED),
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
        assert ":Tavik.KQMDefinitionsRendererText:KQMErrors:%d:" % code in message, message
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
