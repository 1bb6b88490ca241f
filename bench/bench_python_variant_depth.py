"""Refusing a Python value against variants nested deep, from Python.

Level d is a variant of a structure S_d and an optional S_d, S_d holding one
field of level d - 1; level 0 is int8. The object is a dict nested as deep
whose innermost value is a str, which no level accepts: every member of every
level is tried. Each member of a level reaches the same structure, so a
decoder that tries it once per member doubles its time with each level.
Reference, in the same run: the same object refused by the same nesting with
one member per level (variant<optional<S_d>, int8>), which tries each
structure once. Printed: the time at depth 18 (goal: under 10 ms), the ratio
to the reference, and the ratio of depth 18 to depth 9 (polynomial: a ratio
of 2^9 = 512 means doubling per level). A last line shows a nesting whose
type text itself doubles with each level (variant<optional<V>, vector<V>>):
there the refusal's message, which names the type, sets the floor. The same
figures follow for the plain-projection reader (Value.loads).
"""
import os
import sys
import time
import uuid

import kqtavik as k
from kqtavik import Type, TypeOptional, TypeVariant, TypeVector, Value

DEPTH = 18
TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))


def nesting(depth, twice):
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "BenchVariants")
    t = Type.INT8
    for level in range(1, depth + 1):
        s = k.TypeStructureDescriptor("S%d" % level)
        s.add_field("a", t)
        structure = d.create_structure(m, s)
        t = TypeVariant([structure, TypeOptional(structure)] if twice else [TypeOptional(structure), Type.INT8])
    nesting.definitions = d.const()
    return t


def obj(depth):
    o = "x"
    for _ in range(depth):
        o = {"a": o}
    return o


def typed(type_, o):
    k.ValueVariant(type_, o)


def projected(type_, o):
    Value.loads(o, type_, nesting.definitions)


def refusal(type_, o, read=typed):
    best, text = None, None
    for _ in range(TRIALS):
        start = time.perf_counter()
        try:
            read(type_, o)
        except k.TavikError as error:
            text = str(error)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    assert text is not None and "expected" in text, text
    return best, text


def main():
    for name, read in (("variant", typed), ("loads", projected)):
        times = {}
        for depth in (9, DEPTH):
            t, text = refusal(nesting(depth, True), obj(depth), read)
            r, _ = refusal(nesting(depth, False), obj(depth), read)
            times[depth] = (t, r)
        t, r = times[DEPTH]
        print("%s refusal at depth %d: %.3f ms (goal under 10 ms); reference %.3f ms; ratio %.2f"
              % (name, DEPTH, t * 1e3, r * 1e3, t / r))
        print("  depth %d over depth 9: %.1f (reference %.1f; doubling per level would be 512)"
              % (DEPTH, t / times[9][0], r / times[9][1]))
        deep = Type.INT8
        for _ in range(DEPTH):
            deep = TypeVariant([TypeOptional(deep), TypeVector(deep)])
        best, _ = refusal(deep, "x", read)
        start = time.perf_counter()
        text = repr(deep)
        floor = time.perf_counter() - start
        print("  variant<optional<V>, vector<V>> at depth %d: %.1f ms; its type text (%d bytes) alone %.1f ms"
              % (DEPTH, best * 1e3, len(text), floor * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
