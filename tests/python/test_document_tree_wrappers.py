"""Document trees, their HTML output and key names from Python, read through
the getting interface of a mutable state."""
import gc
import html.parser
import pathlib
import subprocess
import tempfile
import uuid

import pytest

import kqtavik as k
from kqtavik import DocumentNode, Html, KeyHelper, KeyNamer, Type


@pytest.fixture
def world():
    """Concept Derived (parent Base) with attachments "b" (vector<int32>) and
    "a" (string), Base with "name" (string), Loner with "note" (string); a
    mutable state over the empty state."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "T")
    base = d.create_concept(m, "Base")
    derived = d.create_concept(m, "Derived", parent=base)
    loner = d.create_concept(m, "Loner")
    b = d.create_attachment(m, "b", derived, k.TypeVector(Type.INT32))
    a = d.create_attachment(m, "a", derived, Type.STRING)
    name = d.create_attachment(m, "name", base, Type.STRING)
    note = d.create_attachment(m, "note", loner, Type.STRING)
    ms = k.CommitMutableState(k.CommitState(d.const()))
    return dict(d=d, v=d.const(), a=a, b=b, name=name, note=note, ms=ms, am=ms.attachment_mutating(),
                g=ms.attachment_getting())


def filled(world):
    key = world["b"].create_key()
    world["am"].set(world["b"], key, [1, 2])
    world["am"].set(world["a"], key, "<b>&")
    world["am"].set(world["name"], key.to_parent_key(), "parent")
    return key


# ---- trees ---------------------------------------------------------------------

def test_roots_in_concept_then_identifier_order(world):
    key = world["b"].create_key()
    assert DocumentNode.create_documents(key, world["g"]) == []
    key = filled(world)
    roots = DocumentNode.create_documents(key=key, attachment_getting=world["g"])
    assert [r.string_component() for r in roots] == ["T::Base.name", "T::Derived.a", "T::Derived.b"]
    assert roots[0].key() == key.to_parent_key() and roots[1].key() == key
    for root in roots:
        assert root.parent() is None and repr(root.path()) == "." and isinstance(root.path(), k.PathConst)
        assert root.string_component() == root.attachment().identifier()
    assert isinstance(roots[1].document(), k.ValueString) and isinstance(roots[1].value(), k.ValueString)
    assert roots[1].is_primitive() and roots[1].is_string() and not roots[1].is_numeric()


def test_children_and_their_parents(world):
    key = filled(world)
    vector = DocumentNode.create_documents(key, world["g"])[2]
    assert vector.type() == "Vector" and vector.is_collection() and vector.is_expandable()
    children = vector.children()
    assert [c.string_path() for c in children] == ["[0]", "[1]"]
    assert [repr(c.path()) for c in children] == ["[0]", "[1]"]
    first = children[0]
    assert first.value() == k.ValueInt32(1) and first.is_int32() and first.is_integer() and first.is_numeric()
    assert not first.is_real() and not first.is_collection() and first.children() == []
    assert first.parent().uuid() == vector.uuid()
    assert first.uuid() == DocumentNode.create_documents(key, world["g"])[2].children()[0].uuid()
    del vector, children
    gc.collect()
    assert first.parent() is None


def test_create_documents_checks_its_arguments(world):
    key = world["b"].create_key()
    with pytest.raises(TypeError):
        DocumentNode.create_documents(world["g"], key)
    with pytest.raises(TypeError):
        DocumentNode.create_documents(key, world["am"])
    with pytest.raises(TypeError):
        DocumentNode()
    assert DocumentNode.__doc__ == ("A class used to represent a node in the tree representation of a value."
                                    "\n\nNote: Not directly instantiable.\n")
    assert DocumentNode.create_documents.__doc__ == "Return a list of documents as a hierarchy of DocumentNode."
    assert DocumentNode.create_documents.__text_signature__ == "(key, attachment_getting)"


# ---- HTML ----------------------------------------------------------------------

def chromium_dom(page):
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "page.html"
        path.write_text(page, encoding="utf-8")
        result = subprocess.run(["timeout", "120", "chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                 "--no-first-run", f"--user-data-dir={tmp}/profile", "--dump-dom",
                                 path.as_uri()], capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    return result.stdout


class Reader(html.parser.HTMLParser):
    """The title, the body text and the tags of a page."""

    def __init__(self):
        super().__init__()
        self.tags, self.title, self.body, self.text, self._in = [], "", "", "", []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self._in.append(tag)

    def handle_endtag(self, tag):
        if tag in self._in:
            del self._in[len(self._in) - 1 - self._in[::-1].index(tag):]

    def handle_data(self, data):
        self.text += data
        if "title" in self._in:
            self.title += data
        elif "body" in self._in:
            self.body += data


def read(text):
    reader = Reader()
    reader.feed(text)
    return reader


def test_page_from_data_is_not_markup():
    page = Html.document("T<1>", Html.style(), Html.body(Html.value(k.ValueString("<b>&"))))
    dom = read(chromium_dom(page))
    assert dom.title == "T<1>"
    assert "<b>&" in dom.body
    assert "b" not in dom.tags and "style" in dom.tags


def test_html_pieces(world):
    assert Html.style(1, 2) == Html.style() and Html.style().strip()
    assert Html.documents_details([], True) == ""
    assert Html.body("<i>x</i>").count("<i>x</i>") == 1
    assert "T" in read(Html.document("T", Html.style(), Html.body("hi"))).title
    tricky = k.ValueString("<b>&'\"")
    for text in (Html.value(tricky), Html.value(tricky, use_description=True), Html.value_pretty(tricky, True)):
        parsed = read(text)
        assert "b" not in parsed.tags and "<b>&'\"" in parsed.text, text
    assert "string" in Html.type(Type.STRING)
    key = filled(world)
    roots = DocumentNode.create_documents(key, world["g"])
    details = Html.documents_details(roots, show_type=True)
    parsed = read(details)
    assert "b" not in parsed.tags and "<b>&" in parsed.text and "parent" in parsed.text
    with pytest.raises(TypeError) as caught:
        Html.documents_details([roots[0], 5], True)
    assert str(caught.value) == "the element at index 1 must be a DocumentNode, not int"
    with pytest.raises(TypeError):
        Html.documents_details(5, True)
    with pytest.raises(TypeError):
        Html.documents_details(roots)
    for call in (lambda: Html.value(5), lambda: Html.value_pretty(5)):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value) == "type must be a Tavik value, not int"
    with pytest.raises(RuntimeError) as caught:
        Html.type(5)
    assert str(caught.value) == "the type must be a Tavik type, not int"
    with pytest.raises(TypeError):
        Html()
    assert Html.documents_details.__doc__ == ("Return the HTML representation of the documents as a hierarchy of"
                                              "\ndetails.")


KQM_SCHEMA = '''namespace Shop {6d0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a} {
  """Any <b>&amp; thing."""
  concept Item;
  struct Shelf { string s = "<i>"; int32 n; };
  attachment<Item, Shelf> shelf;
  attachment<Item, vector<string>> tags;
};
'''


@pytest.fixture(scope="module")
def kqm_model():
    builder = k.KQMBuilder()
    builder.append("shop.kqm", KQM_SCHEMA)
    report, model, _ = builder.parse()
    assert not report.has_error(), report.errors()
    return model


@pytest.mark.parametrize("documentation, runtime_id", [(False, False), (True, False), (False, True), (True, True)])
def test_kqm_definitions_renders_the_whole_model(kqm_model, documentation, runtime_id):
    page = Html.kqm_definitions(kqm_model, documentation, runtime_id)
    assert page == Html.kqm_definitions(definitions=kqm_model, show_documentation=documentation,
                                        show_runtime_id=runtime_id)
    assert page == kqm_model.to_kqm(show_documentation=documentation, show_runtime_id=runtime_id, html=True)
    parsed = read(page)
    for name in ("Shop::Item.shelf", "Shop::Item.tags", "Shop::Shelf", "Shop::Item"):
        assert "id='%s'" % name in page
    assert "b" not in parsed.tags and "i" not in parsed.tags and '"<i>"' in parsed.text
    assert ("Any <b>&amp; thing." in parsed.text) == documentation
    assert ("Runtime ID" in parsed.text) == runtime_id


def test_kqm_definitions_defaults_and_refusals(kqm_model):
    assert Html.kqm_definitions(kqm_model) == Html.kqm_definitions(kqm_model, False, False)
    assert Html.kqm_definitions(k.KQMBuilder().parse()[1]) == ""
    for bad in (5, None, k.KQMBuilder().parse()[2]):
        with pytest.raises(TypeError):
            Html.kqm_definitions(bad)
    with pytest.raises(TypeError):
        Html.kqm_definitions()
    assert Html.kqm_definitions.__doc__ == "Return the HTML representation of the KQM Definitions."
    assert Html.kqm_definitions.__text_signature__ == (
        "(definitions, show_documentation=False,  show_runtime_id=False)")


# ---- keys ----------------------------------------------------------------------

def test_key_helper(world):
    empty = KeyHelper.collect_keys(world["b"].type_key(), world["g"])
    assert isinstance(empty, k.ValueSet) and len(empty) == 0
    assert empty.type_set() == world["b"].keys_type()
    key = filled(world)
    keys = KeyHelper.collect_keys(type_key=world["b"].type_key(), attachment_getting=world["g"])
    assert list(keys) == [key]
    found = [x.identifier() for x in KeyHelper.attachments(world["b"].key_type(), world["v"])]
    assert found[0] == "T::Base.name" and sorted(found[1:]) == ["T::Derived.a", "T::Derived.b"]
    loner = world["note"].create_key()
    assert [x.identifier() for x in KeyHelper.missing_attachments(loner, world["g"])] == ["T::Loner.note"]
    world["am"].set(world["note"], loner, "n")
    assert KeyHelper.missing_attachments(loner, world["g"]) == []
    with pytest.raises(RuntimeError) as caught:
        KeyHelper.attachments(5, world["v"])
    assert str(caught.value) == "the type must be a Tavik type, not int"
    with pytest.raises(TypeError):
        KeyHelper.collect_keys(world["b"].key_type(), world["g"])


def test_keys_of_a_sub_concept_find_the_documents_stored_under_its_parent_key(world):
    """A Derived instance's document of a Base attachment is stored under its
    parent key, which keeps the actual concept: the helpers look there, as
    get and smart_name do."""
    d1 = filled(world)
    d2 = world["a"].create_key()
    world["am"].set(world["a"], d2, "only a")
    plain = world["name"].create_key()
    world["am"].set(world["name"], plain, "plain")
    g, name = world["g"], world["name"]
    ids = lambda attachments: sorted(x.identifier() for x in attachments)
    assert KeyHelper.missing_attachments(d1, g) == []
    assert ids(KeyHelper.missing_attachments(d2, g)) == ["T::Base.name", "T::Derived.b"]
    assert ids(KeyHelper.missing_attachments(plain, g)) == []
    # One key per instance, each of the requested type with its actual concept.
    keys = KeyHelper.collect_keys(name.type_key(), g)
    expected = [d1.to_parent_key(), d2.to_parent_key(), plain]
    assert sorted(x.description() for x in keys) == sorted(x.description() for x in expected)
    assert {x.description(): g.get(name, x).unwrap() if g.has(name, x) else None for x in keys} == {
        d1.to_parent_key().description(): "parent", d2.to_parent_key().description(): None,
        plain.description(): "plain"}
    assert all(g.get(world["a"], x.to_concept_key()).unwrap() for x in keys if x != plain)
    derived = KeyHelper.collect_keys(world["b"].type_key(), g)
    assert sorted(x.description() for x in derived) == sorted(x.description() for x in (d1, d2))


def test_smart_name_asks_the_actual_concept_first():
    builder = k.KQMBuilder()
    builder.append("pens.kqm", """namespace N {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {
      concept Product; concept Pen is a Product; struct Named { string name; };
      attachment<Product, Named> names; attachment<Pen, Named> pen_names; };""")
    report, _, registry = builder.parse()
    assert not report.has_error(), report.errors()
    att = {a.type_name().name(): a for a in registry.attachments()}
    ms = k.CommitMutableState(k.CommitState(registry))
    m, g = ms.attachment_mutating(), ms.attachment_getting()
    pen = att["pen_names"].create_key()
    namer = KeyNamer(registry)
    m.set(att["names"], pen.to_parent_key(), {"name": "a product"})
    assert namer.smart_name(pen, g) == "a product" == namer.smart_name(pen.to_parent_key(), g)
    m.set(att["pen_names"], pen, {"name": "a pen"})
    assert namer.smart_name(pen, g) == "a pen" == namer.smart_name(pen.to_parent_key(), g)
    assert namer.name(pen.to_parent_key(), g) == "a product"
    assert KeyHelper.missing_attachments(pen, g) == []


def test_key_namer(world):
    key = filled(world)
    namer = KeyNamer(world["v"])
    assert namer.name(key, world["g"]) is None
    assert namer.smart_name(key=key, attachment_getting=world["g"]) == "parent"
    assert namer.name(key.to_parent_key(), world["g"]) == "parent"
    loner = world["note"].create_key()
    assert namer.name(loner, world["g"]) is None and namer.smart_name(loner, world["g"]) is None
    with pytest.raises(TypeError):
        KeyNamer(world["d"])
    with pytest.raises(TypeError):
        namer.name(key, world["am"])
    assert KeyNamer.__text_signature__ == "(definitions)"
