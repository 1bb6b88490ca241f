"""Committing documents from Python into a commit database file, against
Python's sqlite3 module in the same run.

Tavik: 10,000 `set`s of a three-field structure document (given as a dict)
on one mutable state over a file database's initial state, then one
`commit_mutations`. Reference: the same 10,000 documents inserted as rows
(key, name, count, weight) into a table of another file by one `execute`
each, in one transaction, then `commit`. Each trial uses fresh files in a
temporary folder; creating them is not timed. Wall-clock time, since both
sides wait for the file system; best of the trials, interleaved so that both
sides see the same load. A ratio of 1 would mean as fast as sqlite3; the
goal is 0.3 or more. The executemany line is shown for information.
"""
import os
import sqlite3
import sys
import tempfile
import time

import kqtavik as k
from bench_rows import model

SIZE = 10_000
TRIALS = 7


def main():
    definitions, att = model()
    keys = [att.create_key() for _ in range(SIZE)]
    docs = [{"name": "item %d" % i, "count": i, "weight": i * 0.5} for i in range(SIZE)]
    rows = [(str(key), doc["name"], doc["count"], doc["weight"]) for key, doc in zip(keys, docs)]
    folder = tempfile.mkdtemp(prefix="bench_commitdb_")
    trial = [0]

    def fresh(name):
        trial[0] += 1
        return os.path.join(folder, "%s%d" % (name, trial[0]))

    def tavik():
        db = k.CommitDatabase.create(fresh("tavik.kq"))
        db.extend_definitions(definitions)
        state = db.initial_state()
        start = time.perf_counter()
        ms = k.CommitMutableState(state)
        am = ms.attachment_mutating()
        for key, doc in zip(keys, docs):
            am.set(att, key, doc)
        cid = db.commit_mutations("bench", ms)
        elapsed = time.perf_counter() - start
        if len(db.state(cid).attachment_getting().keys(att)) != SIZE:
            raise SystemExit("bench_python_commit_database: the documents were not committed")
        db.close()
        return elapsed

    def reference(many):
        connection = sqlite3.connect(fresh("sqlite.db"), isolation_level=None)
        connection.execute("CREATE TABLE row (key TEXT PRIMARY KEY, name TEXT, count INTEGER, weight REAL)")
        start = time.perf_counter()
        connection.execute("BEGIN")
        if many:
            connection.executemany("INSERT INTO row VALUES (?, ?, ?, ?)", rows)
        else:
            for row in rows:
                connection.execute("INSERT INTO row VALUES (?, ?, ?, ?)", row)
        connection.execute("COMMIT")
        elapsed = time.perf_counter() - start
        connection.close()
        return elapsed

    ours = each = many = float("inf")
    for _ in range(TRIALS):
        ours = min(ours, tavik())
        each = min(each, reference(False))
        many = min(many, reference(True))
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)
    print(f"{SIZE} structure documents {{name: string, count: int32, weight: double}} into a file, best of {TRIALS}")
    print(f"{'reference':<36} {'tavik ms':>9} {'sqlite3 ms':>11} {'ratio':>7}")
    print(f"{'set + commit / execute + commit':<36} {ours * 1e3:>9.2f} {each * 1e3:>11.2f} {each / ours:>7.3f}")
    print(f"{'set + commit / executemany + commit':<36} {ours * 1e3:>9.2f} {many * 1e3:>11.2f} {many / ours:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
