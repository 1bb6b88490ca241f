"""Database files made through the SQLite layer, read back by the sqlite3 command-line tool.

The tool runs in its own process: a process must not open one file through the
runtime's SQLite and another copy of SQLite at once.
"""

import hashlib
import json
import re
import subprocess
import uuid

import pytest


def sqlite3(path, sql, *options):
    result = subprocess.run(["sqlite3", *options, str(path), sql], capture_output=True, check=True)
    return result.stdout.decode()


def rows(path):
    out = sqlite3(path, "SELECT identifier, hex(data) AS data, typeof(data) AS type FROM kq_metadata"
                        " ORDER BY identifier", "-json", "-readonly")
    return {row["identifier"]: (bytes.fromhex(row["data"]), row["type"]) for row in json.loads(out)}


def test_library_accepts_long_values(tool):
    out = dict(line.split("=", 1) for line in tool("sqlite_tool", "options").decode().split())
    assert int(out["MAX_LENGTH"]) >= 2000000128
    assert out["maxLength"] == out["MAX_LENGTH"]


def test_metadata_table_as_the_sqlite3_tool_sees_it(tool, tmp_path):
    path = tmp_path / "a.db"
    assert tool("sqlite_tool", "metadata", path) == b""
    assert sqlite3(path, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'",
                   "-json", "-readonly") == json.dumps(
        [{"type": "table", "name": "kq_metadata",
          "sql": "CREATE TABLE kq_metadata (identifier TEXT PRIMARY KEY, data BLOB) STRICT"}],
        separators=(",", ":")) + "\n"
    assert sqlite3(path, "PRAGMA integrity_check", "-readonly") == "ok\n"
    found = rows(path)
    assert sorted(found) == ["CodecName", "Definitions", "DefinitionsHexDigest", "Documentation",
                             "UUID", "Version"]
    assert all(kind == "blob" for _, kind in found.values())
    assert found["CodecName"][0] == b"StreamBinary"
    assert found["Documentation"][0] == b"not documented."
    assert found["Version"][0] == b"1.2"
    text = found["UUID"][0].decode()
    assert str(uuid.UUID(text)) == text and uuid.UUID(text).version == 4
    digest = found["DefinitionsHexDigest"][0].decode()
    assert re.fullmatch("[0-9a-f]{40}", digest)
    # An empty registry: the digest of no runtime ids at all.
    assert digest == hashlib.sha1(b"").hexdigest()

    read = dict(line.split("=", 1) for line in tool("sqlite_tool", "read", path).decode().splitlines())
    assert read == {"CodecName": "StreamBinary", "DefinitionsHexDigest": digest,
                    "Definitions.hexDigest": digest, "Documentation": "not documented.",
                    "UUID": text, "Version": "1.2"}


def test_two_files_made_alike_differ_only_in_their_uuid(tool, tmp_path):
    first, second = tmp_path / "1.db", tmp_path / "2.db"
    tool("sqlite_tool", "metadata", first, "my shop")
    tool("sqlite_tool", "metadata", second, "my shop")
    a, b = rows(first), rows(second)
    assert a["Documentation"][0] == b"my shop"
    assert a["UUID"] != b["UUID"]
    del a["UUID"], b["UUID"]
    assert a == b


def test_an_existing_file_is_left_untouched(tool, tmp_path):
    path = tmp_path / "taken.db"
    path.write_bytes(b"someone else's file")
    out = tool("sqlite_tool", "metadata", path).decode()
    assert out == f"error:0:file {path} exists [create].\n"
    assert path.read_bytes() == b"someone else's file"


@pytest.mark.parametrize("sql, expected", [
    ("UPDATE kq_metadata SET data = CAST('1.1' AS BLOB) WHERE identifier = 'Version'",
     "error:20:expected database version 1.2, got 1.1 [open].\n"),
    ("UPDATE kq_metadata SET data = CAST('streambinary' AS BLOB) WHERE identifier = 'CodecName'",
     "error:10:The codec streambinary is not supported.\n"),
    ("DELETE FROM kq_metadata WHERE identifier = 'Definitions'",
     "error:0:Metadata Definitions is missing.\n"),
])
def test_rows_changed_by_the_sqlite3_tool_are_checked(tool, tmp_path, sql, expected):
    path = tmp_path / "changed.db"
    tool("sqlite_tool", "metadata", path)
    sqlite3(path, sql)
    assert tool("sqlite_tool", "read", path).decode() == expected


# A writer that spills a large transaction into the file and then ends
# without committing or closing, as a killed process does, leaving a hot
# journal beside the file (default journal mode). Debian's SQLite, in a
# process of its own.
LEAVE_HOT_JOURNAL = """
import os, sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("PRAGMA cache_size=2")
c.execute("BEGIN IMMEDIATE")
c.execute("CREATE TABLE spill (x BLOB)")
for i in range(400):
    c.execute("INSERT INTO spill VALUES (zeroblob(4000))")
os._exit(0)
"""


def _commit_file(k, path):
    db = k.CommitDatabase.create(str(path))
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Notes")
    att = d.create_attachment(m, "note", d.create_concept(m, "Thing"), k.Type.STRING)
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    for i in range(3):
        state = k.CommitMutableState(db.state(db.last_commit_id()) if i else db.initial_state())
        state.attachment_mutating().set(att, att.create_key(), "note %d" % i)
        db.commit_mutations("small %d" % i, state)
    db.close()
    return lambda: len(k.CommitDatabase.open(str(path), readonly=True).commit_ids())


def _document_file(k, path):
    db = k.Database.create(str(path))
    db.close()
    return lambda: k.DatabaseSQLite.open(str(path), readonly=True).databasing().in_transaction() is False


# (name, make the file and answer a read of it, the read-only entry points).
NEEDS_RECOVERY = [
    ("commit database", _commit_file, [
        lambda k, p: k.CommitDatabase.open(p, readonly=True),
        lambda k, p: k.CommitDatabaseSQLite.open(p, readonly=True),
        lambda k, p: k.CommitDatabase.is_compatible(p),
        lambda k, p: k.CommitDatabaseSQLite.is_compatible(p),
    ], 3),
    ("document database", _document_file, [
        lambda k, p: k.DatabaseSQLite.open(p, readonly=True),
        lambda k, p: k.Database.open(p, readonly=True),
        lambda k, p: k.DatabaseSQLite.is_compatible(p),
    ], True),
]


@pytest.mark.parametrize("kind,make,opens,read", NEEDS_RECOVERY, ids=[c[0] for c in NEEDS_RECOVERY])
def test_a_read_only_open_of_a_file_that_needs_recovery_says_so(tmp_path, kind, make, opens, read):
    import kqtavik as k
    path = tmp_path / "left.db"
    read_back = make(k, path)
    subprocess.run(["/usr/bin/python3", "-c", LEAVE_HOT_JOURNAL, str(path)], check=True)
    journal = tmp_path / "left.db-journal"
    assert journal.exists() and journal.stat().st_size > 0
    for i, open_ in enumerate(opens):
        with pytest.raises(k.TavikError) as raised:
            open_(k, str(path))
        text = str(raised.value)
        assert ":SQLiteErrors:34:Database %s needs recovery" % path in text, (i, text)
        assert "open it once read-write to recover it" in text, (i, text)
    # Nothing was changed: one read-write open rolls the journal back, and
    # then the read-only opens read what was committed.
    assert journal.exists()
    (k.CommitDatabase if kind == "commit database" else k.Database).open(str(path)).close()
    assert read_back() == read
    assert "spill" not in sqlite3(path, ".tables")
