"""What an upload through a blob stream costs, side by side in one run.

1. A 128 MiB blob streamed in 1 MiB pieces (blob_stream_create, blob_stream_append, blob_stream_close
   of CommitDatabase) against create_blob of the same bytes, into a fresh commit database file,
   locally and through a CommitDatabaseServer over a Unix socket; in SQLite's default journal mode
   (DELETE) and in WAL. Goals: the stream within 1.5x of create_blob locally, 2x served; the slowest
   piece within 5x the median piece.
2. Four clients of one server each streaming 64 MB at once (1 MiB pieces) while a fifth writes a
   small blob every 20 ms. Goals: all finish; the small writer's longest wait under 0.5 s.

Wall-clock times, best of TRIALS for part 1 (files made fresh each time, their creation not timed).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_stream_uploads.py
"""
import os
import statistics
import sys
import tempfile
import threading
import time

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import Server  # noqa: E402

MiB = 1 << 20
LAYOUT = k.BlobLayout.parse("uchar-1")
TRIALS = int(os.environ.get("TAVIK_BENCH_TRIALS", "2"))


def fresh(folder, name, journal):
    path = os.path.join(folder, name)
    backend = k.CommitDatabaseSQLite.create(path)
    if journal == "wal":
        backend.sqlite().set_pragma("journal_mode", "WAL")
    backend.close()
    return path


def upload(db, pieces):
    times = []
    start = time.perf_counter()
    s = db.blob_stream_create(LAYOUT, sum(len(p) for p in pieces))
    for piece in pieces:
        t = time.perf_counter()
        db.blob_stream_append(s, piece)
        times.append(time.perf_counter() - t)
    db.blob_stream_close(s)
    return time.perf_counter() - start, times


def part1(folder):
    print("128 MiB in 1 MiB pieces against create_blob of the same bytes (best of %d)" % TRIALS)
    print("%-7s %-8s %10s %10s %7s %10s %10s %6s" % ("journal", "where", "create_blob", "stream", "ratio",
                                                    "median pc", "slowest pc", "ratio"))
    trial = [0]
    for journal in ("delete", "wal"):
        for where in ("local", "served"):
            best_blob, best_stream, best_times = None, None, None
            for _ in range(TRIALS):
                data = os.urandom(128 * MiB)
                pieces = [k.ValueBlob(data[at:at + MiB]) for at in range(0, len(data), MiB)]
                whole = k.ValueBlob(data)
                trial[0] += 1
                results = {}
                for kind in ("blob", "stream"):
                    path = fresh(folder, "f%d%s.kqc" % (trial[0], kind), journal)
                    server = Server(path, folder, 50) if where == "served" else None
                    db = k.CommitDatabase.connect_local(server.socket) if server else k.CommitDatabase.open(path)
                    if kind == "blob":
                        t = time.perf_counter()
                        db.create_blob(LAYOUT, whole)
                        results[kind] = (time.perf_counter() - t, None)
                    else:
                        results[kind] = upload(db, pieces)
                    db.close()
                    if server:
                        server.close()
                    os.remove(path)
                if best_blob is None or results["blob"][0] < best_blob:
                    best_blob = results["blob"][0]
                if best_stream is None or results["stream"][0] < best_stream:
                    best_stream, best_times = results["stream"]
            median, slowest = statistics.median(best_times), max(best_times)
            print("%-7s %-8s %9.2fs %9.2fs %6.2fx %8.1fms %8.1fms %5.1fx" % (
                journal, where, best_blob, best_stream, best_stream / best_blob, median * 1e3, slowest * 1e3,
                slowest / median))


def part2(folder):
    print("four clients streaming 64 MB each at once, a fifth writing a small blob every 20 ms (served)")
    for journal in ("delete", "wal"):
        path = fresh(folder, "many-%s.kqc" % journal, journal)
        server = Server(path, folder, 50)
        done = threading.Event()
        results, waits, errors = {}, [], []

        def uploader(n):
            try:
                db = k.CommitDatabase.connect_local(server.socket)
                data = os.urandom(64 * 10**6)
                pieces = [k.ValueBlob(data[at:at + MiB]) for at in range(0, len(data), MiB)]
                results[n] = upload(db, pieces)[0]
                db.close()
            except k.TavikError as error:
                errors.append(str(error))

        def small_writer():
            db = k.CommitDatabase.connect_local(server.socket)
            n = 0
            while not done.is_set():
                n += 1
                t = time.perf_counter()
                try:
                    db.create_blob(LAYOUT, k.ValueBlob(b"small %d" % n))
                except k.TavikError as error:
                    errors.append(str(error))
                waits.append(time.perf_counter() - t)
                time.sleep(0.02)
            db.close()

        small = threading.Thread(target=small_writer)
        small.start()
        start = time.perf_counter()
        threads = [threading.Thread(target=uploader, args=(n,)) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.perf_counter() - start
        done.set()
        small.join()
        server.close()
        print("%-7s finished %d of 4 in %.1fs (each %s s); small writes %d, median %.1f ms, longest %.0f ms;"
              " errors %d %s" % (journal, len(results), elapsed,
                                 "/".join("%.1f" % results[n] for n in sorted(results)), len(waits),
                                 statistics.median(waits) * 1e3, max(waits) * 1e3, len(errors),
                                 errors[:1]))
        os.remove(path)


def main():
    folder = tempfile.mkdtemp(prefix="bench_uploads_", dir="/tmp")
    part1(folder)
    part2(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
