"""Commit database files made by the SQLite commit backend, read back by the
sqlite3 command-line tool, with blob and commit ids recomputed by hashlib."""

import hashlib
import struct

import kqtavik
import pytest

from test_sqlite import sqlite3


def test_a_blob_row_and_its_id(tool, tmp_path):
    path = tmp_path / "blob.db"
    out = tool("commitdb_tool", "blob", path, "uchar-1", b"abc".hex()).decode().strip()
    expected = hashlib.sha1(struct.pack("<qQ", 0, 1) + b"abc").hexdigest()
    assert out == expected == "2651856eea04db7d4823d1914b1ad78618d13417"
    assert sqlite3(path, "SELECT identifier, layout, size, chunked, start, end, frozen, stream, hex(data)"
                         " FROM kq_blob", "-readonly") == f"{expected}|uchar-1|3|0|0|2|1|0|616263\n"
    assert sqlite3(path, "PRAGMA integrity_check", "-readonly") == "ok\n"


def test_every_commit_row_is_named_by_the_digest_of_its_content(tool, tmp_path):
    path = tmp_path / "graph.db"
    assert tool("commitdb_tool", "graph", path) == b""
    assert sqlite3(path, ".tables", "-readonly").split() == ["kq_blob", "kq_commit", "kq_metadata"]
    out = sqlite3(path, "SELECT commit_id, parent_id, timestamp, hex(label), type, target_id, hex(data)"
                        " FROM kq_commit ORDER BY rowid", "-readonly", "-separator", ",")
    rows = [line.split(",") for line in out.splitlines()]
    assert [int(row[4]) for row in rows] == [0, 0, 0, 3, 1]
    stamps = sqlite3(path, "SELECT printf('%!.17g', timestamp) FROM kq_commit"
                           " ORDER BY rowid", "-readonly", "-separator", ",")
    for row, stamp in zip(rows, stamps.splitlines()):
        commit_id, parent, _, label, kind, target, data = row
        label, data = bytes.fromhex(label), bytes.fromhex(data)
        t = float(stamp)
        blob = (bytes.fromhex(parent) + struct.pack("<d", t) + struct.pack("<Q", len(label)) + label
                + bytes([int(kind)]) + bytes.fromhex(target) + struct.pack("<Q", len(data)) + data)
        assert hashlib.sha1(blob).hexdigest() == commit_id
    ids = [row[0] for row in rows]
    assert rows[0][1] == "0" * 40
    assert rows[1][1] == rows[2][1] == ids[0]
    assert (rows[3][1], rows[3][5]) == (ids[1], ids[2])
    assert (rows[4][1], rows[4][5]) == (ids[3], ids[2])


# ---- blob streams ------------------------------------------------------------------------

def stream_blob_id(data):
    """The id of a uchar-1 blob: SHA-1 of the layout's data type and components, then the bytes."""
    return hashlib.sha1(struct.pack("<qQ", 0, 1) + data).hexdigest()


def test_an_announced_stream_size_takes_no_room(tmp_path):
    path = tmp_path / "announced.kqc"
    backend = kqtavik.CommitDatabaseSQLite.create(str(path)).commit_databasing()
    layout = kqtavik.BlobLayout.parse("uchar-1")
    growth = {}
    for size in (1000, 10 * 10**9, 400 * 10**9, 10**12):
        before = path.stat().st_size
        backend.begin_transaction()  # one sync for all the rows
        stream = backend.blob_stream_create(layout, size)
        backend.commit()
        growth[size] = path.stat().st_size - before
        # one row, whatever the size: the pieces add theirs as they come
        assert sqlite3(path, "SELECT count(*), sum(length(data)), max(size) FROM kq_blob"
                             f" WHERE identifier='sid-{stream}'", "-readonly") == f"1|0|{size}\n"
    backend.close()
    assert growth[10**12] <= growth[1000] + 256 * 1024, growth
    assert sqlite3(path, "PRAGMA integrity_check", "-readonly") == "ok\n"


# (size, pieces as (offset, length)): in order, one written again (which the
# close then proves from the rows rather than from the running id)
TRANSFERS = [
    (0, [(0, 0)]),
    (3, [(0, 3)]),
    (4096, [(0, 1000), (1000, 3096)]),
    ((3 << 20) + 7, [(0, 100), (100, 2 << 20), (50, 100), ((2 << 20) + 100, (1 << 20) - 93)]),
    ((5 << 20) + 3, [(0, 1 << 20), (1 << 20, (4 << 20) - 5), ((5 << 20) - 5, 8)]),
]


@pytest.mark.parametrize("size,pieces", TRANSFERS, ids=lambda value: str(value)[:20])
def test_a_stream_stores_the_row_of_its_bytes(tmp_path, size, pieces):
    whole = bytes((i * 7 + i // 251 + 1) % 256 for i in range(size))
    path = tmp_path / "streamed.kqc"
    backend = kqtavik.CommitDatabaseSQLite.create(str(path)).commit_databasing()
    stream = backend.blob_stream_create(kqtavik.BlobLayout.parse("uchar-1"), size)
    for offset, length in pieces:
        backend.blob_stream_write(stream, kqtavik.ValueBlob(whole[offset:offset + length]), offset)
    expected = stream_blob_id(whole)
    backend.blob_stream_close(stream, kqtavik.ValueBlobId.try_parse(expected))
    assert bytes(backend.blob(kqtavik.ValueBlobId.try_parse(expected))) == whole
    backend.close()
    out = sqlite3(path, "SELECT identifier, layout, size, chunked, start, end, frozen, stream, length(data),"
                        " hex(data) FROM kq_blob", "-readonly")
    *fields, data = out.rstrip("\n").split("|")
    assert fields == [expected, "uchar-1", str(size), "0", "0", str(max(size - 1, 0)), "1", "0", str(size)]
    assert hashlib.sha1(bytes.fromhex(data)).hexdigest() == hashlib.sha1(whole).hexdigest()
    assert sqlite3(path, "PRAGMA integrity_check", "-readonly") == "ok\n"


def test_a_local_stream_is_written_at_any_offset_and_closed_with_its_zero_fill(tmp_path):
    # (a server's peer writes in order and closes only what it wrote whole: the peer tables of the
    # server's tests hold that)
    path = tmp_path / "ordered.kqc"
    backend = kqtavik.CommitDatabaseSQLite.create(str(path)).commit_databasing()
    layout = kqtavik.BlobLayout.parse("uchar-1")
    stream = backend.blob_stream_create(layout, 10)
    backend.blob_stream_write(stream, kqtavik.ValueBlob(b"abcd"), 0)
    backend.blob_stream_write(stream, kqtavik.ValueBlob(b"x"), 5)
    filled = b"abcd\0x" + bytes(4)
    backend.blob_stream_close(stream, kqtavik.ValueBlobId.try_parse(stream_blob_id(filled)))
    assert bytes(backend.blob(kqtavik.ValueBlobId.try_parse(stream_blob_id(filled)))) == filled
    stream = backend.blob_stream_create(layout, 10)
    backend.blob_stream_write(stream, kqtavik.ValueBlob(b"abcd"), 0)
    other = kqtavik.ValueBlobId.try_parse(stream_blob_id(b"abcd" + bytes(5) + b"y"))
    with pytest.raises(kqtavik.TavikError) as refused:
        backend.blob_stream_close(stream, other)
    assert ":SQLiteBlobErrors:12:" in str(refused.value) and stream_blob_id(b"abcd" + bytes(6)) in str(refused.value)
    backend.close()
    # the refused stream's rows are gone, and nothing was stored under the id
    assert sqlite3(path, "SELECT count(*) FROM kq_blob", "-readonly") == "1\n"
