"""Numbers at the Python boundary: unsigned parameters refuse ints outside
their range naming the number given, enumeration indexes likewise, the
decoders refuse the types that make no value with a clear error, and numeric
vectors and vecs take fitting buffers (array, memoryview, ctypes) in one copy,
giving the same value as the equal list."""
import array
import ctypes
import math
import os
import re
import uuid

import pytest

import kqtavik as k

T = k.Type
U64_MAX = 2**64 - 1
LAYOUT = k.BlobLayout.parse("uchar-1")


def digest(value):
    return k.Value.hexdigest(value)


# ---------------------------------------------------------------- unsigned parameters

def _database():
    return k.CommitDatabase.create_in_memory()


def _blob_id():
    return k.ValueBlobId(LAYOUT, k.ValueBlob(b"abc"))


# Calls that take one unsigned 64-bit int, each given n: sizes, offsets and
# path components refuse with OverflowError, indexes into a container with
# IndexError.
UNSIGNED_CALLS = {
    "CommitDatabase.blob_stream_create": lambda n: _database().blob_stream_create(LAYOUT, n),
    "CommitDatabase.read_blob size": lambda n: _database().read_blob(_blob_id(), n, 0),
    "CommitDatabase.read_blob offset": lambda n: _database().read_blob(_blob_id(), 0, n),
    "Path.from_index": lambda n: k.Path.from_index(n),
    "BlobArray": lambda n: k.BlobArray(LAYOUT, n),
    "ValueVector.resize": lambda n: k.ValueVector(k.TypeVector(T.INT32)).resize(n),
    "StreamSizing.size_of_uint8s": lambda n: k.Codec.STREAM_BINARY.create_sizer().size_of_uint8s(n),
}
INDEX_CALLS = {
    "ValueTuple.at": lambda n: k.ValueTuple(k.TypeTuple([T.INT32]), [1]).at(n),
    "ValueMat.at column": lambda n: k.ValueMat(k.TypeMat(T.INT32, 2, 2)).at(n, 0),
    "ValueMat.set row": lambda n: k.ValueMat(k.TypeMat(T.INT32, 2, 2)).set(0, n, 1),
    "ValueVector.exchange": lambda n: k.ValueVector(k.TypeVector(T.INT32), [1, 2]).exchange(0, n),
    "ValueXArray.position": lambda n: k.ValueXArray(k.TypeXArray(T.INT32)).position(n),
}


@pytest.mark.parametrize("number", [2**64, 2**64 + 5, 2**100, -1, -5])
@pytest.mark.parametrize("call", sorted(UNSIGNED_CALLS) + sorted(INDEX_CALLS))
def test_an_unsigned_parameter_refuses_an_int_outside_its_range_naming_it(call, number):
    if call in INDEX_CALLS:
        refusal, f, what = IndexError, INDEX_CALLS[call], "an index"
    else:
        refusal, f, what = OverflowError, UNSIGNED_CALLS[call], "an unsigned 64-bit integer"
    with pytest.raises(refusal) as error:
        f(number)
    assert str(error.value) == "%d is not in the range of %s (0 to %d)" % (number, what, U64_MAX)


def test_the_ends_of_an_unsigned_range_are_taken():
    assert str(k.Path.from_index(U64_MAX)) == "[18446744073709551615]"
    assert str(k.Path.from_index(0)) == "[0]"
    assert str(k.Path.from_index(True)) == "[1]"
    assert len(k.BlobArray(LAYOUT, 3)) == 3

    class Index:
        def __index__(self):
            return 7
    assert str(k.Path.from_index(Index())) == "[7]"
    with pytest.raises(TypeError):
        k.Path.from_index(1.0)


# ---------------------------------------------------------------- enumeration indexes

def _colour():
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "N")
    colour = k.TypeEnumerationDescriptor("Colour")
    for case in ("red", "green", "blue"):
        colour.add_case(case)
    return d.create_enumeration(ns, colour)


@pytest.mark.parametrize("number", [-1, 256, 2**64 - 1, 2**64, -(2**70)])
def test_an_enumeration_index_outside_0_to_255_is_refused_naming_it(number):
    colour = _colour()
    with pytest.raises(k.TavikError) as error:
        k.Value.create(colour, number)
    text = str(error.value)
    assert ":P_TavikDecoderErrors:25:enumeration case index %d is not in the range of 'uint8'" % number in text
    assert "As UnsignedLongLong" not in text


def test_an_enumeration_index_in_range_is_taken_or_refused_by_the_enumeration():
    colour = _colour()
    assert str(k.Value.create(colour, 2)) == str(k.Value.create(colour, "blue"))
    with pytest.raises(k.TavikError) as error:
        k.Value.create(colour, 200)
    assert "25" not in str(error.value).split(":")[4]


# ---------------------------------------------------------------- types that make no value

def _abstractions():
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "A")
    thing = d.create_concept(ns, "Thing")
    att = d.create_attachment(ns, "payload", thing, T.BLOB)
    club = d.create_club(ns, "Group")
    types = {"Attachment.key_type()": att.key_type(), "concept": thing, "any_concept": T.ANY_CONCEPT,
             "club": club}
    return d, types


DECODERS = {
    "Value.json_decode": lambda t, d: k.Value.json_decode('"00000000-0000-4000-8000-000000000001"', t, d.const()),
    "Value.decode": lambda t, d: k.Value.decode(k.ValueBlob(bytes(16)), t, d.const()),
    "Value.read": lambda t, d: k.Value.read(
        t, k.StreamBinaryReader(k.StreamReaderBlob(k.ValueBlob(bytes(16))).stream_raw_reading()).stream_reading(),
        d.const()),
    "Value.create": lambda t, d: k.Value.create(t),
    "Value.create with a value": lambda t, d: k.Value.create(t, "00000000-0000-4000-8000-000000000001"),
}


@pytest.mark.parametrize("decoder", sorted(DECODERS))
def test_the_decoders_refuse_the_types_that_make_no_value_clearly(decoder):
    d, types = _abstractions()
    for name, t in types.items():
        with pytest.raises(k.TavikError) as error:
            DECODERS[decoder](t, d)
        assert "Panic" not in str(error.value), (name, str(error.value))
        assert re.search(r":TypeErrors:1:expected key<", str(error.value)), (name, str(error.value))


def test_the_key_of_a_concept_still_decodes():
    d, types = _abstractions()
    key_type = k.TypeKey(types["concept"])
    key = k.Value.create(key_type, "00000000-0000-4000-8000-000000000001")
    assert k.Value.json_decode(k.Value.json_encode(key), key_type, d.const()) == key


# ---------------------------------------------------------------- numbers from buffers

NUMERIC = [(T.UINT8, "B"), (T.UINT16, "H"), (T.UINT32, "I"), (T.UINT64, "Q"), (T.INT8, "b"), (T.INT16, "h"),
           (T.INT32, "i"), (T.INT64, "q"), (T.FLOAT, "f"), (T.DOUBLE, "d")]


def _numbers(code):
    if code in "fd":
        return [0.0, -1.5, 3.25, float("nan"), 1e-30, 2.0**20]
    size = array.array(code).itemsize * 8
    if code.isupper():
        return [0, 1, 2**size - 1, 7, 2**(size - 1)]
    return [0, -1, -(2**(size - 1)), 2**(size - 1) - 1, 5]


def _buffers(code, numbers):
    """The same numbers in the buffer kinds a caller may hand in."""
    a = array.array(code, numbers)
    kinds = {"array": a, "memoryview": memoryview(a), "memoryview of bytes": memoryview(a.tobytes()).cast(code)}
    ctype = {"B": ctypes.c_uint8, "H": ctypes.c_uint16, "I": ctypes.c_uint32, "Q": ctypes.c_uint64,
             "b": ctypes.c_int8, "h": ctypes.c_int16, "i": ctypes.c_int32, "q": ctypes.c_int64,
             "f": ctypes.c_float, "d": ctypes.c_double}[code]
    kinds["ctypes ('<' format)"] = (ctype * len(numbers))(*numbers)
    return kinds


def _same_numbers(a, b):
    return all((x == y) or (isinstance(x, float) and math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


@pytest.mark.parametrize("element,code", NUMERIC, ids=[c for _, c in NUMERIC])
def test_a_vector_from_a_fitting_buffer_is_the_value_of_the_equal_list(element, code):
    t = k.TypeVector(element)
    numbers = _numbers(code)
    reference = list(array.array(code, numbers))
    from_list = k.Value.create(t, reference)
    for kind, buffer in _buffers(code, numbers).items():
        made = k.Value.create(t, buffer)
        assert digest(made) == digest(from_list), kind
        assert _same_numbers(list(made), reference), kind
        # Plain unless packing is asked, as from the list.
        assert not made.is_pack_sized(), kind
        for pack in (False, True):
            vector = k.ValueVector(t, buffer, pack_sized=pack)
            assert vector.is_pack_sized() == pack, kind
            assert digest(vector) == digest(from_list), kind
            assert bytes(k.Value.encode(vector)) == bytes(k.Value.encode(from_list)), kind
    assert digest(k.Value.create(t, array.array(code))) == digest(k.Value.create(t, []))


def _answers(v):
    """What a vector of [1.5, -0.0, 0.0, nan, 2.0] says of its numbers."""
    def attempt(f):
        try:
            return f()
        except (ValueError, k.TavikError) as e:
            return type(e).__name__

    def removed(x):
        w = v.copy()
        w.remove(x)
        return [repr(n) for n in w]

    return {"packed": v.is_pack_sized(), "index(0.0)": attempt(lambda: v.index(0.0)),
            "index(-0.0)": attempt(lambda: v.index(-0.0)), "0.0 in v": 0.0 in v, "-0.0 in v": -0.0 in v,
            "nan in v": float("nan") in v, "remove(-0.0)": attempt(lambda: removed(-0.0)),
            "remove(0.0)": attempt(lambda: removed(0.0)), "count(0.0)": v.count(0.0), "v == v.copy()": v == v.copy(),
            "repr": repr(v), "len": len(v)}


ANSWER_SOURCES = {"array": lambda a: a, "memoryview": memoryview, "memoryview of bytes":
                  lambda a: memoryview(a.tobytes()).cast(a.typecode)}
ANSWER_ROADS = {"Value.create": lambda t, x: k.Value.create(t, x),
                "ValueVector": lambda t, x: k.ValueVector(t, x),
                "pack_sized=False": lambda t, x: k.ValueVector(t, x, pack_sized=False),
                "pack_sized=True": lambda t, x: k.ValueVector(t, x, pack_sized=True)}


@pytest.mark.parametrize("source", sorted(ANSWER_SOURCES))
@pytest.mark.parametrize("road", sorted(ANSWER_ROADS))
@pytest.mark.parametrize("element,code", [(T.DOUBLE, "d"), (T.FLOAT, "f")], ids=["d", "f"])
def test_a_vector_from_a_buffer_answers_as_the_vector_of_the_equal_list(element, code, road, source):
    numbers = [1.5, -0.0, 0.0, float("nan"), 2.0]
    t = k.TypeVector(element)
    make = ANSWER_ROADS[road]
    made = make(t, ANSWER_SOURCES[source](array.array(code, numbers)))
    from_list = make(t, list(numbers))
    assert _answers(made) == _answers(from_list)
    assert digest(made) == digest(from_list)
    # Both plain: equal element by element (the nan is its own object in each).
    assert (made == from_list) is False
    plain = not from_list.is_pack_sized()
    assert (made == made.copy()) is plain


@pytest.mark.parametrize("element,code", NUMERIC, ids=[c for _, c in NUMERIC])
def test_a_plain_vector_from_a_buffer_changes_as_the_vector_of_the_list(element, code):
    t = k.TypeVector(element)
    numbers = [n for n in _numbers(code) if n == n]
    made = k.ValueVector(t, array.array(code, numbers), pack_sized=False)
    from_list = k.ValueVector(t, list(array.array(code, numbers)), pack_sized=False)
    for v in (made, from_list):
        v.append(numbers[1])
        v.insert(0, numbers[2])
        v.pop(-2)
    assert list(made) == list(from_list)
    assert made == from_list and digest(made) == digest(from_list)
    copy = made.copy()
    copy[0] = numbers[0]
    assert list(made) == list(from_list)


@pytest.mark.parametrize("element,code", NUMERIC, ids=[c for _, c in NUMERIC])
def test_a_vec_from_a_fitting_buffer_is_the_value_of_the_equal_list(element, code):
    numbers = _numbers(code)
    t = k.TypeVec(element, len(numbers))
    reference = list(array.array(code, numbers))
    from_list = k.Value.create(t, reference)
    for kind, buffer in _buffers(code, numbers).items():
        made = k.Value.create(t, buffer)
        assert digest(made) == digest(from_list), kind
        assert _same_numbers(list(made), reference), kind


def _error(call):
    try:
        call()
    except k.TavikError as e:
        return re.sub(r"^\[[^]]*\]:", "", str(e))
    return None


# A buffer that does not fit takes the general path: the same value or the
# same error as the equal list of its items.
MISFITS = [
    ("vector<double> from array('f')", k.TypeVector(T.DOUBLE), array.array("f", [1.5, 2.5])),
    ("vector<float> from array('d')", k.TypeVector(T.FLOAT), array.array("d", [1.5, 1e39])),
    ("vector<float> from array('f') with inf", k.TypeVector(T.FLOAT), array.array("f", [1.0, float("inf")])),
    ("vector<uint8> from array('b') with -1", k.TypeVector(T.UINT8), array.array("b", [1, -1])),
    ("vector<int8> from array('B') with 200", k.TypeVector(T.INT8), array.array("B", [1, 200])),
    ("vector<int32> from array('q')", k.TypeVector(T.INT32), array.array("q", [1, 2**40])),
    ("vector<int64> from array('l')", k.TypeVector(T.INT64), array.array("l", [1, -2])),
    ("vector<uint8> from bytes", k.TypeVector(T.UINT8), b"\x00\x01\xff"),
    ("vector<bool> from bytes", k.TypeVector(T.BOOL), b"\x00\x01"),
    ("vec<float, 3> from array('f') of 2", k.TypeVec(T.FLOAT, 3), array.array("f", [1.0, 2.0])),
    ("vec<float, 2> from array('f') with inf", k.TypeVec(T.FLOAT, 2), array.array("f", [1.0, float("-inf")])),
    ("vec<double, 2> from array('i')", k.TypeVec(T.DOUBLE, 2), array.array("i", [1, 2])),
    ("vector<int16> from a strided memoryview", k.TypeVector(T.INT16), memoryview(array.array("h", [1, 2, 3, 4]))[::2]),
]


@pytest.mark.parametrize("name,t,buffer", MISFITS, ids=[m[0] for m in MISFITS])
def test_a_buffer_that_does_not_fit_gives_what_the_equal_list_gives(name, t, buffer):
    items = buffer.tolist() if isinstance(buffer, memoryview) else list(buffer)
    from_list = _error(lambda: k.Value.create(t, items))
    from_buffer = _error(lambda: k.Value.create(t, buffer))
    assert from_buffer == from_list
    if from_list is None:
        assert digest(k.Value.create(t, buffer)) == digest(k.Value.create(t, items))


def test_a_vector_from_a_buffer_owns_its_bytes():
    a = array.array("d", [1.0, 2.0, 3.0])
    v = k.Value.create(k.TypeVector(T.DOUBLE), a)
    a[0] = 9.0
    del a
    assert list(v) == [1.0, 2.0, 3.0]
    v.append(4.0)
    assert list(v) == [1.0, 2.0, 3.0, 4.0]


# ---------------------------------------------------------------- blobs a store holds

def _blob_store():
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "S")
    d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), T.BLOB)
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    return db, att


def _write_through(blob):
    memoryview(k.BlobArray.from_blob(LAYOUT, blob))[0] = 0xEE


def test_a_write_through_a_blob_array_over_what_a_state_hands_out_leaves_the_commit_as_committed():
    db, att = _blob_store()
    key = att.create_key()
    mine = k.ValueBlob(b"\x01" * 8)
    st = k.CommitMutableState(db.initial_state())
    st.attachment_mutating().set(att, key, mine)
    with pytest.raises(TypeError):
        _write_through(st.attachment_getting().get(att, key).unwrap())
    cid = db.commit_mutations("one", st)
    state = db.state(cid)
    doc = state.attachment_getting().get(att, key).unwrap()
    array_over = k.BlobArray.from_blob(LAYOUT, doc)
    with pytest.raises(TypeError, match="held by a store"):
        array_over[0] = 0xEE
    # The array views the state's very bytes, read-only.
    assert bytes(memoryview(array_over)) == b"\x01" * 8 and memoryview(array_over).readonly
    assert bytes(state.attachment_getting().get(att, key).unwrap()) == b"\x01" * 8
    for _, document in state.attachment_getting().enumerate(att, encoded=False):
        with pytest.raises(TypeError):
            _write_through(document)
    with pytest.raises(TypeError):
        _write_through(mine)
    assert bytes(db.state(cid).attachment_getting().get(att, key).unwrap()) == b"\x01" * 8


# The stores a blob goes into, each with its entry points: put(blob) hands the
# blob in, read() answers what the store reads now. The commit store reads
# the state of the commit made from a mutable state; the mutable state reads
# before it is committed; the document database reads after its transaction.
def _pack_blob():
    pd = k.BlobPackDescriptor()
    pd.add_region("a", k.BlobLayout("uchar", 1), 8)
    return pd


class _CommitStore:
    def __init__(self, entry, committed):
        self.db, self.att = _blob_store()
        self.key = self.att.create_key()
        self.entry, self.committed = entry, committed

    def put(self, blob):
        st = k.CommitMutableState(self.db.initial_state())
        mutating = st.attachment_mutating()
        getattr(mutating, self.entry)(self.att, self.key, blob)
        getting = st.attachment_getting()
        if self.committed:
            cid = self.db.commit_mutations("c", st)
            getting = self.db.state(cid).attachment_getting()
        self.handed = lambda: getting.get(self.att, self.key).unwrap()
        self.read = lambda: bytes(self.handed())
        return self.read


class _DocumentStore:
    def __init__(self, entry):
        d = k.Definitions()
        ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "D")
        d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), T.BLOB)
        self.db = k.Database.create_in_memory()
        self.db.extend_definitions(d.const())
        (self.att,) = self.db.definitions().attachments()
        self.key = self.att.create_key()
        self.entry = entry

    def put(self, blob):
        self.db.begin_transaction()
        target = self.db if self.entry == "Database.set" else self.db.databasing()
        target.set(self.att, self.key, blob)
        self.db.commit()
        self.handed = lambda: self.db.get(self.att, self.key).unwrap()
        self.read = lambda: bytes(self.handed())
        return self.read


class _DispatchStore:
    def __init__(self, entry):
        self.db, self.att = _blob_store()
        self.key = self.att.create_key()
        self.store = k.CommitStore()
        self.store.use(self.db)
        self.entry = entry

    def put(self, blob):
        getattr(self.store, self.entry)("put", self.att, self.key, blob)
        self.handed = lambda: self.store.attachment_getting().get(self.att, self.key).unwrap()
        self.read = lambda: bytes(self.handed())
        return self.read


STORES = {
    "commit store, set": lambda: _CommitStore("set", True),
    "CommitStore.dispatch_set": lambda: _DispatchStore("dispatch_set"),
    "CommitStore.dispatch_diff": lambda: _DispatchStore("dispatch_diff"),
    "commit store, diff": lambda: _CommitStore("diff", True),
    "mutable state, set": lambda: _CommitStore("set", False),
    "mutable state, diff": lambda: _CommitStore("diff", False),
    "document database, Database.set": lambda: _DocumentStore("Database.set"),
    "document database, Databasing.set": lambda: _DocumentStore("Databasing.set"),
}


# The writes a program may try through a view of a blob: each either raises
# (the view is read-only) or writes 0xEE into the view's first byte.
WRITES = {
    "item": lambda view: view.__setitem__(0, 0xEE),
    "memoryview": lambda view: memoryview(view).__setitem__(0, 0xEE),
    "writable buffer": lambda view: __import__("struct").pack_into("B", view, 0, 0xEE),
}
VIEWS = {
    "BlobArray.from_blob": lambda blob: k.BlobArray.from_blob(LAYOUT, blob),
    "BlobPack region": lambda blob: k.BlobPack.from_blob(blob)["a"],
}


@pytest.mark.parametrize("view", sorted(VIEWS))
@pytest.mark.parametrize("write", sorted(WRITES))
@pytest.mark.parametrize("store", sorted(STORES))
def test_a_view_of_a_blob_a_store_holds_is_read_only_and_what_the_store_reads_stays(store, write, view):
    s = STORES[store]()
    given = k.BlobPack(_pack_blob()).blob()
    read = s.put(given)
    before = read()
    for blob in (given, s.handed()):
        v = VIEWS[view](blob)
        with pytest.raises((TypeError, BufferError), match="read-only|read-write"):
            WRITES[write](v)
        if write == "item":
            with pytest.raises(TypeError, match="held by a store.*writable copy"):
                WRITES[write](v)
        # A read-only view reads the very bytes.
        seen = bytes(memoryview(v))
        assert seen == (bytes(blob)[-8:] if view == "BlobPack region" else bytes(blob))
    assert read() == before


def test_a_read_only_region_refuses_a_copy_in_and_the_copy_the_message_names_is_writable():
    s = STORES["commit store, set"]()
    read = s.put(k.BlobPack(_pack_blob()).blob())
    region = k.BlobPack.from_blob(s.handed())["a"]
    with pytest.raises(TypeError, match="BlobPack.from_blob"):
        region.copy(b"\xee" * 8)
    own = k.BlobPack.from_blob(k.ValueBlob(bytes(s.handed())))["a"]
    own.copy(b"\xee" * 8)
    own[1] = 3
    assert list(own)[:2] == [0xEE, 3]
    array_copy = k.BlobArray.from_blob(LAYOUT, k.ValueBlob(bytes(s.handed())))
    array_copy[0] = 7
    assert array_copy[0] == 7
    assert read().count(b"\xee") == 0 and read()[-8:] == bytes(8)


# Writable views made before the blob is handed in: what they wrote before
# goes in; what they write after reaches only the program's own blob.
LIVE_VIEWS = {
    "BlobArray": lambda: k.BlobArray(LAYOUT, 88),
    "BlobArray.from_blob of a made blob": lambda: k.BlobArray.from_blob(LAYOUT, k.ValueBlob(bytes(88))),
    "BlobPack region": lambda: k.BlobPack(_pack_blob())["a"],
}


@pytest.mark.parametrize("view", sorted(LIVE_VIEWS))
@pytest.mark.parametrize("store", sorted(STORES))
def test_a_blob_a_writable_view_still_reaches_goes_in_as_its_own_bytes(store, view):
    s = STORES[store]()
    v = LIVE_VIEWS[view]()
    exported = memoryview(v)
    v[1] = 0x11
    exported[2] = 0x22
    blob = v.blob()
    read = s.put(blob)
    committed = read()
    start = len(committed) - 8 if view == "BlobPack region" else 0
    assert committed[start:start + 3] == bytes([0, 0x11, 0x22])
    # The view stays writable, and so does the buffer taken before.
    v[0] = 0xEE
    exported[3] = 0xEE
    if view == "BlobPack region":
        v.copy(b"\xee" * 8)
    assert bytes(blob).count(b"\xee") >= 2
    assert read() == committed


def _structure_type(d, ns):
    descriptor = k.TypeStructureDescriptor("Holder")
    descriptor.add_field("data", T.BLOB)
    descriptor.add_field("n", T.INT32)
    return d.create_structure(ns, descriptor)


# Document types that hold a blob somewhere, each with the document made
# around a given blob.
NESTED = {
    "optional<blob>": (lambda d, ns: k.TypeOptional(T.BLOB), lambda b: b),
    "tuple<blob, int32>": (lambda d, ns: k.TypeTuple([T.BLOB, T.INT32]), lambda b: (b, 1)),
    "vector<blob>": (lambda d, ns: k.TypeVector(T.BLOB), lambda b: [k.ValueBlob(b"x"), b]),
    "vector<optional<blob>>": (lambda d, ns: k.TypeVector(k.TypeOptional(T.BLOB)), lambda b: [None, b]),
    "map<string, blob>": (lambda d, ns: k.TypeMap(T.STRING, T.BLOB), lambda b: {"a": b}),
    "map<blob, int32>": (lambda d, ns: k.TypeMap(T.BLOB, T.INT32), lambda b: {b: 1}),
    "set<blob>": (lambda d, ns: k.TypeSet(T.BLOB), lambda b: [b]),
    "set<tuple<blob>>": (lambda d, ns: k.TypeSet(k.TypeTuple([T.BLOB])), lambda b: [(b,)]),
    "xarray<blob>": (lambda d, ns: k.TypeXArray(T.BLOB), lambda b: [b]),
    "variant<string, blob>": (lambda d, ns: k.TypeVariant([T.STRING, T.BLOB]), lambda b: b),
    "any": (lambda d, ns: T.ANY, lambda b: b),
    "structure": (_structure_type, lambda b: {"data": b, "n": 1}),
}
NESTED_STORES = ["commit store", "mutable state", "document database"]


@pytest.mark.parametrize("store", NESTED_STORES)
@pytest.mark.parametrize("nested", sorted(NESTED))
def test_a_blob_inside_a_value_that_a_writable_view_reaches_goes_in_as_its_own_bytes(nested, store):
    make_type, make_document = NESTED[nested]
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "O")
    doc_type = make_type(d, ns)
    d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), doc_type)
    db = k.Database.create_in_memory() if store == "document database" else k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    key = att.create_key()
    arr = k.BlobArray(LAYOUT, 4)
    arr[0] = 1
    document = k.Value.create(doc_type, make_document(arr.blob()))
    expected = bytes(k.Value.encode(document))
    if store == "document database":
        db.begin_transaction()
        db.set(att, key, document)
        db.commit()
        read = lambda: bytes(k.Value.encode(db.get(att, key).unwrap()))
    else:
        st = k.CommitMutableState(db.initial_state())
        st.attachment_mutating().set(att, key, document)
        getting = st.attachment_getting()
        if store == "commit store":
            getting = db.state(db.commit_mutations("c", st)).attachment_getting()
        read = lambda: bytes(k.Value.encode(getting.get(att, key).unwrap()))
    assert read() == expected
    # The program's own blob and document stay writable and change; the store's do not.
    arr[0] = 0xEE
    memoryview(arr)[1] = 0xEE
    assert bytes(arr.blob())[:2] == b"\xee\xee"
    assert bytes(k.Value.encode(document)) != expected
    assert read() == expected


def _nested_blob_store(document_type):
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "N")
    d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), document_type)
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    return db, att


def _optionals(t, depth):
    for _ in range(depth):
        t = k.TypeOptional(t)
    return t


# Down to the deepest optional a type may nest (a value of 254 optionals and
# its blob is as deep as a store writes): every such document went in before
# a writable view was counted, and still goes in, as its own bytes.
@pytest.mark.parametrize("depth", [150, 230, 254])
def test_a_blob_deep_in_a_value_goes_in_as_its_own_bytes_at_any_depth_a_store_writes(depth):
    db, att = _nested_blob_store(_optionals(T.BLOB, depth))
    key = att.create_key()
    arr = k.BlobArray(LAYOUT, 4)
    arr[0] = 7
    st = k.CommitMutableState(db.initial_state())
    st.attachment_mutating().set(att, key, arr.blob())
    cid = db.commit_mutations("c", st)
    arr[0] = 9
    for getting in (st.attachment_getting(), db.state(cid).attachment_getting()):
        stored = bytes(k.Value.encode(getting.get(att, key).unwrap()))
        assert b"\x07\x00\x00\x00" in stored and b"\x09" not in stored


# An any holds a value of a type of its own, so a value nests deeper than
# its document type: 127 optionals, an any and 127 more a store takes in and
# writes; two levels more are refused as they always were.
@pytest.mark.parametrize("inner", [127, 129])
def test_a_blob_a_writable_view_reaches_through_an_any_goes_in_down_to_the_deepest_value(inner):
    db, att = _nested_blob_store(_optionals(T.ANY, 127))
    key = att.create_key()
    arr = k.BlobArray(LAYOUT, 4)
    arr[0] = 7
    document = k.Value.create(_optionals(T.ANY, 127),
                              k.ValueAny(k.Value.create(_optionals(T.BLOB, inner), arr.blob())))
    st = k.CommitMutableState(db.initial_state())
    if inner == 129:
        with pytest.raises(k.TavikError, match="nests deeper than 256 levels"):
            st.attachment_mutating().set(att, key, document)
        assert not st.attachment_getting().has(att, key)
        return
    st.attachment_mutating().set(att, key, document)
    cid = db.commit_mutations("c", st)
    want = k.Value.hexdigest(document)
    arr[0] = 9
    assert k.Value.hexdigest(db.state(cid).attachment_getting().get(att, key).unwrap()) == want


def test_a_blob_a_writable_view_reaches_goes_in_again_once_the_view_is_gone():
    db, att = _blob_store()
    key = att.create_key()
    arr = k.BlobArray(LAYOUT, 4)
    blob = arr.blob()
    del arr
    st = k.CommitMutableState(db.initial_state())
    st.attachment_mutating().set(att, key, blob)
    cid = db.commit_mutations("c", st)
    assert bytes(db.state(cid).attachment_getting().get(att, key).unwrap()) == bytes(4)
    # No view reached it: the store took the very blob, which is held from then on.
    with pytest.raises(TypeError, match="read-only"):
        k.BlobArray.from_blob(LAYOUT, blob)[0] = 1


def test_a_blob_array_over_a_blob_the_program_made_shares_its_bytes():
    for made in (k.ValueBlob(b"\x01" * 8), k.Value.create(T.BLOB, b"\x01" * 8), k.BlobArray(LAYOUT, 8).blob()):
        _write_through(made)
        assert bytes(made)[0] == 0xEE
    # Nothing else holds a blob the program made: a region of a pack it made,
    # or read from such a blob, writes into it too.
    pack = k.BlobPack(_pack_blob())
    memoryview(pack["a"])[0] = 0xEE
    k.BlobPack.from_blob(pack.blob())["a"].copy(b"\x05" * 8)
    assert bytes(pack.blob())[-8:] == b"\x05" * 8


# Fields whose stored default holds a blob, each with the way to that blob in a
# structure (or in the default itself): a registry keeps the blob as the bytes
# of every structure that leaves the field out.
STORED_BLOBS = {
    "tuple<blob, int32>": (lambda b: k.Value.create(k.TypeTuple([T.BLOB, T.INT32]), (b, 1)), lambda v: v.at(0)),
    "vector<blob>": (lambda b: k.Value.create(k.TypeVector(T.BLOB), [b]), lambda v: v.at(0)),
    "optional<blob>": (lambda b: k.Value.create(k.TypeOptional(T.BLOB), b), lambda v: v.unwrap()),
    "map<string, blob>": (lambda b: k.Value.create(k.TypeMap(T.STRING, T.BLOB), {"a": b}), lambda v: v.at("a")),
}
# The structures that leave the field out: made, decoded, copied, an element
# read back, and one of a registry read back from its binary form.
LEFT_OUT = {
    "create": lambda s, defs: k.Value.create(s),
    "json_decode": lambda s, defs: k.Value.json_decode("{}", s, defs),
    "copy": lambda s, defs: k.Value.create(s).copy(),
    "vector element": lambda s, defs: next(iter(k.Value.json_decode("[{}]", k.TypeVector(s), defs))),
    "registry read back": lambda s, defs: k.Value.create(
        k.Definitions.decode(defs.encode()).const().query_structure(s.runtime_id())),
}


def _stored_blob_model(kind, blob):
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "O")
    descriptor = k.TypeStructureDescriptor("Holder")
    descriptor.add_field("n", T.INT32)
    descriptor.add_field("f", STORED_BLOBS[kind][0](blob))
    s = d.create_structure(ns, descriptor)
    return s, d.const()


@pytest.mark.parametrize("made", sorted(LEFT_OUT))
@pytest.mark.parametrize("view", sorted(VIEWS))
@pytest.mark.parametrize("kind", sorted(STORED_BLOBS))
def test_a_view_of_a_blob_in_a_stored_default_is_read_only_and_the_registry_stays(kind, view, made):
    s, defs = _stored_blob_model(kind, k.BlobPack(_pack_blob()).blob())
    reach = STORED_BLOBS[kind][1]
    digest, stored = defs.hexdigest(), bytes(reach(s.fields()[1].default_value()))
    structure = LEFT_OUT[made](s, defs)
    v = VIEWS[view](reach(getattr(structure, "f")))
    for write in WRITES.values():
        with pytest.raises((TypeError, BufferError), match="read-only|read-write"):
            write(v)
    # The copy the refusal names is the program's own.
    own = VIEWS[view](k.ValueBlob(bytes(reach(structure.f))))
    own[0] = 0xEE
    assert own[0] == 0xEE
    assert defs.hexdigest() == digest and bytes(reach(s.fields()[1].default_value())) == stored
    assert bytes(reach(k.Value.create(s).f)) == stored


@pytest.mark.parametrize("kind", sorted(STORED_BLOBS))
def test_a_blob_a_caller_sets_into_the_field_stays_writable_and_a_live_view_keeps_its_own(kind):
    # A view made before the default is given goes on writing into the
    # program's blob, never into the registry's.
    live = k.BlobArray(LAYOUT, 8)
    live[1] = 0x11
    s, defs = _stored_blob_model(kind, live.blob())
    reach = STORED_BLOBS[kind][1]
    digest = defs.hexdigest()
    live[0] = 0xEE
    assert bytes(live.blob())[:2] == b"\xee\x11"
    assert bytes(reach(s.fields()[1].default_value())) == b"\x00\x11" + bytes(6)
    # A blob the program sets into the field is its own to write.
    structure = k.Value.create(s)
    structure.set("f", STORED_BLOBS[kind][0](k.ValueBlob(bytes(8))))
    mine = k.BlobArray.from_blob(LAYOUT, reach(structure.f))
    mine[2] = 7
    assert bytes(reach(structure.f))[2] == 7
    assert defs.hexdigest() == digest and bytes(reach(k.Value.create(s).f)) == b"\x00\x11" + bytes(6)


# ---------------------------------------------------------------- one float range on every road

import decimal
import struct

FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]
# the largest float and half its last unit: the first double that rounds to an infinity
FLOAT_OVERFLOW = float.fromhex("0x1.ffffffp+127")
FLOAT_NS = k.NameSpace(k.ValueUUId("2a6b7c8d-1e2f-4a3b-8c4d-5e6f7a8b9c0d"), "M")


def as_float(number):
    """The float that struct stores for the double, or None where it overflows."""
    try:
        return struct.unpack("<f", struct.pack("<f", number))[0]
    except OverflowError:
        return None


def _float_structure():
    d = k.Definitions()
    s = k.TypeStructureDescriptor("S")
    s.add_field("f", T.FLOAT)
    return d.const(), d.create_structure(FLOAT_NS, s)


def _bson_of(number):
    element = b"\x01f\x00" + struct.pack("<d", number)
    return struct.pack("<i", 4 + len(element) + 1) + element + b"\x00"


def _kqm_text(number):
    # the double's exact digits, so that the text rounds once, as struct rounds the double
    builder = k.KQMBuilder()
    builder.append("f.kqm", "namespace M {2a6b7c8d-1e2f-4a3b-8c4d-5e6f7a8b9c0d} { concept C; struct S { float f = %s; }; "
                   "attachment<C, S> a; };" % format(decimal.Decimal(number), "f"))
    report, _, registry = builder.parse()
    if report.has_error():
        assert "is in not the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38)." in str(report.errors()[0])
        raise k.TavikError(str(report.errors()[0]))
    (structure,) = registry.structures()
    return k.Value.create(structure).at("f")


def _json(number):
    definitions, _ = _float_structure()
    return k.Value.json_decode(repr(number), T.FLOAT, definitions)


def _bson(number):
    definitions, structure = _float_structure()
    return k.Value.bson_decode(k.ValueBlob(_bson_of(number)), structure, definitions).at("f")


def _written_float(number):
    sink = k.StreamWriterBlob()
    k.StreamBinaryWriter(sink.stream_raw_writing()).write_floats([number], 1)
    return struct.unpack("<f", sink.blob().encoded())[0]


# each road, how it reads a double as a float, and how its refusal begins, which the floats' range then follows
PYTHON_REFUSAL = "value is not in the range of 'float'"
FLOAT_ROADS = [
    ("ValueFloat", lambda x: k.ValueFloat(x).encoded(), PYTHON_REFUSAL),
    ("vector<float> from a list", lambda x: k.Value.create(k.TypeVector(T.FLOAT), [x]).at(0), PYTHON_REFUSAL),
    ("vec<float, 1> from a list", lambda x: k.Value.create(k.TypeVec(T.FLOAT, 1), [x]).at(0), PYTHON_REFUSAL),
    ("packed vector<float>", lambda x: k.ValueVector(k.TypeVector(T.FLOAT), [x], pack_sized=True).at(0),
     PYTHON_REFUSAL),
    ("a stream's write_floats", _written_float, PYTHON_REFUSAL),
    ("JSON text", _json, "is not in the range of float"),
    ("BSON double", _bson, "is not in the range of float"),
    ("KQM text", _kqm_text, "is in not the range of float"),
]
# the range a refusal names: the largest float, as its double's shortest digits give it, either way
FLOAT_RANGE = "(-%r to %r)" % (FLT_MAX, FLT_MAX)
FLOAT_EDGES = [
    ("FLT_MAX as its exact double", FLT_MAX),
    ("the issue's 3.4028235e38", 3.4028235e38),
    ("the largest double rounding to FLT_MAX", math.nextafter(FLOAT_OVERFLOW, 0)),
    ("the first double rounding to inf", FLOAT_OVERFLOW),
    ("past it", 3.5e38),
    ("-FLT_MAX", -FLT_MAX),
    ("the most negative double rounding to -FLT_MAX", -math.nextafter(FLOAT_OVERFLOW, 0)),
    ("the first negative double rounding to -inf", -FLOAT_OVERFLOW),
]


@pytest.mark.parametrize("edge,number", FLOAT_EDGES, ids=[e[0] for e in FLOAT_EDGES])
@pytest.mark.parametrize("road,read,refusal", FLOAT_ROADS, ids=[r[0] for r in FLOAT_ROADS])
def test_a_double_reads_as_the_float_struct_rounds_it_to_on_every_road(road, read, refusal, edge, number):
    expected = as_float(number)
    if road == "KQM text" and expected is not None and abs(number) <= FLT_MAX:
        # a schema keeps a float within the range to its 6 digits, as it always has
        expected = as_float(float("%.6g" % number))
    if expected is None:
        with pytest.raises(k.TavikError) as raised:
            read(number)
        assert refusal + " " + FLOAT_RANGE in str(raised.value), str(raised.value)
        return
    assert read(number) == expected
    assert struct.pack("<f", read(number)) == struct.pack("<f", expected)


def test_inf_and_nan_keep_their_float_roads():
    for road, read in (("ValueFloat", lambda x: k.ValueFloat(x).encoded()),
                       ("vector<float>", lambda x: k.Value.create(k.TypeVector(T.FLOAT), [x]).at(0))):
        assert math.isnan(read(math.nan)), road
        for infinity in (math.inf, -math.inf):
            with pytest.raises(k.TavikError) as raised:
                read(infinity)
            assert PYTHON_REFUSAL + " " + FLOAT_RANGE in str(raised.value), road
    # BSON keeps what its writer put there
    assert math.isinf(_bson(math.inf)) and math.isnan(_bson(math.nan))
