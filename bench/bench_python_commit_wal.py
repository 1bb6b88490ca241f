"""Commits per second into a commit database file in SQLite's default
journal mode (DELETE) against the same file tuned with
`SQLite.set_pragma("journal_mode", "WAL")`, in the same run.

Each commit sets one three-field structure document on a mutable state over
the previous commit's state and commits it: one transaction, and so one
sync of the file system, per commit. 300 commits per trial into fresh
files in a temporary folder (creating them is not timed); wall-clock time,
best of the trials, interleaved so that both modes see the same load. The
default stays as it is; the line shows what the tuning buys on this machine.
"""
import os
import sys
import tempfile
import time

import kqtavik as k
from bench_rows import model

COMMITS = 300
TRIALS = 5


def main():
    definitions, att = model()
    keys = [att.create_key() for _ in range(COMMITS)]
    folder = tempfile.mkdtemp(prefix="bench_commit_wal_")
    trial = [0]

    def run(journal_mode):
        trial[0] += 1
        backend = k.CommitDatabaseSQLite.create(os.path.join(folder, "db%d.kq" % trial[0]))
        if journal_mode is not None:
            backend.sqlite().set_pragma("journal_mode", journal_mode)
        db = k.CommitDatabase(backend.commit_databasing())
        db.extend_definitions(definitions)
        state = db.initial_state()
        start = time.perf_counter()
        for i, key in enumerate(keys):
            ms = k.CommitMutableState(state)
            ms.attachment_mutating().set(att, key, {"name": "item %d" % i, "count": i, "weight": i * 0.5})
            state = db.state(db.commit_mutations("commit %d" % i, ms))
        elapsed = time.perf_counter() - start
        mode = backend.sqlite().get_pragma("journal_mode")
        if len(db.commit_ids()) != COMMITS:
            raise SystemExit("bench_python_commit_wal: the commits were not all stored")
        db.close()
        return elapsed, mode

    default = wal = float("inf")
    modes = set()
    for _ in range(TRIALS):
        elapsed, mode = run(None)
        default = min(default, elapsed)
        modes.add(("default", tuple(mode)))
        elapsed, mode = run("WAL")
        wal = min(wal, elapsed)
        modes.add(("WAL", tuple(mode)))
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)
    shown = ", ".join(f"{name}: {'/'.join(mode)}" for name, mode in sorted(modes))
    print(f"{COMMITS} commits of one structure document each into a file, best of {TRIALS} ({shown})")
    print(f"{'journal mode':<24} {'commits/s':>10}")
    print(f"{'default (DELETE)':<24} {COMMITS / default:>10.0f}")
    print(f"{'WAL':<24} {COMMITS / wal:>10.0f}")
    print(f"{'WAL / default':<24} {default / wal:>10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
