"""What a jump and a long undo history cost, from Python, side by side in one run.

Jumps: histories of 200, 10,000, 20,000 and 100,000 commits of one new document each (BENCH_JUMP_COMMITS
overrides the sizes, comma-separated), and 20,000 with a merge of a side commit every 1,000 commits, built in
memory through `commit_mutations`. Each jump first takes the state at a commit of the older half, then the state
at a commit c of the later half, and reads there (median of 20 jumps, best of BENCH_ROUNDS rounds, default 3):
- get: the first get of the document of the commit before c (two actions from the state's commit);
- get, even caches: the same with a pass over 64 MiB between making the state and the get, at every size, so
  that the caches are as cold at 200 commits as the walks of a long history leave them;
- keys: `keys` of the attachment;
- diff_keys: `AttachmentGetting.diff_keys` between the state at c and the state ten commits before it.
get, keys and diff_keys are measured twice at states reached alike: as the build reads, and with the keys index
made by the read, which is how the build before this one read every state reached by a jump (an untimed `has` of
an absent document first spends the state's scans, so that the timed read makes the index and reads through it).
The goals: the first get at 20,000 commits within 10x of the same at 200; keys and diff_keys no slower than
with the index made at the read.

Undo: a commit store over 20,000 dispatched documents; undo and redo (best of 20 pairs, each an undo then its
redo) after 0, 4,000, 10,000 and 16,000 undos. The goal: within 1.5x of the first after 10,000 undos.
"""
import os
import random
import time
import uuid

import kqtavik as k

SIZES = [int(n) for n in os.environ.get("BENCH_JUMP_COMMITS", "200,10000,20000,100000").split(",")]
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
JUMPS = 20


def model():
    b = k.KQMBuilder()
    b.append("j.kqm", "namespace J {5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d} { concept C; attachment<C, string> s; };")
    return b.parse()[2]


def key(att, i):
    return att.create_key(k.ValueUUId(str(uuid.UUID(int=i + 1, version=4))))


def history(registry, n, merge_every=0):
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(registry)
    (att,) = db.definitions().attachments()
    ids = []
    ms = k.CommitMutableState(db.initial_state())
    for i in range(n):
        ms.attachment_mutating().set(att, key(att, i), "x%d" % i)
        made = db.commit_mutations("c%d" % i, ms)
        if merge_every and i % merge_every == merge_every - 1:
            side = k.CommitMutableState(db.state(ids[-merge_every // 2]))
            side.attachment_mutating().set(att, key(att, n + i), "side")
            made = db.merge_commit("m%d" % i, made, db.commit_mutations("s%d" % i, side))
        ids.append(made)
        ms = k.CommitMutableState(db.state(made))
    return db, att, ids


def spend(getting, att, n):
    """Spends the scans of a fresh state, so that its next read makes the keys index."""
    getting.has(att, key(att, 10 * n + 7))


JUNK = bytearray(64 << 20)


def even_caches():
    JUNK[:] = bytes(len(JUNK))


def median(values):
    return sorted(values)[len(values) // 2]


def jumps(db, att, ids, indexed):
    """Median times of the first get (as made, and with even caches), keys and diff_keys at states reached by
    a jump."""
    n = len(ids)
    rnd = random.Random(5)
    got, cold, listed, diffed = [], [], [], []
    for _ in range(JUMPS):
        c = rnd.randrange(max(11, n // 2), n)
        wanted = key(att, c - 1)
        for times, flush in ((got, False), (cold, True)):
            db.state(ids[rnd.randrange(0, n // 2)])
            getting = db.state(ids[c]).attachment_getting()
            if indexed:
                spend(getting, att, n)
            if flush:
                even_caches()
            start = time.perf_counter()
            getting.get(att, wanted)
            times.append(time.perf_counter() - start)

        db.state(ids[rnd.randrange(0, n // 2)])
        getting = db.state(ids[c]).attachment_getting()
        if indexed:
            spend(getting, att, n)
        start = time.perf_counter()
        getting.keys(att)
        listed.append(time.perf_counter() - start)

        db.state(ids[rnd.randrange(0, n // 2)])
        other = db.state(ids[c - 10]).attachment_getting()
        getting = db.state(ids[c]).attachment_getting()
        if indexed:
            spend(getting, att, n)
            spend(other, att, n)
        start = time.perf_counter()
        k.AttachmentGetting.diff_keys(getting, other, att)
        diffed.append(time.perf_counter() - start)
    return median(got), median(cold), median(listed), median(diffed)


def best(db, att, ids, indexed):
    rows = [jumps(db, att, ids, indexed) for _ in range(ROUNDS)]
    return tuple(min(row[i] for row in rows) for i in range(4))


def undo_redo(registry, documents=20000, points=(0, 4000, 10000, 16000)):
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(registry)
    (att,) = db.definitions().attachments()
    store = k.CommitStore()
    store.use(db)
    for i in range(documents):
        store.dispatch_set("d%d" % i, att, key(att, i), "v")
    rows, undone = [], 0
    for point in points:
        while undone < point:
            store.undo()
            undone += 1
        undo = redo = float("inf")
        for _ in range(20):
            start = time.perf_counter()
            store.undo()
            undo = min(undo, time.perf_counter() - start)
            start = time.perf_counter()
            store.redo()
            redo = min(redo, time.perf_counter() - start)
        rows.append((point, undo, redo))
    return rows


def redo_run(registry, documents=12000, undos=10000):
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(registry)
    (att,) = db.definitions().attachments()
    store = k.CommitStore()
    store.use(db)
    for i in range(documents):
        store.dispatch_set("d%d" % i, att, key(att, i), "v")
    for _ in range(undos):
        store.undo()
    times = []
    for _ in range(undos):
        start = time.perf_counter()
        store.redo()
        times.append(time.perf_counter() - start)
    return min(times[:10]), min(times[-10:])


def ms(seconds):
    return "%.3f ms" % (seconds * 1e3)


def main():
    registry = model()
    cases = [("%d" % n, n, 0) for n in SIZES] + [("20000, merges", 20000, 1000)]
    rows = []
    for name, n, merge_every in cases:
        db, att, ids = history(registry, n, merge_every)
        rows.append((name, best(db, att, ids, False), best(db, att, ids, True)))
        db.close()
    print("first read at a state reached by a jump (median of %d jumps, best of %d)" % (JUMPS, ROUNDS))
    print("%-15s%11s%12s%12s%12s%12s%12s%12s%12s" % (
        "commits", "get", "(at 200)", "even get", "(at 200)", "keys", "keys, idx", "diff_keys", "diff, idx"))
    small = rows[0][1]
    for name, now, indexed in rows:
        print("%-15s%11s%11.1fx%12s%11.1fx%12s%12s%12s%12s" % (
            name, ms(now[0]), now[0] / small[0], ms(now[1]), now[1] / small[1], ms(now[2]), ms(indexed[2]),
            ms(now[3]), ms(indexed[3])))
    for name, now, indexed in rows:
        print("%-15s get %.3fx, keys %.2fx, diff_keys %.2fx of the same with the index made at the read"
              % (name, now[0] / indexed[0], now[2] / indexed[2], now[3] / indexed[3]))
    at = [row for row in rows if row[0] == "20000"]
    if at and rows[0][0] == "200":
        print("first get at 20,000 commits against 200: %.1fx as made, %.1fx with even caches (goal 10x)"
              % (at[0][1][0] / small[0], at[0][1][1] / small[1]))

    print("undo and redo through a store of 20,000 dispatched documents (best of 20 pairs)")
    undo_rows = undo_redo(registry)
    first = undo_rows[0]
    for point, undo, redo in undo_rows:
        print("after %6d undos: undo %s (%.2fx), redo %s (%.2fx)"
              % (point, ms(undo), undo / first[1], ms(redo), redo / first[2]))
    first_redo, last_redo = redo_run(registry)
    print("a run of 10,000 redos after 10,000 undos: the first %s, the last %s (%.2fx)"
          % (ms(first_redo), ms(last_redo), last_redo / first_redo))
    print("goal: within 1.5x of the first after 10,000 undos")


if __name__ == "__main__":
    main()
