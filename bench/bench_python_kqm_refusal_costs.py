"""What refusing a KQM model or source costs, against what accepting one of the
same size costs, from Python.

1. to_kqm of a model read from JSON with n attachments, each with a concept
   and a structure of its own, and one structure whose field names an
   enumeration through a reference of domain "structure" (the odd model,
   refused), against to_kqm of the same model without the odd reference
   (the regular model, written), at 4,000 and 16,000 attachments: the time
   of the refusal over the time of the rendering (goal within a few times),
   and the growth of both from the small size to the large one.
2. The parse report of a tuple of n variant<int32, int32>, one duplicate
   member each, against its source: the report's size over the source's
   (goal at most a small multiple), and the parse time against the parse of
   the same source with variant<int32, string> (no report).

Best of the trials, interleaved.
"""
import json
import os
import sys
import time

import kqtavik

TRIALS = int(os.environ.get("BENCH_TRIALS", "3"))
HEAD = "namespace N {11111111-1111-4111-8111-111111111111} {"


def model(n, odd):
    lines = [HEAD, "enum E { X, Y };", "struct U { E e; };"]
    lines += ["concept C%d;" % i for i in range(n)] + ["struct S%d { int32 f; };" % i for i in range(n)]
    lines += ["attachment<C%d, S%d> a%d;" % (i, i, i) for i in range(n)] + ["};"]
    builder = kqtavik.KQMBuilder()
    builder.append("m.kqm", "\n".join(lines))
    report, parsed, _ = builder.parse()
    assert not report.has_error(), report.errors()[:3]
    document = json.loads(parsed.json_encode())
    if odd:
        odd_field = [s for s in document["structures"] if s["name"] == "U"][0]["fields"][0]
        odd_field["type"]["domain"] = "structure"
    return kqtavik.KQMDefinitions.json_decode(json.dumps(document))


def render(m):
    start = time.perf_counter()
    try:
        m.to_kqm()
        what = "written"
    except kqtavik.TavikError:
        what = "refused"
    return time.perf_counter() - start, what


def duplicates_source(n, second):
    return "%s\n  struct S { tuple<%s> x; };\n};\n" % (HEAD, ", ".join(["variant<int32, %s>" % second] * n))


def parse_report(text):
    builder = kqtavik.KQMBuilder()
    builder.append("dup.kqm", text)
    start = time.perf_counter()
    report, _, _ = builder.parse()
    elapsed = time.perf_counter() - start
    return elapsed, sum(len(repr(e)) for e in report.errors()), len(report.errors())


def main():
    sizes = (4_000, 16_000)
    models = {(n, odd): model(n, odd) for n in sizes for odd in (False, True)}
    best = {key: float("inf") for key in models}
    whats = {}
    for _ in range(TRIALS):
        for key, m in models.items():
            elapsed, whats[key] = render(m)
            best[key] = min(best[key], elapsed)
    print("to_kqm of the odd model (refused) against the regular model (written), best of %d" % TRIALS)
    print("%7s %12s %12s %7s" % ("size", "regular ms", "odd ms", "ratio"))
    for n in sizes:
        assert whats[(n, False)] == "written" and whats[(n, True)] == "refused"
        print("%7d %12.1f %12.1f %7.2f (goal within a few times)"
              % (n, best[(n, False)] * 1e3, best[(n, True)] * 1e3, best[(n, True)] / best[(n, False)]))
    small, large = sizes
    print("growth from %d to %d: regular %.2f, odd %.2f (a linear one: 4)"
          % (small, large, best[(large, False)] / best[(small, False)], best[(large, True)] / best[(small, True)]))

    print("parse report of a tuple of duplicate-member variants against its source, best of %d" % TRIALS)
    print("%7s %11s %11s %8s %7s %12s %12s %7s"
          % ("size", "source KB", "report KB", "entries", "ratio", "report ms", "clean ms", "ratio"))
    for n in (2_000, 8_000):
        text, clean = duplicates_source(n, "int32"), duplicates_source(n, "string")
        reported, parsed = float("inf"), float("inf")
        for _ in range(TRIALS):
            elapsed, size, entries = parse_report(text)
            reported = min(reported, elapsed)
            parsed = min(parsed, parse_report(clean)[0])
        print("%7d %11.1f %11.1f %8d %7.2f %12.1f %12.1f %7.2f (goal: sizes at most a small multiple)"
              % (n, len(text) / 1024, size / 1024, entries, size / len(text), reported * 1e3, parsed * 1e3,
                 reported / parsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
