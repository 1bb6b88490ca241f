"""What a reader of a large frozen blob costs a writer of another process, side by side in one run.

A writer process stores 4 KiB blobs, one after the other, for SECONDS while this process reads a
64 MiB frozen blob of the same file:
- in 64 KiB pieces with 10 ms of other work after each (a pass that goes on between its reads),
- against the reference: whole reads of the blob with the same 10 ms between them.
Both in the default journal mode and in WAL. Measured: the writer's longest wait for one blob (its
longest store) and, in WAL, the largest size of the file's log while the reader reads.
Goals: the longest wait beside the pieces within 2x of that beside whole reads, in both journal
modes; the WAL log within 2x. Best (smallest) of TRIALS rounds, the two readers in turn.

Then a reader that never pauses beside a steady writer: one pass over a blob of 32 or 256 MiB in
pieces of 4 KiB, 64 KiB or 1 MiB while a writer stores a 100-byte blob every 2 ms, in another
process or on a thread of this one, in both journal modes. Measured: the pass against the same pass
alone (best of two, in the same run), the writer's longest store, and in WAL the log's largest size.
Goals: the pass within 3x of its pass alone, the longest store within 0.3 s, the log within 16 MiB.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_reads_beside_writers.py
"""
import os
import shutil
import sys
import tempfile
import threading
import time
import uuid

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "python"))
from writer_process import OPENING, start_writer  # noqa: E402

MiB = 1 << 20
LAYOUT = k.BlobLayout.parse("uchar-1")
TRIALS = int(os.environ.get("TAVIK_BENCH_TRIALS", "3"))
SECONDS = float(os.environ.get("TAVIK_BENCH_SECONDS", "3"))
SIZE = 64 * MiB
PIECE = 64 * 1024
PAUSE = 0.010

# The writer: opens the file, says "ready", stores blobs from "go" until "stop", then says its longest
# store in seconds and how many it stored.
WRITER = OPENING + r"""
longest, count = 0.0, 0
while not stop.is_set():
    start = time.perf_counter()
    db.create_blob(layout, k.ValueBlob(os.urandom(4096)))
    longest = max(longest, time.perf_counter() - start)
    count += 1
print(longest, count, flush=True)
db.close()
"""


def make(path, journal):
    backend = k.CommitDatabaseSQLite.create(path)
    if journal == "wal":
        backend.sqlite().set_pragma("journal_mode", "WAL")
    db = k.CommitDatabase(backend.commit_databasing())
    definitions = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Blobs")
    att = definitions.create_attachment(ns, "raw", definitions.create_concept(ns, "Thing"), k.Type.BLOB_ID)
    db.extend_definitions(definitions.const())
    blob = db.create_blob(LAYOUT, k.ValueBlob(os.urandom(SIZE)))
    state = k.CommitMutableState(db.initial_state())
    state.attachment_mutating().set(att, att.create_key(), blob)
    db.commit_mutations("with a blob", state)
    db.close()
    return blob


def in_pieces(db, blob, until):
    while time.perf_counter() < until:
        for at in range(0, SIZE, PIECE):
            db.read_blob(blob, PIECE, at)
            time.sleep(PAUSE)
            if time.perf_counter() >= until:
                return


def whole(db, blob, until):
    while time.perf_counter() < until:
        db.read_blob(blob, SIZE, 0)
        time.sleep(PAUSE)


class LogWatch:
    """The largest size of the file's log, looked at every 2 ms on a thread of its own until close."""

    def __init__(self, path):
        self.path, self.largest, self.watching = path + "-wal", 0, True
        self.thread = threading.Thread(target=self._watch)
        self.thread.start()

    def _watch(self):
        while self.watching:
            if os.path.exists(self.path):
                self.largest = max(self.largest, os.path.getsize(self.path))
            time.sleep(0.002)

    def close(self):
        self.watching = False
        self.thread.join()
        return self.largest


def beside(path, blob, reader):
    """The writer's longest store, its count, and the log's largest size while reader reads."""
    writer = start_writer(WRITER, path)
    db = k.CommitDatabase.open(path)
    log = LogWatch(path)
    writer.stdin.write("\n")
    writer.stdin.flush()
    reader(db, blob, time.perf_counter() + SECONDS)
    writer.stdin.write("\n")
    writer.stdin.flush()
    longest, count = writer.communicate(timeout=120)[0].split()
    largest = log.close()
    db.close()
    return float(longest), int(count), largest


def line(what, reference, measured, goal, unit):
    ratio = measured / reference if reference else float("inf")
    print("%-62s %9.3f %s against %9.3f %s: %5.2fx (goal %.1fx) %s"
          % (what, measured, unit, reference, unit, ratio, goal, "ok" if ratio <= goal else "MISSED"), flush=True)
    return ratio <= goal


# The steady writer: stores a 100-byte blob every 2 ms from "go" until "stop", then says its longest
# store in seconds.
STEADY = OPENING + r"""
longest = 0.0
while not stop.is_set():
    start = time.perf_counter()
    db.create_blob(layout, k.ValueBlob(os.urandom(100)))
    longest = max(longest, time.perf_counter() - start)
    time.sleep(0.002)
print(longest, flush=True)
db.close()
"""
STEADY_SIZES = [int(s) * MiB for s in os.environ.get("TAVIK_BENCH_STEADY_MIB", "32,256").split(",")]
STEADY_PIECES = (4096, 65536, MiB)


def one_pass(db, blob, size, piece):
    start = time.perf_counter()
    for at in range(0, size, piece):
        db.read_blob(blob, min(piece, size - at), at)
    return time.perf_counter() - start


def steady(path, blob, size, piece, where):
    """The pass beside the steady writer, the writer's longest store and the log's largest size."""
    db = k.CommitDatabase.open(path)
    if where == "process":
        writer = start_writer(STEADY, path, go=True)
    else:
        other, stop, longest = k.CommitDatabase.open(path), threading.Event(), [0.0]

        def write():
            while not stop.is_set():
                start = time.perf_counter()
                other.create_blob(LAYOUT, k.ValueBlob(os.urandom(100)))
                longest[0] = max(longest[0], time.perf_counter() - start)
                time.sleep(0.002)

        thread = threading.Thread(target=write)
        thread.start()
    log = LogWatch(path)
    time.sleep(0.1)
    beside = one_pass(db, blob, size, piece)
    if where == "process":
        writer.stdin.write("stop\n")
        writer.stdin.flush()
        store = float(writer.communicate(timeout=120)[0].split()[-1])
    else:
        stop.set()
        thread.join()
        other.close()
        store = longest[0]
    largest = log.close()
    db.close()
    return beside, store, largest


def steady_cases(folder):
    met = True
    for journal in ("delete", "wal"):
        for size in STEADY_SIZES:
            path = os.path.join(folder, "steady-%s-%d.kqc" % (journal, size // MiB))
            backend = k.CommitDatabaseSQLite.create(path)
            if journal == "wal":
                backend.sqlite().set_pragma("journal_mode", "WAL")
            db = k.CommitDatabase(backend.commit_databasing())
            blob = db.create_blob(LAYOUT, k.ValueBlob(os.urandom(size)))
            db.close()
            for piece in STEADY_PIECES:
                db = k.CommitDatabase.open(path)
                alone = min(one_pass(db, blob, size, piece) for _ in range(2))
                db.close()
                for where in ("process", "thread"):
                    beside, store, log = steady(path, blob, size, piece, where)
                    what = "%s %3d MiB in %4d KiB pieces, writer %-7s" % (journal, size // MiB, piece // 1024,
                                                                         "process" if where == "process" else "thread")
                    met &= line(what + ": the pass beside vs alone", alone, beside, 3.0, "s")
                    ok = store <= 0.3 and (journal != "wal" or log <= 16 * MiB)
                    met &= ok
                    print("%-62s %9.3f s longest store (goal 0.3 s)%s %s"
                          % (what, store, ", the log %.1f MiB (goal 16 MiB)" % (log / MiB) if journal == "wal" else "",
                             "ok" if ok else "MISSED"), flush=True)
            os.remove(path)
            for extra in ("-wal", "-shm"):
                if os.path.exists(path + extra):
                    os.remove(path + extra)
    return met


def main():
    folder = tempfile.mkdtemp(prefix="beside-")
    met = True
    try:
        met &= steady_cases(folder)
        for journal in ("delete", "wal"):
            path = os.path.join(folder, journal + ".kqc")
            blob = make(path, journal)
            results = {"pieces": [], "whole": []}
            for _ in range(TRIALS):
                for name, reader in (("pieces", in_pieces), ("whole", whole)):
                    results[name].append(beside(path, blob, reader))
            waits = {name: min(r[0] for r in rs) for name, rs in results.items()}
            counts = {name: max(r[1] for r in rs) for name, rs in results.items()}
            met &= line("%s: a writer's longest store, beside 64 KiB pieces vs whole reads" % journal,
                        waits["whole"] * 1e3, waits["pieces"] * 1e3, 2.0, "ms")
            print("%-62s %9d blobs against %9d blobs" % ("%s: blobs the writer stored" % journal,
                                                         counts["pieces"], counts["whole"]), flush=True)
            if journal == "wal":
                logs = {name: min(r[2] for r in rs) / MiB for name, rs in results.items()}
                met &= line("wal: the log's largest size, beside pieces vs whole reads",
                            logs["whole"], logs["pieces"], 2.0, "MiB")
    finally:
        shutil.rmtree(folder)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
