"""What the history tests and benchmarks share: the shop schema, commits of its articles, what a state reads as,
the steps of a history with a branch, merges, disables and enables, and a commit database served by a thread of
this process, on 127.0.0.1 or on a Unix socket. The benchmarks under bench/ import it by putting this folder on
sys.path."""
import os
import threading
import uuid

import kqtavik as k

SHOP = """
namespace Shop {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63} {
  concept Product;
  struct Article { string name; int32 price; };
  attachment<Product, Article> catalogue;
};"""


def registry():
    b = k.KQMBuilder()
    b.append("shop.kqm", SHOP)
    report, _, reg = b.parse()
    assert not report.has_error(), report.errors()
    return reg


def key(att, n):
    return att.create_key(k.ValueUUId(str(uuid.UUID(int=n + 1, version=4))))


def commit_set(db, parent, label, att, changes):
    ms = k.CommitMutableState(db.state(parent) if parent is not None else db.initial_state())
    for n, price in changes:
        ms.attachment_mutating().set(att, key(att, n), {"name": "a%d" % n, "price": price})
    return db.commit_mutations(label, ms)


def fingerprint(db, commit_id):
    """Every document of the state at commit_id and which commits count there."""
    (att,) = db.definitions().attachments()
    state = db.state(commit_id).attachment_getting()
    documents = sorted((str(x), state.get(att, x).representation()) for x in state.keys(att))
    enabled = sorted((str(c), e) for c, e in db.enabled_by_commit_id(commit_id).items())
    return {"documents": documents, "enabled": enabled}


def commit_of(db, text):
    return next(c for c in db.commit_ids() if str(c) == text)


def history_step(db, att, i, head, marks, set_again=False):
    """Commit i of the line after head, and at its marked places the fork, a disable and its disable, a branch
    of 30 commits merged in, with set_again the same documents set again, and the merge disabled and enabled;
    answers the new head and keeps each marked commit in marks by its name."""
    head = commit_set(db, head, "c%d" % i, att, [(i % 37, i), ((i * 7) % 53, -i)])
    if i == 40:
        marks["fork"] = head
    if i == 60:
        head = db.disable_commit("undo", head, commit_of(db, str(marks["fork"])))
        marks["disabled"] = head
    if i == 70:
        head = db.disable_commit("redo", head, marks["disabled"])
        marks["re-enabled"] = head
    if i == 90:
        branch = marks["fork"]
        for j in range(30):
            branch = commit_set(db, branch, "b%d" % j, att, [(100 + j % 5, j), (j % 37, 1000 + j)])
        marks["branch"] = branch
        head = db.merge_commit("merge", head, branch)
        marks["merge"] = head
    if i == 100 and set_again:
        head = commit_set(db, head, "again", att, [(3, 77), (100, 78)])
        marks["set again"] = head
    if i == 120:
        head = db.disable_commit("undo merge", head, marks["merge"])
        marks["merge disabled"] = head
    if i == 130:
        head = db.enable_commit("redo merge", head, marks["merge"])
        marks["merge enabled"] = head
    return head


class _Served:
    """A started server whose steps run in a thread of their own until close."""

    def _run(self):
        self.server.start()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._loop)
        self.thread.start()

    def close(self):
        self.stop.set()
        self.cancelation.cancel()
        self.thread.join(10)
        assert not self.thread.is_alive()
        self.server.finish()


class InetServed(_Served):
    """A server on 127.0.0.1 whose steps run in a thread of their own."""

    def __init__(self, path):
        self.log, self.cancelation = k.LoggerReport(k.Logging.LEVEL_WARNING), k.Cancelation()
        self.server = k.CommitDatabaseServer(path, k.Socket.create_passive_inet("127.0.0.1", "0"), self.log.logging(),
                                             self.cancelation)
        self._run()
        self.host, self.port = self.log.messages()[0].removeprefix("CRI:Waiting at ").split(":")

    def _loop(self):
        while not self.stop.is_set():
            self.server.step(1)

    def client(self):
        return k.CommitDatabase(k.CommitDatabaseRemote.connect(self.host, self.port).commit_databasing())


class LocalServed(_Served):
    """A server on a local socket in folder whose steps run in a thread of their own."""

    def __init__(self, path, folder):
        self.cancelation = k.Cancelation()
        self.socket = os.path.join(folder, "s")
        self.server = k.CommitDatabaseServer(path, k.Socket.create_passive_local(self.socket),
                                             k.LoggerNull().logging(), self.cancelation)
        self._run()

    def _loop(self):
        # steps that do not wait, so that closing takes no second's wait of a step
        while not self.stop.is_set():
            if not self.server.step(0):
                self.stop.wait(0.005)

    def close(self):
        super().close()
        if os.path.exists(self.socket):
            os.remove(self.socket)
