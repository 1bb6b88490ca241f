"""Documents from Python: commit states, mutable states and their changes,
the reading and changing interfaces they hand out, and their traces."""
import struct
import types
import uuid

import pytest

import kqtavik as k
from kqtavik import Path, TavikError, Type


def raises(kind, call, contains=None, begins=None, equal=None):
    with pytest.raises(kind) as caught:
        call()
    assert type(caught.value) is kind
    text = str(caught.value)
    if contains is not None:
        assert contains in text, text
    if begins is not None:
        assert text.startswith(begins), text
    if equal is not None:
        assert text == equal, text
    return text


def at(*fields):
    """The read-only view of the path through the fields."""
    path = Path()
    for field in fields:
        path = path.field(field)
    return path.const()


@pytest.fixture
def model():
    """A registry with a concept Item whose attachment "doc" holds a structure
    with a string, a set, a map, an any and an xarray, and a second concept
    Other with an attachment "tag" of strings."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Docs")
    item = d.create_concept(m, "Item")
    other = d.create_concept(m, "Other")
    s = k.TypeStructureDescriptor("Doc")
    s.add_field("name", Type.STRING)
    s.add_field("tags", k.TypeSet(Type.STRING))
    s.add_field("counts", k.TypeMap(Type.STRING, Type.INT32))
    s.add_field("extra", Type.ANY)
    s.add_field("xs", k.TypeXArray(Type.INT32))
    doc = d.create_structure(m, s)
    att = d.create_attachment(m, "doc", item, doc)
    tag = d.create_attachment(m, "tag", other, Type.STRING)
    state = k.CommitState(d.const())
    return dict(d=d, v=d.const(), att=att, tag=tag, state=state)


def mutable(model):
    ms = k.CommitMutableState(model["state"])
    return ms, ms.attachment_mutating(), ms.attachment_getting()


DOC = {"name": "a", "tags": {"x", "y"}, "counts": {"c": 1, "d": 2}}


def opcode_count(ms):
    return len(ms.mutations().all_opcodes())


# ---- commit state --------------------------------------------------------------

def test_new_state_stands_at_no_commit(model):
    state = model["state"]
    assert state.commit_id() == k.ValueCommitId("0" * 40)
    assert isinstance(state.commit_id(), k.ValueCommitId)
    assert state.eval_actions() == [] and state.traced_opcodes() == []
    assert (state.cache_requests(), state.cache_hits(), state.cache_hit_rate()) == (0, 0, 0.0)
    preload = state.cache_preload()
    assert type(preload) is float and 0.0 <= preload < 1.0
    assert state.cache_requests() == 0
    assert isinstance(state.definitions(), k.DefinitionsConst)
    g = state.attachment_getting()
    assert g.keys(model["att"]) == k.ValueSet(model["att"].keys_type(), [])
    assert g.enumerate(model["att"]) == []


def test_one_cache_is_seen_through_every_wrapper(model):
    """One key read three times through the state's getting: 3 requests,
    2 hits and the single-precision rate; the mutable state's reads do not
    count."""
    ms, am, _ = mutable(model)
    key = model["att"].create_key()
    am.set(model["att"], key, DOC)
    state = model["state"]
    g = state.attachment_getting()
    for _ in range(3):
        assert g.get(model["att"], key).is_nil()
    rate = struct.unpack("<f", struct.pack("<f", 2 / 3))[0]
    views = [state, ms.commit_state(), k.CommitMutableState(state).commit_state()]
    for view in views:
        assert (view.cache_requests(), view.cache_hits()) == (3, 2)
        assert view.cache_hit_rate() == rate == 0.6666666865348816


def test_constructors_check_their_argument(model):
    raises(TypeError, lambda: k.CommitState(model["d"]))
    raises(TypeError, lambda: k.CommitState())
    raises(TypeError, lambda: k.CommitMutableState(model["v"]))
    raises(TypeError, lambda: k.CommitMutableState())
    for cls in (k.AttachmentGetting, k.AttachmentMutating, k.CommitStateTracing, k.CommitStateTrace,
                k.CommitStateTraceProgram, k.CommitHeader, k.Commit, k.CommitData, k.CommitEvalAction,
                k.CommitSyncData):
        raises(TypeError, cls)
        assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")


DOCSTRINGS = [
    (lambda: k.CommitState.__doc__,
     "A class used to represent data at a specific commit. Use the attachmentGetting\n"
     "interface to retrieve value by key from attachments.\n\nNote: Not directly instantiable.\n"),
    (lambda: k.CommitMutableState.__doc__,
     "A class used to register the mutations of a value executed through the\nattachmentMutating interface."),
    (lambda: k.CommitMutableState.__text_signature__, "(commit_state)"),
    (lambda: k.AttachmentGetting.__doc__,
     "An interface used to retreive a value (aka document)\nstate.\n\nNote: Not directly instantiable.\n"),
    (lambda: k.AttachmentMutating.__doc__,
     "An interface used to express fine-grained mutations of a value.\n\nNote: Not directly instantiable.\n"),
    (lambda: k.CommitStateTracing.__doc__,
     "An interface used to trace a value (aka document).\n\nNote: Not directly instantiable.\n"),
    (lambda: k.CommitStateTrace.__doc__, "A class used to represent traced opcode.\n\nNote: Not directly instantiable.\n"),
    (lambda: k.AttachmentGetting.get.__doc__,
     "Return an optional<document_type> associated with the key in the\nattachment."),
    (lambda: k.AttachmentGetting.diff_keys.__doc__.splitlines()[-1], "- same_keys: documents present in both and equal."),
    (lambda: k.AttachmentMutating.diff.__text_signature__, "($self, attachment, key, value, *, recursive=False)"),
    (lambda: k.AttachmentMutating.insert_in_xarray.__text_signature__,
     "($self, attachment, key, path, before_position, new_position, value)"),
    (lambda: k.AttachmentMutating.union_in_set.__doc__,
     "Form the union between the set at path in the document associated\nwith key and the value."),
    (lambda: k.CommitState.cache_preload.__doc__, "Return the tuple time to get all documents."),
    (lambda: k.CommitMutableState.mutations.__doc__, "Return the program for the current mutations."),
    (lambda: k.CommitStateTraceProgram.header.__doc__, "Return the commit header or None."),
]


def test_docstrings():
    for read, expected in DOCSTRINGS:
        assert read() == expected


def test_python_types_are_unrelated(model):
    ms, am, g = mutable(model)
    assert not isinstance(am, k.AttachmentGetting) and not isinstance(g, k.AttachmentMutating)
    raises(TypeError, lambda: k.AttachmentGetting.diff_keys(am, g, model["att"]))


# ---- reading -------------------------------------------------------------------

def test_reading_a_store(model):
    att = model["att"]
    ms, am, g = mutable(model)
    absent = att.create_key()
    nil = g.get(att, absent)
    assert isinstance(nil, k.ValueOptional) and nil.is_nil() and not nil
    assert not g.has(att, absent)
    keys = [att.create_key() for _ in range(3)]
    for i, key in enumerate(keys):
        am.set(att, key, dict(DOC, name=str(i)))
    assert g.enumerate(att, encoded=0) == g.enumerate(att, encoded=False)
    wrapped = g.enumerate(att, encoded=False)
    assert sorted(str(key) for key, _ in wrapped) == sorted(str(key) for key in keys)
    assert all(isinstance(key, k.ValueKey) and isinstance(doc, k.ValueStructure) for key, doc in wrapped)
    raises(TypeError, lambda: g.enumerate(att, False))
    added, removed, different, same = k.AttachmentGetting.diff_keys(g, g, att)
    assert (len(added), len(removed), len(different)) == (0, 0, 0)
    assert same == g.keys(att) and len(same) == 3
    added, removed, _, _ = g.diff_keys(model["state"].attachment_getting(), g, att)
    assert len(added) == 3 and len(removed) == 0
    again = g.attachment(att.runtime_id())
    assert again.runtime_id() == att.runtime_id() and again.representation() == att.representation()
    raises(TavikError, lambda: g.attachment(k.ValueUUId.create()), contains=":TypeErrors:85:")
    raises(TavikError, lambda: g.attachment(k.ValueUUId.create()), contains="[checkAttachment]")
    tag = model["tag"]
    am.set(tag, tag.create_key(), "hello")
    assert [doc for _, doc in g.enumerate(tag)] == ["hello"]
    assert [doc for _, doc in g.enumerate(tag, encoded=False)] == [k.ValueString("hello")]


# ---- mutable state -------------------------------------------------------------

def test_set_is_recorded_and_read_back(model):
    att = model["att"]
    ms, am, g = mutable(model)
    state = ms.commit_state()
    key = att.create_key()
    early = ms.mutations()
    assert early.all_opcodes() == []
    am.set(att, key, DOC)
    got = g.get(att, key)
    assert isinstance(got, k.ValueOptional) and got.unwrap() == att.create_structure(DOC)
    assert g.has(att, key) and key in g.keys(att)
    assert [type(op) for op in early.all_opcodes()] == [k.ValueOpcodeDocumentSet]
    assert (state.cache_requests(), state.cache_hits()) == (0, 0)
    base = state.attachment_getting()
    assert base.get(att, key).is_nil() and not base.has(att, key)
    assert (state.cache_requests(), state.cache_hits()) == (1, 0)
    before = opcode_count(ms)
    am.union_in_set(att, key, at("tags"), set())
    assert opcode_count(ms) == before
    programs = ms.commit_state_tracing().trace(att, key).programs()
    assert len(programs) == 1 and programs[0].header() is None
    assert isinstance(programs[0].trace(), k.ValueProcessorTrace)


def test_set_records_what_it_was_given_whatever_changes_later():
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Plain")
    s = k.TypeStructureDescriptor("Row")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    s.add_field("weight", k.ValueDouble(1.5))
    att = d.create_attachment(m, "row", d.create_concept(m, "Item"), d.create_structure(m, s))
    ms = k.CommitMutableState(k.CommitState(d.const()))
    am, g = ms.attachment_mutating(), ms.attachment_getting()
    given = {"count": 3, "name": "n"}
    wrapper = att.create_structure(given)
    keys = [att.create_key() for _ in range(3)]
    am.set(att, keys[0], given)
    am.set(att, keys[1], wrapper)
    am.set(att, keys[2], types.MappingProxyType(given))
    wrapper.set("count", 9)
    given["count"] = 8
    for key in keys:
        got = g.get(att, key).unwrap()
        assert (got.at("name"), got.at("count"), got.at("weight")) == ("n", 3, 1.5)
    assert [type(op) for op in ms.mutations().all_opcodes()] == [k.ValueOpcodeDocumentSet] * 3


def test_changes_at_paths(model):
    att = model["att"]
    ms, am, g = mutable(model)
    key = att.create_key()
    am.set(att, key, DOC)
    am.union_in_set(att, key, at("tags"), k.ValueSet(k.TypeSet(Type.STRING), ["z"]))
    am.subtract_in_set(att, key, at("tags"), {"x"})
    am.union_in_map(att, key, at("counts"), {"e": 5})
    am.update_in_map(att, key, at("counts"), {"c": 10})
    am.subtract_in_map(att, key, at("counts"), {"d"})
    am.subtract_in_map(att, key, at("counts"), k.ValueSet(k.TypeSet(Type.STRING), ["e"]))
    am.update(att, key, at("name"), "b")
    am.diff(att, key, dict(DOC, name="c"), recursive=True)
    first, second = k.ValueUUId.create(), k.ValueUUId.create()
    am.insert_in_xarray(att, key, at("xs"), k.ValueUUId.INVALID, first, 1)
    am.insert_in_xarray(att, key, at("xs"), first, second, 2)
    am.update_in_xarray(att, key, at("xs"), second, 3)
    am.remove_in_xarray(att, key, at("xs"), first)
    doc = g.get(att, key).unwrap()
    assert [doc.at(f) for f in ("name", "tags", "counts")] == ["c", {"x", "y"}, {"c": 1, "d": 2}]
    kinds = [type(op).__name__ for op in ms.mutations().all_opcodes()]
    assert kinds[:7] == ["ValueOpcodeDocumentSet", "ValueOpcodeSetUnion", "ValueOpcodeSetSubtract",
                         "ValueOpcodeMapUnion", "ValueOpcodeMapUpdate", "ValueOpcodeMapSubtract",
                         "ValueOpcodeMapSubtract"]
    xarray = [kind for kind in kinds[7:] if kind.startswith("ValueOpcodeXArray")]
    assert xarray.count("ValueOpcodeXArrayInsert") == 2 and xarray[-1] == "ValueOpcodeXArrayRemove"
    am.update(att, key, at("extra"), k.ValueInt64(5))
    am.update(att, key, Path.from_field("extra").unwrap().const(), k.ValueInt64(6))
    assert g.get(att, key).unwrap().at("extra") == k.ValueAny(k.ValueInt64(6))


# ---- bad input -----------------------------------------------------------------

def bad_calls(model, am, key):
    att, tag = model["att"], model["tag"]
    other_key = tag.create_key()
    invalid = att.create_key(k.ValueUUId.INVALID)
    stranger = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Elsewhere")
    lone = stranger.create_attachment(m, "lone", stranger.create_concept(m, "Lone"), Type.STRING)
    lone_key = lone.create_key()
    return [
        # (call, exception, text it contains)
        (lambda: am.set(model["v"], key, DOC), TypeError, "must be kqtavik.Attachment"),
        (lambda: am.set(att, "key", DOC), TypeError, "must be kqtavik.ValueKey"),
        (lambda: am.update(att, key, Path.from_field("name"), "b"), TypeError, "must be kqtavik.PathConst"),
        (lambda: am.update_in_xarray(att, key, at("xs"), "pos", 1), TypeError, "must be kqtavik.ValueUUId"),
        (lambda: am.remove_in_xarray(att, key, at("xs"), str(uuid.uuid4())), TypeError, "ValueUUId"),
        (lambda: am.diff(att, key, DOC, True), TypeError, "positional argument"),
        (lambda: am.set(att, other_key, DOC), TavikError, ":TypeErrors:"),
        (lambda: am.set(att, invalid, DOC), TavikError, "the instanceId of the key is invalid [set]."),
        (lambda: am.set(lone, lone_key, "x"), TavikError, ":TypeErrors:85:unregistered "),
        (lambda: am.set(att, key, dict(DOC, name=5)), TavikError, "checkValue"),
        (lambda: am.update(att, key, at("nope"), 1), TavikError, "the field nope is not defined"),
        (lambda: am.union_in_set(att, key, at("counts"), {"a"}), TavikError, "[cast]"),
        (lambda: am.union_in_map(att, key, at("counts"), {"a": "b"}), TavikError, "checkValue"),
        (lambda: am.update(att, key, at("extra", "q"), 5), RuntimeError, "type must be a Tavik value, not int"),
        (lambda: am.union_in_set(att, key, Path.from_field("extra").unwrap().const(), k.ValueInt64(1)),
         TavikError, "[cast]"),
    ]


def test_bad_input_records_nothing(model):
    att = model["att"]
    ms, am, g = mutable(model)
    key = att.create_key()
    am.set(att, key, DOC)
    before = [type(op) for op in ms.mutations().all_opcodes()]
    for call, kind, text in bad_calls(model, am, key):
        raises(kind, call, contains=text)
        assert [type(op) for op in ms.mutations().all_opcodes()] == before, text
    raises(RuntimeError, lambda: am.update(att, key, at("extra", "q"), 5),
           equal="type must be a Tavik value, not int")
    state_g = model["state"].attachment_getting()
    for read in (state_g.get, state_g.has, g.get, g.has, ms.commit_state_tracing().trace):
        raises(TavikError, lambda: read(att, att.create_key(k.ValueUUId.INVALID)), contains=":KeyErrors:10:")
        raises(TavikError, lambda: read(att, model["tag"].create_key()), contains=":TypeErrors:")
    text = raises(TavikError, lambda: state_g.get(att, att.create_key(k.ValueUUId.INVALID)))
    assert text.endswith("the instanceId of the key is invalid [get].")


# ---- traces --------------------------------------------------------------------

def test_traces(model):
    att = model["att"]
    state = model["state"]
    key = att.create_key()
    trace = state.commit_state_tracing().trace(att, key)
    assert trace.value().is_nil() and isinstance(trace.value(), k.ValueOptional) and trace.programs() == []
    assert trace.key() == key and trace.attachment().runtime_id() == att.runtime_id()
    assert state.cache_requests() == 0
    ms, am, _ = mutable(model)
    am.set(att, key, DOC)
    am.update(att, key, at("name"), "z")
    trace = ms.commit_state_tracing().trace(att, key)
    assert trace.value().unwrap().at("name") == "z"
    [program] = trace.programs()
    assert program.header() is None and len(program.trace().opcodes()) == 2


# ---- changes through containers ----------------------------------------------

@pytest.fixture
def nested(tmp_path):
    """A commit database whose documents hold one element structure in a set,
    a vector, a map and an optional, and an any and a variant that may hold
    any of these four."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Nested")
    e = k.TypeStructureDescriptor("E")
    e.add_field("a", Type.INT32)
    e.add_field("tags", k.TypeSet(Type.STRING))
    e.add_field("counts", k.TypeMap(Type.STRING, Type.INT32))
    e.add_field("xs", k.TypeXArray(Type.INT32))
    element = d.create_structure(m, e)
    s = k.TypeStructureDescriptor("D")
    s.add_field("s", k.TypeSet(element))
    s.add_field("v", k.TypeVector(element))
    s.add_field("m", k.TypeMap(Type.STRING, element))
    s.add_field("o", k.TypeOptional(element))
    s.add_field("x", Type.ANY)
    s.add_field("w", k.TypeVariant([k.TypeSet(element), k.TypeVector(element),
                                    k.TypeMap(Type.STRING, element), k.TypeOptional(element)]))
    att = d.create_attachment(m, "docs", d.create_concept(m, "P"), d.create_structure(m, s))
    db = k.CommitDatabase.create(str(tmp_path / "nested.kqc"))
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    yield db, att
    db.close()


E0 = {"a": 1, "tags": ["x"], "counts": {"c": 1}, "xs": []}
FIRST, SECOND = k.ValueUUId.create(), k.ValueUUId.create()
CHANGES = [  # every change that takes a path, at a field of the element, by its core name
    ("update", "a", lambda am, att, key, p: am.update(att, key, p, 42)),
    ("unionInSet", "tags", lambda am, att, key, p: am.union_in_set(att, key, p, {"z"})),
    ("subtractInSet", "tags", lambda am, att, key, p: am.subtract_in_set(att, key, p, {"x"})),
    ("unionInMap", "counts", lambda am, att, key, p: am.union_in_map(att, key, p, {"e": 5})),
    ("updateInMap", "counts", lambda am, att, key, p: am.update_in_map(att, key, p, {"c": 9})),
    ("subtractInMap", "counts", lambda am, att, key, p: am.subtract_in_map(att, key, p, {"e"})),
    ("insertInXArray", "xs",
     lambda am, att, key, p: am.insert_in_xarray(att, key, p, k.ValueUUId.INVALID, FIRST, 1)),
    ("insertInXArray", "xs", lambda am, att, key, p: am.insert_in_xarray(att, key, p, FIRST, SECOND, 2)),
    ("updateInXArray", "xs", lambda am, att, key, p: am.update_in_xarray(att, key, p, FIRST, 3)),
    ("removeInXArray", "xs", lambda am, att, key, p: am.remove_in_xarray(att, key, p, SECOND)),
]


def test_a_change_through_a_set_element_is_refused_when_recorded(nested):
    """Replay changes the document in place and reaches a set's element only
    as a copy: the change is refused with the set's navigation error, and
    nothing is recorded, whichever change it is."""
    db, att = nested
    ms = k.CommitMutableState(db.initial_state())
    am, key = ms.attachment_mutating(), att.create_key()
    am.set(att, key, {"s": [E0], "v": [E0], "m": {"k": E0}, "o": E0})
    for name, field, change in CHANGES:
        path = Path.from_field("s").index(0).field(field).const()
        text = raises(TavikError, lambda: change(am, att, key, path))
        assert text.endswith(":Tavik.Path:PathErrors:1:unsupported type set<Nested::E> [%s]." % name)
        assert len(ms.mutations().all_opcodes()) == 1
    raises(TavikError, lambda: am.update(att, key, Path.from_field("s").index(0).const(), E0),
           contains="PathErrors:1:unsupported type set<Nested::E> [update].")
    # The set itself is still changed whole, and its elements still read.
    am.union_in_set(att, key, at("s"), [dict(E0, a=5)])
    assert len(am.get(att, key).unwrap().at("s")) == 2


def replayed_whole(db, ms, am, att, key):
    """Every recorded opcode replays without a fault, and the committed
    document, which it returns, is the pending one."""
    [program] = ms.commit_state_tracing().trace(att, key).programs()
    assert [t.exception() for t in program.trace().opcodes()] == [None] * len(ms.mutations().all_opcodes())
    pending = am.get(att, key).unwrap()
    committed = db.state(db.commit_mutations("changes", ms)).attachment_getting().get(att, key).unwrap()
    assert committed == pending
    return committed


def assert_every_change_landed(changed):
    assert (changed.at("a"), changed.at("tags"), changed.at("counts")) == (42, {"z"}, {"c": 9})
    assert (changed.at("xs").at(FIRST), changed.at("xs").at(SECOND)) == (3, None)


@pytest.mark.parametrize("step", ["v", "m", "o"])
def test_the_same_changes_through_a_vector_a_map_and_an_optional_replay_whole(nested, step):
    db, att = nested
    ms = k.CommitMutableState(db.initial_state())
    am, key = ms.attachment_mutating(), att.create_key()
    am.set(att, key, {"s": [E0], "v": [E0], "m": {"k": E0}, "o": E0})
    prefix = {"v": lambda: Path.from_field("v").index(0), "m": lambda: Path.from_field("m").key("k"),
              "o": lambda: Path.from_field("o").unwrap()}[step]
    for _, field, change in CHANGES:
        change(am, att, key, prefix().field(field).const())
    assert len(ms.mutations().all_opcodes()) == 1 + len(CHANGES) + 2  # each insert is two opcodes
    committed = replayed_whole(db, ms, am, att, key)
    changed = prefix().const().at(committed)
    assert_every_change_landed(changed)
    assert len(committed.at("s")) == 1


def strings(*texts):
    return k.Value.create(k.TypeSet(Type.STRING), list(texts))


def counts(**entries):
    return k.Value.create(k.TypeMap(Type.STRING, Type.INT32), entries)


# The changes of CHANGES with values that carry their types: past a box the
# type at the path is known only from the document.
BOXED_CHANGES = [
    ("update", "a", lambda am, att, key, p: am.update(att, key, p, k.ValueInt32(42))),
    ("unionInSet", "tags", lambda am, att, key, p: am.union_in_set(att, key, p, strings("z"))),
    ("subtractInSet", "tags", lambda am, att, key, p: am.subtract_in_set(att, key, p, strings("x"))),
    ("unionInMap", "counts", lambda am, att, key, p: am.union_in_map(att, key, p, counts(e=5))),
    ("updateInMap", "counts", lambda am, att, key, p: am.update_in_map(att, key, p, counts(c=9))),
    ("subtractInMap", "counts", lambda am, att, key, p: am.subtract_in_map(att, key, p, strings("e"))),
    ("insertInXArray", "xs", lambda am, att, key, p: am.insert_in_xarray(
        att, key, p, k.ValueUUId.INVALID, FIRST, k.ValueInt32(1))),
    ("insertInXArray", "xs", lambda am, att, key, p: am.insert_in_xarray(
        att, key, p, FIRST, SECOND, k.ValueInt32(2))),
    ("updateInXArray", "xs", lambda am, att, key, p: am.update_in_xarray(att, key, p, FIRST, k.ValueInt32(3))),
    ("removeInXArray", "xs", lambda am, att, key, p: am.remove_in_xarray(att, key, p, SECOND)),
]
STEP = {"s": lambda p: p.index(0), "v": lambda p: p.index(0), "m": lambda p: p.key("k"),
        "o": lambda p: p.unwrap()}


def boxed(am, att, key, box, kind):
    """Sets the document with the box (x, the any, or w, the variant) holding
    the container of E0 named by kind."""
    am.set(att, key, {"s": [E0], "v": [E0], "m": {"k": E0}, "o": E0})
    document = am.get(att, key).unwrap()
    inner = document.at(kind)
    if box == "x":
        am.update(att, key, at("x"), k.ValueAny(inner))
    else:
        variant = k.ValueVariant(document.at("w").type_variant())
        variant.wrap(inner, inner.type())
        am.update(att, key, at("w"), variant)


@pytest.mark.parametrize("box", ["x", "w"])
def test_a_change_through_a_set_element_behind_a_box_is_refused_when_recorded(nested, box):
    """Past an any or a variant the types do not say that the path meets a
    set, the document does: the same refusal, and nothing recorded."""
    db, att = nested
    ms = k.CommitMutableState(db.initial_state())
    am, key = ms.attachment_mutating(), att.create_key()
    boxed(am, att, key, box, "s")
    for name, field, change in BOXED_CHANGES:
        path = Path.from_field(box).unwrap().index(0).field(field).const()
        text = raises(TavikError, lambda: change(am, att, key, path))
        assert text.endswith(":Tavik.Path:PathErrors:1:unsupported type set<Nested::E> [%s]." % name)
        assert len(ms.mutations().all_opcodes()) == 2
    element = am.get(att, key).unwrap().at("v").at(0)
    raises(TavikError, lambda: am.update(att, key, Path.from_field(box).unwrap().index(0).const(), element),
           contains="PathErrors:1:unsupported type set<Nested::E> [update].")
    assert len(ms.mutations().all_opcodes()) == 2
    # The set in the box is still changed whole, and the box itself replaced.
    boxed_set = Path.from_field(box).unwrap().const()
    more = k.Value.create(boxed_set.at(am.get(att, key).unwrap()).type(), [dict(E0, a=5)])
    am.union_in_set(att, key, boxed_set, more)
    assert len(boxed_set.at(am.get(att, key).unwrap())) == 2
    am.update(att, key, at(box), k.Value.create(am.get(att, key).unwrap().at(box).type()))
    [program] = ms.commit_state_tracing().trace(att, key).programs()
    assert [t.exception() for t in program.trace().opcodes()] == [None] * 4
    # Once the box holds a vector, the same path is a change in place again.
    ms = k.CommitMutableState(db.initial_state())
    am = ms.attachment_mutating()
    boxed(am, att, key, box, "v")
    am.update(att, key, Path.from_field(box).unwrap().index(0).field("a").const(), k.ValueInt32(7))
    committed = db.state(db.commit_mutations("vector", ms)).attachment_getting().get(att, key).unwrap()
    assert Path.from_field(box).unwrap().index(0).field("a").const().at(committed) == 7


@pytest.mark.parametrize("box", ["x", "w"])
@pytest.mark.parametrize("kind", ["v", "m", "o"])
def test_the_same_changes_behind_a_box_through_a_vector_a_map_and_an_optional_replay_whole(
        nested, box, kind):
    db, att = nested
    ms = k.CommitMutableState(db.initial_state())
    am, key = ms.attachment_mutating(), att.create_key()
    boxed(am, att, key, box, kind)
    prefix = lambda: STEP[kind](Path.from_field(box).unwrap())
    for _, field, change in BOXED_CHANGES:
        change(am, att, key, prefix().field(field).const())
    assert len(ms.mutations().all_opcodes()) == 2 + len(BOXED_CHANGES) + 2  # each insert is two opcodes
    committed = replayed_whole(db, ms, am, att, key)
    changed = prefix().const().at(committed)
    assert_every_change_landed(changed)


@pytest.mark.parametrize("document_type,first,second", [
    (Type.BLOB, k.ValueBlob(b"a"), k.ValueBlob(b"b")),
    (Type.INT32, 1, 2),
    (Type.STRING, "a", "b"),
], ids=["blob", "int32", "string"])
def test_an_update_of_the_whole_document_is_refused_and_a_set_replaces_it(document_type, first, second):
    # Replay skips an update at the root path, so it is refused when made instead of recorded and lost.
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Whole")
    att = d.create_attachment(m, "doc", d.create_concept(m, "Item"), document_type)
    ms = k.CommitMutableState(k.CommitState(d.const()))
    am, g = ms.attachment_mutating(), ms.attachment_getting()
    key = att.create_key()
    am.set(att, key, first)
    with pytest.raises(k.TavikError) as raised:
        am.update(att, key, Path().const(), second)
    assert ":Tavik.Path:PathErrors:0:" in str(raised.value) and "[update]" in str(raised.value), str(raised.value)
    assert [type(op).__name__ for op in ms.mutations().all_opcodes()] == ["ValueOpcodeDocumentSet"]
    am.set(att, key, second)
    assert g.get(att, key).unwrap() == k.Value.create(document_type, second)
