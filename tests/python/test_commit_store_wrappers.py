"""The commit store from Python: dispatched changes, undo and redo, and the
notifications a Python observer receives; and the history of a commit
database read as a tree and laid out on a grid. Databases are files in a
temporary folder."""
import hashlib
import subprocess
import sys
import threading
import time
import traceback
import uuid

import pytest

import kqtavik as k
from kqtavik import TavikError, Type

ZERO = "0" * 40

NOTIFICATIONS = [
    "notify_database_did_open", "notify_database_did_close", "notify_state_did_change",
    "notify_definitions_did_change", "notify_dispatch_error", "notify_stop_live",
    "notify_reset_database", "notify_database_will_reset", "notify_database_did_reset",
]


def raises(kind, call, contains=None, ends=None, equal=None):
    with pytest.raises(kind) as caught:
        call()
    assert type(caught.value) is kind
    text = str(caught.value)
    if contains is not None:
        assert contains in text, text
    if ends is not None:
        assert text.endswith(ends), text
    if equal is not None:
        assert text == equal, text
    return text


def _recording(name):
    def record(self, *args):
        self.calls.append(name)
        if args:
            self.errors.extend(args)
    record.__name__ = name
    return record


# An observer that records the names of its callbacks, in order, and the
# errors it was given.
Recorder = type("Recorder", (), {name: _recording(name) for name in NOTIFICATIONS})
Recorder.__init__ = lambda self: (setattr(self, "calls", []), setattr(self, "errors", []), None)[-1]


def observed(store):
    """A new recorder, set as the store's notifier."""
    recorder = Recorder()
    store.set_notifier(k.CommitStoreNotifying.create(recorder))
    return recorder


@pytest.fixture
def model():
    """A registry with a concept Item whose attachment "doc" holds a
    structure {name: string, n: int32} and whose attachment "ref" a blob id."""
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Store")
    item = d.create_concept(m, "Item")
    s = k.TypeStructureDescriptor("Doc")
    s.add_field("name", Type.STRING)
    s.add_field("n", Type.INT32)
    att = d.create_attachment(m, "doc", item, d.create_structure(m, s))
    ref = d.create_attachment(m, "ref", item, Type.BLOB_ID)
    return dict(v=d.const(), att=att, ref=ref, key=att.create_key())


@pytest.fixture
def path(tmp_path):
    return str(tmp_path / "store.kqdb")


@pytest.fixture
def db(path, model):
    database = k.CommitDatabase.create(path)
    database.extend_definitions(model["v"])
    return database


def setter(model, name, n=0):
    """A dispatched callable that sets the document of the model's key."""
    def change(mutating):
        mutating.set(model["att"], model["key"], {"name": name, "n": n})
    return change


def document(store, model):
    value = store.attachment_getting().get(model["att"], model["key"])
    if value.is_nil():
        return None
    doc = value.unwrap()
    return {"name": doc.at("name"), "n": doc.at("n")}


def ids(store):
    got, index = store.undo_stack_ids()
    return [str(i) for i in got], index


def label(db, commit_id):
    return db.commit_header(commit_id).label()


# ---- types and a fresh store --------------------------------------------------

def test_types_their_docstrings_and_construction():
    assert k.CommitStore.__doc__ == (
        "A high-level application class used to implement the store, dispatch,\n"
        "undo/redo and notification concepts inspired by the redux approach.\n\n"
        "The implementation used a Commit database for the persistence layer.")
    docs = {
        k.CommitStoreNotifying: "An interface used to represent the notification emitted by a store.",
        k.CommitNode: "A class used to represent a node in the commit DAG.",
        k.CommitNodeGrid: "A class used to represent the location of a commit node in the grid.",
        k.CommitNodeGridBuilder: "A class used to build the grid layout of the commit DAG.",
    }
    for cls, doc in docs.items():
        assert cls.__doc__ == doc + "\n\nNote: Not directly instantiable.\n"
        raises(TypeError, cls)
    warning = "\n\nWARNING: It's not a feature!, it's a trick used during interactive\npresentation."
    assert k.CommitStore.reset.__doc__.endswith(warning)
    assert k.CommitStore.delete_commit.__doc__.endswith(warning)
    assert k.CommitStore.instance.__doc__ == "Return the singleton."
    assert k.CommitStore.undo_stack_ids.__doc__ == (
        "Return (commit_ids, index): the ids of the undo history and the index\n"
        "in commit_ids of the commit in effect, or None at its base.")
    assert k.CommitStore.state.__doc__.endswith("Return the current state, or None when the store has none.")
    assert k.CommitDatabase.is_ancestor.__doc__.endswith(
        "Return True if commit_id is descendant_id or one of its ancestors.")
    assert k.CommitStoreNotifying.create.__doc__ == (
        "Return a new CommitStoreStoringBaseNotifying if the Python object\nresponds to the interface or raise.")
    assert k.CommitNode.build.__doc__ == "Create and return the DAG of commit."
    assert k.CommitNodeGridBuilder.build.__doc__ == "Create and return the builder."
    assert k.CommitNodeGridBuilder.nodes.__doc__ == "Return a dict[uuid, CommitNodeGrid]."
    # The constructor ignores its arguments.
    assert isinstance(k.CommitStore(1, x=2), k.CommitStore)


def test_the_process_wide_store_is_one_and_apart_from_new_stores(db):
    first, second, other = k.CommitStore.instance(), k.CommitStore.instance(), k.CommitStore()
    assert first is not second
    first.use(db)
    try:
        assert second.has_database() and second.has_state()
        assert not other.has_database()
    finally:
        first.close()
    assert not second.has_database()


def test_a_fresh_store_holds_nothing_and_names_what_it_lacks():
    store = k.CommitStore()
    assert store.undo_stack_ids() == ([], None)
    assert store.state() is None and store.notifier() is None
    assert [store.has_database(), store.has_state(), store.can_undo(), store.can_redo()] == [False] * 4
    store.undo()
    store.redo()
    assert store.undo_stack_ids() == ([], None)
    raises(TavikError, store.database,
           ends=":Tavik.CommitStore:CommitStoreErrors:0:No database specified [checkDatabase].")
    some = k.ValueCommitId("1" * 40)
    for call, operation in [
        (store.forward, "forward"), (store.reduce_heads, "reduceHeads"), (store.reset, "reset"),
        (store.definitions, "definitions"), (store.attachment_getting, "attachmentGetting"),
        (store.mutable_state, "mutableState"), (lambda: store.use_commit(some), "useCommit"),
        (lambda: store.disable_commit(some), "disableCommit"), (lambda: store.enable_commit(some), "enableCommit"),
        (lambda: store.merge_commit(some), "mergeCommit"), (lambda: store.delete_commit(some), "deleteCommit"),
        (lambda: store.dispatch_enable_commit(some, True), "dispatchEnableCommit"),
        (lambda: store.dispatch("x", lambda m: 1 / 0), "commitMutations"),
    ]:
        raises(TavikError, call, ends=f":CommitStoreErrors:0:No database specified [{operation}].")


# ---- the observer ----------------------------------------------------------------

def test_create_demands_every_callback_in_order():
    for index, missing in enumerate(NOTIFICATIONS):
        lacking = type("Lacking", (), {name: _recording(name) for name in NOTIFICATIONS if name != missing})
        raises(TypeError, lambda: k.CommitStoreNotifying.create(lacking()),
               equal=f"the method {missing} is not implemented by Lacking.")
        # Lacking this one and every later one: the first is reported.
        partial = type("Partial", (), {name: 1 for name in NOTIFICATIONS[:index]})
        raises(TypeError, lambda: k.CommitStoreNotifying.create(object=partial()),
               equal=f"the method {missing} is not implemented by Partial.")
    # Presence only: attributes that are not callable pass.
    assert isinstance(k.CommitStoreNotifying.create(type("Any", (), dict.fromkeys(NOTIFICATIONS, 0))()),
                      k.CommitStoreNotifying)
    raises(TypeError, k.CommitStoreNotifying.create)


def test_each_method_of_a_notifier_calls_its_callback():
    recorder = Recorder()
    notifier = k.CommitStoreNotifying.create(recorder)
    error = k.Error("Tavik.Test", "TestErrors", 7, "boom")
    for name in NOTIFICATIONS:
        assert (getattr(notifier, name)(error) if name == "notify_dispatch_error"
                else getattr(notifier, name)()) is None
    assert recorder.calls == NOTIFICATIONS
    (got,) = recorder.errors
    assert isinstance(got, k.Error) and got is not error
    assert (got.component(), got.domain(), got.code(), got.message()) == ("Tavik.Test", "TestErrors", 7, "boom")
    raises(TypeError, lambda: notifier.notify_dispatch_error("boom"))


def test_the_store_sends_its_own_notifications_and_notifier_gives_new_wrappers():
    store = k.CommitStore()
    for name in NOTIFICATIONS:  # nothing to notify, nothing raised
        getattr(store, name)(k.Error("m", "d", 1, "x")) if name == "notify_dispatch_error" else getattr(store, name)()
    recorder = observed(store)
    for name in NOTIFICATIONS:
        getattr(store, name)(k.Error("m", "d", 1, "x")) if name == "notify_dispatch_error" else getattr(store, name)()
    assert recorder.calls == NOTIFICATIONS
    first, second = store.notifier(), store.notifier()
    assert isinstance(first, k.CommitStoreNotifying) and first is not second and first is not recorder
    second.notify_stop_live()
    assert recorder.calls[-1] == "notify_stop_live"
    raises(TypeError, lambda: store.set_notifier(None))
    raises(TypeError, lambda: store.set_notifier(recorder))


def test_failing_and_missing_callbacks_never_reach_the_caller(db, model, monkeypatch):
    class Failing(Recorder):
        def notify_state_did_change(self):
            self.calls.append("notify_state_did_change")
            raise RuntimeError("observer failed")

    unraisable = []
    monkeypatch.setattr("sys.unraisablehook", unraisable.append)
    store = k.CommitStore()
    failing = Failing()
    store.set_notifier(k.CommitStoreNotifying.create(failing))
    store.use(db)
    assert store.dispatch("first", lambda m: setter(model, "a")(m) or 42) == 42
    assert failing.calls == ["notify_database_did_open", "notify_state_did_change"]
    assert [repr(u.exc_value) for u in unraisable] == ["RuntimeError('observer failed')"]
    assert document(store, model) == {"name": "a", "n": 0}
    store.dispatch("second", setter(model, "b"))  # the store goes on normally
    assert ids(store)[1] == 1
    # A callback deleted after create is skipped when its notification comes.
    lost = type("Forgetful", (), {})()
    lost.calls = []
    for name in NOTIFICATIONS:
        setattr(lost, name, lambda name=name: lost.calls.append(name))
    store.set_notifier(k.CommitStoreNotifying.create(lost))
    del lost.notify_database_did_close
    store.close()
    store.notify_stop_live()
    assert lost.calls == ["notify_stop_live"]
    # One report per failed callback; a missing callback is skipped, not reported.
    assert len(unraisable) == failing.calls.count("notify_state_did_change") == 2


def _raising(name):
    def notify(self, *args):
        self.calls.append(name)
        raise RuntimeError("observer failed in " + name)
    notify.__name__ = name
    return notify


# An observer each of whose callbacks records its name, then raises.
Raising = type("Raising", (Recorder,), {name: _raising(name) for name in NOTIFICATIONS})


@pytest.mark.parametrize("name", NOTIFICATIONS)
def test_what_an_observer_raises_goes_to_the_unraisable_hook(db, model, monkeypatch, name):
    """Each notification whose callback raises is reported once to
    sys.unraisablehook, naming the callback, and the store goes on as if the
    callback had returned."""
    unraisable = []
    monkeypatch.setattr("sys.unraisablehook", unraisable.append)
    store = k.CommitStore()
    observer = Raising()
    store.set_notifier(k.CommitStoreNotifying.create(observer))
    store.use(db)
    assert store.dispatch("first", lambda m: setter(model, "a")(m) or 42) == 42
    assert document(store, model) == {"name": "a", "n": 0}
    if name == "notify_dispatch_error":
        assert store.dispatch("failing", lambda m: 1 / 0) is None
    else:
        getattr(store, name)()
    assert store.dispatch("second", setter(model, "b")) is None
    assert document(store, model) == {"name": "b", "n": 0} and len(db.commit_ids()) == 2
    reported = [u for u in unraisable if str(u.exc_value) == "observer failed in " + name]
    assert len(reported) == observer.calls.count(name) >= 1
    assert all(type(u.exc_value) is RuntimeError and u.object is not None for u in unraisable)
    assert len(unraisable) == len(observer.calls)
    store.close()


def _lost_article(m):
    raise KeyError("article 4711 not found")


def _plain_failure(error):
    raise RuntimeError("the handler failed")


def _chained_failure(error):
    try:
        raise ValueError("while looking")
    except ValueError:
        raise RuntimeError("the handler failed")


def _unchained_failure(error):
    raise RuntimeError("the handler failed") from None


# (name, dispatch(store, model, database), handler, what the dispatch error's text holds,
# whether its cause is the callable's KeyError, reports): the dispatch error
# joins the handler's exception as its context, or comes first on its own.
HANDLER_FAILURES = [
    ("callable raised", lambda s, m, db: s.dispatch("one", _lost_article), _plain_failure,
     "article 4711 not found", True, 1),
    ("core refused", lambda s, m, db: s.close() or s.set_database(db) or s.dispatch_set("one", m["att"], m["key"], {"name": "a"}),
     _plain_failure, "No state specified [mutableState].", False, 1),
    ("handler chained", lambda s, m, db: s.dispatch("one", _lost_article), _chained_failure,
     "article 4711 not found", True, 2),
    ("handler unchained", lambda s, m, db: s.dispatch("one", _lost_article), _unchained_failure,
     "article 4711 not found", True, 2),
]


@pytest.mark.parametrize("name,dispatch,handler,text,caused,reports", HANDLER_FAILURES,
                         ids=[c[0] for c in HANDLER_FAILURES])
def test_a_dispatch_error_whose_handler_raises_is_still_reported(db, model, monkeypatch, name, dispatch, handler,
                                                                 text, caused, reports):
    unraisable = []
    monkeypatch.setattr("sys.unraisablehook", unraisable.append)
    observer = Recorder()
    observer.notify_dispatch_error = handler
    store = k.CommitStore()
    store.set_notifier(k.CommitStoreNotifying.create(observer))
    store.use(db)
    assert dispatch(store, model, db) is None
    assert len(unraisable) == reports
    handler_failure = unraisable[-1].exc_value
    assert str(handler_failure) == "the handler failed"
    dispatch_error = unraisable[0].exc_value if reports == 2 else handler_failure.__context__
    assert type(dispatch_error) is TavikError and text in str(dispatch_error)
    if caused:
        assert type(dispatch_error.__cause__) is KeyError and "article 4711" in str(dispatch_error.__cause__)
    else:
        assert dispatch_error.__cause__ is None
    # Formatted as the hook's default does, every report together names both.
    formatted = "".join("".join(traceback.format_exception(u.exc_type, u.exc_value, u.exc_traceback))
                        for u in unraisable)
    assert "the handler failed" in formatted and text in formatted
    assert len(db.commit_ids()) == 0


# Every change of the interface a dispatch hands its callable, as
# (name, call(mutating, attachment, key, path, position)).
CHANGES = [
    ("set", lambda m, a, key, p, u: m.set(a, key, {"name": "late", "n": 1})),
    ("diff", lambda m, a, key, p, u: m.diff(a, key, {"name": "late", "n": 1}, recursive=True)),
    ("update", lambda m, a, key, p, u: m.update(a, key, p, 5)),
    ("union_in_set", lambda m, a, key, p, u: m.union_in_set(a, key, p, {1})),
    ("subtract_in_set", lambda m, a, key, p, u: m.subtract_in_set(a, key, p, {1})),
    ("union_in_map", lambda m, a, key, p, u: m.union_in_map(a, key, p, {"x": 1})),
    ("subtract_in_map", lambda m, a, key, p, u: m.subtract_in_map(a, key, p, {"x"})),
    ("update_in_map", lambda m, a, key, p, u: m.update_in_map(a, key, p, {"x": 1})),
    ("insert_in_xarray", lambda m, a, key, p, u: m.insert_in_xarray(a, key, p, u, u, 1)),
    ("update_in_xarray", lambda m, a, key, p, u: m.update_in_xarray(a, key, p, u, 1)),
    ("remove_in_xarray", lambda m, a, key, p, u: m.remove_in_xarray(a, key, p, u)),
]


@pytest.mark.parametrize("name,change", CHANGES, ids=[c[0] for c in CHANGES])
@pytest.mark.parametrize("outcome", ["committed", "failed"])
def test_the_interface_of_a_dispatch_refuses_changes_once_it_has_ended(db, model, name, change, outcome):
    store = k.CommitStore()
    store.use(db)
    kept = []

    def keep(mutating):
        setter(model, "kept")(mutating)
        kept.append(mutating)
        if outcome == "failed":
            raise ValueError("callable failed")

    if outcome == "failed":
        raises(ValueError, lambda: store.dispatch("keep", keep), equal="callable failed")
    else:
        store.dispatch("keep", keep)
    before = [str(i) for i in db.commit_ids()]
    (mutating,) = kept
    args = (mutating, model["att"], model["key"], k.Path.from_field("n").const(),
            k.ValueUUId(str(uuid.uuid4())))
    raises(TavikError, lambda: change(*args),
           ends=":Tavik.CommitStore:CommitStoreErrors:2:Dispatch ended, no change accepted [%s]." % name)
    # Nothing moved, and the interface still reads what its dispatch saw.
    assert [str(i) for i in db.commit_ids()] == before
    committed = {"name": "kept", "n": 0} if outcome == "committed" else None
    assert document(store, model) == committed
    assert mutating.has(model["att"], model["key"]) and mutating.definitions() is not None
    store.dispatch("after", setter(model, "next"))
    assert document(store, model) == {"name": "next", "n": 0}
    store.close()


# ---- database, state and dispatch ----------------------------------------------

def test_use_opens_the_last_commit_or_the_initial_state(db, path, model):
    store = k.CommitStore()
    recorder = observed(store)
    store.use(db)
    assert recorder.calls == ["notify_database_did_open"]
    assert str(store.state().commit_id()) == ZERO and store.undo_stack_ids() == ([], None)
    store.dispatch("one", setter(model, "a"))
    last = db.last_commit_id()
    again = k.CommitStore()
    recorder = observed(again)
    reopened = k.CommitDatabase.open(path)
    again.use(reopened)
    assert recorder.calls == ["notify_database_did_open", "notify_state_did_change"]
    assert again.state().commit_id() == last and again.undo_stack_ids() == ([], None)
    assert isinstance(again.database(), k.CommitDatabase) and again.database() is not reopened
    assert again.database().path() == path
    assert document(again, model) == {"name": "a", "n": 0}
    again.close()
    assert recorder.calls[-1] == "notify_database_did_close"
    assert (again.has_database(), again.has_state(), again.state()) == (False, False, None)
    assert not reopened.is_closed()


def test_a_new_store_opens_at_the_head_of_quick_commits(db, model):
    """Commits a few microseconds apart share their time stamp: the last
    commit is still the head, on one line and on two merged lines."""
    store = k.CommitStore()
    store.use(db)
    for n in range(8):
        store.dispatch("c%d" % n, setter(model, "line", n))
    (head,) = db.head_commit_ids()
    assert db.last_commit_id() == head
    again = k.CommitStore()
    again.use(db)
    assert again.state().commit_id() == head and document(again, model) == {"name": "line", "n": 7}
    tips = []
    for name in ("b", "c"):
        tip = head
        for n in range(3):
            ms = k.CommitMutableState(db.state(tip))
            ms.attachment_mutating().set(model["att"], model["key"], {"name": name, "n": n})
            tip = db.commit_mutations(name + str(n), ms)
        tips.append(tip)
    assert db.head_commit_ids() == set(tips) and db.last_commit_id() in tips
    merged = db.merge_commit("m", tips[0], tips[1])
    assert db.head_commit_ids() == {merged} and db.last_commit_id() == merged
    third = k.CommitStore()
    third.use(db)
    assert third.state().commit_id() == merged


def test_dispatch_passes_its_arguments_and_commits_once(db, model):
    store = k.CommitStore()
    store.use(db)
    recorder = observed(store)
    seen = []

    def change(mutating, *args, **kwargs):
        assert isinstance(mutating, k.AttachmentMutating)
        seen.append((args, kwargs))
        mutating.set(model["att"], model["key"], {"name": "x", "n": 5})
        return 42

    assert store.dispatch("x", change, 1, 2, k=3) == 42
    assert seen == [((1, 2), {"k": 3})]
    assert recorder.calls == ["notify_state_did_change"]
    assert store.can_undo() and not store.can_redo()
    (made,), index = store.undo_stack_ids()
    assert index == 0 and made == db.last_commit_id() == store.state().commit_id()
    header = db.commit_header(made)
    assert (header.label(), header.commit_type()) == ("x", "Mutations")
    assert document(store, model) == {"name": "x", "n": 5}
    # The label and the callable are positional only: keywords belong to the callable.
    raises(ValueError, lambda: store.dispatch(label="y", callable=change))
    assert len(seen) == 1


def test_dispatch_checks_its_first_two_arguments():
    store = k.CommitStore()
    raises(ValueError, lambda: store.dispatch("x"), equal="require label and callable arguments.")
    raises(ValueError, store.dispatch, equal="require label and callable arguments.")
    raises(TypeError, lambda: store.dispatch(1, print), equal="the first argument must be a str, got int.")
    raises(TypeError, lambda: store.dispatch(b"x", print), equal="the first argument must be a str, got bytes.")
    raises(TypeError, lambda: store.dispatch("x", 1), equal="the second argument must be a callable, got int.")


def test_dispatch_without_a_state_does_not_call(db):
    called = []
    store = k.CommitStore()
    store.set_database(db)
    raises(TavikError, lambda: store.dispatch("x", called.append),
           ends=":CommitStoreErrors:1:No state specified [commitMutations].")
    assert called == [] and db.commit_ids() == set()


def test_undo_redo_and_a_new_dispatch_that_drops_the_redo(db, model):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    store.dispatch("two", setter(model, "b"))
    (one, two), index = store.undo_stack_ids()
    assert index == 1 and [label(db, one), label(db, two)] == ["one", "two"]
    recorder = observed(store)
    store.undo()
    assert recorder.calls == ["notify_state_did_change"]
    assert store.undo_stack_ids()[1] == 0 and store.can_redo() and store.can_undo()
    assert label(db, store.state().commit_id()) == "Undo [two]"
    assert document(store, model) == {"name": "a", "n": 0}
    store.redo()
    assert label(db, store.state().commit_id()) == "Redo [two]"
    assert document(store, model) == {"name": "b", "n": 0}
    store.undo()
    store.undo()
    assert store.undo_stack_ids() == ([one, two], None) and not store.can_undo()
    assert document(store, model) is None
    store.dispatch("three", setter(model, "c"))
    got, index = store.undo_stack_ids()
    assert index == 0 and len(got) == 1 and label(db, got[0]) == "three" and not store.can_redo()
    store.clear_undo_redo()
    assert store.undo_stack_ids() == ([], None)
    store.reset_undo_redo()
    assert store.undo_stack_ids() == ([], None) and not store.can_undo()
    # The store's own did open and did close start a new history too.
    for notify in (store.notify_database_did_open, store.notify_database_did_close):
        store.dispatch("again", setter(model, "d"))
        assert store.can_undo()
        notify()
        assert store.undo_stack_ids() == ([], None) and store.has_database()


def test_a_failing_callable_reaches_only_the_observer(db, model):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    recorder = observed(store)
    before = store.state().commit_id()

    def bad(mutating):
        setter(model, "b")(mutating)
        raise ValueError("bad")

    class Unprintable(Exception):
        def __str__(self):
            raise RuntimeError("no text")

    def unprintable(mutating):
        raise Unprintable()

    assert store.dispatch("x", bad) is None
    assert store.dispatch("y", unprintable) is None
    assert recorder.calls == ["notify_dispatch_error"] * 2
    first, second = recorder.errors
    assert (first.component(), first.domain(), first.code(), first.message()) == (
        "Tavik.CommitStore", "GeneralErrors", 0, "bad")
    assert second.message() == "unknown error"
    assert store.state().commit_id() == before and len(db.commit_ids()) == 1
    assert document(store, model) == {"name": "a", "n": 0}
    # The error shows its text, and the callable's exception is its cause.
    assert isinstance(first.__cause__, ValueError) and str(first.__cause__) == "bad"
    assert first.__cause__.__traceback__ is not None
    assert isinstance(second.__cause__, Unprintable)
    assert str(first).endswith(":Tavik.CommitStore:GeneralErrors:0:bad")
    assert repr(first) == "kqtavik.Error('Tavik.CommitStore', 'GeneralErrors', 0, 'bad')"


def _raise_zero_division(mutating):
    return 1 / 0


@pytest.mark.parametrize("callable_, kind", [
    (_raise_zero_division, ZeroDivisionError),
    (lambda m: (_ for _ in ()).throw(KeyboardInterrupt()), KeyboardInterrupt),
    (lambda m: m.set(None, None, None), TypeError),
])
def test_a_failing_callable_without_observer_raises_its_own_exception(db, model, callable_, kind):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    before = store.state().commit_id()
    with pytest.raises(kind) as caught:
        store.dispatch("z", callable_)
    assert type(caught.value) is kind
    if callable_ is _raise_zero_division:
        # The traceback reaches into the callable.
        frames = []
        tb = caught.value.__traceback__
        while tb is not None:
            frames.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        assert frames[-1] == "_raise_zero_division"
    assert store.state().commit_id() == before and len(db.commit_ids()) == 1
    assert store.undo_stack_ids()[1] == 0


def test_a_refused_ready_made_dispatch_without_observer_raises(db, model):
    store = k.CommitStore()
    att, key = model["att"], model["key"]
    store.set_database(db)
    raises(TavikError, lambda: store.dispatch_set("s", att, key, {"name": "a", "n": 1}),
           ends="No state specified [mutableState].")
    store.use(db)
    raises(TavikError, lambda: store.dispatch_enable_commit(k.ValueCommitId("ab" * 20), True),
           contains="CommitErrors")
    assert db.commit_ids() == set()


def test_a_label_that_is_no_text_commits_nothing(db, model):
    store = k.CommitStore()
    store.use(db)
    called = []
    raises(UnicodeEncodeError, lambda: store.dispatch("\udc80", lambda m: called.append(m)))
    raises(ValueError, lambda: store.dispatch("a\0b", lambda m: called.append(m)), equal="embedded null character")
    assert len(called) == 2 and db.commit_ids() == set() and store.undo_stack_ids() == ([], None)


def test_ready_made_dispatches(db, model):
    store = k.CommitStore()
    att, key = model["att"], model["key"]
    raises(TavikError, lambda: store.dispatch_set("s", att, key, {"name": "a", "n": 1}),
           ends="No database specified [dispatchSet].")
    store.set_database(db)
    recorder = observed(store)
    store.dispatch_set("s", att, key, {"name": "a", "n": 1})  # no state: reported, not raised
    assert recorder.calls == ["notify_dispatch_error"]
    assert recorder.errors[0].message() == "No state specified [mutableState]."
    store.use(db)
    recorder.calls.clear()
    store.dispatch_set("set", att, key, {"name": "a", "n": 1})
    store.dispatch_diff("diff", att, key, {"name": "b", "n": 1}, recursive=1)
    store.dispatch_update("update", att, key, k.Path.from_field("n").const(), 7)
    assert recorder.calls == ["notify_state_did_change"] * 3
    assert document(store, model) == {"name": "b", "n": 7}
    got, index = store.undo_stack_ids()
    assert [label(db, i) for i in got] == ["set", "diff", "update"] and index == 2
    # A value or a path that does not fit raises before the store is called.
    raises(TavikError, lambda: store.dispatch_set("bad", att, key, {"name": 3}))
    raises(TavikError, lambda: store.dispatch_update("bad", att, key, k.Path.from_field("n").const(), "x"))
    raises(TavikError, lambda: store.dispatch_update("bad", att, key, k.Path.from_field("zz").const(), 1))
    raises(TypeError, lambda: store.dispatch_diff("bad", att, key, {}, True))
    assert len(db.commit_ids()) == 3 and recorder.calls == ["notify_state_did_change"] * 3
    # Enable and disable through the store.
    first = got[0]
    store.dispatch_enable_commit(first, False)
    made = store.state().commit_id()
    assert label(db, made) == "Disable [set]" and store.undo_stack_ids()[1] == 3
    store.dispatch_enable_commit(commit_id=made, enabled=[])
    assert label(db, store.state().commit_id()) == "Disable [Disable [set]]"
    store.disable_commit(first)
    assert label(db, store.state().commit_id()) == "Disable of " + str(first)
    assert store.undo_stack_ids()[1] == 4
    store.enable_commit(first)
    assert label(db, store.state().commit_id()) == "Enable of " + str(first)
    recorder.calls.clear()
    unknown = k.ValueCommitId("ab" * 20)
    store.dispatch_enable_commit(unknown, True)  # a missing commit is reported
    assert recorder.calls == ["notify_dispatch_error"] and recorder.errors[-1].domain() == "CommitErrors"


def test_use_commit_forward_merge_and_delete(db, model):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    one = store.state().commit_id()
    store.dispatch("two", setter(model, "b"))
    two = store.state().commit_id()
    recorder = observed(store)
    store.use_commit(one)
    assert recorder.calls == [] and store.state().commit_id() == one and ids(store)[1] == 1
    store.forward()  # the only head
    assert store.state().commit_id() == two and recorder.calls == ["notify_state_did_change"]
    store.use_commit(one)
    store.dispatch("three", setter(model, "c"))
    three = store.state().commit_id()
    store.merge_commit(two)
    merged = store.state().commit_id()
    assert label(db, merged) == "Merge of " + str(two)
    assert db.commit_header(merged).target_commit_id() == two
    store.delete_commit(merged)
    assert store.state().commit_id() == three and ids(store) == ([], None)
    store.reduce_heads()
    assert label(db, store.state().commit_id()).startswith("merge of ")
    raises(TavikError, lambda: store.delete_commit(one), contains=":CommitErrors:11:")


def test_extend_definitions_and_the_views_of_the_state(db, model):
    store = k.CommitStore()
    store.use(db)
    recorder = observed(store)
    d = k.Definitions()
    d.create_concept(k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "More"), "Extra")
    info = store.extend_definitions(d.const())
    assert isinstance(info, k.DefinitionsExtendInfo) and recorder.calls == ["notify_definitions_did_change"]
    assert isinstance(store.definitions(), k.DefinitionsConst)
    assert store.definitions().hexdigest() == db.definitions_hexdigest()
    ms = store.mutable_state()
    assert isinstance(ms, k.CommitMutableState) and ms is not store.mutable_state()
    ms = k.CommitMutableState(db.state(db.initial_state().commit_id()))
    ms.attachment_mutating().set(model["att"], model["key"], {"name": "m", "n": 2})
    store.commit_mutations("direct", ms)
    assert recorder.calls[-1] == "notify_state_did_change" and document(store, model) == {"name": "m", "n": 2}
    assert label(db, store.undo_stack_ids()[0][-1]) == "direct"
    store.set_state(db.initial_state())
    assert str(store.state().commit_id()) == ZERO and document(store, model) is None
    assert recorder.calls.count("notify_state_did_change") == 1


def test_reset_keeps_the_first_commit_and_notifies_in_order(db, model):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    one = store.state().commit_id()
    store.dispatch("two", setter(model, "b"))
    recorder = observed(store)
    store.reset()
    assert recorder.calls == ["notify_database_will_reset", "notify_database_did_reset", "notify_state_did_change"]
    assert db.commit_ids() == {one} and store.state().commit_id() == one
    assert store.undo_stack_ids() == ([], None)


def test_reset_of_a_database_without_commit_shows_its_initial_state(db, model):
    store = k.CommitStore()
    store.use(db)
    recorder = observed(store)
    store.reset()
    assert recorder.calls == ["notify_database_will_reset", "notify_database_did_reset", "notify_state_did_change"]
    assert str(store.state().commit_id()) == ZERO and store.undo_stack_ids() == ([], None)
    assert document(store, model) is None and db.commit_ids() == set()
    store.dispatch("after", setter(model, "a"))
    assert ids(store)[1] == 0 and document(store, model) == {"name": "a", "n": 0}


# ---- bad input ----------------------------------------------------------------

def test_bad_input_is_refused_and_the_file_stays_unchanged(db, path, model):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("one", setter(model, "a"))
    one = store.state().commit_id()
    with open(path, "rb") as f:
        before = f.read()
    missing = k.ValueCommitId(hashlib.sha1(b"missing").hexdigest())
    forged = k.ValueBlobId(k.BlobLayout("uchar", 1), k.ValueBlob(b"never stored"))
    closed = k.CommitDatabase.create_in_memory()
    closed.close()
    over_closed = k.CommitStore()
    gone = k.CommitDatabase.create_in_memory()
    over_closed.use(gone)
    gone.close()
    commit_id_methods = ["use_commit", "disable_commit", "enable_commit", "merge_commit", "delete_commit"]
    cases = [(TypeError, lambda name=name, bad=bad: getattr(store, name)(bad), None)
             for name in commit_id_methods for bad in (str(one), bytes(20), None)]
    cases += [
        (TypeError, lambda: store.dispatch_enable_commit(str(one), True), None),
        (TypeError, lambda: store.dispatch_enable_commit(one), None),
        (TypeError, lambda: store.use(path), None),
        (TypeError, lambda: store.set_database(None), None),
        (TypeError, lambda: store.set_state(db), None),
        (TypeError, lambda: store.extend_definitions(k.Definitions()), None),
        (TypeError, lambda: store.commit_mutations("x", store.state()), None),
        (TypeError, lambda: store.dispatch_set("x", model["key"], model["att"], {}), None),
        (ValueError, lambda: store.dispatch_set("x\0", model["att"], model["key"], {}), None),
        (TavikError, lambda: store.use_commit(missing), ":CommitErrors:0:Missing commit "),
        (TavikError, lambda: store.disable_commit(missing), ":CommitErrors:0:Missing commit "),
        (TavikError, lambda: store.merge_commit(missing), ":CommitErrors:0:Missing commit "),
        (TavikError, lambda: store.merge_commit(one), ":CommitErrors:2:"),
        (TavikError, lambda: store.use(closed), "closed"),
        (TavikError, lambda: over_closed.dispatch("x", lambda m: None), "closed"),
        (TavikError, lambda: over_closed.reset(), "closed"),
        (TavikError, lambda: store.dispatch("x", lambda m: m.set(model["ref"], model["key"], forged)),
         ":CommitErrors:20:"),
    ]
    for kind, call, contains in cases:
        raises(kind, call, contains=contains)
        assert store.state().commit_id() == one and store.database().path() == path
    # The ready-made dispatches report what the commit refuses.
    recorder = observed(store)
    assert store.dispatch_set("x", model["ref"], model["key"], forged) is None
    assert recorder.calls == ["notify_dispatch_error"]
    assert (recorder.errors[0].domain(), recorder.errors[0].code()) == ("CommitErrors", 20)
    assert store.state().commit_id() == one and len(db.commit_ids()) == 1
    with open(path, "rb") as f:
        assert f.read() == before


# ---- threads --------------------------------------------------------------------

def test_two_threads_share_one_store(db, model):
    class Reading(Recorder):
        """Reads the store inside the notification it sends."""
        def notify_state_did_change(self):
            self.calls.append("notify_state_did_change")
            self.seen.append(len(store.undo_stack_ids()[0]))

    store = k.CommitStore()
    store.use(db)
    recorder = Reading()
    recorder.seen = []
    store.set_notifier(k.CommitStoreNotifying.create(recorder))
    count = 20
    failures = []

    def work(name):
        try:
            for i in range(count):
                # The callable reads the store inside its own dispatch.
                def change(mutating, i=i):
                    assert store.has_state()
                    mutating.set(model["att"], model["key"], {"name": name, "n": i})
                store.dispatch(f"{name}{i}", change)
        except Exception as error:  # pragma: no cover - reported below
            failures.append(error)

    threads = [threading.Thread(target=work, args=(name,)) for name in "ab"]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert failures == [] and not any(thread.is_alive() for thread in threads)
    got, index = store.undo_stack_ids()
    assert len(got) == 2 * count and index == 2 * count - 1 and len(db.commit_ids()) == 2 * count
    assert recorder.calls == ["notify_state_did_change"] * (2 * count)
    assert recorder.seen == list(range(1, 2 * count + 1))
    # Each commit stands on the one before: the history is one line.
    for parent, child in zip(got, got[1:]):
        assert db.commit_header(child).parent_commit_id() == parent


# ---- the commit graph grid ----------------------------------------------------

def places(builder):
    return {str(i): (n.row(), n.column()) for i, n in builder.nodes().items()}


def test_a_database_without_commit_is_the_root_alone(db):
    root = k.CommitNode.build(db)
    header = root.header()
    assert isinstance(header, k.CommitHeader) and header.label() == "Root" and root.children() == []
    assert (str(header.commit_id()), str(header.parent_commit_id()), header.timestamp(),
            header.commit_type()) == (ZERO, ZERO, 0.0, "Mutations")
    builder = k.CommitNodeGridBuilder.build(root)
    assert (builder.row_max(), builder.column_max()) == (0, 0)
    nodes = builder.nodes()
    (key,) = nodes
    assert isinstance(key, k.ValueCommitId) and str(key) == ZERO
    grid = builder.root()
    assert grid.parent() is None and str(grid.commit_id()) == ZERO and grid.header().label() == "Root"
    assert (grid.row(), grid.column(), grid.has_children(), grid.child_count(), grid.children()) == (
        0, 0, False, 0, [])


def test_a_fork_takes_a_new_column(db):
    root_id = k.ValueCommitId(ZERO)
    store = k.CommitStore()
    store.use(db)
    store.dispatch("A", lambda m: None)
    a = store.state().commit_id()
    b = db.disable_commit("B", a, a)
    time.sleep(0.01)  # B older than C: children are laid out oldest first
    c = db.enable_commit("C", a, a)
    root = k.CommitNode.build(db)
    (node_a,) = root.children()
    assert node_a.header().commit_id() == a
    assert [n.header().label() for n in node_a.children()] == ["B", "C"]
    builder = k.CommitNodeGridBuilder.build(commit_node=root)
    assert places(builder) == {ZERO: (0, 0), str(a): (1, 0), str(b): (2, 0), str(c): (2, 1)}
    assert (builder.row_max(), builder.column_max()) == (2, 1)
    grid_a = builder.root().children()[0]
    assert grid_a.parent().commit_id() == root_id and grid_a.child_count() == 2 and grid_a.has_children()
    assert [g.commit_id() for g in grid_a.children()] == [b, c]
    raises(TypeError, lambda: k.CommitNode.build(store))
    raises(TypeError, lambda: k.CommitNodeGridBuilder.build(db))


def test_a_parent_without_holder_is_gone(db):
    store = k.CommitStore()
    store.use(db)
    store.dispatch("A", lambda m: None)
    builder = k.CommitNodeGridBuilder.build(k.CommitNode.build(db))
    (child,) = builder.root().children()
    assert child.parent() is not None
    del builder
    assert child.parent() is None


def test_a_long_line_is_built_laid_out_and_released_on_a_small_stack():
    """30,000 commits, each the parent of the next, on a thread with a 1 MiB stack."""
    db = k.CommitDatabase.create_in_memory()
    store = k.CommitStore()
    store.use(db)
    store.dispatch("first", lambda m: None)
    tip = first_id = store.state().commit_id()
    length = 30000
    for _ in range(length - 1):
        tip = db.disable_commit("d", tip, first_id)
    result = {}

    def deep():
        root = k.CommitNode.build(db)
        builder = k.CommitNodeGridBuilder.build(root)
        result["rows"] = (builder.row_max(), builder.column_max(), len(builder.nodes()))
        del root, builder

    previous = threading.stack_size(1 << 20)
    try:
        thread = threading.Thread(target=deep)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert result["rows"] == (length, 0, length + 1)


def test_a_thread_waiting_for_the_store_lets_python_run(db, model):
    """While one thread's callable holds the store, another thread waits for
    it without the interpreter lock: this thread still runs, and the waiter
    sees the finished dispatch."""
    store = k.CommitStore()
    store.use(db)
    inside, go = threading.Event(), threading.Event()
    seen = []

    def change(mutating):
        inside.set()
        assert go.wait(30)
        setter(model, "a")(mutating)

    dispatcher = threading.Thread(target=lambda: store.dispatch("held", change))
    dispatcher.start()
    assert inside.wait(30)
    waiter = threading.Thread(target=lambda: seen.append(store.undo_stack_ids()))
    waiter.start()
    waiter.join(0.2)
    assert waiter.is_alive() and seen == []  # waiting for the store, not for this thread
    go.set()
    dispatcher.join(30)
    waiter.join(30)
    assert not dispatcher.is_alive() and not waiter.is_alive()
    ((made,), index), = seen
    assert index == 0 and label(db, made) == "held"


# ---- a daemon thread inside a store or database call at exit ----------------------------------
# The thread lets the interpreter lock go for the call, which the core refuses; when the interpreter
# exits meanwhile, the thread is ended as it takes the lock again, and the process still exits cleanly.
EXIT_WHILE_REFUSED = """
import functools, os, sys, tempfile, threading, time
import kqtavik as k
folder = tempfile.mkdtemp()
db = k.CommitDatabase.create(os.path.join(folder, "a.kqc"))
missing = k.ValueCommitId("11" * 20)
store = k.CommitStore()
calls = {"database": functools.partial(db.state, missing), "store": store.attachment_getting}

def refused(call):
    while True:
        try:
            call()
        except k.TavikError:
            pass

threading.Thread(target=functools.partial(refused, calls[sys.argv[1]]), daemon=True).start()
time.sleep(0.05)
sys.exit(0)
"""


@pytest.mark.parametrize("call", ["database", "store"])
def test_exit_with_a_thread_inside_a_refused_call(call):
    for _ in range(3):
        run = subprocess.run([sys.executable, "-c", EXIT_WHILE_REFUSED, call], capture_output=True, text=True,
                             timeout=120)
        assert (run.returncode, run.stderr) == (0, "")
