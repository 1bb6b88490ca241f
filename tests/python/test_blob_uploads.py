"""Blob uploads through streams and zero blobs: several writers at once, the rows that pieces make, the
blobs that another writer stored, writers killed on the way, and files whose open streams and zero
blobs earlier builds laid out; frozen blobs read back in pieces. Rows are read back by the sqlite3 tool in its own process, ids
recomputed by hashlib."""

import hashlib
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import time

import kqtavik
import pytest

from test_sqlite import sqlite3

LAYOUT = kqtavik.BlobLayout.parse("uchar-1")
MiB = 1 << 20


def blob_id(data):
    return hashlib.sha1(struct.pack("<qQ", 0, 1) + data).hexdigest()


def value_id(data):
    return kqtavik.ValueBlobId(LAYOUT, kqtavik.ValueBlob(data))


def rows(path, sql):
    return sqlite3(path, sql, "-readonly", "-cmd", ".timeout 10000")


@pytest.fixture
def short_dir():
    with tempfile.TemporaryDirectory(dir="/tmp") as path:
        yield path


@pytest.fixture
def commit_file(short_dir):
    path = os.path.join(short_dir, "t.kqc")
    kqtavik.CommitDatabase.create(path).close()
    return path


# ---- writers at once ---------------------------------------------------------------------

# One writer: three 2 MB blobs through streams in 512 KiB pieces, and a zero blob written and
# frozen; prints "finished" or the error.
WRITER = textwrap.dedent("""
    import os, sys
    import kqtavik as k
    L = k.BlobLayout.parse("uchar-1")
    mode, where = sys.argv[1:]
    if mode == "local":
        db = k.CommitDatabase.open(where)
    else:
        db = k.CommitDatabase.connect_local(where)
    try:
        for i in range(3):
            data = os.urandom(2 << 20)
            s = db.blob_stream_create(L, len(data))
            for at in range(0, len(data), 1 << 19):
                db.blob_stream_append(s, k.ValueBlob(data[at:at + (1 << 19)]))
            bid = db.blob_stream_close(s)
            assert bytes(db.blob(bid)) == data
        backend = db.commit_databasing()
        data = os.urandom(1 << 20)
        zid = k.ValueBlobId(L, k.ValueBlob(data))
        backend.create_zero_blob(zid, L, len(data))
        for at in range(0, len(data), 1 << 18):
            backend.write_blob(zid, k.ValueBlob(data[at:at + (1 << 18)]), at)
        assert backend.freeze_blob(zid)
        assert bytes(backend.blob(zid)) == data
        print("finished")
    except k.TavikError as e:
        print("failed: " + str(e))
""")


@pytest.mark.parametrize("journal", ["delete", "wal"])
@pytest.mark.parametrize("mode", ["local", "served"])
def test_writers_at_once_all_finish(short_dir, commit_file, mode, journal):
    if journal == "wal":
        sqlite3(commit_file, "PRAGMA journal_mode=WAL")
    where = commit_file
    server = None
    if mode == "served":
        where = os.path.join(short_dir, "s")
        stop = kqtavik.Cancelation()
        server = kqtavik.CommitDatabaseServer(commit_file, kqtavik.Socket.create_passive_local(where),
                                              kqtavik.LoggerNull().logging(), stop)
        server.start()
    writers = [subprocess.Popen([sys.executable, "-c", WRITER, mode, where], stdout=subprocess.PIPE, text=True)
               for _ in range(3)]
    try:
        deadline = time.monotonic() + 120
        while any(w.poll() is None for w in writers) and time.monotonic() < deadline:
            if server is not None:
                server.step(0)
            time.sleep(0.001)
        got = [w.communicate(timeout=5)[0].strip() for w in writers]
    finally:
        for w in writers:
            if w.poll() is None:
                w.kill()
        if server is not None:
            stop.cancel()
            server.finish()
    assert got == ["finished"] * 3
    assert rows(commit_file, "SELECT count(*), sum(frozen) FROM kq_blob") == "12|12\n"
    assert rows(commit_file, "PRAGMA integrity_check") == "ok\n"


# (name, a stream or zero-blob call on a file that another connection holds locked for a moment)
def call_stream_write(backend, sid, zid):
    backend.blob_stream_write(sid, kqtavik.ValueBlob(b"abc"), 0)


def call_stream_close(backend, sid, zid):
    backend.blob_stream_close(sid, value_id(b"abc"))


def call_zero_write(backend, sid, zid):
    backend.write_blob(zid, kqtavik.ValueBlob(b"xyz"), 0)


def call_freeze(backend, sid, zid):
    assert backend.freeze_blob(zid) is True


def call_create(backend, sid, zid):
    backend.blob_stream_create(LAYOUT, 10)


# in order: each call finds the rows that the one before it left
LOCKED_CALLS = [("stream write", call_stream_write), ("stream close", call_stream_close),
                ("zero blob write", call_zero_write), ("freeze", call_freeze), ("stream create", call_create)]


@pytest.mark.parametrize("journal", ["delete", "wal"])
def test_each_call_waits_out_another_writers_lock(commit_file, journal):
    import sqlite3 as other_library  # another connection, in the interpreter's own SQLite
    if journal == "wal":
        sqlite3(commit_file, "PRAGMA journal_mode=WAL")
    backend = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    sid = backend.blob_stream_create(LAYOUT, 3)
    zid = value_id(b"xyz")
    backend.create_zero_blob(zid, LAYOUT, 3)
    holder = other_library.connect(commit_file, isolation_level=None, check_same_thread=False)
    for name, call in LOCKED_CALLS:
        holder.execute("BEGIN EXCLUSIVE")
        release = threading.Timer(0.3, lambda: holder.execute("COMMIT"))
        release.start()
        try:
            call(backend, sid, zid)  # waits for the lock, then runs
        finally:
            release.join()
    holder.close()
    assert bytes(backend.blob(value_id(b"abc"))) == b"abc"
    assert bytes(backend.blob(zid)) == b"xyz"
    backend.close()


# ---- the rows that pieces make -----------------------------------------------------------

def test_pieces_are_rows_of_their_own_bytes_joined_at_close(commit_file):
    backend = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    data = os.urandom(5 * MiB + 3)
    sid = backend.blob_stream_create(LAYOUT, len(data))
    for at in range(0, len(data), MiB):
        backend.blob_stream_write(sid, kqtavik.ValueBlob(data[at:at + MiB]), at)
    # each piece one row of exactly its bytes, nothing reserved or copied
    assert rows(commit_file, f"SELECT start, end, length(data), frozen, stream FROM kq_blob "
                             f"WHERE identifier='sid-{sid}' ORDER BY start").split() == [
        f"{at}|{at + min(MiB, len(data) - at) - 1}|{min(MiB, len(data) - at)}|0|1"
        for at in range(0, len(data), MiB)]
    backend.blob_stream_close(sid, value_id(data))
    assert rows(commit_file, "SELECT identifier, size, start, end, chunked, frozen, stream, length(data) "
                             "FROM kq_blob") == f"{blob_id(data)}|{len(data)}|0|{len(data) - 1}|0|1|0|{len(data)}\n"
    assert bytes(backend.blob(value_id(data))) == data
    # one piece is the blob's row already: it is renamed, not copied
    small = b"one piece"
    sid = backend.blob_stream_create(LAYOUT, len(small))
    backend.blob_stream_write(sid, kqtavik.ValueBlob(small), 0)
    rowid = rows(commit_file, f"SELECT rowid FROM kq_blob WHERE identifier='sid-{sid}'")
    backend.blob_stream_close(sid, value_id(small))
    assert rows(commit_file, f"SELECT rowid FROM kq_blob WHERE identifier='{blob_id(small)}'") == rowid
    backend.close()


# ---- what another writer stored ----------------------------------------------------------

def zero_copy(backend, data, upto):
    bid = value_id(data)
    backend.create_zero_blob(bid, LAYOUT, len(data))
    for at in range(0, upto, MiB):
        backend.write_blob(bid, kqtavik.ValueBlob(data[at:min(at + MiB, upto)]), at)


def b_writes_on_then_freezes(b, data):
    try:
        b.write_blob(value_id(data), kqtavik.ValueBlob(data[MiB:2 * MiB]), MiB)
    except kqtavik.TavikError:
        pass
    assert b.freeze_blob(value_id(data)) is True  # as for a stored blob


def b_closes_a_stream_of_the_same_bytes(b, data):
    sid = b.blob_stream_create(LAYOUT, len(data))
    b.blob_stream_write(sid, kqtavik.ValueBlob(data[:2 * MiB]), 0)
    b.blob_stream_write(sid, kqtavik.ValueBlob(data[2 * MiB:]), 2 * MiB)
    b.blob_stream_close(sid, value_id(data))


def b_closes_a_stream_of_other_bytes_under_that_id(b, data):
    sid = b.blob_stream_create(LAYOUT, len(data))
    b.blob_stream_write(sid, kqtavik.ValueBlob(bytes(len(data))), 0)
    b.blob_stream_close(sid, value_id(data))  # answered as for a stored blob; its rows go


def b_syncs_an_unfrozen_copy(b, data):
    b.create_zero_blob(value_id(data), LAYOUT, len(data))  # A's frozen blob: nothing to write
    assert b.freeze_blob(value_id(data)) is True


# (name, what B does after A stored the blob whole): A's blob stays, its rows untouched
AFTER_A_STORED = [
    ("B's write is refused and its clean-up freeze", b_writes_on_then_freezes),
    ("B closes a stream of the same bytes", b_closes_a_stream_of_the_same_bytes),
    ("B closes a stream of other bytes under that id", b_closes_a_stream_of_other_bytes_under_that_id),
    ("B copies it again", b_syncs_an_unfrozen_copy),
]


@pytest.mark.parametrize("name, after", AFTER_A_STORED, ids=[row[0] for row in AFTER_A_STORED])
def test_nothing_a_writer_stored_is_deleted_by_another(commit_file, name, after):
    a = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    b = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    data = os.urandom(4 * MiB)
    zero_copy(b, data, MiB)  # B's copy began first
    zero_copy(a, data, len(data))
    assert a.freeze_blob(value_id(data)) is True
    stored = rows(commit_file, f"SELECT rowid, start, end, length(data) FROM kq_blob "
                               f"WHERE identifier='{blob_id(data)}'")
    after(b, data)
    assert rows(commit_file, f"SELECT rowid, start, end, length(data) FROM kq_blob "
                             f"WHERE identifier='{blob_id(data)}'") == stored
    assert bytes(a.read_blob(value_id(data), len(data), 0)) == data
    assert rows(commit_file, "SELECT count(*) FROM kq_blob") == "1\n"


def test_a_stream_written_through_two_connections_takes_the_id_of_its_bytes(commit_file):
    a = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    b = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    mine = os.urandom(2 * MiB)
    sid = a.blob_stream_create(LAYOUT, len(mine))
    a.blob_stream_write(sid, kqtavik.ValueBlob(mine), 0)
    b.blob_stream_write(sid, kqtavik.ValueBlob(b"other"), 100)  # by its id, through another connection
    stored = mine[:100] + b"other" + mine[105:]
    with pytest.raises(kqtavik.TavikError) as refused:
        a.blob_stream_close(sid, value_id(mine))
    assert ":SQLiteBlobErrors:12:" in str(refused.value) and blob_id(stored) in str(refused.value)
    assert a.blob_info(value_id(mine)) is None
    sid = a.blob_stream_create(LAYOUT, len(mine))
    a.blob_stream_write(sid, kqtavik.ValueBlob(mine), 0)
    b.blob_stream_write(sid, kqtavik.ValueBlob(b"other"), 100)
    a.blob_stream_close(sid, value_id(stored))
    assert bytes(a.blob(value_id(stored))) == stored


# ---- local zero blobs --------------------------------------------------------------------

def test_local_zero_blobs_are_written_at_any_offset_and_frozen_with_their_zero_fill(commit_file):
    backend = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    data = bytearray(3 * MiB + 5)
    data[2 * MiB:2 * MiB + 4] = b"tail"
    data[10:14] = b"head"
    bid = value_id(bytes(data))
    assert backend.create_zero_blob(bid, LAYOUT, len(data)) is True
    backend.write_blob(bid, kqtavik.ValueBlob(b"tail"), 2 * MiB)  # past what was written
    backend.write_blob(bid, kqtavik.ValueBlob(b"head"), 10)
    assert backend.freeze_blob(bid) is True  # the rest is zeros
    assert bytes(backend.blob(bid)) == bytes(data)
    assert rows(commit_file, "SELECT count(*), sum(length(data)), min(frozen) FROM kq_blob") == f"1|{len(data)}|1\n"
    # the id of other bytes is still refused, and only the unfrozen rows go
    other = value_id(b"xyz")
    backend.create_zero_blob(other, LAYOUT, 3)
    backend.write_blob(other, kqtavik.ValueBlob(b"y"), 1)
    with pytest.raises(kqtavik.TavikError, match=":SQLiteBlobErrors:12:"):
        backend.freeze_blob(other)
    assert rows(commit_file, "SELECT count(*) FROM kq_blob") == "1\n"


# ---- writers killed ----------------------------------------------------------------------

KILLED = textwrap.dedent("""
    import os, sys
    import kqtavik as k
    db = k.CommitDatabase.open(sys.argv[1]).commit_databasing()
    s = db.blob_stream_create(k.BlobLayout.parse("uchar-1"), 16 << 20)
    print(s, flush=True)
    piece = k.ValueBlob(os.urandom(1 << 20))
    for i in range(15):
        db.blob_stream_write(s, piece, i << 20)
    print("written", flush=True)
    sys.stdin.readline()
""")


def test_a_killed_writer_leaves_its_stream_and_nothing_else(commit_file):
    writer = subprocess.Popen([sys.executable, "-c", KILLED, commit_file], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    sid = writer.stdout.readline().strip()
    assert writer.stdout.readline().strip() == "written"
    os.kill(writer.pid, signal.SIGKILL)
    writer.wait(30)
    kqtavik.CommitDatabase.open(commit_file).close()
    assert rows(commit_file, "SELECT DISTINCT identifier, frozen FROM kq_blob") == f"sid-{sid}|0\n"
    assert rows(commit_file, "SELECT count(*), sum(length(data)) FROM kq_blob") == f"15|{15 * MiB}\n"


def old_rows(path, statements):
    """Rows as an earlier build left them, written by the sqlite3 tool."""
    sqlite3(path, "BEGIN; " + " ".join(statements) + " COMMIT;")


def insert(identifier, size, start, end, length, frozen=0, stream=1, fill="zeroblob({n})"):
    data = fill.format(n=length)
    return (f"INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, stream, data) VALUES "
            f"('{identifier}', 'uchar-1', {size}, 0, {start}, {end}, {frozen}, {stream}, {data});")


def test_rows_that_killed_writers_of_earlier_builds_left_go_at_the_next_open_for_writing(commit_file):
    sid = "sid-00000000-0000-4000-8000-0000000000aa"
    gone = "sid-00000000-0000-4000-8000-0000000000bb"
    old_rows(commit_file, [
        insert(sid, 100, 0, 99, 10),
        insert("grow-" + sid, 100, 0, 99, 20),  # a growth's copy of a row still there
        insert("grow-" + gone, 100, 0, 99, 20),  # a growth killed once its row was gone: put back
    ])
    kqtavik.CommitDatabase.open(commit_file, readonly=True).close()
    assert rows(commit_file, "SELECT count(*) FROM kq_blob") == "3\n"  # a read-only open changes nothing
    kqtavik.CommitDatabase.open(commit_file).close()
    assert rows(commit_file, "SELECT identifier, length(data) FROM kq_blob ORDER BY identifier").split() == [
        f"{sid}|10", f"{gone}|20"]
    assert rows(commit_file, "PRAGMA integrity_check") == "ok\n"


# ---- open streams and zero blobs of earlier builds ---------------------------------------

SID = "00000000-0000-4000-8000-000000000001"


def reserved_whole(identifier, data, written):
    """Rows of the build of b7a5755: reserved at their final size, written in place."""
    return insert(identifier, len(data), 0, len(data) - 1, len(data),
                  fill=f"x'{data[:written].hex()}{'00' * (len(data) - written)}'")


def grown_in_part(identifier, data, written):
    """Rows of the build after it: laid out at their final ranges, their data grown as far as written."""
    return insert(identifier, len(data), 0, len(data) - 1, written, fill=f"x'{data[:written].hex()}'")


def empty_reserved(identifier, data, written):
    return insert(identifier, len(data), 0, len(data) - 1, 0, fill="zeroblob(0)")


# (name, rows as that build left them): the stream goes on from where it was and closes into its blob
OLD_STREAMS = [
    ("reserved whole, half written", reserved_whole),
    ("grown as far as written", grown_in_part),
    ("laid out, nothing written", empty_reserved),
]


@pytest.mark.parametrize("name, layout", OLD_STREAMS, ids=[row[0] for row in OLD_STREAMS])
def test_open_streams_of_earlier_builds_continue_and_close(commit_file, name, layout):
    data = os.urandom(3000)
    written = 0 if layout is empty_reserved else 1200
    # a stream, and a zero blob of the same form under its blob's id
    old_rows(commit_file, [layout(f"sid-{SID}", data, written), layout(blob_id(data[::-1]), data[::-1], written)])
    sqlite3(commit_file, f"UPDATE kq_blob SET stream=0 WHERE identifier='{blob_id(data[::-1])}'")
    backend = kqtavik.CommitDatabase.open(commit_file).commit_databasing()
    sid = kqtavik.ValueUUId(SID)
    backend.blob_stream_write(sid, kqtavik.ValueBlob(data[written:2000]), written)
    backend.blob_stream_write(sid, kqtavik.ValueBlob(data[2000:]), 2000)
    backend.blob_stream_close(sid, value_id(data))
    assert bytes(backend.blob(value_id(data))) == data
    zid, back = value_id(data[::-1]), data[::-1]
    backend.write_blob(zid, kqtavik.ValueBlob(back[written:]), written)
    assert backend.freeze_blob(zid) is True
    assert bytes(backend.blob(zid)) == back
    assert rows(commit_file, "SELECT identifier, start, end, frozen, stream, length(data) FROM kq_blob "
                             "ORDER BY identifier").split() == sorted(
        [f"{blob_id(data)}|0|2999|1|0|3000", f"{blob_id(back)}|0|2999|1|0|3000"])
    backend.close()


# ---- reads in pieces ---------------------------------------------------------------------

def read_in_pieces(db, bid, size, piece, offsets=None):
    offsets = range(0, size, piece) if offsets is None else offsets
    return {at: bytes(db.read_blob(bid, min(piece, size - at), at)) for at in offsets}


def joined(pieces):
    return b"".join(pieces[at] for at in sorted(pieces))


@pytest.mark.parametrize("piece, size", [(1, 9000), (1000, 3 * MiB), (4097, 3 * MiB), (MiB, 3 * MiB + 7)])
def test_a_blob_read_in_pieces_reads_back_its_bytes(commit_file, piece, size):
    data = os.urandom(size)
    db = kqtavik.CommitDatabase.open(commit_file)
    bid = db.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    assert hashlib.sha1(joined(read_in_pieces(db, bid, size, piece))).digest() == hashlib.sha1(data).digest()
    db.close()


# What a caller does between two reads of a pass over blob a (b: another blob of the same file).
def between_another_blobs_pass(db, a, b):
    read_in_pieces(db, b, 2 * MiB, 300000, [600000, 900000])


def between_a_write(db, a, b):
    db.create_blob(LAYOUT, kqtavik.ValueBlob(os.urandom(1000)))


def between_a_rolled_back_transaction(db, a, b):
    backend = db.commit_databasing()
    backend.begin_transaction()
    db.read_blob(a, 10, 5)
    db.create_blob(LAYOUT, kqtavik.ValueBlob(os.urandom(1000)))
    backend.rollback()


def between_a_committed_transaction(db, a, b):
    backend = db.commit_databasing()
    backend.begin_transaction()
    db.read_blob(a, 10, 2 * MiB - 10)
    backend.commit()


def between_looks(db, a, b):
    assert db.blob_info(a).size() == 2 * MiB and a in db.blob_ids()


@pytest.mark.parametrize("between", [between_another_blobs_pass, between_a_write,
                                     between_a_rolled_back_transaction, between_a_committed_transaction,
                                     between_looks])
def test_a_pass_of_reads_goes_on_after_other_calls(commit_file, between):
    first, second = os.urandom(2 * MiB), os.urandom(2 * MiB)
    db = kqtavik.CommitDatabase.open(commit_file)
    a, b = (db.create_blob(LAYOUT, kqtavik.ValueBlob(data)) for data in (first, second))
    # backwards, forwards and across pieces, with the call between every two reads
    offsets = [MiB + 512, 100, MiB - 5, 2 * MiB - 1000, 0]
    got = {}
    for at in offsets:
        got.update(read_in_pieces(db, a, 2 * MiB, 1000, [at]))
        between(db, a, b)
    assert got == {at: first[at:at + 1000] for at in offsets}
    db.close()


def exclusive_lock_free(path, wait_ms=0):
    # Another process asks for the lock that no reader may hold, waiting at most wait_ms for it.
    done = subprocess.run(["sqlite3", "-cmd", f".timeout {wait_ms}", path, "BEGIN EXCLUSIVE; COMMIT;"],
                          capture_output=True, text=True)
    assert done.returncode == 0 or "locked" in done.stderr, done.stderr
    return done.returncode == 0


def checkpoint_truncates(path):
    # A checkpoint that empties the log waits (here up to 5 s) for every reader of an older snapshot.
    return sqlite3(path, "PRAGMA wal_checkpoint(TRUNCATE)", "-cmd", ".timeout 5000").split("|")[0] == "0"


def test_a_pass_of_reads_holds_the_files_read_lock_only_until_it_ends(commit_file):
    data = os.urandom(2 * MiB)
    db = kqtavik.CommitDatabase.open(commit_file)
    bid = db.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    assert joined(read_in_pieces(db, bid, len(data), 256 * 1024)) == data
    assert exclusive_lock_free(commit_file)  # the pass read up to the blob's end
    db.read_blob(bid, 1000, 0)
    db.blob_ids()
    assert exclusive_lock_free(commit_file)  # any other call ends it
    db.read_blob(bid, 1000, 0)
    assert exclusive_lock_free(commit_file, 5000)  # and so does a short idle time, whatever the caller does
    assert bytes(db.read_blob(bid, 1000, 1000)) == data[1000:2000]
    db.close()
    assert exclusive_lock_free(commit_file)


def test_a_blob_deleted_while_a_pass_idles_is_gone_at_the_next_read(commit_file):
    data = os.urandom(2 * MiB)
    backend = kqtavik.CommitDatabaseSQLite.open(commit_file)
    backend.sqlite().set_pragma("journal_mode", "WAL")  # readers do not keep writers out
    backend.close()
    db = kqtavik.CommitDatabase.open(commit_file)
    bid = db.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    assert bytes(db.read_blob(bid, 1000, 0)) == data[:1000]
    sqlite3(commit_file, "DELETE FROM kq_blob", "-cmd", ".timeout 10000")
    assert checkpoint_truncates(commit_file)  # so the pass, idle, has ended
    assert db.blob_info(bid) is None
    assert db.blob_ids() == set()
    with pytest.raises(kqtavik.TavikError):
        db.read_blob(bid, 1000, MiB)
    db.close()


# Another connection stores a blob while a reader leaves its pass one piece in: in the reader's
# thread, in another thread, in another process. Each waits out a lock for 10 s at most, then fails.
def store_here(path, data):
    other = kqtavik.CommitDatabase.open(path)
    other.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    other.close()


def store_in_another_thread(path, data):
    failed = []

    def store():
        try:
            store_here(path, data)
        except kqtavik.TavikError as error:
            failed.append(error)

    writer = threading.Thread(target=store)
    writer.start()
    writer.join(timeout=60)
    assert not writer.is_alive() and not failed, failed


STORE_ONE = ("import sys, kqtavik as k; db = k.CommitDatabase.open(sys.argv[1]); "
             "db.create_blob(k.BlobLayout.parse('uchar-1'), k.ValueBlob(sys.stdin.buffer.read())); print('stored')")


def store_in_another_process(path, data):
    done = subprocess.run([sys.executable, "-c", STORE_ONE, path], input=data, capture_output=True, timeout=60)
    assert done.stdout == b"stored\n", done.stderr


@pytest.mark.parametrize("journal", ["delete", "wal"])
@pytest.mark.parametrize("store", [store_here, store_in_another_thread, store_in_another_process])
def test_a_pass_left_idle_keeps_no_writer_out(commit_file, journal, store):
    if journal == "wal":
        sqlite3(commit_file, "PRAGMA journal_mode=WAL")
    data, more = os.urandom(3 * MiB), os.urandom(100000)
    db = kqtavik.CommitDatabase.open(commit_file)
    bid = db.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    pieces = read_in_pieces(db, bid, len(data), 4096, [0])  # then the reader does other things
    store(commit_file, more)
    if journal == "wal":
        assert checkpoint_truncates(commit_file)
    assert sqlite3(commit_file, "PRAGMA integrity_check", "-cmd", ".timeout 5000") == "ok\n"
    pieces.update(read_in_pieces(db, bid, len(data), 4096, range(4096, len(data), 4096)))
    assert hashlib.sha256(joined(pieces)).digest() == hashlib.sha256(data).digest()
    assert hashlib.sha256(bytes(db.blob(value_id(more)))).digest() == hashlib.sha256(more).digest()
    db.close()


def wait_for_exit(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return "hung"


def child_reads_in_pieces(path, bid, data, told, tell):
    # 0: its pieces read back the bytes, before and after it left a pass idle while its parent
    # took the file's lock.
    child = kqtavik.CommitDatabase.open(path)
    whole = joined(read_in_pieces(child, bid, len(data), 65536))
    read_in_pieces(child, bid, len(data), 4096, [0])
    os.write(tell, b"1" if hashlib.sha256(whole).digest() == hashlib.sha256(data).digest() else b"0")
    os.read(told, 1)
    later = bytes(child.read_blob(bid, 4096, 4096))
    child.close()
    return 0 if later == data[4096:8192] else 3


# The parent's pass is kept as it forks, and its timer may be ending it: before, during and after.
@pytest.mark.parametrize("delay", [0, 0.005, 0.015, 0.02, 0.025, 0.05])
def test_a_forked_child_reads_in_pieces_through_its_own_connection(commit_file, delay):
    data = os.urandom(2 * MiB)
    db = kqtavik.CommitDatabase.open(commit_file)
    bid = db.create_blob(LAYOUT, kqtavik.ValueBlob(data))
    assert bytes(db.read_blob(bid, 4096, 0)) == data[:4096]
    time.sleep(delay)
    up, down = os.pipe(), os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 2
        try:
            os.close(up[0])
            os.close(down[1])
            code = child_reads_in_pieces(commit_file, bid, data, down[0], up[1])
        finally:
            os._exit(code)
    os.close(up[1])
    os.close(down[0])
    try:
        ready, _, _ = select.select([up[0]], [], [], 60)
        assert ready and os.read(up[0], 1) == b"1"
        # the child's pass, idle, ends by its own timer (and the parent's by the parent's)
        assert exclusive_lock_free(commit_file, 5000)
        os.write(down[1], b"g")
    finally:
        os.close(up[0])
        os.close(down[1])
        code = wait_for_exit(pid, 60)
    assert code == 0
    assert hashlib.sha256(joined(read_in_pieces(db, bid, len(data), 4096))).digest() == \
        hashlib.sha256(data).digest()
    db.close()


# A process that leaves a pass kept, or its timer ending one, as it exits.
LEAVE_A_PASS = textwrap.dedent("""
    import os, sys, time
    import kqtavik as k
    db = k.CommitDatabase.open(sys.argv[1])
    bid = db.create_blob(k.BlobLayout.parse("uchar-1"), k.ValueBlob(os.urandom(1 << 20)))
    db.read_blob(bid, 4096, 0)
    time.sleep(float(sys.argv[2]))
    if sys.argv[3] == "closed":
        db.close()
    print("leaving")
""")


@pytest.mark.parametrize("delay", [0, 0.02, 0.05])
@pytest.mark.parametrize("connection", ["open", "closed"])
def test_a_process_that_leaves_a_pass_exits_at_once(commit_file, delay, connection):
    done = subprocess.run([sys.executable, "-c", LEAVE_A_PASS, commit_file, str(delay), connection],
                          capture_output=True, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"leaving\n", b"")
    assert exclusive_lock_free(commit_file)
    assert sqlite3(commit_file, "PRAGMA integrity_check") == "ok\n"
