"""Document databases from Python: the facade kqtavik.Database, the backend
interface kqtavik.Databasing, the SQLite and remote backends and the SQLite
settings of a connection. Files live in a temporary folder and are read back
by the sqlite3 tool in its own process; remote databases are served by
tests/tools/docdb_server_tool in its own process, or by a Python peer."""
import ctypes
import faulthandler
import hashlib
import os
import pathlib
import shutil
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


def fields(document):
    return {name: document.at(name) for name in ("name", "count")}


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
    raises(TavikError, lambda: readonly.create_blob(k.BlobLayout(), k.ValueBlob(b"x")),
           contains=f":SQLiteErrors:33:Database {path} was opened read-only [")
    assert k.DatabaseSQLite.open(str(path), []).databasing().path() == str(path)
    memory = k.DatabaseSQLite.create_in_memory().databasing()
    assert (memory.path(), memory.documentation(), memory.codec_name()) == ("InMemory", "In Memory", "StreamBinary")
    assert tables(path) == TABLES


def test_is_compatible(tmp_path):
    k.DatabaseSQLite.create(str(tmp_path / "a.db"))
    subprocess.run(["sqlite3", str(tmp_path / "other.db"), "CREATE TABLE t(x)"], check=True)
    cases = {"a.db": True, "other.db": False, "missing": False}
    for cls in (k.DatabaseSQLite, k.Database):
        assert {name: cls.is_compatible(str(tmp_path / name)) for name in cases} == cases


def test_types_come_from_the_system():
    for cls in (k.Database, k.Databasing, k.DatabaseSQLite, k.DatabaseRemote, k.SQLite):
        raises(TypeError, cls)
        assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert k.SQLite.__doc__ == "A class used to retreive the configuration of SQLite3.\n\nNote: Not directly instantiable.\n"
    assert k.Database.__doc__.splitlines()[:3] == [
        "A Database is a CRUD like transactional database. Use the static factory method",
        "create_in_memory(), create(...), open(...), connect(...) or", "connect_local(...)."]
    assert k.Database.create_blob_from_buffer.__text_signature__ is None
    assert k.Database.create_blob_from_buffer.__doc__.startswith("create_blob_buffer($self, buffer)\n--\n\n")
    assert k.Database.create.__text_signature__ == "(file_path, *, documentation=None)"
    assert k.Databasing.set.__doc__ == "Assigns the value to the key."
    assert k.SQLite.max_length.__doc__ == "Return the max size supported by the current implementation of SQLite3.\n"
    assert (k.Databasing.TRANSACTION_DEFERRED, k.Databasing.TRANSACTION_IMMEDIATE,
            k.Databasing.TRANSACTION_EXCLUSIVE) == ("Deferred", "Immediate", "Exclusive")


# ---- the document database -----------------------------------------------------

def stored(database, model):
    """The registry in the database and one document written in a transaction."""
    database.extend_definitions(model["d"].const())
    database.begin_transaction()
    assert database.set(model["att"], model["key"], {"name": "a", "count": 1})
    database.commit()
    return database


def test_database_in_memory(model):
    db = k.Database.create_in_memory()
    assert db.in_memory() and db.path() == "InMemory" and not db.is_closed()
    raises(ValueError, lambda: db.begin_transaction("deferred"),
           equal="mode must be 'Deferred', 'Immediate' or 'Exclusive'")
    assert not db.in_transaction()
    db.begin_transaction()
    assert db.in_transaction()
    assert str(db.create_blob_from_buffer(b"")) == "031ee8071545c35ffdc0aa20da07ce2e36ce543f" == blob_id(b"")
    db.rollback()
    raises(TavikError, lambda: db.set(model["att"], model["key"], {"name": "a", "count": 1}),
           contains=":SQLiteErrors:22:attempt to mutate when no transaction is open [set].")
    stored(db, model)
    missing = db.get(model["att"], model["att"].create_key())
    assert isinstance(missing, k.ValueOptional) and missing.is_nil()
    assert db.blob_ids() == set() and db.blob_info(k.ValueBlobId.try_parse(blob_id(b"x"))) is None


def test_database_file_as_the_tool_sees_it(tmp_path, model):
    path = tmp_path / "p.db"
    db = stored(k.Database.create(str(path), documentation="the shelf"), model)
    assert not db.in_memory() and db.path() == str(path) and db.codec_name() == "StreamBinary"
    assert tables(path) == TABLES
    assert sqlite3(path, "SELECT count(*) FROM kq_attachment") == "1\n"
    assert sqlite3(path, "SELECT data FROM kq_metadata WHERE identifier='Documentation'") == "the shelf\n"
    assert str(db.uuid()) == sqlite3(path, "SELECT data FROM kq_metadata WHERE identifier='UUID'").strip()
    assert db.definitions_hexdigest() == sqlite3(
        path, "SELECT data FROM kq_metadata WHERE identifier='DefinitionsHexDigest'").strip()
    db.close()
    again = k.Database.open(str(path), readonly=True)
    assert fields(again.get(model["att"], model["key"]).unwrap()) == {"name": "a", "count": 1}


def test_documents(model):
    db = stored(k.Database.create_in_memory(), model)
    att, key = model["att"], model["key"]
    backend = db.databasing()
    for store in (db, backend):
        assert store.has(att, key) and store.keys(att) == k.ValueSet(att.keys_type(), [key])
        assert fields(store.get(att, key).unwrap()) == {"name": "a", "count": 1}
        assert isinstance(store.keys(model["tag"]), k.ValueSet) and len(store.keys(model["tag"])) == 0
    raises(ValueError, lambda: backend.begin_transaction("immediate"))
    version = backend.data_version()
    db.begin_transaction(k.Databasing.TRANSACTION_IMMEDIATE)
    raises(TavikError, lambda: db.set(att, key, {"name": 1, "count": 2}), contains="while decoding 'checkValue.")
    assert backend.set(att, key, {"name": "b", "count": 2})
    assert fields(db.get(att, key).unwrap()) == {"name": "b", "count": 2}
    assert backend.delete(att, key) and not db.delete(att, key)
    db.commit()
    assert not backend.has(att, key) and db.get(att, key).is_nil() and isinstance(version, int)
    # Keys are demanded by type; the attachment's view of the facade is the same store.
    for call in (lambda: db.has(att, str(key)), lambda: backend.get(att, uuid.uuid4()),
                 lambda: backend.delete(att, "k"), lambda: db.set(att, 1, {})):
        raises(TypeError, call)
    assert db.attachment_getting().keys(att) == db.keys(att)
    raises(TypeError, lambda: db.extend_definitions(model["d"]))


def test_blobs(model):
    db = k.Database.create_in_memory()
    backend = db.databasing()
    layout, data = k.BlobLayout("uchar", 1), b"some bytes"
    raises(TavikError, lambda: backend.create_blob(layout, k.ValueBlob(data)), contains=":SQLiteErrors:22:")
    db.begin_transaction()
    first = backend.create_blob(layout, k.ValueBlob(data))
    assert first == db.create_blob(layout, k.ValueBlob(data)) and str(first) == blob_id(data)
    assert db.blob(first).encoded() == data and db.blob_info(first).size() == len(data)
    assert db.read_blob(first, 4, 5).encoded() == b"byte" and backend.read_blob(first, 0, 0).encoded() == b""
    # A range past the blob, or an unknown blob, is refused before a buffer of the size asked is made.
    for reader in (db, backend):
        raises(TavikError, lambda: reader.read_blob(first, 2 ** 40, 0), contains=":SQLiteBlobErrors:31:")
        raises(TavikError, lambda: reader.read_blob(first, 1, len(data)), contains=":SQLiteBlobErrors:31:")
        raises(TavikError, lambda: reader.read_blob(k.ValueBlobId.try_parse("1" * 40), 2 ** 40, 0), contains=":SQLiteBlobErrors:")
    stream = db.blob_stream_create(k.BlobLayout("int", 2), 16)
    db.blob_stream_append(stream, k.ValueBlob(bytes(8)))
    db.blob_stream_append(stream, k.ValueBlob(struct.pack("<2i", 1, 2)))
    streamed = db.blob_stream_close(stream)
    assert str(streamed) == blob_id(bytes(8) + struct.pack("<2i", 1, 2), 6, 2)
    raw = backend.blob_stream_create(layout, 3)
    backend.blob_stream_write(raw, k.ValueBlob(b"abc"), 0)
    backend.blob_stream_close(raw, k.ValueBlobId.try_parse(blob_id(b"abc")))
    zero = k.ValueBlobId.try_parse(blob_id(b"xy"))
    assert backend.create_zero_blob(zero, layout, 2)
    backend.write_blob(zero, k.ValueBlob(b"xy"), 0)
    assert backend.freeze_blob(zero)
    assert str(db.create_blob_from_buffer(memoryview(b"abc"))) == blob_id(b"abc")
    db.commit()
    ids = {first, streamed, zero, k.ValueBlobId.try_parse(blob_id(b"abc"))}
    assert db.blob_ids() == backend.blob_ids() == ids and db.blob_statistics().count() == 4
    assert len(db.blob_infos(ids)) == len(backend.blob_infos([str(i) for i in ids])) == 4
    assert db.blob_getting().blob(zero).encoded() == b"xy"
    assert backend.del_blob(zero) and not db.del_blob(zero) and db.blob(zero) is None
    # ctypes reports the dimensions of an array whatever the request.
    matrix = (ctypes.c_uint8 * 3 * 2)()
    raises(ValueError, lambda: db.create_blob_from_buffer(matrix), equal="require a contiguous buffer, got (ndim=2, len=6)")
    for call in (lambda: db.blob(str(first)), lambda: backend.del_blob(b"x"), lambda: db.create_blob_from_buffer("text")):
        raises(TypeError, call)


# ---- remote databases ----------------------------------------------------------

@pytest.fixture
def served(model):
    """docdb_server_tool serving main (holding the model's registry) and other
    from a temporary folder, on TCP or on a Unix socket in a short folder."""
    started, folders = [], []

    def start(family):
        folder = tempfile.mkdtemp(prefix="tvkdb", dir="/tmp")
        folders.append(folder)
        k.Database.create(os.path.join(folder, "main.db")).extend_definitions(model["d"].const())
        path = os.path.join(folder, "s")
        process = subprocess.Popen([str(TOOLS / "docdb_server_tool"), family, path, folder, "main", "other"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        started.append(process)
        ready = process.stdout.readline().decode().split()
        assert ready[0] == "ready", ready
        if family == "tcp":
            return pathlib.Path(folder), (lambda name: k.Database.connect(name, "127.0.0.1", ready[1])), (
                lambda: k.Database.databases(service=ready[1], host="127.0.0.1"))
        return pathlib.Path(folder), (lambda name: k.Database.connect_local(name, path)), (
            lambda: k.DatabaseRemote.databases_local(path))

    yield start
    for process in started:
        process.stdin.close()
        process.wait(timeout=10)
    for folder in folders:
        shutil.rmtree(folder)


@pytest.mark.parametrize("family", ["tcp", "unix"])
def test_remote_database(served, model, family):
    folder, connect, databases = served(family)
    assert databases() == ["main", "other"]
    db = connect("main")
    assert isinstance(db.databasing(), k.Databasing) and not db.in_memory()
    assert db.path() == str(folder / "main.db") and db.definitions_hexdigest() == model["d"].const().hexdigest()
    att, key = model["att"], model["key"]
    db.begin_transaction()
    assert db.set(att, key, {"name": "far", "count": 3})
    first = db.create_blob_from_buffer(b"far bytes")
    db.commit()
    assert fields(db.get(att, key).unwrap()) == {"name": "far", "count": 3}
    assert str(first) == blob_id(b"far bytes") and db.blob(first).encoded() == b"far bytes"
    assert sqlite3(folder / "main.db", "SELECT count(*) FROM kq_attachment") == "1\n"
    assert sqlite3(folder / "main.db", "SELECT identifier, layout, size FROM kq_blob") == f"{first}|uchar-1|9\n"
    other = k.DatabaseRemote.connect_local("other", str(folder / "s")) if family == "unix" else None
    if other is not None:
        assert other.databasing().documentation() == "served other"
        other.close()
        assert other.is_closed() and other.databasing().is_closed()
    db.close()
    assert db.is_closed()
    for call in (lambda: db.get(att, key), db.begin_transaction, lambda: db.databasing().uuid()):
        raises(TavikError, call,
               contains=":Tavik.DatabaseRemoteRPCSideClient:DatabaseRemoteErrors:10:The connection to the server "
                        "is closed.")
    raises(TavikError, lambda: connect("nope"), contains=":DocDBServerErrors:1:No database named nope.")


def test_remote_defaults_to_service_54322():
    for call in (lambda: k.Database.databases("127.0.0.1"), lambda: k.DatabaseRemote.databases("127.0.0.1"),
                 lambda: k.Database.connect("main", "127.0.0.1"), lambda: k.DatabaseRemote.connect("x", host="127.0.0.1")):
        raises(TavikError, call, contains="[Socket(127.0.0.1:54322)].")


def test_two_threads_share_one_connection(served, model):
    _, connect, _ = served("tcp")
    db = connect("main")
    att, errors = model["tag"], []

    def work():
        try:
            for i in range(40):
                key = att.create_key()
                assert db.has(att, key) is False
                assert db.get(att, key).is_nil() and db.codec_name() == "StreamBinary"
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not errors and not any(t.is_alive() for t in threads)


def test_remote_calls_let_other_threads_run():
    """The peer is a Python thread of this process: the client's calls can
    only be answered while they wait without the interpreter lock. A lock
    kept by mistake hangs the process, which the watchdog ends."""
    from test_remote_docdb import (CALL_CODEC_NAME, EMPTY_REGISTRY, RETURN_DEFINITIONS,
                                   RETURN_STRING, RETURN_VECTOR_OF_STRING, RETURN_VOID, body, frame,
                                   receive_frame, split, string, strings)
    asked, answer = threading.Event(), threading.Event()
    listener = socket.create_server(("127.0.0.1", 0))
    port = str(listener.getsockname()[1])

    # One connection per script: the names, then a connect (select, registry,
    # codec) followed by a codec_name answered once the test lets it.
    scripts = [[body(RETURN_VECTOR_OF_STRING, strings(["slow"]))],
               [body(RETURN_VOID), body(RETURN_DEFINITIONS, EMPTY_REGISTRY),
                body(RETURN_STRING, string("StreamBinary")), None]]

    def peer():
        for script in scripts:
            conn, _ = listener.accept()
            with conn:
                for reply in script:
                    packet, _ = split(receive_frame(conn))
                    if reply is None:
                        assert packet == CALL_CODEC_NAME
                        asked.set()
                        answer.wait(20)
                        reply = body(RETURN_STRING, string("Slow"))
                    conn.sendall(frame(reply))
                receive_frame(conn)

    faulthandler.dump_traceback_later(60, exit=True)
    try:
        threading.Thread(target=peer, daemon=True).start()
        assert k.Database.databases("127.0.0.1", port) == ["slow"]
        db = k.Database.connect("main", "127.0.0.1", port)
        found = []
        caller = threading.Thread(target=lambda: found.append(db.codec_name()))
        caller.start()
        assert asked.wait(20)
        # The caller waits for its answer; this thread runs meanwhile.
        assert caller.is_alive() and not found
        answer.set()
        caller.join(20)
        assert found == ["Slow"]
        db.close()
    finally:
        faulthandler.cancel_dump_traceback_later()
        listener.close()


# ---- bad input -----------------------------------------------------------------

def closed(model):
    db = stored(k.Database.create_in_memory(), model)
    db.close()
    return db


BAD_INPUT = [
    ("a pragma with a second statement",
     lambda tmp, model: k.DatabaseSQLite.create_in_memory().sqlite().set_pragma("user_version", "1; VACUUM"),
     ":Tavik.SQLite:SQLiteErrors:30:SQLite function setPragma failed with error malformed pragma value 1; VACUUM."),
    ("a pragma name with a second statement",
     lambda tmp, model: k.DatabaseSQLite.create_in_memory().sqlite().get_pragma("user_version; VACUUM"),
     ":Tavik.SQLite:SQLiteErrors:30:SQLite function getPragma failed with error malformed pragma name "),
    ("a text file", lambda tmp, model: k.Database.open(str(tmp / "text")),
     ":SQLiteErrors:30:SQLite function prepare failed with error file is not a database."),
    ("a text file, low level", lambda tmp, model: k.DatabaseSQLite.open(str(tmp / "text"), True),
     ":SQLiteErrors:30:SQLite function prepare failed with error file is not a database."),
    ("an SQLite file without the document tables", lambda tmp, model: k.Database.open(str(tmp / "other.db")),
     ":SQLiteTableAttachmentErrors:0:The SQL schema of "),
    ("a missing file", lambda tmp, model: k.Database.open(str(tmp / "missing.db")), ":DatabaseErrors:1:no such file "),
    ("a closed database", lambda tmp, model: closed(model).keys(model["att"]), ":SQLiteErrors:1:The database in closed ["),
    ("a closed backend", lambda tmp, model: closed(model).databasing().begin_transaction(),
     ":SQLiteErrors:1:The database in closed ["),
    ("a closed backend's metadata", lambda tmp, model: closed(model).databasing().uuid(),
     ":SQLiteErrors:1:The database in closed ["),
    ("a new file in a missing folder", lambda tmp, model: k.Database.create(str(tmp / "none" / "x.db")),
     ":GeneralErrors:1:the function open failed with error No such file or directory on "),
    ("a write on a file opened read-only", lambda tmp, model: read_only_write(tmp, model),
     ":Tavik.SQLiteStatement:SQLiteErrors:33:Database "),
]


def read_only_write(tmp, model):
    stored(k.Database.create(str(tmp / "ro.db")), model).close()
    database = k.Database.open(str(tmp / "ro.db"), True)
    database.begin_transaction()
    try:
        database.set(model["att"], model["key"], {"name": "x", "count": 1})
    except TavikError as error:
        assert str(error).endswith(f"Database {tmp / 'ro.db'} was opened read-only [step].")
        raise


@pytest.mark.parametrize("case, call, contains", BAD_INPUT, ids=[case[0] for case in BAD_INPUT])
def test_bad_input(tmp_path, model, case, call, contains):
    (tmp_path / "text").write_text("not a database, but long enough to have a header\n")
    subprocess.run(["sqlite3", str(tmp_path / "other.db"), "CREATE TABLE t(x)"], check=True)
    raises(TavikError, lambda: call(tmp_path, model), contains=contains)
    assert (tmp_path / "text").read_text().startswith("not a database")


@pytest.mark.parametrize("parent", ["idle", "busy"])
def test_a_forked_child_is_refused_the_parent_s_connection_and_the_parent_goes_on(served, model, parent):
    """A child made by os.fork that calls through its parent's connection gets a clear error at
    once: it never waits for the parent's calls, nor sends or reads on their stream."""
    import json
    import signal
    import time
    _, connect, _ = served("tcp")
    db = connect("main")
    att = model["tag"]
    stop, calls = threading.Event(), []

    def busy():
        while not stop.is_set():
            calls.append(db.has(att, att.create_key()))

    thread = threading.Thread(target=busy)
    if parent == "busy":
        thread.start()
    try:
        for _ in range(3):
            time.sleep(0.01)
            read, write = os.pipe()
            pid = os.fork()
            if pid == 0:
                try:
                    try:
                        answer = str(db.has(att, att.create_key()))
                    except TavikError as error:
                        answer = str(error)
                    os.write(write, json.dumps(answer).encode())
                finally:
                    os._exit(0)
            os.close(write)
            deadline = time.monotonic() + 30
            while os.waitpid(pid, os.WNOHANG) == (0, 0):
                if time.monotonic() > deadline:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    pytest.fail("the child hung")
                time.sleep(0.005)
            answer = json.loads(os.read(read, 65536))
            os.close(read)
            assert ":RPCMessageErrors:2:" in answer and "connect again in this process" in answer, answer
    finally:
        stop.set()
        if parent == "busy":
            thread.join(30)
    assert not any(calls)
    key = att.create_key()
    db.begin_transaction()
    db.set(att, key, "after")
    db.commit()
    assert db.has(att, key) is True
