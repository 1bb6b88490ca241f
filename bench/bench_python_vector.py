"""Bulk numbers between Python and the system, against array.array in the
same run.

Into a vector: kqtavik.ValueVector(vector<double>, lst) against
array.array("d", lst); back: list(v) against list(arr), for a generic and a
packed vector. Summing through a blob: sum(memoryview(BlobArray.from_blob(...)))
against sum(memoryview(array.array("d", ...))). A ratio is the reference's
time over the system's (1 means as fast as the reference); the trials are
interleaved so that both sides see the same load, and each is timed in
process time, which a busy machine disturbs less than wall-clock time.
"""
import array
import random
import sys
import time

import kqtavik

SIZE = 1_000_000
TRIALS = 9


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def best(trials):
    """The best time of each function, the functions run in turn TRIALS times."""
    times = [float("inf")] * len(trials)
    for _ in range(TRIALS):
        for i, f in enumerate(trials):
            times[i] = min(times[i], timed(f))
    return times


def main():
    rng = random.Random(45)
    lst = [rng.uniform(-1e6, 1e6) for _ in range(SIZE)]
    type_vector = kqtavik.TypeVector(kqtavik.Type.DOUBLE)
    arr = array.array("d", lst)
    generic = kqtavik.ValueVector(type_vector, lst)
    packed = kqtavik.ValueVector(type_vector, lst, pack_sized=True)
    blob = kqtavik.ValueBlob(arr.tobytes())
    blob_array = kqtavik.BlobArray.from_blob(kqtavik.BlobLayout("double", 1), blob)
    if list(generic) != lst or list(packed) != lst or sum(memoryview(blob_array)) != sum(memoryview(arr)):
        print("bench_python_vector: the system does not give the numbers back", file=sys.stderr)
        return 1

    into_generic, into_packed, into_array = best([
        lambda: kqtavik.ValueVector(type_vector, lst),
        lambda: kqtavik.ValueVector(type_vector, lst, pack_sized=True),
        lambda: array.array("d", lst),
    ])
    back_generic, back_packed, back_array = best([lambda: list(generic), lambda: list(packed), lambda: list(arr)])
    sum_blob, sum_array = best([
        lambda: sum(memoryview(kqtavik.BlobArray.from_blob(kqtavik.BlobLayout("double", 1), blob))),
        lambda: sum(memoryview(arr)),
    ])

    print(f"{SIZE} doubles, best of {TRIALS}; ratio = reference / system (goal: 0.3 each way, 0.8 for the sum)")
    print(f"{'operation':<44} {'system ms':>10} {'reference ms':>13} {'ratio':>7}")
    rows = [
        ("ValueVector(t, lst)  vs array('d', lst)", into_generic, into_array),
        ("ValueVector(t, lst, pack_sized=True)", into_packed, into_array),
        ("list(v)              vs list(arr)", back_generic, back_array),
        ("list(v) packed       vs list(arr)", back_packed, back_array),
        ("sum(memoryview(BlobArray.from_blob(...)))", sum_blob, sum_array),
    ]
    for name, system, reference in rows:
        print(f"{name:<44} {system * 1e3:>10.2f} {reference * 1e3:>13.2f} {reference / system:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
