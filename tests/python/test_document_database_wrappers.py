"""Document databases from Python: the facade kqtavik.Database, the backend
interface kqtavik.Databasing, the SQLite and remote backends and the SQLite
settings of a connection. Files live in a temporary folder and are read back
by the sqlite3 tool in its own process; remote databases are served by
tests/tools/docdb_server_tool in its own process, or by a Python peer."""
import hashlib
import os
import pathlib
import socket
import struct
import subprocess
import tempfile
import threading
import uuid

import pytest

import kqtavik as k
from kqtavik import TavikError, Type

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))
TABLES = ["kq_attachment", "kq_blob", "kq_metadata"]


def raises(kind, call, contains=None, equal=None):
    with pytest.raises(kind) as caught:
        call()
    assert type(caught.value) is kind
    text = str(caught.value)
    if contains is not None:
        assert contains in text, text
    if equal is not None:
        assert text == equal, text
    return text


def sqlite3(path, *commands):
    """The sqlite3 tool's answer, in its own process, reading only."""
    result = subprocess.run(["sqlite3", "-readonly", str(path), *commands], capture_output=True, text=True,
                            check=True)
    return result.stdout


def tables(path):
    return sqlite3(path, ".tables").split()


def blob_id(data, number=0, components=1):
    """The id of a blob of the layout (data type number, components)."""
    return hashlib.sha1(struct.pack("<qq", number, components) + data).hexdigest()


@pytest.fixture
def model():
    """A registry with a concept Item whose attachment "doc" holds a structure
    with a name and a blob id, and a second attachment "tag" of strings."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Stored")
    item = d.create_concept(m, "Item")
    s = k.TypeStructureDescriptor("Doc")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    doc = d.create_structure(m, s)
    att = d.create_attachment(m, "doc", item, doc)
    tag = d.create_attachment(m, "tag", item, Type.STRING)
    return dict(d=d, att=att, tag=tag, key=att.create_key())


# ---- SQLite settings -----------------------------------------------------------

def test_sqlite_settings_of_a_file(tmp_path):
    path = tmp_path / "a.db"
    backend = k.DatabaseSQLite.create(str(path))
    s = backend.sqlite()
    assert isinstance(s, k.SQLite)
    assert s.compile_options()["MAX_LENGTH"] == str(s.max_length()) == "2000000128"
    assert s.get_pragma("page_size") == [sqlite3(path, "PRAGMA page_size").strip()]
    assert s.page_size() == int(s.get_pragma("page_size")[0])
    assert s.max_page_count() == int(s.get_pragma("max_page_count")[0])
    assert s.max_database_size() == s.page_size() * s.max_page_count()
    assert {"page_size", "user_version", "compile_options"} <= set(s.pragmas())
    assert all(isinstance(value, str) for value in s.compile_options().values())
    s.set_pragma("user_version", "7")
    assert s.get_pragma("user_version") == ["7"]
    assert sqlite3(path, "PRAGMA user_version") == "7\n"
    # The numbers read at opening do not follow a later change.
    s.set_pragma("max_page_count", "100000")
    assert s.max_page_count() != 100000
    # Every sqlite() of one backend shares its connection, extra arguments ignored.
    assert backend.sqlite(1, x=2).get_pragma("user_version") == ["7"]


@pytest.mark.parametrize("call, name", [
    (lambda s: s.set_pragma("user_version", "1; DROP TABLE kq_blob"), "setPragma"),
    (lambda s: s.set_pragma("user_version = 1; DROP TABLE kq_blob; PRAGMA user_version", "2"), "setPragma"),
    (lambda s: s.set_pragma("user_version", "'a'; DROP TABLE kq_blob; --'"), "setPragma"),
    (lambda s: s.get_pragma("page_size; DROP TABLE kq_blob"), "getPragma"),
    (lambda s: s.get_pragma("table_info(kq_blob); DROP TABLE kq_blob"), "getPragma"),
])
def test_a_pragma_runs_one_statement(tmp_path, call, name):
    path = tmp_path / "a.db"
    s = k.DatabaseSQLite.create(str(path)).sqlite()
    raises(TavikError, lambda: call(s), contains=f":SQLiteErrors:30:SQLite function {name} failed with error ")
    assert tables(path) == TABLES
    assert sqlite3(path, "PRAGMA user_version") == "0\n"


def test_sqlite_after_close(tmp_path):
    backend = k.DatabaseSQLite.create(str(tmp_path / "a.db"))
    s = backend.sqlite()
    size = s.page_size()
    backend.close()
    assert backend.is_closed() and backend.databasing().is_closed()
    assert (s.page_size(), s.max_database_size()) == (size, size * s.max_page_count())
    for call in (lambda: s.get_pragma("page_size"), lambda: s.set_pragma("user_version", "1"), s.pragmas,
                 s.compile_options):
        raises(TavikError, call, contains=":SQLiteErrors:1:The database in closed [")


def test_is_sqlite3(tmp_path):
    k.DatabaseSQLite.create(str(tmp_path / "a.db"))
    (tmp_path / "short").write_bytes(b"SQLite format 3")
    (tmp_path / "text").write_text("not a database, but long enough\n")
    cases = {"a.db": True, "short": False, "text": False, "missing": False}
    assert {name: k.SQLite.is_sqlite3(str(tmp_path / name)) for name in cases} == cases


# ---- backends ------------------------------------------------------------------

def test_sqlite_backend_factories(tmp_path):
    path = tmp_path / "a.db"
    backend = k.DatabaseSQLite.create(str(path), documentation="kept here")
    assert backend.databasing().documentation() == "kept here"
    raises(TavikError, lambda: k.DatabaseSQLite.create(str(path)), contains=":DatabaseErrors:0:")
    backend.close()
    raises(TypeError, lambda: k.DatabaseSQLite.create(str(tmp_path / "b.db"), documentation=None))
    raises(TypeError, lambda: k.DatabaseSQLite.create(str(tmp_path / "b.db"), "positional"))
    assert not (tmp_path / "b.db").exists()
    readonly = k.DatabaseSQLite.open(str(path), readonly=True).databasing()
    readonly.begin_transaction()
    raises(TavikError, lambda: readonly.create_blob(k.BlobLayout(), k.ValueBlob(b"x")), contains="readonly")
    assert k.DatabaseSQLite.open(str(path), []).databasing().path() == str(path)
    memory = k.DatabaseSQLite.create_in_memory().databasing()
    assert (memory.path(), memory.documentation(), memory.codec_name()) == ("InMemory", "In Memory", "StreamBinary")
    assert tables(path) == TABLES


def test_is_compatible(tmp_path):
    k.DatabaseSQLite.create(str(tmp_path / "a.db"))
    subprocess.run(["sqlite3", str(tmp_path / "other.db"), "CREATE TABLE t(x)"], check=True)
    cases = {"a.db": True, "other.db": False, "missing": False}
    for cls in (k.DatabaseSQLite,):
        assert {name: cls.is_compatible(str(tmp_path / name)) for name in cases} == cases


def test_types_come_from_the_system():
    for cls in (k.Databasing, k.DatabaseSQLite, k.SQLite):
        raises(TypeError, cls)
        assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert k.SQLite.__doc__ == "A class used to retreive the configuration of SQLite3.\n\nNote: Not directly instantiable.\n"
    assert k.Databasing.set.__doc__ == "Assigns the value to the key."
    assert k.SQLite.max_length.__doc__ == "Return the max size supported by the current implementation of SQLite3.\n"
    assert (k.Databasing.TRANSACTION_DEFERRED, k.Databasing.TRANSACTION_IMMEDIATE,
            k.Databasing.TRANSACTION_EXCLUSIVE) == ("Deferred", "Immediate", "Exclusive")
