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
