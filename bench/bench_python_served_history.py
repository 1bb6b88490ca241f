"""What a long history costs a reader that comes to it fresh, locally and through a server, and what an open
database keeps of it.

Histories of 10,000, 20,000 and 100,000 commits of one document each, and of 10,000 commits of 100 documents
each (BENCH_COMMITS and BENCH_WIDE override the sizes, comma-separated; BENCH_LARGE=1 adds 20,000 and 100,000
commits of 100 documents, and the fleet at 100,000 commits), each in one file. Measured in the same run, best of BENCH_ROUNDS rounds (default 3):
- served: a client connects to a server on 127.0.0.1, takes the state at the head and reads one document
  there, against a fresh local facade doing the same on the same file (goal: within 2x);
- fleet: twenty client processes that connect and read at the head all at once, the time until the last is
  done, against the same twenty one after another (goal: no slower), on histories of one document a commit;
- local: a fresh local facade's state at the head, against a plain SELECT of the commit rows through Python's
  sqlite3 (goal: within 5x);
- apart: one fresh facade's states at every 20th commit of the line, oldest first (each walk meets a few more
  commits than it reads alone, and most of what it would read ahead lies past it), against the same states on a
  facade that read the state at the head first, so holds every commit (goal: within 3x, what reading each
  commit alone costs besides), on histories of one document a commit up to 20,000 commits;
- store: the growth of a store's process over BENCH_DISPATCHES (default 100,000) dispatches of one new document
  each on one open database, against the size of the file they make (goal: within 2x);
- large: with BENCH_LARGE=1, a served first state of 8,300 commits of one document of 270 KB each (more than
  2 GiB, so more than one answer's frame could hold at once) against a fresh local facade's.
Files go to a memory-backed folder when there is one (BENCH_DIR overrides), so that the disk's syncs do not
stand in for what the system does.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "python"))
from history_support import InetServed as Served, key, registry  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
NARROW = [int(n) for n in os.environ.get("BENCH_COMMITS", "10000,20000,100000").split(",") if n]
WIDE = [int(n) for n in os.environ.get("BENCH_WIDE", "10000").split(",") if n]
LARGE = os.environ.get("BENCH_LARGE") == "1"
if LARGE:
    WIDE += [20000, 100000]
# Each client process holds the decoded history: the fleet runs on histories of one document a commit, up to
# 20,000 commits unless BENCH_LARGE=1 (twenty clients of 100,000 commits hold about 3 GiB at once).
FLEET_UP_TO = 100000 if LARGE else 20000
DISPATCHES = int(os.environ.get("BENCH_DISPATCHES", "100000"))
FLEET = 20
BASE = os.environ.get("BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)


def history(path, n, width):
    db = k.CommitDatabase.create(path)
    db.extend_definitions(registry())
    (att,) = db.definitions().attachments()
    ms = k.CommitMutableState(db.initial_state())
    for i in range(n):
        for j in range(width):
            d = i * width + j
            ms.attachment_mutating().set(att, key(att, d), {"name": "a%d" % d, "price": d})
        ms = k.CommitMutableState(db.state(db.commit_mutations("c%d" % i, ms)))
    head = str(db.last_commit_id())
    db.close()
    return head, n * width - 1


def best(run):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def read_at_head(db, head, last):
    commit = k.ValueCommitId(head)
    (att,) = db.definitions().attachments()
    value = db.state(commit).attachment_getting().get(att, key(att, last))
    assert not value.is_nil()
    db.close()


def line_of(path, head):
    db = k.CommitDatabase.open(path, readonly=True)
    line, commit = [], k.ValueCommitId(head)
    while str(commit) != "0" * 40:
        line.append(commit)
        commit = db.commit_header(commit).parent_commit_id()
    db.close()
    line.reverse()
    return line


def states_apart(path, line, warm):
    db = k.CommitDatabase.open(path, readonly=True)
    if warm:
        db.state(line[-1])
    for commit in line[::20]:
        db.state(commit)
    db.close()


def large_history(path, n, size):
    db = k.CommitDatabase.create(path)
    db.extend_definitions(registry())
    (att,) = db.definitions().attachments()
    ms = k.CommitMutableState(db.initial_state())
    for i in range(n):
        ms.attachment_mutating().set(att, key(att, i % 1000), {"name": ("%09d" % i) * (size // 9), "price": i})
        ms = k.CommitMutableState(db.state(db.commit_mutations("c%d" % i, ms)))
    head = str(db.last_commit_id())
    db.close()
    return head, (n - 1) % 1000


def select_rows(path):
    connection = sqlite3.connect(path)
    rows = connection.execute("SELECT commit_id, parent_id, timestamp, label, type, target_id, data FROM kq_commit")
    assert len(rows.fetchall()) > 0
    connection.close()


CLIENT = """
import sys, uuid, kqtavik as k
host, port, head, last = sys.argv[1:]
db = k.CommitDatabase(k.CommitDatabaseRemote.connect(host, port).commit_databasing())
(att,) = db.definitions().attachments()
key = att.create_key(k.ValueUUId(str(uuid.UUID(int=int(last) + 1, version=4))))
assert not db.state(k.ValueCommitId(head)).attachment_getting().get(att, key).is_nil()
db.close()
"""


def fleet(served, head, last):
    """Seconds until the last of FLEET client processes started at once is done, and the same FLEET one after
    another."""
    args = [sys.executable, "-c", CLIENT, served.host, served.port, head, str(last)]
    start = time.perf_counter()
    for process in [subprocess.Popen(args) for _ in range(FLEET)]:
        assert process.wait() == 0
    together = time.perf_counter() - start
    start = time.perf_counter()
    for _ in range(FLEET):
        subprocess.run(args, check=True)
    return together, time.perf_counter() - start


def rss():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def store_growth(path, n):
    """Bytes a store's process grows by over n dispatches of one new document each, and the file's size."""
    db = k.CommitDatabase.create(path)
    db.extend_definitions(registry())
    db.close()
    db = k.CommitDatabase.open(path)
    (att,) = db.definitions().attachments()
    ms = k.CommitMutableState(db.initial_state())
    ms.attachment_mutating().set(att, key(att, 10**9), {"name": "first", "price": 0})
    store = k.CommitStore()
    store.set_database(db)
    store.use_commit(db.commit_mutations("first", ms))
    warm = min(1000, n // 10)
    for i in range(warm):
        store.dispatch_set("c", att, key(att, i), {"name": "a%d" % i, "price": i})
    before = rss()
    for i in range(warm, n):
        store.dispatch_set("c", att, key(att, i), {"name": "a%d" % i, "price": i})
    grown = rss() - before
    return grown, os.path.getsize(path)


if __name__ == "__main__" and len(sys.argv) == 4 and sys.argv[1] == "--store":
    grown, size = store_growth(sys.argv[2], int(sys.argv[3]))
    print(grown, size)
    sys.exit(0)


def main():
    top = tempfile.mkdtemp(prefix="bench-served-history-", dir=BASE)
    try:
        print("%-28s %10s %10s %7s %10s %10s %7s %10s %10s %7s" % (
            "history", "served", "local", "ratio", "at once", "in turn", "ratio", "local", "SELECT", "ratio"))
        for width, sizes in ((1, NARROW), (100, WIDE)):
            for n in sizes:
                path = os.path.join(top, "h%d-%d.kqc" % (n, width))
                head, last = history(path, n, width)
                served = Served(path)
                try:
                    remote = best(lambda: read_at_head(served.client(), head, last))
                    local = best(lambda: read_at_head(k.CommitDatabase.open(path, readonly=True), head, last))
                    together, in_turn = fleet(served, head, last) if width == 1 and n <= FLEET_UP_TO else (0, 0)
                finally:
                    served.close()
                fresh = best(lambda: k.CommitDatabase.open(path, readonly=True).state(k.ValueCommitId(head)))
                select = best(lambda: select_rows(path))
                shown = ("%9.2fs %9.2fs %6.2fx" % (together, in_turn, together / in_turn)) if in_turn else "%28s" % "-"
                print("%-28s %9.3fs %9.3fs %6.2fx %s %9.3fs %9.3fs %6.2fx" % (
                    "%d commits of %d doc%s" % (n, width, "s" if width > 1 else ""), remote, local, remote / local,
                    shown, fresh, select, fresh / select), flush=True)
                if width == 1 and n <= 20000:
                    line = line_of(path, head)
                    apart = best(lambda: states_apart(path, line, False))
                    held = best(lambda: states_apart(path, line, True))
                    print("%-28s states 20 commits apart %.3fs, on a facade that holds them %.3fs (%.2fx; goal "
                          "within 3x)" % ("", apart, held, apart / held), flush=True)
                os.remove(path)
        if LARGE:
            path = os.path.join(top, "large.kqc")
            head, last = large_history(path, 8300, 270000)
            served = Served(path)
            try:
                remote = best(lambda: read_at_head(served.client(), head, last))
            finally:
                served.close()
            local = best(lambda: read_at_head(k.CommitDatabase.open(path, readonly=True), head, last))
            print("large: 8,300 commits of 270 KB, %.1f GiB: served %.2fs, local %.2fs (%.2fx)" % (
                os.path.getsize(path) / 2**30, remote, local, remote / local), flush=True)
            os.remove(path)
        path = os.path.join(top, "store.kqc")
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--store", path, str(DISPATCHES)],
                             check=True, capture_output=True, text=True).stdout.split()
        grown, size = int(out[0]), int(out[1])
        print("store: %d dispatches grow its process by %.1f MiB, the file is %.1f MiB (%.2fx; goal within 2x)" % (
            DISPATCHES, grown / 2**20, size / 2**20, grown / size))
    finally:
        shutil.rmtree(top)


if __name__ == "__main__":
    main()
