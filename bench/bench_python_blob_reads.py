"""What reading a large frozen blob in pieces costs, side by side in one run.

1. A 256 MiB blob read with read_blob(id, size, offset) in 1 MiB pieces against one read of the whole
   blob, locally (CommitDatabase.open) and through a CommitDatabaseServer over a Unix socket.
   Goal: the pieces within 1.5x of the whole read.
2. An 8 MiB blob in 1 KiB pieces against one read of it, locally. Goal: within 3x.
3. A CommitSynchronizer fetch of a database holding the 256 MiB blob (in one commit) into a fresh file,
   with pieces of 1 MiB and with the default 25,000,000 bytes, against create_blob of the same bytes
   into a fresh file. Goal: within 2x.

Wall-clock times, best of TRIALS (files made fresh for each write, their creation not timed).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_blob_reads.py
"""
import os
import shutil
import sys
import tempfile
import threading
import time
import uuid

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import Server  # noqa: E402

MiB = 1 << 20
LAYOUT = k.BlobLayout.parse("uchar-1")
TRIALS = int(os.environ.get("TAVIK_BENCH_TRIALS", "3"))
BIG = int(os.environ.get("TAVIK_BENCH_BLOB_MIB", "256")) * MiB
SMALL = 8 * MiB


def best(work):
    times = []
    for _ in range(TRIALS):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def whole(db, bid, size):
    return lambda: db.read_blob(bid, size, 0)


def pieces(db, bid, size, piece):
    def run():
        for at in range(0, size, piece):
            db.read_blob(bid, min(piece, size - at), at)
    return run


def line(what, reference, measured, goal):
    ratio = measured / reference
    print("%-58s %8.3f s against %8.3f s: %5.2fx (goal %.1fx) %s"
          % (what, measured, reference, ratio, goal, "ok" if ratio <= goal else "MISSED"), flush=True)
    return ratio <= goal


def main():
    folder = tempfile.mkdtemp(prefix="reads-")
    try:
        path = os.path.join(folder, "source.kqc")
        big = os.urandom(BIG)
        small = os.urandom(SMALL)
        definitions = k.Definitions()
        ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Blobs")
        att = definitions.create_attachment(ns, "raw", definitions.create_concept(ns, "Thing"), k.Type.BLOB_ID)
        db = k.CommitDatabase.create(path)
        db.extend_definitions(definitions.const())
        ids = {}
        for data in (big, small):
            ids[len(data)] = db.create_blob(LAYOUT, k.ValueBlob(data))
            state = k.CommitMutableState(db.initial_state())
            state.attachment_mutating().set(att, att.create_key(), ids[len(data)])
            db.commit_mutations("with a blob", state)
        db.close()
        met = True

        local = k.CommitDatabase.open(path)
        assert bytes(local.read_blob(ids[BIG], BIG, 0)) == big
        met &= line("local: %d MiB in 1 MiB pieces, against one read" % (BIG // MiB),
                    best(whole(local, ids[BIG], BIG)), best(pieces(local, ids[BIG], BIG, MiB)), 1.5)
        met &= line("local: 8 MiB in 1 KiB pieces, against one read",
                    best(whole(local, ids[SMALL], SMALL)), best(pieces(local, ids[SMALL], SMALL, 1024)), 3.0)
        local.close()

        server = Server(path, folder, 1)
        try:
            served = k.CommitDatabase.connect_local(server.socket)
            met &= line("served: %d MiB in 1 MiB pieces, against one read" % (BIG // MiB),
                        best(whole(served, ids[BIG], BIG)), best(pieces(served, ids[BIG], BIG, MiB)), 1.5)
            served.close()
        finally:
            server.close()

        count = [0]

        def fresh():
            count[0] += 1
            target = os.path.join(folder, "target-%d.kqc" % count[0])
            k.CommitDatabase.create(target).close()
            return target

        def timed_fresh(work):
            times = []
            for _ in range(TRIALS):
                target = fresh()
                start = time.perf_counter()
                work(target)
                times.append(time.perf_counter() - start)
                os.remove(target)
            return min(times)

        def create(target):
            db = k.CommitDatabase.open(target)
            db.create_blob(LAYOUT, k.ValueBlob(big))
            db.close()

        def sync(piece):
            def run(target):
                source = k.CommitDatabase.open(path)
                db = k.CommitDatabase.open(target)
                args = (source.commit_databasing(), db.commit_databasing(), k.CommitSynchronizer.MODE_FETCH)
                synchronizer = k.CommitSynchronizer(*args, size_of_packed_blobs=piece)
                info = synchronizer.sync()
                assert info.fetch().blob_bytes() == BIG + SMALL
                db.close()
                source.close()
            return run

        reference = timed_fresh(create)
        met &= line("sync of %d MiB in 1 MiB pieces, against create_blob" % (BIG // MiB), reference,
                    timed_fresh(sync(MiB)), 2.0)
        met &= line("sync of %d MiB in 25 MB pieces, against create_blob" % (BIG // MiB), reference,
                    timed_fresh(sync(25000000)), 2.0)
        if not met:
            print("a goal was missed (timings on a busy machine vary; see the README)")
    finally:
        shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
