"""What a call pays for the defaults it makes, side by side with a reference in the same run.

1. resize(10**8) of a packed vector<double> against array('d', bytes(8 * 10**8)) (goal: within 3x).
2. json_decode of 20,000 records {"i0": 5} leaving out pts, whose stored default holds 1,000 points, against the
   same records with pts given as [] (goal: faster: a field left out refers to its stored default).
3. A registry of 32 MB (stored defaults of vec<double, 2^20>) written into a file through a stream against its
   encode into a blob (goal: within 1.2x: its encoding goes into the stream in pieces as it is made).
4. Value.create of a structure with 10 stored defaults against one of the same fields without (goal: within 1.5x).

Best of BENCH_TRIALS (default 5) each; the ratio is the measured case over its reference.
Usage: PYTHONPATH=build/python python3 bench/bench_python_defaults_asked.py
"""
import array
import os
import tempfile
import time

import kqtavik as k

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))
NS = k.NameSpace(k.ValueUUId("5b2e9c14-7a3d-4f68-b0e1-93c7d5a2f846"), "BenchAsked")


def best(call, calls=1, trials=TRIALS):
    fastest = float("inf")
    for _ in range(trials):
        start = time.perf_counter()
        for _ in range(calls):
            call()
        fastest = min(fastest, (time.perf_counter() - start) / calls)
    return fastest


def show(name, measured, reference, goal):
    ratio = measured / reference
    print("%-58s %10.3f ms  reference %10.3f ms  ratio %5.2f  (goal %s)" % (
        name, measured * 1e3, reference * 1e3, ratio, goal), flush=True)


def resize():
    def grow():
        v = k.ValueVector(k.TypeVector(k.Type.DOUBLE), [], pack_sized=True)
        v.resize(10**8)
        del v

    show("resize(10**8), packed vector<double>", best(grow, trials=3),
         best(lambda: array.array("d", bytes(8 * 10**8)), trials=3), "within 3x")


def records():
    r = k.Definitions()
    p = k.TypeStructureDescriptor("Point")
    p.add_field("x", k.Type.DOUBLE)
    p.add_field("y", k.Type.DOUBLE)
    point = r.create_structure(NS, p)
    s = k.TypeStructureDescriptor("Stored")
    s.add_field("i0", k.Type.INT32)
    s.add_field("pts", k.Value.create(k.TypeVector(point), [{"x": 1.0, "y": 2.0}] * 1000))
    stored = r.create_structure(NS, s)
    defs, t = r.const(), k.TypeVector(stored)
    left_out = "[" + ",".join(['{"i0": 5}'] * 20000) + "]"
    given = "[" + ",".join(['{"i0": 5, "pts": []}'] * 20000) + "]"
    show("json_decode of 20,000 records, pts left out / given", best(lambda: k.Value.json_decode(left_out, t, defs)),
         best(lambda: k.Value.json_decode(given, t, defs)), "faster")


def registry():
    r = k.Definitions()
    s = k.TypeStructureDescriptor("Samples")
    for i in range(4):
        vec = k.ValueVec(k.TypeVec(k.Type.DOUBLE, 1 << 20))
        vec[0] = float(i)
        s.add_field("v%d" % i, vec)
    r.create_structure(NS, s)
    reg = r.const()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "registry.bin")

        def into_file():
            sink = k.StreamWriterFile(path)
            reg.write(k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
            sink.close()

        into_file()
        size = os.path.getsize(path)
        show("a registry of %d MB written into a file / encode" % (size >> 20), best(into_file),
             best(lambda: reg.encode()), "within 1.2x")


def create():
    r = k.Definitions()
    stored, plain = k.TypeStructureDescriptor("TenStored"), k.TypeStructureDescriptor("TenPlain")
    for i in range(10):
        stored.add_field("f%d" % i, k.Value.create(k.TypeVector(k.Type.INT32), [i] * 10))
        plain.add_field("f%d" % i, k.TypeVector(k.Type.INT32))
    a, b = r.create_structure(NS, stored), r.create_structure(NS, plain)
    show("Value.create, 10 stored defaults / none", best(lambda: k.Value.create(a), 20000),
         best(lambda: k.Value.create(b), 20000), "within 1.5x")


for case in (resize, records, registry, create):
    case()
