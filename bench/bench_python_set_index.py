"""Reading a set by index from Python as it grows, against a vector in the
same run.

For n and 10n int32 elements: s[i] for every i of a ValueSet, against v[i]
for every i of a ValueVector holding the same numbers (whose cost per element
does not grow). Each element read is dropped: a list of them all would
measure the growth of that list in the caches along with the reads. Printed:
the time at n and at 10n, their ratio (the growth: 10 when the cost per
element stays the same), and the vector's growth beside it. Goal: at most 12 for 10 times the elements. The trials are interleaved,
best of TRIALS in process time.
"""
import collections
import sys
import time

import kqtavik as k

SIZES = (40_000, 400_000)
TRIALS = 5


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def main():
    sets = {n: k.ValueSet(k.TypeSet(k.Type.INT32), range(n)) for n in SIZES}
    vectors = {n: k.ValueVector(k.TypeVector(k.Type.INT32), range(n)) for n in SIZES}
    for n in SIZES:
        if [sets[n][i] for i in (0, n // 2, n - 1, -1)] != [0, n // 2, n - 1, n - 1]:
            print("bench_python_set_index: the set does not read back", file=sys.stderr)
            return 1

    def reads(c, n):
        return lambda: collections.deque((c[i] for i in range(n)), maxlen=0)

    best = [[float("inf")] * 2 for _ in SIZES]
    for _ in range(TRIALS):
        for s, n in enumerate(SIZES):
            best[s][0] = min(best[s][0], timed(reads(sets[n], n)))
            best[s][1] = min(best[s][1], timed(reads(vectors[n], n)))
    (ss, vs), (sl, vl) = best
    small, large = SIZES
    print(f"ValueSet of int32 read by index against ValueVector, {small} and {large} elements, best of {TRIALS}")
    print(f"growth = time at {large} / time at {small} (goal: at most 12)")
    print(f"{'operation':<18} {'set ms':>10} {'at 10n':>10} {'growth':>7}   {'vector ms':>10} {'at 10n':>10} "
          f"{'growth':>7}   {'set/vector':>10}")
    print(f"{'s[i] for every i':<18} {ss * 1e3:>10.2f} {sl * 1e3:>10.2f} {sl / ss:>7.2f}   {vs * 1e3:>10.2f} "
          f"{vl * 1e3:>10.2f} {vl / vs:>7.2f}   {sl / vl:>10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
