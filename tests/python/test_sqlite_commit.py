"""Commit database files made by the SQLite commit backend, read back by the
sqlite3 command-line tool, with blob and commit ids recomputed by hashlib."""

import hashlib
import struct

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
