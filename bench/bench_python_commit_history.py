"""Commits through a commit store as the history grows, from Python.

Tavik: a commit store over a file database; one document is set, then every
commit is one `dispatch_update` of one field of it. The rate of each
thousand commits is measured; the figure is the rate of the tenth thousand
against the rate of the first, measured in the same run (a ratio of 1 means
that a commit costs the same however long the history is; the goal is 0.9 or
more). A second line does the same with `commit_mutations` of a mutable
state over `CommitDatabase.state` made afresh for each commit. Rates are
shown by wall clock and by this process's processor time: the file system's
waits, shared with whatever else the machine runs, fall on the first alone.
"""
import os
import sys
import tempfile
import time
import uuid

import kqtavik as k
from kqtavik import Type

THOUSANDS = int(os.environ.get("BENCH_THOUSANDS", "10"))
STEP = 1000


def model():
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "BenchHistory")
    item = d.create_concept(m, "Item")
    s = k.TypeStructureDescriptor("Row")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    att = d.create_attachment(m, "row", item, d.create_structure(m, s))
    return d.const(), att


def database(folder, name, definitions):
    db = k.CommitDatabase.create(os.path.join(folder, name))
    db.extend_definitions(definitions)
    return db


def store_rates(folder, definitions, att):
    db = database(folder, "store.kqc", definitions)
    store = k.CommitStore()
    store.use(db)
    key = att.create_key()
    store.dispatch_set("first", att, key, {"name": "a", "count": 0})
    path = k.Path.from_field("count").const()
    rates = []
    n = 0
    for _ in range(THOUSANDS):
        start = time.perf_counter(), time.process_time()
        for _ in range(STEP):
            n += 1
            store.dispatch_update("update", att, key, path, n)
        rates.append((STEP / (time.perf_counter() - start[0]), STEP / (time.process_time() - start[1])))
    got = store.state().attachment_getting().get(att, key)
    assert got.unwrap().at("count") == n, got
    return rates


def fresh_state_rates(folder, definitions, att):
    db = database(folder, "fresh.kqc", definitions)
    key = att.create_key()
    ms = k.CommitMutableState(db.initial_state())
    ms.attachment_mutating().set(att, key, {"name": "a", "count": 0})
    last = db.commit_mutations("first", ms)
    path = k.Path.from_field("count").const()
    rates = []
    n = 0
    for _ in range(THOUSANDS):
        start = time.perf_counter(), time.process_time()
        for _ in range(STEP):
            n += 1
            ms = k.CommitMutableState(db.state(last))
            ms.attachment_mutating().update(att, key, path, n)
            last = db.commit_mutations("update", ms)
        rates.append((STEP / (time.perf_counter() - start[0]), STEP / (time.process_time() - start[1])))
    return rates


def show(name, rates):
    for index, clock in enumerate(("wall clock", "processor")):
        first, last = rates[0][index], rates[-1][index]
        print("%-36s %-10s first %7.0f/s  last %7.0f/s  ratio %.2f (goal 0.9)"
              % (name, clock, first, last, last / first))
        print("  per thousand: " + " ".join("%.0f" % r[index] for r in rates))


def main():
    definitions, att = model()
    folder = tempfile.mkdtemp(prefix="bench_history_")
    show("CommitStore.dispatch_update", store_rates(folder, definitions, att))
    show("commit_mutations on a fresh state", fresh_state_rates(folder, definitions, att))
    return 0


if __name__ == "__main__":
    sys.exit(main())
