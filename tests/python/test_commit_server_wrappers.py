"""kqtavik.CommitDatabaseSQLite, kqtavik.CommitDatabaseRemote and
kqtavik.CommitDatabaseServer: a real server on 127.0.0.1 (its port read from its
"Waiting at" line) and on a Unix socket in a short temporary folder, driven from
Python, with clients in other threads and in another process."""
import hashlib
import logging
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import weakref

import pytest

import kqtavik

HOST = socket.gethostname()


def in_other_process(code, timeout=60):
    result = subprocess.run([sys.executable, "-c", "import kqtavik\n" + code], capture_output=True, text=True,
                            timeout=timeout, env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    return result.stdout


def commit_twice(database):
    first = database.commit_mutations("one", kqtavik.CommitMutableState(database.initial_state()))
    second = database.commit_mutations("two", kqtavik.CommitMutableState(database.state(first)))
    return {str(first), str(second)}


def ids(database):
    return {str(commit_id) for commit_id in database.commit_ids()}


class PythonLogger:
    """A logger in Python, which the server's client threads call."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lines = []
        self.threads = set()

    def log(self, level, message):
        with self.lock:
            self.lines.append((level, message))
            self.threads.add(threading.get_ident())


@pytest.fixture
def short_dir():
    with tempfile.TemporaryDirectory(dir="/tmp") as path:
        yield path


@pytest.fixture
def database_file(short_dir):
    path = os.path.join(short_dir, "served.kq")
    database = kqtavik.CommitDatabase.create(path)
    commit_twice(database)
    database.close()
    return path


class Served:
    """A started server whose steps run in a thread of their own."""

    def __init__(self, path, listener, logger):
        self.logger = logger
        self.cancelation = kqtavik.Cancelation()
        self.server = kqtavik.CommitDatabaseServer(path, listener, logger.logging() if hasattr(
            logger, "messages") else kqtavik.Logging.create(logger), self.cancelation)
        self.server.start()
        self.stop = threading.Event()
        self.steps = []
        self.thread = threading.Thread(target=self._loop)
        self.thread.start()

    def _loop(self):
        # Steps that do not wait, so that close() does not wait for a step's
        # whole time: a step's wait does not end at the cancelation.
        while not self.stop.is_set():
            self.steps.append(self.server.step(0))
            self.stop.wait(0.01)

    def close(self):
        self.stop.set()
        self.cancelation.cancel()
        self.thread.join(10)
        assert not self.thread.is_alive()
        self.server.finish()


def waiting_at(logger):
    if hasattr(logger, "messages"):
        line = logger.messages()[0]
        assert line.startswith("CRI:Waiting at ")
        return line[len("CRI:Waiting at "):]
    level, message = logger.lines[0]
    assert level == kqtavik.Logging.LEVEL_CRITICAL and message.startswith("Waiting at ")
    return message[len("Waiting at "):]


@pytest.fixture(params=["inet", "local"])
def served(request, database_file, short_dir):
    if request.param == "inet":
        listener = kqtavik.Socket.create_passive_inet("127.0.0.1", "0")
    else:
        listener = kqtavik.Socket.create_passive_local(os.path.join(short_dir, "s"))
    serving = Served(database_file, listener, kqtavik.LoggerReport(kqtavik.Logging.LEVEL_INFO))
    serving.kind = request.param
    serving.path = database_file
    serving.name = waiting_at(serving.logger)
    yield serving
    serving.close()


def connect(serving, cls):
    if serving.kind == "inet":
        host, port = serving.name.split(":")
        assert host == "127.0.0.1" and int(port) > 0
        return cls.connect(host, port)
    return cls.connect_local(socket_path=serving.name)


class TestServing:
    def test_clients_see_the_commits(self, served):
        expected = ids(kqtavik.CommitDatabase.open(served.path))
        assert len(expected) == 2
        remote = connect(served, kqtavik.CommitDatabase)
        assert ids(remote) == expected
        added = remote.commit_mutations("three", kqtavik.CommitMutableState(remote.initial_state()))
        assert ids(kqtavik.CommitDatabase.open(served.path)) == expected | {str(added)}
        remote.close()

    def test_client_in_another_process(self, served):
        expected = ids(kqtavik.CommitDatabase.open(served.path))
        if served.kind == "inet":
            host, port = served.name.split(":")
            opening = f"kqtavik.CommitDatabase.connect({host!r}, {port!r})"
        else:
            opening = f"kqtavik.CommitDatabase.connect_local({served.name!r})"
        out = in_other_process(f"d = {opening}\nprint(' '.join(sorted(str(i) for i in d.commit_ids())))")
        assert set(out.split()) == expected

    def test_probes(self, served):
        backend = connect(served, kqtavik.CommitDatabaseRemote)
        assert backend.is_closed() is False
        assert isinstance(backend.ping(), float) and backend.ping() > 0
        for size in (0, -5, 1, 2):
            assert backend.upload_speed(size) > 0
            assert backend.download_speed(size=size) > 0
        with pytest.raises(OverflowError):
            backend.upload_speed(2**40)
        facade = kqtavik.CommitDatabase(backend.commit_databasing())
        assert ids(facade) == ids(kqtavik.CommitDatabase.open(served.path))
        backend.close()
        assert backend.is_closed() is True
        for probe in (backend.ping, backend.upload_speed, backend.download_speed):
            with pytest.raises(kqtavik.TavikError) as raised:
                probe()
            assert str(raised.value).endswith(":CommitDatabasingErrors:0:The connection to the server is closed.")

    def test_log_names_the_socket(self, served):
        if served.kind == "local":
            assert served.name == os.path.join(os.path.dirname(served.path), "s")
        assert served.logger.messages()[0] == "CRI:Waiting at " + served.name


class TestServerLifecycle:
    def test_steps(self, database_file):
        report = kqtavik.LoggerReport()
        server = kqtavik.CommitDatabaseServer(database=database_file,
                                              socket=kqtavik.Socket.create_passive_inet("127.0.0.1", "0"),
                                              logging=report.logging(), cancelation=kqtavik.Cancelation())
        server.start()
        start = time.monotonic()
        assert server.step(0) is True
        assert time.monotonic() - start < 0.5
        start = time.monotonic()
        assert server.step() is True
        assert 0.9 <= time.monotonic() - start < 5
        server.finish()
        # after finish the listener is closed: a step logs the failure and answers False
        assert server.step(0) is False
        assert report.messages()[-1].startswith("CRI:*Client Error*\n")

    def test_signatures(self, database_file):
        assert kqtavik.CommitDatabaseServer.__doc__ == (
            "A CommitDatabaseServer provide network access to a CommitDatabase.")
        assert kqtavik.CommitDatabaseServer.__text_signature__ == "(database_path, socket, logging, cancelation)"
        rows = [(kqtavik.CommitDatabaseServer.start, "Open a database."),
                (kqtavik.CommitDatabaseServer.step, "accept new connection in a non blocking way."),
                (kqtavik.CommitDatabaseServer.finish,
                 "block until all client thread handle the cancelation request."),
                (kqtavik.CommitDatabaseRemote.is_closed, "Return True if the server is closed."),
                (kqtavik.CommitDatabaseRemote.upload_speed,
                 "Return the upload speed in MBps (Mega Bytes per second)\n"
                 "The size is expressed in Mega Bytes [1-1000]."),
                (kqtavik.CommitDatabaseSQLite.begin_transaction,
                 "Create a transaction to boost the creation of many blobs.")]
        for method, text in rows:
            assert method.__doc__ == text
        for cls in (kqtavik.CommitDatabaseRemote, kqtavik.CommitDatabaseSQLite):
            with pytest.raises(TypeError):
                cls()
            assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
        assert kqtavik.CommitDatabaseRemote.__doc__.startswith(
            "A low-level class used to represent a remote Commit database through the\n")

    @pytest.mark.parametrize("arguments, keywords", [
        ((), dict(database_path="x", socket=None, logging=None, cancelation=None)),
        (("x", None, None, None), {}),
        (("x",), {}),
    ])
    def test_argument_errors(self, arguments, keywords):
        with pytest.raises(TypeError):
            kqtavik.CommitDatabaseServer(*arguments, **keywords)

    def test_release_without_finish_stops_the_clients(self, database_file):
        # in a process of its own, so that a failure cannot take the tests down
        out = in_other_process(f"""
import socket
import struct
logger = kqtavik.LoggerReport()
listener = kqtavik.Socket.create_passive_inet("127.0.0.1", "0")
server = kqtavik.CommitDatabaseServer({database_file!r}, listener, logger.logging(), kqtavik.Cancelation())
server.start()
host, port = logger.messages()[0].split(" ")[-1].split(":")
client = kqtavik.CommitDatabaseRemote.connect(host, port)
assert server.step(5)
client.ping()
del server
try:
    socket.create_connection((host, int(port)), timeout=2)
    print("still listening")
except ConnectionRefusedError:
    print("closed")
try:
    client.ping()
    print("still served")
except kqtavik.TavikError:
    print("client stopped")
""", timeout=30)
        assert out.splitlines() == ["closed", "client stopped"]


class TestThreads:
    def test_a_stepping_thread_with_a_python_logger_and_a_committing_thread(self, database_file, short_dir):
        logger = PythonLogger()
        serving = Served(database_file, kqtavik.Socket.create_passive_inet("127.0.0.1", "0"), logger)
        host, port = waiting_at(logger).split(":")
        done = []

        def client():
            database = kqtavik.CommitDatabase.connect(host, port)
            for label in ("a", "b", "c"):
                database.commit_mutations(label, kqtavik.CommitMutableState(database.initial_state()))
            backend = kqtavik.CommitDatabaseRemote.connect(host, port)
            done.append([backend.ping() for _ in range(50)])
            backend.close()
            database.close()

        worker = threading.Thread(target=client)
        worker.start()
        worker.join(30)
        assert not worker.is_alive() and len(done) == 1 and len(done[0]) == 50
        serving.close()
        assert len(ids(kqtavik.CommitDatabase.open(database_file))) == 5
        # the client threads of the server called the Python logger themselves
        assert len(logger.threads - {threading.get_ident(), serving.thread.ident, worker.ident}) >= 1
        assert any(level == kqtavik.Logging.LEVEL_DEBUG and "CallPing -> ReturnPong" in message
                   for level, message in logger.lines)


    def test_python_loggers_of_servers_let_go_in_another_thread_are_all_released(self, database_file, short_dir):
        # A server's last release lets the interpreter lock go, where its
        # bridge cannot drop the Python logger; the main thread waits in
        # join() meanwhile, while far more servers go than the interpreter's
        # own queue of pending calls holds. Each logger goes with its server.
        kept = []
        alive_after_release = []

        def servers():
            for n in range(100):
                logger = PythonLogger()
                kept.append(weakref.ref(logger))
                listener = kqtavik.Socket.create_passive_local(os.path.join(short_dir, f"r{n}"))
                server = kqtavik.CommitDatabaseServer(database_file, listener, kqtavik.Logging.create(logger),
                                                      kqtavik.Cancelation())
                del logger, listener, server
                alive_after_release.append(kept[-1]() is not None)

        worker = threading.Thread(target=servers)
        worker.start()
        worker.join(60)
        assert not worker.is_alive()
        for _ in range(3):
            time.sleep(0.01)
        assert [ref for ref in kept if ref() is not None] == [] and not any(alive_after_release)


class TestBackendSQLite:
    def test_factories(self, short_dir):
        path = os.path.join(short_dir, "b.kq")
        assert kqtavik.CommitDatabaseSQLite.is_compatible(path) is False
        backend = kqtavik.CommitDatabaseSQLite.create(path, documentation="about")
        assert kqtavik.CommitDatabaseSQLite.is_compatible(file_path=path) is True
        with pytest.raises(kqtavik.TavikError, match="create"):
            kqtavik.CommitDatabaseSQLite.create(path)
        with pytest.raises(TypeError):
            kqtavik.CommitDatabaseSQLite.create(path, None)
        with pytest.raises(TypeError):
            kqtavik.CommitDatabaseSQLite.create(path + "2", documentation=None)
        facade = kqtavik.CommitDatabase(backend.commit_databasing())
        assert facade.documentation() == "about"
        # sqlite() shares the backend's connection and ignores what it is given
        tool = subprocess.run(["sqlite3", path, "PRAGMA page_size"], capture_output=True, text=True, check=True)
        assert backend.sqlite("ignored", also=1).get_pragma("page_size") == [tool.stdout.strip()]
        backend.sqlite().set_pragma("user_version", "7")
        tool = subprocess.run(["sqlite3", path, "PRAGMA user_version"], capture_output=True, text=True, check=True)
        assert tool.stdout.strip() == "7"
        commit_twice(facade)
        connection = backend.sqlite()
        backend.close()
        assert backend.is_closed() is True
        with pytest.raises(kqtavik.TavikError):
            connection.get_pragma("page_size")
        reopened = kqtavik.CommitDatabaseSQLite.open(path, readonly=1)
        assert len(ids(kqtavik.CommitDatabase(reopened.commit_databasing()))) == 2
        memory = kqtavik.CommitDatabaseSQLite.create_in_memory()
        assert kqtavik.CommitDatabase(memory.commit_databasing()).in_memory()

    def test_transactions(self):
        backend = kqtavik.CommitDatabaseSQLite.create_in_memory()
        for end in (backend.commit, backend.rollback):
            assert backend.in_transaction() is False
            backend.begin_transaction()
            assert backend.in_transaction() is True
            with pytest.raises(kqtavik.TavikError):
                backend.begin_transaction()
            end()
            assert backend.in_transaction() is False
        with pytest.raises(kqtavik.TavikError):
            backend.commit()


class TestBadInput:
    """Each refusal a clear kqtavik.TavikError."""

    def test_table(self, short_dir, database_file):
        long_path = os.path.join(short_dir, "q" * (110 - len(short_dir)))
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        busy_port = str(busy.getsockname()[1])
        not_commit = os.path.join(short_dir, "plain.txt")
        with open(not_commit, "w") as file:
            file.write("not a database")
        closed = kqtavik.CommitDatabaseRemote.connect("127.0.0.1", busy_port)
        closed.close()
        prefix = f"[pid({os.getpid()})@{HOST}]:"
        rows = [
            ("long Unix path, server side", lambda: kqtavik.Socket.create_passive_local(long_path),
             f"{prefix}Tavik.Socket:GeneralErrors:1:the function bind failed with error File name too long "
             f"[Socket({long_path})]."),
            ("long Unix path, client side", lambda: kqtavik.CommitDatabaseRemote.connect_local(long_path),
             f"{prefix}Tavik.Socket:GeneralErrors:1:the function connect failed with error File name too long "
             f"[Socket({long_path})]."),
            ("busy port", lambda: kqtavik.Socket.create_passive_inet("127.0.0.1", busy_port),
             f"{prefix}Tavik.Socket:GeneralErrors:1:the function bind failed with error Address already in use "
             f"[Socket(127.0.0.1:{busy_port})]."),
            ("non-commit file", lambda: kqtavik.CommitDatabaseServer(
                not_commit, kqtavik.Socket.create_passive_inet("127.0.0.1", "0"), kqtavik.LoggerNull().logging(),
                kqtavik.Cancelation()),
             f"{prefix}Tavik.CommitDatabaseServer:SQLiteCommitErrors:0:The SQL schema of {not_commit} is not "
             f"compatible with commit [make]."),
            ("missing file", lambda: kqtavik.CommitDatabaseServer(
                os.path.join(short_dir, "missing.kq"), kqtavik.Socket.create_passive_inet("127.0.0.1", "0"),
                kqtavik.LoggerNull().logging(), kqtavik.Cancelation()),
             f"{prefix}Tavik.CommitDatabaseServer:DatabaseErrors:1:no such file "
             f"{os.path.join(short_dir, 'missing.kq')} [make]."),
            ("closed connection", closed.ping,
             f"{prefix}Tavik.CommitDatabaseRemoteRPCSideClient:CommitDatabasingErrors:0:The connection to the "
             f"server is closed."),
            ("nobody at the path", lambda: kqtavik.CommitDatabaseRemote.connect_local(
                os.path.join(short_dir, "none")),
             f"{prefix}Tavik.Socket:GeneralErrors:1:the function connect failed with error No such file or "
             f"directory [Socket({os.path.join(short_dir, 'none')})]."),
        ]
        try:
            for name, call, text in rows:
                with pytest.raises(kqtavik.TavikError) as raised:
                    call()
                assert str(raised.value) == text, name
        finally:
            busy.close()


# ---- a peer that accepts and never answers -----------------------------------------

def test_connects_to_a_silent_peer_give_up_and_close(short_dir):
    """Every client's first exchange gives up after ten seconds with an error
    naming the address, and leaves no connection open. The clients wait side
    by side, so the test takes the ten seconds once; a remote service keeps
    the interpreter lock while it connects, so each waits in a process of its
    own."""
    tcp = socket.socket()
    tcp.bind(("127.0.0.1", 0))
    tcp.listen(16)
    port = str(tcp.getsockname()[1])
    path = os.path.join(short_dir, "silent")
    unix = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    unix.bind(path)
    unix.listen(16)
    at_tcp, at_path = f"Socket(127.0.0.1:{port})", f"Socket({path})"
    here = [
        ("CommitDatabase.connect", at_tcp, lambda: kqtavik.CommitDatabase.connect("127.0.0.1", port)),
        ("CommitDatabaseRemote.connect, first call", at_tcp,
         lambda: kqtavik.CommitDatabaseRemote.connect("127.0.0.1", port).ping()),
        ("Database.connect", at_tcp, lambda: kqtavik.Database.connect("main", "127.0.0.1", port)),
        ("Database.databases", at_tcp, lambda: kqtavik.Database.databases("127.0.0.1", port)),
        ("CommitDatabase.connect_local", at_path, lambda: kqtavik.CommitDatabase.connect_local(path)),
        ("Database.connect_local", at_path, lambda: kqtavik.Database.connect_local("main", path)),
    ]
    elsewhere = [
        ("ServiceRemote.connect", at_tcp, f"ServiceRemote.connect('127.0.0.1', {port!r}, Definitions())"),
        ("ServiceRemote.connect_local", at_path, f"ServiceRemote.connect_local({path!r}, Definitions())"),
    ]
    children = {name: subprocess.Popen(
        [sys.executable, "-c", "from kqtavik import *\ntry:\n    " + call +
         "\nexcept TavikError as error:\n    print(error)"], stdout=subprocess.PIPE, text=True,
        env=dict(os.environ)) for name, _, call in elsewhere}
    texts = {}

    def run(name, call):
        try:
            call()
            texts[name] = "no error"
        except kqtavik.TavikError as error:
            texts[name] = str(error)

    threads = [threading.Thread(target=run, args=(name, call)) for name, _, call in here]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
        assert not thread.is_alive()
    for name, child in children.items():
        texts[name] = child.communicate(timeout=60)[0].strip()
    for name, address, _ in here + elsewhere:
        assert texts[name].endswith(":Tavik.Socket:GeneralErrors:1:the function recv failed with error no "
                                    f"answer within 10 seconds [{address}]."), (name, texts[name])
    # Nothing is left half-open: each connection the listeners hold ends.
    with tcp, unix:
        for listener, count in ((tcp, 5), (unix, 3)):
            listener.settimeout(10)
            for _ in range(count):
                conn, _ = listener.accept()
                with conn:
                    conn.settimeout(10)
                    while conn.recv(65536):
                        pass


LAYOUT = kqtavik.BlobLayout.parse("uchar-1")
MiB = 1 << 20
# what the rows of an announced size and the file's own pages cost at most
SLACK = 256 * 1024


def file_size(path):
    """The served file with its journal."""
    return sum(os.path.getsize(path + end) for end in ("", "-journal", "-wal") if os.path.exists(path + end))


def blob_id_of(data):
    return kqtavik.ValueBlobId(LAYOUT, kqtavik.ValueBlob(data))


def zeros_id(prefix, size):
    """The id of prefix followed by zeros up to size bytes, as a client would compute it."""
    digest = hashlib.sha1(struct.pack("<qQ", 0, 1) + prefix)
    left = size - len(prefix)
    while left > 0:
        digest.update(bytes(min(left, 16 * MiB)))
        left -= min(left, 16 * MiB)
    return kqtavik.ValueBlobId.try_parse(digest.hexdigest())


def sqlite_cli(path, sql):
    return subprocess.run(["sqlite3", "-cmd", ".timeout 10000", path, sql], capture_output=True, text=True,
                          check=True).stdout.strip()


def locked_bytes(path):
    """The first bytes of the ranges that the kernel lists as locked on the file (/proc/locks), by any
    process of any namespace."""
    info = os.stat(path)
    inode = f"{os.major(info.st_dev):02x}:{os.minor(info.st_dev):02x}:{info.st_ino}"
    with open("/proc/locks") as listing:
        return {int(fields[-2]) for fields in (line.split() for line in listing) if inode in fields}


def rows_named(path, where):
    # The server may be writing meanwhile: the tool waits for its lock as the server's connections do.
    out = subprocess.run(["sqlite3", "-readonly", "-cmd", ".timeout 10000", path,
                          f"SELECT count(*) FROM kq_blob WHERE {where}"], capture_output=True, text=True,
                         check=True).stdout
    return int(out)


def far_stream_write(c):
    c.blob_stream_write(c.blob_stream_create(LAYOUT, 10**12), kqtavik.ValueBlob(b"x"), 10**8)


def far_zero_blob_write(c):
    zid = blob_id_of(b"never")
    c.create_zero_blob(zid, LAYOUT, 10**12)
    c.write_blob(zid, kqtavik.ValueBlob(b"x"), 10**8)


def far_after_honest_piece(c):
    sid = c.blob_stream_create(LAYOUT, 10**9)
    c.blob_stream_write(sid, kqtavik.ValueBlob(bytes(MiB)), 0)
    c.blob_stream_write(sid, kqtavik.ValueBlob(b"x"), 6 * 10**7)


def close_with_zeros_id(c):
    c.blob_stream_close(c.blob_stream_create(LAYOUT, 10**8), zeros_id(b"", 10**8))


def close_written_then_zeros(c):
    sid = c.blob_stream_create(LAYOUT, 10**8)
    c.blob_stream_write(sid, kqtavik.ValueBlob(b"abc"), 0)
    c.blob_stream_close(sid, zeros_id(b"abc", 10**8))


def freeze_with_zeros_id(c):
    zid = zeros_id(b"", 10**8)
    c.create_zero_blob(zid, LAYOUT, 10**8)
    c.freeze_blob(zid)


def close_announced_huge(c):
    c.blob_stream_close(c.blob_stream_create(LAYOUT, 20 * 10**9), blob_id_of(b"abc"))


# (name, the requests of one peer, the bytes they carry, the error's domain and code and the end of its text)
PEER_REQUESTS = [
    ("stream write far past what was written", far_stream_write, 1, (":SQLiteBlobErrors:32:", "holds 0 [streamWrite].")),
    ("zero blob write far past what was written", far_zero_blob_write, 1, (":SQLiteBlobErrors:32:", "holds 0 [write].")),
    ("a far byte after an honest piece", far_after_honest_piece, MiB + 1,
     (":SQLiteBlobErrors:32:", f"holds {MiB} [streamWrite].")),
    ("close with the id of zeros, nothing written", close_with_zeros_id, 0,
     (":SQLiteBlobErrors:21:", "holds 0 of 100000000 bytes [streamClose].")),
    ("close with the id of 3 bytes and zeros", close_written_then_zeros, 3,
     (":SQLiteBlobErrors:21:", "holds 3 of 100000000 bytes [streamClose].")),
    ("freeze with the id of zeros, nothing written", freeze_with_zeros_id, 0,
     (":SQLiteBlobErrors:21:", "holds 0 of 100000000 bytes [freeze].")),
    ("close of a stream announced at 20 GB", close_announced_huge, 0,
     (":SQLiteBlobErrors:21:", "holds 0 of 20000000000 bytes [streamClose].")),
]


class TestPeersCostWhatTheySend:
    @pytest.mark.parametrize("name, requests, sent, refusal", PEER_REQUESTS, ids=[row[0] for row in PEER_REQUESTS])
    def test_requests(self, served, name, requests, sent, refusal):
        remote = connect(served, kqtavik.CommitDatabaseRemote)
        remote.ping()  # the first exchange, which a connection bounds in time
        backend = remote.commit_databasing()
        before = file_size(served.path)
        with pytest.raises(kqtavik.TavikError) as refused:
            requests(backend)
        text = str(refused.value)
        assert refusal[0] in text and text.endswith(refusal[1]), (name, text)
        if refusal[0] == ":SQLiteBlobErrors:21:":  # a refused close or freeze leaves no row of what it refused
            assert rows_named(served.path, "frozen=0") == 0
        assert file_size(served.path) - before <= 2 * sent + SLACK, name
        remote.close()

    def test_honest_transfers_store_their_rows(self, served):
        remote = connect(served, kqtavik.CommitDatabaseRemote)
        remote.ping()
        backend = remote.commit_databasing()
        data = os.urandom(3 * 10**6)
        before = file_size(served.path)
        sid = backend.blob_stream_create(LAYOUT, len(data))
        for at in range(0, len(data), MiB):
            backend.blob_stream_write(sid, kqtavik.ValueBlob(data[at:at + MiB]), at)
        backend.blob_stream_close(sid, blob_id_of(data))
        zero = os.urandom(5 * 10**5)
        zid = blob_id_of(zero)
        assert backend.create_zero_blob(zid, LAYOUT, len(zero)) is True
        backend.write_blob(zid, kqtavik.ValueBlob(zero[:1000]), 0)
        backend.write_blob(zid, kqtavik.ValueBlob(zero[1000:]), 1000)
        assert backend.freeze_blob(zid) is True
        assert bytes(backend.read_blob(blob_id_of(data), len(data), 0)) == data
        assert bytes(backend.blob(zid)) == zero
        assert file_size(served.path) - before <= 2 * (len(data) + len(zero)) + SLACK
        out = subprocess.run(["sqlite3", "-readonly", "-cmd", ".timeout 10000", served.path,
                              "SELECT identifier, size, start, end, frozen, "
                              "stream, length(data) FROM kq_blob ORDER BY size"], capture_output=True, text=True,
                             check=True).stdout.split()
        assert out == [f"{zid}|{len(zero)}|0|{len(zero) - 1}|1|0|{len(zero)}",
                       f"{blob_id_of(data)}|{len(data)}|0|{len(data) - 1}|1|0|{len(data)}"]
        remote.close()

    def test_a_departed_clients_streams_go(self, served):
        remote = connect(served, kqtavik.CommitDatabaseRemote)
        remote.ping()
        backend = remote.commit_databasing()
        kept = backend.blob_stream_create(LAYOUT, 10**7)
        for at in range(0, 4 * 250000, 250000):
            backend.blob_stream_write(kept, kqtavik.ValueBlob(os.urandom(250000)), at)
        assert rows_named(served.path, "stream=1 AND start=0") == 1  # one stream, its pieces in rows
        assert rows_named(served.path, "stream=1") == 4
        remote.close()
        for _ in range(600):  # until the server has seen the connection end
            if rows_named(served.path, "stream=1") == 0:
                break
            time.sleep(0.05)
        assert rows_named(served.path, "stream=1") == 0

    def test_a_reconnecting_peer_freezes_and_resumes_what_its_rows_hold(self, served):
        # (what the first connection wrote before it ended, what the second writes): its bytes count
        # from the rows, whichever connection wrote them
        whole, half = os.urandom(3 * MiB), os.urandom(3 * MiB)
        for data, first in ((whole, len(whole)), (half, MiB + 1000)):
            zid = blob_id_of(data)
            remote = connect(served, kqtavik.CommitDatabaseRemote)
            backend = remote.commit_databasing()
            assert backend.create_zero_blob(zid, LAYOUT, len(data)) is True
            for at in range(0, first, MiB):
                backend.write_blob(zid, kqtavik.ValueBlob(data[at:min(at + MiB, first)]), at)
            remote.close()  # the answer of its last request lost, say
            again = connect(served, kqtavik.CommitDatabaseRemote)
            backend = again.commit_databasing()
            assert backend.create_zero_blob(zid, LAYOUT, len(data)) is False
            if first < len(data):
                with pytest.raises(kqtavik.TavikError) as gap:
                    backend.write_blob(zid, kqtavik.ValueBlob(b"x"), first + 1)
                assert str(gap.value).endswith(f"it holds {first} [write].")
                backend.write_blob(zid, kqtavik.ValueBlob(data[first:]), first)  # where its rows end
            assert backend.freeze_blob(zid) is True
            assert bytes(backend.blob(zid)) == data
            again.close()

    def test_other_clients_write_while_a_large_stream_closes(self, served):
        (writer, big), (other, small) = [(r, r.commit_databasing()) for r in
                                        (connect(served, kqtavik.CommitDatabaseRemote) for _ in range(2))]
        writer.ping()
        other.ping()
        data = os.urandom(16 * MiB)
        sid = big.blob_stream_create(LAYOUT, len(data))
        for at in range(0, len(data), 4 * MiB):
            big.blob_stream_write(sid, kqtavik.ValueBlob(data[at:at + 4 * MiB]), at)
        errors = []
        closing = threading.Thread(target=lambda: big.blob_stream_close(sid, blob_id_of(data)))
        closing.start()
        for n in range(20):
            piece = kqtavik.ValueBlob(b"%03d" % n)
            try:
                small.create_blob(kqtavik.ValueBlobId(LAYOUT, piece), LAYOUT, piece)
            except kqtavik.TavikError as error:
                errors.append(str(error))
        closing.join()
        assert errors == []
        assert bytes(small.read_blob(blob_id_of(data), len(data), 0)) == data
        writer.close()
        other.close()


class TestServedReads:
    def test_a_peer_reads_a_blob_in_pieces(self, served):
        data = os.urandom(3 * MiB + 11)
        remote = connect(served, kqtavik.CommitDatabase)
        bid = remote.create_blob(LAYOUT, kqtavik.ValueBlob(data))
        for piece in (4097, MiB):
            got = b"".join(bytes(remote.read_blob(bid, min(piece, len(data) - at), at))
                           for at in range(0, len(data), piece))
            assert hashlib.sha1(got).digest() == hashlib.sha1(data).digest()
        remote.close()

    def test_a_peer_that_pauses_in_a_pass_keeps_no_writer_out(self, served):
        data = os.urandom(2 * MiB)
        remote = connect(served, kqtavik.CommitDatabase)
        bid = remote.create_blob(LAYOUT, kqtavik.ValueBlob(data))
        assert bytes(remote.read_blob(bid, 1000, 0)) == data[:1000]  # a pass begun, then nothing
        free = False
        for _ in range(100):  # the server lets go of the pass's snapshot once the peer is quiet
            done = subprocess.run(["sqlite3", "-cmd", ".timeout 0", served.path, "BEGIN EXCLUSIVE; COMMIT;"],
                                  capture_output=True, text=True)
            free = done.returncode == 0
            if free:
                break
            time.sleep(0.05)
        assert free
        assert bytes(remote.read_blob(bid, 1000, 1000)) == data[1000:2000]  # and the pass goes on
        remote.close()


def another_peers_stream(served, backend):
    other = connect(served, kqtavik.CommitDatabaseRemote)
    sid = other.commit_databasing().blob_stream_create(LAYOUT, 3)
    return sid, other  # kept open by the other connection


def its_own_closed_stream(served, backend):
    sid = backend.blob_stream_create(LAYOUT, 3)
    backend.blob_stream_write(sid, kqtavik.ValueBlob(b"abc"), 0)
    backend.blob_stream_close(sid, blob_id_of(b"abc"))
    return sid, None


def a_departed_connections_stream(served, backend):
    gone = connect(served, kqtavik.CommitDatabaseRemote)
    sid = gone.commit_databasing().blob_stream_create(LAYOUT, 3)
    gone.close()
    return sid, None


def a_never_made_stream(served, backend):
    return kqtavik.ValueUUId("0b4f3a1c-8d2e-4f6a-9b7c-5d1e2f3a4b5c"), None


class TestStreamsAPeerDoesNotHold:
    @pytest.mark.parametrize("call", ["write", "close"])
    @pytest.mark.parametrize("whose", [another_peers_stream, its_own_closed_stream,
                                       a_departed_connections_stream, a_never_made_stream])
    def test_are_refused_naming_the_stream(self, served, call, whose):
        remote = connect(served, kqtavik.CommitDatabaseRemote)
        backend = remote.commit_databasing()
        sid, keeper = whose(served, backend)
        with pytest.raises(kqtavik.TavikError) as refused:
            if call == "write":
                backend.blob_stream_write(sid, kqtavik.ValueBlob(b"abc"), 0)
            else:
                backend.blob_stream_close(sid, blob_id_of(b"abc"))
        name = "streamWrite" if call == "write" else "streamClose"
        assert str(refused.value).endswith(
            f":SQLiteBlobErrors:22:the stream {{{sid}}} is not open on this connection: a server's peer reaches "
            f"only the streams that its connection opened, and those go when the connection ends [{name}].")
        if keeper is not None:  # the holder goes on, untouched
            held = keeper.commit_databasing()
            held.blob_stream_write(sid, kqtavik.ValueBlob(b"xyz"), 0)
            held.blob_stream_close(sid, blob_id_of(b"xyz"))
            assert bytes(backend.blob(blob_id_of(b"xyz"))) == b"xyz"
            keeper.close()
        remote.close()


# A server in a process of its own, for the test to kill: prints "up" once it listens.
SERVER = """
import sys, kqtavik as k
server = k.CommitDatabaseServer(sys.argv[1], k.Socket.create_passive_local(sys.argv[2]), k.LoggerNull().logging(),
                                k.Cancelation())
server.start()
print("up", flush=True)
while True:
    server.step(1)
"""


class TestARestartedServer:
    def serve(self, path, sock):
        if os.path.exists(sock):
            os.remove(sock)
        server = subprocess.Popen([sys.executable, "-c", SERVER, path, sock], stdout=subprocess.PIPE, text=True)
        assert server.stdout.readline().strip() == "up"
        return server

    def test_drops_the_streams_of_its_killed_predecessors_peers_and_keeps_the_rest(self, database_file,
                                                                                   short_dir):
        sock = os.path.join(short_dir, "s")
        local = kqtavik.CommitDatabase.open(database_file).commit_databasing()  # its stream spans the restart
        kept = local.blob_stream_create(LAYOUT, 2 * MiB)
        local.blob_stream_write(kept, kqtavik.ValueBlob(b"k" * MiB), 0)
        zid = blob_id_of(b"z" * MiB)
        server = self.serve(database_file, sock)
        try:
            peer = kqtavik.CommitDatabaseRemote.connect_local(sock).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 2 * MiB)
            for at in (0, MiB):
                peer.blob_stream_write(sid, kqtavik.ValueBlob(b"p" * MiB), at)
            assert peer.create_zero_blob(zid, LAYOUT, MiB) is True  # a zero blob: reached by its id
            peer.write_blob(zid, kqtavik.ValueBlob(b"z" * 1000), 0)
            os.kill(server.pid, signal.SIGKILL)
            server.wait()
            stream = f"identifier = 'sid-{sid}'"
            assert rows_named(database_file, stream) > 0
            local_rows = f"identifier = 'sid-{kept}'"
            held = rows_named(database_file, local_rows)
            assert held > 0 and rows_named(database_file, "stream=1") == held + rows_named(database_file, stream)
            server = self.serve(database_file, sock)
            assert rows_named(database_file, stream) == 0
            assert rows_named(database_file, "stream=1") == held  # the local caller's
            again = kqtavik.CommitDatabaseRemote.connect_local(sock).commit_databasing()
            with pytest.raises(kqtavik.TavikError) as refused:
                again.blob_stream_close(sid, blob_id_of(b"p" * 2 * MiB))
            assert f"the stream {{{sid}}} is not open on this connection" in str(refused.value)
            again.write_blob(zid, kqtavik.ValueBlob(b"z" * (MiB - 1000)), 1000)  # goes on where its rows end
            assert again.freeze_blob(zid) is True
            local.blob_stream_write(kept, kqtavik.ValueBlob(b"k" * MiB), MiB)
            local.blob_stream_close(kept, blob_id_of(b"k" * 2 * MiB))
            assert bytes(local.blob(blob_id_of(b"k" * 2 * MiB))) == b"k" * 2 * MiB
            assert bytes(again.blob(zid)) == b"z" * MiB
            assert rows_named(database_file, "frozen=0") == 0
        finally:
            os.kill(server.pid, signal.SIGKILL)
            server.wait()
            local.close()

    # kept: as this build lists it (the killed server's byte, which nobody holds, tells wherever it ran), and
    # as an earlier build's server lists it (no byte: judged by its pid on this host, boot and namespace only).
    @pytest.mark.parametrize("listed, kept, kept_unlocked", [
        ({}, False, False),  # the killed server's own
        ({"host": "'elsewhere'"}, False, True),
        ({"boot": "'00000000-0000-4000-8000-000000000000'"}, False, True),  # a machine of the same name
        ({"pid_namespace": "pid_namespace + 1"}, False, True),  # a container of the host's name
        ({"process": "$self", "started": "$started"}, True, True),  # a process that runs
        ({"process": "$self", "started": "$started + 1"}, False, False),  # its pid taken again by another
    ], ids=["own", "another host", "another boot", "another PID namespace", "running", "pid reused"])
    @pytest.mark.parametrize("build", ["this", "earlier"])
    def test_judges_the_streams_of_its_host_boot_and_pid_namespace_by_pid_and_the_others_by_lock(
            self, database_file, short_dir, listed, kept, kept_unlocked, build):
        sock = os.path.join(short_dir, "s")
        server = self.serve(database_file, sock)
        try:
            peer = kqtavik.CommitDatabaseRemote.connect_local(sock).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 2 * MiB)
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"p" * MiB), 0)
            boot = open("/proc/sys/kernel/random/boot_id").read().strip()
            started_of = lambda pid: int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[19])
            row = sqlite_cli(database_file, "SELECT identifier, host, boot, pid_namespace, process, started "
                                            "FROM kq_peer_stream")
            assert row == (f"sid-{sid}|{socket.gethostname()}|{boot}|{os.stat('/proc/self/ns/pid').st_ino}|"
                           f"{server.pid}|{started_of(server.pid)}")
            offset = int(sqlite_cli(database_file, "SELECT lock_offset FROM kq_peer_stream"))
            assert offset in locked_bytes(database_file)
            os.kill(server.pid, signal.SIGKILL)
            server.wait()
            assert offset not in locked_bytes(database_file)
            if build == "earlier":
                sqlite_cli(database_file, "UPDATE kq_peer_stream SET lock_offset = NULL")
                kept = kept_unlocked
            if listed:
                sets = ", ".join(f"{column} = {value}" for column, value in listed.items())
                sets = sets.replace("$self", str(os.getpid())).replace("$started", str(started_of(os.getpid())))
                sqlite_cli(database_file, "UPDATE kq_peer_stream SET " + sets)
            stream = f"identifier = 'sid-{sid}'"
            held = rows_named(database_file, stream)
            assert held > 0
            server = self.serve(database_file, sock)
            assert rows_named(database_file, stream) == (held if kept else 0)
            assert sqlite_cli(database_file, "SELECT count(*) FROM kq_peer_stream") == ("1" if kept else "0")
        finally:
            os.kill(server.pid, signal.SIGKILL)
            server.wait()

    def test_leaves_alone_rows_that_a_listing_names_but_no_stream_holds(self, database_file, short_dir):
        # A listing of a departed server that names a blob, not a stream ("sid-..."): the blob's rows are
        # no peer's stream, and a local writer's unfinished zero blob stays.
        local = kqtavik.CommitDatabase.open(database_file).commit_databasing()
        zid = blob_id_of(b"z" * MiB)
        assert local.create_zero_blob(zid, LAYOUT, MiB) is True
        local.write_blob(zid, kqtavik.ValueBlob(b"z" * 1000), 0)
        sock = os.path.join(short_dir, "s")
        server = self.serve(database_file, sock)
        try:
            peer = kqtavik.CommitDatabaseRemote.connect_local(sock).commit_databasing()
            peer.blob_stream_create(LAYOUT, MiB)  # makes the listing table, with this server's row
            sqlite_cli(database_file, f"UPDATE kq_peer_stream SET identifier = '{zid}'")
            os.kill(server.pid, signal.SIGKILL)
            server.wait()
            zero = f"identifier = '{zid}'"
            held = rows_named(database_file, zero)
            assert held > 0
            server = self.serve(database_file, sock)
            assert rows_named(database_file, zero) == held
            local.write_blob(zid, kqtavik.ValueBlob(b"z" * (MiB - 1000)), 1000)
            assert local.freeze_blob(zid) is True
            assert bytes(local.blob(zid)) == b"z" * MiB
        finally:
            os.kill(server.pid, signal.SIGKILL)
            server.wait()
            local.close()

    def test_keeps_the_live_stream_of_a_server_in_another_pid_namespace(self, database_file, short_dir):
        # A container that shares the host's name: its server's pid is of its own namespace, which a
        # server outside cannot see; a pid that no process outside has.
        pid = next(p for p in range(31000, 60000, 97) if not os.path.exists(f"/proc/{p}"))
        inner = os.path.join(short_dir, "a")
        probe = subprocess.run(["unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "true"],
                               capture_output=True)
        if probe.returncode != 0:
            pytest.skip("no PID namespace can be made here: " + probe.stderr.decode(errors="replace")[-200:])
        contained = subprocess.Popen(
            ["unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child", "/bin/sh",
             "-c", f'echo {pid - 1} > /proc/sys/kernel/ns_last_pid; "$0" -c "$SERVER" "$1" "$2"', sys.executable,
             database_file, inner], stdout=subprocess.PIPE, text=True, env=dict(os.environ, SERVER=SERVER))
        outside = None
        try:
            assert contained.stdout.readline().strip() == "up"
            peer = kqtavik.CommitDatabaseRemote.connect_local(inner).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 2 * MiB)
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"a" * MiB), 0)
            assert sqlite_cli(database_file, "SELECT process FROM kq_peer_stream") == str(pid)  # gone, seen outside
            outside = self.serve(database_file, os.path.join(short_dir, "b"))
            assert rows_named(database_file, f"identifier = 'sid-{sid}'") > 0
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"a" * MiB), MiB)
            peer.blob_stream_close(sid, blob_id_of(b"a" * 2 * MiB))
            assert bytes(peer.blob(blob_id_of(b"a" * 2 * MiB))) == b"a" * 2 * MiB
        finally:
            for process in (contained, outside):
                if process is not None:
                    process.kill()
                    process.wait()

    def test_keeps_the_streams_of_a_server_that_still_runs(self, database_file, short_dir):
        first = Served(database_file, kqtavik.Socket.create_passive_local(os.path.join(short_dir, "a")),
                       kqtavik.LoggerReport(kqtavik.Logging.LEVEL_INFO))
        try:
            peer = kqtavik.CommitDatabaseRemote.connect_local(os.path.join(short_dir, "a")).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 3)
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"abc"), 0)
            second = Served(database_file, kqtavik.Socket.create_passive_local(os.path.join(short_dir, "b")),
                            kqtavik.LoggerReport(kqtavik.Logging.LEVEL_INFO))
            second.close()
            peer.blob_stream_close(sid, blob_id_of(b"abc"))
            assert bytes(peer.blob(blob_id_of(b"abc"))) == b"abc"
        finally:
            first.close()


# Where a server runs: this test's PID namespace; a container of its own (a new PID namespace, its own /proc);
# a new PID namespace that sees its host's /proc, so that it cannot tell pids of its own namespace.
NAMESPACES = {
    "outside": [],
    "container": ["unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child"],
    "unmounted": ["unshare", "--user", "--map-root-user", "--pid", "--fork", "--kill-child"],
}

# A server that forks a child at SIGUSR1; the child prints its pid and sleeps on.
FORKING_SERVER = """
import os, signal, time
def fork(*_):
    if os.fork() == 0:
        print(os.getpid(), flush=True)
        time.sleep(60)
        os._exit(0)
signal.signal(signal.SIGUSR1, fork)
""" + SERVER


class ServerProcess:
    """A server in a process of its own, in one of NAMESPACES; kill() ends it (for a container, its init)."""

    def __init__(self, where, path, sock, script=SERVER):
        if os.path.exists(sock):
            os.remove(sock)
        self.launched = subprocess.Popen(NAMESPACES[where] + [sys.executable, "-c", script, path, sock],
                                         stdout=subprocess.PIPE, text=True)
        assert self.launched.stdout.readline().strip() == "up"
        self.pid = self.launched.pid  # as this namespace sees it
        if NAMESPACES[where]:
            with open(f"/proc/{self.pid}/task/{self.pid}/children") as children:
                self.pid = int(children.read().split()[0])

    def kill(self):
        if self.launched.poll() is None:
            os.kill(self.pid, signal.SIGKILL)
            try:
                self.launched.wait(timeout=10)  # unshare ends once its child has ended
            except subprocess.TimeoutExpired:
                self.launched.kill()
        self.launched.wait()


@pytest.fixture
def pid_namespaces():
    probe = subprocess.run(NAMESPACES["container"] + ["true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("no PID namespace can be made here: " + probe.stderr.decode(errors="replace")[-200:])


class TestServersInPidNamespaces:
    # first: where the server whose peer opens a stream ran; then: where the next server starts, with the
    # first killed or still running (two servers on one file).
    @pytest.mark.parametrize("first, then, killed", [
        ("outside", "outside", True),  # started again in the same namespace
        ("container", "container", True),  # a container started again: a new PID namespace
        ("container", "outside", True),
        ("outside", "container", True),
        ("container", "unmounted", True),
        ("outside", "outside", False),
        ("container", "container", False),
        ("outside", "container", False),
        ("unmounted", "outside", False),
    ])
    def test_a_starting_server_drops_the_streams_of_a_killed_server_and_keeps_a_live_ones(
            self, pid_namespaces, database_file, short_dir, first, then, killed):
        servers = []
        try:
            servers.append(ServerProcess(first, database_file, os.path.join(short_dir, "a")))
            peer = kqtavik.CommitDatabaseRemote.connect_local(os.path.join(short_dir, "a")).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 2 * MiB)
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"a" * MiB), 0)
            offset = int(sqlite_cli(database_file, "SELECT lock_offset FROM kq_peer_stream"))
            assert offset in locked_bytes(database_file)
            if killed:
                servers[0].kill()
                assert offset not in locked_bytes(database_file)
            stream = f"identifier = 'sid-{sid}'"
            held = rows_named(database_file, stream)
            assert held > 0
            servers.append(ServerProcess(then, database_file, os.path.join(short_dir, "b")))
            if killed:
                assert rows_named(database_file, stream) == 0
                assert sqlite_cli(database_file, "SELECT count(*) FROM kq_peer_stream") == "0"
            else:
                assert rows_named(database_file, stream) == held
                peer.blob_stream_write(sid, kqtavik.ValueBlob(b"a" * MiB), MiB)
                peer.blob_stream_close(sid, blob_id_of(b"a" * 2 * MiB))
                assert bytes(peer.blob(blob_id_of(b"a" * 2 * MiB))) == b"a" * 2 * MiB
        finally:
            for server in servers:
                server.kill()

    def test_a_child_that_a_killed_server_forked_keeps_nothing_held(self, database_file, short_dir):
        # A worker that a server's process forked and that lives on does not keep its parent's byte locked.
        server = ServerProcess("outside", database_file, os.path.join(short_dir, "a"), FORKING_SERVER)
        child = None
        try:
            peer = kqtavik.CommitDatabaseRemote.connect_local(os.path.join(short_dir, "a")).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 2 * MiB)
            peer.blob_stream_write(sid, kqtavik.ValueBlob(b"a" * MiB), 0)
            offset = int(sqlite_cli(database_file, "SELECT lock_offset FROM kq_peer_stream"))
            os.kill(server.pid, signal.SIGUSR1)
            child = int(server.launched.stdout.readline())
            assert offset in locked_bytes(database_file)  # the parent's, which runs
            server.kill()
            assert os.path.exists(f"/proc/{child}") and offset not in locked_bytes(database_file)
            again = ServerProcess("outside", database_file, os.path.join(short_dir, "b"))
            again.kill()
            assert rows_named(database_file, f"identifier = 'sid-{sid}'") == 0
        finally:
            server.kill()
            if child is not None:
                os.kill(child, signal.SIGKILL)

    def test_reads_and_extends_the_list_of_an_earlier_build(self, database_file, short_dir):
        # An earlier build's list has no byte column, and its servers (still running on the file, say) list
        # their streams without one: those are judged by their pid on this host, boot and namespace, and kept
        # when of another, whose pids cannot be told here.
        boot = open("/proc/sys/kernel/random/boot_id").read().strip()
        namespace = os.stat("/proc/self/ns/pid").st_ino
        started = int(open("/proc/self/stat").read().rsplit(")", 1)[1].split()[19])
        gone = next(p for p in range(31000, 60000, 97) if not os.path.exists(f"/proc/{p}"))
        local = kqtavik.CommitDatabase.open(database_file).commit_databasing()  # rows of streams to list
        sids = [local.blob_stream_create(LAYOUT, 3) for _ in range(3)]
        local.close()
        listed = [(sids[0], namespace, gone, 0),  # gone
                  (sids[1], namespace, os.getpid(), started),  # an earlier build's server that runs
                  (sids[2], namespace + 1, gone, 0)]  # of another namespace
        sqlite_cli(database_file, "CREATE TABLE kq_peer_stream (identifier TEXT PRIMARY KEY, host TEXT, "
                                  "boot TEXT, pid_namespace INTEGER, process INTEGER, started INTEGER) STRICT; " +
                   " ".join(f"INSERT INTO kq_peer_stream VALUES ('sid-{sid}', '{HOST}', '{boot}', {ns}, {pid}, "
                            f"{start});" for sid, ns, pid, start in listed))
        server = ServerProcess("outside", database_file, os.path.join(short_dir, "a"))
        try:
            assert [rows_named(database_file, f"identifier = 'sid-{sid}'") for sid in sids] == [0, 1, 1]
            peer = kqtavik.CommitDatabaseRemote.connect_local(os.path.join(short_dir, "a")).commit_databasing()
            sid = peer.blob_stream_create(LAYOUT, 3)
            assert sqlite_cli(database_file, "SELECT group_concat(identifier || ':' || coalesce(lock_offset, "
                                             "'none'), ' ') FROM kq_peer_stream ORDER BY rowid") == (
                f"sid-{sids[1]}:none sid-{sids[2]}:none sid-{sid}:{max(locked_bytes(database_file))}")
            server.kill()
            server = ServerProcess("outside", database_file, os.path.join(short_dir, "b"))
            assert sqlite_cli(database_file, "SELECT count(*) FROM kq_peer_stream") == "2"
        finally:
            server.kill()

IDLE_TIME = 0.3
IDLE_NOTICE = (":RPCErrors:13:the server closed this connection after it was idle for 300 ms (the server's idle "
               "time): connect again, and keep an upload that pauses longer busy [step].")


@pytest.fixture
def idle_served(served):
    served.server.set_idle_time(IDLE_TIME)  # for the clients that come from now on
    return served


def an_idle_client(db):
    db.create_blob(LAYOUT, kqtavik.ValueBlob(b"first"))
    return lambda: db.blob_ids()


def an_upload_paused_between_pieces(db):
    stream = db.blob_stream_create(LAYOUT, 2 * MiB)
    db.blob_stream_append(stream, kqtavik.ValueBlob(os.urandom(MiB)))
    return lambda: db.blob_stream_append(stream, kqtavik.ValueBlob(os.urandom(MiB)))


class TestIdleClose:
    @pytest.mark.parametrize("case", [an_idle_client, an_upload_paused_between_pieces])
    def test_the_next_call_says_the_server_closed_an_idle_connection(self, idle_served, case):
        db = connect(idle_served, kqtavik.CommitDatabase)
        then = case(db)
        time.sleep(3 * IDLE_TIME)
        for _ in range(2):  # the call that finds it, and every one after
            with pytest.raises(kqtavik.TavikError) as refused:
                then()
            assert str(refused.value).endswith(IDLE_NOTICE)
        db.close()
        again = connect(idle_served, kqtavik.CommitDatabase)  # a new connection starts over
        data = os.urandom(2 * MiB)
        stream = again.blob_stream_create(LAYOUT, len(data))
        for at in (0, MiB):
            again.blob_stream_append(stream, kqtavik.ValueBlob(data[at:at + MiB]))
        assert bytes(again.blob(again.blob_stream_close(stream))) == data
        again.close()

    def test_a_client_that_calls_within_the_idle_time_keeps_its_connection(self, idle_served):
        db = connect(idle_served, kqtavik.CommitDatabase)
        data = os.urandom(8 * 65536)
        stream = db.blob_stream_create(LAYOUT, len(data))
        for at in range(0, len(data), 65536):
            time.sleep(IDLE_TIME / 3)
            db.blob_stream_append(stream, kqtavik.ValueBlob(data[at:at + 65536]))
        assert bytes(db.blob(db.blob_stream_close(stream))) == data
        db.close()

    def test_a_client_of_an_earlier_build_reads_the_notice_as_an_error_answer(self, idle_served):
        # Frames as any build sends them: a ping, then silence; the server's notice is an error packet
        # where the next answer would be, then the end.
        if idle_served.kind == "inet":
            host, port = idle_served.name.split(":")
            peer = socket.create_connection((host, int(port)))
        else:
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect(idle_served.name)
        peer.settimeout(30)
        ping_id = bytes.fromhex("4699f1b41efb4163a5fb3b8bd69aafcc")
        ping = b"\x0d" + ping_id + b"\x0f" + struct.pack("<Q", 0)
        peer.sendall(struct.pack(">Q", len(ping)) + ping)
        told = b""
        while chunk := peer.recv(65536):
            told += chunk
        pong, notice = told[:34], told[34:]
        assert pong.hex() == "000000000000001a0d94a13ea50ba14baa8d40c7b35d9eedcf0f0000000000000000"
        (length,) = struct.unpack(">Q", notice[:8])
        assert len(notice) == 8 + length
        assert notice[9:25] == bytes.fromhex("896e5f573c804778b57bd7e5b1347644")  # the error packet's id
        assert IDLE_NOTICE.split(":", 3)[3].encode() in notice
        peer.close()

    def test_a_server_that_closes_without_a_notice_gives_the_socket_error(self, short_dir):
        # A server of an earlier build closes an idle connection without a word.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        path = os.path.join(short_dir, "old")
        listener.bind(path)
        listener.listen(1)
        closer = threading.Thread(target=lambda: listener.accept()[0].close())
        closer.start()
        remote = kqtavik.CommitDatabaseRemote.connect_local(path)
        closer.join()
        with pytest.raises(kqtavik.TavikError) as failed:
            remote.ping()
        assert ":RPCErrors:13:" not in str(failed.value) and "idle" not in str(failed.value)
        remote.close()
        listener.close()


class TestUnixSocketFile:
    def life(self, database_file, path, stop):
        cancelation = kqtavik.Cancelation()
        server = kqtavik.CommitDatabaseServer(database_file, kqtavik.Socket.create_passive_local(path),
                                              kqtavik.LoggerNull().logging(), cancelation)
        server.start()
        client = kqtavik.CommitDatabaseRemote.connect_local(path)
        assert server.step(5)
        client.ping()
        client.close()
        assert os.path.exists(path)
        if stop == "cancel and finish":
            cancelation.cancel()
            server.finish()
        elif stop == "finish":
            server.finish()
        else:
            del server

    @pytest.mark.parametrize("stop", ["cancel and finish", "finish", "release"])
    def test_the_socket_file_goes_with_its_server(self, database_file, short_dir, stop):
        path = os.path.join(short_dir, "s")
        self.life(database_file, path, stop)
        assert not os.path.exists(path)
        self.life(database_file, path, "finish")

    def test_a_stale_socket_file_is_taken_over(self, database_file, short_dir):
        path = os.path.join(short_dir, "stale")
        left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        left.bind(path)
        left.close()  # what a killed server leaves: the file, and no socket bound to it
        assert os.path.exists(path)
        self.life(database_file, path, "finish")
        assert not os.path.exists(path)

    def test_a_live_path_and_a_regular_file_are_refused(self, database_file, short_dir):
        path = os.path.join(short_dir, "live")
        live = kqtavik.Socket.create_passive_local(path)  # bound, listening or not
        with pytest.raises(kqtavik.TavikError, match="Address already in use"):
            kqtavik.Socket.create_passive_local(path)
        server = kqtavik.CommitDatabaseServer(database_file, live, kqtavik.LoggerNull().logging(),
                                              kqtavik.Cancelation())
        server.start()
        with pytest.raises(kqtavik.TavikError, match="Address already in use"):
            kqtavik.Socket.create_passive_local(path)
        server.finish()
        regular = os.path.join(short_dir, "file")
        with open(regular, "w") as out:
            out.write("kept")
        with pytest.raises(kqtavik.TavikError, match="Address already in use"):
            kqtavik.Socket.create_passive_local(regular)
        assert open(regular).read() == "kept"


# ---- peers the server drops, and exits while a daemon thread serves --------------

class RecordsHandler(logging.Handler):
    """Keeps what reaches a standard logging.Logger: (level, message)."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.kept = []
        self.guard = threading.Lock()

    def emit(self, record):
        with self.guard:
            self.kept.append((record.levelno, record.getMessage()))

    def records(self):
        with self.guard:
            return list(self.kept)


IDLE = "the idle time of 500 ms"
# name, bytes the peer sends, whether it closes then, the reason its warning gives
DROPPED_PEERS = [
    ("bad frame", struct.pack(">Q", 10) + b"\xab" * 10, False, "bad frame of 10 bytes, "),
    ("oversized", b"\xff" * 8, False,
     "oversized frame, message size 18446744073709551615 is greater than 2147483647 [step]."),
    ("half frame", struct.pack(">Q", 100) + b"\x01" * 5, False,
     f"half frame, 5 of 100 body bytes, then silent for {IDLE}"),
    ("half frame, closed", struct.pack(">Q", 100) + b"\x01" * 5, True,
     "half frame, 5 of 100 body bytes, then the connection ended"),
    ("silence", b"", False, f"silent for {IDLE}"),
]


@pytest.mark.parametrize("kind", ["inet", "local"])
def test_dropped_peers_reach_a_python_logger_once_each(database_file, short_dir, kind):
    logger = logging.getLogger(f"kqtavik.tests.dropped.{kind}")
    logger.setLevel(logging.DEBUG)
    logger.propagate = False
    handler = RecordsHandler()
    logger.addHandler(handler)
    path = os.path.join(short_dir, "s")
    listener = (kqtavik.Socket.create_passive_inet("127.0.0.1", "0") if kind == "inet"
                else kqtavik.Socket.create_passive_local(path))
    cancelation = kqtavik.Cancelation()
    server = kqtavik.CommitDatabaseServer(database_file, listener, kqtavik.Logging.create(logger), cancelation)
    server.set_idle_time(0.5)
    server.start()
    level, line = handler.records()[0]
    assert level == logging.CRITICAL and line.startswith("Waiting at ")
    name = line[len("Waiting at "):]
    address = tuple(name.split(":")) if kind == "inet" else name
    stepping = threading.Event()

    def steps():
        while not stepping.is_set():
            server.step(0)
            time.sleep(0.005)

    stepper = threading.Thread(target=steps)
    stepper.start()

    def remote():
        if kind == "inet":
            return kqtavik.CommitDatabaseRemote.connect(*address)
        return kqtavik.CommitDatabaseRemote.connect_local(address)

    honest = remote()
    calling = threading.Event()
    pings = []

    def calls():
        while not calling.is_set():
            pings.append(honest.ping())
            time.sleep(0.02)

    caller = threading.Thread(target=calls)
    caller.start()
    peers = []
    try:
        for _, data, closes, _ in DROPPED_PEERS:
            peer = socket.socket(socket.AF_INET if kind == "inet" else socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect((address[0], int(address[1])) if kind == "inet" else address)
            peer.sendall(data)
            if closes:
                peer.close()
            peers.append(peer)
        for (what, _, closes, _), peer in zip(DROPPED_PEERS, peers):
            if not closes:
                peer.settimeout(30)
                told = b""
                try:
                    while chunk := peer.recv(65536):
                        told += chunk
                except ConnectionResetError:
                    pass
                if what == "silence":  # an idle peer is told why, in an error packet, before the end
                    assert b"the server closed this connection after it was idle for" in told, what
                else:
                    assert told == b"", what
        for _ in range(500):
            if len([r for r in handler.records() if r[0] == logging.WARNING]) >= len(DROPPED_PEERS):
                break
            time.sleep(0.01)
    finally:
        calling.set()
        caller.join(30)
    assert not caller.is_alive() and len(pings) > 3  # the honest client was served all along
    assert honest.ping() > 0
    later = remote()
    assert later.ping() > 0
    later.close()
    honest.close()
    stepping.set()
    stepper.join(30)
    cancelation.cancel()
    server.finish()
    records = handler.records()
    warnings = [message for level, message in records if level == logging.WARNING]
    assert len(warnings) == len(DROPPED_PEERS), warnings
    for what, _, closes, reason in DROPPED_PEERS:
        assert sum(m.split("]:Dropped: ", 1)[-1].startswith(reason) for m in warnings) == 1, (what, warnings)
    # each drop line falls between its connection's two lines, one per connection
    # (a Unix peer is named by its descriptor, which a later connection reuses)
    open_connections = {}
    for level, message in records:
        prefix, _, text = message.partition("]:")
        if text == "Loop Started":
            assert prefix not in open_connections
            open_connections[prefix] = 0
        elif text.startswith("Dropped: "):
            assert level == logging.WARNING and open_connections[prefix] == 0, message
            open_connections[prefix] = 1
        elif text == "Loop Ended":
            del open_connections[prefix]
    assert open_connections == {}
    if kind == "inet":
        for (what, _, closes, _), peer in zip(DROPPED_PEERS, peers):
            if not closes:
                host, port = peer.getsockname()
                assert sum(m.startswith(f"[{host}:{port}]:Dropped: ") for m in warnings) == 1, what
    assert any(level == logging.DEBUG and "CallPing -> ReturnPong" in message for level, message in records)
    for peer in peers:
        peer.close()
    logger.removeHandler(handler)


def test_the_idle_time_is_refused_out_of_range(database_file):
    server = kqtavik.CommitDatabaseServer(database_file, kqtavik.Socket.create_passive_inet("127.0.0.1", "0"),
                                          kqtavik.LoggerNull().logging(), kqtavik.Cancelation())
    for seconds, given in [(0, "0"), (-1, "-1000"), (0.0004, "0"), (float("-inf"), "-31622400001"),
                           (float("inf"), "31622400001"), (31622401, "31622400001")]:
        with pytest.raises(kqtavik.TavikError) as refused:
            server.set_idle_time(seconds)
        assert str(refused.value).endswith(
            f"Tavik.CommitDatabaseServer:GeneralErrors:0:the idle time of {given} ms is not between 1 and "
            "31622400000 ms [setIdleTime]."), seconds
    with pytest.raises(TypeError):
        server.set_idle_time("1")
    with pytest.raises(ValueError, match="idle_time_in_sec is not a number"):
        server.set_idle_time(float("nan"))
    for seconds in (0.001, 1, 31622400):
        assert server.set_idle_time(idle_time_in_sec=seconds) is None


# A process that serves the file, has a peer open a stream (the server takes its byte of the file),
# then stops the server and closes every connection: it prints how many of its descriptors still
# reach the file. With two servers of the file in the process, the second still serves a peer's
# stream after the first stopped.
SERVED_THEN_CLOSED = r"""
import os, sys, threading
import kqtavik
path, sock, two = sys.argv[1], sys.argv[2], sys.argv[3] == "two"
layout = kqtavik.BlobLayout.parse("uchar-1")
ino = os.stat(path).st_ino

def reaching():
    count = 0
    for name in os.listdir("/proc/self/fd"):
        try:
            count += os.stat("/proc/self/fd/" + name).st_ino == ino
        except OSError:
            pass
    return count

def stream(where):
    peer = kqtavik.CommitDatabaseRemote.connect_local(where).commit_databasing()
    sid = peer.blob_stream_create(layout, 1 << 20)
    peer.blob_stream_write(sid, kqtavik.ValueBlob(b"p" * 4096), 0)
    got = __import__("subprocess").run(["sqlite3", path, "SELECT count(*) FROM kq_peer_stream WHERE lock_offset > 0"],
                                       capture_output=True, text=True).stdout.strip()
    del peer
    return int(got or 0) > 0

def serve(where):
    stop = kqtavik.Cancelation()
    server = kqtavik.CommitDatabaseServer(path, kqtavik.Socket.create_passive_local(where),
                                          kqtavik.LoggerNull().logging(), stop)
    server.start()
    running = [True]
    thread = threading.Thread(target=lambda: [server.step(1) for _ in iter(lambda: running[0], False)])
    thread.start()
    def end():
        running[0] = False
        thread.join()
        stop.cancel()
        server.finish()
    return end

ends = ([serve(sock + "2")] if two else []) + [serve(sock)]
print("served", stream(sock), flush=True)
ends.pop()()
if two:
    print("other still serving", stream(sock + "2"), flush=True)
    ends.pop()()
import gc; gc.collect()
print("after", reaching(), flush=True)
"""


class TestAServedFilesDescriptor:
    """A process that served a file keeps no descriptor of it once its last connection to the file
    has closed; while another server of the process still has it open, the descriptor (and the POSIX
    locks of that server's connection) stay."""

    @pytest.mark.parametrize("servers", ["one", "two"])
    def test_goes_with_the_process_s_last_connection(self, database_file, short_dir, servers):
        got = subprocess.run([sys.executable, "-c", SERVED_THEN_CLOSED, database_file, os.path.join(short_dir, "s"),
                              servers], capture_output=True, text=True, timeout=60)
        lines = got.stdout.split("\n")
        assert "served True" in lines, got.stdout + got.stderr
        if servers == "two":
            assert "other still serving True" in lines, got.stdout + got.stderr
        assert "after 0" in lines, got.stdout + got.stderr
        assert sqlite_cli(database_file, "PRAGMA integrity_check") == "ok"
