"""KQMDefinitions.json_decode of the JSON form of a model of 500 structures,
against json.loads of the same text in the same run.

The ratio is json.loads time over json_decode time: 1 would mean the model is
read as fast as Python parses the bare JSON. The trials are interleaved so that
both sides see the same load, and each is timed in process time.
"""
import json
import sys
import time

import kqtavik

STRUCTURES = 500
TRIALS = 15


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def schema():
    body = []
    for i in range(STRUCTURES):
        body.append(
            f"  struct S{i} {{ int32 a = {i}; string b = \"s{i}\"; vector<double> c; "
            f"map<string, vec<float, 3>> d; optional<uuid> e; }};"
        )
    return "namespace Bench {00000000-0000-4000-8000-000000000001} {\n" + "\n".join(body) + "\n};\n"


def main():
    builder = kqtavik.KQMBuilder()
    builder.append("bench.kqm", schema())
    report, model, _ = builder.parse()
    if report.has_error():
        print("bench_python_kqm_json: the schema does not parse", file=sys.stderr)
        return 1
    text = model.json_encode()
    if json.loads(kqtavik.KQMDefinitions.json_decode(text).json_encode()) != json.loads(text):
        print("bench_python_kqm_json: the model does not round-trip", file=sys.stderr)
        return 1
    decode = loads = float("inf")
    for _ in range(TRIALS):
        decode = min(decode, timed(lambda: kqtavik.KQMDefinitions.json_decode(text)))
        loads = min(loads, timed(lambda: json.loads(text)))
    print(f"JSON form of a model of {STRUCTURES} structures ({len(text)} bytes), best of {TRIALS}")
    print(f"{'reader':<28} {'tavik ms':>9} {'json.loads ms':>14} {'ratio':>7}")
    print(f"{'KQMDefinitions.json_decode':<28} {decode * 1e3:>9.2f} {loads * 1e3:>14.2f} {loads / decode:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
