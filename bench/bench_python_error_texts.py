"""Costs that once grew far faster than their input, from Python.

1. Refusing a nested list against variant<vector<V>, set<V>> nested d levels
   deep: the type's text doubles with each level, so an error that named it
   whole took time doubling with depth. Printed: the refusal time at depth 22
   and its ratio to depth 11 (goal: near 1; doubling per level would be 2048),
   and, as the reference measured in the same run, the time to build the whole
   text at depth 11 (repr of the type).
2. Parsing a schema whose field is variant<int32, int32, ...> of n members:
   each duplicate's report entry once held the whole variant's text, so time
   and memory grew with n squared. Each size runs in a fresh process, so that
   its peak memory is its own. Printed: time and peak RSS at n and 4n, and
   their ratios (goal: near 4 for time, memory well under 4x; n squared would
   be 16).
"""
import os
import resource
import subprocess
import sys
import time

import kqtavik as k

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))
N = 4000


def shared_variants(depth):
    t = k.Type.INT8
    for _ in range(depth):
        t = k.TypeVariant([k.TypeVector(t), k.TypeSet(t)])
    return t


def nested_list(depth):
    o = "x"
    for _ in range(depth):
        o = [o]
    return o


def refusal(depth):
    t, o = shared_variants(depth), nested_list(depth)
    best = None
    for _ in range(TRIALS):
        start = time.perf_counter()
        try:
            k.Value.create(t, o)
        except k.TavikError:
            pass
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def whole_text(depth):
    t = shared_variants(depth)
    best = None
    for _ in range(TRIALS):
        start = time.perf_counter()
        repr(t)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def parse_once(n):
    src = ("namespace N {11111111-1111-4111-8111-111111111111} {\n struct S { variant<%s> x; };\n};"
           % ", ".join(["int32"] * n))
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    for _ in range(TRIALS):
        b = k.KQMBuilder()
        b.append("a.kqm", src)
        start = time.perf_counter()
        report, _, _ = b.parse()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        assert report.has_error()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%f %d %d %d" % (best, before, peak, len(src)))


def parse_in_child(n):
    out = subprocess.run([sys.executable, __file__, "--parse", str(n)], check=True, capture_output=True,
                         text=True, env=dict(os.environ)).stdout.split()
    return float(out[0]), int(out[1]), int(out[2]), int(out[3])


def main():
    t11, t22, whole11 = refusal(11), refusal(22), whole_text(11)
    print("refusal of nested variants: depth 22 %.3f ms, depth 11 %.3f ms, ratio %.2f (doubling would be 2048);"
          " whole type text at depth 11 %.3f ms" % (t22 * 1e3, t11 * 1e3, t22 / t11, whole11 * 1e3))
    small, large = parse_in_child(N), parse_in_child(4 * N)
    for n, (t, before, peak, size) in ((N, small), (4 * N, large)):
        print("duplicate members n=%d (%d KB of source): parse %.1f ms, peak RSS %d MB (%d MB at start)"
              % (n, size // 1024, t * 1e3, peak // 1024, before // 1024))
    print("  4n over n: time %.2f, peak RSS growth %.2f (quadratic would be 16)"
          % (large[0] / small[0], max(large[2] - large[1], 1) / max(small[2] - small[1], 1)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--parse":
        parse_once(int(sys.argv[2]))
        sys.exit(0)
    sys.exit(main())
