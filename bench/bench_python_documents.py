"""Recording documents on a mutable state and reading them back, against
pickle in the same run.

Recording: 10,000 `set`s of a three-field structure document (given as a
dict) through `attachment_mutating()`, against `pickle.dumps` of the same
10,000 dicts. Reading: `enumerate` of the attachment through
`attachment_getting()` (native values where the document's kind has one,
the structure wrapper otherwise), against `pickle.loads` of the pickled
dicts. A ratio of 1 would mean as fast as pickle; the trials are interleaved
so that both sides see the same load, and each is timed in process time.
"""
import pickle
import sys
import time

import kqtavik as k
from bench_rows import model

SIZE = 10_000
TRIALS = 9


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def main():
    definitions, att = model()
    keys = [att.create_key() for _ in range(SIZE)]
    docs = [{"name": "item %d" % i, "count": i, "weight": i * 0.5} for i in range(SIZE)]
    state = k.CommitState(definitions)

    def record():
        ms = k.CommitMutableState(state)
        am = ms.attachment_mutating()
        for key, doc in zip(keys, docs):
            am.set(att, key, doc)
        return ms

    ms = record()
    getting = ms.attachment_getting()
    pickled = [pickle.dumps(doc) for doc in docs]
    listed = getting.enumerate(att)
    if len(listed) != SIZE or listed[0][1] != att.create_structure(docs[keys.index(listed[0][0])]):
        print("bench_python_documents: the documents do not read back", file=sys.stderr)
        return 1
    into = dumps = back = loads = float("inf")
    for _ in range(TRIALS):
        into = min(into, timed(record))
        dumps = min(dumps, timed(lambda: [pickle.dumps(doc) for doc in docs]))
        back = min(back, timed(lambda: getting.enumerate(att)))
        loads = min(loads, timed(lambda: [pickle.loads(data) for data in pickled]))
    print(f"{SIZE} structure documents {{name: string, count: int32, weight: double}}, best of {TRIALS}")
    print(f"{'direction':<28} {'tavik ms':>9} {'pickle ms':>10} {'ratio':>7}")
    print(f"{'set / pickle.dumps':<28} {into * 1e3:>9.2f} {dumps * 1e3:>10.2f} {dumps / into:>7.3f}")
    print(f"{'enumerate / pickle.loads':<28} {back * 1e3:>9.2f} {loads * 1e3:>10.2f} {loads / back:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
