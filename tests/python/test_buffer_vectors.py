"""A vector made from a buffer keeps the buffer's numbers, and answers every
use from them exactly as the vector the list of the same numbers makes:
element reads, membership, index, count, hash, equality and order (NaN rules
included), copies, texts, encodings, digests and commits; changed right
after it is made, on every road, it still answers as that vector does; and
no use makes the element values."""
import array
import json
import math
import os
import subprocess
import sys
import uuid

import pytest

import kqtavik as k

T = k.Type
NAN = float("nan")
CODECS = {"binary": k.Codec.STREAM_BINARY, "token": k.Codec.STREAM_TOKEN_BINARY, "raw": k.Codec.STREAM_RAW}

# Kinds as (element type, array code, numbers): the float kinds hold a NaN,
# both zeros and repeats; the integer kinds their extremes and repeats.
KINDS = {
    "d": (T.DOUBLE, [1.5, -0.0, 0.0, NAN, 2.0, 1.5, -7.25e300, NAN]),
    "f": (T.FLOAT, [1.5, -0.0, 0.0, NAN, 2.0, 1.5, -7.25e30, NAN]),
    "b": (T.INT8, [-128, 127, 0, -1, 5, 5]),
    "B": (T.UINT8, [0, 255, 7, 7, 1]),
    "h": (T.INT16, [-32768, 32767, 3, 3]),
    "H": (T.UINT16, [0, 65535, 9, 9]),
    "i": (T.INT32, [-2**31, 2**31 - 1, 4, 4]),
    "I": (T.UINT32, [0, 2**32 - 1, 4, 4]),
    "q": (T.INT64, [-2**63, 2**63 - 1, -1, -1]),
    "Q": (T.UINT64, [0, 2**64 - 1, 2**63, 2**63]),
}


def digest(value):
    return k.Value.hexdigest(value)


def text(x):
    """A number or list of them as text, so that a NaN compares equal to a NaN."""
    if isinstance(x, list):
        return [text(y) for y in x]
    return repr(x)


def attempt(f):
    try:
        return f()
    except (ValueError, IndexError, k.TavikError) as e:
        return type(e).__name__


def made(code, source, pack=False):
    """The vector of type vector<kind> made from source (an array of the numbers, or their list)."""
    return k.ValueVector(k.TypeVector(KINDS[code][0]), source, pack_sized=pack)


def pair(code, pack=False):
    """The vector from array(code) and the one from the list of the same numbers."""
    numbers = list(array.array(code, KINDS[code][1]))
    return made(code, array.array(code, numbers), pack), made(code, list(numbers), pack)


def _committed(v):
    """The digest of v set into a CommitMutableState, committed and read back."""
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId("0c4f6a5e-7d43-4c2b-9a1e-3b2f4d5c6e71"), "P")
    d.create_attachment(ns, "v", d.create_concept(ns, "Thing"), v.type())
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    key = att.create_key()
    state = k.CommitMutableState(db.initial_state())
    state.attachment_mutating().set(att, key, v)
    commit = db.commit_mutations("c", state)
    return digest(db.state(commit).attachment_getting().get(att, key).unwrap(False))


# Each use as (name, use(v, twin, numbers)): twin is a second vector made the
# same way from the same numbers (its elements other objects than v's).
USES = [
    ("v[0]", lambda v, w, n: text(v[0])),
    ("v[-1]", lambda v, w, n: text(v[-1])),
    ("every v[i]", lambda v, w, n: [text(v[i]) for i in range(len(v))]),
    ("v[len]", lambda v, w, n: attempt(lambda: v[len(v)])),
    ("a slice (no vector takes one)", lambda v, w, n: refused_slice(v)),
    ("at, front, back", lambda v, w, n: text([v.at(1), v.front(), v.back()])),
    ("iteration", lambda v, w, n: text(list(v))),
    ("len, size, empty, capacity", lambda v, w, n: (len(v), v.size(), v.empty(), v.capacity())),
    ("in", lambda v, w, n: [x in v for x in probes(v, n)]),
    ("contains", lambda v, w, n: [v.contains(x) for x in probes(v, n)]),
    ("index", lambda v, w, n: [attempt(lambda x=x: v.index(x)) for x in probes(v, n)]),
    ("count", lambda v, w, n: [v.count(x) for x in probes(v, n)]),
    ("an element taken: equal to itself, found, counted",
     lambda v, w, n: [(v.at(i, encoded=False) == v.at(i, encoded=False), v.at(i, encoded=False) in v,
                       v.count(v.at(i, encoded=False)), v.index(v.at(i, encoded=False))) for i in range(len(v))]),
    ("an element taken, in its twin", lambda v, w, n: [v.at(i, encoded=False) in w for i in range(len(v))]),
    ("hash", lambda v, w, n: (hash(v), v.hash())),
    ("v == v", lambda v, w, n: (v == v, v != v)),
    ("v == twin", lambda v, w, n: (v == w, v != w)),
    ("v == copy", lambda v, w, n: (v == v.copy(), v.copy() == v)),
    ("v == list", lambda v, w, n: v == n),
    ("v == buffer", lambda v, w, n: v == array.array(v_code(v), n)),
    ("order against twin", lambda v, w, n: (v < w, v <= w, v > w, v >= w)),
    ("order against a longer and a shorter",
     lambda v, w, n: (v < n + [n[0]], v > n[:-1], (v + [n[0]]) > v)),
    ("order against each other number",
     lambda v, w, n: [(v < m, v > m, v == m) for m in [n[:i] + [x] + n[i + 1:] for i in range(len(n))
                                                        for x in (n[0], n[-1])]]),
    ("copy", lambda v, w, n: (text(list(v.copy())), digest(v.copy()), v.copy().is_pack_sized())),
    ("ValueVector(type, v)", lambda v, w, n: (k.ValueVector(v.type(), v) == v, digest(k.ValueVector(v.type(), v)))),
    ("v + list", lambda v, w, n: (text(list(v + n)), (v + []) == v, digest(v + n))),
    ("texts", lambda v, w, n: (repr(v), v.description())),
    ("encodings", lambda v, w, n: {c: bytes(k.Value.encode(v, stream_codec_instancing=s)) for c, s in CODECS.items()}),
    ("digest", lambda v, w, n: digest(v)),
    ("dumps and json", lambda v, w, n: (text(k.Value.dumps(v)), attempt(lambda: k.Value.json_encode(v)))),
    ("set into a state and committed", lambda v, w, n: _committed(v)),
]


def refused_slice(v):
    try:
        v[1:3]
    except TypeError as e:
        return str(e)
    return "taken"


def probes(v, numbers):
    """The numbers, and others absent from them (a NaN of another object for the float kinds)."""
    return numbers + ([NAN, 99.0, 3.0] if v_code(v) in "df" else [99, 3])


def v_code(v):
    return next(c for c, (t, _) in KINDS.items() if repr(t) == repr(v.type().element_type()))


@pytest.mark.parametrize("pack", [False, True], ids=["plain", "packed"])
@pytest.mark.parametrize("code", sorted(KINDS))
def test_every_use_of_a_buffer_vector_answers_as_the_vector_of_its_list(code, pack):
    numbers = list(array.array(code, KINDS[code][1]))
    for name, use in USES:
        v, w = made(code, array.array(code, numbers), pack), made(code, array.array(code, numbers), pack)
        lv, lw = made(code, list(numbers), pack), made(code, list(numbers), pack)
        assert v.is_pack_sized() == pack
        assert use(v, w, numbers) == use(lv, lw, numbers), name


def test_a_buffer_vector_answers_from_memoryviews_and_bytes_alike():
    numbers = KINDS["d"][1]
    a = array.array("d", numbers)
    reference = made("d", list(numbers))
    for source in (memoryview(a), memoryview(a.tobytes()).cast("d")):
        v = made("d", source)
        assert digest(v) == digest(reference) and hash(v) == hash(reference)
        assert (v == v.copy()) and not (v == reference) and text(list(v)) == text(numbers)


# Each change as (name, change(v, numbers)), applied right after the vector is
# made; numbers are the ones it was made of.
CHANGES = [
    ("set item", lambda v, n: v.__setitem__(1, n[0])),
    ("set item to a NaN", lambda v, n: v.__setitem__(0, n[3])),
    ("set", lambda v, n: v.set(2, n[1])),
    ("append", lambda v, n: v.append(n[1])),
    ("append a NaN", lambda v, n: v.append(n[3])),
    ("insert in front", lambda v, n: v.insert(0, n[1])),
    ("insert in the middle", lambda v, n: v.insert(2, n[3])),
    ("insert at the end", lambda v, n: v.insert(len(v), n[0])),
    ("del v[0]", lambda v, n: v.__delitem__(0)),
    ("del v[-1]", lambda v, n: v.__delitem__(-1)),
    ("pop", lambda v, n: v.pop()),
    ("pop(0)", lambda v, n: v.pop(0)),
    ("remove", lambda v, n: v.remove(n[2])),
    ("clear", lambda v, n: v.clear()),
    ("resize larger", lambda v, n: v.resize(len(v) + 3)),
    ("resize smaller", lambda v, n: v.resize(2)),
    ("resize to 0 and back", lambda v, n: (v.resize(0), v.resize(4))),
    ("exchange", lambda v, n: v.exchange(0, 3)),
    ("exchange both ways", lambda v, n: (v.exchange(3, 1), v.exchange(1, 3), v.exchange(0, len(v) - 1))),
    ("extend with a list", lambda v, n: v.extend(n[:3])),
    ("extend with itself", lambda v, n: v.extend(v)),
    ("+= a buffer", lambda v, n: v.__iadd__(array.array(v_code(v), n))),
    ("+= a vector of its list", lambda v, n: v.__iadd__(made(v_code(v), list(n)))),
    ("reserve and shrink", lambda v, n: (v.reserve(100), v.shrink_to_fit())),
    ("a path", lambda v, n: k.Path.from_index(1).const().set(v, n[0])),
    ("a path to a NaN", lambda v, n: k.Path.from_index(2).const().set(v, n[3])),
    ("every change in turn", lambda v, n: [dict(CHANGES)[name](v, n) for name in CHAIN]),
]


# The changes that leave the vector long enough for the next, in turn.
CHAIN = [name for name, _ in CHANGES[:-1] if name not in ("clear", "resize smaller", "resize to 0 and back")]


def _after(v, held, snapshot):
    """What a changed vector says, beside elements held and a copy taken before the change."""
    return {"numbers": text(list(v)), "digest": digest(v), "token": bytes(k.Value.encode(
        v, stream_codec_instancing=k.Codec.STREAM_TOKEN_BINARY)), "hash": hash(v), "len": len(v),
        "v == copy": v == v.copy(), "v == snapshot": v == snapshot, "v < snapshot": v < snapshot,
        "held": text([x.encoded() for x in held]), "held in v": [x in v for x in held],
        "held counted": [v.count(x) for x in held], "held found": [attempt(lambda x=x: v.index(x)) for x in held],
        "every element taken equals itself": [v.at(i, encoded=False) == v.at(i, encoded=False)
                                              for i in range(len(v))],
        "texts": repr(v)}


@pytest.mark.parametrize("change", [c[0] for c in CHANGES])
@pytest.mark.parametrize("code", ["d", "f", "i", "Q"])
def test_a_buffer_vector_changed_right_after_it_is_made_answers_as_the_vector_of_its_list(code, change):
    numbers = list(array.array(code, KINDS[code][1]))
    apply = dict(CHANGES)[change]
    answers = []
    for source in (array.array(code, numbers), list(numbers)):
        v = made(code, source)
        # Element values a caller took, and a copy, before the change.
        held = [v.at(i, encoded=False) for i in range(len(v))]
        snapshot = v.copy()
        apply(v, numbers)
        answers.append(_after(v, held, snapshot))
        assert text([x.encoded() for x in held]) == text(numbers)
    assert answers[0] == answers[1]


@pytest.mark.parametrize("code", ["d", "f", "i"])
def test_a_buffer_vector_changed_through_opcodes_commits_as_the_vector_of_its_list(code):
    numbers = list(array.array(code, KINDS[code][1]))
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "P")
    d.create_attachment(ns, "v", d.create_concept(ns, "Thing"), k.TypeVector(KINDS[code][0]))
    results = []
    for source in (array.array(code, numbers), list(numbers)):
        db = k.CommitDatabase.create_in_memory()
        db.extend_definitions(d.const())
        (att,) = db.definitions().attachments()
        key = att.create_key()
        state = k.CommitMutableState(db.initial_state())
        mutating = state.attachment_mutating()
        mutating.set(att, key, made(code, source))
        mutating.update(att, key, k.Path.from_index(1).const(), numbers[0])
        mutating.update(att, key, k.Path.from_index(2).const(), numbers[3])
        first = db.commit_mutations("set and updated", state)
        state = k.CommitMutableState(db.state(first))
        changed = made(code, array.array(code, numbers[::-1]) if isinstance(source, array.array) else numbers[::-1])
        changed.append(numbers[1])
        state.attachment_mutating().diff(att, key, changed, recursive=True)
        second = db.commit_mutations("diffed", state)
        results.append([digest(db.state(c).attachment_getting().get(att, key).unwrap(False))
                        for c in (first, second)])
    assert results[0] == results[1]
    assert results[0][1] == digest(made(code, numbers[::-1] + [numbers[1]]))


def test_elements_taken_by_a_caller_keep_their_numbers_when_the_vector_changes():
    numbers = KINDS["d"][1]
    for source in (array.array("d", numbers), list(numbers)):
        v = made("d", source)
        taken = [v.at(i, encoded=False) for i in range(len(v))]
        v[0] = 9.0
        v.insert(0, 8.0)
        v.pop()
        v.resize(1)
        assert text([x.encoded() for x in taken]) == text(numbers)
        assert [x in v for x in taken] == [False] * len(numbers)


def test_a_packed_vector_from_a_buffer_answers_as_the_packed_vector_of_its_list():
    for code in ("d", "f", "i", "B"):
        v, lv = pair(code, pack=True)
        assert v.is_pack_sized() and lv.is_pack_sized()
        assert digest(v) == digest(lv) and hash(v) == hash(lv) and _committed(v) == _committed(lv)
        for x in KINDS[code][1]:
            assert (x in v, v.count(x), attempt(lambda: v.index(x))) == (x in lv, lv.count(x),
                                                                        attempt(lambda: lv.index(x)))


# The uses of a vector of 2 * 10^6 doubles, in a fresh interpreter, each with
# the peak resident memory it adds: the vector from a buffer makes no element
# values (they would take well over 60 MB), and a copy takes its bytes.
MEMORY_PROBE = r'''
import array, gc, json, sys
import kqtavik as k
def status(key):
    with open("/proc/self/status") as f:
        return int(next(l for l in f if l.startswith(key)).split()[1]) // 1024
n = 2000000
t = k.TypeVector(k.Type.DOUBLE)
v = k.ValueVector(t, array.array("d", range(n)))
w = k.ValueVector(t, array.array("d", range(n)))
d = k.Definitions()
ns = k.NameSpace(k.ValueUUId("0c4f6a5e-7d43-4c2b-9a1e-3b2f4d5c6e71"), "P")
d.create_attachment(ns, "v", d.create_concept(ns, "Thing"), t)
db = k.CommitDatabase.create_in_memory()
db.extend_definitions(d.const())
(att,) = db.definitions().attachments()
def commit():
    state = k.CommitMutableState(db.initial_state())
    state.attachment_mutating().set(att, att.create_key(), v)
    return db.commit_mutations("c", state)
uses = {"v[0]": lambda: v[0], "in": lambda: 1.5 in v, "index": lambda: v.index(float(n - 1)),
        "count": lambda: v.count(1.0), "hash": lambda: hash(v), "==": lambda: v == w, "<": lambda: v < w,
        "iterate": lambda: sum(v), "encode": lambda: len(k.Value.encode(v)), "digest": lambda: k.Value.hexdigest(v),
        "copy": v.copy, "set and commit": commit}
added = {}
for name, use in uses.items():
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    base = status("VmRSS")
    result = use()
    added[name] = status("VmHWM") - base
    del result
print(json.dumps(added))
'''


@pytest.mark.skipif(not os.path.exists("/proc/self/clear_refs"), reason="needs /proc/self/clear_refs")
def test_no_use_of_a_buffer_vector_makes_its_element_values():
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE], capture_output=True, text=True, timeout=120,
                         env=os.environ)
    assert out.returncode == 0, out.stderr
    added = json.loads(out.stdout)
    bytes_mb = 2000000 * 8 / 2**20
    # A copy and the encoding hold the bytes; a commit the state's copy, its
    # encoding and the stored row (in memory), as a packed vector's does.
    bounds = {"copy": bytes_mb + 4, "encode": bytes_mb + 4, "set and commit": 3 * bytes_mb + 8}
    for name, mb in added.items():
        assert mb <= bounds.get(name, 4), (name, mb)
