"""What a commit state reads at each commit of one history: documents set whole and updated across commits,
commits disabled and enabled again (undo and redo), a merged line and a disabled merge, and keys set only by
disabled commits. The table holds the answers of get, has, keys and trace at every state, and a second facade
opened afresh on the same file must give the same answers (its states are built from the file, not from
states it made before)."""
import os
import signal
import subprocess
import threading
import time
import uuid

import pytest

import kqtavik as k
from kqtavik import CommitDatabase, CommitMutableState, Type

NAMES = ["k1", "k2", "k3", "k4", "k5", "k6", "k7"]


@pytest.fixture
def model():
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId("7d4a2c1e-3b5f-4e6a-9c8d-0f1e2d3c4b5a"), "Reads")
    item = d.create_concept(m, "Item")
    s = k.TypeStructureDescriptor("Row")
    s.add_field("name", Type.STRING)
    s.add_field("count", Type.INT32)
    att = d.create_attachment(m, "row", item, d.create_structure(m, s))
    keys = {name: att.create_key(k.ValueUUId(str(uuid.UUID(int=i + 1, version=4))))
            for i, name in enumerate(NAMES)}
    return d.const(), att, keys


COUNT = k.Path.from_field("count").const()


def mutations(db, att, keys, parent, label, changes):
    """A Mutations commit on parent of changes: ("set", name, text, count) or ("update", name, count)."""
    ms = CommitMutableState(db.state(parent) if parent is not None else db.initial_state())
    am = ms.attachment_mutating()
    for change in changes:
        if change[0] == "set":
            am.set(att, keys[change[1]], {"name": change[2], "count": change[3]})
        else:
            am.update(att, keys[change[1]], COUNT, change[2])
    return db.commit_mutations(label, ms)


def history(db, att, keys):
    """The commits of the table, by name."""
    c = {}
    c["c1"] = mutations(db, att, keys, None, "c1", [
        ("set", "k1", "a", 1), ("set", "k2", "b", 2), ("update", "k3", 5),
        ("update", "k7", 70), ("set", "k7", "g", 7)])
    c["c2"] = mutations(db, att, keys, c["c1"], "c2", [("update", "k1", 10), ("set", "k4", "d", 4)])
    c["c3"] = mutations(db, att, keys, c["c2"], "c3", [("set", "k5", "e", 5), ("update", "k2", 3)])
    c["d1"] = db.disable_commit("d1", c["c3"], c["c3"])
    c["c4"] = mutations(db, att, keys, c["d1"], "c4", [("update", "k1", 11), ("update", "k5", 50)])
    c["d2"] = db.disable_commit("d2", c["c4"], c["c2"])
    c["e1"] = db.enable_commit("e1", c["d2"], c["c2"])
    c["x1"] = db.disable_commit("x1", c["e1"], c["d1"])
    c["s1"] = mutations(db, att, keys, c["c1"], "s1", [("set", "k6", "f", 6), ("update", "k2", 7)])
    c["s2"] = mutations(db, att, keys, c["s1"], "s2", [("set", "k2", "b2", 20), ("update", "k1", 99)])
    c["m1"] = db.merge_commit("m1", c["x1"], c["s2"])
    c["d3"] = db.disable_commit("d3", c["m1"], c["m1"])
    c["c5"] = mutations(db, att, keys, c["d3"], "c5", [("update", "k6", 60), ("set", "k3", "c", 30)])
    c["x2"] = db.disable_commit("x2", c["c5"], c["d3"])
    c["d4"] = db.disable_commit("d4", c["x2"], c["c1"])
    return c


# Per state: the document of every key (name, count) or None, and the labels of the traced programs of
# every key (with "-" for a disabled program). has and keys follow from the documents.
TABLE = {
    "c1": ({"k1": ("a", 1), "k2": ("b", 2), "k7": ("g", 7)},
           {"k1": ["c1"], "k2": ["c1"], "k7": ["c1"]}),
    "c2": ({"k1": ("a", 10), "k2": ("b", 2), "k4": ("d", 4), "k7": ("g", 7)},
           {"k1": ["c1", "c2"], "k2": ["c1"], "k4": ["c2"], "k7": ["c1"]}),
    "c3": ({"k1": ("a", 10), "k2": ("b", 3), "k4": ("d", 4), "k5": ("e", 5), "k7": ("g", 7)},
           {"k1": ["c1", "c2"], "k2": ["c1", "c3"], "k4": ["c2"], "k5": ["c3"], "k7": ["c1"]}),
    "d1": ({"k1": ("a", 10), "k2": ("b", 2), "k4": ("d", 4), "k7": ("g", 7)},
           {"k1": ["c1", "c2"], "k2": ["c1", "-c3"], "k4": ["c2"], "k7": ["c1"]}),
    "c4": ({"k1": ("a", 11), "k2": ("b", 2), "k4": ("d", 4), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4"], "k2": ["c1", "-c3"], "k4": ["c2"], "k7": ["c1"]}),
    "d2": ({"k1": ("a", 11), "k2": ("b", 2), "k7": ("g", 7)},
           {"k1": ["c1", "-c2", "c4"], "k2": ["c1", "-c3"], "k7": ["c1"]}),
    "e1": ({"k1": ("a", 11), "k2": ("b", 2), "k4": ("d", 4), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4"], "k2": ["c1", "-c3"], "k4": ["c2"], "k7": ["c1"]}),
    "x1": ({"k1": ("a", 11), "k2": ("b", 3), "k4": ("d", 4), "k5": ("e", 50), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4"], "k2": ["c1", "c3"], "k4": ["c2"], "k5": ["c3", "c4"], "k7": ["c1"]}),
    "s1": ({"k1": ("a", 1), "k2": ("b", 7), "k6": ("f", 6), "k7": ("g", 7)},
           {"k1": ["c1"], "k2": ["c1", "s1"], "k6": ["s1"], "k7": ["c1"]}),
    "s2": ({"k1": ("a", 99), "k2": ("b2", 20), "k6": ("f", 6), "k7": ("g", 7)},
           {"k1": ["c1", "s2"], "k2": ["s2"], "k6": ["s1"], "k7": ["c1"]}),
    "m1": ({"k1": ("a", 99), "k2": ("b2", 20), "k4": ("d", 4), "k5": ("e", 50), "k6": ("f", 6),
            "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4", "s2"], "k2": ["s2"], "k4": ["c2"], "k5": ["c3", "c4"], "k6": ["s1"],
            "k7": ["c1"]}),
    "d3": ({"k1": ("a", 11), "k2": ("b", 3), "k4": ("d", 4), "k5": ("e", 50), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4", "-s2"], "k2": ["c1", "c3", "-s1", "-s2"], "k4": ["c2"],
            "k5": ["c3", "c4"], "k7": ["c1"]}),
    "c5": ({"k1": ("a", 11), "k2": ("b", 3), "k3": ("c", 30), "k4": ("d", 4), "k5": ("e", 50), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4", "-s2"], "k2": ["c1", "c3", "-s1", "-s2"], "k3": ["c5"], "k4": ["c2"],
            "k5": ["c3", "c4"], "k7": ["c1"]}),
    "x2": ({"k1": ("a", 99), "k2": ("b2", 20), "k3": ("c", 30), "k4": ("d", 4), "k5": ("e", 50),
            "k6": ("f", 60), "k7": ("g", 7)},
           {"k1": ["c1", "c2", "c4", "s2"], "k2": ["s2"], "k3": ["c5"], "k4": ["c2"], "k5": ["c3", "c4"],
            "k6": ["s1", "c5"], "k7": ["c1"]}),
    # Disabling the first commit: keys set only by it are gone, k2 starts at the merged line's set.
    "d4": ({"k2": ("b2", 20), "k3": ("c", 30), "k4": ("d", 4), "k5": ("e", 50), "k6": ("f", 60)},
           {"k2": ["s2"], "k3": ["c5"], "k4": ["c2"], "k5": ["c3", "c4"], "k6": ["s1", "c5"]}),
}


def document(optional):
    if optional.is_nil():
        return None
    value = optional.unwrap()
    return (value.at("name"), value.at("count"))


def labels(trace):
    return [("" if p.trace().enabled() else "-") + p.header().label() for p in trace.programs()]


def answers(state, att, keys):
    getting = state.attachment_getting()
    tracing = state.commit_state_tracing()
    got, traced, had = {}, {}, {}
    for name in NAMES:
        doc = document(getting.get(att, keys[name]))
        trace = tracing.trace(att, keys[name])
        assert document(trace.value()) == doc
        had[name] = getting.has(att, keys[name])
        if doc is not None:
            got[name] = doc
        if trace.programs():
            traced[name] = labels(trace)
    listed = {str(key.instance_id()) for key in getting.keys(att)}
    return got, traced, had, listed


def check_table(db, att, keys, commits):
    for name, (docs, traces) in TABLE.items():
        state = db.state(commits[name])
        got, traced, had, listed = answers(state, att, keys)
        assert (name, got) == (name, docs)
        assert (name, traced) == (name, traces)
        assert had == {n: n in docs for n in NAMES}, name
        assert listed == {str(keys[n].instance_id()) for n in docs}, name
        # Every get of answers() was a first read; a second round is served from the cache.
        assert (state.cache_requests(), state.cache_hits()) == (len(NAMES), 0), name
        state.cache_preload()
        assert (state.cache_requests(), state.cache_hits()) == (len(NAMES) + len(docs), len(docs)), name
        listing = state.attachment_getting().enumerate(att, encoded=False)
        assert sorted(str(key.instance_id()) for key, _ in listing) == sorted(
            str(keys[n].instance_id()) for n in docs), name


def test_reads_at_every_commit(model):
    definitions, att, keys = model
    db = CommitDatabase.create_in_memory()
    db.extend_definitions(definitions)
    commits = history(db, att, keys)
    check_table(db, att, keys, commits)
    # The same states asked again, in the opposite order, from the facade's caches.
    for name in reversed(list(TABLE)):
        got, traced, _, _ = answers(db.state(commits[name]), att, keys)
        assert (got, traced) == TABLE[name]


def test_reads_from_a_second_facade_and_a_store(model, tmp_path):
    definitions, att, keys = model
    path = str(tmp_path / "reads.kqc")
    db = CommitDatabase.create(path)
    db.extend_definitions(definitions)
    commits = history(db, att, keys)
    other = CommitDatabase.open(path)
    check_table(other, att, keys, commits)
    # A store that uses the file moves through the same commits and reads what the table says.
    store = k.CommitStore()
    store.use(CommitDatabase.open(path))
    for name in ("c2", "d2", "m1", "d3", "x2", "d4", "s2"):
        store.use_commit(commits[name])
        got, traced, _, _ = answers(store.state(), att, keys)
        assert (name, got, traced) == (name,) + TABLE[name]


def test_first_reads_at_the_head_of_one_commit_per_document(model):
    """Every document of a history of one commit each reads as the same documents committed at once."""
    definitions, att, _ = model
    n = 3000
    keys = [att.create_key(k.ValueUUId(str(uuid.UUID(int=1000 + i, version=4)))) for i in range(n)]
    each = CommitDatabase.create_in_memory()
    each.extend_definitions(definitions)
    once = CommitDatabase.create_in_memory()
    once.extend_definitions(definitions)
    ms_once = CommitMutableState(once.initial_state())
    last = None
    for i, key in enumerate(keys):
        ms = CommitMutableState(each.state(last) if last is not None else each.initial_state())
        ms.attachment_mutating().set(att, key, {"name": "n%d" % i, "count": i})
        ms_once.attachment_mutating().set(att, key, {"name": "n%d" % i, "count": i})
        last = each.commit_mutations("c%d" % i, ms)
    head = once.commit_mutations("all", ms_once)
    for db, commit in ((each, last), (once, head)):
        # A facade of its own over the same backend: its state is built from the stored commits.
        state = CommitDatabase(db.commit_databasing()).state(commit)
        getting = state.attachment_getting()
        listed = getting.keys(att)
        assert len(listed) == n
        got = {str(key.instance_id()): document(getting.get(att, key)) for key in listed}
        assert got == {str(key.instance_id()): ("n%d" % i, i) for i, key in enumerate(keys)}
        assert (state.cache_requests(), state.cache_hits()) == (n, 0)
        state.cache_preload()
        assert (state.cache_requests(), state.cache_hits()) == (2 * n, n)


def test_states_reached_by_a_jump_read_as_the_table(model, tmp_path):
    """The states of the table, the head of a long line grown on it (a merge, a disable and an enable on the
    way) and commits of that line, each reached by a jump after the head read every document, read what the
    table and the line's own documents say, in one facade and in a fresh one."""
    definitions, att, keys = model
    path = str(tmp_path / "jumps.kqc")
    db = CommitDatabase.create(path)
    db.extend_definitions(definitions)
    commits = history(db, att, keys)
    table_docs = TABLE["d4"][0]
    line_keys = [att.create_key(k.ValueUUId(str(uuid.UUID(int=5000 + i, version=4)))) for i in range(1200)]
    expected, snapshots, line = {}, {}, []
    tip = commits["d4"]
    for i, key in enumerate(line_keys):
        ms = CommitMutableState(db.state(tip))
        ms.attachment_mutating().set(att, key, {"name": "n%d" % i, "count": i})
        tip = db.commit_mutations("n%d" % i, ms)
        line.append(tip)
        expected[str(key.instance_id())] = ("n%d" % i, i)
        if i == 400:
            # A side line from an older commit, merged into the line.
            ms = CommitMutableState(db.state(line[100]))
            ms.attachment_mutating().set(att, keys["k1"], {"name": "side", "count": -1})
            tip = db.merge_commit("merge", tip, db.commit_mutations("side", ms))
            expected[str(keys["k1"].instance_id())] = ("side", -1)
        elif i == 700:
            tip = db.disable_commit("undo n50", tip, line[50])
            del expected[str(line_keys[50].instance_id())]
        elif i == 1100:
            tip = db.enable_commit("redo n50", tip, line[50])
            expected[str(line_keys[50].instance_id())] = ("n50", 50)
        if i % 100 == 0 or i in (400, 700, 1100):
            snapshots[tip] = dict(expected)
    head = tip
    snapshots[head] = dict(expected)

    def line_answers(state):
        getting = state.attachment_getting()
        got = {str(key.instance_id()): document(getting.get(att, key))
               for key in line_keys + [keys["k1"]]}
        listed = {str(key.instance_id()) for key in getting.keys(att)}
        return {key: doc for key, doc in got.items() if doc is not None}, listed

    def table_keys_of(docs):
        return {str(keys[name].instance_id()) for name in docs}

    def check(facade):
        # The head reads every document first, so that its line's index holds them all.
        got, listed = line_answers(facade.state(head))
        want = dict(snapshots[head])
        assert got == want
        assert listed == set(want) | table_keys_of(table_docs)
        order = list(TABLE)
        for round_ in range(2):
            for name in order:
                facade.state(head)
                got, traced, had, listed = answers(facade.state(commits[name]), att, keys)
                docs, traces = TABLE[name]
                assert (name, got, traced) == (name, docs, traces)
                assert had == {n: n in docs for n in NAMES}, name
                assert listed == table_keys_of(docs), name
            order.reverse()
        for commit, want in snapshots.items():
            facade.state(commits["c2"])
            got, listed = line_answers(facade.state(commit))
            assert got == want
            assert listed == set(want) | table_keys_of(table_docs)

    check(db)
    check(CommitDatabase.open(path))
    check(CommitDatabase(db.commit_databasing()))


@pytest.mark.parametrize("move", ["older commit", "side line", "other database"])
def test_redos_after_the_store_moved_off_their_undos_read_as_a_fresh_facade(model, move):
    """A store's undo stack outlives a move of its state to another commit (another database starts a new one):
    redos and undos made where their undos are not in the history read as a fresh facade's walks read them, and
    the documents there stay the same."""
    definitions, att, keys = model
    db = CommitDatabase.create_in_memory()
    db.extend_definitions(definitions)
    store = k.CommitStore()
    store.use(db)
    made = []
    for i, name in enumerate(NAMES[:4]):
        store.dispatch_set(name, att, keys[name], {"name": name, "count": i})
        made.append(store.state().commit_id())
    store.undo()
    store.undo()
    if move == "older commit":
        store.use_commit(made[0])
    elif move == "side line":
        store.use_commit(mutations(db, att, keys, made[1], "side", [("set", "k6", "f", 6), ("update", "k2", 9)]))
    else:
        other = CommitDatabase.create_in_memory()
        other.extend_definitions(definitions)
        store.use(other)
        store.dispatch_set("elsewhere", att, keys["k7"], {"name": "g", "count": 7})
        store.use(db)
        store.use_commit(made[0])
    moved = answers(store.state(), att, keys)[:2]
    assert store.can_redo() == (move != "other database")
    for step in (store.redo, store.redo, store.undo, store.redo, store.undo, store.undo):
        step()
        state = store.state()
        got = answers(state, att, keys)
        assert got == answers(CommitDatabase(db.commit_databasing()).state(state.commit_id()), att, keys)
        assert got[:2] == moved


WRITER = """
import sys, uuid
import kqtavik as k
db = k.CommitDatabase.open(sys.argv[1])
(att,) = db.definitions().attachments()
key = att.create_key(k.ValueUUId(sys.argv[3]))
ms = k.CommitMutableState(db.state(k.ValueCommitId.try_parse(sys.argv[2])))
ms.attachment_mutating().update(att, key, k.Path.from_field("count").const(), int(sys.argv[4]))
print(db.commit_mutations("other process", ms))
"""


def test_facades_on_one_file_see_each_others_commits(model, tmp_path):
    """Two facades and another process commit on one file in turn; each facade's states, derived from the
    states it made before, read what a facade opened afresh reads."""
    definitions, att, keys = model
    path = str(tmp_path / "shared.kqc")
    a = CommitDatabase.create(path)
    a.extend_definitions(definitions)
    commits = history(a, att, keys)
    b = CommitDatabase.open(path)
    head = commits["d4"]
    for step in range(6):
        writer = (a, b)[step % 2]
        reader = (b, a)[step % 2]
        # The reader builds its state (and its keys index) at the head before the other commits on it.
        before = answers(reader.state(head), att, keys)
        ms = CommitMutableState(writer.state(head))
        ms.attachment_mutating().update(att, keys["k2"], COUNT, 100 + step)
        head = writer.commit_mutations("step %d" % step, ms)
        if step % 3 == 2:
            out = subprocess.run(["/usr/bin/python3", "-c", WRITER, path, str(head),
                                  str(keys["k4"].instance_id()), str(500 + step)],
                                 check=True, capture_output=True, text=True, env=dict(os.environ)).stdout.strip()
            head = k.ValueCommitId.try_parse(out)
        fresh = answers(CommitDatabase.open(path).state(head), att, keys)
        assert answers(reader.state(head), att, keys) == fresh
        assert answers(writer.state(head), att, keys) == fresh
        assert fresh[0]["k2"] == ("b2", 100 + step) and fresh != before
        if step % 3 == 2:
            assert fresh[0]["k4"] == ("d", 500 + step)
    # Undo and redo through a store on the first facade, read from the second.
    store = k.CommitStore()
    store.use(a)
    store.dispatch_update("u", att, keys["k2"], COUNT, 7)
    assert answers(store.state(), att, keys)[0]["k2"] == ("b2", 7)
    store.undo()
    assert answers(b.state(store.state().commit_id()), att, keys) == answers(store.state(), att, keys)
    assert answers(store.state(), att, keys)[0]["k2"] == ("b2", 105)
    store.redo()
    assert answers(store.state(), att, keys)[0]["k2"] == ("b2", 7)
    assert answers(b.state(store.state().commit_id()), att, keys) == answers(store.state(), att, keys)


def test_a_child_forked_while_another_thread_grows_the_line_reads_its_states(model):
    """A child forked while another thread makes states of the line (and grows its keys index) reads the
    states it holds: the lock that thread held is not the child's."""
    definitions, att, _ = model
    db = CommitDatabase.create_in_memory()
    db.extend_definitions(definitions)
    keys = [att.create_key(k.ValueUUId(str(uuid.UUID(int=5000 + i, version=4)))) for i in range(3000)]
    ms = CommitMutableState(db.initial_state())
    ms.attachment_mutating().set(att, keys[0], {"name": "a", "count": 1})
    held = db.state(db.commit_mutations("first", ms))
    assert document(held.attachment_getting().get(att, keys[0])) == ("a", 1)
    heads = [held]
    stop = threading.Event()

    def grow():
        i = 0
        while not stop.is_set():
            m = CommitMutableState(heads[-1])
            am = m.attachment_mutating()
            for key in keys:
                am.set(att, key, {"name": "w", "count": i})
            heads.append(db.state(db.commit_mutations("w%d" % i, m)))
            i += 1

    writer = threading.Thread(target=grow)
    writer.start()
    hung = 0
    try:
        for _ in range(60):
            pid = os.fork()
            if pid == 0:
                ok = document(held.attachment_getting().get(att, keys[0])) == ("a", 1)
                heads[-1].attachment_getting().has(att, keys[1])
                os._exit(0 if ok else 1)
            deadline = time.monotonic() + 5
            while True:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    assert os.waitstatus_to_exitcode(status) == 0
                    break
                if time.monotonic() > deadline:
                    hung += 1
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    break
                time.sleep(0.002)
            if hung:
                break
    finally:
        stop.set()
        writer.join()
    assert hung == 0
    assert document(heads[-1].attachment_getting().get(att, keys[0]))[0] == "w"
