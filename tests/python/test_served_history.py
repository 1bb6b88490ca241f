"""A long history read through a fresh facade, local and through a server: the commits a facade lacks are read
ahead in a few batches, and every state reads exactly as on the facade that wrote the history, on histories with
a branch, merges, disables and enables; a client that loses its server mid-read and a new one that reconnects;
a stored commit changed behind the database's back is still refused. With KQTAVIK_PEER_BUILD naming the python
folder of another build of the module, its server serves this build's client and this build's server its
client."""
import json
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import uuid

import pytest

import kqtavik as k
from history_support import InetServed as Served
from history_support import commit_of, commit_set, fingerprint, history_step, key, registry

# More than the facade reads alone before it reads ahead.
LINE = 160


def build_history(path):
    """A line with a branch merged into it, disables and enables (of a commit, of a disable, of the merge), and
    documents set again; answers the commits worth reading at."""
    db = k.CommitDatabase.create(path)
    db.extend_definitions(registry())
    (att,) = db.definitions().attachments()
    marks = {}
    head = None
    for i in range(LINE):
        head = history_step(db, att, i, head, marks, set_again=True)
    marks["head"] = head
    assert str(db.last_commit_id()) == str(head)
    expected = {name: fingerprint(db, commit) for name, commit in marks.items()}
    db.close()
    return {name: str(commit) for name, commit in marks.items()}, expected


@pytest.fixture(scope="module")
def history():
    with tempfile.TemporaryDirectory(dir="/tmp") as top:
        path = os.path.join(top, "h.kqc")
        marks, expected = build_history(path)
        yield path, marks, expected


COMMIT_IDS_CALL = uuid.UUID("1eae023a-2386-4ab7-be24-fa9afac3f3a1").bytes
COMMIT_DATAS_CALL = uuid.UUID("51a9841a-ea15-4c9a-921f-e20b8cc037f0").bytes


class Relay:
    """A peer between a client and a server that passes every frame on, except the calls named: it renames
    them to a packet the server does not know (as a server of a build without them answers), or closes both
    connections when one comes."""

    def __init__(self, served, calls, close=False):
        self.served, self.calls, self.close_at_call, self.met = served, calls, close, 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = str(self.listener.getsockname()[1])
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                down, _ = self.listener.accept()
            except OSError:
                return
            up = socket.create_connection((self.served.host, int(self.served.port)))
            threading.Thread(target=self._pump, args=(down, up, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(up, down, False), daemon=True).start()

    @staticmethod
    def _exactly(sock, size):
        data = b""
        while len(data) < size:
            more = sock.recv(min(size - len(data), 1 << 20))
            if not more:
                return None
            data += more
        return data

    def _pump(self, source, target, calls):
        try:
            while True:
                header = self._exactly(source, 8)
                body = header and self._exactly(source, struct.unpack(">Q", header)[0])
                if body is None:
                    break
                if calls and any(call in body for call in self.calls):
                    self.met += 1
                    if self.close_at_call:
                        break
                    for call in self.calls:
                        body = body.replace(call, uuid.uuid4().bytes)
                target.sendall(header + body)
        except OSError:
            pass
        for sock in (source, target):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def client(self):
        return k.CommitDatabase(k.CommitDatabaseRemote.connect("127.0.0.1", self.port).commit_databasing())

    def close(self):
        self.listener.close()


class TestAPeerWithoutTheBatchCalls:
    @pytest.mark.parametrize("calls", [[COMMIT_IDS_CALL], [COMMIT_DATAS_CALL], [COMMIT_IDS_CALL, COMMIT_DATAS_CALL]],
                             ids=["ids", "datas", "both"])
    def test_it_is_asked_one_commit_at_a_time(self, history, calls):
        path, marks, expected = history
        served = Served(path)
        relay = Relay(served, calls)
        try:
            db = relay.client()
            for name in ["fork", "head", "merge", "branch"]:
                assert fingerprint(db, k.ValueCommitId(marks[name])) == expected[name], name
            db.close()
            assert relay.met == 1
        finally:
            relay.close()
            served.close()

    def test_a_peer_that_closes_at_the_batch_fails_the_read(self, history):
        path, marks, expected = history
        served = Served(path)
        relay = Relay(served, [COMMIT_DATAS_CALL], close=True)
        try:
            db = relay.client()
            with pytest.raises(k.TavikError):
                db.state(k.ValueCommitId(marks["head"]))
            db.close()
            again = served.client()
            assert fingerprint(again, commit_of(again, marks["head"])) == expected["head"]
            again.close()
        finally:
            relay.close()
            served.close()


class TestReadAhead:
    @pytest.mark.parametrize("order", ["head first", "oldest first", "shuffled"])
    def test_a_fresh_local_facade_reads_as_the_writer(self, history, order):
        path, marks, expected = history
        names = list(marks)
        if order == "head first":
            names = ["head"] + [n for n in names if n != "head"]
        elif order == "shuffled":
            random.Random(7).shuffle(names)
        db = k.CommitDatabase.open(path)
        for name in names:
            assert fingerprint(db, commit_of(db, marks[name])) == expected[name], name
        db.close()

    def test_each_state_on_its_own_fresh_facade(self, history):
        path, marks, expected = history
        for name, commit in marks.items():
            db = k.CommitDatabase.open(path, readonly=True)
            assert fingerprint(db, commit_of(db, commit)) == expected[name], name
            db.close()

    def test_a_served_state_reads_as_a_local_one(self, history):
        path, marks, expected = history
        served = Served(path)
        try:
            for name, commit in marks.items():
                db = served.client()
                assert fingerprint(db, commit_of(db, commit)) == expected[name], name
                db.close()
            db = served.client()
            names = list(marks)
            random.Random(11).shuffle(names)
            for name in names:
                assert fingerprint(db, commit_of(db, marks[name])) == expected[name], name
            db.close()
        finally:
            served.close()

    def test_clients_at_once_read_the_same(self, history):
        path, marks, expected = history
        served = Served(path)
        answers, errors = [], []

        def read():
            try:
                db = served.client()
                answers.append(fingerprint(db, commit_of(db, marks["head"])))
                db.close()
            except Exception as error:  # reported below
                errors.append(error)

        threads = [threading.Thread(target=read) for _ in range(6)]
        try:
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
        finally:
            served.close()
        assert not errors
        assert answers == [expected["head"]] * 6

    def test_a_client_that_loses_its_server_mid_read_and_one_that_reconnects(self, history):
        path, marks, expected = history
        served = Served(path)
        db = served.client()
        # Part of the history read (and read ahead), then the server goes away.
        assert fingerprint(db, commit_of(db, marks["fork"])) == expected["fork"]
        head = commit_of(db, marks["head"])
        served.close()
        with pytest.raises(k.TavikError):
            db.state(head)
        db.close()
        served = Served(path)
        try:
            again = served.client()
            assert fingerprint(again, commit_of(again, marks["head"])) == expected["head"]
            assert fingerprint(again, commit_of(again, marks["fork"])) == expected["fork"]
            again.close()
        finally:
            served.close()

    def test_a_commit_changed_in_storage_is_refused_when_read_ahead(self, history, tmp_path):
        path, marks, _ = history
        copy = str(tmp_path / "changed.kqc")
        with open(path, "rb") as source, open(copy, "wb") as target:
            target.write(source.read())
        changed = marks["fork"]
        subprocess.run(["sqlite3", copy, "UPDATE kq_commit SET label = 'other' WHERE commit_id = '%s'" % changed],
                       check=True)
        db = k.CommitDatabase.open(copy)
        with pytest.raises(k.TavikError, match="Corrupted Commit data, expect " + changed):
            db.state(commit_of(db, marks["head"]))
        db.close()

    @pytest.mark.parametrize("through", ["local", "served"])
    def test_a_reader_that_follows_another_writer(self, history, tmp_path, through):
        """A reader that has the history reads the commits another writer adds, a few (read alone) and many
        (read ahead, only those it lacks), at each new head as the writer does."""
        path, marks, _ = history
        copy = str(tmp_path / "followed.kqc")
        with open(path, "rb") as source, open(copy, "wb") as target:
            target.write(source.read())
        served = Served(copy) if through == "served" else None
        try:
            reader = served.client() if served else k.CommitDatabase.open(copy)
            writer = k.CommitDatabase.open(copy)
            (att,) = writer.definitions().attachments()
            head = commit_of(writer, marks["head"])
            fingerprint(reader, commit_of(reader, marks["head"]))
            for count in (3, 40, 1, 200):
                for i in range(count):
                    head = commit_set(writer, head, "more", att, [(i % 11, count * 1000 + i)])
                if count == 40:
                    head = writer.disable_commit("undo", head, commit_of(writer, marks["merge"]))
                assert fingerprint(reader, commit_of(reader, str(head))) == fingerprint(writer, head), count
            writer.close()
            reader.close()
        finally:
            if served:
                served.close()

    def test_a_history_whose_definitions_grew_midway(self, tmp_path):
        """Commits made after the stored definitions were extended read ahead with the definitions they need."""
        path = str(tmp_path / "grown.kqc")
        db = k.CommitDatabase.create(path)
        db.extend_definitions(registry())
        (shop,) = db.definitions().attachments()
        head = None
        for i in range(40):
            head = commit_set(db, head, "c%d" % i, shop, [(i % 7, i)])
        b = k.KQMBuilder()
        b.append("notes.kqm", "namespace Notes {5a1c9e2b-7d3f-4b6a-9c8e-1f2a3b4c5d6e} "
                              "{ concept Note; attachment<Note, string> notes; };")
        db.extend_definitions(b.parse()[2])
        notes = next(a for a in db.definitions().attachments() if str(a.runtime_id()) != str(shop.runtime_id()))
        for i in range(40):
            ms = k.CommitMutableState(db.state(head))
            ms.attachment_mutating().set(notes, key(notes, i % 5), "n%d" % i)
            head = db.commit_mutations("n%d" % i, ms)

        def documents(facade):
            state = facade.state(commit_of(facade, str(head))).attachment_getting()
            return sorted((str(a.runtime_id()), str(x), state.get(a, x).representation())
                          for a in facade.definitions().attachments() for x in state.keys(a))

        expected = documents(db)
        assert len(expected) == 12
        db.close()
        fresh = k.CommitDatabase.open(path)
        assert documents(fresh) == expected
        fresh.close()
        served = Served(path)
        try:
            client = served.client()
            assert documents(client) == expected
            client.close()
        finally:
            served.close()

    @pytest.mark.parametrize("through", ["local", "served"])
    def test_states_read_oldest_first_a_few_commits_apart(self, history, through):
        """Each walk meets a few more commits than it reads alone and leaves most of what it read ahead
        unreached; the facade then reads those walks alone, and the next jump to the head, ancestry asked over
        the whole history and a reader that follows by many commits still read as the writer."""
        path, marks, expected = history
        writer = k.CommitDatabase.open(path, readonly=True)
        line, commit = [], commit_of(writer, marks["head"])
        while str(commit) != "0" * 40:
            line.append(commit)
            commit = writer.commit_header(commit).parent_commit_id()
        line.reverse()
        wanted = {str(c): fingerprint(writer, c) for c in line[::20]}
        writer.close()
        served = Served(path) if through == "served" else None
        try:
            db = served.client() if served else k.CommitDatabase.open(path, readonly=True)
            for text, answer in wanted.items():
                assert fingerprint(db, commit_of(db, text)) == answer, text
            assert fingerprint(db, commit_of(db, marks["head"])) == expected["head"]
            db.close()
            db = served.client() if served else k.CommitDatabase.open(path, readonly=True)
            assert db.is_ancestor(commit_of(db, marks["fork"]), commit_of(db, marks["head"]))
            assert fingerprint(db, commit_of(db, marks["merge"])) == expected["merge"]
            db.close()
        finally:
            if served:
                served.close()

    def test_a_served_history_of_large_commits(self, tmp_path):
        """Commits of hundreds of kilobytes each are read ahead in batches sized by their bytes."""
        path = str(tmp_path / "large.kqc")
        db = k.CommitDatabase.create(path)
        db.extend_definitions(registry())
        (att,) = db.definitions().attachments()
        head = None
        for i in range(120):
            head = commit_set(db, head, "c%d" % i, att, [(i % 9, i), (100 + i % 3, i)])
            ms = k.CommitMutableState(db.state(head))
            ms.attachment_mutating().set(att, key(att, 200 + i), {"name": ("%06d" % i) * 50000, "price": i})
            head = db.commit_mutations("large %d" % i, ms)
        expected = fingerprint(db, head)
        db.close()
        served = Served(path)
        try:
            client = served.client()
            assert fingerprint(client, commit_of(client, str(head))) == expected
            client.close()
        finally:
            served.close()

    def test_a_short_history_is_read_commit_by_commit(self, tmp_path):
        path = str(tmp_path / "short.kqc")
        db = k.CommitDatabase.create(path)
        db.extend_definitions(registry())
        (att,) = db.definitions().attachments()
        head = None
        for i in range(5):
            head = commit_set(db, head, "c%d" % i, att, [(i, i)])
        expected = fingerprint(db, head)
        db.close()
        fresh = k.CommitDatabase.open(path)
        assert fingerprint(fresh, commit_of(fresh, str(head))) == expected
        fresh.close()


PEER = os.environ.get("KQTAVIK_PEER_BUILD")

PEER_SERVER = textwrap.dedent("""
    import sys, kqtavik as k
    log, stop = k.LoggerReport(k.Logging.LEVEL_WARNING), k.Cancelation()
    server = k.CommitDatabaseServer(sys.argv[1], k.Socket.create_passive_inet("127.0.0.1", "0"), log.logging(), stop)
    server.start()
    print(log.messages()[0].removeprefix("CRI:Waiting at "), flush=True)
    import threading
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    while not done.is_set():
        server.step(1)
    stop.cancel()
    server.finish()
""")

PEER_CLIENT = textwrap.dedent("""
    import json, sys, kqtavik as k
    host, port = sys.argv[1].split(":")
    db = k.CommitDatabase(k.CommitDatabaseRemote.connect(host, port).commit_databasing())
    (att,) = db.definitions().attachments()
    out = {}
    for name, text in json.loads(sys.argv[2]).items():
        commit = next(c for c in db.commit_ids() if str(c) == text)
        state = db.state(commit).attachment_getting()
        out[name] = {"documents": sorted([str(x), state.get(att, x).representation()] for x in state.keys(att)),
                     "enabled": sorted([str(c), e] for c, e in db.enabled_by_commit_id(commit).items())}
    db.close()
    print(json.dumps(out))
""")


def as_json(expected):
    return json.loads(json.dumps(expected))


@pytest.mark.skipif(not PEER, reason="KQTAVIK_PEER_BUILD names no other build")
class TestAnotherBuild:
    def peer_env(self):
        return dict(os.environ, PYTHONPATH=PEER)

    def test_its_server_serves_this_client(self, history):
        path, marks, expected = history
        peer = subprocess.Popen([sys.executable, "-c", PEER_SERVER, path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True, env=self.peer_env())
        try:
            host, port = peer.stdout.readline().strip().split(":")
            for name, commit in marks.items():
                db = k.CommitDatabase(k.CommitDatabaseRemote.connect(host, port).commit_databasing())
                assert fingerprint(db, commit_of(db, commit)) == expected[name], name
                db.close()
        finally:
            peer.stdin.close()
            peer.wait(30)

    def test_this_server_serves_its_client(self, history):
        path, marks, expected = history
        served = Served(path)
        try:
            result = subprocess.run([sys.executable, "-c", PEER_CLIENT, "%s:%s" % (served.host, served.port),
                                     json.dumps(marks)], capture_output=True, text=True, timeout=120,
                                    env=self.peer_env())
        finally:
            served.close()
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout) == as_json(expected)
