"""Document trees of large containers, a set against a vector of the same
numbers in the same run.

DocumentNode.create_documents of one document that is a set<int32> of n
elements, against the same of a vector<int32> of the same n numbers; n and
10n. Printed: the times, the set over the vector (goal: at most 3), and the
growth of each from n to 10n (goal: at most 12 for the set). The trials are
interleaved, best of TRIALS in process time.
"""
import gc
import sys
import time
import uuid

import kqtavik as k

SIZES = (40_000, 400_000)
TRIALS = 3


def timed(f):
    gc.collect()
    start = time.process_time()
    f()
    return time.process_time() - start


def main():
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Bench")
    item = d.create_concept(m, "Item")
    as_set = d.create_attachment(m, "numbers_set", item, k.TypeSet(k.Type.INT32))
    as_vector = d.create_attachment(m, "numbers_vector", item, k.TypeVector(k.Type.INT32))
    ms = k.CommitMutableState(k.CommitState(d.const()))
    am, getting = ms.attachment_mutating(), ms.attachment_getting()
    keys = {}
    for n in SIZES:
        set_key, vector_key = as_set.create_key(), as_vector.create_key()
        am.set(as_set, set_key, list(range(n)))
        am.set(as_vector, vector_key, list(range(n)))
        keys[n] = (set_key, vector_key)
    for n, (set_key, vector_key) in keys.items():
        (s,), (v,) = (k.DocumentNode.create_documents(key, getting) for key in (set_key, vector_key))
        if len(s.children()) != n or len(v.children()) != n or s.children()[-1].value() != n - 1:
            print("bench_python_document_tree: the trees are not whole", file=sys.stderr)
            return 1
        del s, v

    best = {n: [float("inf")] * 2 for n in SIZES}
    for _ in range(TRIALS):
        for n, (set_key, vector_key) in keys.items():
            best[n][0] = min(best[n][0], timed(lambda: k.DocumentNode.create_documents(set_key, getting)))
            best[n][1] = min(best[n][1], timed(lambda: k.DocumentNode.create_documents(vector_key, getting)))
    small, large = SIZES
    print(f"create_documents of a set<int32> against a vector<int32>, best of {TRIALS}")
    print(f"{'elements':>9} {'set ms':>9} {'vector ms':>10} {'set/vector':>11}")
    for n in SIZES:
        s, v = best[n]
        print(f"{n:>9} {s * 1e3:>9.1f} {v * 1e3:>10.1f} {s / v:>11.2f}")
    print(f"growth from {small} to {large}: set {best[large][0] / best[small][0]:.2f}, "
          f"vector {best[large][1] / best[small][1]:.2f} (goal: set/vector at most 3, growth at most 12)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
