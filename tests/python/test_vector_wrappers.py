"""The growable vectors (generic or packed) and the position arrays, held
against Python's own list where a list answers the same question."""
import math
import random

import pytest

import kqtavik
from kqtavik import (TavikError, Type, TypeTuple, TypeVector, TypeXArray, ValueInt32, ValueUUId,
                     ValueVector, ValueXArray)

T_INTS = TypeVector(Type.INT32)
T_STRINGS = TypeVector(Type.STRING)
T_DOUBLES = TypeVector(Type.DOUBLE)
T_PAIR = TypeTuple([Type.INT32, Type.INT32])
T_PAIRS = TypeVector(T_PAIR)
T_XINTS = TypeXArray(Type.INT32)
END = ValueXArray.END
NIL = "00000000-0000-0000-0000-000000000000"


def raised(f):
    """(exception class name, message) of what f raises, or None."""
    try:
        f()
    except Exception as e:  # noqa: BLE001 - the class is what is compared
        return type(e).__name__, str(e)
    return None


def ints(*values, packed=False):
    return ValueVector(T_INTS, list(values), pack_sized=packed)


STORES = [False, True]
STORE_IDS = ["generic", "packed"]


# ---- construction and the skeleton --------------------------------------------------

def test_vector_skeleton():
    v = ints(1, 2, 3)
    assert v.type_code() == "vector" and repr(v) == str(v) == v.representation() == "[1, 2, 3]"
    assert v.type_vector() == T_INTS and type(v.type_vector()) is TypeVector and v.type() == T_INTS
    assert hash(v) == v.hash()
    assert ValueVector.cast(v) is not v and ValueVector.cast(v) == v
    assert raised(lambda: ValueVector.cast(3)) == ("RuntimeError", "type must be a Tavik value, not int")
    with pytest.raises(TavikError):
        ValueVector.cast(kqtavik.ValueInt32(3))
    assert ValueVector.__text_signature__ is None
    assert ValueVector.__doc__ == ("ValueVector(type_vector [, initial_value])\n\nA class used to represent a value of type vector<element_type>.\nSeamless with "
                                   "a Python seq[object].\n\nOr use Value.create(type_vector [, initial_value]).")
    assert ValueVector.pop.__doc__.startswith("Remove and return item at index (default last).\nRaises error")
    with pytest.raises(TypeError):
        kqtavik.ValueVectorIter()
    with pytest.raises(TypeError):
        type("Sub", (ValueVector,), {})


@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_construction(packed):
    assert len(ValueVector(T_INTS, pack_sized=packed)) == 0
    assert len(ValueVector(T_INTS, None, pack_sized=packed)) == 0
    source = ints(1, 2, packed=not packed)
    made = ValueVector(T_INTS, source, pack_sized=packed)
    assert made == [1, 2] and made.is_pack_sized() == packed
    made.append(3)
    assert source == [1, 2]
    assert ValueVector(TypeVector(Type.INT32), (4, 5), pack_sized=packed) == [4, 5]
    assert raised(lambda: ValueVector(T_STRINGS, source)) == (
        "TypeError", "expect type vector<string> for initial_value, got vector<int32>")
    with pytest.raises(TavikError, match="P_Tavik_ValueVector.tp_new"):
        ValueVector(T_INTS, 5)
    with pytest.raises(TavikError, match="P_Tavik_ValueVector.tp_new"):
        ValueVector(T_INTS, [1, "a"])
    with pytest.raises(TypeError):
        ValueVector(Type.INT32, [1])
    for codec in (None, "StreamBinary"):
        assert raised(lambda: ValueVector(T_INTS, [1], stream_codec_instancing=codec))[0] == "TypeError"
    with pytest.raises(TypeError):
        ValueVector(T_INTS, [1], False)


@pytest.mark.parametrize("codec", ["STREAM_RAW", "STREAM_BINARY", "STREAM_TOKEN_BINARY"])
def test_packed_elements_under_each_codec(codec):
    instancing = getattr(kqtavik.Codec, codec)
    v = ValueVector(T_INTS, [1, -2, 3], pack_sized=True, stream_codec_instancing=instancing)
    assert v.is_pack_sized() and v == [1, -2, 3] and v.index(3) == 2 and -2 in v
    v[1] = 7
    v.insert(0, 0)
    assert list(v) == [0, 1, 7, 3] and v.copy().is_pack_sized() and v.copy() == v
    pairs = ValueVector(T_PAIRS, [(1, 2)], pack_sized=True, stream_codec_instancing=instancing)
    assert pairs[0] == (1, 2) and pairs.is_pack_sized()
    generic = ValueVector(T_STRINGS, ["a"], pack_sized=True, stream_codec_instancing=instancing)
    assert not generic.is_pack_sized() and generic == ["a"]


class IntOfOurs(int):
    """An int that is not exactly an int: it takes the general conversion path."""


@pytest.mark.parametrize("codec", ["STREAM_RAW", "STREAM_BINARY", "STREAM_TOKEN_BINARY"])
def test_packed_vector_from_a_list_matches_the_generic_one(codec):
    """Native numbers go into a packed vector in bulk; other items, met between
    them and at the edges of the bulk pieces, keep their place and their errors."""
    instancing = getattr(kqtavik.Codec, codec)
    cases = [
        (Type.DOUBLE, float, [0.5, -0.0, 1e300, 3, 2**70], kqtavik.ValueDouble(1.25)),
        (Type.INT64, int, [7, -(2**63), 2**63 - 1], IntOfOurs(4)),
    ]
    for element, convert, natives, other in cases:
        t = TypeVector(element)
        items = [natives[i % len(natives)] for i in range(1300)]
        for at in (0, 511, 512, 1023, 1299):
            items[at] = other
        packed = ValueVector(t, items, pack_sized=True, stream_codec_instancing=instancing)
        generic = ValueVector(t, items)
        expected = [convert(item) if not isinstance(item, kqtavik.ValueDouble) else 1.25 for item in items]
        assert packed.is_pack_sized() and packed == generic
        assert [repr(x) for x in packed] == [repr(x) for x in generic] == [repr(x) for x in expected]
        assert (kqtavik.Value.encode(packed, stream_codec_instancing=instancing)
                == kqtavik.Value.encode(generic, stream_codec_instancing=instancing))
        for bad in ("x", None, 2**64 if element == Type.INT64 else True):
            refused = list(items)
            refused[700] = bad
            error = raised(lambda: ValueVector(t, refused, pack_sized=True, stream_codec_instancing=instancing))
            assert error is not None and "vector.at(700)" in error[1]
            assert error == raised(lambda: ValueVector(t, refused))


def test_pack_sized_follows_the_element_type():
    cases = [(T_STRINGS, False), (T_INTS, True), (T_DOUBLES, True), (T_PAIRS, True),
             (TypeVector(TypeVector(Type.INT8)), False)]
    for type_, packed in cases:
        assert ValueVector(type_, pack_sized=True).is_pack_sized() is packed, type_
        assert ValueVector(type_).is_pack_sized() is False


def test_generic_vector_from_a_vector_shares_its_elements():
    source = ValueVector(T_PAIRS, [(1, 2)])
    made = ValueVector(T_PAIRS, source)
    source[0].set(0, 9)
    assert made[0] == (9, 2)


# ---- the sequence protocol and the index rules ---------------------------------------

@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_index_rules(packed):
    v = ints(1, 2, 3, packed=packed)
    assert (v[0], v[-1], v.at(2), len(v)) == (1, 3, 3, 3)
    cases = [
        (lambda: v[-4], ("IndexError", "vector index out of range")),
        (lambda: v.at(-1), ("IndexError", "Vector index out of range")),
        (lambda: v.set(-1, 0), ("IndexError", "Vector index out of range")),
        (lambda: v.insert(-1, 0), ("IndexError", "Vector index out of range")),
        (lambda: v.index(5), ("ValueError", "the value 5 is not in the vector")),
        (lambda: v[0:2], ("TypeError", "sequence index must be integer, not 'slice'")),
        (lambda: v * 2, ("TypeError", "unsupported operand type(s) for *: 'kqtavik.ValueVector' and 'int'")),
    ]
    for f, expected in cases:
        assert raised(f) == expected
    for f, ending in [(lambda: v[3], "Index 3 is out of range [at]."),
                      (lambda: v.at(3), "Index 3 is out of range [at]."),
                      (lambda: v.exchange(0, 5), "Index 5 is out of range [exchange]."),
                      (lambda: v.exchange(7, 5), "Index 7 is out of range [exchange]."),
                      (lambda: v.exchange(2**64 - 1, 0), "is out of range [exchange]."),
                      (lambda: v.insert(4, 0), "Index 4 is out of range [insert]."),
                      (lambda: v.pop(-4), "is out of range [pop]."),
                      (lambda: v.__setitem__(-4, 0), "is out of range [set]."),
                      (lambda: v.__delitem__(-4), "is out of range [pop].")]:
        kind, message = raised(f)
        assert kind == "IndexError" and message.endswith(ending) and ":ContainerErrors:-2:" in message
    # An index no unsigned 64-bit integer holds is refused naming it, never wrapped.
    assert raised(lambda: v.exchange(-1, 0)) == ("IndexError", "-1 is not in the range of an index (0 to %d)" % (2**64 - 1))
    for slicing in (lambda: v.__setitem__(slice(0, 1), [5]), lambda: v.__delitem__(slice(0, 1))):
        assert raised(slicing)[0] == "TypeError"
    assert v == [1, 2, 3]
    empty = ValueVector(T_INTS, pack_sized=packed)
    for f in (lambda: empty[0], lambda: empty.pop(), lambda: empty.front(), lambda: empty.back()):
        kind, message = raised(f)
        assert kind == "IndexError" and "container is empty" in message


@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_as_a_list(packed):
    v = ints(1, 2, 3, packed=packed)
    reference = [1, 2, 3]
    steps = [
        ("insert(3, 4)", lambda x: x.insert(3, 4)),
        ("append(5)", lambda x: x.append(5)),
        ("[0] = 7", lambda x: x.__setitem__(0, 7)),
        ("[-1] = 8", lambda x: x.__setitem__(-1, 8)),
        ("del [1]", lambda x: x.__delitem__(1)),
        ("insert(0, 6)", lambda x: x.insert(0, 6)),
        ("extend", lambda x: x.extend([9, 9])),
        ("remove(9)", lambda x: x.remove(9)),
        ("pop()", lambda x: x.pop()),
        ("pop(-2)", lambda x: x.pop(-2)),
        ("pop(0)", lambda x: x.pop(0)),
    ]
    for name, step in steps:
        assert step(v) == step(reference), name
        assert v == reference and list(v) == reference and len(v) == len(reference), name
    assert (v.count(7), v.count(0), v.index(reference[-1])) == (reference.count(7), 0, len(reference) - 1)
    assert (3 in v, 0 in v, v.contains(3), v.contains(0)) == (3 in reference, False, 3 in reference, False)
    assert (v.front(), v.back(), v.size(), v.empty()) == (reference[0], reference[-1], len(reference), False)
    assert type(v.front(encoded=False)) is ValueInt32 and type(v.at(0, encoded=False)) is ValueInt32
    assert type(v.pop(encoded=False)) is ValueInt32
    v.exchange(0, 1)
    assert v[0] == reference[1]
    with pytest.raises(TavikError, match=":ContainerErrors:20:"):
        v.remove(42)
    with pytest.raises(TavikError):
        "a" in v
    with pytest.raises(TavikError):
        v.append("a")
    with pytest.raises(TavikError):
        v[0] = 2 ** 40
    with pytest.raises(TavikError):
        v.extend([1, "a"])
    v.clear()
    assert v.empty() and v == []


def past_memory(count, operation, type_text="vector<int32>"):
    return ("Tavik.ValueVector:ContainerErrors:22:A %s of %d elements is past what memory holds [%s]."
            % (type_text, count, operation))


# element type, a count whose bytes no machine of today has, and what the error names it
PAST_MEMORY = [
    (Type.DOUBLE, "vector<double>"),
    (kqtavik.TypeVec(Type.FLOAT, 3), "vector<vec<float, 3>>"),
    (TypeVector(Type.INT8), "vector<vector<int8>>"),
]


@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
@pytest.mark.parametrize("element,text", PAST_MEMORY, ids=[p[1] for p in PAST_MEMORY])
def test_a_size_past_memory_names_its_count_and_the_vector_and_changes_nothing(element, text, packed):
    v = ValueVector(TypeVector(element), pack_sized=packed)
    v.resize(2)
    before = kqtavik.Value.hexdigest(v)
    for count in (10**15, 2**62):
        kind, message = raised(lambda: v.resize(count))
        assert kind == "TavikError" and past_memory(count, "resize", text) in message, message
        assert v.size() == 2 and kqtavik.Value.hexdigest(v) == before
    if not packed:
        kind, message = raised(lambda: v.reserve(10**15))
        assert kind == "TavikError" and past_memory(10**15, "reserve", text) in message, message
    # the neighbour: a large size that memory holds is made
    v.resize(10**6)
    assert v.size() == 10**6 and v.at(10**6 - 1) == v.at(0)


@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_capacity(packed):
    v = ints(1, 2, packed=packed)
    v.reserve(100)
    assert v.capacity() >= 100 and v == [1, 2]
    v.shrink_to_fit()
    assert v.capacity() >= 2
    v.resize(4)
    assert v == [1, 2, 0, 0]
    v.resize(1)
    assert v == [1]
    # A size no store can hold: the caller asks for the slots, so the store
    # refuses it, as it refuses to reserve it, naming the count and the
    # vector's type; the packed store leaves a reservation it cannot make to
    # the growth that follows. A negative size is refused naming it, never
    # wrapped.
    kind, message = raised(lambda: v.resize(2**64 - 1))
    assert kind == "TavikError" and past_memory(2**64 - 1, "resize") in message, message
    assert v == [1]
    if not packed:
        kind, message = raised(lambda: v.reserve(2**64 - 1))
        assert kind == "TavikError" and past_memory(2**64 - 1, "reserve") in message, message
    for f in (lambda: v.resize(-1), lambda: v.reserve(-1)):
        assert raised(f) == ("OverflowError", "-1 is not in the range of an unsigned 64-bit integer (0 to %d)" % (2**64 - 1))
    if packed:
        v.reserve(2**64 - 1)
    assert v == [1]


@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_concatenation(packed):
    v = ints(1, 2, packed=packed)
    total = v + [3]
    assert total == [1, 2, 3] and v == [1, 2] and total.is_pack_sized() is False
    assert v + ints(5) == [1, 2, 5]
    with pytest.raises(TypeError):
        [0] + v
    with pytest.raises(TavikError):
        v + ["x"]
    same = v
    v += (3, 4)
    assert v is same and v == [1, 2, 3, 4] and v.is_pack_sized() is packed
    doubled = ints(1, 2, packed=packed)
    doubled.extend(doubled)
    assert doubled == [1, 2, 1, 2]
    doubled += doubled
    assert doubled == [1, 2, 1, 2] * 2


def test_elements_of_a_generic_vector_are_shared_and_of_a_packed_one_copied():
    generic = ValueVector(T_PAIRS, [(1, 2)])
    generic[0].set(0, 9)
    assert generic[0] == (9, 2)
    packed = ValueVector(T_PAIRS, [(1, 2)], pack_sized=True)
    element = packed[0]
    element.set(0, 9)
    assert packed[0] == (1, 2)
    packed[0] = element
    assert packed[0] == (9, 2)


def test_nan_membership_follows_the_store():
    nan = float("nan")
    packed = ValueVector(T_DOUBLES, [1.0], pack_sized=True)
    packed.append(nan)
    assert nan in packed and packed.count(nan) == 0
    generic = ValueVector(T_DOUBLES, [1.0, nan])
    assert nan not in generic and math.isnan(generic[1])


def test_comparison_with_lists():
    v = ints(1, 2, 3)
    assert v == [1, 2, 3] and v != [1, 2] and v < [1, 2, 4] and v >= [1, 2, 3]
    with pytest.raises(TavikError):
        v == 5
    with pytest.raises(TavikError):
        v == ["a"]


# ---- the iterator ---------------------------------------------------------------------

@pytest.mark.parametrize("packed", STORES, ids=STORE_IDS)
def test_vector_iterator(packed):
    v = ints(1, 2, 3, packed=packed)
    it = iter(v)
    assert iter(it) is it and type(it) is kqtavik.ValueVectorIter
    assert next(it) == 1
    v.append(4)
    assert raised(lambda: next(it)) == ("RuntimeError", "size changed during iteration")
    with pytest.raises(RuntimeError, match="^size changed during iteration$"):
        for _ in v:
            v.append(0)
    it = iter(ints(1))
    assert list(it) == [1]
    assert raised(lambda: next(it)) == ("StopIteration", "")
    assert raised(lambda: next(it)) == ("StopIteration", "")
    alive = iter(ints(7, 8))
    assert list(alive) == [7, 8]


# ---- the position arrays ----------------------------------------------------------------

def test_xarray_skeleton():
    x = ValueXArray(T_XINTS, [1, 2])
    assert x.type_code() == "xarray" and repr(x) == "[1, 2]" and x.type_xarray() == T_XINTS
    assert type(x.type_xarray()) is TypeXArray and hash(x) == x.hash()
    assert type(END) is ValueUUId and str(END) == NIL
    assert ValueXArray.__text_signature__ is None
    assert ValueXArray.__doc__.startswith("ValueXArray(type_xarray [, initial_value])\n\nA class used to represent a value of type xarray<element_type>.\n")
    assert ValueXArray.create_position.__doc__ == "Create and return a position."
    assert ValueXArray.cast(x) == x
    copy = ValueXArray(T_XINTS, x)
    assert copy == x and copy.positions() == x.positions()
    copy[0] = 5
    assert x[0] == 1 and x.copy() == x
    assert raised(lambda: ValueXArray(TypeXArray(Type.INT8), x)) == (
        "TypeError", "expect type xarray<int8> for initial_value, got xarray<int32>")
    with pytest.raises(TavikError, match="P_Tavik_ValueXArray.tp_new"):
        ValueXArray(T_XINTS, 3)
    assert ValueXArray(T_XINTS, [1]) != [1] and ValueXArray(T_XINTS) == []


def test_a_new_xarray():
    x = ValueXArray(T_XINTS)
    assert len(x) == 0 and x.positions() == [END] and x.has_position(END) and x.index(END) == 0
    assert list(x) == [] and x.items() == [] and x.position(0) is None
    assert x.append(1) == END
    x.append(2)
    assert x.extend([3]) == END
    assert len(x) == 3 and x[0] == 1 and x[3] is None and x[-1] is None and x[2 ** 70] is None
    assert x.positions()[-1] == END and x[x.positions()[2]] == 3
    assert x.position(2) == x.positions()[2] and x.position(3) is None
    with pytest.raises(IndexError, match="^-1 is not in the range of an index"):
        x.position(-1)
    for key in (3, -1, 2 ** 70, -(2 ** 70)):
        with pytest.raises(TavikError, match=":P_TavikDecoderErrors:"):
            x[key] = 1
        with pytest.raises(TavikError, match=":P_TavikDecoderErrors:"):
            del x[key]
    with pytest.raises(TavikError, match=":P_TavikDecoderErrors:"):
        x[True] = 1
    assert x == ValueXArray(T_XINTS, x) and list(x) == [1, 2, 3]


def test_xarray_positions():
    x = ValueXArray(T_XINTS)
    first = x.insert(END, 10)
    assert x[first] == 10 and x[str(first)] == 10 and x.at(first) == 10
    front = x.insert(first, 5)
    assert list(x) == [5, 10] and x.position_of(10) == first and x.position_of(99) is None
    p = ValueXArray.create_position()
    assert not x.has_position(p) and x.index(p) is None
    assert x.insert(END, 7, p) == p
    kind, message = raised(lambda: x.insert(END, 7, p))
    assert kind == "TavikError" and ":ContainerErrors:31:" in message and len(x) == 3
    with pytest.raises(TavikError, match=":ContainerErrors:31:"):
        x.insert_position(END, p)
    with pytest.raises(TavikError, match=":ContainerErrors:30:"):
        x.insert(ValueXArray.create_position(), 1)
    assert raised(lambda: x.disable_position(END)) == (
        "TavikError", raised(lambda: x.disable_position(END))[1])
    assert raised(lambda: x.disable_position(END))[1].endswith(
        "Position {" + NIL + "} not found [disablePosition].")
    # remove keeps the position listed and free to hold a value again
    x.remove(front)
    assert len(x) == 2 and x.has_position(front) and x.at(front) is None and x[front] is None
    x.set(front, 6)
    assert list(x) == [6, 10, 7]
    del x[front]
    assert front in x.positions() and 6 not in x
    x[str(front)] = 4
    assert x[0] == 4
    # a disabled position keeps a value it is given, hidden from every view
    x.disable_position(first)
    x.set(first, 11)
    assert x.at(first) == 11 and len(x) == 2 and 11 not in x and list(x) == [4, 7]
    assert x.to_vector() == [4, 7] and [v for _, v in x.items()] == [4, 7]
    assert x.index(p) == 2 and x.position(1) == p
    # Only listed positions are disabled: the array never records a position it does not list.
    unlisted = ValueXArray.create_position()
    assert ":ContainerErrors:30:" in raised(lambda: x.disable_position(unlisted))[1]
    assert not x.has_position(unlisted) and len(x) == 2
    for f in (lambda: x.set(ValueXArray.create_position(), 1), lambda: x.remove(ValueXArray.create_position()),
              lambda: x.at(ValueXArray.create_position()), lambda: x[ValueXArray.create_position()]):
        assert ":ContainerErrors:30:" in raised(f)[1]
    for f in (lambda: x.at(str(first)), lambda: x.insert(None, 1), lambda: x.insert(END, 1, None),
              lambda: x.has_position(3)):
        assert raised(f)[0] == "TypeError"
    with pytest.raises(TavikError):
        x.append("a")
    with pytest.raises(TavikError):
        "a" in x
    with pytest.raises(TavikError):
        x.extend([1, "a"])
    assert len(x) == 2


def test_xarray_iteration_runs_over_a_snapshot():
    x = ValueXArray(T_XINTS, [1, 2])
    seen = []
    for value in x:
        x.append(9)
        seen.append(value)
    assert seen == [1, 2] and len(x) == 4
    nested = ValueXArray(TypeXArray(T_PAIR), [(1, 2)])
    for pair in nested:
        pair.set(0, 5)
    assert nested[0] == (5, 2)
    vector = nested.to_vector()
    assert type(vector) is ValueVector and vector.type_vector() == TypeVector(T_PAIR)
    vector[0].set(1, 6)
    assert nested[0] == (5, 6)
    assert x.items()[0][1] == 1 and type(x.items()[0][0]) is ValueUUId


@pytest.mark.parametrize("seed", range(6))
def test_xarray_random_operations_answer_as_a_list_would(seed):
    """Random appends, insertions, removals, disablings, sets, copies and reads
    against a plain list of [position, value, disabled] entries."""
    rng = random.Random(seed)
    x = ValueXArray(T_XINTS)
    model = []  # [position, value or None, disabled], in order; END stands after them

    def visible():
        return [(p, v) for p, v, off in model if v is not None and not off]

    def listed():
        return [p for p, _, _ in model]

    for step in range(400):
        op = rng.randrange(3) if step < 80 else rng.randrange(10)
        value = rng.randrange(-5, 5)
        if op == 0:
            x.append(value)
            model.append([x.positions()[-2], value, False])
        elif op == 1 and model:
            at = rng.randrange(len(model) + 1)
            before = model[at][0] if at < len(model) else END
            p = x.insert(before, value)
            model.insert(at, [p, value, False])
        elif op == 2:
            at = rng.randrange(len(model) + 1)
            before = model[at][0] if at < len(model) else END
            p = ValueXArray.create_position()
            x.insert_position(before, p)
            model.insert(at, [p, None, False])
        elif op == 3 and model:
            entry = rng.choice(model)
            x.set(entry[0], value)
            entry[1] = value
        elif op == 4 and model:
            entry = rng.choice(model)
            x.remove(entry[0])
            entry[1] = None
        elif op == 5 and model:
            entry = rng.choice(model)
            x.disable_position(entry[0])
            entry[1], entry[2] = None, True
        elif op == 6:
            x = x.copy() if rng.randrange(2) else ValueXArray(T_XINTS, x)
        elif op == 7:
            i = rng.randrange(-2, len(visible()) + 2)
            want = visible()[i][1] if 0 <= i < len(visible()) else None
            assert x[i] == want
            if i >= 0:
                assert x.position(i) == (visible()[i][0] if i < len(visible()) else None)
        elif op == 8 and model:
            entry = rng.choice(model)
            assert x.index(entry[0]) == listed().index(entry[0]) and x.at(entry[0]) == entry[1]
        elif op == 9:
            # A removed position listed again is refused, the array unchanged.
            if model:
                with pytest.raises(TavikError, match=":ContainerErrors:31:"):
                    x.insert(END, value, rng.choice(model)[0])
            with pytest.raises(TavikError, match=":ContainerErrors:30:"):
                x.remove(ValueXArray.create_position())
        want = visible()
        assert len(x) == len(want), f"step {step}"
        assert list(x) == [v for _, v in want], f"step {step}"
        assert x.positions() == listed() + [END], f"step {step}"
        assert [p for p, _ in x.items()] == [p for p, _ in want]
        if step % 50 == 0:
            assert [x[i] for i in range(len(want))] == [v for _, v in want]
            assert x == x.copy() and ValueXArray(T_XINTS, x) == x
