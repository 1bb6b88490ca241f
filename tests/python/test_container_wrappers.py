"""The container value wrappers (maps, sets, tuples, optionals, variants, vecs
and mats) and their iterators, held against Python's own dict, set, list and
tuple where those answer the same question."""
import gc
import random

import pytest

import kqtavik
from kqtavik import (TavikError, Type, TypeMap, TypeMat, TypeOptional, TypeSet, TypeTuple,
                     TypeVariant, TypeVec, ValueMap, ValueMat, ValueOptional, ValueSet,
                     ValueTuple, ValueVariant, ValueVec)

T_MAP = TypeMap(Type.INT32, Type.STRING)
T_SET = TypeSet(Type.INT32)
T_TUPLE = TypeTuple([Type.INT32, Type.STRING])
T_OPT = TypeOptional(Type.INT32)
T_VAR = TypeVariant([Type.STRING, Type.INT64, Type.DOUBLE])
T_VEC = TypeVec(Type.UINT8, 4)
T_MAT = TypeMat(Type.FLOAT, 2, 3)


def raised(f):
    """(exception class name, message) of what f raises, or None."""
    try:
        f()
    except Exception as e:  # noqa: BLE001 - the class is what is compared
        return type(e).__name__, str(e)
    return None


# One value of each kind, with the texts of its skeleton.
KINDS = [
    # class, type, initial value, type code, accessor, text
    (ValueMap, T_MAP, {3: "c", 1: "a"}, "map", "type_map", "{1: 'a', 3: 'c'}"),
    (ValueSet, T_SET, [3, 1, 2], "set", "type_set", "{1, 2, 3}"),
    (ValueTuple, T_TUPLE, [1, "a"], "tuple", "type_tuple", "(1, 'a')"),
    (ValueOptional, T_OPT, 5, "optional", "type_optional", "Optional(5)"),
    (ValueVariant, T_VAR, 3, "variant", "type_variant", "3"),
    (ValueVec, T_VEC, [1, 2, 3, 4], "vec", "type_vec", None),
    (ValueMat, T_MAT, [[1, 2, 3], [4, 5, 6]], "mat", "type_mat", None),
]
KIND_IDS = [k[3] for k in KINDS]


# ---- the skeleton every kind shares --------------------------------------------------

@pytest.mark.parametrize("cls,type_,initial,code,accessor,text", KINDS, ids=KIND_IDS)
def test_skeleton_methods(cls, type_, initial, code, accessor, text):
    value = cls(type_, initial)
    assert value.type_code() == code
    assert repr(value) == str(value) == value.representation()
    if text is not None:
        assert repr(value) == text
    assert value.description().startswith(repr(value))
    with pytest.raises(TypeError):
        value.description(namespace=None)
    assert getattr(value, accessor)() == type_
    assert type(getattr(value, accessor)()) is type(type_)
    assert value.type() == type_
    if cls is ValueOptional:
        assert not hasattr(value, "hash")
    else:
        assert value.hash() == hash(value)
    # cast shares, copy does not.
    same = cls.cast(value)
    assert type(same) is cls and same == value
    copied = value.copy()
    assert type(copied) is cls and copied == value
    with pytest.raises(RuntimeError, match="^type must be a Tavik value, not int$"):
        cls.cast(3)
    other = ValueSet(T_SET) if cls is not ValueSet else ValueMap(T_MAP)
    with pytest.raises(TavikError):
        cls.cast(other)


@pytest.mark.parametrize("cls,type_,initial,code,accessor,text", KINDS, ids=KIND_IDS)
def test_construction_from_a_wrapper_copies_or_refuses(cls, type_, initial, code, accessor, text):
    value = cls(type_, initial)
    copied = cls(type_, value)
    assert copied == value and copied is not value
    # A type made again from its parts is the same type.
    assert cls(type(type_)(*_parts(type_)), value) == value
    with pytest.raises(TypeError, match="^argument 1 must be kqtavik.%s, not int$" % type(type_).__name__):
        cls(5)
    with pytest.raises(TypeError):
        cls(type_, initial, 1)


def _parts(type_):
    if isinstance(type_, TypeMap):
        return type_.key_type(), type_.element_type()
    if isinstance(type_, TypeMat):
        return Type.FLOAT, 2, 3
    if isinstance(type_, TypeVec):
        return Type.UINT8, 4
    if isinstance(type_, TypeTuple):
        return ([Type.INT32, Type.STRING],)
    if isinstance(type_, TypeVariant):
        return ([Type.STRING, Type.INT64, Type.DOUBLE],)
    return (Type.INT32,)


def test_class_docstrings_and_method_signatures():
    # The optional argument has no signature form: the line stays as text.
    assert ValueMap.__text_signature__ is None
    assert ValueMap.__doc__ == ("ValueMap(type_map [, initial_value])\n\n"
                                "A class used to represent a value of type map<key_type, element_type>.\n"
                                "Seamless with a Python dict[object, object].\n\n"
                                "Or use Value.create(type_map [, initial_value]).")
    assert ValueVec.__doc__.startswith("ValueVec(type_vec [, initial_value]).\nA class used")
    assert ValueVariant.__doc__.startswith("ValueVariant(type_variant, initial_value).\nA class used")
    assert ValueOptional.__doc__ == ("A class used to represent a value of type optional<element_type>.\n\n"
                                     "Or use Value.create(type_optional [, initial_value]).")
    assert kqtavik.ValueMapKeysIter.__doc__ == "Iterator for ValueMap keys.\n\nNote: Not directly instantiable.\n"
    assert ValueMap.pop.__text_signature__ == "($self, key, default=None, *, encoded=True)"
    assert ValueSet.pop_max.__text_signature__ == "($self, *, encoded=False)"
    assert ValueVariant.wrap.__doc__ == "wrap a value."
    assert ValueSet.empty.__doc__ == "Remove True if the container is empty."


@pytest.mark.parametrize("name", ["ValueMapKeysIter", "ValueMapItemsIter", "ValueMapValuesIter",
                                  "ValueSetIter", "ValueTupleIter"])
def test_iterator_types_cannot_be_made_or_subclassed(name):
    with pytest.raises(TypeError):
        getattr(kqtavik, name)()
    with pytest.raises(TypeError):
        type("Sub", (getattr(kqtavik, name),), {})


@pytest.mark.parametrize("cls", [k[0] for k in KINDS], ids=KIND_IDS)
def test_containers_cannot_be_subclassed(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_bad_input_table():
    cases = [
        (lambda: ValueMap(T_SET), "TypeError", "argument 1 must be kqtavik.TypeMap, not kqtavik.TypeSet"),
        (lambda: ValueMap(T_MAP, ValueMap(TypeMap(Type.INT32, Type.INT32))), "TypeError",
         "expect type map<int32, string> for initial_value, got map<int32, int32>"),
        (lambda: ValueMap(T_MAP, {1: 2}), "TavikError",
         "while decoding 'P_Tavik_ValueMap.tp_new.map.at(0).value.string'."),
        (lambda: ValueSet(T_SET, ["x"]), "TavikError", "while decoding 'P_Tavik_ValueSet.tp_new.set.at(0).int32'."),
        (lambda: ValueTuple(T_TUPLE, [1, "a", 2]), "TavikError",
         "expected seq of size 2, got 3 while decoding 'P_Tavik_ValueTuple.tp_new.tuple'."),
        (lambda: ValueOptional(T_OPT, "x"), "TavikError", "'P_Tavik_ValueOptional.tp_new."),
        (lambda: ValueVariant(T_VAR, b"x"), "TavikError", "'P_Tavik_ValueVariant.tp_new."),
        (lambda: ValueVec(T_VEC, [1, 2]), "TavikError", "'P_Tavik_ValueVec.tp_new.vec'."),
        (lambda: ValueMat(T_MAT, [[1, 2, 3]]), "TavikError", "'P_Tavik_ValueMat.tp_new.mat'."),
        (lambda: ValueMap(T_MAP) == 5, "TavikError", "expected type 'dict', got 'int'"),
        (lambda: ValueMap(T_MAP) == None, "TavikError", "expected type 'dict', got 'NoneType'"),  # noqa: E711
        (lambda: ValueMap.cast(3), "RuntimeError", "type must be a Tavik value, not int"),
        (lambda: ValueVariant(T_VAR).wrap(3, None), "RuntimeError",
         "the type must be a Tavik type, not NoneType"),
    ]
    for f, kind, text in cases:
        got = raised(f)
        assert got is not None and got[0] == kind and text in got[1], (got, text)

    anys = ValueMap(TypeMap(Type.STRING, Type.ANY))
    got = raised(lambda: anys.set("me", anys))
    assert got[0] == "TavikError"
    assert got[1].endswith(":ContainerErrors:21:Container cannot contain itself [set].")
    assert len(anys) == 0


# ---- maps ------------------------------------------------------------------------------

def test_map_done_when():
    m = ValueMap(T_MAP, {3: "c", 1: "a"})
    assert list(m) == [1, 3] and m == {1: "a", 3: "c"}
    item = m.popitem()
    assert type(item) is kqtavik.ValueTuple and item == (1, "a") and list(item) == [1, "a"]
    assert item.type_tuple() == T_MAP.item_type()
    assert m.setdefault(3, "z") is None and m[3] == "c"
    assert m.setdefault(4, "d") is None and m[4] == "d"
    del m[4]
    n = m | {5: "e"}
    assert list(n) == [3, 5] and list(m) == [3]
    with pytest.raises(KeyError) as e:
        m[9]
    assert str(e.value).endswith(":Tavik.ValueMap:ContainerErrors:-1:Key 9 not found [at].'")
    with pytest.raises(IndexError) as e:
        ValueMap(T_MAP).pop(1)
    assert str(e.value).endswith("container is empty [pop].")
    assert ValueMap(T_MAP).pop(1, "d") == "d"


def test_map_follows_a_python_dict_through_random_operations():
    rng = random.Random(43)
    m, d = ValueMap(T_MAP), {}
    for _ in range(600):
        k = rng.randrange(12)
        v = "v%d" % rng.randrange(5)
        op = rng.randrange(8)
        if op == 0:
            m[k] = v
            d[k] = v
        elif op == 1:
            if k in d:
                del m[k]
                del d[k]
            else:
                with pytest.raises(KeyError):
                    del m[k]
        elif op == 2:
            assert m.get(k) == d.get(k)
            assert m.get(k, v) == d.get(k, v)
        elif op == 3 and d:
            assert m.pop(k, "x") == d.pop(k, "x")
        elif op == 4:
            assert (k in m) == (k in d) == m.contains(k)
        elif op == 5:
            m.update({k: v, k + 1: v})
            d.update({k: v, k + 1: v})
        elif op == 6:
            m.discard(k)
            d.pop(k, None)
        else:
            m.set(k, v)
            d[k] = v
        assert len(m) == len(d) == m.size()
        assert m.empty() == (not d)
    assert list(m) == sorted(d) == list(m.keys())
    assert list(m.values()) == [d[k] for k in sorted(d)]
    assert dict(m.items()) == d and list(m.items()) == sorted(d.items())
    assert m.min() == min(d) and m.max() == max(d)
    m.clear()
    assert len(m) == 0 and m == {}


def test_map_from_dicts_and_dict_subclasses():
    class Listed(dict):
        def items(self):
            return [(5, "listed")]

    d = {i: str(i) for i in range(50, 0, -3)}
    assert dict(ValueMap(T_MAP, d).items()) == d
    assert ValueMap(T_MAP, Listed({1: "own"})) == {5: "listed"}
    assert raised(lambda: ValueMap(T_MAP, {1: "a", "b": "c"}))[1].endswith(
        "while decoding 'P_Tavik_ValueMap.tp_new.map.at(1).key.int32'.")


def test_map_conversions_and_defaults():
    m = ValueMap(T_MAP, {1: "a"})
    for f in (lambda: m["x"], lambda: "x" in m, lambda: m.get(1, 5), lambda: m.pop(1, 5),
              lambda: m.setdefault(1, 5), lambda: m.__setitem__(2, 3)):
        assert raised(f)[0] == "TavikError"
    assert m == {1: "a"}
    assert raised(lambda: m.get(1, None))[0] == "TavikError"
    assert m.get(2) is None
    with pytest.raises(KeyError):
        m.pop(2, None)
    with pytest.raises(KeyError):
        m.remove(2)
    with pytest.raises(KeyError):
        m.at(2)
    opt = ValueMap(TypeMap(Type.INT32, TypeOptional(Type.INT32)))
    assert opt.get(1, None).is_nil()
    for f in (ValueMap(T_MAP).popitem, ValueMap(T_MAP).min, ValueMap(T_MAP).max):
        with pytest.raises(IndexError):
            f()


def test_map_encoded_flag_and_sharing():
    m = ValueMap(TypeMap(Type.INT32, T_SET), {2: [1]})
    m.at(2).add(5)
    assert m[2] == {1, 5}
    for key in m.keys(False):
        assert type(key) is kqtavik.ValueInt32
    assert type(next(m.items(False))[0]) is kqtavik.ValueInt32
    assert type(m.min(False)) is kqtavik.ValueInt32 and type(m.max(encoded=False)) is kqtavik.ValueInt32
    with pytest.raises(TypeError):
        m.at(2, False)
    with pytest.raises(TypeError):
        m.pop(2, None, False)
    # Keys handed out are copies; values are shared.
    sets = ValueMap(TypeMap(TypeSet(Type.INT32), Type.INT32), {})
    sets[ValueSet(T_SET, [1])] = 7
    key = sets.min()
    key.add(2)
    assert list(sets.min()) == [1]
    stored = ValueSet(T_SET, [9])
    m[3] = stored
    stored.add(10)
    assert m[3] == {9, 10}


def test_map_or_operators_and_reflected_operands():
    m = ValueMap(T_MAP, {1: "a", 2: "b"})
    r = {1: "x", 3: "c"} | m
    assert type(r) is ValueMap and r == {1: "a", 2: "b", 3: "c"} and m == {1: "a", 2: "b"}
    assert ({1: "x", 3: "c"} | m) == ({1: "x", 3: "c"} | dict(m.items()))
    assert (m | {1: "x"}) == (dict(m.items()) | {1: "x"})
    assert raised(lambda: 5 | m)[0] == "TavikError"
    assert raised(lambda: {"k": "v"} | m)[0] == "TavikError"
    assert raised(lambda: m | ValueMap(TypeMap(Type.INT32, Type.INT32)))[0] == "TavikError"
    before = m
    m |= {9: "z"}
    assert m is before and list(m) == [1, 2, 9]
    d = {0: "q"}
    d |= dict(m.items())
    assert d == {0: "q", 1: "a", 2: "b", 9: "z"}


class _ThroughItems(dict):
    """A dict that converts through its items list, entry by entry."""


def _converted(type_, d):
    """(text, items) of the map made from d, or what making it raises."""
    got = raised(lambda: ValueMap(type_, d))
    if got is not None:
        return got
    m = ValueMap(type_, d)
    return str(m), [(type(k), repr(k), type(v), repr(v)) for k, v in m.items()]


# Dicts of plain kinds convert natively while every entry allows it; from an
# entry on that needs the general conversion, the rest goes that way. Either
# way the map, or the refusal and the position it names, is what the entry by
# entry conversion of the same entries gives.
DICT_CASES = [
    # key type, element type, entries
    (Type.INT64, Type.STRING, [(i, "v%d" % i) for i in range(40)]),
    (Type.INT64, Type.STRING, [(i, "v%d" % i) for i in range(40, 0, -1)]),
    (Type.INT64, Type.STRING, [((i * 17) % 41 - 20, "é%d" % i) for i in range(41)]),
    (Type.INT64, Type.STRING, [(-2 ** 63, ""), (2 ** 63 - 1, "a"), (0, "x" * 100)]),
    (Type.INT64, Type.STRING, [(1, "a"), (2 ** 63, "b"), (3, "c")]),
    (Type.INT32, Type.STRING, [(2 ** 31, "a"), (1, "b"), (2, "c")]),
    (Type.INT32, Type.STRING, [(1, "a"), (2, "b"), (-2 ** 31 - 1, "c")]),
    (Type.INT32, Type.STRING, [(1, "a"), (2, 5), (3, "c")]),
    (Type.INT32, Type.STRING, [(1, "a"), (2, "b"), (3, None)]),
    (Type.INT32, Type.STRING, [(1.5, "a"), (2, "b")]),
    (Type.INT32, Type.STRING, [(1, "a"), ("2", "b"), (3, "c")]),
    (Type.INT32, Type.STRING, [(1, "a"), (2, "x\0y"), (3, "c")]),
    (Type.INT32, Type.STRING, [(1, "a"), (2, "\ud800"), (3, "c")]),
    (Type.INT32, Type.STRING, [(True, "t"), (2, "b"), (0, "z")]),
    (Type.INT32, Type.STRING, [(3, "a"), (2, kqtavik.ValueString("w")), (1, "c"), (0, 5)]),
    (Type.INT32, Type.STRING, [(3, "a"), (2, type("S", (str,), {})("s")), (1, "c")]),
    (Type.INT8, Type.INT16, [(-128, -2 ** 15), (127, 2 ** 15 - 1), (5, 2 ** 15)]),
    (Type.UINT8, Type.UINT16, [(255, 2 ** 16 - 1), (0, 0), (256, 1)]),
    (Type.UINT32, Type.UINT64, [(2 ** 32 - 1, 2 ** 64 - 1), (1, -1)]),
    (Type.UINT64, Type.BOOL, [(2 ** 64 - 1, True), (0, False), (1, 1)]),
    (Type.UINT64, Type.BOOL, [(3, True), (-1, False)]),
    (Type.BOOL, Type.INT16, [(True, 1), (False, 0)]),
    (Type.DOUBLE, Type.FLOAT, [(2 ** 53, 1.5), (2 ** 53 + 1, 2), (0.5, -3.25), (float("nan"), 1e38)]),
    (Type.DOUBLE, Type.FLOAT, [(float("nan"), 1.0), (float("nan"), 2.0), (-1.0, float("inf"))]),
    (Type.DOUBLE, Type.FLOAT, [(1.0, 1.0), (2.0, 1e39)]),
    (Type.DOUBLE, Type.STRING, [(1.0, "a"), (10 ** 400, "b")]),
    (Type.FLOAT, Type.DOUBLE, [(1e39, 1.0)]),
    (Type.FLOAT, Type.DOUBLE, [(0.1, 0.1), (3, 10 ** 400)]),
    (Type.STRING, Type.INT64, [("b", 2), ("a", 1), ("", 0), ("ü", -1)]),
    (Type.STRING, Type.INT64, [("b", 2), ("a", True), ("c", 3)]),
    (Type.STRING, Type.INT64, [("b", 2), ("a", 1), ("c", 3.0)]),
    (Type.STRING, Type.DOUBLE, [("b", 2), ("a", 1.5), ("c", False)]),
]


@pytest.mark.parametrize("key_type,element_type,entries", DICT_CASES)
def test_map_from_dicts_as_entry_by_entry(key_type, element_type, entries):
    t = TypeMap(key_type, element_type)
    d = dict(entries)
    assert _converted(t, d) == _converted(t, _ThroughItems(d))


def test_map_from_a_large_dict_in_dict_order():
    t = TypeMap(Type.INT64, Type.STRING)
    rng = random.Random(7)
    keys = [rng.randrange(-10 ** 6, 10 ** 6) for _ in range(3000)]
    for d in ({k: "v%d" % k for k in keys}, {k: "v%d" % k for k in sorted(keys)}):
        assert _converted(t, d) == _converted(t, _ThroughItems(d))
        m = ValueMap(t, d)
        assert list(m) == sorted(d) and dict(m.items()) == d
    bad = {k: "v" for k in range(1000)}
    for position in (0, 500, 999):
        d = dict(bad)
        d[position] = 2.5
        got = raised(lambda: ValueMap(t, d))
        assert got[1].endswith("while decoding 'P_Tavik_ValueMap.tp_new.map.at(%d).value.string'." % position)
        assert got == _converted(t, _ThroughItems(d))


# ---- sets ------------------------------------------------------------------------------

def test_set_done_when():
    s = ValueSet(T_SET, [3, 1, 2])
    assert list(s) == [1, 2, 3] and s[-1] == 3
    with pytest.raises(IndexError, match="^Set index out of range$"):
        s.at(-1)
    with pytest.raises(IndexError, match="^Set index out of range$"):
        s[-4]
    with pytest.raises(IndexError, match=r"Index 3 is out of range \[at\]\.$"):
        s[3]
    with pytest.raises(IndexError, match=r"container is empty \[at\]\.$"):
        ValueSet(T_SET)[0]
    assert s & {2, 3, 4} == {2, 3}
    assert s.pop_max() == 3 and list(s) == [1, 2]
    assert ValueSet(T_SET, [100]) < ValueSet(T_SET, [1, 2])
    with pytest.raises(TypeError):
        s[0:1]
    with pytest.raises(TypeError):
        s.min(False)


SET_OPERATIONS = [
    ("&", lambda a, b: a & b), ("|", lambda a, b: a | b), ("-", lambda a, b: a - b), ("^", lambda a, b: a ^ b),
]


@pytest.mark.parametrize("seed", range(4))
def test_set_reads_by_index_in_any_order_answer_as_a_sorted_list(seed):
    """Reads by index in order, backwards and at random, between random adds,
    discards and pops, against a sorted Python list."""
    rng = random.Random(seed)
    s = ValueSet(T_SET)
    model = []
    for step in range(300):
        op = rng.randrange(6)
        if op <= 1:
            for value in [rng.randrange(500) for _ in range(rng.randrange(1, 20))]:
                s.add(value)
                model = sorted(set(model) | {value})
        elif op == 2 and model:
            value = rng.choice(model) if rng.randrange(4) else 999
            s.discard(value)
            model = [v for v in model if v != value]
        elif op == 3 and model:
            assert s.pop() == model.pop(0)
        reads = {0: range(len(model)), 1: range(len(model) - 1, -1, -1)}.get(
            rng.randrange(3), [rng.randrange(len(model)) for _ in range(len(model))] if model else [])
        assert [s[i] for i in reads] == [model[i] for i in reads], f"step {step}"
        assert len(s) == len(model)
        if model:
            assert s[-1] == model[-1] and s.at(len(model) - 1) == model[-1]
        with pytest.raises(IndexError):
            s[len(model)]


@pytest.mark.parametrize("name,op", SET_OPERATIONS, ids=[o[0] for o in SET_OPERATIONS])
def test_set_operators_against_python_sets_in_both_operand_orders(name, op):
    rng = random.Random(name)
    for _ in range(40):
        a = {rng.randrange(10) for _ in range(rng.randrange(6))}
        b = {rng.randrange(10) for _ in range(rng.randrange(6))}
        s = ValueSet(T_SET, a)
        left, right = op(s, b), op(b, s)
        assert type(left) is ValueSet and type(right) is ValueSet
        assert list(left) == sorted(op(a, b)), (a, b)
        assert list(right) == sorted(op(b, a)), (b, a)
        assert list(op(s, ValueSet(T_SET, b))) == sorted(op(a, b))
        assert list(s) == sorted(a)
    s = ValueSet(T_SET, [1])
    for foreign in (5, ["x"], {"x"}):
        assert raised(lambda: op(foreign, s))[0] == "TavikError"
        assert raised(lambda: op(s, foreign))[0] == "TavikError"


def test_set_in_place_operators_and_methods_follow_python_sets():
    rng = random.Random(103)
    for _ in range(60):
        a = {rng.randrange(10) for _ in range(rng.randrange(6))}
        b = [rng.randrange(10) for _ in range(rng.randrange(6))]
        for method in ("update", "intersection_update", "difference_update", "symmetric_difference_update"):
            s, p = ValueSet(T_SET, a), set(a)
            assert getattr(s, method)(b) is None
            getattr(p, method)(b)
            assert list(s) == sorted(p), method
        for method in ("union", "intersection", "difference", "symmetric_difference"):
            s = ValueSet(T_SET, a)
            assert list(getattr(s, method)(b)) == sorted(getattr(set(a), method)(b)), method
        for method in ("isdisjoint", "issubset", "issuperset"):
            assert getattr(ValueSet(T_SET, a), method)(b) == getattr(set(a), method)(b), method
    s = ValueSet(T_SET, [1, 2])
    same = s
    s &= {2, 3}
    s |= [7]
    s -= {7}
    s ^= [5]
    assert s is same and list(s) == [2, 5]


def test_set_elements_methods_and_errors():
    s = ValueSet(T_SET)
    s.add(2)
    s.add(2)
    assert s.size() == 1 and not s.empty()
    assert s.index(2) == 0 and s.index(5) is None
    with pytest.raises(KeyError):
        s.remove(5)
    s.discard(5)
    s.extend([4, 3])
    assert list(s) == [2, 3, 4]
    assert raised(lambda: s.extend([5, "x"]))[0] == "TavikError" and list(s) == [2, 3, 4]
    assert s.min() == 2 and s.max() == 4 and s.at(1) == 3
    assert type(s.at(1, encoded=False)) is kqtavik.ValueInt32
    assert s.pop() == 2 and s.pop_max() == 4 and type(s.pop_max(encoded=False)) is kqtavik.ValueInt32
    for f in (s.pop, s.pop_max, s.min, s.max):
        with pytest.raises(IndexError):
            f()
    assert raised(lambda: 5 in ValueSet(TypeSet(Type.STRING)))[0] == "TavikError"
    assert s.issubset([1]) and ValueSet(T_SET, [1]).issubset([1, 2])
    s.add(1)
    s.clear()
    assert len(s) == 0
    # Elements handed out are copies.
    nested = ValueSet(TypeSet(T_SET), [[1]])
    first = nested[0]
    first.add(2)
    assert list(nested[0]) == [1]


# ---- tuples, optionals, variants -------------------------------------------------------

def test_tuple_done_when_and_sequence_protocol():
    t = ValueTuple(T_TUPLE, [1, "a"])
    assert t[-1] == "a" and t[0] == 1 and len(t) == 2 == t.size() and not t.empty()
    with pytest.raises(IndexError, match="^Tuple index out of range$"):
        t[-3]
    with pytest.raises(IndexError) as e:
        t[2]
    assert str(e.value).endswith("Index 2 is out of range [at].")
    r = t.replace(0, 5)
    assert r == (5, "a") and t == (1, "a") and type(r) is ValueTuple
    for f in (lambda: t.set(-1, 1), lambda: t.replace(2, 1), lambda: t.at(2), lambda: t.at(2**64 - 1)):
        with pytest.raises(IndexError, match="^Tuple index out of range$"):
            f()
    for index in (-1, 2**64):
        with pytest.raises(IndexError, match="^%d is not in the range of an index " % index):
            t.at(index)
    assert raised(lambda: t.set(0, "x"))[0] == "TavikError" and t == (1, "a")
    t.set(1, "b")
    assert list(t) == [1, "b"] == list(iter(t))
    assert type(t.at(0, encoded=False)) is kqtavik.ValueInt32
    assert "b" in t and 7 not in t
    for f in (lambda: t.__setitem__(0, 1), lambda: t.__delitem__(0), lambda: t[0:1]):
        with pytest.raises((TypeError, AttributeError)):
            f()
    default = ValueTuple(T_TUPLE)
    assert default == (0, "") and ValueTuple(T_TUPLE, None) == default
    # replace copies the containers of the result.
    tv = ValueTuple(TypeTuple([T_SET, Type.INT32]), [[1], 2])
    r = tv.replace(1, 3)
    r[0].add(9)
    assert tv[0] == {1} and r[0] == {1, 9}


def test_optional_done_when_and_box():
    o = ValueOptional(T_OPT)
    assert not o and repr(o) == "nil" and hash(o) == 0 and not hasattr(o, "hash")
    assert o.get(7) == 7 and o.is_nil() and o == None  # noqa: E711
    with pytest.raises(TavikError) as e:
        o.unwrap()
    assert str(e.value).endswith(":ContainerErrors:10:Try to unwrap empty optional<int32> [unwrap].")
    with pytest.raises(TavikError):
        o.get()
    with pytest.raises(TavikError, match="'unwrap.int32'"):
        o.get(None)
    with pytest.raises(TavikError, match="'wrap.int32'"):
        o.wrap("x")
    assert o.is_nil()
    o.wrap(0)
    assert o and o.unwrap() == 0 and o == 0 and o.get("ignored") == 0
    assert type(o.unwrap(False)) is kqtavik.ValueInt32 and type(o.get(encoded=False)) is kqtavik.ValueInt32
    o.clear()
    o.clear()
    assert o.is_nil() and ValueOptional(T_OPT, None).is_nil()
    vo = ValueOptional(TypeOptional(T_SET))
    v = ValueSet(T_SET, [1])
    vo.wrap(v)
    v.add(2)
    assert vo.unwrap() == {1, 2}


def test_variant_done_when_and_member_choice():
    kinds = [(ValueVariant(T_VAR, x).unwrap(False), cls) for x, cls in
             ((3, kqtavik.ValueInt64), (2.5, kqtavik.ValueDouble), ("x", kqtavik.ValueString))]
    for held, cls in kinds:
        assert type(held) is cls
    v = ValueVariant(TypeVariant([Type.STRING, Type.INT64]))
    assert v.unwrap() == ""
    with pytest.raises(RuntimeError, match="^the type must be a Tavik type, not NoneType$"):
        v.wrap(3, None)
    with pytest.raises(TavikError):
        v.wrap(3.5)
    assert v.unwrap() == ""
    with pytest.raises(TavikError, match="the type double is not a member of variant"):
        v.wrap(3, Type.DOUBLE)
    d = ValueVariant(TypeVariant([Type.INT64, Type.DOUBLE]))
    d.wrap(3, Type.DOUBLE)
    assert type(d.unwrap(encoded=False)) is kqtavik.ValueDouble
    d.wrap(3)
    assert type(d.unwrap(False)) is kqtavik.ValueInt64
    with pytest.raises(TavikError):
        d.wrap("s", Type.STRING)
    w = ValueVariant(TypeVariant([T_SET, Type.STRING]), [1])
    w.unwrap(encoded=False).add(2)
    assert w.unwrap() == {1, 2}
    other = ValueVariant(w.type_variant())
    other.wrap(w)
    other.unwrap().add(3)
    assert w.unwrap() == {1, 2, 3}


# ---- vecs and mats ---------------------------------------------------------------------

def test_vec_done_when_and_sequence_protocol():
    v = ValueVec(T_VEC, [1, 2, 3, 4])
    assert v.to_tuple() == (1, 2, 3, 4) and len(v) == 4 == v.size()
    assert v[-1] == 4 and list(v) == [1, 2, 3, 4] and 2 in v
    with pytest.raises(IndexError, match="^vec index out of range$"):
        v[-5]
    with pytest.raises(IndexError, match="^Vec index out of range$"):
        v.at(-1)
    with pytest.raises(IndexError, match="^Vec index out of range$"):
        v.set(-1, "not looked at")
    with pytest.raises(IndexError, match=r"Index 4 is out of range \[at\]\.$"):
        v[4]
    with pytest.raises(TypeError, match="^object doesn't support item deletion$"):
        del v[0]
    v[0] = True
    assert v[0] == 1 and type(v[0]) is int
    assert raised(lambda: v.__setitem__(0, 2.5))[0] == "TavikError"
    assert raised(lambda: v.__setitem__(0, 256))[0] == "TavikError"
    assert v.to_tuple() == (1, 2, 3, 4)
    v.set(3, 9)
    assert v == (1, 2, 3, 9) and raised(lambda: v == (1, 2))[0] == "TavikError"
    with pytest.raises(TypeError):
        v[0:2]
    f = ValueVec(TypeVec(Type.FLOAT, 2))
    assert f.to_tuple() == (0.0, 0.0) and type(f.at(0, encoded=False)) is kqtavik.ValueFloat
    assert type(f.at(0)) is float


def test_mat_done_when_and_cells():
    assert ValueMat(T_MAT).to_tuple() == ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0))
    m = ValueMat(T_MAT, [[1, 2, 3], [4, 5, 6]])
    assert len(m) == 6 == m.size() and m.columns() == 2 and m.rows() == 3
    assert m[1, 2] == 6.0 and m[0] == (1.0, 2.0, 3.0) and m.at(1, 0) == 4.0
    assert m.to_tuple()[1][2] == m[1, 2]
    with pytest.raises(IndexError, match="^Mat column out of range$"):
        m[2]
    for key in ((2, 0), (0, 3)):
        with pytest.raises(IndexError, match=r"is out of range \[at\]\.$"):
            m[key]
    with pytest.raises(ValueError, match=r"^the key must be \(column, row\)$"):
        m[0, 1, 2]
    with pytest.raises(TypeError, match=r"^the key must be \(column, row\)$"):
        m[0, 1, 2] = 1
    with pytest.raises(TypeError, match="^expected 3 elements, got 2$"):
        m[1] = (7, 8)
    assert m[1] == (4.0, 5.0, 6.0)
    with pytest.raises(IndexError):
        m[2] = (7, 8, 9)
    m[1] = (7, 8, 9)
    m[0, 0] = 2
    m.set(0, 1, 3)
    assert m == [[2, 3, 3], [7, 8, 9]]
    with pytest.raises(TypeError):
        iter(m)
    with pytest.raises(TavikError):
        m[-1]
    with pytest.raises(IndexError):
        m.at(-1, 0)
    with pytest.raises(TypeError, match="^object doesn't support item deletion$"):
        del m[0]
    assert raised(lambda: m == [[1, 2]])[0] == "TavikError"
    assert type(m.at(0, 0, encoded=False)) is kqtavik.ValueFloat


# ---- iterators -------------------------------------------------------------------------

ITERATORS = [
    ("keys", lambda m: iter(m), "size changed during iteration"),
    ("keys method", lambda m: m.keys(), "size changed during iteration"),
    ("items", lambda m: m.items(), "size changed during iteration"),
    ("values", lambda m: m.values(), "Map changed size during iteration."),
]


@pytest.mark.parametrize("name,make,message", ITERATORS, ids=[i[0] for i in ITERATORS])
def test_map_iterators_refuse_after_any_change_of_entries(name, make, message):
    for change in (lambda m: m.__setitem__(9, "z"), lambda m: m.__delitem__(1),
                   lambda m: (m.remove(2), m.set(8, "y"))):
        m = ValueMap(T_MAP, {1: "a", 2: "b", 3: "c"})
        it = make(m)
        next(it)
        change(m)
        for _ in range(2):
            with pytest.raises(RuntimeError, match="^%s$" % message.replace(".", r"\.")):
                next(it)
    m = ValueMap(T_MAP, {1: "a"})
    it = make(m)
    m[1] = "b"
    assert list(it) in ([1], [(1, "b")], ["b"])


def test_set_iterator_refuses_after_any_change():
    for change in (lambda s: s.add(9), lambda s: (s.remove(2), s.add(0)), lambda s: s.__iand__([1, 3])):
        s = ValueSet(T_SET, [1, 2, 3])
        it = iter(s)
        next(it)
        change(s)
        with pytest.raises(RuntimeError, match=r"^size changed during iteration\.$"):
            next(it)


def test_iterators_outlive_their_containers_and_end_cleanly():
    its = [iter(ValueMap(T_MAP, {2: "b", 1: "a"})), ValueMap(T_MAP, {1: "a"}).items(),
           ValueMap(T_MAP, {1: "a"}).values(False), iter(ValueSet(T_SET, [2, 1])),
           iter(ValueTuple(T_TUPLE, [1, "a"]))]
    gc.collect()
    assert [list(it) for it in its][:2] == [[1, 2], [(1, "a")]]
    assert [list(it) for it in its] == [[], [], [], [], []]
    for it in its:
        assert iter(it) is it
        with pytest.raises(StopIteration):
            next(it)
    assert [str(x) for x in ValueMap(T_MAP, {1: "a"}).values(False)] == ["'a'"]


def _failing_items():
    yield 1
    raise ValueError("the items ran out")


class _FailingIterable:
    def __iter__(self):
        raise ValueError("the items ran out")


T_SET_OR_STRING = TypeVariant([TypeSet(Type.INT32), Type.STRING])
T_SETS = TypeVariant([TypeSet(Type.INT32), TypeSet(Type.STRING)])


@pytest.mark.parametrize("convert", [
    lambda: ValueSet(TypeSet(Type.INT32), _failing_items()),
    lambda: ValueVariant(T_SET_OR_STRING, _failing_items()),
    lambda: ValueVariant(T_SET_OR_STRING, _FailingIterable()),
    lambda: ValueVariant(TypeVariant([Type.STRING, T_SET_OR_STRING.types()[0]]), _failing_items()),
    lambda: kqtavik.Value.loads(_failing_items(), T_SET_OR_STRING, kqtavik.Definitions().const()),
    lambda: kqtavik.Value.loads(_FailingIterable(), T_SET_OR_STRING, kqtavik.Definitions().const()),
    lambda: ValueVariant(TypeVariant([Type.INT8, TypeOptional(TypeSet(Type.INT32))]), _failing_items()),
    lambda: kqtavik.Value.create(TypeVariant([Type.INT8, TypeVariant([TypeSet(Type.INT32), Type.STRING])]),
                                 _failing_items()),
])
def test_an_iterables_own_error_passes_through_variants(convert):
    with pytest.raises(ValueError, match="the items ran out"):
        convert()


def test_a_generator_is_read_once_for_all_variant_members():
    # The set<int32> member refuses "a": the set<string> member still sees every item.
    assert ValueVariant(T_SETS, (x for x in ["a", "b"])).unwrap() == ValueSet(TypeSet(Type.STRING), ["a", "b"])
    assert kqtavik.Value.loads((x for x in ["a", "b"]), T_SETS, kqtavik.Definitions().const()).unwrap() == \
        ValueSet(TypeSet(Type.STRING), ["a", "b"])
    assert ValueVariant(T_SETS, iter([1, 2])).unwrap() == ValueSet(TypeSet(Type.INT32), [1, 2])
    # Members other than sets refuse an iterator as before.
    with pytest.raises(TavikError, match="got 'generator'"):
        ValueVariant(TypeVariant([kqtavik.TypeVector(Type.INT32), Type.STRING]), (x for x in [1]))


# Variants some of whose members iterate what they are given: a set, an
# optional of one, a variant holding one.
ITERATING_VARIANTS = [
    TypeVariant([TypeSet(Type.INT8), TypeOptional(TypeSet(Type.STRING))]),
    TypeVariant([TypeOptional(TypeSet(Type.STRING)), TypeSet(Type.INT8)]),
    TypeVariant([TypeSet(Type.INT8), TypeVariant([TypeSet(Type.STRING), Type.INT8])]),
    TypeVariant([TypeOptional(TypeSet(Type.INT8)), TypeVariant([Type.INT8, TypeOptional(TypeSet(Type.STRING))])]),
    TypeVariant([Type.STRING, TypeOptional(TypeVariant([TypeSet(Type.INT8), TypeSet(Type.STRING)]))]),
]


def _in_containers(variant):
    """(name, type, shape(make)): the variant as it stands and held by each
    kind of container, with where the objects that make() gives go."""
    return [
        ("itself", variant, lambda make: make()),
        ("vector", kqtavik.TypeVector(variant), lambda make: [make(), make()]),
        ("map", TypeMap(Type.STRING, variant), lambda make: {"k": make(), "l": make()}),
        ("tuple", TypeTuple([Type.INT8, variant]), lambda make: (1, make())),
        ("optional", TypeOptional(variant), lambda make: make()),
    ]


class _Counted:
    """A one-shot iterable that counts the items taken from it."""

    def __init__(self, items):
        self.items, self.taken = iter(items), 0

    def __iter__(self):
        return self

    def __next__(self):
        item = next(self.items)
        self.taken += 1
        return item


CONVERSIONS = [
    ("create", lambda t, o: kqtavik.Value.create(t, o)),
    ("loads", lambda t, o: kqtavik.Value.loads(o, t, kqtavik.Definitions().const())),
]


@pytest.mark.parametrize("variant", ITERATING_VARIANTS, ids=repr)
@pytest.mark.parametrize("how,convert", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
def test_a_one_shot_iterable_gives_every_variant_member_all_its_items(variant, how, convert):
    for where, t, shape in _in_containers(variant):
        for items in (["a", "b"], [1, 2], []):
            want = repr(convert(t, shape(lambda: list(items))))
            iterables = []

            def one_shot(values=items):
                iterables.append(_Counted(values))
                return iterables[-1]

            got = repr(convert(t, shape(one_shot)))
            assert got == want, (where, items)
            # Each iterable was read once, whole.
            assert [i.taken for i in iterables] == [len(items)] * len(iterables), (where, items)


def _nesting_registry():
    d = kqtavik.Definitions()
    m = kqtavik.NameSpace(kqtavik.ValueUUId("5d2a8c41-3e7b-4f19-a6c0-9b8e7d1f2a34"), "Nest")
    structures = []
    for name, element in (("A", Type.INT8), ("B", Type.STRING)):
        s = kqtavik.TypeStructureDescriptor(name)
        s.add_field("s", TypeSet(element))
        structures.append(d.create_structure(m, s))
    return d, m, structures


_NEST, _NEST_SPACE, (_A, _B) = _nesting_registry()
_S8, _SS = TypeSet(Type.INT8), TypeSet(Type.STRING)
_V = lambda *members: TypeVariant(list(members))
# (name, variant, object(make)): one-shot iterables that only a member's
# inner part reads, where the first member refuses their items and a later
# one takes them.
NESTED_ONE_SHOT = [
    ("structure field", _V(_A, _B), lambda make: {"s": make("a")}),
    ("vector of sets", _V(kqtavik.TypeVector(_S8), kqtavik.TypeVector(_SS)), lambda make: [make("a"), make("b")]),
    ("set of sets", _V(TypeSet(_S8), TypeSet(_SS)), lambda make: make(make("a"), make("b"))),
    ("map of sets", _V(TypeMap(Type.STRING, _S8), TypeMap(Type.STRING, _SS)), lambda make: {"k": make("a")}),
    ("optional set", _V(TypeTuple([TypeOptional(_S8)]), TypeTuple([TypeOptional(_SS)])), lambda make: (make("a"),)),
    ("tuple of sets", _V(TypeTuple([_S8, _S8]), TypeTuple([_SS, _SS])), lambda make: (make("a"), make("b"))),
    ("variant inside", _V(kqtavik.TypeVector(_V(_S8, Type.INT8)), kqtavik.TypeVector(_V(Type.INT16, _SS))),
     lambda make: [make("a")]),
    ("later member fits", _V(TypeTuple([_SS, _S8]), TypeTuple([_SS, _SS])), lambda make: (make("a"), make("b"))),
]


def _document_set(t, o):
    db = kqtavik.CommitDatabase.create_in_memory()
    d, m, _ = _nesting_registry()
    att = d.create_attachment(m, "doc", d.create_concept(m, "Thing"), t)
    db.extend_definitions(d.const())
    att = db.definitions().attachments()[0]
    mutating = kqtavik.CommitMutableState(db.initial_state()).attachment_mutating()
    key = att.create_key(kqtavik.ValueUUId("00000000-0000-4000-8000-000000000001"))
    mutating.set(att, key, o)
    return mutating.get(att, key)


def _appended(t, o):
    vector = kqtavik.ValueVector(kqtavik.TypeVector(t), [])
    vector.append(o)
    return vector


def _set_in_map(t, o):
    map_ = ValueMap(TypeMap(Type.STRING, t), {})
    map_.set("k", o)
    return map_


def _updated(t, o):
    map_ = ValueMap(TypeMap(Type.STRING, t), {})
    map_.update({"k": o})
    return map_


NESTED_ENTRY_POINTS = [
    ("create", lambda t, o: kqtavik.Value.create(t, o)),
    ("loads", lambda t, o: kqtavik.Value.loads(o, t, _NEST.const())),
    ("ValueVariant", ValueVariant),
    ("append", _appended),
    ("set", _set_in_map),
    ("update", _updated),
    ("document set", _document_set),
]


@pytest.mark.parametrize("shape,t,build", NESTED_ONE_SHOT, ids=[c[0] for c in NESTED_ONE_SHOT])
@pytest.mark.parametrize("how,convert", NESTED_ENTRY_POINTS, ids=[c[0] for c in NESTED_ENTRY_POINTS])
def test_one_shot_iterables_inside_a_variant_attempt_are_read_once_for_every_member(shape, t, build, how,
                                                                                     convert):
    want = repr(convert(t, build(lambda *items: list(items))))
    assert "'a'" in want
    iterables = []

    def one_shot(*items):
        iterables.append((_Counted(items), len(items)))
        return iterables[-1][0]

    assert repr(convert(t, build(one_shot))) == want
    # Each was read once, whole, whichever member read it first.
    assert [i.taken for i, _ in iterables] == [n for _, n in iterables]


def test_a_one_shot_iterable_yields_its_items_once_on_the_road_taken():
    # The same generator twice in one object: the member that takes it reads
    # its items once, as Python would, whatever the failed member read.
    t = TypeVariant([TypeTuple([_S8, _S8]), TypeTuple([_SS, _SS])])
    g = (x for x in ["a"])
    assert repr(ValueVariant(t, (g, g))) == repr(ValueVariant(t, (["a"], [])))
    g = (x for x in [1])
    assert repr(ValueVariant(t, (g, g))) == repr(ValueVariant(t, ([1], [])))


def test_a_one_shot_iterable_reaches_the_variant_wrappers_too():
    t = ITERATING_VARIANTS[0]
    assert ValueVariant(t, (x for x in ["a", "b"])) == ValueVariant(t, ["a", "b"])
    assert repr(ValueVariant(t, (x for x in ["a", "b"]))) == "Optional({'a', 'b'})"
    vector = kqtavik.ValueVector(kqtavik.TypeVector(t), [(x for x in "ab"), iter([1])])
    assert repr(vector) == repr(kqtavik.ValueVector(kqtavik.TypeVector(t), [["a", "b"], [1]]))
    # A variant none of whose members iterates leaves the iterable untouched.
    untouched = _Counted([1, 2])
    with pytest.raises(TavikError, match="got '_Counted'"):
        ValueVariant(TypeVariant([kqtavik.TypeVector(Type.INT32), Type.STRING]), untouched)
    assert untouched.taken == 0

