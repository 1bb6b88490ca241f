"""Position arrays from Python as they grow, against a vector in the same run.

For n and 10n elements of int32: n appends to a new ValueXArray, 1,000
len() calls, and a read of every element by integer subscript, each against
the same on a ValueVector (whose cost per element does not grow). The reads
drop each element read: a list of them all would measure the growth of that
list in the caches along with the reads. Printed:
the time at n and at 10n, their ratio (the growth: 10 when the cost per
element stays the same), and the vector's growth beside it. Goals: appends
and indexed reads grow at most 12 times for 10 times the elements; len()
does not grow. The trials are interleaved, best of TRIALS in process time.
"""
import collections
import sys
import time

import kqtavik as k

SIZES = (40_000, 400_000)
LENS = 1_000
TRIALS = 5


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def appended(make, n):
    def run():
        a = make()
        for i in range(n):
            a.append(i)
        return a
    return run


def main():
    xarray_type = k.TypeXArray(k.Type.INT32)
    vector_type = k.TypeVector(k.Type.INT32)
    arrays = {n: appended(lambda: k.ValueXArray(xarray_type), n)() for n in SIZES}
    vectors = {n: k.ValueVector(vector_type, range(n)) for n in SIZES}
    for n in SIZES:
        if len(arrays[n]) != n or [arrays[n][i] for i in (0, n // 2, n - 1)] != [0, n // 2, n - 1]:
            print("bench_python_xarray: the array does not read back", file=sys.stderr)
            return 1

    def lens(c):
        return lambda: [len(c) for _ in range(LENS)]

    def reads(c, n):
        return lambda: collections.deque((c[i] for i in range(n)), maxlen=0)

    rows = {
        "append": [(appended(lambda: k.ValueXArray(xarray_type), n), appended(lambda: k.ValueVector(vector_type), n))
                   for n in SIZES],
        f"len() x {LENS}": [(lens(arrays[n]), lens(vectors[n])) for n in SIZES],
        "a[i] for every i": [(reads(arrays[n], n), reads(vectors[n], n)) for n in SIZES],
    }
    best = {name: [[float("inf")] * 2 for _ in SIZES] for name in rows}
    for _ in range(TRIALS):
        for name, runs in rows.items():
            for s, (system, reference) in enumerate(runs):
                best[name][s][0] = min(best[name][s][0], timed(system))
                best[name][s][1] = min(best[name][s][1], timed(reference))

    small, large = SIZES
    print(f"ValueXArray of int32 against ValueVector, {small} and {large} elements, best of {TRIALS}")
    print(f"growth = time at {large} / time at {small} (goal: at most 12; len(): about 1)")
    print(f"{'operation':<18} {'xarray ms':>10} {'at 10n':>10} {'growth':>7}   {'vector ms':>10} {'at 10n':>10} "
          f"{'growth':>7}   {'xarray/vector':>13}")
    for name, ((xs, vs), (xl, vl)) in best.items():
        print(f"{name:<18} {xs * 1e3:>10.2f} {xl * 1e3:>10.2f} {xl / xs:>7.2f}   {vs * 1e3:>10.2f} "
              f"{vl * 1e3:>10.2f} {vl / vs:>7.2f}   {xl / vl:>13.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
