"""A file sink that waits on a full FIFO, interrupted by a signal: its
close(), its release without close() and a write given up when the signal's
handler raises (KeyboardInterrupt at Ctrl-C), as the interpreter's own files
give theirs up, and going on when the handler returns. Each case is a real
interpreter whose FIFO the test process holds open without reading; the test
sends the signal once the interpreter's main thread waits in its write.
The same for a file source that waits on a FIFO whose writer sends less than
a read asks for: the read given up consumes nothing, so the next read gets
every byte."""
import fcntl
import json
import os
import select
import signal
import struct
import subprocess
import sys
import threading
import time

import pytest

import kqtavik as k

TIMEOUT = 30

# What the interpreter writes as raw strings into a pipe of 64 KiB: the first
# goes to the FIFO at once (larger than the sink's buffer) and all but fills
# it, the second stays in the buffer until a close or release hands it over,
# the third (the "write" case) waits at once.
PIPE_BYTES = 1 << 16
FIRST = "".join("%05d" % i for i in range(13000))  # 65000 bytes
SECOND = "".join(chr(ord("a") + i % 26) for i in range(1000))
THIRD = "z" * 70000


def raw_string(text):
    """A string as the raw codec writes it: its byte count as 8 bytes little-endian, then its bytes."""
    data = text.encode()
    return struct.pack("<Q", len(data)) + data


BEFORE_WAIT = raw_string(FIRST)
EVERYTHING = {"close": raw_string(FIRST) + raw_string(SECOND), "write": raw_string(FIRST) + raw_string(THIRD)}
EVERYTHING["release"] = EVERYTHING["release while an exception unwinds"] = EVERYTHING["close"]


class Stop(Exception):
    pass


def child(how, path, signame):
    """The interpreter under test: fills the FIFO, then waits in how."""
    handled = []
    if signame == "SIGUSR1":
        def raising(signum, frame):
            raise Stop("stop")
        signal.signal(signal.SIGUSR1, raising)
    elif signame == "SIGUSR2":
        signal.signal(signal.SIGUSR2, lambda signum, frame: handled.append(signum))
    elif signame == "SIGHUP":
        def reentering(signum, frame):
            # calls into the sink whose wait the signal interrupted
            for name, call in (("write", lambda: k.StreamRawWriter(sinks[0].stream_raw_writing()).write_string("H")),
                               ("offset", lambda: sinks[0].offset()), ("close", lambda: sinks[0].close())):
                try:
                    handled.append("%s %r" % (name, call()))
                except Exception as error:  # noqa: B902 - what the handler meets is what is tested
                    handled.append("%s %s" % (name, type(error).__name__))
        signal.signal(signal.SIGHUP, reentering)
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append(u.exc_type.__name__)
    result = {}
    sinks = [k.StreamWriterFile(path)]
    writer = k.StreamRawWriter(sinks[0].stream_raw_writing())
    writer.write_string(FIRST)
    if how != "write":
        writer.write_string(SECOND)
        del writer
    print("waiting", flush=True)

    def unwind(sink):
        held = sink  # the last share, let go as the exception leaves the frame
        raise ValueError("kept")

    try:
        if how == "close":
            sinks[0].close()
        elif how == "release":
            del sinks[0]
        elif how == "release while an exception unwinds":
            unwind(sinks.pop())
        else:
            writer.write_string(THIRD)
        result["outcome"] = "returned"
    except BaseException as error:  # noqa: B902 - the interruption is what is tested
        result["outcome"] = type(error).__name__
    if how == "close":
        result["offset after"] = sinks[0].offset()
        result["second close"] = repr(sinks[0].close())
    result["unraisable"] = unraisable
    result["handled"] = len(handled)
    result["reentered"] = [h for h in handled if isinstance(h, str)]
    print(json.dumps(result), flush=True)
    if how == "write":
        # the sink stays open with what the FIFO did not take of its buffer:
        # its close hands that over once the test drains the FIFO
        del writer
        sinks[0].close()


def waits_in_pipe_write(pid, call="write"):
    """Whether the main thread of pid sleeps in a write into a full pipe (or a read of an empty one)."""
    task = "/proc/%d/task/%d/" % (pid, pid)
    try:
        with open(task + "stat") as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] != "S":
                return False
        with open(task + "wchan") as wchan:
            where = wchan.read().strip()
        if where not in ("", "0"):
            return where.endswith("pipe_" + call)
        with open(task + "syscall") as syscall:  # the kernel hides wchan: the syscall number of write or read
            return syscall.read().split()[0] == ("1" if call == "write" else "0")
    except OSError:
        return False


def drain(fd):
    """Every byte left in the FIFO, up to its end (the writer closed)."""
    os.set_blocking(fd, True)
    pieces = []
    while True:
        piece = os.read(fd, 1 << 16)
        if not piece:
            return b"".join(pieces)
        pieces.append(piece)


def run(tmp_path, how, signame):
    """Runs the child for how, signals it once it waits; its result and every byte it wrote."""
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, PIPE_BYTES)
    try:
        process = subprocess.Popen([sys.executable, __file__, how, path, signame], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + TIMEOUT
            if not select.select([process.stdout], [], [], TIMEOUT)[0]:
                raise subprocess.TimeoutExpired(process.args, TIMEOUT)
            assert process.stdout.readline() == "waiting\n"
            while not waits_in_pipe_write(process.pid):
                if time.monotonic() > deadline:
                    raise subprocess.TimeoutExpired(process.args, TIMEOUT)
                time.sleep(0.01)
            process.send_signal(getattr(signal, signame))
            line = ""
            if signame in ("SIGUSR2", "SIGHUP"):
                # the handler returns: the wait goes on until the FIFO is drained
                time.sleep(0.3)
                assert waits_in_pipe_write(process.pid)
            else:
                # the wait ended: the result comes before anything is drained
                if not select.select([process.stdout], [], [], TIMEOUT)[0]:
                    raise subprocess.TimeoutExpired(process.args, TIMEOUT)
                line = process.stdout.readline()
            got = []
            drainer = threading.Thread(target=lambda: got.append(drain(fd)))
            drainer.start()
            out, err = process.communicate(timeout=TIMEOUT)
            drainer.join(TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            pytest.fail("%s: no end within %d s (signal %s)" % (how, TIMEOUT, signame))
    finally:
        os.close(fd)
    assert process.returncode == 0, err[-2000:]
    return json.loads(line + out), got[0]


RAISED = {"SIGINT": "KeyboardInterrupt", "SIGUSR1": "Stop"}


@pytest.mark.parametrize("signame", ["SIGINT", "SIGUSR1"])
@pytest.mark.parametrize("how", ["close", "release", "release while an exception unwinds", "write"])
def test_a_wait_on_a_full_fifo_ends_when_the_signal_handler_raises(tmp_path, how, signame):
    result, got = run(tmp_path, how, signame)
    raised = RAISED[signame]
    # what the FIFO took stays, in order and once: the bytes written before the wait and a part of the rest
    assert got == EVERYTHING[how][:len(got)]
    assert len(BEFORE_WAIT) <= len(got) < len(EVERYTHING[how])
    if how == "close":
        assert result["outcome"] == raised
        # the interrupted close closed the file, as the interpreter's own files do
        assert result["offset after"] == 2**64 - 1
        assert result["second close"] == "None"
        assert result["unraisable"] == []
    elif how == "release":
        # a release has no caller: the exception goes to sys.unraisablehook
        assert result["outcome"] == "returned"
        assert result["unraisable"] == [raised]
    elif how == "release while an exception unwinds":
        assert result["outcome"] == "ValueError"
        assert result["unraisable"] == [raised]
    else:
        assert result["outcome"] == raised
        assert result["unraisable"] == []


@pytest.mark.parametrize("how", ["close", "release", "release while an exception unwinds", "write"])
def test_a_wait_on_a_full_fifo_goes_on_when_the_signal_handler_returns(tmp_path, how):
    result, got = run(tmp_path, how, "SIGUSR2")
    assert got == EVERYTHING[how]
    assert result["handled"] == 1
    assert result["outcome"] == ("ValueError" if how == "release while an exception unwinds" else "returned")
    assert result["unraisable"] == []
    if how == "close":
        assert result["offset after"] == 2**64 - 1
        assert result["second close"] == "None"


@pytest.mark.parametrize("how", ["close", "write"])
def test_a_signal_handler_that_calls_into_the_waiting_sink_is_refused_and_the_wait_goes_on(tmp_path, how):
    # The handler runs while the waiting call holds the sink: its write and
    # close fail without a byte and without waiting for themselves, its offset
    # answers; the waiting call ends as if the handler had done nothing.
    result, got = run(tmp_path, how, "SIGHUP")
    assert got == EVERYTHING[how]
    assert result["reentered"] == ["write TavikError", "offset %d" % (2**64 - 1), "close TavikError"]
    assert result["outcome"] == "returned"
    assert result["unraisable"] == []


def test_a_sink_in_a_fifo_that_is_drained_delivers_every_byte_without_a_signal(tmp_path):
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        for how in ("close", "release"):
            sink = k.StreamWriterFile(path)
            writer = k.StreamRawWriter(sink.stream_raw_writing())
            writer.write_string(FIRST)
            writer.write_string(SECOND)
            del writer
            got = []
            drainer = threading.Thread(target=lambda: (time.sleep(0.2), got.append(drain(fd))))
            drainer.start()
            if how == "close":
                sink.close()
            else:
                del sink
            drainer.join(TIMEOUT)
            assert got == [EVERYTHING["close"]], how
            os.set_blocking(fd, False)
    finally:
        os.close(fd)


# ---------------------------------------------------------------- a source that waits on a FIFO

# The reads of the source's interpreter, in order: each is given up once (or
# waits on) while the FIFO holds only the first part of its bytes, then asked
# again. The second goes from the FIFO straight into the result.
READ_DATA = bytes((i * 7 + i // 251) % 256 for i in range(20008))
READS = [("uint64", 8, 3), ("uint8s", 20000, 5000)]


def read_child(path, signame):
    """The interpreter under test: each read of READS, again when given up."""
    handled = []
    if signame == "SIGUSR1":
        def raising(signum, frame):
            raise Stop("stop")
        signal.signal(signal.SIGUSR1, raising)
    elif signame == "SIGUSR2":
        signal.signal(signal.SIGUSR2, lambda signum, frame: handled.append(signum))
    elif signame == "SIGHUP":
        def reentering(signum, frame):
            # calls into the source whose wait the signal interrupted
            for name, call in (("read", lambda: reader.read_uint8()), ("offset", lambda: source.offset()),
                               ("close", lambda: source.close())):
                try:
                    handled.append("%s %r" % (name, call()))
                except Exception as error:  # noqa: B902 - what the handler meets is what is tested
                    handled.append("%s %s" % (name, type(error).__name__))
        signal.signal(signal.SIGHUP, reentering)
    source = k.StreamReaderFile(path)
    reader = k.StreamRawReader(source.stream_raw_reading())
    print("waiting", flush=True)
    for kind, count, _ in READS:
        read = (lambda: reader.read_uint64()) if kind == "uint64" else (lambda: bytes(reader.read_uint8s(count)))
        result = {}
        try:
            result["got"] = repr(read())
            result["outcome"] = "returned"
        except BaseException as error:  # noqa: B902 - the interruption is what is tested
            result["outcome"] = type(error).__name__
            print(json.dumps(result), flush=True)
            result = {"got": repr(read())}
        result["handled"] = len(handled)
        result["reentered"] = [h for h in handled if isinstance(h, str)]
        del handled[:]
        print(json.dumps(result), flush=True)


def expected_reads():
    at, values = 0, []
    for kind, count, _ in READS:
        piece = READ_DATA[at:at + count]
        values.append(repr(struct.unpack("<Q", piece)[0] if kind == "uint64" else piece))
        at += count
    return values


def line_of(process):
    if not select.select([process.stdout], [], [], TIMEOUT)[0]:
        raise subprocess.TimeoutExpired(process.args, TIMEOUT)
    return json.loads(process.stdout.readline())


@pytest.mark.parametrize("signame", ["SIGINT", "SIGUSR1", "SIGUSR2", "SIGHUP"])
def test_a_read_waiting_on_a_fifo_ends_when_the_signal_handler_raises_and_loses_no_byte(tmp_path, signame):
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDWR)  # the writer's end, open before the source opens its own
    process = subprocess.Popen([sys.executable, __file__, "read", path, signame], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        if not select.select([process.stdout], [], [], TIMEOUT)[0]:
            raise subprocess.TimeoutExpired(process.args, TIMEOUT)
        assert process.stdout.readline() == "waiting\n"
        at = 0
        for (kind, count, first), value in zip(READS, expected_reads()):
            os.write(fd, READ_DATA[at:at + first])
            deadline = time.monotonic() + TIMEOUT
            while not waits_in_pipe_write(process.pid, "read"):
                if time.monotonic() > deadline:
                    raise subprocess.TimeoutExpired(process.args, TIMEOUT)
                time.sleep(0.01)
            process.send_signal(getattr(signal, signame))
            if signame in ("SIGUSR2", "SIGHUP"):
                # the handler returns: the wait goes on until the rest arrives
                time.sleep(0.3)
                assert waits_in_pipe_write(process.pid, "read"), kind
            else:
                assert line_of(process)["outcome"] == RAISED[signame], kind
            os.write(fd, READ_DATA[at + first:at + count])
            at += count
            result = line_of(process)
            assert result["got"] == value, kind
            if signame == "SIGUSR2":
                assert (result["handled"], result["outcome"]) == (1, "returned"), kind
            elif signame == "SIGHUP":
                # the handler's calls fail without a byte and without waiting for themselves
                assert result["reentered"] == ["read TavikError", "offset %d" % (2**64 - 1), "close TavikError"]
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        pytest.fail("no end within %d s (signal %s)" % (TIMEOUT, signame))
    finally:
        os.close(fd)
    assert process.returncode == 0, err[-2000:]


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read_child(*sys.argv[2:])
    else:
        child(*sys.argv[1:])
