"""Refusing a type whose written forms unfold, from Python.

Level d is variant<vector<T>, tuple<T, string>> of level d - 1; level 0 is
int32. Each level adds three type objects and doubles every written form
(binary, digest, JSON, BSON, and the forms hashed into the runtime ids of a
structure and an attachment), so depth 30 and depth 100 are both far past
the bound, and a writer that wrote, hashed or walked the unfolded form would
not end. Each road is timed on a type built fresh for the trial (nothing
known about it yet), best of BENCH_TRIALS. Printed per road: the refusal at
depth 30 and at depth 100, their ratio (goal: within a few times; the type
objects alone grow 100 / 30 = 3.3 times), and the same refusal again on the
type already asked (the size is kept per type object). Reference, in the
same run: building the type itself, whose cost grows with its objects.
"""
import os
import sys
import time
import uuid

import kqtavik as k
from kqtavik import Type, TypeTuple, TypeVariant, TypeVector, Value

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))
DEPTHS = (30, 100)
SPACE = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "BenchForms")


def shared(depth):
    t = Type.INT32
    for _ in range(depth):
        t = TypeVariant([TypeVector(t), TypeTuple([t, Type.STRING])])
    return t


def holder():
    desc = k.TypeStructureDescriptor("H")
    desc.add_field("a", Type.ANY)
    return Value.create(k.Definitions().create_structure(SPACE, desc))


def held(t):
    h = holder()
    h.set("a", k.ValueAny(Value.create(t)))
    return h


def structure(t):
    desc = k.TypeStructureDescriptor("S")
    desc.add_field("f", t)
    k.Definitions().create_structure(SPACE, desc)


def attachment(t):
    d = k.Definitions()
    d.create_attachment(SPACE, "a", d.create_concept(SPACE, "C"), t)


def box(t):
    return k.ValueAny(Value.create(t))


# Each road: what it is given, made from the type outside the timing, and
# what it does with it.
ROADS = [
    ("Type.encode", lambda t: t, Type.encode),
    ("Value.encode of an any", box, Value.encode),
    ("Value.hexdigest of an any", box, Value.hexdigest),
    ("Value.json_encode of an any", box, Value.json_encode),
    ("Value.bson_encode of an any", held, Value.bson_encode),
    ("create_structure", lambda t: t, structure),
    ("create_attachment", lambda t: t, attachment),
]


def refusal(depth, given, run):
    """Best time of a cold refusal and of a warm one (the same type again)."""
    cold = warm = None
    for _ in range(TRIALS):
        argument = given(shared(depth))
        for attempt in range(2):
            start = time.perf_counter()
            try:
                run(argument)
                raise AssertionError("written")
            except k.TavikError as error:
                elapsed = time.perf_counter() - start
                assert ":TypeErrors:56:" in str(error), str(error)
            if attempt == 0:
                cold = elapsed if cold is None else min(cold, elapsed)
            else:
                warm = elapsed if warm is None else min(warm, elapsed)
    return cold, warm


def building(depth):
    best = None
    for _ in range(TRIALS):
        start = time.perf_counter()
        shared(depth)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    low, high = DEPTHS
    b_low, b_high = building(low), building(high)
    print("reference: building the type, depth %d %.3f ms, depth %d %.3f ms, ratio %.2f"
          % (low, b_low * 1e3, high, b_high * 1e3, b_high / b_low))
    print("%-28s %12s %12s %8s %14s" % ("refused", "depth %d" % low, "depth %d" % high, "ratio", "again (warm)"))
    worst = 0.0
    for name, given, run in ROADS:
        (c_low, _), (c_high, w_high) = refusal(low, given, run), refusal(high, given, run)
        worst = max(worst, c_high / c_low)
        print("%-28s %9.3f ms %9.3f ms %8.2f %11.3f ms" % (name, c_low * 1e3, c_high * 1e3, c_high / c_low,
                                                          w_high * 1e3))
    print("largest ratio depth %d / depth %d: %.2f (goal: within a few times)" % (high, low, worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
