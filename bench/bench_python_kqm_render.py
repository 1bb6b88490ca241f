"""Rendering a KQM model with long dependency chains as KQM text, from Python.

The model: N structures, each holding a field of the one before, and one
attachment per structure, so that every attachment's region reaches the whole
chain below it. Reference, in the same run: parsing the model's own source
(KQMBuilder.parse). Printed: render time over parse time (goal at most 2) at
4,000 and 40,000 types, and render time at 40,000 over 4,000 (goal at most
12, for ten times the types). Best of the trials, interleaved. (Far longer
chains end the process when the registry that the parse builds is torn
down: its types release each other nested, one level per structure.)
"""
import os
import sys
import time

import kqtavik

SIZES = (4_000, 40_000)
TRIALS = int(os.environ.get("BENCH_TRIALS", "3"))


def source(n):
    lines = ["namespace Bench {00000000-0000-4000-8000-000000000001} {", "  concept Item;"]
    for i in range(n):
        field = " S%d below;" % (i - 1) if i else ""
        lines.append("  struct S%d { int32 a;%s };" % (i, field))
        lines.append("  attachment<Item, S%d> A%d;" % (i, i))
    lines.append("};")
    return "\n".join(lines) + "\n"


def parse(text):
    builder = kqtavik.KQMBuilder()
    builder.append("chain.kqm", text)
    report, model, _ = builder.parse()
    if report.has_error():
        raise SystemExit("bench_python_kqm_render: the model does not parse")
    return model


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def main():
    texts = {n: source(n) for n in SIZES}
    models = {n: parse(texts[n]) for n in SIZES}
    best = {n: [float("inf"), float("inf")] for n in SIZES}
    for _ in range(TRIALS):
        for n in SIZES:
            parsed, _ = timed(lambda: parse(texts[n]))
            rendered, out = timed(lambda: models[n].to_kqm())
            best[n][0] = min(best[n][0], parsed)
            best[n][1] = min(best[n][1], rendered)
            assert out.count("attachment<") == n
    print("KQM text of a chain with one attachment per type, best of %d" % TRIALS)
    print("%8s %10s %10s %7s" % ("types", "parse ms", "render ms", "ratio"))
    for n in SIZES:
        print("%8d %10.1f %10.1f %7.2f (goal at most 2)" % (n, best[n][0] * 1e3, best[n][1] * 1e3,
                                                          best[n][1] / best[n][0]))
    small, large = SIZES
    print("render %d over %d: %.2f (goal at most 12); parse %.2f"
          % (large, small, best[large][1] / best[small][1], best[large][0] / best[small][0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
