"""Commit databases from Python: files and memory, the main road of a commit,
blobs, the commit graph, the backend driven directly, synchronisation, bad
input and threads. Files live in a temporary folder and are read back by the
sqlite3 tool in its own process; ids are recomputed with hashlib and struct."""
import hashlib
import struct
import subprocess
import threading
import time
import uuid

import pytest

import kqtavik as k
from kqtavik import (BlobLayout, CommitDatabase, CommitDatabasing, CommitMutableState, CommitSynchronizer,
                     TavikError, Type, ValueBlob, ValueBlobId, ValueCommitId)

ZERO = "0" * 40
ABC_ID = "2651856eea04db7d4823d1914b1ad78618d13417"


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


def sqlite(path, *commands):
    """The sqlite3 tool's output for the file, in its own process."""
    return subprocess.run(["sqlite3", str(path), *commands], check=True, capture_output=True,
                          text=True).stdout


def bid(text):
    """The blob id of its 40 hex digits."""
    return ValueBlobId.try_parse(text)


def blob_id(layout_code, components, data):
    return hashlib.sha1(struct.pack("<qQ", layout_code, components) + data).hexdigest()


def commit_id(header, data):
    """The id of a commit from its header fields and its stored data."""
    label = header.label().encode()
    types = {"Mutations": 0, "Disable": 1, "Enable": 2, "Merge": 3}
    message = (bytes.fromhex(str(header.parent_commit_id())) + struct.pack("<d", header.timestamp())
               + struct.pack("<Q", len(label)) + label + bytes([types[header.commit_type()]])
               + bytes.fromhex(str(header.target_commit_id())) + struct.pack("<Q", len(data)) + data)
    return hashlib.sha1(message).hexdigest()


@pytest.fixture
def model():
    """A registry with a concept Item and its attachment "doc" of strings."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Store")
    item = d.create_concept(m, "Item")
    att = d.create_attachment(m, "doc", item, Type.STRING)
    return d.const(), att


def commit(db, att, label, docs, parent=None):
    """A commit of the documents (key, text) on the state at parent (the initial state when None)."""
    state = db.initial_state() if parent is None else db.state(parent)
    ms = CommitMutableState(state)
    for key, text in docs:
        ms.attachment_mutating().set(att, key, text)
    return db.commit_mutations(label, ms)


@pytest.fixture
def filled(model):
    """An in-memory database with the model and one commit."""
    definitions, att = model
    db = CommitDatabase.create_in_memory()
    db.extend_definitions(definitions)
    key = att.create_key()
    cid = commit(db, att, "first", [(key, "one")])
    return db, att, key, cid


# ---- types ------------------------------------------------------------------------

def test_types_and_their_texts():
    assert CommitDatabase.__doc__ == (
        "A Commit database keeps the history of mutations in a DAG of commit.\n\n"
        "Use the static factory method create_in_memory(), create(...),\nopen(...), connect(...) or "
        "connect_local(...).")
    assert CommitDatabasing.__doc__.startswith("An interface used to abstract the implementation of the persistence")
    assert CommitDatabasing.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
    assert CommitSynchronizer.__doc__.startswith("A class used to synchronize two concrete databases through the\n")
    for cls in (CommitDatabasing, k.CommitSynchronizerInfo, k.CommitSynchronizerInfoTransmit):
        raises(TypeError, cls)
        assert cls.__doc__.endswith("Note: Not directly instantiable.\n")
    for cls in (CommitDatabase, CommitDatabasing, CommitSynchronizer):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert (CommitSynchronizer.MODE_FETCH, CommitSynchronizer.MODE_PUSH, CommitSynchronizer.MODE_SYNC) == (
        "Fetch", "Push", "Sync")
    # Its first line names the method create_blob_buffer, so Python keeps it as text.
    assert CommitDatabase.create_blob_from_buffer.__text_signature__ is None
    assert CommitDatabase.create_blob_from_buffer.__doc__ == (
        "create_blob_buffer($self, buffer)\n--\n\n"
        "Compute and return the blob_id for a object implementing the buffer protocol.")
    assert CommitDatabase.reset_commits.__doc__.endswith(
        "WARNING: It's not a feature!, it's a trick used during interactive\npresentation.")
    assert CommitDatabasing.delete_commit.__doc__.endswith("interactive\npresentation.")
    assert CommitDatabasing.unknown_blob_ids.__doc__ == (
        "Return a set of blob_id for all unknown blobId found in blob_ids.")


# ---- create, open, in memory ---------------------------------------------------------

def test_in_memory():
    db = CommitDatabase.create_in_memory()
    assert (db.path(), db.documentation(), db.codec_name(), db.in_memory()) == (
        "InMemory", "In Memory", "StreamBinary", True)
    assert isinstance(db.uuid(), k.ValueUUId) and isinstance(db.definitions(), k.DefinitionsConst)
    assert db.commit_ids() == set() and db.first_commit_id() is None and db.last_commit_id() is None
    assert isinstance(db.stream_codec_instancing(), k.StreamCodecInstancing)
    backend = db.commit_databasing()
    assert isinstance(backend, CommitDatabasing) and backend.path() == "InMemory"
    assert db.state(ValueCommitId(ZERO)).commit_id() == db.initial_state().commit_id() == ValueCommitId(ZERO)
    assert db.enabled_by_commit_id(ValueCommitId(ZERO)) == {}


def test_create_and_open_a_file(tmp_path, model):
    path = tmp_path / "a.kq"
    db = CommitDatabase.create(str(path))
    assert db.documentation() == "not documented." and not db.in_memory() and db.path() == str(path)
    tables = sqlite(path, ".tables").split()
    assert tables == ["kq_blob", "kq_commit", "kq_metadata"]
    strict = sqlite(path, "SELECT name, strict FROM pragma_table_list WHERE schema='main' AND name LIKE 'kq%'")
    assert sorted(strict.split()) == ["kq_blob|1", "kq_commit|1", "kq_metadata|1"]
    before = path.read_bytes()
    raises(TavikError, lambda: CommitDatabase.create(str(path)))
    assert path.read_bytes() == before
    raises(TypeError, lambda: CommitDatabase.create(str(tmp_path / "b.kq"), documentation=None))
    raises(TypeError, lambda: CommitDatabase.create(str(tmp_path / "b.kq"), "doc"))
    assert not (tmp_path / "b.kq").exists()
    documented = CommitDatabase.create(str(tmp_path / "c.kq"), documentation="mine")
    assert documented.documentation() == "mine"
    definitions, att = model
    db.extend_definitions(definitions)
    cid = commit(db, att, "first", [(att.create_key(), "one")])
    db.close()
    assert db.is_closed()
    assert CommitDatabase.is_compatible(str(path)) is True
    assert CommitDatabase.is_compatible(str(tmp_path / "missing.kq")) is False
    (tmp_path / "plain.txt").write_text("not a database")
    assert CommitDatabase.is_compatible(str(tmp_path / "plain.txt")) is False
    raises(TavikError, lambda: CommitDatabase.open(str(tmp_path / "plain.txt")))
    assert (tmp_path / "plain.txt").read_text() == "not a database"
    raises(TavikError, lambda: CommitDatabase.open(str(tmp_path / "missing.kq")))
    again = CommitDatabase.open(str(path))
    assert again.commit_ids() == {cid} and again.commit_header(cid).label() == "first"
    assert sqlite(path, "SELECT label FROM kq_commit").split() == ["first"]
    read_only = CommitDatabase.open(str(path), readonly=True)
    assert read_only.last_commit_id() == cid
    raises(TavikError, lambda: commit(read_only, att, "refused", [(att.create_key(), "x")]),
           contains=f":SQLiteErrors:33:Database {path} was opened read-only [")
    assert sqlite(path, "SELECT count(*) FROM kq_commit").strip() == "1"
    # A new file in a folder that does not exist: the error names the file.
    missing = tmp_path / "none" / "d.kq"
    raises(TavikError, lambda: CommitDatabase.create(str(missing)),
           contains=f":GeneralErrors:1:the function open failed with error No such file or directory on {missing} "
                    "[create].")
    raises(TypeError, lambda: CommitDatabase.connect("127.0.0.1", None))


def test_the_constructor_shares_the_backend(filled):
    db, att, key, cid = filled
    backend = db.commit_databasing()
    other = CommitDatabase(backend)
    assert other.commit_ids() == {cid} and other.uuid() == db.uuid()
    assert other.state(cid).attachment_getting().get(att, key).unwrap() == "one"
    raises(TypeError, lambda: CommitDatabase(db))
    other.close()
    assert db.is_closed() and backend.is_closed() and db.commit_databasing().is_closed()


# ---- the main road ---------------------------------------------------------------------

def test_main_road(model):
    definitions, att = model
    db = CommitDatabase.create_in_memory()
    info = db.extend_definitions(definitions)
    assert isinstance(info, k.DefinitionsExtendInfo) and info.count() == 2
    key = att.create_key()
    ms = CommitMutableState(db.initial_state())
    ms.attachment_mutating().set(att, key, "hello")
    cid = db.commit_mutations("first", ms)
    assert isinstance(cid, ValueCommitId)
    assert db.state(cid).attachment_getting().get(att, key).unwrap() == "hello"
    header = db.commit_header(cid)
    assert (header.label(), header.commit_type(), str(header.parent_commit_id()), str(header.target_commit_id())) == (
        "first", "Mutations", ZERO, ZERO)
    data = db.commit_databasing().commit_data(cid).data()
    assert str(cid) == commit_id(header, bytes(memoryview(data)))
    assert db.commit(cid).header().commit_id() == cid
    assert db.commit_ids() == db.head_commit_ids() == {cid}
    assert db.first_commit_id() == db.last_commit_id() == cid and db.commit_exists(cid)
    # The commit keeps what was recorded when it was made.
    ms.attachment_mutating().set(att, att.create_key(), "later")
    assert len(db.state(cid).attachment_getting().keys(att)) == 1


# ---- blobs ---------------------------------------------------------------------------

def test_blobs():
    db = CommitDatabase.create_in_memory()
    assert ABC_ID == blob_id(0, 1, b"abc")
    from_buffer = db.create_blob_from_buffer(b"abc")
    assert isinstance(from_buffer, ValueBlobId) and str(from_buffer) == ABC_ID
    assert str(db.create_blob(BlobLayout("uchar", 1), ValueBlob(b"abc"))) == ABC_ID
    assert str(db.create_blob_from_buffer(bytearray(b"abc"))) == ABC_ID
    assert str(db.create_blob(BlobLayout("float", 1), ValueBlob(b"\0\0\x80?"))) == blob_id(9, 1, b"\0\0\x80?")
    assert db.blob_ids() == {bid(ABC_ID), bid(blob_id(9, 1, b"\0\0\x80?"))}
    assert bytes(db.blob(bid(ABC_ID))) == b"abc"
    assert db.blob_info(bid(ABC_ID)).size() == 3
    unknown = bid("1" * 40)
    assert db.blob(unknown) is None and db.blob_info(unknown) is None
    assert len(db.blob_infos([ABC_ID, bid(ABC_ID), ABC_ID])) == 1
    assert db.blob_statistics().count() == 2
    for size, offset, expected in ((0, 0, b""), (3, 0, b"abc"), (2, 1, b"bc"), (1, 2, b"c")):
        assert bytes(db.read_blob(bid(ABC_ID), size, offset)) == expected
    for reader in (db, db.commit_databasing()):
        text = raises(TavikError, lambda: reader.read_blob(bid(ABC_ID), 2 ** 40, 0))
        assert ":SQLiteBlobErrors:31:" in text
        raises(TavikError, lambda: reader.read_blob(bid(ABC_ID), 1, 3), contains=":SQLiteBlobErrors:31:")
        raises(TavikError, lambda: reader.read_blob(bid(ABC_ID), 1, 2 ** 64 - 1), contains=":SQLiteBlobErrors:31:")
        with pytest.raises(OverflowError, match="^-1 is not in the range of an unsigned 64-bit integer"):
            reader.read_blob(bid(ABC_ID), 1, -1)
        raises(TavikError, lambda: reader.read_blob(unknown, 2 ** 40, 0))
    # A two-dimensional view is read as its bytes in order.
    assert str(db.create_blob_from_buffer(memoryview(b"abcd").cast("B", (2, 2)))) == blob_id(0, 1, b"abcd")
    raises(TypeError, lambda: db.create_blob_from_buffer("abc"))
    stream = db.blob_stream_create(BlobLayout("uchar", 1), 4)
    db.blob_stream_append(stream, ValueBlob(b"ab"))
    db.blob_stream_append(stream, ValueBlob(b"cd"))
    assert str(db.blob_stream_close(stream)) == blob_id(0, 1, b"abcd")
    short = db.blob_stream_create(BlobLayout("uchar", 1), 2)
    raises(TavikError, lambda: db.blob_stream_append(short, ValueBlob(b"abc")))
    getting = db.blob_getting()
    assert isinstance(getting, k.BlobGetting) and bid(ABC_ID) in getting.blob_ids()
    assert bytes(getting.blob(bid(ABC_ID))) == b"abc"


# ---- the commit graph ----------------------------------------------------------------

def test_commit_graph(filled, model):
    db, att, key, first = filled
    second = commit(db, att, "second", [(key, "two")], first)
    side = commit(db, att, "side", [(att.create_key(), "s")], first)
    assert db.children_commit_ids(first) == {second, side} and db.head_commit_ids() == {second, side}
    assert db.is_ancestor(first, second) and db.is_ancestor(first, first) and not db.is_ancestor(second, first)
    assert not db.is_mergeable(first, first) and db.is_mergeable(second, side)
    raises(TavikError, lambda: db.merge_commit("m", first, first), contains=":CommitErrors:2:")
    raises(TavikError, lambda: db.delete_commit(first), contains=":CommitErrors:11:")
    merged = db.merge_commit("m", second, side)
    assert db.nephew_commit_ids(side) == {merged} and db.commit_header(merged).commit_type() == "Merge"
    assert db.forward(first) == merged and db.fast_forward(first) == merged
    disabled = db.disable_commit("off", merged, second)
    state = db.state(disabled)
    assert state.attachment_getting().get(att, key).unwrap() == "one"
    assert db.enabled_by_commit_id(disabled)[second] is False
    enabled = db.enable_commit("on", disabled, second)
    assert db.state(enabled).attachment_getting().get(att, key).unwrap() == "two"
    assert db.reduce_heads() is None and db.reduce_heads(1, x=2) is None
    time.sleep(0.01)  # the last commit is the latest by timestamp
    third = commit(db, att, "third", [(key, "3")], first)
    reduced = db.reduce_heads()
    assert isinstance(reduced, ValueCommitId) and db.head_commit_ids() == {reduced}
    db.reset_commits(1, x=2)
    assert db.commit_ids() == {first} and third not in db.commit_ids()
    # A state taken before the definitions change is refused by the commit.
    definitions, _ = model
    stale = CommitMutableState(db.state(first))
    stale.attachment_mutating().set(att, key, "stale")
    fresh = k.Definitions()
    fresh.create_concept(k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "More"), "Other")
    db.extend_definitions(fresh.const())
    raises(TavikError, lambda: db.commit_mutations("stale", stale), contains=":CommitErrors:30:")
    assert commit(db, att, "fresh", [(key, "f")], first) in db.commit_ids()


# ---- the backend -----------------------------------------------------------------------

def test_backend(filled, tmp_path):
    db, att, key, cid = filled
    backend = db.commit_databasing()
    raises(ValueError, lambda: backend.begin_transaction("deferred"),
           equal="mode must be 'Deferred', 'Immediate' or 'Exclusive'")
    raises(TypeError, lambda: backend.begin_transaction(None))
    assert not backend.in_transaction()
    for mode in ((), ("Immediate",), ("Exclusive",)):
        backend.begin_transaction(*mode)
        assert backend.in_transaction()
        backend.rollback()
    backend.begin_transaction(mode="Exclusive")
    backend.commit()
    assert not backend.in_transaction()
    assert backend.commit_ids() == {cid} and backend.first_commit_id() == backend.last_commit_id() == cid
    assert backend.commit_header(cid).label() == "first" and backend.commit_header(ValueCommitId("1" * 40)) is None
    assert backend.commit_data(ValueCommitId("1" * 40)) is None and backend.commit_exists(cid)
    assert [d.header().commit_id() for d in backend.commit_datas()] == [cid]
    assert backend.commit_datas(set()) == [] and len(backend.commit_datas([str(cid)])) == 1
    raises(TavikError, lambda: backend.commit_datas(None))
    sync = backend.sync_data({cid})
    assert isinstance(sync, k.CommitSyncData) and len(sync.commit_datas()) == 1
    assert backend.codec_name() == "StreamBinary" and backend.definitions_hexdigest() == db.definitions_hexdigest()
    layout = BlobLayout("uchar", 1)
    assert backend.create_blob(bid(ABC_ID), layout, ValueBlob(b"abc")) is True
    assert backend.create_blob(bid(ABC_ID), layout, ValueBlob(b"abc")) is False
    forged = bid(blob_id(0, 1, b"xyz"))
    raises(TavikError, lambda: backend.create_blob(forged, layout, ValueBlob(b"abc")), contains=":SQLiteBlobErrors:12:")
    assert backend.blob_ids() == {bid(ABC_ID)}
    assert backend.unknown_blob_ids([ABC_ID, forged]) == {forged}
    datas = backend.blob_datas({ABC_ID})
    assert [str(d.blob_id()) for d in datas] == [ABC_ID]
    raises(TypeError, lambda: backend.create_blobs({datas[0]}), equal="blob_datas is not a seq")
    raises(TypeError, lambda: backend.create_blobs([datas[0], 3]),
           equal="element at index 1 must be a BlobData, not int")
    other = CommitDatabase.create_in_memory().commit_databasing()
    raises(TypeError, lambda: other.create_blobs([datas[0], 3]))
    assert other.blob_ids() == set() and other.create_blobs([]) == set() and other.create_blobs("") == set()
    assert other.create_blobs(datas) == {bid(ABC_ID)}
    zero = bid(blob_id(0, 1, b"\0\0"))
    assert other.create_zero_blob(zero, layout, 2) is True
    four = bid(blob_id(0, 1, b"wxyz"))
    stream = other.blob_stream_create(layout, 4)
    # A local caller writes at any offset (a server's peer only in order).
    other.blob_stream_write(stream, ValueBlob(b"yz"), 2)
    other.blob_stream_write(stream, ValueBlob(b"wx"), 0)
    other.blob_stream_close(stream, four)
    assert bytes(other.blob(four)) == b"wxyz"
    dropped = other.blob_stream_create(layout, 4)
    other.blob_stream_delete(dropped)
    assert bytes(other.read_blob(four, 2, 1)) == b"xy" and bytes(other.read_blob(four, 0, 0)) == b""
    assert other.data_version() != 0
    # A commit whose stored bytes were changed no longer proves its id.
    path = tmp_path / "a.kq"
    file_db = CommitDatabase.create(str(path))
    file_db.extend_definitions(db.definitions())
    stored = commit(file_db, att, "stored", [(key, "kept")])
    subprocess.run(["sqlite3", str(path), "UPDATE kq_commit SET label='forged'"], check=True)
    forged_data = CommitDatabase.open(str(path)).commit_databasing().commit_data(stored)
    target = CommitDatabase.create_in_memory()
    target.extend_definitions(db.definitions())
    raises(TavikError, lambda: target.commit_databasing().create_commit_data(forged_data),
           contains=":CommitErrors:3:")
    assert target.commit_ids() == set()
    genuine = backend.commit_data(cid)
    assert target.commit_databasing().create_commit_data(genuine) is True
    assert target.commit_databasing().create_commit_data(genuine) is False
    backend.delete_commit(cid)
    assert backend.commit_ids() == set()
    other.close()
    assert other.is_closed()


def test_forged_blob_rows_are_refused(tmp_path):
    path = tmp_path / "blobs.kq"
    CommitDatabase.create(str(path)).create_blob_from_buffer(b"abc")
    subprocess.run(["sqlite3", str(path), "UPDATE kq_blob SET data=X'78797A'"], check=True)
    datas = CommitDatabase.open(str(path)).commit_databasing().blob_datas({ABC_ID})
    target = CommitDatabase.create_in_memory().commit_databasing()
    raises(TavikError, lambda: target.create_blobs(datas), contains=":SQLiteBlobErrors:12:")
    assert target.blob_ids() == set()


# ---- synchronisation ---------------------------------------------------------------------

def test_sync(tmp_path, model):
    definitions, att = model
    a = CommitDatabase.create(str(tmp_path / "a.kq"))
    a.extend_definitions(definitions)
    keys = [att.create_key() for _ in range(3)]
    parent = None
    for i, key in enumerate(keys):
        parent = commit(a, att, "c%d" % i, [(key, "v%d" % i)], parent)
    ms = CommitMutableState(a.state(parent))
    b = CommitDatabase.create(str(tmp_path / "b.kq"))
    source, target = a.commit_databasing(), b.commit_databasing()
    raises(ValueError, lambda: CommitSynchronizer(source, target, "sync"), equal="mode must be Fetch, Push or Sync.")
    raises(TypeError, lambda: CommitSynchronizer(a, b))
    raises(TavikError, lambda: CommitSynchronizer(source, target, size_of_packed_blobs=-1))
    raises(TavikError, lambda: CommitSynchronizer(source, target, size_of_packed_blobs=0))
    raises(OverflowError, lambda: CommitSynchronizer(source, target, size_of_packed_blobs=2 ** 31))
    sync = CommitSynchronizer(source, target)
    assert (sync.mode(), sync.size_of_packed_blobs()) == ("Sync", 25000000)
    assert sync.source().uuid() == a.uuid() and sync.target().uuid() == b.uuid()
    raises(TypeError, lambda: sync.sync(logging=None))
    report = k.LoggerReport(0)
    info = sync.sync(report.logging())
    assert report.messages()[0] == "INF:sync started." and report.messages()[-1] == "INF:sync ended."
    assert info.need_transmit() and info.updated_definitions()
    assert (info.fetch().commits(), info.push().commits()) == (3, 0)
    assert info.fetch().commit_bytes() > 0 and info.fetch().extend_info().count() == 2
    assert b.commit_ids() == a.commit_ids()
    b.definitions()
    assert b.state(parent).attachment_getting().get(att, keys[2]).unwrap() == "v2"
    assert sqlite(tmp_path / "b.kq", "SELECT count(*) FROM kq_commit").strip() == "3"
    # The versions are read when a sync starts: its own writes make the next
    # sync look once more and copy nothing; the one after is quiet.
    look = sync.sync()
    assert look.need_transmit() and (look.fetch().commits(), look.push().commits()) == (0, 0)
    quiet = k.LoggerReport(0)
    again = sync.sync(quiet.logging())
    assert not again.need_transmit() and quiet.messages() == [] and again.fetch().commits() == 0
    # A commit written through the source's own facade moves its data version.
    ms.attachment_mutating().set(att, keys[0], "after")
    ms.attachment_mutating().set(att, keys[1], "b")
    later = a.commit_mutations("later", ms)
    moved = sync.sync()
    assert moved.need_transmit() and moved.fetch().commits() == 1 and later in b.commit_ids()
    assert not moved.updated_definitions()
    # Fetch only, then push only.
    c = CommitDatabase.create_in_memory()
    fetch = CommitSynchronizer(source, c.commit_databasing(), CommitSynchronizer.MODE_FETCH)
    fetched = fetch.sync()
    assert fetched.fetch().commits() == 4 and fetched.push().commits() == 0 and fetched.push().blobs() == 0
    assert fetched.push().extend_info().count() == 0 and fetched.fetch().blobs() == 0
    d = CommitDatabase.create_in_memory()
    push = CommitSynchronizer(d.commit_databasing(), source, mode="Push", size_of_packed_blobs=10)
    pushed = push.sync()
    assert (pushed.fetch().commits(), pushed.push().commits(), pushed.fetch().blobs()) == (0, 4, 0)
    assert pushed.fetch().extend_info().count() == 0 and pushed.push().extend_info().count() == 2
    assert d.commit_ids() == a.commit_ids() and push.mode() == "Push" and push.size_of_packed_blobs() == 10


def test_sync_copies_blobs_the_commits_name(model):
    definitions, _ = model
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Blobs")
    att = d.create_attachment(m, "raw", d.create_concept(m, "Thing"), Type.BLOB_ID)
    a = CommitDatabase.create_in_memory()
    a.extend_definitions(d.const())
    blob = a.create_blob_from_buffer(b"abc")
    ms = CommitMutableState(a.initial_state())
    ms.attachment_mutating().set(att, att.create_key(), blob)
    a.commit_mutations("with blob", ms)
    b = CommitDatabase.create_in_memory()
    info = CommitSynchronizer(a.commit_databasing(), b.commit_databasing()).sync()
    assert (info.fetch().blobs(), info.fetch().blob_bytes()) == (1, 3)
    assert bytes(b.blob(blob)) == b"abc"


# ---- bad input -----------------------------------------------------------------------------

def test_bad_input_leaves_files_unchanged(tmp_path, model):
    definitions, att = model
    path = tmp_path / "bad.kq"
    db = CommitDatabase.create(str(path))
    db.extend_definitions(definitions)
    cid = commit(db, att, "first", [(att.create_key(), "one")])
    blob = db.create_blob_from_buffer(b"abc")
    backend = db.commit_databasing()
    closed = CommitDatabase.create(str(tmp_path / "closed.kq"))
    closed.close()
    missing = ValueCommitId("2" * 40)
    forged = bid(blob_id(0, 1, b"xyz"))
    cases = [
        (TypeError, None, lambda: db.state(str(cid))),
        (TypeError, None, lambda: db.state(bytes.fromhex(str(cid)))),
        (TypeError, None, lambda: db.commit_header(str(cid))),
        (TypeError, None, lambda: db.blob(str(blob))),
        (TypeError, None, lambda: db.read_blob(str(blob), 1, 0)),
        (TypeError, None, lambda: db.merge_commit("m", str(cid), cid)),
        (TypeError, None, lambda: db.extend_definitions(k.Definitions())),
        (TypeError, None, lambda: backend.commit_data(b"x" * 20)),
        (TypeError, None, lambda: backend.blob_stream_delete(str(uuid.uuid4()))),
        (TypeError, None, lambda: backend.create_blob(str(blob), BlobLayout(), ValueBlob(b"abc"))),
        (TavikError, None, lambda: closed.commit_ids()),
        (TavikError, None, lambda: closed.create_blob_from_buffer(b"abc")),
        (TavikError, None, lambda: closed.commit_databasing().blob_ids()),
        (TavikError, ":CommitErrors:0:", lambda: db.state(missing)),
        (TavikError, ":CommitErrors:0:", lambda: db.disable_commit("d", cid, missing)),
        (TavikError, ":CommitErrors:0:", lambda: db.merge_commit("m", missing, cid)),
        (TavikError, ":CommitErrors:1:", lambda: db.commit_header(missing)),
        (TavikError, ":SQLiteBlobErrors:12:", lambda: backend.create_blob(forged, BlobLayout(), ValueBlob(b"abc"))),
        (TavikError, ":SQLiteBlobErrors:31:", lambda: db.read_blob(blob, 4, 0)),
    ]
    dump = sqlite(path, ".dump")
    for kind, contains, call in cases:
        raises(kind, call, contains=contains)
        assert sqlite(path, ".dump") == dump, call
    assert db.commit_ids() == {cid} and db.blob_ids() == {blob}


# ---- threads -------------------------------------------------------------------------------

def test_threads_share_one_database(tmp_path, model):
    """Commits release the interpreter lock; readers and writers on other
    threads go on meanwhile, each call under the backend's mutex."""
    definitions, att = model
    db = CommitDatabase.create(str(tmp_path / "threads.kq"))
    db.extend_definitions(definitions)
    other = CommitDatabase(db.commit_databasing())
    peer = CommitDatabase.create_in_memory()
    sync = CommitSynchronizer(db.commit_databasing(), peer.commit_databasing())
    made, errors = [], []

    def writer(n):
        try:
            for i in range(10):
                made.append(commit(db, att, "t%d.%d" % (n, i), [(att.create_key(), "x" * 100)]))
        except Exception as error:  # reported below
            errors.append(error)

    def reader():
        try:
            for _ in range(40):
                other.commit_ids()
                db.head_commit_ids()
                sync.sync()
        except Exception as error:
            errors.append(error)

    threads = [threading.Thread(target=writer, args=(n,)) for n in range(3)] + [
        threading.Thread(target=reader) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert db.commit_ids() == set(made) and len(made) == 30
    sync.sync()
    assert peer.commit_ids() == set(made)


def test_callbacks_during_a_sync_reach_the_databases(model):
    """A sync holds both backends' mutexes without the interpreter lock: a
    logger called inside it may use the same databases on its own thread, and
    another thread waiting for a backend does not hold up the logger."""
    definitions, att = model
    a = CommitDatabase.create_in_memory()
    a.extend_definitions(definitions)
    cid = commit(a, att, "first", [(att.create_key(), "one")])
    b = CommitDatabase.create_in_memory()
    waiting = threading.Event()
    seen = []

    def other_thread():
        waiting.set()
        seen.append(("other", b.commit_ids()))

    class Logger:
        def __init__(self):
            self.lines = []
            self.thread = None

        def log(self, level, message):
            self.lines.append(message)
            if message == "sync started.":
                seen.append(("inside", a.commit_ids()))
                self.thread = threading.Thread(target=other_thread)
                self.thread.start()
                assert waiting.wait(5)
                time.sleep(0.05)  # the other thread now waits for b's mutex

    logger = Logger()
    info = CommitSynchronizer(a.commit_databasing(), b.commit_databasing()).sync(k.Logging.create(logger))
    logger.thread.join(5)
    assert not logger.thread.is_alive()
    assert info.fetch().commits() == 1 and logger.lines[-1] == "sync ended."
    assert seen == [("inside", {cid}), ("other", {cid})]


def test_a_commit_written_on_the_target_during_a_sync_reaches_the_next(tmp_path, model):
    """Another connection commits to the target file while the sync copies."""
    definitions, att = model
    src = CommitDatabase.create(str(tmp_path / "s.kqc"))
    src.extend_definitions(definitions)
    CommitDatabase.create(str(tmp_path / "t.kqc")).close()
    tgt = CommitDatabase.open(str(tmp_path / "t.kqc"))
    other = CommitDatabase.open(str(tmp_path / "t.kqc"))
    commit(src, att, "on source", [(att.create_key(), "s")])
    written = []

    class Logger:
        def log(self, level, message):
            if "commit " in message and not written:
                other.definitions()
                written.append(commit(other, att, "meanwhile", [(att.create_key(), "t")]))

    sync = CommitSynchronizer(src.commit_databasing(), tgt.commit_databasing())
    first = sync.sync(k.Logging.create(Logger()))
    assert first.fetch().commits() == 1 and first.push().commits() == 0 and len(written) == 1
    second = sync.sync()
    assert second.need_transmit() and (second.fetch().commits(), second.push().commits()) == (0, 1)
    assert written[0] in src.commit_ids() and src.commit_ids() == tgt.commit_ids() == other.commit_ids()


# ---- definitions a file could not hold --------------------------------------------

SHOP = k.NameSpace(k.ValueUUId("3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"), "Shop")


def test_the_invalid_concept_is_no_concept_to_define_with():
    d = k.Definitions()
    product = d.create_concept(SHOP, "Product")
    invalid = d.const().query_concept(k.ValueUUId("00000000-0000-0000-0000-000000000000"))
    assert invalid is not None
    unregistered = ":TypeErrors:85:unregistered TypeConcept {00000000-0000-0000-0000-000000000000}"
    # As the key concept of an attachment, inside its document type, and as
    # the key type of a structure's field.
    for key_type, document_type in ((invalid, Type.INT32), (k.TypeKey(invalid), Type.INT32),
                                    (product, k.TypeVector(k.TypeKey(invalid)))):
        text = raises(TavikError, lambda: d.create_attachment(SHOP, "ghost", key_type, document_type))
        assert (unregistered + " [createAttachment].") in text, text
    holder = k.TypeStructureDescriptor("Holder")
    holder.add_field("owner", k.TypeKey(invalid))
    text = raises(TavikError, lambda: d.create_structure(SHOP, holder))
    assert (unregistered + " [createStructure].") in text, text
    assert len(d.const().attachments()) == 0 and len(d.const().structures()) == 0
    # The registry stays usable: the real concept is accepted.
    d.create_attachment(SHOP, "price", product, Type.INT32)
    fine = k.TypeStructureDescriptor("Holder")
    fine.add_field("owner", k.TypeKey(product))
    d.create_structure(SHOP, fine)


def test_a_refused_extension_leaves_the_file_as_it_was(tmp_path):
    path = tmp_path / "shop.kqc"
    db = CommitDatabase.create(str(path))
    good = k.Definitions()
    product = good.create_concept(SHOP, "Product")
    good.create_attachment(SHOP, "price", product, Type.INT32)
    db.extend_definitions(good.const())
    digest = db.definitions_hexdigest()
    before = sqlite(path, ".dump")
    # A mat of more elements than any reader takes from outside bytes: made by
    # a program, it encodes, but would not read back from the file.
    grid = k.TypeStructureDescriptor("Grid")
    grid.add_field("cells", k.TypeMat(Type.UINT8, 8192, 4096))
    wide = k.Definitions()
    wide.create_structure(SHOP, grid)
    text = raises(TavikError, lambda: db.extend_definitions(wide.const()))
    assert ":TypeErrors:54:the 8192 x 4096 elements to be written pass the limit of 16777216" in text, text
    assert db.definitions_hexdigest() == digest
    db.close()
    assert sqlite(path, ".dump") == before
    assert sqlite(path, "PRAGMA integrity_check").strip() == "ok"
    reopened = CommitDatabase.open(str(path))
    assert reopened.definitions_hexdigest() == digest
    assert len(reopened.definitions().attachments()) == 1
    reopened.close()


def test_documents_past_the_nesting_bound_are_refused_before_anything_is_stored(tmp_path):
    """The readers stop at 256 levels (two per vector<any> step): a document
    past them is refused when it is set or committed, never stored to lock
    the database's state; one within them commits and reads back."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Deep")
    t = k.TypeVector(Type.ANY)
    d.create_attachment(m, "docs", d.create_concept(m, "Item"), t)
    path = str(tmp_path / "deep.kqc")
    db = CommitDatabase.create(path)
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    key = att.create_key(k.ValueUUId("00000000-0000-4000-8000-000000000001"))

    def chain(steps, innermost):
        v = innermost
        for _ in range(steps):
            w = k.ValueVector(t)
            w.append(k.ValueAny(v))
            v = w
        return v

    # Grown top down, 301 levels: refused as the store takes its copy.
    doc = cur = k.ValueVector(t)
    for _ in range(150):
        n = k.ValueVector(t)
        cur.append(n)
        cur = n
    state = CommitMutableState(db.initial_state())
    raises(TavikError, lambda: state.attachment_mutating().set(att, key, doc), contains="nests deeper than 256")
    # Its last number at level 257: the commit is refused, and nothing is written.
    inner = k.ValueVector(t)
    inner.append(k.ValueAny(k.ValueInt32(7)))
    state.attachment_mutating().set(att, key, chain(127, inner))
    raises(TavikError, lambda: db.commit_mutations("deep", state), contains="nests deeper than 256")
    assert db.commit_ids() == set()
    # At the bound: committed, and read back once the file is opened again.
    state = CommitMutableState(db.initial_state())
    state.attachment_mutating().set(att, key, chain(127, k.ValueVector(t)))
    cid = db.commit_mutations("deepest", state)
    db.close()
    db = CommitDatabase.open(path)
    assert db.state(cid).attachment_getting().get(att, key) == chain(127, k.ValueVector(t))
    assert sqlite(path, "SELECT count(*) FROM kq_commit;").strip() == "1"
    db.close()


def test_vectors_of_empty_records_past_the_budget_are_refused_and_the_file_still_reads(tmp_path):
    """An empty tuple and a structure without fields take no byte, and the
    readers take only so many such values in one read: a document or a field
    default holding more of them is refused when it is written, naming the
    limit, and the database keeps reading."""
    d = k.Definitions()
    nothing = d.create_structure(SHOP, k.TypeStructureDescriptor("Nothing"))
    thing = d.create_concept(SHOP, "Thing")
    empty = k.TypeTuple([])
    types = {"marks": k.TypeVector(nothing), "units": k.TypeVector(empty),
             "nested": k.TypeVector(k.TypeVector(nothing))}
    for name, t in types.items():
        d.create_attachment(SHOP, name, thing, t)
    path = tmp_path / "marks.kqc"
    db = CommitDatabase.create(str(path))
    db.extend_definitions(d.const())
    atts = {att.identifier().split(".")[-1]: att for att in db.definitions().attachments()}
    key = atts["marks"].create_key(k.ValueUUId("00000000-0000-4000-8000-000000000001"))

    def document(name, count):
        doc = k.Value.create(types[name])
        if name == "nested":
            inner = k.Value.create(types["marks"])
            inner.resize(count)
            doc.append(inner)
        else:
            doc.resize(count)
        return doc

    state = CommitMutableState(db.initial_state())
    for name in types:
        state.attachment_mutating().set(atts[name], key, document(name, 100))
    first = db.commit_mutations("within", state)
    digest = db.definitions_hexdigest()
    budget = 1 << 20
    for name in types:
        big = document(name, budget + 1)
        for codec in [k.Codec.STREAM_BINARY, k.Codec.STREAM_RAW, k.Codec.STREAM_TOKEN_BINARY]:
            raises(TavikError, lambda: k.Value.encode(big, stream_codec_instancing=codec),
                   contains=":StreamErrors:6:the data holds 1048577 values that take no byte, past the limit of")
        small = document(name, budget)
        blob = k.Value.encode(small)
        assert k.Value.decode(blob, types[name], db.definitions()) == small
        state = CommitMutableState(db.state(first))

        def commit_big():
            state.attachment_mutating().set(atts[name], key, big)
            db.commit_mutations("past", state)
        raises(TavikError, commit_big, contains="values that take no byte, past the limit of")
        assert db.commit_ids() == {first}
    # A field default of a registry: refused where its structure is made (its
    # id is a digest of the default's written form); two within the budget
    # each are refused as the registry is written, in every codec and by the
    # database.
    wide = k.Definitions()
    wide.create_structure(SHOP, k.TypeStructureDescriptor("Nothing"))
    holder = k.TypeStructureDescriptor("Holder")
    holder.add_field("marks", document("marks", budget + 1))
    raises(TavikError, lambda: wide.create_structure(SHOP, holder),
           contains=":StreamErrors:6:the data holds 1048577 values that take no byte")
    for name in ("Left", "Right"):
        half = k.TypeStructureDescriptor(name)
        half.add_field("marks", document("marks", budget // 2 + 1))
        wide.create_structure(SHOP, half)
    for codec in [k.Codec.STREAM_BINARY, k.Codec.STREAM_RAW, k.Codec.STREAM_TOKEN_BINARY]:
        raises(TavikError, lambda: wide.const().encode(stream_codec_instancing=codec),
               contains=":StreamErrors:6:the data holds 1048578 values that take no byte")
    raises(TavikError, lambda: db.extend_definitions(wide.const()), contains=":StreamErrors:6:")
    assert db.definitions_hexdigest() == digest
    db.close()
    assert sqlite(path, "PRAGMA integrity_check").strip() == "ok"
    db = CommitDatabase.open(str(path))
    assert db.commit_ids() == {first}
    assert db.definitions_hexdigest() == digest
    getting = db.state(first).attachment_getting()
    for name in types:
        assert getting.get(atts[name], key).unwrap() == document(name, 100)
    db.close()
