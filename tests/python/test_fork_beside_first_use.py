"""Forks beside a thread's first use of something that it builds or takes under a lock: a state's first keys
index and its first list of actions (built with the interpreter lock released), a storage call, a served file's
descriptor, the module's own table of backends. A child forked meanwhile reads the same thing (or makes its
own) and must answer what the parent answers, never wait for the thread it does not have. Every round uses
things that nobody used before; every wait for a child is bounded, so that a child that hangs fails the test."""
import os
import random
import tempfile
import threading
import time
import uuid

import pytest

import kqtavik as k
from kqtavik import Type
from test_process_forks import in_child

ROUNDS = 12
LINE = 600


@pytest.fixture(scope="module")
def line():
    """A line of LINE commits, one key each, through a store on an in-memory database."""
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId("3e8f1a2b-4c5d-4e6f-8a9b-0c1d2e3f4a5b"), "FirstUse")
    item = d.create_concept(ns, "Item")
    s = k.TypeStructureDescriptor("Row")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    att = d.create_attachment(ns, "row", item, d.create_structure(ns, s))
    keys = [att.create_key(k.ValueUUId(str(uuid.UUID(int=i + 1, version=4)))) for i in range(LINE)]
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    store = k.CommitStore()
    store.use(db)
    commits = []
    for i, key in enumerate(keys):
        store.dispatch_set("s%d" % i, att, key, {"name": "n%d" % i, "count": i})
        commits.append(store.state().commit_id())
    return d.const(), db, att, keys, commits


def document(optional):
    if optional.is_nil():
        return None
    value = optional.unwrap()
    return [str(value.at("name")), int(value.at("count"))]


def reads_of(state, att, keys, few):
    getting = state.attachment_getting()
    return [document(getting.get(att, key)) for key in keys[:few]] + [len(list(getting.keys(att)))]


def round_key_index(line, r, folder):
    """A thread dispatches a diff at an unread state of the line: the store reads that state (its first keys
    index) with the interpreter lock released; the child reads the same state."""
    _, db, att, keys, commits = line
    store = k.CommitStore()
    store.use(db)
    store.use_commit(commits[-2 - r])
    held = store.state()
    return (lambda: store.dispatch_diff("df", att, keys[r], {"name": "x", "count": -1}),
            lambda: reads_of(held, att, keys, 3))


def round_action_list(line, r, folder):
    """A thread reads the keys of an unread state (its first list of actions); the child reads them too."""
    _, db, att, keys, commits = line
    held = db.state(commits[-2 - ROUNDS - r])
    return (lambda: held.attachment_getting().keys(att), lambda: reads_of(held, att, keys, 2))


def round_undo(line, r, folder):
    """A thread undoes at an unread state of the line (the store reads it without the interpreter lock)."""
    _, db, att, keys, commits = line
    store = k.CommitStore()
    store.use(db)
    store.use_commit(commits[-2 - 2 * ROUNDS - r])
    held = store.state()
    return store.undo, lambda: reads_of(held, att, keys, 3)


def file_database(definitions, path):
    database = k.CommitDatabase.create(path)
    database.extend_definitions(definitions)
    return database


def round_storage_call(line, r, folder):
    """A thread makes a database file and commits to it (the first calls on its connection); the child opens
    a file of its own and commits."""
    definitions, _, att, keys, _ = line
    path = os.path.join(folder, "call%d.kqc" % r)

    def parent():
        database = file_database(definitions, path)
        ms = k.CommitMutableState(database.initial_state())
        ms.attachment_mutating().set(att, keys[r], {"name": "p", "count": r})
        database.commit_mutations("parent", ms)
        database.close()

    def child():
        database = file_database(definitions, os.path.join(folder, "child%d-%d.kqc" % (r, os.getpid())))
        ms = k.CommitMutableState(database.initial_state())
        ms.attachment_mutating().set(att, keys[r], {"name": "c", "count": r})
        database.commit_mutations("child", ms)
        answer = len(database.commit_ids())
        database.close()
        return answer

    return parent, child


def round_served_file(line, r, folder):
    """A thread serves a file that nobody served before (the table of served files' descriptors) and stops;
    the child serves a file of its own and reads it."""
    definitions, _, _, _, _ = line

    def serve(name):
        path = os.path.join(folder, name)
        file_database(definitions, path).close()
        listener = k.Socket.create_passive_local(os.path.join(folder, name + ".s"))
        logger = k.LoggerReport(k.Logging.LEVEL_CRITICAL)
        server = k.CommitDatabaseServer(path, listener, logger.logging(), k.Cancelation())
        server.start()
        server.finish()
        database = k.CommitDatabase.open(path)
        answer = len(database.commit_ids())
        database.close()
        return answer

    return lambda: serve("served%d.kqc" % r), lambda: serve("own%d-%d.kqc" % (r, os.getpid()))


def round_module_locks(line, r, folder):
    """A thread calls new backends again and again (the module's table of their mutexes); the child makes
    and calls one of its own."""
    definitions, _, _, _, _ = line

    def parent():
        for _ in range(20):
            database = k.CommitDatabase.create_in_memory()
            database.extend_definitions(definitions)
            database.commit_ids()

    def child():
        database = k.CommitDatabase.create_in_memory()
        database.extend_definitions(definitions)
        return len(database.commit_ids())

    return parent, child


ROUNDS_OF = {
    "first keys index": round_key_index,
    "first list of actions": round_action_list,
    "undo at an unread state": round_undo,
    "storage call": round_storage_call,
    "served file": round_served_file,
    "module's backends": round_module_locks,
}


@pytest.mark.parametrize("kind", list(ROUNDS_OF))
def test_a_child_forked_beside_a_first_use_answers_as_its_parent(line, kind):
    rng = random.Random(kind)
    took = 0.002
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        for r in range(ROUNDS):
            work, read = ROUNDS_OF[kind](line, r, folder)
            go = threading.Event()
            failure = []

            def run():
                go.wait()
                start = time.monotonic()
                try:
                    work()
                except BaseException as error:  # judged below
                    failure.append(error)
                took_now.append(time.monotonic() - start)

            took_now = []
            thread = threading.Thread(target=run)
            thread.start()
            go.set()
            time.sleep(rng.random() * took)
            answer = in_child(read)
            thread.join(60)
            assert not thread.is_alive()
            assert not failure, failure
            took = max(took_now[0], 0.0005)
            assert answer == {"value": read()}, (kind, r)
