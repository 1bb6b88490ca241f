"""Decoding a structure whose document leaves out a field with a stored default.

Stored holds an int32 i0 and a vector<Point> pts whose stored default holds
1,000 points; Plain is the same structure without the stored default. The
document {"i0": 5} names i0 only, so pts takes its default, which nobody reads
here: a decoder that copies the 1,000 points at once pays for them on every
call. Reference, in the same run: the same document decoded as Plain. Printed
per road (JSON text, BSON, a Python mapping): the best time of each and the
ratio (goal: within 2x). A last line reads the field after the decode, which
makes the copy: there the stored default sets the cost.
"""
import os
import struct
import time

import kqtavik as k

TRIALS = int(os.environ.get("BENCH_TRIALS", "9"))
CALLS = 200

ns = k.NameSpace(k.ValueUUId("7d1c3a52-4f0e-4b8a-9d61-2e5b8c0a9f14"), "BenchDefaults")
R = k.Definitions()
p = k.TypeStructureDescriptor("Point")
p.add_field("x", k.Type.DOUBLE)
p.add_field("y", k.Type.DOUBLE)
POINT = R.create_structure(ns, p)
st = k.TypeStructureDescriptor("Stored")
st.add_field("i0", k.Type.INT32)
st.add_field("pts", k.Value.create(k.TypeVector(POINT), [{"x": 1.0, "y": 2.0}] * 1000))
STORED = R.create_structure(ns, st)
plain = k.TypeStructureDescriptor("Plain")
plain.add_field("i0", k.Type.INT32)
plain.add_field("pts", k.TypeVector(POINT))
PLAIN = R.create_structure(ns, plain)
DEFS = R.const()
TEXT = '{"i0": 5}'
# The same document in BSON: one int32 element i0.
BSON = k.ValueBlob(struct.pack("<i", 13) + b"\x10i0\x00" + struct.pack("<i", 5) + b"\x00")


def best(call):
    fastest = float("inf")
    for _ in range(TRIALS):
        start = time.perf_counter()
        for _ in range(CALLS):
            call()
        fastest = min(fastest, (time.perf_counter() - start) / CALLS)
    return fastest


ROADS = [
    ("json_decode", lambda t: lambda: k.Value.json_decode(TEXT, t, DEFS)),
    ("bson_decode", lambda t: lambda: k.Value.bson_decode(BSON, t, DEFS)),
    ("Python mapping", lambda t: lambda: k.ValueStructure(t, {"i0": 5})),
    ("json_decode, then pts read", lambda t: lambda: k.Value.json_decode(TEXT, t, DEFS).at("pts")),
]

print("decoding {\"i0\": 5}: a structure whose pts has a stored default of 1,000 points, against one without")
for name, road in ROADS:
    stored, without = best(road(STORED)), best(road(PLAIN))
    print("  %-28s %8.2f us stored, %8.2f us without: %5.2fx" % (name, stored * 1e6, without * 1e6,
                                                                 stored / without))
