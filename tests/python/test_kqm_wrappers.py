"""KQM from Python: assembling sources, parsing into a report, a model and a
registry, browsing the model's elements and type nodes, and its stored forms."""

import hashlib
import json
import os
import random
import subprocess
import sys
from html.parser import HTMLParser

import pytest

import kqtavik

SCHEMA = '''namespace Shop {6d0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a} {
  """Anything sold."""
  concept Item;
  concept Book is a Item;
  club Listed;
  membership Listed Book;
  enum Color { red, green };
  struct Shelf {
    map<string, vec<float, 3>> m;
    vector<int32> v = {1, 2};
    Color c = .red;
    string s = "hi";
    tuple<int64, string> t;
    optional<set<uuid>> o;
    int32 n;
  };
  attachment<Book, Shelf> shelf;
  attachment<Listed, vector<string>> tags;
};
'''


def parse(text, source="shop.kqm"):
    builder = kqtavik.KQMBuilder()
    builder.append(source, text)
    return builder.parse()


@pytest.fixture(scope="module")
def model():
    report, model, definitions = parse(SCHEMA)
    assert not report.has_error(), report.errors()
    return model


def field(model, name):
    return next(f for f in model.structures()[0].fields() if f.name() == name)


# ---- builder --------------------------------------------------------------------------------


def test_builder_lines_and_parts():
    builder = kqtavik.KQMBuilder()
    assert (builder.content(), builder.line_offset(), builder.parts(), builder.part(1)) == ("", 1, [], None)
    builder.append("a", "x")
    builder.append("b", "y\nz\n")
    assert [repr(p) for p in builder.parts()] == ["[1-1]:a", "[2-4]:b"]
    assert builder.content() == "x\ny\nz\n\n"
    assert builder.line_offset() == 5
    assert builder.part(3).source() == "b"
    assert (builder.part(3).line_start(), builder.part(3).line_end()) == (2, 4)
    assert [builder.part(n) for n in (0, 5, 2**64 - 1)] == [None, None, None]
    with pytest.raises(OverflowError, match="^-1 is not in the range of an unsigned 64-bit integer"):
        builder.part(-1)
    first, second = builder.parts()[0], builder.parts()[0]
    assert repr(first) == repr(second) and first != second

    empty = kqtavik.KQMBuilder()
    empty.append("e", "")
    assert ([repr(p) for p in empty.parts()], empty.content(), empty.line_offset()) == (["[1-1]:e"], "\n", 2)


def test_empty_builder_parses_to_empty_model():
    report, model, definitions = kqtavik.KQMBuilder().parse()
    assert not report.has_error() and report.errors() == []
    assert model.concepts() == [] and model.structures() == []
    assert isinstance(definitions, kqtavik.DefinitionsConst)


def test_assemble_folder_and_file(tmp_path):
    (tmp_path / "a.kqm").write_text("")
    (tmp_path / "b.KQM").write_text("")
    (tmp_path / "c.txt").write_text("")
    os.mkfifo(tmp_path / "f.kqm")
    (tmp_path / "sub.kqm").mkdir()
    builder = kqtavik.KQMBuilder.assemble(str(tmp_path))
    assert [p.source() for p in builder.parts()] == [os.path.join(str(tmp_path), "a.kqm")]

    (tmp_path / "model.txt").write_text("namespace X {00000000-0000-4000-8000-000000000001} { concept C; };")
    single = kqtavik.KQMBuilder.assemble(str(tmp_path / "model.txt"))
    assert [p.source() for p in single.parts()] == ["model.txt"]
    report, model, definitions = single.parse()
    assert not report.has_error() and [repr(c) for c in model.concepts()] == ["X::C"]

    empty = tmp_path / "empty"
    empty.mkdir()
    assert kqtavik.KQMBuilder.assemble(str(empty)).parts() == []


def unreadable(tmp_path):
    path = tmp_path / "u.kqm"
    path.write_text("")
    path.chmod(0)
    return path


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda d: d / "missing.kqm", "doesn't exists"),
        (lambda d: (os.symlink(d / "nowhere", d / "d.kqm"), d)[1], "No such file or directory"),
        (lambda d: (os.mkfifo(d / "f.kqm"), d / "f.kqm")[1], "is not a regular file"),
        (lambda d: unreadable(d), "Permission denied"),
    ],
    ids=["missing", "dangling-link", "fifo", "unreadable"],
)
def test_assemble_refuses_sources_it_cannot_read(tmp_path, make, message):
    path = make(tmp_path)
    if message == "Permission denied" and os.geteuid() == 0:
        pytest.skip("root reads every file")
    with pytest.raises(OSError) as error:
        kqtavik.KQMBuilder.assemble(str(path))
    assert message in str(error.value)
    assert str(path) in str(error.value) or "d.kqm" in str(error.value)


def test_builder_argument_types():
    with pytest.raises(TypeError):
        kqtavik.KQMBuilder.assemble(os.curdir.encode())
    with pytest.raises(TypeError):
        kqtavik.KQMBuilder().append("a", 1)
    with pytest.raises(ValueError):
        kqtavik.KQMBuilder.assemble("a\0b")
    with pytest.raises(TypeError):
        kqtavik.KQMBuilderPart()


# ---- report ---------------------------------------------------------------------------------


def test_report_sorted_distinct_errors():
    builder = kqtavik.KQMBuilder()
    builder.append("b.kqm", "namespace B {00000000-0000-4000-8000-000000000001} { concept ; concept X; };")
    builder.append("a.kqm", "namespace A {00000000-0000-4000-8000-000000000002} { concept ; concept 1; };")
    report, model, definitions = builder.parse()
    assert (model, definitions) == (None, None) and report.has_error()
    errors = report.errors()
    keys = [(e.source(), e.line(), e.pos(), e.message()) for e in errors]
    assert keys == sorted(set(keys), key=lambda k: (k[0].encode(), k[1], k[2], k[3].encode()))
    assert [k[0] for k in keys] == ["a.kqm", "a.kqm", "b.kqm"]
    assert keys[0][2] < keys[1][2]
    for e in errors:
        assert repr(e) == f"{e.source()}:{e.line()}:{e.pos()}: {e.message()}"
    again = builder.parse()[0]
    assert again is not report and [repr(e) for e in again.errors()] == [repr(e) for e in errors]
    assert errors[0] is not report.errors()[0]


def test_report_repeated_error_once():
    builder = kqtavik.KQMBuilder()
    builder.append("a.kqm", "namespace N {00000000-0000-4000-8000-000000000001} { concept C; concept C; };")
    builder.append("a.kqm", "namespace N {00000000-0000-4000-8000-000000000001} { concept C; concept C; };")
    report = builder.parse()[0]
    reprs = [repr(e) for e in report.errors()]
    assert report.has_error() and len(reprs) == len(set(reprs))


def test_text_that_is_not_utf8_never_crashes():
    builder = kqtavik.KQMBuilder()
    builder.append("a.kqm", "concept \udcff;".encode("utf-8", "surrogatepass").decode("latin-1"))
    report = builder.parse()[0]
    assert isinstance(report, kqtavik.KQMParseReport)


# ---- views ----------------------------------------------------------------------------------


def test_type_node_views(model):
    m = field(model, "m").type()
    assert isinstance(m, kqtavik.KQMTypeMap) and repr(m) == "map<string, vec<float, 3>>"
    assert (repr(m.key_type()), m.key_type().domain()) == ("string", "Primitive")
    vec = m.element_type()
    assert isinstance(vec, kqtavik.KQMTypeVec) and vec.size() == 3 and repr(vec.element_type()) == "float"
    t = field(model, "t").type()
    assert repr(t) == "tuple<int64, string>" and [repr(x) for x in t.types()] == ["int64", "string"]
    o = field(model, "o").type()
    assert isinstance(o, kqtavik.KQMTypeOptional) and isinstance(o.element_type(), kqtavik.KQMTypeSet)
    c = field(model, "c").type()
    assert (repr(c), c.domain()) == ("Shop::Color", "Enumeration")
    assert repr(c.type_name()) == repr(model.enumerations()[0].type_name())
    assert m.element_type() is not m.element_type()
    assert repr(m.key_type()) == repr(m.key_type()) and m.key_type() != m.key_type()


def test_element_views(model):
    item, book = model.concepts()
    assert (repr(item), item.parent(), item.documentation()) == ("Shop::Item", None, "Anything sold.")
    assert repr(book.parent()) == "Shop::Item" and book.parent().domain() == "Concept"
    assert repr(book.type_reference()) == "Shop::Book"
    assert isinstance(book.runtime_id(), kqtavik.ValueUUId)
    club = model.clubs()[0]
    assert [repr(r) for r in club.members()] == ["Shop::Book"] and club.members()[0] is not club.members()[0]
    color = model.enumerations()[0]
    assert [(repr(c), c.name()) for c in color.members()] == [(".red", "red"), (".green", "green")]
    assert repr(field(model, "v").default_value()) == "{1, 2}"
    assert [m.domain() for m in field(model, "v").default_value().members()] == ["Integer", "Integer"]
    red = field(model, "c").default_value()
    assert (red.domain(), red.value(), repr(red)) == ("EnumerationCase", "red", ".red")
    s = field(model, "s").default_value()
    assert (s.domain(), s.value(), repr(s)) == ("String", "hi", '"hi"')
    assert field(model, "n").default_value() is None and repr(field(model, "n")) == "n"
    shelf, tags = model.attachments()
    assert isinstance(shelf.key_type(), kqtavik.KQMTypeReference)
    assert isinstance(tags.document_type(), kqtavik.KQMTypeVector)
    assert repr(shelf) == shelf.representation() and shelf.identifier() == "Shop::Book.shelf"


@pytest.mark.parametrize(
    "name",
    [n for n in dir(kqtavik) if n.startswith("KQM") and n not in ("KQMBuilder", "KQMDefinitionsInspector")],
)
def test_views_are_not_instantiable(name):
    cls = getattr(kqtavik, name)
    with pytest.raises(TypeError):
        cls()
    assert cls.__doc__.endswith("Note: Not directly instantiable.\n")


# ---- model ----------------------------------------------------------------------------------


def test_clean_parse_digest_matches_registry_and_other_process(model):
    report, parsed, definitions = parse(SCHEMA)
    digest = definitions.hexdigest()
    assert digest == parsed.to_definitions().const().hexdigest()
    code = (
        "import kqtavik, sys\n"
        "b = kqtavik.KQMBuilder(); b.append('shop.kqm', sys.stdin.read())\n"
        "print(b.parse()[2].hexdigest())\n"
    )
    other = subprocess.run([sys.executable, "-c", code], input=SCHEMA, capture_output=True, text=True, check=True)
    assert other.stdout.strip() == digest


def test_to_kqm_arguments(model):
    assert model.to_kqm() == model.to_kqm(attachments=[])
    att = model.attachments()[0]
    with pytest.raises(TypeError, match="attachments must be a sequence, not NoneType"):
        model.to_kqm(attachments=None)
    with pytest.raises(TypeError, match="element at index 1 must be a KQMAttachment, not str"):
        model.to_kqm(attachments=[att, "x"])
    with pytest.raises(TypeError):
        model.to_kqm(False)
    assert model.json_encode(None) == model.json_encode(indent=None) == model.json_encode(-1)
    with pytest.raises(TypeError):
        model.json_encode("2")
    assert "shelf" in model.to_kqm(attachments=[att])


def test_to_kqm_with_attachment_of_another_model(model):
    other = parse(SCHEMA.replace("Shop", "Other"))[1]
    with pytest.raises(kqtavik.TavikError):
        model.to_kqm(attachments=[other.attachments()[0]])


class Balance(HTMLParser):
    VOID = {"br", "hr", "img", "meta", "link", "input", "wbr"}

    def __init__(self):
        super().__init__()
        self.stack, self.text = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        assert self.stack and self.stack.pop() == tag

    def handle_data(self, data):
        self.text.append(data)


def test_html_is_balanced_and_names_structures(model):
    parser = Balance()
    parser.feed(model.to_kqm(html=True))
    parser.close()
    assert parser.stack == []
    assert "Shelf" in "".join(parser.text)


def random_model(seed):
    """A seeded model across namespaces: concepts with parents, clubs, enums,
    structures whose fields use earlier types (some in the other namespace)
    and attachments, declared in a shuffled order within each namespace."""
    rnd = random.Random(seed)
    spaces = ["A%d" % i for i in range(rnd.randint(1, 3))]
    uuid = {s: "{00000000-0000-4000-8000-%012d}" % (i + 1) for i, s in enumerate(spaces)}
    decls = {s: [] for s in spaces}
    concepts, structs, enums, clubs = [], [], [], []
    order = list(range(rnd.randint(5, 40)))
    for i in order:
        at = rnd.randrange(len(spaces))
        space = spaces[at]
        # Types use only those of their own namespace and the ones before it.
        usable = lambda pool: [name for where, name in pool if where <= at]
        kind = rnd.choice("ccsssseu")
        if kind == "c":
            name = "C%d" % i
            parent = ""
            if usable(concepts) and rnd.random() < 0.6:
                parent = " is a " + rnd.choice(usable(concepts))
            decls[space].append("concept %s%s;" % (name, parent))
            concepts.append((at, "%s::%s" % (space, name)))
        elif kind == "e":
            name = "E%d" % i
            decls[space].append("enum %s { x%d, y%d };" % (name, i, i))
            enums.append((at, "%s::%s" % (space, name)))
        elif kind == "u":
            name = "U%d" % i
            decls[space].append("club %s;" % name)
            clubs.append((at, "%s::%s" % (space, name)))
            for c in rnd.sample(usable(concepts), min(len(usable(concepts)), rnd.randint(0, 2))):
                decls[space].append("membership %s %s;" % (name, c))
        else:
            name = "S%d" % i
            fields = []
            for f in range(rnd.randint(0, 4)):
                pool = usable(structs) + usable(enums) + ["int32", "string"]
                t = rnd.choice(pool)
                wrap = rnd.random()
                if wrap < 0.2:
                    t = "vector<%s>" % t
                elif wrap < 0.3:
                    t = "optional<%s>" % t
                elif wrap < 0.35 and usable(concepts):
                    t = "key<%s>" % rnd.choice(usable(concepts))
                fields.append(" %s f%d;" % (t, f))
            decls[space].append("struct %s {%s };" % (name, "".join(fields) or " int32 a;"))
            structs.append((at, "%s::%s" % (space, name)))
    attach = 0
    for at, space in enumerate(spaces):
        usable = lambda pool: [name for where, name in pool if where <= at]
        for _ in range(rnd.randint(0, 3)):
            if usable(concepts + clubs) and usable(structs):
                key = rnd.choice(usable(concepts + clubs))
                decls[space].append("attachment<%s, %s> at%d;" % (key, rnd.choice(usable(structs)), attach))
                attach += 1
    lines = []
    for space in spaces:
        lines.append("namespace %s %s {" % (space, uuid[space]))
        lines.extend("  " + d for d in decls[space])
        lines.append("};")
    return "\n".join(lines) + "\n"


# What the writers gave for each seeded model before their lookups went by
# hash: the first 16 hex digits of the SHA-256 of the text, a NUL and the HTML.
RANDOM_MODEL_DIGESTS = [
    "3ec35a09b5def07a", "83e53e884596c00b", "450da488e28fce26", "c5dab6f4cafc780b", "2e95cea8fbfa27ad",
    "87cfb0133f175f85", "61c0ed77ebdbc100", "678a7db2f3116094", "55533bda4b105ef0", "73de177e5d7a50a8",
    "d626ef2ab82b9e8c", "48dddf5876d0b625", "06478b457fbecfb7", "e8b9df67df78bd61", "46066d886d4aaf00",
    "89771fc27a5f605a", "9b591d17e10e4d4d", "83d94b8ba918d778", "9bcc8d7934940e01", "321d053519216617",
    "cb20819f052bfc3c", "2a9d35de53efe417", "1d5ac61fd4fb04e5", "ae6e77434fc411e6", "b37bf8f2c083488a",
    "0e2f99c83ec6b2b4", "02ca63122108b2db", "190a333c9bc67fb0", "92327ec91c4369a1", "4062c584534aaf69",
    "3129d951830f2c67", "f8a842573b525379", "59f3cb4bd8f712be", "f55778203560cfaf", "455f15cd55d7619e",
    "8e8ad0e897896f74", "607f2090570213e9", "d808df047034180f", "9b2bf02c18cc6ab1", "b797ebaad6722906",
]


def test_seeded_models_are_written_as_before():
    for seed, expected in enumerate(RANDOM_MODEL_DIGESTS):
        report, model, _ = parse(random_model(seed))
        assert not report.has_error(), (seed, report.errors())
        text = model.to_kqm() + "\0" + model.to_kqm(html=True)
        assert hashlib.sha256(text.encode()).hexdigest()[:16] == expected, seed


def test_many_attachments_with_types_of_their_own_each_write_their_region():
    """Thousands of attachments, each keyed by a concept and holding a
    structure of its own: each region holds its attachment's two types, in
    identifier order, and the text reads back with every attachment."""
    n = 3000
    head = "namespace Big {11111111-1111-1111-1111-111111111111} {"
    lines = [head] + ["concept C%d;" % i for i in range(n)] + ["struct S%d { int32 f; };" % i for i in range(n)]
    lines += ["attachment<C%d, S%d> a%d;" % (i, i, i) for i in range(n)] + ["};"]
    report, model, _ = parse("\n".join(lines))
    assert not report.has_error(), report.errors()
    block = head + "\n\n"

    def definition(i):
        return "// Definition \n" + block + "attachment<C%d, S%d> a%d;\n\n};\n\n\n" % (i, i, i)

    def region(i):
        written = block + "struct S%d {\n  int32 f;\n};\n\nconcept C%d;\n\n}; // ns Big\n\n" % (i, i)
        return "// Types for Big::C%d.a%d\n" % (i, i) + written + definition(i)

    order = sorted(range(n), key=lambda i: "Big::C%d.a%d" % (i, i))
    text = model.to_kqm(show_documentation=False)
    assert text == "".join(region(i) for i in order)
    again, back, _ = parse(text)
    assert not again.has_error(), again.errors()
    assert len(back.attachments()) == n
    # an attachment given again is written once, at its first place
    chosen = [model.attachments()[i] for i in (7, 2, 7)]
    assert model.to_kqm(attachments=chosen) == region(7) + region(2)


def names(model):
    return [
        [repr(e) for e in model.concepts()],
        [repr(e) for e in model.clubs()],
        [repr(e) for e in model.enumerations()],
        [repr(e) for e in model.structures()],
        [repr(e) for e in model.attachments()],
        [[repr(f) + repr(f.type()) for f in s.fields()] for s in model.structures()],
    ]


def test_json_decode_takes_the_last_of_repeated_members(model):
    document = json.loads(model.json_encode())
    shelf = json.dumps(document["structures"][0])
    document["structures"][0] = "@"
    text = json.dumps(document)
    for crafted, name in (('{"name": "Other", ' + shelf[1:], "Shop::Shelf"),
                          (shelf[:-1] + ', "name": "Other"}', "Shop::Other")):
        decoded = kqtavik.KQMDefinitions.json_decode(text.replace('"@"', crafted))
        assert [repr(s) for s in decoded.structures()] == [name]


def test_stored_forms_round_trip(model):
    assert names(kqtavik.KQMDefinitions.decode(model.encode())) == names(model)
    assert names(kqtavik.KQMDefinitions.json_decode(model.json_encode())) == names(model)
    assert names(kqtavik.KQMDefinitions.bson_decode(model.bson_encode())) == names(model)
    assert json.loads(model.json_encode(2)) == json.loads(model.json_encode())
    for indent in (0, 5, 1024):
        text = model.json_encode(indent)
        assert text == json.dumps(json.loads(text), indent=indent, ensure_ascii=False)
    with pytest.raises(kqtavik.TavikError, match="The JSON indent must be at most 1024, not 1025"):
        model.json_encode(1025)
    sink = kqtavik.StreamWriterBlob()
    model.write(kqtavik.StreamTokenBinaryWriter(sink.stream_raw_writing()).stream_writing())
    source = kqtavik.StreamReaderBlob(sink.blob())
    reading = kqtavik.StreamTokenBinaryReader(source.stream_raw_reading()).stream_reading()
    assert names(kqtavik.KQMDefinitions.read(reading)) == names(model)


def test_stored_forms_of_a_model_with_numbers_json_has_not_read_back():
    """Defaults that are infinite or not a number are texts in a model's JSON,
    so its JSON is standard and reads back, and so does its registry. KQM
    source has no number for them: its writer refuses them."""
    import math
    import struct
    import uuid
    floats = kqtavik.Value.decode(kqtavik.ValueBlob(struct.pack("<Q3f", 3, math.inf, math.nan, 0.25)),
                                  kqtavik.TypeVector(kqtavik.Type.FLOAT), kqtavik.Definitions().const())
    d = kqtavik.Definitions()
    s = kqtavik.TypeStructureDescriptor("Numbers")
    for name, value in [("fi", floats.at(0, encoded=False)), ("fn", floats.at(1, encoded=False)),
                        ("fq", floats.at(2, encoded=False)), ("di", kqtavik.ValueDouble(-math.inf)),
                        ("dn", kqtavik.ValueDouble(math.nan)), ("dh", kqtavik.ValueDouble(1.5)),
                        ("v", kqtavik.Value.create(kqtavik.TypeVec(kqtavik.Type.DOUBLE, 2), [math.inf, 2.0]))]:
        s.add_field(name, value)
    d.create_structure(kqtavik.NameSpace(kqtavik.ValueUUId(str(uuid.uuid4())), "N"), s)
    registry = d.const()
    model = kqtavik.KQMDefinitions.from_definitions(registry)

    def refuse(constant):
        raise AssertionError("not JSON: " + constant)

    text = model.json_encode()
    fields = json.loads(text, parse_constant=refuse)["structures"][0]["fields"]
    assert [f["default_value"].get("value") for f in fields] == ["inf", "nan", "0.25", "-inf", "nan", "1.5", None]
    for back in (kqtavik.KQMDefinitions.json_decode(text), kqtavik.KQMDefinitions.bson_decode(model.bson_encode())):
        assert back.to_kqm(html=True) == model.to_kqm(html=True)
        assert back.to_definitions().const().hexdigest() == registry.hexdigest()
        with pytest.raises(kqtavik.TavikError, match=r":KQMErrors:21:the literal inf of field fi of struct N::Numbers "
                                                     r"has no form in KQM text: KQM text writes finite numbers "
                                                     r"only \[renderStructure\]\."):
            back.to_kqm()


def test_model_from_registry(model):
    definitions = model.to_definitions().const()
    for converted in (definitions.to_kqm_definitions(), kqtavik.KQMDefinitions.from_definitions(definitions)):
        assert [repr(s) for s in converted.structures()] == ["Shop::Shelf"]
        assert sorted(repr(c) for c in converted.concepts()) == ["Shop::Book", "Shop::Item"]


@pytest.mark.parametrize(
    "decode",
    [
        lambda m: kqtavik.KQMDefinitions.decode(kqtavik.ValueBlob(m.encode().encoded()[:-3])),
        lambda m: kqtavik.KQMDefinitions.bson_decode(kqtavik.ValueBlob(m.bson_encode().encoded()[:-3])),
        lambda m: kqtavik.KQMDefinitions.json_decode(m.json_encode()[:-3]),
        lambda m: kqtavik.KQMDefinitions.json_decode("[" * 100000),
    ],
    ids=["binary", "bson", "json", "json-deep"],
)
def test_truncated_models_raise(model, decode):
    with pytest.raises(kqtavik.TavikError):
        decode(model)


@pytest.mark.parametrize(
    "call",
    [
        lambda m: kqtavik.KQMDefinitions.decode(b"abc"),
        lambda m: kqtavik.KQMDefinitions.bson_decode(None),
        lambda m: kqtavik.KQMDefinitions.json_decode(1),
        lambda m: kqtavik.KQMDefinitions.from_definitions(m),
        lambda m: kqtavik.KQMDefinitions.read(None),
        lambda m: m.write("x"),
        lambda m: m.encode(stream_codec_instancing="x"),
    ],
)
def test_wrong_argument_types(model, call):
    with pytest.raises(TypeError):
        call(model)


def nested_optional_json(depth):
    leaf = {"class_name": "reference", "domain": "primitive", "name": "int32", "namespace_name": "",
            "namespace_uuid": "00000000-0000-0000-0000-000000000000"}
    node = leaf
    for _ in range(depth):
        node = {"class_name": "optional", "element_type": node}
    field = {"default_value": {"class_name": "literal_value", "domain": "none", "value": ""},
             "documentation": "", "name": "o", "type": node}
    structure = {"documentation": "", "fields": [field], "name": "S", "namespace_name": "N",
                 "namespace_uuid": "00000000-0000-4000-8000-000000000001",
                 "runtime_id": "51d1fd0d-4bbf-71d3-2229-4707d2f8b0a7"}
    empty = {k: [] for k in ("attachment_function_pools", "attachments", "clubs", "concepts", "enumerations",
                             "function_pools")}
    return json.dumps(dict(empty, structures=[structure]))


def test_deep_type_expressions_are_refused_in_every_form():
    shallow = kqtavik.KQMDefinitions.json_decode(nested_optional_json(200))
    assert repr(shallow.structures()[0].fields()[0].type()).count("optional<") == 200
    with pytest.raises(kqtavik.TavikError, match="nests deeper than 256 levels"):
        kqtavik.KQMDefinitions.json_decode(nested_optional_json(300))
    deep = 'namespace N {00000000-0000-4000-8000-000000000001} { struct S { %sint32%s o; }; };' % (
        "optional<" * 300, ">" * 300)
    report, model, _ = parse(deep)
    if model is not None:
        with pytest.raises(kqtavik.TavikError, match="nests deeper than 256 levels"):
            kqtavik.KQMDefinitions.decode(model.encode())


SIZED = ('namespace N {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {\n  concept C;\n'
         '  struct A { vec<double, 777> a; };\n  struct B { vec<double, 777> b; };\n'
         '  struct M { mat<uint8, 771, 773> m; };\n'
         '  attachment<C, A> a;\n};')


def resized_forms(sizes):
    """The model of SIZED in each stored form, its vec sizes 777, mat columns 771 and rows 773 made the
    given numbers in place, each with the call that reads it back."""
    model = parse(SIZED)[1]

    def binary(raw, width):
        for old, new in zip((777, 771, 773), sizes):
            raw = raw.replace(old.to_bytes(width, "little"), new.to_bytes(width, "little"))
        return raw

    def read_file(raw, tmp):
        path = os.path.join(tmp, "model.kqmd")
        with open(path, "wb") as out:
            out.write(raw)
        source = kqtavik.StreamReaderFile(path)
        try:
            return kqtavik.KQMDefinitions.read(
                kqtavik.StreamTokenBinaryReader(source.stream_raw_reading()).stream_reading())
        finally:
            source.close()

    text = model.json_encode()
    for member, old, new in zip(("size", "columns", "rows"), (777, 771, 773), sizes):
        text = text.replace('"%s":%d' % (member, old), '"%s":%d' % (member, new))
    raw = binary(bytes(model.encode()), 8)
    return {
        "binary": lambda tmp: kqtavik.KQMDefinitions.decode(kqtavik.ValueBlob(raw)),
        "file": lambda tmp: read_file(raw, tmp),
        "json": lambda tmp: kqtavik.KQMDefinitions.json_decode(text),
        "bson": lambda tmp: kqtavik.KQMDefinitions.bson_decode(
            kqtavik.ValueBlob(binary(bytes(model.bson_encode()), 4))),
    }


@pytest.mark.parametrize("form", ["binary", "file", "json", "bson"])
@pytest.mark.parametrize("sizes, refusal", [
    # at the limit of one vec or mat: read and converted
    ((1 << 24, 1, 1 << 24), None),
    ((5, 4096, 4096), None),
    # past it: refused when read, as the type readers refuse it
    ((1 << 30, 5, 5), r":TypeErrors:53:the dimension 1073741824 read from outside passes the limit of 16777216"),
    ((5, (1 << 24) + 1, 1), r":TypeErrors:53:the dimension 16777217 read from outside passes the limit"),
    ((5, 4097, 4096), r":TypeErrors:54:the 4097 x 4096 elements read from outside pass the limit of 16777216"),
])
def test_models_from_outside_hold_no_vec_or_mat_past_the_readers_limit(form, sizes, refusal, tmp_path):
    read = resized_forms(sizes)[form]
    if refusal is not None:
        with pytest.raises(kqtavik.TavikError, match=refusal):
            read(str(tmp_path))
        return
    definitions = read(str(tmp_path)).to_definitions().const()
    held = sorted(repr(f.type()) for s in definitions.structures() for f in s.fields())
    assert held == sorted(["vec<double, %d>" % sizes[0]] * 2 + ["mat<uint8, %d, %d>" % sizes[1:]])
    assert kqtavik.Definitions.decode(definitions.encode()).const().hexdigest() == definitions.hexdigest()



@pytest.mark.parametrize("field, past", [
    (kqtavik.TypeVec(kqtavik.Type.DOUBLE, 1 << 30), "1073741824"),
    (kqtavik.TypeMat(kqtavik.Type.UINT8, 4097, 4096), "4097 x 4096"),
])
@pytest.mark.parametrize("form", ["encode", "json_encode", "bson_encode", "to_kqm"])
def test_models_hold_no_vec_or_mat_past_the_readers_limit_when_written(field, past, form):
    # A registry made in a program may hold such a type; the model made from it is refused when written
    # in every form, since no reader (nor the schema checker) takes it back.
    definitions = kqtavik.Definitions()
    space = kqtavik.NameSpace(kqtavik.ValueUUId("11111111-1111-4111-8111-111111111111"), "N")
    descriptor = kqtavik.TypeStructureDescriptor("S")
    descriptor.add_field("f", field)
    definitions.create_structure(space, descriptor)
    model = kqtavik.KQMDefinitions.from_definitions(definitions.const())
    expected = "KQMErrors:22:struct N::S has no form" if form == "to_kqm" else ":TypeErrors:5[34]:"
    with pytest.raises(kqtavik.TavikError, match=expected):
        getattr(model, form)()

# ---- inspector ------------------------------------------------------------------------------


def test_inspector_over_empty_model():
    empty = kqtavik.KQMBuilder().parse()[1]
    inspector = kqtavik.KQMDefinitionsInspector(empty)
    keys = [inspector.concept_type_names(), inspector.club_type_names(), inspector.enumeration_type_names(),
            inspector.structure_type_names(), inspector.attachment_identifiers(), inspector.function_pool_ids(),
            inspector.attachment_function_pool_ids()]
    assert keys == [set()] * 7 and inspector.name_spaces() == set()
    # the first line names another method, so the whole docstring shows and no signature is derived
    check = kqtavik.KQMDefinitionsInspector.check_attachment_function_pool
    assert check.__doc__ == "check_attachmemt_function_pool($self, uuid)\n--\n\nReturn the attachment function pool or raise."
    assert check.__text_signature__ is None
    assert inspector.query_attachment("x.y") is None
    with pytest.raises(kqtavik.TavikError) as raised:
        inspector.check_attachment("x.y")
    assert str(raised.value).endswith(
        ":Tavik.KQMDefinitionsInspector:TypeErrors:91:Unknown attachment identifier x.y [checkAttachment].")
    invalid = kqtavik.ValueUUId.INVALID
    assert inspector.query_function_pool(invalid) is None
    with pytest.raises(kqtavik.TavikError) as raised:
        inspector.check_function_pool(invalid)
    assert str(raised.value).endswith(
        ":TypeErrors:92:Unknown function pool uuid {00000000-0000-0000-0000-000000000000} [checkFunctionPool].")
    with pytest.raises(kqtavik.TavikError):
        inspector.check_attachment_function_pool(invalid)
    with pytest.raises(TypeError):
        inspector.query_function_pool("00000000-0000-0000-0000-000000000000")
    with pytest.raises(TypeError):
        inspector.query_concept("Item")
    with pytest.raises(TypeError):
        kqtavik.KQMDefinitionsInspector(None)


def test_inspector_finds_every_element(model):
    inspector = kqtavik.KQMDefinitionsInspector(model)
    for names, query, check in [
        (inspector.concept_type_names(), inspector.query_concept, inspector.check_concept),
        (inspector.club_type_names(), inspector.query_club, inspector.check_club),
        (inspector.enumeration_type_names(), inspector.query_enumeration, inspector.check_enumeration),
        (inspector.structure_type_names(), inspector.query_structure, inspector.check_structure),
    ]:
        assert names
        for name in names:
            assert query(name).type_name() == name and check(name).type_name() == name
            assert query(name) is not query(name)
    structure = model.structures()[0].type_name()
    assert inspector.query_concept(structure) is None
    with pytest.raises(kqtavik.TavikError, match=r"TypeErrors:90:Unknown type name id Shop::Shelf \[checkConcept\]"):
        inspector.check_concept(structure)
    assert inspector.attachment_identifiers() == {"Shop::Book.shelf", "Shop::Listed.tags"}
    assert repr(inspector.check_attachment("Shop::Book.shelf")) == repr(model.attachments()[0])
    assert [repr(n) for n in inspector.name_spaces()] == ["Shop::"]


def test_inspector_representation():
    namespaces = ('namespace A {00000000-0000-4000-8000-00000000000a} { concept Item; };\n'
                  'namespace B {00000000-0000-4000-8000-00000000000b} { concept Other; };\n')
    one = parse(namespaces)[1]
    item, other = one.concepts()
    inspector = kqtavik.KQMDefinitionsInspector(one)
    assert inspector.representation(item.type_name()) == "Item"
    both = parse(namespaces.replace("Other", "Item"))[1]
    assert kqtavik.KQMDefinitionsInspector(both).representation(both.concepts()[0].type_name()) == "A::Item"


# ---- schema mistakes the registry would refuse -----------------------------------------------

NS = "namespace N {6d0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a} {\n"


@pytest.mark.parametrize("text, entry", [
    (NS + "  concept C;\n  struct S { int32 x; };\n  attachment<C, S> N::C;\n};\n",
     "s.kqm:4:20: a type reference N::C is used as an identifier at s.kqm:4:20."),
    (NS + "  struct S { mat<double, 4294967296, 4294967296> m; };\n};\n",
     "s.kqm:2:18: The size of mat<double, 4294967296, 4294967296> overflows 64 bits."),
    (NS + "  struct T { int32 x; };\n  struct S { variant<T, N::T> v; };\n};\n",
     "s.kqm:3:14: The type N::T is duplicated in variant<T, N::T> at s.kqm:3:22."),
    ("namespace N {00000000-0000-0000-0000-000000000000} {\n  concept C;\n};\n",
     "s.kqm:1:13: The namespace uuid {00000000-0000-0000-0000-000000000000} for N is the nil uuid."),
    # members and keys count by the types they name, however written
    (NS + "  concept C;\n  struct S { variant<key<C>, key<N::C>> x; };\n};\n",
     "s.kqm:3:14: The type key<N::C> is duplicated in variant<key<C>, key<N::C>> at s.kqm:3:26."),
    (NS + "  struct T { int32 a; };\n  struct S { variant<vector<T>, vector<N::T>> x; };\n};\n",
     "s.kqm:3:14: The type vector<N::T> is duplicated in variant<vector<T>, vector<N::T>> at s.kqm:3:22."),
    (NS + "  concept K;\n  attachment<K, int32> a;\n  attachment<N::K, int32> a;\n};\n",
     "s.kqm:4:27: the attachment<K, D> a where K=N::K is already defined at s.kqm:3:24."),
    # a size past what the registry's readers take back
    (NS + "  concept C;\n  struct S { vec<uint8, 20000000> v; };\n  attachment<C, S> a;\n};\n",
     "s.kqm:3:18: The type N=20000000 in vec<T, size> passes the limit of 16777216."),
    # defaults holding more bytes in place than a default may, by one field and more
    (NS + "  struct S { vec<double, 16777216> a; vec<double, 16777216> b; vec<double, 16777216> c; vec<double, 16777216> d; int8 x; };\n};\n",
     "s.kqm:2:10: The default value of struct S holds 536870928 bytes in place, past the limit of 536870912."),
    (NS + "  struct T { tuple<vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>> t; };\n};\n",
     "s.kqm:2:14: The default value of tuple<vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>> holds 671088640 bytes in place, "
     "past the limit of 536870912."),
    # structures that name structures: the one where the excess arises, once
    (NS + "  struct A { vec<double, 16777216> v; vec<double, 16777216> w; };\n  struct B { vec<double, 16777216> v; int8 x; };\n"
          "  struct C { A a; B b; B c; };\n  struct D { C c; C d; optional<C> e; };\n};\n",
     "s.kqm:4:10: The default value of struct C holds 536870944 bytes in place, past the limit of 536870912."),
    # a variant's default holds its first member
    (NS + "  struct S { variant<tuple<vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, bool>, int32> v; };\n};\n",
     "s.kqm:2:22: The default value of tuple<vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, vec<double, 16777216>, bool> holds 536870928 bytes in place, "
     "past the limit of 536870912."),
])
def test_schema_mistakes_are_report_entries(text, entry):
    report, model, definitions = parse(text, "s.kqm")
    assert (model, definitions) == (None, None)
    assert [repr(e) for e in report.errors()] == [entry]


BIG = "vec<double, 16777216>"
OVER = "tuple<%s, int8>" % ", ".join([BIG] * 4)


@pytest.mark.parametrize("text", [
    NS + "  concept C;\n  struct S { vec<uint8, 16777216> v; };\n  attachment<C, S> a;\n};\n",
    # more than a vec's elements in all, once refused
    NS + "  struct S { %s v; int8 x; };\n  struct T { tuple<%s, %s> t; };\n};\n" % ((BIG,) * 3),
    # defaults that hold the budget exactly
    NS + "  struct S { %s a; %s b;\n    %s c; %s d; };\n};\n" % ((BIG,) * 4),
    NS + "  struct T { tuple<%s> t; };\n};\n" % ", ".join([BIG] * 4),
    # what no default holds: an optional's content, a collection's items, a variant's other members
    NS + "  struct D { optional<%s> c; vector<%s> v;\n    variant<int8, %s> w; };\n};\n" % ((OVER,) * 3),
    # big, but each default within the budget: collections hold no item
    NS + "  concept K;\n  struct Big { vec<double, 16777216> v; };\n"
         "  struct Many { vector<Big> a; set<Big> b; map<Big, Big> c; xarray<Big> d; key<K> k; };\n"
         "  struct Holder { Big big; };\n  attachment<K, Many> many;\n};\n",
])
def test_sizes_the_readers_take_read_back(text):
    report, model, definitions = parse(text, "s.kqm")
    assert not report.has_error()
    blob = definitions.encode()
    assert kqtavik.Definitions.decode(blob).const().hexdigest() == definitions.hexdigest()


@pytest.mark.parametrize("members, count", [
    # one variant naming one type many times: one entry
    (lambda n: "variant<%s> x;" % ", ".join(["int32"] * n), lambda n: 1),
    # many small variants, each with a repeated member, in one tuple: one entry each
    (lambda n: "tuple<%s> x;" % ", ".join(["variant<int32, int32, int32>"] * n), lambda n: n),
    (lambda n: "tuple<%s> x;" % ", ".join(["variant<int32, int32>"] * n), lambda n: n),
    # one variant holding many types twice each: one entry per type
    (lambda n: "variant<%s> x;" % ", ".join("vec<int8, %d>, vec<int8, %d>" % (i + 1, i + 1) for i in range(n)),
     lambda n: n),
])
def test_duplicate_members_are_placed_at_their_variant_in_a_report_in_proportion(members, count):
    n = 3000
    source = NS + "  struct S { " + members(n) + " };\n};\n"
    report, model, definitions = parse(source, "s.kqm")
    entries = [repr(e) for e in report.errors()]
    duplicates = [e for e in entries if " is duplicated in " in e]
    assert len(duplicates) == count(n)
    # each names the variant that holds the duplicate, at that variant, and the place of the first member
    for entry in duplicates:
        place, text = entry.split(": ", 1)
        line, column = map(int, place.split(":")[1:3])
        variant = text[text.index(" is duplicated in ") + len(" is duplicated in "):text.rindex(" at s.kqm:")]
        written = source.splitlines()[line - 1][column - 1:]
        assert variant.startswith("variant<")
        assert written.startswith(variant[:-3] if variant.endswith("...") else variant)
        assert len(variant) <= 4096 + len("...")
    # the variant's text whole once, cut in its later entries: the report stays in proportion to its source
    assert sum(len(e) for e in entries) <= 20 * len(source)


EXTREME_DOUBLES = [
    ("1.7976931348623157e308", 1.7976931348623157e308),
    ("-1.7976931348623157e308", -1.7976931348623157e308),
    ("2.2250738585072014e-308", 2.2250738585072014e-308),
    ("5e-324", 5e-324),
    ("4.9406564584124654e-324", 5e-324),
    ("1e-310", 1e-310),
    ("0.1234567890123456789", 0.123456789012346),
]


@pytest.mark.parametrize("literal, value", EXTREME_DOUBLES)
def test_extreme_doubles_of_a_schema_read_as_the_numbers_they_spell(literal, value):
    report, model, definitions = parse(NS + "  concept C;\n  struct S { double f = %s; };\n"
                                            "  attachment<C, S> a;\n};\n" % literal, "s.kqm")
    assert not report.has_error(), report.errors()
    assert definitions.structures()[0].fields()[0].default_value() == value
    # and the registry's text reads back as it
    text = kqtavik.KQMDefinitions.from_definitions(definitions).to_kqm()
    assert parse(text)[2].hexdigest() == definitions.hexdigest()


@pytest.mark.parametrize("literal", ["1.8e308", "1e-400", "-1e999"])
def test_doubles_past_the_range_are_report_entries_at_their_literal(literal):
    report, model, definitions = parse(NS + "  concept C;\n  struct S { double f = %s; };\n};\n" % literal, "s.kqm")
    assert (model, definitions) == (None, None)
    [entry] = report.errors()
    assert (entry.source(), entry.line(), entry.pos()) == ("s.kqm", 3, 25)


@pytest.mark.parametrize("parts, place", [
    # the "};" of the last of two parts is missing: the end of that part, on its own last line
    ([("one.kqm", NS + "  concept C;\n};\n"), ("two.kqm", NS + "  concept D;\n")], ("two.kqm", 3, 1)),
    ([("one.kqm", NS + "  concept C;\n};"), ("two.kqm", NS + "  concept D;")], ("two.kqm", 2, 13)),
    # columns count characters, not bytes
    ([("only.kqm", NS + '  concept D;\n  """gr\u00fc\u00df"""')], ("only.kqm", 3, 13)),
    ([("only.kqm", "")], None),
])
def test_an_error_at_the_end_of_the_input_names_the_last_part_and_its_line(parts, place):
    builder = kqtavik.KQMBuilder()
    for source, content in parts:
        builder.append(source, content)
    report, _, _ = builder.parse()
    if place is None:
        assert not report.has_error()
        return
    errors = report.errors()
    assert errors and all((e.source(), e.line(), e.pos()) == place for e in errors), errors


def test_source_that_is_not_utf8_is_a_report_entry(tmp_path):
    path = tmp_path / "bad.kqm"
    path.write_bytes(NS.encode() + b'  concept C;\n  """caf\xe9"""\n  concept D;\n};\n')
    report, model, definitions = kqtavik.KQMBuilder.assemble(str(path)).parse()
    assert model is None
    assert [repr(e) for e in report.errors()] == [
        "bad.kqm:3:9: UTF-8 string contains an illegal byte sequence: the byte 0xe9 is not UTF-8."]


def test_model_whose_parent_is_missing_is_refused_naming_the_concept():
    model = parse(NS + "  concept A;\n  concept B is a A;\n};\n")[1]
    document = json.loads(model.json_encode())
    document["concepts"] = [c for c in document["concepts"] if c["name"] == "B"]
    broken = kqtavik.KQMDefinitions.json_decode(json.dumps(document))
    for form in (broken, kqtavik.KQMDefinitions.decode(broken.encode())):
        with pytest.raises(kqtavik.TavikError, match=r":KQMErrors:11:the parent N::A of concept N::B is not a "
                                                     r"concept of the model \[convertConcepts\]\.$"):
            form.to_definitions()


def test_a_long_chain_of_structures_is_parsed_stored_and_dropped_on_a_small_stack():
    # Each structure holds the next: the chain is walked and torn down without
    # recursion, in a thread of 1 MiB.
    code = (
        "import sys, threading\n"
        "import kqtavik\n"
        "def run():\n"
        "    n = 30000\n"
        "    parts = ['namespace Chain {6d0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a} {']\n"
        "    parts += ['struct S%d { S%d f; };' % (i, i + 1) for i in range(n - 1)]\n"
        "    parts += ['struct S%d { int32 f; };' % (n - 1), '};']\n"
        "    b = kqtavik.KQMBuilder(); b.append('chain.kqm', '\\n'.join(parts))\n"
        "    report, model, definitions = b.parse()\n"
        "    assert not report.has_error(), report.errors()\n"
        "    assert 'S29999' in model.to_kqm()\n"
        "    digest = definitions.hexdigest()\n"
        "    del report, model, definitions, b\n"
        "    print(len(digest))\n"
        "threading.stack_size(1 << 20)\n"
        "t = threading.Thread(target=run); t.start(); t.join()\n"
    )
    other = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (other.returncode, other.stdout.strip()) == (0, "40"), other.stderr


@pytest.mark.parametrize("domain", ["structure", "concept", "club"])
def test_a_model_naming_a_type_of_another_kind_is_refused_when_written(domain):
    # a reference whose domain is not that of the definition it names, in a model of many regions
    lines = [NS, "  enum E { X, Y };\n  struct U { E e; };\n"]
    lines += ["  concept C%d;\n  struct S%d { int32 f; };\n  attachment<C%d, S%d> a%d;\n" % ((i,) * 5) for i in range(200)]
    report, model, _ = parse("".join(lines) + "};\n", "s.kqm")
    assert not report.has_error()
    document = json.loads(model.json_encode())
    [s for s in document["structures"] if s["name"] == "U"][0]["fields"][0]["type"]["domain"] = domain
    odd = kqtavik.KQMDefinitions.json_decode(json.dumps(document))
    with pytest.raises(kqtavik.TavikError, match=r":TypeErrors:90:Unknown type name id N::E \["):
        odd.to_kqm()


def _stored_type_defaults_registry(sizes):
    """A registry whose structure Stored stores, for each size, the default of
    vec<uint8, size> (its type's own default), and of a tuple of 31 of them
    and an int8 last."""
    import uuid
    d = kqtavik.Definitions()
    s = kqtavik.TypeStructureDescriptor("Stored")
    for i, size in enumerate(sizes):
        s.add_field("v%d" % i, kqtavik.Value.create(kqtavik.TypeVec(kqtavik.Type.UINT8, size)))
    d.create_structure(kqtavik.NameSpace(kqtavik.ValueUUId(str(uuid.uuid4())), "Big"), s)
    return d.const()


def test_a_stored_type_default_is_written_in_the_model_as_its_mark():
    """The model names a stored default that is its type's own by the mark
    alone: its forms stay small whatever the default holds, and every form
    gives the registry back."""
    registry = _stored_type_defaults_registry([1 << 22, 3])
    model = kqtavik.KQMDefinitions.from_definitions(registry)
    text = model.json_encode()
    assert len(text) < 4000, len(text)
    fields = json.loads(text)["structures"][0]["fields"]
    assert [(f["stored_type_default"], f["default_value"]["domain"]) for f in fields] == [(True, "none")] * 2
    assert len(bytes(model.encode())) < 2000 and len(bytes(model.bson_encode())) < 4000
    for back in (model, kqtavik.KQMDefinitions.json_decode(text),
                 kqtavik.KQMDefinitions.bson_decode(model.bson_encode()),
                 kqtavik.KQMDefinitions.decode(model.encode())):
        assert back.to_definitions().const().hexdigest() == registry.hexdigest()


@pytest.mark.parametrize("sizes, refused", [
    # 16 MiB and 31 x 16 MiB + a slot: each within the budget, past it together
    ([1 << 24, None], 32 << 24 | 16),
    # the neighbour: well within it together
    ([1 << 24, 1 << 20], None),
])
def test_a_model_made_into_a_registry_takes_its_stored_defaults_from_one_budget(sizes, refused):
    """Marked fields cost a few bytes each in a model from outside, and each
    stands for its type's default: the conversion refuses them past the budget
    together, before the one past it is made."""
    small = _stored_type_defaults_registry([4, 4])
    text = kqtavik.KQMDefinitions.from_definitions(small).json_encode()
    document = json.loads(text)
    first, second = document["structures"][0]["fields"]
    first["type"]["size"] = sizes[0]
    if sizes[1] is None:
        vec = dict(first["type"])
        second["type"] = {"class_name": "tuple", "types": [vec] * 31 + [{
            "class_name": "reference", "domain": "primitive", "name": "int8", "namespace_name": "",
            "namespace_uuid": "00000000-0000-0000-0000-000000000000"}]}
    else:
        second["type"]["size"] = sizes[1]
    model = kqtavik.KQMDefinitions.json_decode(json.dumps(document))
    if refused is None:
        (stored,) = model.to_definitions().const().structures()
        assert [len(f.default_value()) for f in stored.fields()] == sizes
        return
    with pytest.raises(kqtavik.TavikError) as caught:
        model.to_definitions()
    assert str(caught.value).endswith(
        ":Tavik.KQMDefinitionsToDefinitions:TypeErrors:55:the defaults of this call would hold %d bytes in place, "
        "past the limit of 536870912: the default value of tuple<%s, int8> adds %d [convertField]." % (
            refused, ", ".join(["vec<uint8, 16777216>"] * 31), refused - sizes[0]))
