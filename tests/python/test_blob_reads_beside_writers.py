"""A blob read in pieces at a steady pace (a piece, then some work of the reader's own) keeps no
writer waiting: a writer of another process stores its blob while the pass goes on, whether the
reader reads the file itself or through a server; in WAL the log stays as small as beside readers
of whole blobs, since the pass never keeps checkpoints from passing; and writers of the reader's own
process store theirs beside it too. Writers in real processes, the file checked by the sqlite3
tool."""
import hashlib
import os
import subprocess
import tempfile
import threading
import time
import uuid

import pytest

import kqtavik as k
from writer_process import OPENING, start_writer

MiB = 1 << 20
PIECE = 64 * 1024
LAYOUT = k.BlobLayout.parse("uchar-1")

# The other process: opens the file, says "ready", and on "go" stores blobs of the given size,
# one or (with "until stop") until told "stop"; then says "ok <count>" or "failed <error>".
WRITER = OPENING + r"""
size, until_stop = int(sys.argv[2]), sys.argv[3] == "until-stop"
count = 0
try:
    while True:
        db.create_blob(layout, k.ValueBlob(os.urandom(size)))
        count += 1
        if not until_stop or stop.is_set():
            break
    print("ok", count, flush=True)
except k.TavikError as error:
    print("failed", error, flush=True)
db.close()
"""


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as path:
        yield path


def make(path, journal, size):
    backend = k.CommitDatabaseSQLite.create(path)
    if journal == "wal":
        backend.sqlite().set_pragma("journal_mode", "WAL")
    database = k.CommitDatabase(backend.commit_databasing())
    definitions = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Pieces")
    attachment = definitions.create_attachment(ns, "raw", definitions.create_concept(ns, "Thing"), k.Type.BLOB_ID)
    database.extend_definitions(definitions.const())
    data = os.urandom(size)
    blob = database.create_blob(LAYOUT, k.ValueBlob(data))
    state = k.CommitMutableState(database.initial_state())
    state.attachment_mutating().set(attachment, attachment.create_key(), blob)
    database.commit_mutations("with blob", state)
    database.close()
    return blob, hashlib.sha256(data).digest()


class Served:
    """The file served by a server stepped on a thread of this process, and a peer of it."""

    def __init__(self, folder, path):
        self.stop, self.serving = k.Cancelation(), True
        socket = os.path.join(folder, "s")
        self.server = k.CommitDatabaseServer(path, k.Socket.create_passive_local(socket), k.LoggerNull().logging(),
                                             self.stop)
        self.server.start()
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()
        self.database = k.CommitDatabase.connect_local(socket)

    def _serve(self):
        # Steps that do not wait, so that close() does not wait for a step's whole time.
        while self.serving:
            if not self.server.step(0):
                time.sleep(0.01)

    def close(self):
        self.database.close()
        self.serving = False
        self.thread.join(30)
        self.stop.cancel()
        self.server.finish()


class Writer:
    """The writer process, started and ready before the reader's pass begins."""

    def __init__(self, path, size, until_stop):
        self.process = start_writer(WRITER, path, str(size), "until-stop" if until_stop else "once")

    def tell(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def answer(self):
        out = self.process.communicate(timeout=60)[0].split()
        return out[0], " ".join(out[1:])


def read_in_pieces(database, blob, size, pause, each=lambda at: None):
    """The blob's bytes, read PIECE by PIECE with pause seconds of other work after each."""
    pieces = []
    for at in range(0, size, PIECE):
        pieces.append(bytes(database.read_blob(blob, min(PIECE, size - at), at)))
        each(at)
        time.sleep(pause)
    return b"".join(pieces)


@pytest.mark.parametrize("journal", ["delete", "wal"])
@pytest.mark.parametrize("road", ["file", "served"])
def test_a_writer_of_another_process_stores_its_blob_while_the_pass_goes_on(folder, journal, road):
    size = 8 * MiB
    path = os.path.join(folder, "pieces.kqc")
    blob, digest = make(path, journal, size)
    served = Served(folder, path) if road == "served" else None
    database = served.database if served else k.CommitDatabase.open(path)
    writer = Writer(path, 100, until_stop=False)
    stored_at = []

    def each(at):
        if at == PIECE:  # the pass is under way: its handle is kept between the reads
            writer.tell()
        elif at > PIECE and not stored_at and writer.process.poll() is not None:
            stored_at.append(at)

    try:
        read = read_in_pieces(database, blob, size, 0.005, each)
    finally:
        outcome = writer.answer()
        database.close()
        if served:
            served.close()
    assert hashlib.sha256(read).digest() == digest
    assert outcome == ("ok", "1"), outcome
    # Before the pass's end: it never waited for the pass to be over.
    assert stored_at and stored_at[0] < size - 16 * PIECE, (stored_at, size)
    assert subprocess.run(["sqlite3", path, "SELECT count(*) FROM kq_blob;"], capture_output=True,
                          text=True, check=True).stdout.strip() == "2"


def test_in_wal_a_steady_pass_keeps_no_checkpoint_from_passing(folder):
    """A writer of another process stores 4 KiB blobs for as long as the pass lasts: with the pass
    holding its snapshot, the log would grow by every one of them (tens of MiB); checkpoints that
    pass keep it near the size at which they run (4 MiB)."""
    size = 16 * MiB
    path = os.path.join(folder, "log.kqc")
    blob, digest = make(path, "wal", size)
    database = k.CommitDatabase.open(path)
    writer = Writer(path, 4096, until_stop=True)
    largest = [0]

    def each(at):
        if at == 0:
            writer.tell()
        if os.path.exists(path + "-wal"):
            largest[0] = max(largest[0], os.path.getsize(path + "-wal"))

    try:
        read = read_in_pieces(database, blob, size, 0.010, each)
    finally:
        writer.tell()
        outcome = writer.answer()
        database.close()
    assert hashlib.sha256(read).digest() == digest
    assert outcome[0] == "ok" and int(outcome[1]) > 0, outcome
    assert largest[0] < 12 * MiB, largest[0]
    assert subprocess.run(["sqlite3", path, "PRAGMA integrity_check;"], capture_output=True, text=True,
                          check=True).stdout.strip() == "ok"


@pytest.mark.parametrize("journal", ["delete", "wal"])
def test_writers_of_the_reader_s_own_process_store_beside_it(folder, journal):
    """Another connection of the same process, on another thread, commits blob after blob while
    a pass goes on: every blob is stored, before the pass's end, and the pass reads its bytes."""
    size = 8 * MiB
    path = os.path.join(folder, "own.kqc")
    blob, digest = make(path, journal, size)
    reader, writer = k.CommitDatabase.open(path), k.CommitDatabase.open(path)
    started, stored, failures = threading.Event(), [], []

    def write():
        started.wait(30)
        try:
            for i in range(20):
                stored.append(writer.create_blob(LAYOUT, k.ValueBlob(os.urandom(100) + bytes([i]))))
        except k.TavikError as error:
            failures.append(error)

    thread = threading.Thread(target=write)
    thread.start()
    done_at = []

    def each(at):
        started.set()
        if not done_at and not thread.is_alive():
            done_at.append(at)

    try:
        read = read_in_pieces(reader, blob, size, 0.005, each)
    finally:
        started.set()
        thread.join(60)
    assert not failures, failures
    assert hashlib.sha256(read).digest() == digest
    assert len(set(stored)) == 20 and done_at and done_at[0] < size - PIECE, done_at
    assert all(len(bytes(reader.read_blob(one, 101, 0))) == 101 for one in stored)
    reader.close()
    writer.close()


# The steady writer: stores a 100-byte blob every 2 ms from "go" until "stop", then says how many.
STEADY_WRITER = OPENING + r"""
count = 0
while not stop.is_set():
    db.create_blob(layout, k.ValueBlob(os.urandom(100)))
    count += 1
    time.sleep(0.002)
print("ok", count, flush=True)
db.close()
"""


@pytest.mark.parametrize("journal", ["delete", "wal"])
@pytest.mark.parametrize("writer_in", ["another process", "this process"])
@pytest.mark.parametrize("piece", [4096, 65536])
def test_a_reader_that_never_pauses_and_a_steady_writer_both_go_on(folder, journal, writer_in, piece):
    """A writer stores a small blob every 2 ms while a pass reads a 32 MiB blob in pieces without
    pausing: the pass neither ends at every commit nor walks the row from its start at every new
    opening, so it ends while the writer has stored a few dozen blobs (alone it takes a few tens of
    ms; letting go at every commit and walking the row again, thousands of the writer's stores
    went by), and the writer goes on storing meanwhile."""
    size = 32 * MiB
    path = os.path.join(folder, "steady.kqc")
    blob, digest = make(path, journal, size)
    database = k.CommitDatabase.open(path)
    stored, stop, failures = [0], threading.Event(), []
    if writer_in == "another process":
        writer = start_writer(STEADY_WRITER, path, go=True)
        count = lambda: None  # noqa: E731
    else:
        other = k.CommitDatabase.open(path)

        def write():
            try:
                while not stop.is_set():
                    other.create_blob(LAYOUT, k.ValueBlob(os.urandom(100)))
                    stored[0] += 1
                    time.sleep(0.002)
            except k.TavikError as error:
                failures.append(error)

        thread = threading.Thread(target=write)
        thread.start()
    time.sleep(0.1)  # the writer under way
    try:
        read = b"".join(bytes(database.read_blob(blob, min(piece, size - at), at)) for at in range(0, size, piece))
    finally:
        if writer_in == "another process":
            writer.stdin.write("stop\n")
            writer.stdin.flush()
            outcome = writer.communicate(timeout=60)[0].split()
            stored[0] = int(outcome[1]) if outcome and outcome[0] == "ok" else -1
        else:
            stop.set()
            thread.join(60)
            other.close()
        database.close()
    assert hashlib.sha256(read).digest() == digest
    assert not failures, failures
    # The writer's count from its start (0.1 s before the pass) to the pass's end: a pass that
    # starved beside it took seconds (thousands of stores); one that goes on takes a fraction of a
    # second alone, and a few times that on two busy cores.
    assert 0 < stored[0] < 1200, stored[0]
    assert subprocess.run(["sqlite3", path, "SELECT count(*) FROM kq_blob;"], capture_output=True,
                          text=True, check=True).stdout.strip() == str(1 + stored[0])


# Stores count blobs of size bytes, one a millisecond, from "go" on; then says "ok".
COUNTED_WRITER = r"""
import os, sys, time
import kqtavik as k
db = k.CommitDatabase.open(sys.argv[1])
layout = k.BlobLayout.parse("uchar-1")
print("ready", flush=True)
sys.stdin.readline()
for _ in range(int(sys.argv[2])):
    db.create_blob(layout, k.ValueBlob(os.urandom(int(sys.argv[3]))))
    time.sleep(0.001)
db.close()
print("ok", flush=True)
"""


@pytest.mark.parametrize("size, piece", [(4 * MiB, PIECE), (16 * MiB, 4096)])
def test_in_wal_a_reader_that_never_pauses_lets_the_log_start_over(folder, size, piece):
    """Pass after pass without a pause (a 4 MiB blob in 64 KiB pieces: many short passes; 16 MiB in
    4 KiB pieces: passes that let go of their snapshot as the log grows) beside a writer of another
    process that stores 1,000 blobs of 8 KiB: every new pass begins just behind the log's end, so
    the writers' checkpoints never reach it and the log would never start over (it took in every
    commit: about 20 MiB);
    between the passes the log is copied back, so that it starts over and stays near the size at
    which checkpoints run (4 MiB)."""
    path = os.path.join(folder, "never-pauses.kqc")
    blob, digest = make(path, "wal", size)
    database = k.CommitDatabase.open(path)
    writer = start_writer(COUNTED_WRITER, path, "400", "16384", go=True)
    largest, passes = 0, 0
    try:
        while writer.poll() is None:  # no pause between the passes either: their bytes are checked after
            pieces = [bytes(database.read_blob(blob, min(piece, size - at), at)) for at in range(0, size, piece)]
            largest = max(largest, os.path.getsize(path + "-wal"))
            passes += 1
    finally:
        outcome = writer.communicate(timeout=60)[0].strip()
        database.close()
    assert outcome == "ok", outcome
    assert passes > 0 and largest < 12 * MiB, (passes, largest)
    assert hashlib.sha256(b"".join(pieces)).digest() == digest
    assert subprocess.run(["sqlite3", path, "SELECT count(*) FROM kq_blob;"], capture_output=True, text=True,
                          check=True).stdout.strip() == "401"
    assert subprocess.run(["sqlite3", path, "PRAGMA integrity_check;"], capture_output=True, text=True,
                          check=True).stdout.strip() == "ok"
