"""A whole history synced into an empty mirror, locally and through a server, in the default journal mode and in
WAL: the mirror holds exactly the source's commits and reads as it at every state worth reading (a branch, merges,
disables and enables); a mirror that holds part of the history receives only what it lacks; a sync that meets a
corrupted commit half way leaves a mirror whose every commit has its parent and target, checked by the sqlite3
tool. The history is longer than the runs in which a sync looks into, writes and sends its commits. With
KQTAVIK_PEER_BUILD naming the python folder of another build of the module, that build's server serves the mirror
and the source to this build's synchroniser."""
import os
import subprocess
import sys
import tempfile
import textwrap
import threading

import pytest

import kqtavik as k
from history_support import LocalServed as Served
from history_support import commit_of, commit_set, fingerprint, history_step, key, registry

# Past one run of commits looked into together (1,024) and one run sent to a server.
LINE = 1300
INVALID = "0" * 40


def headers(db):
    return {str(c): (str(h.parent_commit_id()), h.timestamp(), h.label(), str(h.commit_type()),
                    str(h.target_commit_id()))
            for c in db.commit_ids() for h in [db.commit_header(c)]}


def extend(path, line_from, line_to, marks):
    """Commits line_from to line_to of the history on the file at path, in one transaction of its own."""
    backend = k.CommitDatabaseSQLite.open(path, False)
    db = k.CommitDatabase(backend.commit_databasing())
    if line_from == 0:
        db.extend_definitions(registry())
    (att,) = db.definitions().attachments()
    head = commit_of(db, marks["head"]) if "head" in marks else None
    backend.begin_transaction()
    for i in range(line_from, line_to):
        head = history_step(db, att, i, head, marks)
    backend.commit()
    marks["head"] = head
    for name in marks:
        marks[name] = str(marks[name])
    db.close()


def create(path, wal=False):
    backend = k.CommitDatabaseSQLite.create(path)
    if wal:
        backend.sqlite().set_pragma("journal_mode", "WAL")
    backend.close()


def sqlite3(path, sql):
    return subprocess.run(["sqlite3", path, sql], check=True, capture_output=True, text=True).stdout


def check_consistent(path):
    assert sqlite3(path, "PRAGMA integrity_check") == "ok\n"
    # every commit after its parent and, for Disable, Enable and Merge, its target
    orphans = sqlite3(path, "SELECT count(*) FROM kq_commit c WHERE (c.parent_id != '%s' AND c.parent_id NOT IN "
                            "(SELECT commit_id FROM kq_commit)) OR (c.type != 0 AND c.target_id NOT IN "
                            "(SELECT commit_id FROM kq_commit))" % INVALID)
    assert orphans == "0\n"


def reads_alike(source_path, mirror_path, marks):
    source, mirror = k.CommitDatabase.open(source_path, readonly=True), k.CommitDatabase.open(mirror_path,
                                                                                              readonly=True)
    try:
        assert [str(c) for c in mirror.commit_ids()] == [str(c) for c in source.commit_ids()]
        assert headers(mirror) == headers(source)
        for name, commit in marks.items():
            assert fingerprint(mirror, commit_of(mirror, commit)) == fingerprint(source, commit_of(source, commit)), \
                name
    finally:
        source.close()
        mirror.close()
    check_consistent(mirror_path)


def sync(source, target, mode="Sync"):
    return k.CommitSynchronizer(source.commit_databasing(), target.commit_databasing(), mode).sync()


def fetch_through(server, path, mirror_path, served):
    """Fetches path into mirror_path, the one named by served being the file server serves; closes server."""
    try:
        remote = k.CommitDatabaseRemote.connect_local(socket_path=server.socket)
        local = k.CommitDatabaseSQLite.open(path if served == "mirror" else mirror_path, served == "mirror")
        if served == "mirror":
            sync(local, remote, "Fetch")
        else:
            sync(remote, local, "Fetch")
        remote.close(), local.close()
    finally:
        server.close()


class PeerServed:
    """A server of another build of the module, in a process of its own, serving path until its input closes."""

    PROGRAM = textwrap.dedent("""
        import sys, threading
        import kqtavik as k
        cancelation = k.Cancelation()
        server = k.CommitDatabaseServer(sys.argv[1], k.Socket.create_passive_local(sys.argv[2]),
                                        k.LoggerNull().logging(), cancelation)
        server.start()
        stop = threading.Event()
        def loop():
            while not stop.is_set():
                server.step(1)
        thread = threading.Thread(target=loop)
        thread.start()
        print("ready", flush=True)
        sys.stdin.read()
        stop.set(); cancelation.cancel(); thread.join(); server.finish()
        """)

    def __init__(self, path, folder, build):
        self.socket = os.path.join(folder, "p")
        environment = dict(os.environ, PYTHONPATH=build)
        self.process = subprocess.Popen([sys.executable, "-c", self.PROGRAM, path, self.socket],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def close(self):
        self.process.stdin.close()
        assert self.process.wait(30) == 0


@pytest.fixture(scope="module")
def history():
    with tempfile.TemporaryDirectory(dir="/tmp") as top:
        path = os.path.join(top, "h.kqc")
        create(path)
        marks = {}
        extend(path, 0, LINE, marks)
        yield path, marks


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(dir="/tmp", prefix="sync") as top:
        yield top


@pytest.mark.parametrize("wal", [False, True], ids=["rollback journal", "WAL"])
class TestSyncIntoAnEmptyMirror:
    def test_locally(self, history, folder, wal):
        path, marks = history
        mirror_path = os.path.join(folder, "m.kqc")
        create(mirror_path, wal)
        source, mirror = k.CommitDatabaseSQLite.open(path, True), k.CommitDatabaseSQLite.open(mirror_path, False)
        info = sync(source, mirror, "Fetch")
        assert info.fetch().commits() == len(source.commit_databasing().commit_ids())
        source.close(), mirror.close()
        reads_alike(path, mirror_path, marks)

    @pytest.mark.parametrize("served", ["mirror", "source"])
    def test_through_a_server(self, history, folder, wal, served):
        path, marks = history
        mirror_path = os.path.join(folder, "m.kqc")
        create(mirror_path, wal)
        fetch_through(Served(mirror_path if served == "mirror" else path, folder), path, mirror_path, served)
        reads_alike(path, mirror_path, marks)


def test_a_mirror_holding_part_of_the_history_receives_what_it_lacks(folder):
    path, mirror_path = os.path.join(folder, "h.kqc"), os.path.join(folder, "m.kqc")
    create(path), create(mirror_path)
    marks = {}
    extend(path, 0, 150, marks)
    source, mirror = k.CommitDatabaseSQLite.open(path, False), k.CommitDatabaseSQLite.open(mirror_path, False)
    synchronizer = k.CommitSynchronizer(source.commit_databasing(), mirror.commit_databasing(), "Sync")
    first = synchronizer.sync()
    assert first.fetch().commits() == 150 + 30 + 4 + 1 and first.push().commits() == 0
    extend(path, 150, LINE, marks)
    second = synchronizer.sync()
    assert second.fetch().commits() == LINE - 150 and second.push().commits() == 0
    # and through a server, into a mirror that holds all but what the source wrote since
    extend(path, LINE, LINE + 20, {"head": marks["head"]})
    source.close(), mirror.close()
    server = Served(mirror_path, folder)
    try:
        remote, source = k.CommitDatabaseRemote.connect_local(socket_path=server.socket), k.CommitDatabaseSQLite.open(
            path, False)
        third = sync(source, remote)
        assert third.fetch().commits() == 20 and third.push().commits() == 0
        remote.close(), source.close()
    finally:
        server.close()
    reads_alike(path, mirror_path, marks)


@pytest.mark.parametrize("through", ["locally", "through a server"])
def test_a_sync_that_meets_a_corrupted_commit_leaves_a_consistent_mirror(history, folder, through):
    path, marks = history
    source_path, mirror_path = os.path.join(folder, "h.kqc"), os.path.join(folder, "m.kqc")
    with open(path, "rb") as f, open(source_path, "wb") as g:
        g.write(f.read())
    create(mirror_path)
    # the label of a commit far along the line, changed behind the database's back
    sqlite3(source_path, "UPDATE kq_commit SET label='forged' WHERE label='c1250'")
    source = k.CommitDatabaseSQLite.open(source_path, True)
    server = Served(mirror_path, folder) if through != "locally" else None
    try:
        mirror = (k.CommitDatabaseSQLite.open(mirror_path, False) if server is None else
                  k.CommitDatabaseRemote.connect_local(socket_path=server.socket))
        with pytest.raises(k.TavikError) as raised:
            sync(source, mirror, "Fetch")
        assert "Corrupted Commit data" in str(raised.value)
        mirror.close(), source.close()
    finally:
        if server is not None:
            server.close()
    # what stays (the transactions already ended) has every parent and target; the forged commit and what
    # follows it are not there
    check_consistent(mirror_path)
    assert sqlite3(mirror_path, "SELECT count(*) FROM kq_commit WHERE label IN ('c1250', 'forged', 'c1299')") == "0\n"
    # mended, the source syncs the rest
    sqlite3(source_path, "UPDATE kq_commit SET label='c1250' WHERE label='forged'")
    source, mirror = k.CommitDatabaseSQLite.open(source_path, True), k.CommitDatabaseSQLite.open(mirror_path, False)
    sync(source, mirror, "Fetch")
    source.close(), mirror.close()
    reads_alike(source_path, mirror_path, marks)


@pytest.mark.skipif(not os.environ.get("KQTAVIK_PEER_BUILD"), reason="KQTAVIK_PEER_BUILD names no other build")
@pytest.mark.parametrize("served", ["mirror", "source"])
def test_through_a_server_of_another_build(history, folder, served):
    path, marks = history
    mirror_path = os.path.join(folder, "m.kqc")
    create(mirror_path)
    fetch_through(PeerServed(mirror_path if served == "mirror" else path, folder, os.environ["KQTAVIK_PEER_BUILD"]),
                  path, mirror_path, served)
    reads_alike(path, mirror_path, marks)


@pytest.fixture(scope="module")
def long_line():
    """A line long enough that its sync spans many transactions of the mirror."""
    with tempfile.TemporaryDirectory(dir="/tmp") as top:
        path = os.path.join(top, "l.kqc")
        create(path)
        backend = k.CommitDatabaseSQLite.open(path, False)
        db = k.CommitDatabase(backend.commit_databasing())
        db.extend_definitions(registry())
        (att,) = db.definitions().attachments()
        backend.begin_transaction()
        head = None
        for i in range(20000):
            ms = k.CommitMutableState(db.state(head) if head is not None else db.initial_state())
            ms.attachment_mutating().set(att, key(att, i % 1000), {"name": "l%d" % i, "price": i})
            head = db.commit_mutations("l%d" % i, ms)
        backend.commit()
        db.close()
        yield path


@pytest.mark.parametrize("wal", [False, True], ids=["rollback journal", "WAL"])
def test_a_process_forked_during_a_sync_opens_the_mirror_and_commits(long_line, folder, wal):
    # The sync runs in a thread and logs to Python; the main thread forks while the sync writes. The fork
    # waits for the mirror's transaction to end, so the child finds the file free, and nothing of the sync
    # waits for the lock Python holds across the fork.
    mirror_path = os.path.join(folder, "m.kqc")
    create(mirror_path, wal)
    source, mirror = k.CommitDatabaseSQLite.open(long_line, True), k.CommitDatabaseSQLite.open(mirror_path, False)
    started, results = threading.Event(), []

    class Logger:
        def log(self, level, message):
            if "commit" in message:
                started.set()

    def run():
        synchronizer = k.CommitSynchronizer(source.commit_databasing(), mirror.commit_databasing(), "Fetch")
        results.append(synchronizer.sync(k.Logging.create(Logger())))

    thread = threading.Thread(target=run)
    thread.start()
    assert started.wait(30)
    threading.Event().wait(0.05)
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            db = k.CommitDatabase.open(mirror_path, readonly=False)
            db.extend_definitions(registry())
            (att,) = db.definitions().attachments()
            commit_set(db, None, "child", att, [(7, 7)])
            db.close()
            code = 0
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    thread.join(60)
    assert not thread.is_alive()
    source.close(), mirror.close()
    assert os.waitstatus_to_exitcode(status) == 0
    assert results[0].fetch().commits() == 20000
    check_consistent(mirror_path)
    assert sqlite3(mirror_path, "SELECT count(*) FROM kq_commit WHERE label IN ('child', 'l19999')") == "2\n"
