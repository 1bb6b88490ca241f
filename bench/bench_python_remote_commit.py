"""One commit of 1,000 documents from Python through a remote commit database,
against the same commit on a local file, in the same run.

Remote: a kqtavik.CommitDatabaseServer on a fresh commit database file, in this
process, listening on 127.0.0.1 (an ephemeral port); its client thread serves
a kqtavik.CommitDatabase.connect client over TCP loopback. Local: a
kqtavik.CommitDatabase.create file. Both sides take the same definitions and
start from the database's initial state; timed: 1,000 `set`s of a three-field
structure document (given as a dict) on a new mutable state, then one
`commit_mutations`. Making the files, the server and the connection is not
timed. Wall-clock time, best of the trials, interleaved so that both sides see
the same load. The ratio is the local time over the remote one: 1 would mean
as fast as the local file; the goal is 0.5 or more. The commit_mutations line
alone is shown for information.
"""
import os
import sys
import tempfile
import threading
import time

import kqtavik as k
from bench_rows import model

SIZE = 1_000
TRIALS = 9


class Served:
    """A started server on path whose one client is accepted by a thread of its own."""

    def __init__(self, path):
        self.report = k.LoggerReport(k.Logging.LEVEL_CRITICAL)
        self.cancelation = k.Cancelation()
        self.server = k.CommitDatabaseServer(path, k.Socket.create_passive_inet("127.0.0.1", "0"),
                                             self.report.logging(), self.cancelation)
        self.server.start()
        host, port = self.report.messages()[0].split(" ")[-1].split(":")
        accepting = threading.Thread(target=self.server.step, args=(10,))
        accepting.start()
        self.database = k.CommitDatabase.connect(host, port)
        accepting.join()

    def close(self):
        self.database.close()
        self.cancelation.cancel()
        self.server.finish()


def commit_road(database, att, keys, docs):
    state = database.initial_state()
    start = time.perf_counter()
    ms = k.CommitMutableState(state)
    am = ms.attachment_mutating()
    for key, doc in zip(keys, docs):
        am.set(att, key, doc)
    committing = time.perf_counter()
    cid = database.commit_mutations("bench", ms)
    end = time.perf_counter()
    if len(database.state(cid).attachment_getting().keys(att)) != SIZE:
        raise SystemExit("bench_python_remote_commit: the documents were not committed")
    return end - start, end - committing


def main():
    definitions, att = model()
    keys = [att.create_key() for _ in range(SIZE)]
    docs = [{"name": "item %d" % i, "count": i, "weight": i * 0.5} for i in range(SIZE)]
    with tempfile.TemporaryDirectory(prefix="bench_remote_commit_", dir="/tmp") as folder:
        trial = [0]

        def fresh(name):
            trial[0] += 1
            path = os.path.join(folder, "%s%d.kq" % (name, trial[0]))
            k.CommitDatabase.create(path).close()
            return path

        def local():
            database = k.CommitDatabase.open(fresh("local"))
            database.extend_definitions(definitions)
            times = commit_road(database, att, keys, docs)
            database.close()
            return times

        def remote():
            served = Served(fresh("remote"))
            try:
                served.database.extend_definitions(definitions)
                return commit_road(served.database, att, keys, docs)
            finally:
                served.close()

        ours = ours_commit = reference = reference_commit = float("inf")
        for _ in range(TRIALS):
            road, commit = remote()
            ours, ours_commit = min(ours, road), min(ours_commit, commit)
            road, commit = local()
            reference, reference_commit = min(reference, road), min(reference_commit, commit)

    print(f"one commit of {SIZE} structure documents {{name: string, count: int32, weight: double}}, "
          f"best of {TRIALS}")
    print(f"{'road':<36} {'remote ms':>10} {'local ms':>9} {'ratio':>7}")
    print(f"{'set + commit_mutations':<36} {ours * 1e3:>10.2f} {reference * 1e3:>9.2f} {reference / ours:>7.3f}")
    print(f"{'commit_mutations alone':<36} {ours_commit * 1e3:>10.2f} {reference_commit * 1e3:>9.2f} "
          f"{reference_commit / ours_commit:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
