"""Python's dict into a map<int64, string> and back, against Python's own copy
of the same dict in the same run.

Into the map: kqtavik.ValueMap(type, d) against dict(d). Back: dict(m.items())
against dict(d). A ratio of 1 would mean as fast as Python copying its own
dict; the trials are interleaved so that both sides see the same load, and
each is timed in process time, which a busy machine disturbs less than
wall-clock time.

The floor line is Python alone building the same dict of new objects, all in
the interpreter's own C code: dict(zip(range(n), map(bytes.decode, texts)))
from the texts' UTF-8 bytes. dict(m.items()) makes as many new ints and strs,
so dict(d) / floor bounds its ratio: most of that time is the interpreter's
allocator taking memory for the new objects, and giving it back with them.
"""
import sys
import time

import kqtavik

SIZE = 100_000
TRIALS = 15


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def main():
    d = {i: "value %d" % i for i in range(SIZE)}
    type_map = kqtavik.TypeMap(kqtavik.Type.INT64, kqtavik.Type.STRING)
    m = kqtavik.ValueMap(type_map, d)
    if dict(m.items()) != d:
        print("bench_python_map: the map does not give the dict back", file=sys.stderr)
        return 1
    texts = [value.encode() for value in d.values()]
    if dict(zip(range(SIZE), map(bytes.decode, texts))) != d:
        print("bench_python_map: the floor does not give the dict", file=sys.stderr)
        return 1
    into = back = copy = floor = float("inf")
    for _ in range(TRIALS):
        into = min(into, timed(lambda: kqtavik.ValueMap(type_map, d)))
        back = min(back, timed(lambda: dict(m.items())))
        copy = min(copy, timed(lambda: dict(d)))
        floor = min(floor, timed(lambda: dict(zip(range(SIZE), map(bytes.decode, texts)))))
    print(f"dict of {SIZE} int -> str and map<int64, string>, best of {TRIALS}")
    print(f"{'direction':<24} {'tavik ms':>9} {'dict(d) ms':>11} {'ratio':>7}")
    print(f"{'ValueMap(t, d)':<24} {into * 1e3:>9.2f} {copy * 1e3:>11.2f} {copy / into:>7.3f}")
    print(f"{'dict(m.items())':<24} {back * 1e3:>9.2f} {copy * 1e3:>11.2f} {copy / back:>7.3f}")
    print(f"{'floor, Python alone':<24} {floor * 1e3:>9.2f} {copy * 1e3:>11.2f} {copy / floor:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
