"""A sync of a whole history into an empty mirror against an online backup of the same file (Python's sqlite3
`Connection.backup`), side by side in one run: 10^4, 2*10^4 and 10^5 commits of one document each and 10^4 and
2*10^4 of 100 documents each (10^5 too with --full), the mirror in the default journal mode and in WAL, the sync
local (file to file), into a served mirror (the commits sent to a server) and from a served source. Prints each
sync's time, its ratio to the backup, and its growth per doubling of the history (the goals: within 30x of the
backup locally, 60x through a server, within 2.3x per doubling). Wall-clock times; the backup is the best of three,
the sync the best of three below 2*10^4 commits of
one document, of two for 100 documents, timed once at 10^5 commits (a few minutes in all).
Usage: PYTHONPATH=build/python python3 bench/bench_python_sync_history.py [--full]"""
import math
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import uuid

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "python"))
from history_support import LocalServed as Served, registry  # noqa: E402


def make_source(path, commits, documents):
    """commits commits of documents documents each, written in one transaction (not timed)."""
    backend = k.CommitDatabaseSQLite.create(path)
    db = k.CommitDatabase(backend.commit_databasing())
    db.extend_definitions(registry())
    (att,) = db.definitions().attachments()
    keys = [att.create_key(k.ValueUUId(str(uuid.UUID(int=n + 1, version=4)))) for n in range(2000)]
    state = db.initial_state()
    backend.begin_transaction()
    for i in range(commits):
        ms = k.CommitMutableState(state)
        mutating = ms.attachment_mutating()
        for d in range(documents):
            mutating.set(att, keys[(i * documents + d) % len(keys)], {"name": "a%d" % i, "price": d})
        state = db.state(db.commit_mutations("c%d" % i, ms))
    backend.commit()
    db.close()


def backup(path, folder):
    best = float("inf")
    for trial in range(3):
        copy = os.path.join(folder, "backup%d" % trial)
        start = time.perf_counter()
        a, c = sqlite3.connect(path), sqlite3.connect(copy)
        a.backup(c)
        a.close(), c.close()
        best = min(best, time.perf_counter() - start)
        os.remove(copy)
    return best


def timed_sync(source_path, mirror_path, way, folder):
    """Seconds of one sync of the source into the empty mirror; checks the mirror holds every commit."""
    served = Served(mirror_path if way == "to a server" else source_path, folder) if way != "local" else None
    try:
        if way == "local":
            source, target = k.CommitDatabaseSQLite.open(source_path, True), k.CommitDatabaseSQLite.open(mirror_path,
                                                                                                          False)
        elif way == "to a server":
            source = k.CommitDatabaseSQLite.open(source_path, True)
            target = k.CommitDatabaseRemote.connect_local(socket_path=served.socket)
        else:
            source = k.CommitDatabaseRemote.connect_local(socket_path=served.socket)
            target = k.CommitDatabaseSQLite.open(mirror_path, False)
        start = time.perf_counter()
        k.CommitSynchronizer(source.commit_databasing(), target.commit_databasing(), "Fetch").sync()
        took = time.perf_counter() - start
        source.close(), target.close()
    finally:
        if served is not None:
            served.close()
    held = sqlite3.connect(mirror_path).execute("SELECT count(*) FROM kq_commit").fetchone()[0]
    wanted = sqlite3.connect(source_path).execute("SELECT count(*) FROM kq_commit").fetchone()[0]
    if held != wanted:
        raise SystemExit("bench_python_sync_history: the mirror holds %d of %d commits" % (held, wanted))
    return took


def trials(commits, documents):
    """The syncs timed of one size, the best kept: more where they are short and the machine's noise weighs."""
    return 1 if commits * documents >= 100000 and documents == 1 else 3 if commits * documents <= 20000 else 2


def main():
    full = "--full" in sys.argv[1:]
    plans = [(1, [10000, 20000, 100000]), (100, [10000, 20000] + ([100000] if full else []))]
    ways = ["local", "to a server", "from a server"]
    goals = {"local": 30, "to a server": 60, "from a server": 60}
    print("sync of a whole history into an empty mirror against an online backup of the file (best of 3)")
    print("%-9s %-8s %-14s %-9s %9s %9s %7s %9s" % ("documents", "commits", "sync", "mirror", "sync s", "backup s",
                                                    "ratio", "/doubling"))
    faults = 0
    for documents, sizes in plans:
        times = {}
        for commits in sizes:
            folder = tempfile.mkdtemp(prefix="bench_sync_", dir="/tmp")
            try:
                source = os.path.join(folder, "source.kqc")
                make_source(source, commits, documents)
                reference = backup(source, folder)
                for way in ways:
                    for journal in ("delete", "WAL"):
                        mirror = os.path.join(folder, "mirror.kqc")
                        took = float("inf")
                        for _ in range(trials(commits, documents)):
                            backend = k.CommitDatabaseSQLite.create(mirror)
                            if journal == "WAL":
                                backend.sqlite().set_pragma("journal_mode", "WAL")
                            backend.close()
                            took = min(took, timed_sync(source, mirror, way, folder))
                            for name in os.listdir(folder):
                                if name.startswith("mirror.kqc"):
                                    os.remove(os.path.join(folder, name))
                        growth = ""
                        previous = [(n, t) for (w, j, n), t in times.items() if (w, j) == (way, journal)]
                        if previous:
                            n0, t0 = previous[-1]
                            per_doubling = (took / t0) ** (1 / math.log2(commits / n0))
                            growth = "%.2fx" % per_doubling
                            faults += per_doubling > 2.3
                        times[(way, journal, commits)] = took
                        ratio = took / reference
                        faults += ratio > goals[way]
                        print("%-9d %-8d %-14s %-9s %9.3f %9.4f %6.0fx %9s%s" % (
                            documents, commits, way, journal, took, reference, ratio, growth,
                            "" if ratio <= goals[way] else "  (goal %dx)" % goals[way]), flush=True)
            finally:
                shutil.rmtree(folder)
    print("goals met" if faults == 0 else "%d figures past their goal" % faults)


if __name__ == "__main__":
    main()
