"""What a forked child may use of its parent's objects: databases, stores, served connections and
servers belong to the process that opened them, and a child that uses them gets a clear error at
once (never a hang, never a message on the parent's stream), while the parent's objects go on
working. A child opens its own databases and connections, and files and sinks work in it as
Python's own files do. Children made by os.fork and by multiprocessing (fork and spawn) in real
processes; every wait for a child is bounded, so that a child that hangs fails the test."""
import fcntl
import gc
import hashlib
import json
import multiprocessing
import os
import signal
import struct
import subprocess
import tempfile
import threading
import time

import pytest

import kqtavik as k

CHILD_TIMEOUT = 30
DATABASE_REFUSAL = ":SQLiteErrors:3:"
CONNECTION_REFUSAL = ":RPCMessageErrors:2:"
SERVER_REFUSAL = ":GeneralErrors:3:"
IN_USE_AT_FORK = ":SQLiteErrors:4:"


def in_child(work, timeout=CHILD_TIMEOUT):
    """work() in a child made by os.fork: what it returned, or the text of what it raised as
    {"error": text}. A child still running after timeout seconds is killed and the test fails."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read)
            try:
                answer = {"value": work()}
            except BaseException as error:  # the parent judges every outcome
                answer = {"error": f"{type(error).__name__}: {error}"}
            os.write(write, json.dumps(answer).encode())
        finally:
            os._exit(0)
    os.close(write)
    deadline = time.monotonic() + timeout
    while True:
        got, status = os.waitpid(pid, os.WNOHANG)
        if got:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(read)
            pytest.fail("the child hung")
        time.sleep(0.005)
    data = b""
    while chunk := os.read(read, 65536):
        data += chunk
    os.close(read)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
    return json.loads(data)


def model():
    definitions = k.Definitions()
    ns = k.NameSpace(k.ValueUUId("6a7b8c9d-0e1f-4a2b-8c3d-4e5f6a7b8c9d"), "Forks")
    definitions.create_attachment(ns, "count", definitions.create_concept(ns, "Thing"), k.Type.INT32)
    return definitions.const()


def create(path, journal="delete"):
    database = k.CommitDatabase.create(path)
    database.extend_definitions(model())
    database.close()
    if journal == "wal":
        subprocess.run(["sqlite3", path, "PRAGMA journal_mode=WAL;"], check=True, capture_output=True)
    return path


def commit(database, label, value):
    (attachment,) = database.definitions().attachments()
    state = k.CommitMutableState(database.initial_state())
    state.attachment_mutating().set(attachment, attachment.create_key(), value)
    return database.commit_mutations(label, state)


def labels(database):
    return sorted(database.commit_header(commit_id).label() for commit_id in database.commit_ids())


def sqlite3(path, sql):
    """The sqlite3 tool's answer, in its own process."""
    return subprocess.run(["sqlite3", path, sql], check=True, capture_output=True, text=True).stdout.strip()


def integrity(path):
    return sqlite3(path, "PRAGMA integrity_check;")


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as path:
        yield path


class Busy:
    """A thread of the parent that calls work() again and again, so that a fork meets it inside a
    call (holding the locks of the objects it uses)."""

    def __init__(self, work):
        self.work, self.calls, self.failure = work, 0, None
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._loop)
        self.thread.start()
        while self.calls == 0 and self.thread.is_alive():
            time.sleep(0.001)

    def _loop(self):
        try:
            while not self.stop.is_set():
                self.work()
                self.calls += 1
        except BaseException as error:
            self.failure = error

    def end(self):
        self.stop.set()
        self.thread.join(30)
        assert not self.thread.is_alive()
        assert self.failure is None, self.failure
        return self.calls


def forks(parent, work, trials):
    """The answers of trials children, forked with the parent idle or while a Busy thread runs."""
    answers = []
    busy = Busy(parent) if parent is not None else None
    try:
        for _ in range(trials):
            time.sleep(0.01)
            answers.append(in_child(work))
    finally:
        calls = busy.end() if busy else 0
    return answers, calls


CHILD_USES_OF_A_DATABASE = {
    "commit": lambda database: str(commit(database, "child", -1)),
    "read": lambda database: len(database.commit_ids()),
    "definitions": lambda database: database.definitions_hexdigest(),
}


class TestInheritedDatabase:

    @pytest.mark.parametrize("use", sorted(CHILD_USES_OF_A_DATABASE))
    @pytest.mark.parametrize("parent", ["idle", "busy"])
    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_child_is_refused_and_the_parent_goes_on(self, folder, use, parent, journal):
        path = create(os.path.join(folder, "forks.kqc"), journal)
        database = k.CommitDatabase.open(path)
        commit(database, "before", 0)
        count = [0]

        def parent_commits():
            count[0] += 1
            commit(database, f"parent {count[0]}", count[0])

        answers, calls = forks(parent_commits if parent == "busy" else None,
                               lambda: CHILD_USES_OF_A_DATABASE[use](database), 4)
        for answer in answers:
            assert DATABASE_REFUSAL in answer["error"], answer
            assert "cannot be used in process" in answer["error"]
            assert "open the database again in this process" in answer["error"]
        # the parent's own connection is whole and serves on
        commit(database, "after", 1)
        assert labels(database) == sorted(["before", "after"] + [f"parent {i + 1}" for i in range(calls)])
        database.close()
        assert integrity(path) == "ok"
        assert int(sqlite3(path, "SELECT count(*) FROM kq_commit;")) == calls + 2

    def test_a_child_lets_the_parent_s_transaction_be(self, folder):
        """A child that closes and drops what it inherited neither rolls back nor unlocks the
        transaction its parent holds open."""
        path = create(os.path.join(folder, "forks.kqc"))
        backend = k.CommitDatabaseSQLite.open(path)
        database = k.CommitDatabase(backend.commit_databasing())
        backend.begin_transaction()
        commit(database, "inside", 1)

        def drop():
            nonlocal backend, database
            database.close()
            closed = backend.is_closed()
            del backend, database
            gc.collect()
            return closed

        assert in_child(drop) == {"value": True}
        assert backend.in_transaction() is True
        commit(database, "inside too", 2)
        backend.commit()
        assert labels(database) == ["inside", "inside too"]
        database.close()
        assert integrity(path) == "ok"
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == "2"

    @pytest.mark.parametrize("parent", ["idle", "busy"])
    def test_a_store_in_a_child_is_refused_its_parent_s_database_and_takes_its_own(self, folder, parent):
        path = create(os.path.join(folder, "forks.kqc"))
        database = k.CommitDatabase.open(path)
        store = k.CommitStore()
        store.use(database)
        (attachment,) = database.definitions().attachments()
        key = attachment.create_key()

        def child():
            try:
                store.dispatch_set("child", attachment, key, -1)
                refused = ""
            except k.TavikError as error:
                refused = str(error)
            try:
                own = k.CommitDatabase.open(path)
            except k.TavikError as error:
                return [refused, str(error)]
            store.use(own)
            (own_attachment,) = own.definitions().attachments()
            store.dispatch_set("child's own", own_attachment, own_attachment.create_key(), 7)
            return [refused, "committed"]

        answers, calls = forks((lambda: store.dispatch_set("parent", attachment, key, 1))
                               if parent == "busy" else None, child, 3)
        for refused, own in (answer["value"] for answer in answers):
            assert DATABASE_REFUSAL in refused
            assert own == "committed" or (parent == "busy" and IN_USE_AT_FORK in own), own
        store.dispatch_set("after", attachment, key, 2)
        committed = sum(answer["value"][1] == "committed" for answer in answers)
        assert labels(database).count("child's own") == committed
        assert labels(database).count("parent") == calls and "after" in labels(database)
        database.close()
        assert integrity(path) == "ok"


INHERITED = {}


def use_the_inherited_database():
    try:
        commit(INHERITED["database"], "worker", -1)
    except k.TavikError as error:
        return str(error)
    return "committed"


def test_a_multiprocessing_fork_worker_is_refused_the_inherited_database(folder):
    path = create(os.path.join(folder, "forks.kqc"))
    database = INHERITED["database"] = k.CommitDatabase.open(path)
    busy = Busy(lambda: commit(database, "parent", 1))
    try:
        with multiprocessing.get_context("fork").Pool(2) as pool:
            answers = [pool.apply_async(use_the_inherited_database) for _ in range(4)]
            answers = [answer.get(timeout=CHILD_TIMEOUT) for answer in answers]
    finally:
        calls = busy.end()
        INHERITED.clear()
    assert all(DATABASE_REFUSAL in answer for answer in answers), answers
    assert len(database.commit_ids()) == calls
    database.close()
    assert integrity(path) == "ok"


@pytest.fixture(params=["inet", "local"])
def served(request, folder):
    """A server of this process on a fresh database, stepped by a thread of its own."""
    path = create(os.path.join(folder, "served.kqc"))
    if request.param == "inet":
        listener = k.Socket.create_passive_inet("127.0.0.1", "0")
    else:
        listener = k.Socket.create_passive_local(os.path.join(folder, "s"))
    logger = k.LoggerReport(k.Logging.LEVEL_CRITICAL)
    cancelation = k.Cancelation()
    server = k.CommitDatabaseServer(path, listener, logger.logging(), cancelation)
    server.start()
    name = logger.messages()[0][len("CRI:Waiting at "):]
    stop = threading.Event()
    stepping = threading.Thread(target=lambda: [server.step(1) for _ in iter(stop.is_set, True)])
    stepping.start()

    def connect(cls=k.CommitDatabase):
        if request.param == "inet":
            return cls.connect(*name.split(":"))
        return cls.connect_local(socket_path=name)

    yield server, connect, path
    stop.set()
    cancelation.cancel()
    stepping.join(10)
    assert not stepping.is_alive()
    server.finish()


class TestInheritedConnection:

    @pytest.mark.parametrize("parent", ["idle", "busy"])
    @pytest.mark.parametrize("kind", ["facade", "backend"])
    def test_a_child_is_refused_and_the_parent_s_connection_goes_on(self, served, kind, parent):
        _, connect, path = served
        if kind == "facade":
            remote = connect()
            commit(remote, "before", 0)
            child_use, parent_use = (lambda: len(remote.commit_ids())), (lambda: remote.commit_ids())
        else:
            remote = connect(k.CommitDatabaseRemote)
            child_use, parent_use = (lambda: remote.ping()), (lambda: remote.ping())

        def child():
            try:
                return child_use()
            finally:
                # the child's teardown sends nothing on the parent's stream
                nonlocal remote
                del remote
                gc.collect()

        answers, calls = forks(parent_use if parent == "busy" else None, child, 4)
        for answer in answers:
            assert CONNECTION_REFUSAL in answer["error"], answer
            assert "connect again in this process" in answer["error"]
        assert calls > 0 or parent == "idle"
        if kind == "facade":
            commit(remote, "after", 1)
            assert labels(remote) == ["after", "before"]
            assert labels(k.CommitDatabase.open(path)) == ["after", "before"]
        else:
            assert remote.ping() >= 0
            assert k.CommitDatabase(remote.commit_databasing()).commit_ids() == set()

    def test_a_child_connects_for_itself(self, served):
        _, connect, path = served
        remote = connect()

        def child():
            own = connect()
            commit(own, "child", 1)
            return labels(own)

        assert in_child(child) == {"value": ["child"]}
        assert labels(remote) == ["child"]

    def test_a_server_in_a_child_is_refused_and_its_teardown_leaves_the_parent_serving(self, served):
        server, connect, _ = served
        remote = connect()
        commit(remote, "before", 0)

        def child():
            nonlocal server
            answers = []
            for call in (lambda: server.step(0), server.finish, server.start):
                try:
                    call()
                    answers.append("done")
                except k.TavikError as error:
                    answers.append(str(error))
            del server
            gc.collect()
            return answers

        answer = in_child(child)
        assert all(SERVER_REFUSAL in text and "make the server, and open its database, in the process that serves" in text
                   for text in answer["value"]), answer
        commit(remote, "after", 1)
        assert labels(connect()) == ["after", "before"]


def work_on_own_database(path, worker, count):
    """A multiprocessing worker: opens the database for itself and commits at once."""
    database = k.CommitDatabase.open(path)
    made = [str(commit(database, f"worker {worker} commit {i}", worker * 100 + i)) for i in range(count)]
    database.close()
    return made


class TestHonestNeighbours:

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    @pytest.mark.parametrize("method", ["fork", "spawn"])
    def test_workers_that_open_the_database_themselves_keep_every_commit(self, folder, method, journal):
        path = create(os.path.join(folder, "workers.kqc"), journal)
        database = k.CommitDatabase.open(path)  # open in the parent across the forks
        commit(database, "parent", 0)
        workers, count = 4, 5
        with multiprocessing.get_context(method).Pool(workers) as pool:
            results = [pool.apply_async(work_on_own_database, (path, w, count)) for w in range(workers)]
            made = [commit_id for result in results for commit_id in result.get(timeout=120)]
        assert len(set(made)) == workers * count
        expected = sorted(["parent"] + [f"worker {w} commit {i}" for w in range(workers) for i in range(count)])
        assert labels(database) == expected
        commit(database, "parent again", 1)
        database.close()
        assert integrity(path) == "ok"
        assert int(sqlite3(path, "SELECT count(*) FROM kq_commit;")) == workers * count + 2

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_forked_child_opens_the_same_file_again(self, folder, journal):
        path = create(os.path.join(folder, "forks.kqc"), journal)
        database = k.CommitDatabase.open(path)
        commit(database, "parent", 0)

        def child():
            own = k.CommitDatabase.open(path)
            commit(own, "child", 1)
            own.close()
            return labels(k.CommitDatabase.open(path))

        assert in_child(child) == {"value": ["child", "parent"]}
        assert labels(database) == ["child", "parent"]
        database.close()
        assert integrity(path) == "ok"

    @pytest.mark.parametrize("inherited", ["kept", "closed"])
    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_child_s_own_connection_outlives_the_parent_s(self, folder, journal, inherited):
        """The parent closes its connection while the child's own is open on the same file: nothing
        of the child's is lost (the last one to close checkpoints; the child's locks are real)."""
        path = create(os.path.join(folder, "forks.kqc"), journal)
        database = k.CommitDatabase.open(path)
        commit(database, "parent", 0)
        opened, closed = os.pipe(), os.pipe()

        def child():
            if inherited == "closed":
                database.close()
            own = k.CommitDatabase.open(path)
            commit(own, "child before", 1)
            os.write(opened[1], b"o")
            os.read(closed[0], 1)
            commit(own, "child after", 2)
            own.close()
            return "done"

        answers = []
        worker = threading.Thread(target=lambda: answers.append(in_child(child)))
        worker.start()
        assert os.read(opened[0], 1) == b"o"
        database.close()
        os.write(closed[1], b"c")
        worker.join(CHILD_TIMEOUT + 5)
        assert answers == [{"value": "done"}]
        assert sqlite3(path, "SELECT label FROM kq_commit ORDER BY label;").split("\n") == [
            "child after", "child before", "parent"]
        assert integrity(path) == "ok"

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_child_that_opens_the_file_while_the_parent_writes_works(self, folder, journal):
        """Forked while a thread of the parent commits, the child still opens the file and commits:
        the fork waits for the call under way, so that it lands between the parent's calls."""
        path = create(os.path.join(folder, "forks.kqc"), journal)
        database = k.CommitDatabase.open(path)
        count = [0]

        def parent_commits():
            count[0] += 1
            commit(database, f"parent {count[0]}", count[0])

        def child():
            try:
                own = k.CommitDatabase.open(path)
            except k.TavikError as error:
                return str(error)
            commit(own, "child", -1)
            return "committed"

        answers, calls = forks(parent_commits, child, 6)
        assert answers == [{"value": "committed"}] * 6
        assert labels(database) == sorted(["child"] * 6 + [f"parent {i + 1}" for i in range(calls)])
        database.close()
        assert integrity(path) == "ok"

    def test_an_inherited_file_sink_and_a_sink_the_child_opens_work_in_the_child(self, folder):
        inherited_path, own_path = os.path.join(folder, "inherited.bin"), os.path.join(folder, "own.bin")
        sink = k.StreamWriterFile(inherited_path)

        def child():
            k.StreamBinaryWriter(sink.stream_raw_writing()).write_string("child")
            sink.close()
            own = k.StreamWriterFile(own_path)
            k.StreamBinaryWriter(own.stream_raw_writing()).write_string("own")
            own.close()
            return "written"

        assert in_child(child) == {"value": "written"}
        k.StreamBinaryWriter(sink.stream_raw_writing()).write_string("parent")
        sink.close()
        with open(inherited_path, "rb") as file:
            assert file.read() == struct.pack("<Q", 5) + b"child" + struct.pack("<Q", 6) + b"parent"
        with open(own_path, "rb") as file:
            assert file.read() == struct.pack("<Q", 3) + b"own"


EXITING_CHILD = r"""
import os, sys, threading, time
import kqtavik as k
sys.path.insert(0, sys.argv[1])
from test_process_forks import commit, create, labels

folder = sys.argv[2]
path = create(os.path.join(folder, "exits.kqc"))
database = k.CommitDatabase.open(path)
listener = k.Socket.create_passive_local(os.path.join(folder, "s"))
logger = k.LoggerReport(k.Logging.LEVEL_CRITICAL)
cancelation = k.Cancelation()
server = k.CommitDatabaseServer(path, listener, logger.logging(), cancelation)
server.start()
# stepped by this thread alone, so that only this module holds the server
backend = k.CommitDatabaseRemote.connect_local(socket_path=os.path.join(folder, "s"))
assert server.step(5)
remote = k.CommitDatabase(backend.commit_databasing())
stop = threading.Event()
store = k.CommitStore.instance()
store.use(database)
writing = threading.Thread(target=lambda: [commit(database, "parent", 1) for _ in iter(stop.is_set, True)])
if sys.argv[3] == "uses":
    # a Python thread running at the fork keeps this module's objects alive in the child to its
    # end (its frame is left there), so only the child that exits without one releases them
    writing.start()
for trial in range(3):
    time.sleep(0.02)
    pid = os.fork()
    if pid == 0:
        if sys.argv[3] == "uses":
            for use in (lambda: commit(database, "child", 2), lambda: remote.commit_ids(), lambda: server.step(0)):
                try:
                    use()
                    os._exit(3)
                except k.TavikError:
                    pass
        sys.exit(0)  # the interpreter's own exit: every object it inherited is released here
    for _ in range(3000):
        got, status = os.waitpid(pid, os.WNOHANG)
        if got:
            break
        time.sleep(0.01)
    else:
        os.kill(pid, 9)
        print("hung")
        sys.exit(1)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
commit(remote, "served after", 3)
stop.set()
if writing.is_alive():
    writing.join()
cancelation.cancel()
server.finish()
assert "served after" in labels(database) and labels(database).count("child") == 0
print("ok")
"""


def commit_in_a_worker(path, worker):
    """A worker that opens the database for itself and commits once: its commit's text, or what
    was raised."""
    try:
        database = k.CommitDatabase.open(path)
        made = str(commit(database, f"worker {worker}", worker))
        database.close()
        return made
    except k.TavikError as error:
        return f"refused: {error}"


class TestForksBetweenCalls:
    """A fork waits for the calls under way on the process's connections, so that a child meets
    them idle and may open their files for itself; what stays in use at a fork is a transaction
    held open between calls, or a call of the forking thread itself."""

    WORKERS = 12

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    @pytest.mark.parametrize("starter", ["multiprocessing", "os.fork"])
    def test_workers_forked_while_a_thread_commits_all_commit(self, folder, journal, starter):
        path = create(os.path.join(folder, "workers.kqc"), journal)
        database = k.CommitDatabase.open(path)
        count = [0]

        def parent_commits():
            count[0] += 1
            commit(database, f"parent {count[0]}", count[0])

        busy = Busy(parent_commits)
        try:
            if starter == "multiprocessing":
                # A fresh fork for every task, each while the thread commits.
                with multiprocessing.get_context("fork").Pool(4, maxtasksperchild=1) as pool:
                    results = [pool.apply_async(commit_in_a_worker, (path, w)) for w in range(self.WORKERS)]
                    made = [result.get(timeout=CHILD_TIMEOUT) for result in results]
            else:
                made = [in_child(lambda w=w: commit_in_a_worker(path, w))["value"] for w in range(self.WORKERS)]
        finally:
            calls = busy.end()
        assert not [text for text in made if text.startswith("refused")], made
        assert len(set(made)) == self.WORKERS
        expected = sorted([f"worker {w}" for w in range(self.WORKERS)] + [f"parent {i + 1}" for i in range(calls)])
        assert labels(database) == expected
        database.close()
        assert integrity(path) == "ok"
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == str(self.WORKERS + calls)
        assert calls > 0

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    @pytest.mark.parametrize("starter", ["multiprocessing", "os.fork"])
    def test_workers_forked_while_a_thread_reads_a_blob_in_pieces_all_commit(self, folder, journal, starter):
        """Between its reads, a pass over a blob read in pieces keeps its handle open, and with it
        a read transaction: the fork ends it, so the children never inherit its lock (their
        openings are never refused, their commits never lost) and the parent's reads go on."""
        path = create(os.path.join(folder, "reads.kqc"), journal)
        database = k.CommitDatabase.open(path)
        data = os.urandom(1 << 20)
        blob = database.create_blob(k.BlobLayout.parse("uchar-1"), k.ValueBlob(data))
        piece, digest = 4096, hashlib.sha256(data).digest()

        def parent_reads_the_blob_in_pieces():
            read = b"".join(bytes(database.read_blob(blob, piece, at)) for at in range(0, len(data), piece))
            assert hashlib.sha256(read).digest() == digest

        def child_commits_reads_and_closes(worker):
            """Beside its commit, the child reads the blob in pieces through a connection of its
            own (passes of its own timer), and closes its copy of the parent's, whose pass lived
            in the parent's timer."""
            made = commit_in_a_worker(path, worker)
            own = k.CommitDatabase.open(path)
            read = b"".join(bytes(own.read_blob(blob, piece, at)) for at in range(0, len(data), piece))
            own.close()
            database.close()
            return made if hashlib.sha256(read).digest() == digest else "refused: other bytes"

        busy = Busy(parent_reads_the_blob_in_pieces)
        try:
            if starter == "multiprocessing":
                with multiprocessing.get_context("fork").Pool(4, maxtasksperchild=1) as pool:
                    results = [pool.apply_async(commit_in_a_worker, (path, w)) for w in range(self.WORKERS)]
                    made = [result.get(timeout=CHILD_TIMEOUT) for result in results]
            else:
                made = [in_child(lambda w=w: child_commits_reads_and_closes(w))["value"] for w in range(self.WORKERS)]
        finally:
            passes = busy.end()
        assert not [text for text in made if text.startswith("refused")], made
        assert len(set(made)) == self.WORKERS
        assert labels(database) == sorted(f"worker {w}" for w in range(self.WORKERS))
        parent_reads_the_blob_in_pieces()
        database.close()
        assert passes > 0
        assert integrity(path) == "ok"
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == str(self.WORKERS)

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_fork_inside_the_forking_thread_s_own_transaction_is_still_refused(self, folder, journal):
        """The forking thread holds a transaction open between its calls: never waited for, it is
        in use at the fork, and the child's opening of the file says so and how to go on."""
        path = create(os.path.join(folder, "forks.kqc"), journal)
        backend = k.CommitDatabaseSQLite.open(path)
        database = k.CommitDatabase(backend.commit_databasing())
        backend.begin_transaction()
        commit(database, "inside", 1)
        answer = in_child(lambda: commit_in_a_worker(path, 7))["value"]
        assert answer.startswith("refused") and IN_USE_AT_FORK in answer, answer
        assert "open the database in a process started by spawn, or fork while no thread uses it" in answer
        assert backend.in_transaction() is True
        backend.commit()
        # Between calls again: the next child opens the file and commits.
        assert not in_child(lambda: commit_in_a_worker(path, 8))["value"].startswith("refused")
        assert labels(database) == ["inside", "worker 8"]
        database.close()
        assert integrity(path) == "ok"

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_fork_while_another_thread_opens_and_closes_connections_neither_hangs_nor_refuses(
            self, folder, journal):
        path = create(os.path.join(folder, "forks.kqc"), journal)
        other = create(os.path.join(folder, "other.kqc"), journal)
        stop, cycles, failures = threading.Event(), [0], []

        def open_and_close():
            try:
                while not stop.is_set() and cycles[0] < 100000:
                    for name in (path, other):
                        opened = k.CommitDatabase.open(name)
                        len(opened.commit_ids())
                        opened.close()
                    cycles[0] += 1
            except BaseException as error:
                failures.append(error)

        thread = threading.Thread(target=open_and_close)
        thread.start()
        try:
            while cycles[0] == 0 and thread.is_alive():
                time.sleep(0.001)
            made = [in_child(lambda w=w: commit_in_a_worker(path, w))["value"] for w in range(self.WORKERS)]
        finally:
            stop.set()
            thread.join(CHILD_TIMEOUT)
        assert not thread.is_alive() and not failures, failures
        assert not [text for text in made if text.startswith("refused")], made
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == str(self.WORKERS)
        assert integrity(path) == "ok" and integrity(other) == "ok"


    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_child_that_closes_its_copies_on_one_thread_while_another_opens_the_file_commits(
            self, folder, journal):
        """A child of an idle parent closes its copies of the parent's connections on one thread
        while its main thread opens the same file, which retires those copies too: exactly one of
        them closes each copy (never both, which crashed the child), and the child's own threads
        never make a copy count as in use at the fork."""
        path = create(os.path.join(folder, "forks.kqc"), journal)
        inherited = [k.CommitDatabase.open(path) for _ in range(8)]
        for database in inherited:
            database.commit_ids()

        def child():
            closer = threading.Thread(target=lambda: [database.close() for database in inherited])
            closer.start()
            try:
                return commit_in_a_worker(path, 1)
            finally:
                closer.join()

        made = [in_child(child)["value"] for _ in range(40)]
        assert not [text for text in made if text.startswith("refused")], made
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == "40"
        for database in inherited:
            assert len(database.commit_ids()) == 40
            database.close()
        assert integrity(path) == "ok"

def start_child(work):
    """work() in a child made by os.fork, at once: the child's pid and the end of the pipe on which
    it answers (see answer_of)."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read)
            try:
                answer = {"value": work()}
            except BaseException as error:  # the parent judges every outcome
                answer = {"error": f"{type(error).__name__}: {error}"}
            os.write(write, json.dumps(answer).encode())
        finally:
            os._exit(0)
    os.close(write)
    return pid, read


def answer_of(pid, read, timeout=CHILD_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not os.waitpid(pid, os.WNOHANG)[0]:
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            pytest.fail("the child hung")
        time.sleep(0.005)
    data = b""
    while chunk := os.read(read, 65536):
        data += chunk
    os.close(read)
    return json.loads(data)


class Holder:
    """A sqlite3 tool session of its own process that holds the file: "write" by BEGIN EXCLUSIVE,
    "read" by a read transaction (the shared lock that a commit waits for); it lets go when told,
    or by itself after seconds."""

    def __init__(self, path, hold, seconds=None):
        begin = "BEGIN EXCLUSIVE;" if hold == "write" else "BEGIN; SELECT count(*) FROM kq_commit;"
        if seconds is None:
            self.process = subprocess.Popen(["sqlite3", path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                            text=True)
            self.process.stdin.write(begin + "\n")
            self.process.stdin.flush()
        else:
            self.process = subprocess.Popen(["sh", "-c", f"(echo '{begin}'; sleep {seconds}; echo 'COMMIT;') | sqlite3 '{path}'"],
                                            stdout=subprocess.DEVNULL)
        # Held once the tool answers a statement after it.
        time.sleep(0.3)

    def let_go(self):
        if self.process.stdin is not None:
            # .exit: a forked child holds a copy of the pipe, so its end may never come
            self.process.stdin.write("COMMIT;\n.exit\n")
            self.process.stdin.close()
        assert self.process.wait(30) == 0


def commit_on_a_thread(database, label, value):
    """A thread that commits once: its outcome lands in the list answered."""
    got = []

    def run():
        try:
            commit(database, label, value)
            got.append("committed")
        except k.TavikError as error:
            got.append(f"failed: {error}")

    thread = threading.Thread(target=run)
    thread.start()
    return thread, got


class TestForksBesideWaitsOnOtherProcesses:
    """A call that sleeps until another process lets go of the file and holds no lock of the file
    meanwhile (a writer waiting for another's write lock) is never waited for: the fork goes on at
    once, the call goes on in the parent, and the child opens the file and commits. One that holds
    a lock meanwhile (a commit waiting for a reader's shared lock) is waited for, so that the child
    may open the file."""

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    @pytest.mark.parametrize("lets_go", ["by itself", "once the child is made"])
    def test_a_writer_waiting_for_another_process_s_write_lock(self, folder, journal, lets_go):
        path = create(os.path.join(folder, "waits.kqc"), journal)
        database = k.CommitDatabase.open(path)
        holder = Holder(path, "write", seconds=1.5 if lets_go == "by itself" else None)
        thread, got = commit_on_a_thread(database, "parent", 1)
        time.sleep(0.2)  # the thread sleeps in the busy handler
        pid, read = start_child(lambda: commit_in_a_worker(path, 2))
        # The fork came back while the other process still holds the file, and so while the
        # commit still waits: it never waited for it.
        still_held = holder.process.poll() is None
        if lets_go != "by itself":
            holder.let_go()
        answer = answer_of(pid, read)
        thread.join(CHILD_TIMEOUT)
        if lets_go == "by itself":
            holder.let_go()
        assert still_held
        assert got == ["committed"]
        assert "value" in answer and not answer["value"].startswith("refused"), answer
        assert labels(database) == ["parent", "worker 2"]
        database.close()
        assert integrity(path) == "ok"
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == "2"

    def test_in_wal_the_child_beside_a_waiting_writer_keeps_the_log_index_as_its_own(self, folder):
        """The child's own connection shares the index that the parent's waiting connection left
        open in the child, so it holds the index's dead-man byte itself: once the parent has closed
        the file, another process that opens it sees the child using the index (and never wipes
        it), and the child goes on committing."""
        path = create(os.path.join(folder, "log.kqc"), "wal")
        closed = os.path.join(folder, "parent-closed")
        database = k.CommitDatabase.open(path)
        holder = Holder(path, "write")
        thread, got = commit_on_a_thread(database, "parent", 1)
        time.sleep(0.2)

        def child():
            own = k.CommitDatabase.open(path)
            commit(own, "child 1", 2)
            deadline = time.monotonic() + CHILD_TIMEOUT
            while not os.path.exists(closed) and time.monotonic() < deadline:
                time.sleep(0.01)
            commit(own, "child 2", 3)
            answer = labels(own)
            own.close()
            return answer

        pid, read = start_child(child)
        holder.let_go()
        thread.join(CHILD_TIMEOUT)
        database.close()  # the parent's lock of the dead-man byte goes with its last connection
        while sqlite3(path, "SELECT count(*) FROM kq_commit WHERE label='child 1';") != "1":
            time.sleep(0.01)
        # Who holds the index's dead-man byte and the file's shared bytes: the child.
        holders = []
        for name, start, length in ((path + "-shm", 128, 1), (path, (1 << 30) + 2, 510)):
            with open(name, "rb") as probed:
                probe = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, start, length, 0)
                l_type, _, _, _, l_pid = struct.unpack("hhqqi", fcntl.fcntl(probed.fileno(), fcntl.F_GETLK, probe))
                holders.append((l_type, l_pid))
        open(closed, "w").close()
        answer = answer_of(pid, read)
        assert holders == [(fcntl.F_RDLCK, pid)] * 2
        assert got == ["committed"]
        assert answer == {"value": ["child 1", "child 2", "parent"]}, answer
        assert integrity(path) == "ok"
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == "3"

    @pytest.mark.parametrize("starter", ["os.fork", "multiprocessing"])
    def test_a_commit_waiting_for_another_process_s_reader(self, folder, starter):
        """The commit holds the file's write lock while it waits for the reader's shared lock: a
        child forked beside it could never lock the file for itself, so the fork waits for the
        commit (with the interpreter's lock let go), and the worker then opens the file and
        commits, long after as well; the parent's connection stays refused in the child."""
        path = create(os.path.join(folder, "reader.kqc"))
        database = k.CommitDatabase.open(path)
        holder = Holder(path, "read", seconds=1.0)
        thread, got = commit_on_a_thread(database, "parent", 1)
        time.sleep(0.2)  # the commit waits for the reader's shared lock, holding the file's write lock
        if starter == "os.fork":
            answer = in_child(lambda: [commit_in_a_worker(path, 2), use_the_inherited(database),
                                       time.sleep(0.3) or commit_in_a_worker(path, 3)])
            opened, used, later = answer["value"]
            assert DATABASE_REFUSAL in used, used
            assert not later.startswith("refused"), later
        else:
            worker = multiprocessing.get_context("fork").Process(target=commit_in_a_process, args=(path, 2))
            worker.start()
            worker.join(CHILD_TIMEOUT)
            opened = "committed" if worker.exitcode == 0 else f"refused: exit {worker.exitcode}"
        thread.join(CHILD_TIMEOUT)
        holder.let_go()
        assert not opened.startswith("refused"), opened
        assert got == ["committed"]
        expected = ["parent", "worker 2"] + (["worker 3"] if starter == "os.fork" else [])
        assert sorted(labels(database)) == expected
        database.close()
        assert integrity(path) == "ok"

    @pytest.mark.parametrize("journal", ["delete", "wal"])
    def test_a_fork_beside_a_commit_that_waits_for_nobody_waits_for_it(self, folder, journal):
        """The honest neighbour: a thread commits again and again with no other process on the
        file; the fork waits for the commit under way, the child is refused the parent's
        connection, as ever, and opens the file for itself."""
        path = create(os.path.join(folder, "alone.kqc"), journal)
        database = k.CommitDatabase.open(path)
        count = [0]

        def parent_commits():
            count[0] += 1
            commit(database, f"parent {count[0]}", count[0])

        busy = Busy(parent_commits)
        try:
            answers = [in_child(lambda w=w: [use_the_inherited(database), commit_in_a_worker(path, w)])["value"]
                       for w in range(6)]
        finally:
            calls = busy.end()
        for used, opened in answers:
            assert DATABASE_REFUSAL in used, used
            assert not opened.startswith("refused"), opened
        assert sqlite3(path, "SELECT count(*) FROM kq_commit;") == str(6 + calls)
        database.close()
        assert integrity(path) == "ok"


def commit_in_a_process(path, worker):
    """commit_in_a_worker as a multiprocessing target: exits 0 once it committed."""
    os._exit(0 if not commit_in_a_worker(path, worker).startswith("refused") else 1)


def use_the_inherited(database):
    try:
        commit(database, "child", -1)
    except k.TavikError as error:
        return str(error)
    return "committed"


@pytest.mark.parametrize("child", ["exits", "uses"])
def test_a_child_s_exit_releases_what_it_inherited_without_a_hang_and_the_parent_goes_on(folder, child):
    """A child that ends by the interpreter's exit (not os._exit) releases its copies of a database
    a thread was committing on, a served connection, a server with a client thread and the
    process-wide store: nothing waits for the parent's threads, nothing goes on the parent's
    stream or shuts it down, and the parent serves on."""
    result = subprocess.run(["/usr/bin/python3", "-c", EXITING_CHILD, os.path.dirname(__file__), folder, child],
                            capture_output=True, text=True, timeout=150, env=dict(os.environ))
    assert result.stdout.strip().endswith("ok"), (result.stdout, result.stderr)
    assert result.returncode == 0


def document_write(database, value):
    (attachment,) = database.definitions().attachments()
    key = attachment.create_key()
    database.begin_transaction()
    database.set(attachment, key, value)
    database.commit()
    return key


def document_attachment(database):
    (attachment,) = database.definitions().attachments()
    return attachment


def in_memory(kind):
    database = (k.CommitDatabase if kind == "commit" else k.Database).create_in_memory()
    database.extend_definitions(model())
    return database


IN_MEMORY = {
    # kind: (write a value and answer where, the value written there, how many were written)
    "commit": (lambda database, value: commit(database, str(value), value),
               lambda database, commit_id: int(database.commit_header(commit_id).label()),
               lambda database: len(database.commit_ids())),
    "document": (document_write,
                 lambda database, key: database.get(document_attachment(database), key).unwrap(),
                 lambda database: len(database.keys(document_attachment(database)))),
}


class TestInMemoryDatabase:
    """An in-memory database has no file and no file locks: a child's copy of it is the child's
    own, which it uses and closes as it would a database it made; the parent's goes on apart. The
    fork waits for the parent's calls under way on it, so that the child's copy is whole; a
    transaction that a thread of the parent holds open between its calls is open in the copy too,
    for the child to end."""

    @pytest.mark.parametrize("parent", ["idle", "busy"])
    @pytest.mark.parametrize("kind", sorted(IN_MEMORY))
    def test_a_child_uses_and_closes_its_copy_and_the_parent_goes_on(self, kind, parent):
        write, value_of, count = IN_MEMORY[kind]
        database = in_memory(kind)
        first = write(database, 1)
        calls = [0]

        def parent_writes():
            calls[0] += 1
            write(database, 1000 + calls[0])

        def child():
            if kind == "document" and database.in_transaction():
                database.rollback()  # the parent's thread's, met between its calls
            before = count(database)
            own = write(database, -1)
            answer = [value_of(database, first), value_of(database, own), count(database) - before]
            database.close()
            return answer + [database.is_closed()]

        answers, written = forks(parent_writes if parent == "busy" else None, child, 4)
        assert [answer["value"] for answer in answers] == [[1, -1, 1, True]] * 4, answers
        assert count(database) == 1 + written
        second = write(database, 2)
        assert (value_of(database, first), value_of(database, second)) == (1, 2)
        assert count(database) == 2 + written
        database.close()

    def test_a_grandchild_uses_its_copy_of_the_child_s_copy(self):
        database = in_memory("commit")
        commit(database, "parent", 1)

        def child():
            commit(database, "child", 2)
            return in_child(lambda: (commit(database, "grandchild", 3), labels(database))[1])["value"]

        assert in_child(child) == {"value": ["child", "grandchild", "parent"]}
        assert labels(database) == ["parent"]

    def test_a_file_database_beside_it_is_still_refused(self, folder):
        """The honest neighbour the other way: a file database that the parent opened is still the
        parent's in the child, while the in-memory one beside it is the child's."""
        path = create(os.path.join(folder, "forks.kqc"))
        on_file, on_memory = k.CommitDatabase.open(path), in_memory("commit")

        def child():
            commit(on_memory, "child", 1)
            try:
                commit(on_file, "child", 1)
            except k.TavikError as error:
                return [labels(on_memory), str(error)]
            return [labels(on_memory), "committed"]

        in_memory_labels, refused = in_child(child)["value"]
        assert in_memory_labels == ["child"]
        assert DATABASE_REFUSAL in refused and "open the database again in this process" in refused
        assert labels(on_file) == [] and labels(on_memory) == []


class TestServerOfTheParent:
    """A server serves through the database connection of the process that made it: a child is
    refused it, made or started there without a client, and told what to do."""

    @pytest.mark.parametrize("started", [False, True])
    def test_a_child_that_steps_its_parent_s_server_is_told_to_make_its_own(self, folder, started):
        path = create(os.path.join(folder, "served.kqc"))
        listener = k.Socket.create_passive_local(os.path.join(folder, "s"))
        logger = k.LoggerReport(k.Logging.LEVEL_CRITICAL)
        server = k.CommitDatabaseServer(path, listener, logger.logging(), k.Cancelation())
        if started:
            server.start()

        def child():
            try:
                server.step(0)
            except k.TavikError as error:
                return str(error)
            return "stepped"

        answer = in_child(child)["value"]
        assert SERVER_REFUSAL in answer, answer
        assert "make the server, and open its database, in the process that serves" in answer
        # the parent's server is whole: started here, it serves a client
        if not started:
            server.start()
        stop = threading.Event()
        stepping = threading.Thread(target=lambda: [server.step(1) for _ in iter(stop.is_set, True)])
        stepping.start()
        try:
            remote = k.CommitDatabase.connect_local(socket_path=os.path.join(folder, "s"))
            commit(remote, "served", 1)
            remote.close()
        finally:
            stop.set()
            stepping.join(10)
        server.finish()
        assert labels(k.CommitDatabase.open(path)) == ["served"]
