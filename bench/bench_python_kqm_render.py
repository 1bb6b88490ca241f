"""Rendering KQM models of many shapes as KQM text, from Python.

Reference, in the same run: parsing the model's own source
(KQMBuilder.parse). For each shape, at a small and a large size: parse and
render times, render time over parse time (goal at most 2), and the growth
of both from the small size to the large one (render growth within that of
the parse, a linear one: 4 for four times the size, 10 for ten).

Shapes (n is the size):
- attachments: n attachments, each with a concept and a structure of its own;
- chain: n structures, each holding a field of the one before, and one
  attachment per structure, so that every region reaches the chain below it;
- concepts: n concepts in a tree of parents, an attachment keyed by each;
- structures: n structures, each using two earlier ones, an attachment each;
- clubs: n clubs of two concepts each, an attachment keyed by each club;
- enumerations: n enumerations, each used by a structure of its own, and an
  attachment per structure;
- pools: n/4 function pools of four functions, each function using a
  structure and an enumeration of its own;
- mixture: all of these at once over ten namespaces that use each other.

Best of the trials, interleaved. (Far longer chains end the process when the
registry that the parse builds is torn down: its types release each other
nested, one level per structure.)
"""
import os
import sys
import time

import kqtavik

TRIALS = int(os.environ.get("BENCH_TRIALS", "3"))


def uuid(i):
    return "{00000000-0000-4000-8000-%012d}" % (i + 1)


def block(name, i, lines):
    return ["namespace %s %s {" % (name, uuid(i))] + ["  " + line for line in lines] + ["};"]


def attachments(n):
    lines = ["concept C%d;" % i for i in range(n)] + ["struct S%d { int32 f; };" % i for i in range(n)]
    lines += ["attachment<C%d, S%d> a%d;" % (i, i, i) for i in range(n)]
    return block("Big", 0, lines)


def chain(n):
    lines = ["concept Item;"]
    for i in range(n):
        field = " S%d below;" % (i - 1) if i else ""
        lines.append("struct S%d { int32 a;%s };" % (i, field))
        lines.append("attachment<Item, S%d> A%d;" % (i, i))
    return block("Bench", 0, lines)


def concepts(n):
    lines = ["struct Doc { int32 a; };", "concept C0;"]
    lines += ["concept C%d is a C%d;" % (i, (i - 1) // 2) for i in range(1, n)]
    lines += ["attachment<C%d, Doc> a%d;" % (i, i) for i in range(n)]
    return block("Tree", 0, lines)


def structures(n):
    lines = ["concept Item;", "struct S0 { int32 a; };"]
    lines += ["struct S%d { S%d a; vector<S%d> b; };" % (i, i // 2, i - 1) for i in range(1, n)]
    lines += ["attachment<Item, S%d> a%d;" % (i, i) for i in range(n)]
    return block("Net", 0, lines)


def clubs(n):
    lines = ["struct Doc { int32 a; };"] + ["concept C%d;" % i for i in range(n)]
    for i in range(n):
        lines += ["club U%d;" % i, "membership U%d C%d;" % (i, i), "membership U%d C%d;" % (i, (i + 1) % n)]
    lines += ["attachment<U%d, Doc> a%d;" % (i, i) for i in range(n)]
    return block("Clubs", 0, lines)


def enumerations(n):
    lines = ["concept Item;"] + ["enum E%d { x%d, y%d };" % (i, i, i) for i in range(n)]
    lines += ["struct S%d { E%d e; };" % (i, i) for i in range(n)]
    lines += ["attachment<Item, S%d> a%d;" % (i, i) for i in range(n)]
    return block("Enums", 0, lines)


def pools(n):
    lines = ["enum E%d { x%d, y%d };" % (i, i, i) for i in range(n)]
    lines += ["struct S%d { int32 a; };" % i for i in range(n)]
    out = block("Types", 0, lines)
    for p in range(n // 4):
        functions = ["S%d f%d(E%d e);" % (i, i, i) for i in range(4 * p, 4 * p + 4)]
        out += ["function_pool P%d %s {" % (p, uuid(1000 + p))] + ["  " + f for f in functions] + ["};"]
    return out


def mixture(n):
    spaces = 10
    out = []
    per = max(1, n // spaces)
    for s in range(spaces):
        other = "N%d::" % (s - 1) if s else ""
        lines = ["concept C0;"] + ["concept C%d is a C%d;" % (i, (i - 1) // 2) for i in range(1, per)]
        lines += ["enum E%d { x, y };" % i for i in range(per)]
        lines += ["club U%d;" % i for i in range(per)] + ["membership U%d C%d;" % (i, i) for i in range(per)]
        lines += ["struct S%d { E%d e; %s b; };" % (i, i, "%sS%d" % (other, i) if s else "int32")
                  for i in range(per)]
        lines += ["attachment<%s, S%d> a%d;" % ("C%d" % i if i % 2 else "U%d" % i, i, i) for i in range(per)]
        out += block("N%d" % s, s, lines)
    for p in range(per // 4):
        functions = ["N0::S%d f%d(N1::E%d e);" % (i, i, i) for i in range(4 * p, 4 * p + 4)]
        out += ["function_pool P%d %s {" % (p, uuid(100000 + p))] + ["  " + f for f in functions] + ["};"]
    return out


SHAPES = [
    ("attachments", attachments, (1_500, 6_000)),
    ("chain", chain, (4_000, 40_000)),
    ("concepts", concepts, (1_500, 6_000)),
    ("structures", structures, (1_500, 6_000)),
    ("clubs", clubs, (1_500, 6_000)),
    ("enumerations", enumerations, (1_500, 6_000)),
    ("pools", pools, (1_500, 6_000)),
    ("mixture", mixture, (1_500, 6_000)),
]


def parse(text):
    builder = kqtavik.KQMBuilder()
    builder.append("bench.kqm", text)
    report, model, _ = builder.parse()
    if report.has_error():
        raise SystemExit("bench_python_kqm_render: the model does not parse: %s" % report.errors()[:3])
    return model


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def main():
    cases = [(shape, n, "\n".join(make(n)) + "\n") for shape, make, sizes in SHAPES for n in sizes]
    models = [parse(text) for _, _, text in cases]
    best = [[float("inf"), float("inf")] for _ in cases]
    for _ in range(TRIALS):
        for i, (_, _, text) in enumerate(cases):
            parsed, _ = timed(lambda: parse(text))
            rendered, out = timed(lambda: models[i].to_kqm())
            best[i][0] = min(best[i][0], parsed)
            best[i][1] = min(best[i][1], rendered)
            assert out.count("attachment<") == len(models[i].attachments())
    print("KQM text of models of many shapes, best of %d" % TRIALS)
    print("%-13s %7s %10s %10s %7s" % ("shape", "size", "parse ms", "render ms", "ratio"))
    for i, (shape, n, _) in enumerate(cases):
        print("%-13s %7d %10.1f %10.1f %7.2f (goal at most 2)"
              % (shape, n, best[i][0] * 1e3, best[i][1] * 1e3, best[i][1] / best[i][0]))
    print("growth from the small size to the large one (render within the parse's)")
    for i in range(0, len(cases), 2):
        shape, small, _ = cases[i]
        large = cases[i + 1][1]
        print("%-13s %6d -> %6d: render %.2f, parse %.2f"
              % (shape, small, large, best[i + 1][1] / best[i][1], best[i + 1][0] / best[i][0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
