"""A map<string, vector<double>> of 1,000 keys of 100 doubles serialised with
Value.encode and brought back as plain Python objects with
Value.dumps(Value.decode(...)), against pickle.dumps and pickle.loads of the
same dict in the same run. The read-back is timed twice: decoding into generic
vectors (one value object per double), and with pack_sized=True, where each
vector keeps its doubles' bytes and the projection reads them in bulk.

A ratio of 1 means as fast as pickle; the goal is at least 0.5 each way. The
trials are interleaved so that both sides see the same load, and each is timed
in process time, which a busy machine disturbs less than wall-clock time.
"""
import pickle
import random
import sys
import time

import kqtavik
from kqtavik import Type, Value

KEYS = 1_000
DOUBLES = 100
TRIALS = 15


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def main():
    rng = random.Random(48)
    d = {"key %d" % i: [rng.random() for _ in range(DOUBLES)] for i in range(KEYS)}
    type_map = kqtavik.TypeMap(Type.STRING, kqtavik.TypeVector(Type.DOUBLE))
    value = Value.create(type_map, d)
    defs = kqtavik.Definitions().const()
    blob = Value.encode(value)
    pickled = pickle.dumps(d, protocol=pickle.HIGHEST_PROTOCOL)
    packed = Value.decode(blob, type_map, defs, pack_sized=True)
    if (Value.dumps(Value.decode(blob, type_map, defs)) != d or Value.dumps(packed) != d
            or pickle.loads(pickled) != d):
        print("bench_python_value: the dict does not come back", file=sys.stderr)
        return 1
    encode = decode = decode_packed = dumps = loads = float("inf")
    for _ in range(TRIALS):
        encode = min(encode, timed(lambda: Value.encode(value)))
        dumps = min(dumps, timed(lambda: pickle.dumps(d, protocol=pickle.HIGHEST_PROTOCOL)))
        decode = min(decode, timed(lambda: Value.dumps(Value.decode(blob, type_map, defs))))
        decode_packed = min(decode_packed,
                            timed(lambda: Value.dumps(Value.decode(blob, type_map, defs, pack_sized=True))))
        loads = min(loads, timed(lambda: pickle.loads(pickled)))
    print(f"map<string, vector<double>> of {KEYS} keys of {DOUBLES} doubles, best of {TRIALS}")
    print(f"{'direction':<34} {'tavik ms':>9} {'pickle ms':>10} {'ratio':>7}")
    print(f"{'Value.encode / pickle.dumps':<34} {encode * 1e3:>9.2f} {dumps * 1e3:>10.2f} {dumps / encode:>7.3f}")
    print(f"{'dumps(decode(...)) / pickle.loads':<34} {decode * 1e3:>9.2f} {loads * 1e3:>10.2f} "
          f"{loads / decode:>7.3f}")
    print(f"{'the same, pack_sized=True':<34} {decode_packed * 1e3:>9.2f} {loads * 1e3:>10.2f} "
          f"{loads / decode_packed:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
