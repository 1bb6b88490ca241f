# A registry that holds a type refuses another definition under the type's name with the refusal's text
# followed by what differs (fields added, removed, retyped or moved, defaults, cases, parents, kinds), so that
# whoever wrote a schema's second version knows what to change. data/d4b5b72 holds a commit database that
# build made from zero-mat.kqm, when an all-zero mat default was read as the mat's identity and not stored.
import gzip
import pathlib
import shutil

import pytest

import kqtavik as k

DATA = pathlib.Path(__file__).parent / "data" / "d4b5b72"
NS = "namespace Shop {6a7b8c9d-0e1f-4a2b-9c3d-4e5f6a7b8c9d} { concept Item; concept Thing; %s };"
V1 = "enum Colour { RED, GREEN }; struct Row { string label; Colour colour; int32 count = 1; };"


def registry(text):
    builder = k.KQMBuilder()
    builder.append("shop.kqm", text)
    report, _, parsed = builder.parse()
    assert not report.has_error() and parsed is not None, [str(e) for e in report.errors()][:3]
    return parsed


def refusal(call):
    with pytest.raises(k.TavikError) as caught:
        call()
    text = str(caught.value)
    return text[text.find(":TypeErrors:") + 1:]


SECOND_VERSIONS = [
    ("a new optional field", V1.replace("int32 count = 1;", "int32 count = 1; optional<int32> shelf_number;"),
     "Row", "struct", ["field shelf_number:optional<int32> added"]),
    ("a new case", V1.replace("GREEN }", "GREEN, ULTRAMARINE }"), "Colour", "enum", ["case ULTRAMARINE added"]),
    ("a case gone and another moved", V1.replace("RED, GREEN", "GREEN, BLUE"), "Colour", "enum",
     ["case RED removed", "case BLUE added"]),
    ("cases in another order", V1.replace("RED, GREEN", "GREEN, RED"), "Colour", "enum",
     ["cases in another order: registered RED, GREEN, given GREEN, RED"]),
    ("a field gone", V1.replace(" string label;", ""), "Row", "struct", ["field label:string removed"]),
    ("a field retyped", V1.replace("int32 count", "int64 count").replace("= 1;", "= 1;"), "Row", "struct",
     ["field count retyped from int32 to int64"]),
    ("a default changed", V1.replace("count = 1", "count = 2"), "Row", "struct",
     ["field count's default differs: registered 1, given 2"]),
    ("a default gone", V1.replace("count = 1", "count"), "Row", "struct",
     ["field count's default differs: registered 1, given none (its type's default)"]),
    ("fields moved", V1.replace("string label; Colour colour;", "Colour colour; string label;"), "Row", "struct",
     ["fields in another order: registered label, colour, count, given colour, label, count"]),
]


@pytest.mark.parametrize("what, second, name, kind, told", SECOND_VERSIONS, ids=[c[0] for c in SECOND_VERSIONS])
def test_a_second_version_is_refused_with_what_differs(tmp_path, what, second, name, kind, told):
    db = k.CommitDatabase.create(str(tmp_path / "shop.kqc"))
    try:
        db.extend_definitions(registry(NS % V1))
        digest = db.definitions_hexdigest()
        text = refusal(lambda: db.extend_definitions(registry(NS % second)))
        start = "TypeErrors:83:the type Shop::%s is already registered for a %s [extend]. " % (name, kind)
        assert text.startswith(start), text
        assert text[len(start):].startswith("The %s given differs from the one registered: " % kind), text
        for fragment in told:
            assert fragment in text, text
        assert db.definitions_hexdigest() == digest
        # The first version again, and one that only adds a type, are taken.
        assert db.extend_definitions(registry(NS % V1)).count() == 0
        assert db.extend_definitions(registry(NS % (V1 + " struct Shelf { int32 n; };"))).count() == 1
    finally:
        db.close()


def test_registries_and_create_roads_say_what_differs():
    mine = registry(NS % V1).copy()
    parent = registry(NS.replace("concept Thing;", "concept Thing is a Item;") % V1)
    text = refusal(lambda: mine.extend(parent))
    assert text.startswith("TypeErrors:83:the type Shop::Thing is already registered for a concept [extend]. ")
    assert "parent differs: registered none, given Shop::Item" in text, text
    kinds = registry(NS.replace("concept Thing;", "") % (V1 + " struct Thing { int32 n; };"))
    text = refusal(lambda: mine.extend(kinds))
    assert text.endswith("[extend]. It is registered as a concept and given as a struct."), text
    # The same contents under the same name add nothing and say nothing.
    assert mine.extend(registry(NS % V1)).count() == 0


def test_a_database_of_an_older_build_says_why_its_zero_mat_default_differs(tmp_path):
    path = str(tmp_path / "zero-mat.kqc")
    with gzip.open(DATA / "zero-mat.kqc.gz") as src, open(path, "wb") as dst:
        shutil.copyfileobj(src, dst)
    source = (DATA / "zero-mat.kqm").read_text()
    db = k.CommitDatabase.open(path)
    try:
        digest = db.definitions_hexdigest()
        text = refusal(lambda: db.extend_definitions(registry(source)))
        assert text.startswith("TypeErrors:83:the type Fleet::Settings is already registered for a struct "
                               "[extend]. The struct given differs from the one registered: field transform's "
                               "default differs: registered none (its type's default), given "
                               "[(0.0, 0.0, 0.0, 0.0), "), text
        assert "read an all-zero mat default as the mat's identity" in text, text
        assert "leave the default out to take the registered structure" in text, text
        assert db.definitions_hexdigest() == digest
        # As the text says: the schema without that default is the registry the database holds.
        without = source.replace(" = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}", "")
        assert without != source
        assert db.extend_definitions(registry(without)).count() == 0
        (attachment,) = db.definitions().attachments()
        assert len(db.state(db.last_commit_id()).attachment_getting().keys(attachment)) == 1
    finally:
        db.close()
    # A mat whose default is not all zeros differs without the older builds' story.
    other = registry(source.replace("{{0, 0, 0, 0}, {0, 0, 0, 0}", "{{2, 0, 0, 0}, {0, 0, 0, 0}"))
    text = refusal(lambda: registry(without).copy().extend(other))
    assert "field transform's default differs" in text and "all-zero" not in text, text


BIG = "vector<int32> big = {%s};" % ", ".join(str(i) for i in range(20000))
ORDERED = ["int32 f%d;" % i for i in range(200)]
LONG_TEXT = 'string s = "%s";'
BOUNDED = [
    ("a field added with a large default", "struct B { int32 a; };", "struct B { int32 a; %s };" % BIG,
     "field big:vector<int32>=a default holding "),
    ("a field removed with a large default", "struct B { int32 a; %s };" % BIG, "struct B { int32 a; };",
     "field big:vector<int32>=a default holding "),
    ("many fields in another order", "struct B { %s };" % " ".join(ORDERED),
     "struct B { %s };" % " ".join(reversed(ORDERED)),
     "fields in another order: registered f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, 188 more, "
     "given f199, f198, "),
    ("a long text cut between characters", "struct B { %s };" % (LONG_TEXT % "a"),
     "struct B { %s };" % (LONG_TEXT % ("\u00e9" * 300)), "given '" + "\u00e9" * 119 + "...."),
    ("a long text of three-byte characters", "struct B { %s };" % (LONG_TEXT % "a"),
     "struct B { %s };" % (LONG_TEXT % ("\u20ac" * 300)), "given '" + "\u20ac" * 79 + "...."),
    # The neighbour: a small default added is shown whole.
    ("a field added with a small default", "struct B { int32 a; };", "struct B { int32 a; int32 n = 5; };",
     "field n:int32=5 added."),
]


@pytest.mark.parametrize("what, first, second, told", BOUNDED, ids=[c[0] for c in BOUNDED])
def test_what_differs_stays_short_and_whole_characters(what, first, second, told):
    mine = registry(NS % first).copy()
    text = refusal(lambda: mine.extend(registry(NS % second)))
    assert told in text, text[:600]
    assert len(text.encode()) < 1000, len(text)
