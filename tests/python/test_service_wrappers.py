"""Functions over documents and remote services from Python: the test host's
attachment functions called on a mutable state, and a remote service (the
test peer tests/tools/service_server_tool in its own process, on 127.0.0.1
and on a Unix socket) connected, browsed, exported as KQM and called, its
attachment functions reading and changing the caller's documents through
callbacks."""
import contextlib
import os
import pathlib
import subprocess
import tempfile
import threading
import uuid

import pytest

import kqtavik as k
import kqtavik_testhost

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))
NOTE = "\n\nNote: Not directly instantiable.\n"
CALC_POOL = "44444444-4444-4444-8444-444444444444"
COUNT = "count(attachment_getting: AttachmentGetting, attachment_runtime_id: uuid) -> uint64"
FILL = "fill(attachment_mutating: AttachmentMutating, attachment_runtime_id: uuid, text: string) -> uint64"
REMOTE_FILL = "fill(attachmentMutating: attachmentMutating, attachment_runtime_id: uuid, text: string) -> uint64"
REMOTE_SNEAK = "sneak(attachmentGetting: attachmentGetting, attachment_runtime_id: uuid, text: string) -> uint64"


def raises(kind, call, equal=None, ends=None, contains=None):
    with pytest.raises(kind) as caught:
        call()
    assert type(caught.value) is kind
    text = str(caught.value)
    assert equal is None or text == equal, text
    assert ends is None or text.endswith(ends), text
    assert contains is None or contains in text, text
    return text


def documents(defs, attachment, texts):
    """A mutable state over defs whose attachment holds one string document
    per text, and its keys."""
    ms = k.CommitMutableState(k.CommitState(defs.const()))
    keys = [attachment.create_key() for _ in texts]
    for key, text in zip(keys, texts):
        ms.attachment_mutating().set(attachment, key, text)
    return ms, keys


def sets(ms):
    return [type(op).__name__ for op in ms.mutations().all_opcodes()].count("ValueOpcodeDocumentSet")


def texts(ms, attachment, keys):
    return [ms.attachment_getting().get(attachment, key).unwrap() for key in keys]


# ---- attachment functions of the test host -----------------------------------------

@pytest.fixture
def host():
    d = k.Definitions()
    m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Host")
    att = d.create_attachment(m, "text", d.create_concept(m, "Item"), k.Type.STRING)
    ms, keys = documents(d, att, ["a", "b"])
    return dict(d=d, att=att, rid=att.runtime_id(), ms=ms, keys=keys, pool=kqtavik_testhost.attachment_function_pool())


def test_host_pool_and_its_functions(host):
    pool = host["pool"]
    assert (pool.name(), pool.documentation()) == ("host_documents", "The document functions of the test host.")
    assert isinstance(pool.uuid(), k.ValueUUId)
    funcs = pool.funcs
    assert type(funcs) is k.AttachmentFunctionPoolFunctions and funcs is not pool.funcs
    assert (len(funcs), dir(funcs)) == (2, ["count", "fill"])
    assert type(funcs.count) is k.AttachmentGettingFunction
    assert type(funcs["fill"]) is k.AttachmentMutatingFunction
    assert repr(funcs.count) == COUNT + "\nThe number of keys of the attachment."
    assert repr(pool.check("fill")).startswith(FILL + "\n")
    assert pool.query("nope") is None
    raises(k.TavikError, lambda: pool.check("nope"), contains=":AttachmentFunctionErrors:1:")
    raises(ValueError, lambda: funcs["nope"], equal="'nope' is not a registered function")
    raises(TypeError, lambda: funcs[1], equal="key must be str, not int")
    raises(TypeError, lambda: funcs.__getattribute__(1), equal="attrib must be str, not int")
    raises(AttributeError, lambda: funcs.nope)
    for lookup in (lambda: funcs["count\0junk"], lambda: getattr(funcs, "count\0junk"),
                   lambda: pool.query("count\0junk")):
        raises(ValueError, lookup, equal="embedded null character")
    assert repr(funcs.count.prototype()) == "count(attachment_runtime_id: uuid) -> uint64"
    assert funcs.fill.documentation() == "Set every document of the attachment to the text."


def test_host_functions_read_and_change_documents(host):
    ms, att, rid, funcs = host["ms"], host["att"], host["rid"], host["pool"].funcs
    assert funcs.count(ms.attachment_getting(), rid) == 2
    assert funcs.count(ms.attachment_mutating(), rid, unused=1) == 2
    before = sets(ms)
    assert funcs.fill(ms.attachment_mutating(), rid, "x") == 2
    assert texts(ms, att, host["keys"]) == ["x", "x"]
    assert sets(ms) == before + 2


@pytest.mark.parametrize("call,kind,text", [
    (lambda f, ms, rid: f.count(ms.attachment_getting()), TypeError,
     COUNT + ": takes 2 argument(s) but 1 were given"),
    (lambda f, ms, rid: f.fill(ms.attachment_getting(), rid, "x"), TypeError, FILL + ": arg one must be attachmentMutating"),
    (lambda f, ms, rid: f.count(None, rid), TypeError,
     COUNT + ": arg one must be attachmentMutating or attachmentGetting"),
    (lambda f, ms, rid: f.fill(ms.attachment_mutating(), rid, 5), k.TavikError, "call.fill.argument.text"),
    (lambda f, ms, rid: f.count(ms.attachment_getting(), k.ValueUUId(str(uuid.uuid4()))), k.TavikError,
     ":TypeErrors:85:"),
])
def test_host_functions_refuse_bad_calls(host, call, kind, text):
    ms = host["ms"]
    before = sets(ms)
    raises(kind, lambda: call(host["pool"].funcs, ms, host["rid"]), contains=text)
    assert sets(ms) == before and texts(ms, host["att"], host["keys"]) == ["a", "b"]


def test_host_pool_as_kqm(host):
    model = k.KQMDefinitions.from_attachment_function_pool(host["pool"], host["d"].const())
    assert (len(model.function_pools()), len(model.attachment_function_pools())) == (0, 1)
    raises(TypeError, lambda: k.KQMDefinitions.from_attachment_function_pool(None, host["d"].const()))


def test_attachment_function_docstrings():
    assert k.AttachmentMutatingFunction.__doc__ == "A class used to call a mutable function." + NOTE
    assert k.AttachmentFunctionPoolFunctions.__doc__ == "A class used to represent the functions of a pool." + NOTE
    for kind in (k.AttachmentGettingFunction, k.AttachmentFunctionPool, k.AttachmentFunctionPoolFunctions):
        raises(TypeError, kind)


# ---- the remote service ----------------------------------------------------------

@contextlib.contextmanager
def peer(kind, variant=None):
    """The test peer in its own process; yields its address (port or path)."""
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        args = ["documents", "tcp"] if kind == "tcp" else ["documents", "unix", folder + "/svc"]
        if variant:
            args.append(variant)
        process = subprocess.Popen([str(TOOLS / "service_server_tool"), *args], stdout=subprocess.PIPE, text=True)
        try:
            line = process.stdout.readline().split()
            assert line[0] == "ready", line
            yield line[1].split(":")[1] if kind == "tcp" else line[1]
        finally:
            process.kill()
            process.wait()
            process.stdout.close()


def connect(kind, address, defs):
    if kind == "tcp":
        return k.ServiceRemote.connect("127.0.0.1", address, defs)
    return k.ServiceRemote.connect_local(address, defs)


@pytest.fixture(params=["tcp", "unix"])
def remote(request):
    with peer(request.param) as address:
        defs = k.Definitions()
        service = connect(request.param, address, defs)
        att = defs.const().check_attachment(service.definitions().attachments()[0].runtime_id())
        ms, keys = documents(defs, att, ["a", "b"])
        yield dict(kind=request.param, address=address, defs=defs, service=service, att=att, ms=ms, keys=keys)
        service.close()


def test_connect_extends_the_registry(remote):
    service, defs = remote["service"], remote["defs"]
    mine = {str(t.runtime_id()) for t in defs.const().types()}
    assert {str(t.runtime_id()) for t in service.definitions().types()} <= mine
    assert [a.identifier() for a in defs.const().attachments()] == ["Docs::Item.text"]
    assert type(service.definitions()) is k.DefinitionsConst
    if remote["kind"] == "tcp":
        assert service.peername() == "127.0.0.1:" + remote["address"]
        assert service.sockname().startswith("127.0.0.1:")
        raises(TypeError, lambda: k.ServiceRemote.connect("127.0.0.1", remote["address"], defs.const()))
    else:
        assert service.peername().isdigit() and service.sockname() == ""
        raises(TypeError, lambda: k.ServiceRemote.connect_local(remote["address"], defs.const()))
    assert not service.is_closed()
    raises(TypeError, k.ServiceRemote)


def test_lookups(remote):
    service = remote["service"]
    assert service.function_pool_funcs("nope") is None
    assert service.attachment_function_pool_funcs(k.ValueUUId(CALC_POOL)) is None
    raises(TypeError, lambda: service.function_pool_funcs(42), equal="pool_id_or_name must be str or uuid, not int")
    assert service.function_pool_funcs(CALC_POOL) is None
    funcs = service.function_pool_funcs(k.ValueUUId(CALC_POOL))
    assert type(funcs) is k.ServiceRemoteFunctionPoolFunctions and dir(funcs) == ["add"]
    assert type(service.attachment_function_pool_funcs(pool_id_or_name="docs")) is \
        k.ServiceRemoteAttachmentFunctionPoolFunctions
    assert (dir(service.pools), dir(service.attachment_pools)) == (["calc"], ["docs"])
    assert service.pools is not service.pools
    raises(TypeError, lambda: len(service.pools))
    raises(TypeError, lambda: len(service.pools.calc))
    raises(AttributeError, lambda: setattr(service, "pools", None))
    raises(TypeError, lambda: service.pools.__getattribute__(1), equal="attrib must be str, not int")
    raises(AttributeError, lambda: service.pools.nope)
    [calc] = service.function_pools()
    [docs] = service.attachment_function_pools()
    assert (type(calc), type(docs)) == (k.ServiceRemoteFunctionPool, k.ServiceRemoteAttachmentFunctionPool)
    assert (calc.name(), calc.documentation(), str(calc.uuid())) == ("calc", "Arithmetic.", CALC_POOL)
    assert [repr(f) for f in calc.functions()] == ["add(a: int32, b: int32) -> int32"]
    assert [repr(f) for f in docs.functions()] == [REMOTE_FILL, REMOTE_SNEAK]
    assert [f.is_mutable() for f in docs.functions()] == [True, False]
    assert calc.query("nope") is None and repr(calc.check("add").prototype()) == "add(a: int32, b: int32) -> int32"
    raises(k.TavikError, lambda: calc.check("nope"), ends="unregistered function nope.")
    raises(k.TavikError, lambda: docs.check("nope"), ends="unregistered function nope.")
    # names cut at a NUL byte would find "calc", "docs" and "add": refused as query refuses them
    for lookup in (lambda: service.function_pool_funcs("calc\0junk"),
                   lambda: service.attachment_function_pool_funcs("docs\0junk"),
                   lambda: getattr(service.pools, "calc\0junk"), lambda: getattr(service.attachment_pools, "docs\0"),
                   lambda: service.pools.calc["add\0junk"], lambda: getattr(service.pools.calc, "add\0junk"),
                   lambda: calc.query("add\0junk")):
        raises(ValueError, lookup, equal="embedded null character")


def test_calls(remote):
    service = remote["service"]
    add = service.pools.calc.add
    assert type(add) is k.ServiceRemoteFunction
    assert repr(add) == "add(a: int32, b: int32) -> int32\nAdd two numbers."
    assert add(1, 2) == 3 and add(-5, 2, ignored=True) == -3 and add(k.ValueInt32(2**31 - 1), 1) == -2**31
    assert type(add.service()) is k.ServiceRemote and add.pool().name() == "calc"
    assert repr(add.function()) == "add(a: int32, b: int32) -> int32"
    raises(TypeError, lambda: add(1), equal="add() takes 2 argument(s) but 1 were given")
    raises(TypeError, lambda: add(1, 2, 3), equal="add() takes 2 argument(s) but 3 were given")
    raises(k.TavikError, lambda: add(1, 2**40), contains="add.argument.b")
    assert add(2, 2) == 4  # nothing was sent: the connection is in step
    funcs = service.pools.calc
    raises(ValueError, lambda: funcs["nope"], equal="'nope' is not a registered function")
    raises(TypeError, lambda: funcs[1], equal="key must be str, not int")
    assert funcs["add"](3, 4) == 7


def test_callbacks_change_the_callers_documents(remote):
    ms, att, keys, docs = remote["ms"], remote["att"], remote["keys"], remote["service"].attachment_pools.docs
    rid = att.runtime_id()
    assert type(docs.fill) is k.ServiceRemoteAttachmentFunction and repr(docs.sneak) == REMOTE_SNEAK
    before = sets(ms)
    assert docs.sneak(ms.attachment_mutating(), rid, "z") == 2
    assert sets(ms) == before and texts(ms, att, keys) == ["a", "b"]
    assert docs.fill(ms.attachment_mutating(), rid, "y") == 2
    assert sets(ms) == before + 2 and texts(ms, att, keys) == ["y", "y"]
    raises(TypeError, lambda: docs.fill(ms.attachment_getting(), rid, "y"),
           equal=REMOTE_FILL + ": arg one must be attachmentMutating")
    raises(TypeError, lambda: docs.sneak(None, rid, "y"), equal=REMOTE_SNEAK + ": arg one must be attachmentMutating")
    raises(TypeError, lambda: docs.fill(ms.attachment_mutating(), rid),
           equal="fill() takes 3 argument(s) but 2 were given")
    raises(k.TavikError, lambda: docs.fill(ms.attachment_mutating(), rid, 5), contains="fill.argument.text")
    assert texts(ms, att, keys) == ["y", "y"]


def test_calls_from_threads_share_one_connection(remote):
    """Each call leaves the interpreter lock to the other threads while it
    waits; the service's mutex keeps the exchanges apart."""
    add, fill = remote["service"].pools.calc.add, remote["service"].attachment_pools.docs.fill
    ms, att = remote["ms"], remote["att"]
    failures = []

    def adder(base):
        for i in range(200):
            if add(base, i) != base + i:
                failures.append((base, i))

    def filler():
        for _ in range(50):
            if fill(ms.attachment_mutating(), att.runtime_id(), "t") != 2:
                failures.append("fill")

    threads = [threading.Thread(target=adder, args=(1000 * n,)) for n in range(3)]
    threads.append(threading.Thread(target=filler))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == [] and texts(ms, att, remote["keys"]) == ["t", "t"]


def test_closed_service(remote):
    service = remote["service"]
    add, fill = service.pools.calc.add, service.attachment_pools.docs.fill
    names = (service.peername(), service.sockname())
    service.close()
    service.close()
    assert service.is_closed()
    assert len(service.definitions().types()) > 0 and len(service.function_pools()) == 1
    assert dir(service.pools) == ["calc"] and (service.peername(), service.sockname()) == names
    text = "the connection to the server '%s' is no longer open" % names[1]
    raises(Exception, lambda: add(1, 2), equal=text)
    raises(Exception, add, equal=text)
    raises(Exception, lambda: fill(None), equal=text)


def test_service_as_kqm(remote):
    model = remote["service"].to_kqm_definitions()
    assert type(model) is k.KQMDefinitions
    assert (len(model.function_pools()), len(model.attachment_function_pools())) == (1, 1)
    assert len(model.attachments()) == 1


def test_docstrings():
    assert k.ServiceRemote.__doc__ == ("A class used to connect to a remote service. Use the static factory method\n"
                                       "connect(...) or connect_local(...)." + NOTE)
    assert k.ServiceRemoteAttachmentFunctionPoolFunctions.__doc__ == \
        "A class used to represent the remote attachment functions." + NOTE
    assert k.ServiceRemote.connect.__doc__ == "Connect to a remote service."
    assert k.ServiceRemote.pools.__doc__ == "all function pools."
    for name in ("FunctionPools", "AttachmentFunctionPools", "FunctionPoolFunctions", "AttachmentFunctionPoolFunctions",
                 "FunctionPool", "AttachmentFunctionPool", "FunctionPoolFunction",
                 "AttachmentFunctionPoolFunction", "Function", "AttachmentFunction"):
        raises(TypeError, getattr(k, "ServiceRemote" + name))


# ---- bad input -------------------------------------------------------------------

def call_add(service, defs, ms):
    return service.pools.calc.add(1, 2)


def call_fill(service, defs, ms):
    att = defs.const().attachments()[0]
    return service.attachment_pools.docs.fill(ms.attachment_mutating(), att.runtime_id(), "q")


@pytest.mark.parametrize("kind", ["tcp", "unix"])
@pytest.mark.parametrize("variant,prepare,call,error,text", [
    ("bad-name", None, None, k.TavikError, ":TypeErrors:81:"),
    ("closing", None, call_add, k.TavikError, "RPCMessageErrors"),
    ("closing", None, call_fill, k.TavikError, "RPCMessageErrors"),
    (None, "conflict", None, k.TavikError, ":TypeErrors:83:"),
    (None, None, lambda s, d, ms: s.attachment_pools.docs.fill(d, 1, "x"), TypeError, "arg one must be"),
    (None, None, lambda s, d, ms: s.pools.calc.add("one", 2), k.TavikError, "add.argument.a"),
])
def test_bad_input(kind, variant, prepare, call, error, text):
    with peer(kind, variant) as address:
        defs = k.Definitions()
        if prepare == "conflict":
            # a Docs::Item of another runtime id than the service's
            m = k.NameSpace(k.ValueUUId("5d0c1b2a-3e4f-4a5b-8c6d-7e8f9a0b1c2d"), "Docs")
            defs.create_concept(m, "Item", parent=defs.create_concept(m, "Base"))
        before = [repr(t) for t in defs.const().types()]
        if call is None:
            raises(error, lambda: connect(kind, address, defs), contains=text)
            assert [repr(t) for t in defs.const().types()] == before
            assert defs.const().attachments() == []
            return
        service = connect(kind, address, defs)
        ms, _ = documents(defs, defs.const().attachments()[0], ["a"])
        opcodes = sets(ms)
        raises(error, lambda: call(service, defs, ms), contains=text)
        assert sets(ms) == opcodes


@pytest.mark.parametrize("kind", ["tcp", "unix"])
def test_refused_connection(kind):
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        if kind == "tcp":
            with contextlib.closing(__import__("socket").socket()) as s:
                s.bind(("127.0.0.1", 0))
                port = str(s.getsockname()[1])
            raises(k.TavikError, lambda: k.ServiceRemote.connect("127.0.0.1", port, k.Definitions()),
                   contains="connect")
        else:
            raises(k.TavikError, lambda: k.ServiceRemote.connect_local(folder + "/none", k.Definitions()),
                   contains="connect")


@pytest.mark.parametrize("kind", ["tcp", "unix"])
def test_connect_waits_without_the_interpreter_lock(kind):
    """A peer that takes the connection and never answers: while connect
    waits, the other Python threads run, the peer's among them."""
    import socket
    import time
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        if kind == "tcp":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            address = str(listener.getsockname()[1])
        else:
            listener = socket.socket(socket.AF_UNIX)
            address = folder + "/mute"
            listener.bind(address)
        listener.listen(1)
        waiting = threading.Event()
        ticks = []

        def mute_peer():
            connection, _ = listener.accept()
            time.sleep(1.0)
            connection.close()

        def ticker():
            while not waiting.is_set():
                time.sleep(0.001)
            while waiting.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.01)

        threads = [threading.Thread(target=mute_peer), threading.Thread(target=ticker)]
        for thread in threads:
            thread.start()
        defs = k.Definitions()
        waiting.set()
        try:
            raises(k.TavikError, lambda: connect(kind, address, defs))
        finally:
            waiting.clear()
            for thread in threads:
                thread.join()
            listener.close()
        assert len(ticks) >= 20
        assert list(defs.const().types()) == []
