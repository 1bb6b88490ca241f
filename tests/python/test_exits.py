"""Processes that end while daemon threads are inside the module: a server's
step with a Python logger, clients' calls, stream reads and writes over FIFOs,
releases of sinks, a logger and an observer called from Python threads. The exiting interpreter
ends those threads as they take the interpreter lock back; every such process
must end with status 0 and nothing on stderr.

A fault of this kind shows in about one process in 80 when several share one
core, so each case runs several processes at once on one core, with the
interpreter switching threads far more often than by default to widen the
window. `make stress` (TAVIK_STRESS set) runs hundreds of each."""
import os
import subprocess
import sys
import tempfile

import pytest

STRESS = os.environ.get("TAVIK_STRESS") is not None
# Processes per case, and how many of them run at once on the one core.
RUNS = 400 if STRESS else 8
AT_ONCE = 8
SWITCH_INTERVAL = "1e-5"

PRELUDE = """
import logging, os, sys, threading, time
os.sched_setaffinity(0, {int(sys.argv[2])})
sys.setswitchinterval(float(sys.argv[3]))
import kqtavik as k
folder = sys.argv[1]
logger = logging.getLogger("exits")
logger.setLevel(logging.DEBUG)
logger.addHandler(logging.NullHandler())
lines = []
class Kept:
    def log(self, level, message):
        lines.append(message)
        logger.log(level, message)
def daemon(target, *args):
    threading.Thread(target=target, args=args, daemon=True).start()
def forever(call, *args):
    while True:
        call(*args)
def served(logging_, local):
    # a server stepped by a daemon thread, over a local socket or TCP (whose
    # port its first line names), and how to connect to it
    path = os.path.join(folder, "db.kq")
    k.CommitDatabase.create(path).close()
    socket = os.path.join(folder, "s")
    listener = k.Socket.create_passive_local(socket) if local else k.Socket.create_passive_inet("127.0.0.1", "0")
    server = k.CommitDatabaseServer(path, listener, logging_, k.Cancelation())
    server.start()
    daemon(forever, server.step, 1)
    if local:
        return lambda: k.CommitDatabaseRemote.connect_local(socket)
    host, port = lines[0].split(" ")[-1].split(":")
    return lambda: k.CommitDatabaseRemote.connect(host, port)
"""

CASES = {
    # The server's client threads log through a Python logger: native threads
    # that take the interpreter lock, as the interpreter ends.
    "serves with a python logger": """
connect = served(k.Logging.create(Kept()), local=False)
for _ in range(3):
    client = connect()
    client.ping()
    daemon(forever, client.ping)
time.sleep(0.1)
""",
    # Clients' calls and the server's step, each letting the interpreter lock
    # go while it waits, with no Python code on the server's side.
    "serves and calls without python code": """
connect = served(k.LoggerNull().logging(), local=True)
for _ in range(3):
    client = connect()
    client.ping()
    daemon(forever, client.ping)
time.sleep(0.1)
""",
    # A daemon thread writes values into a FIFO that another daemon thread
    # reads back, both without the interpreter lock while they wait.
    "reads and writes streams": """
path = os.path.join(folder, "fifo")
os.mkfifo(path)
keep = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
sink = k.StreamWriterFile(path)
source = k.StreamReaderFile(path)
os.close(keep)
writer = k.StreamBinaryWriter(sink.stream_raw_writing())
reader = k.StreamBinaryReader(source.stream_raw_reading())
value = k.Value.create(k.TypeVector(k.Type.STRING), ["v" * 100] * 50)
def write():
    while True:
        writer.write_string("s" * 300)
        k.Value.write(value, writer.stream_writing())
def read():
    while True:
        reader.read_string()
        k.Value.read(value.type(), reader.stream_reading(), k.Definitions().const())
daemon(write)
daemon(read)
time.sleep(0.1)
""",
    # Daemon threads create, write and release sinks (a device and a FIFO
    # that another daemon thread drains): each release flushes and takes the
    # interpreter lock back as the interpreter ends.
    "releases sinks": """
path = os.path.join(folder, "fifo")
os.mkfifo(path)
# one read end for the whole run, so that no release meets a closed FIFO
drained = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
def release(target):
    while True:
        sink = k.StreamWriterFile(target)
        k.StreamBinaryWriter(sink.stream_raw_writing()).write_string("r" * 3000)
        del sink
def drain():
    while True:
        try:
            if not os.read(drained, 1 << 16):
                time.sleep(0.001)
        except BlockingIOError:
            time.sleep(0.001)
daemon(drain)
daemon(release, path)
daemon(release, os.devnull)
time.sleep(0.1)
""",
    # Python threads log through a bridge to a Python logger and notify an
    # observer whose callbacks run Python code.
    "logs and notifies from python threads": """
logging_ = k.Logging.create(Kept())
def log():
    while True:
        logging_.log(3, "a line")
        del lines[:]
class Observer:
    def __getattr__(self, name):
        if not name.startswith("notify_"):
            raise AttributeError(name)
        return lambda *args: logger.debug(name)
notifier = k.CommitStoreNotifying.create(Observer())
daemon(log)
daemon(forever, notifier.notify_state_did_change)
daemon(forever, notifier.notify_database_did_open)
time.sleep(0.1)
""",
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_exits_while_a_daemon_thread_works(case):
    core = str(sorted(os.sched_getaffinity(0))[-1])
    program = PRELUDE + CASES[case]
    ends = []
    with tempfile.TemporaryDirectory(prefix="kqx") as folder:
        for start in range(0, RUNS, AT_ONCE):
            runs = []
            for n in range(start, min(start + AT_ONCE, RUNS)):
                work = os.path.join(folder, str(n))
                os.mkdir(work)
                runs.append(subprocess.Popen([sys.executable, "-c", program, work, core, SWITCH_INTERVAL],
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
            for run in runs:
                try:
                    err = run.communicate(timeout=60)[1]
                except subprocess.TimeoutExpired:
                    run.kill()
                    err = "no end within 60 s " + run.communicate()[1]
                ends.append((run.returncode, err[-500:]))
    faults = [end for end in ends if end != (0, "")]
    assert faults == [], "%d of %d processes did not end cleanly" % (len(faults), len(ends))
