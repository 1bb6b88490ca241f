"""A one-shot iterable against variants nested deep, from Python.

Level d is variant<optional<V(d-1)>, optional<optional<V(d-1)>>>, level 0
vector<int8>: every level's two members share the level below, so a walk
that visits each member of each level again for every path doubles with each
level. The object is a generator of one item, which the vector at the bottom
refuses (a vector takes sequences only): every member of every level is
tried. Printed, side by side in one run: the time at depth 40 against depth
20 (goal: within a few times, where doubling per level would be 2^20); as
the reference, the int 1 refused at the same depths, which no member
iterates (goal: the generator within a few times of it at each depth); and a
list of the same item, which the first member takes at once.
"""
import os
import sys
import time

import kqtavik as k

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))


def nested(depth):
    t = k.TypeVector(k.Type.INT8)
    for _ in range(depth):
        t = k.TypeVariant([k.TypeOptional(t), k.TypeOptional(k.TypeOptional(t))])
    return t


def best(type_, make):
    took = None
    for _ in range(TRIALS):
        start = time.perf_counter()
        try:
            k.Value.create(type_, make())
        except k.TavikError:
            pass
        elapsed = time.perf_counter() - start
        took = elapsed if took is None else min(took, elapsed)
    return took


def main():
    generator = lambda: (x for x in [1])
    listed = lambda: [1]
    number = lambda: 1
    times = {}
    for depth in (20, 40):
        t = nested(depth)
        times[depth] = (best(t, generator), best(t, number), best(t, listed))
    (g20, n20, l20), (g40, n40, l40) = times[20], times[40]
    print("generator at depth 40: %.3f ms; at depth 20: %.3f ms; ratio %.2f (goal: a few times)"
          % (g40 * 1e3, g20 * 1e3, g40 / g20))
    print("  reference, the int refused: %.3f ms at depth 40, %.3f ms at depth 20; generator over int %.2f and %.2f"
          % (n40 * 1e3, n20 * 1e3, g40 / n40, g20 / n20))
    print("  a list of the same item, taken by the first member: %.3f ms at depth 40, %.3f ms at depth 20"
          % (l40 * 1e3, l20 * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
