"""What the length of a history costs at its head, from Python.

Histories of 10,000, 20,000, 40,000 and 80,000 commits of one new document each (BENCH_COMMITS overrides the
sizes, comma-separated), built in memory through `commit_mutations`. At the head of each, measured in the same
run (best of BENCH_ROUNDS rounds, default 3):
- first read: a facade opened afresh over the same backend takes the head's state, then every document is read
  once (`keys` and a `get` of each); the reference is the same documents committed at once in one commit;
- fresh state: `state` of the head on a facade opened afresh (every commit fetched and decoded once);
- commit: one `dispatch_set` of a new document through a commit store at the head (after two that warm it);
- undo, redo: one `undo`, then one `redo`, of that commit through the store;
- sync: a `CommitSynchronizer` copying the whole history into an empty in-memory database;
- one get, one commit: a facade opened afresh on the documents committed at once, the first get of one of them.
Each line shows the time, the ratio to the history half as long and, for the first read, the ratio to the
reference. The goals: first read within 2.5x per doubling and within 10x of the reference at 20,000; commit
within 1.3x from 10,000 to 80,000; fresh state, sync, undo and redo within 2.2x per doubling; one get in one
commit about the same at every size.
"""
import os
import sys
import time
import uuid


import kqtavik as k

SIZES = [int(n) for n in os.environ.get("BENCH_COMMITS", "10000,20000,40000,80000").split(",")]
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))


def model():
    b = k.KQMBuilder()
    b.append("h.kqm", "namespace H {1f2e3d4c-5b6a-4789-8a9b-0c1d2e3f4a5b} { concept C; attachment<C, string> s; };")
    registry = b.parse()[2]
    return registry


def key(att, i):
    return att.create_key(k.ValueUUId(str(uuid.UUID(int=i + 1, version=4))))


def history(registry, n, one_commit_each):
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(registry)
    (att,) = db.definitions().attachments()
    state = db.initial_state()
    ms = k.CommitMutableState(state)
    last = None
    for i in range(n):
        ms.attachment_mutating().set(att, key(att, i), "x")
        if one_commit_each:
            last = db.commit_mutations("c", ms)
            ms = k.CommitMutableState(db.state(last))
    if not one_commit_each:
        last = db.commit_mutations("all", ms)
    return db, att, last


def first_read(db, last):
    """A fresh facade's state at last and the first read of every document; the time of the read."""
    fresh = k.CommitDatabase(db.commit_databasing())
    state = fresh.state(last)
    (att,) = fresh.definitions().attachments()
    getting = state.attachment_getting()
    start = time.perf_counter()
    for x in getting.keys(att):
        getting.get(att, x)
    return time.perf_counter() - start


def one_get(db, last):
    """A fresh facade's state at last and the first get of one document; the time of the get."""
    fresh = k.CommitDatabase(db.commit_databasing())
    state = fresh.state(last)
    (att,) = fresh.definitions().attachments()
    getting = state.attachment_getting()
    start = time.perf_counter()
    getting.get(att, key(att, 0))
    return time.perf_counter() - start


def fresh_state(db, last):
    fresh = k.CommitDatabase(db.commit_databasing())
    start = time.perf_counter()
    fresh.state(last)
    return time.perf_counter() - start


def store_ops(db, att, last, n):
    """Times of one commit (after two that warm the store), then of one undo and one redo, through a store at
    last, each the best of ROUNDS."""
    store = k.CommitStore()
    store.set_database(db)
    store.use_commit(last)
    made = [0]

    def commit():
        made[0] += 1
        store.dispatch_set("one more", att, key(att, n + made[0]), "y")

    commit()
    commit()
    times = [min(timed(commit) for _ in range(ROUNDS))]
    undo = redo = float("inf")
    for _ in range(ROUNDS):
        undo = min(undo, timed(store.undo))
        redo = min(redo, timed(store.redo))
        assert not store.can_redo()
    return times + [undo, redo]


def timed(step):
    start = time.perf_counter()
    step()
    return time.perf_counter() - start


def sync(db):
    target = k.CommitDatabase.create_in_memory()
    synchronizer = k.CommitSynchronizer(db.commit_databasing(), target.commit_databasing(), "Fetch")
    start = time.perf_counter()
    synchronizer.sync()
    took = time.perf_counter() - start
    assert len(target.commit_ids()) == len(db.commit_ids())
    return took


def main():
    registry = model()
    rows = []
    for n in SIZES:
        built = time.perf_counter()
        db, att, last = history(registry, n, True)
        built = time.perf_counter() - built
        once_db, _, once_last = history(registry, n, False)
        read = min(first_read(db, last) for _ in range(ROUNDS))
        once = min(first_read(once_db, once_last) for _ in range(ROUNDS))
        got = min(one_get(once_db, once_last) for _ in range(ROUNDS))
        state = min(fresh_state(db, last) for _ in range(ROUNDS))
        commit, undo, redo = store_ops(db, att, last, n)
        copied = min(sync(db) for _ in range(max(1, ROUNDS - 1)))
        rows.append((n, read, once, state, commit, undo, redo, copied, got))
        print("built %d commits in %.1f s" % (n, built), flush=True)
    names = ["first read", "(same, one commit)", "fresh state", "commit", "undo", "redo", "sync",
             "one get, one commit"]
    print("%-8s" % "commits" + "".join("%22s" % name for name in names))
    previous = None
    for row in rows:
        cells = []
        for i, value in enumerate(row[1:]):
            grow = "" if previous is None else " (%4.2fx)" % (value / previous[i + 1])
            cells.append("%22s" % ("%.3f ms%s" % (value * 1e3, grow)))
        print("%-8d" % row[0] + "".join(cells) + "   read/once %.1fx" % (row[1] / row[2]))
        previous = row
    if len(rows) > 1:
        print("commit at %d against %d: %.2fx (goal 1.3x)" % (rows[-1][0], rows[0][0], rows[-1][4] / rows[0][4]))


if __name__ == "__main__":
    main()
