"""FIFOs shared by threads of one process: readers of one source through any
mix of entry points, sinks released without close(), and large values
written in bounded pieces. Every case that could hang runs in its own
interpreter with a timeout."""
import os
import select
import struct
import subprocess
import sys
import tempfile
import threading

import pytest

import kqtavik as k

T = k.Type
NO = k.Definitions().const()
TIMEOUT = 60


def run_case(*args):
    """Runs this file as a program with args; its stdout, or a failure naming the hang."""
    try:
        run = subprocess.run([sys.executable, __file__, *map(str, args)], capture_output=True, text=True,
                             timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail("no end within %d s: %s" % (TIMEOUT, args))
    assert run.returncode == 0, run.stderr[-2000:]
    return run.stdout


def encoded(write):
    sink = k.StreamWriterBlob()
    write(k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    return bytes(sink.blob().encoded())


# ---------------------------------------------------------------- two readers of one FIFO

TUPLE = k.TypeTuple([T.INT32] * 300)
VECTOR_TYPE = k.TypeVector(T.INT32)
VECTOR = k.Value.create(VECTOR_TYPE, list(range(150)))
PATH = k.Path.from_field("a").key("x" * 300)
TEXT = "s" * 300

# Per entry: what one value's bytes are, and how each of the two readers takes
# one value (index 0 and 1) from a binary reader, answering whether it is the
# value written.
READERS = {
    "Type.read": (lambda s: T.write(TUPLE, s),
                  lambda i, r: T.read(r.stream_reading(), NO) == TUPLE),
    "Value.read": (lambda s: k.Value.write(VECTOR, s),
                   lambda i, r: k.Value.read(VECTOR_TYPE, r.stream_reading(), NO) == VECTOR),
    "Path.read": (lambda s: PATH.const().write(stream_writing=s),
                  lambda i, r: str(k.Path.read(r.stream_reading(), NO)) == str(PATH)),
    "Value.read and read_string": (
        lambda s: k.Value.write(k.ValueString(TEXT), s),
        lambda i, r: (k.Value.read(T.STRING, r.stream_reading(), NO) if i == 0 else r.read_string()) == TEXT),
}
COUNT = 200


def two_readers(entry, folder):
    """Two threads take whole values from one FIFO that a third thread feeds in pieces."""
    write, read = READERS[entry]
    data = encoded(write) * COUNT
    path = os.path.join(folder, "fifo")
    os.mkfifo(path)
    keep = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    wfd = os.open(path, os.O_WRONLY)
    source = k.StreamReaderFile(path)
    os.close(keep)
    got = [0, 0]
    wrong = []

    def reader(i):
        r = k.StreamBinaryReader(source.stream_raw_reading())
        try:
            while True:
                if not read(i, r):
                    wrong.append(i)
                got[i] += 1
        except k.TavikError:
            pass

    def feed():
        for at in range(0, len(data), 777):
            os.write(wfd, data[at:at + 777])
        os.close(wfd)
    threads = [threading.Thread(target=reader, args=(i,)) for i in (0, 1)] + [threading.Thread(target=feed)]
    [t.start() for t in threads]
    [t.join() for t in threads]
    print(sum(got), len(wrong))


@pytest.mark.parametrize("entry", sorted(READERS))
def test_two_readers_of_one_fifo_fed_by_a_thread_finish_with_every_value_whole(tmp_path, entry):
    for _ in range(2):
        with tempfile.TemporaryDirectory() as folder:
            assert run_case("two-readers", entry, folder).split() == [str(COUNT), "0"]


# ---------------------------------------------------------------- a sink released without close()

def release(folder, how):
    """A FIFO sink whose pipe is full, with bytes in its buffer, released while
    a Python thread of the process drains the other end."""
    path = os.path.join(folder, "fifo")
    os.mkfifo(path)
    rfd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    sink = k.StreamWriterFile(path)
    fill = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    filled = 0
    try:
        while True:
            filled += os.write(fill, b"f" * 4096)
    except BlockingIOError:
        pass
    os.close(fill)
    os.set_blocking(rfd, True)
    got = []
    started = threading.Event()

    def drain():
        started.wait()
        while True:
            piece = os.read(rfd, 1 << 16)
            if not piece:
                return
            got.append(piece)
    t = threading.Thread(target=drain)
    t.start()
    w = k.StreamBinaryWriter(sink.stream_raw_writing())
    w.write_string("x" * 100)
    del w
    threading.Timer(0.2, started.set).start()
    if how == "close":
        sink.close()
    elif how == "del":
        del sink
    elif how == "unwinding":
        def fails(held):
            raise ValueError("out")
        try:
            fails(sink)
        except ValueError:
            pass
        del sink
    t.join()
    data = b"".join(got)
    print(len(data) == filled + 108, data[filled:] == encoded(lambda s: k.Value.write(k.ValueString("x" * 100), s)))


@pytest.mark.parametrize("how", ["close", "del", "unwinding"])
def test_a_fifo_sink_released_while_a_thread_drains_it_delivers_every_byte(tmp_path, how):
    assert run_case("release", tmp_path, how).split() == ["True", "True"]


RECORDS = 5  # 5040 bytes: they all wait in the sink's buffer


def write_records(path, held=None):
    """Opens a sink on path and writes the records, which stay in its buffer;
    the sink and its writer go with the frame unless held keeps them."""
    sink = k.StreamWriterFile(path)
    w = k.StreamBinaryWriter(sink.stream_raw_writing())
    for _ in range(RECORDS):
        w.write_string("y" * 1000)
    if held is not None:
        held.extend((sink, w))
    return sink


def release_at_exit(path, how):
    """A process that fills the FIFO at path, whose reader is another process
    that waits a while, then writes records into a sink over it and ends in
    one of the ways of END: the records are handed over only once the reader
    drains the FIFO."""
    import atexit
    import multiprocessing
    fill = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(fill, b"f" * 4096)
    except BlockingIOError:
        pass
    os.close(fill)
    if how == "held to the end":
        globals()["kept"] = write_records(path, [])
        sys.exit(0)
    elif how == "closed at exit":
        atexit.register(write_records(path, []).close)
        sys.exit(0)
    elif how == "released, then os._exit":
        write_records(path)
        os._exit(0)
    elif how == "released in a forked child":
        # The parent released a sink of its own before the fork.
        write_records(os.devnull)
        pid = os.fork()
        if pid == 0:
            write_records(path)
            sys.exit(0)
        os.waitpid(pid, 0)
    else:
        worker = multiprocessing.get_context(how.split()[-1]).Process(target=write_records, args=(path,))
        worker.start()
        worker.join()
        sys.exit(worker.exitcode)


END = ["held to the end", "closed at exit", "released, then os._exit", "released in a forked child",
       "released by a multiprocessing worker started by fork", "released by a multiprocessing worker started by spawn"]


@pytest.mark.parametrize("how", END)
def test_a_fifo_sink_delivers_every_byte_however_its_process_ends(tmp_path, how):
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    program = subprocess.Popen([sys.executable, __file__, "exit", path, how], stderr=subprocess.PIPE, text=True)
    threading.Event().wait(0.3)
    os.set_blocking(fd, True)
    data = []
    # No writer open reads as an end: the end is the one after the program's.
    while True:
        piece = os.read(fd, 1 << 16)
        data.append(piece)
        if not piece:
            if program.poll() is not None:
                break
            threading.Event().wait(0.01)
    os.close(fd)
    assert (program.wait(TIMEOUT), program.stderr.read()) == (0, "")
    data = b"".join(data)
    records = encoded(lambda s: k.Value.write(k.ValueString("y" * 1000), s)) * RECORDS
    assert data.endswith(records) and data[:-len(records)] == b"f" * (len(data) - len(records)), len(data)


# ---------------------------------------------------------------- bounded hand-over

def big_write(folder, where):
    """Value.write of about 48 MB into a FIFO drained by another program or by
    a thread of this process, or into a regular file: the peak memory it adds
    (MB) and whether the bytes are those of the value."""
    import resource
    value = k.Value.create(k.TypeVector(T.STRING), ["x" * 1000] * 48000)
    path = os.path.join(folder, "big")
    reference = os.path.join(folder, "reference")
    sink = k.StreamWriterFile(reference)
    k.Value.write(value, k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    sink.close()
    expected = os.path.getsize(reference)
    drained = [0]
    if where != "file":
        os.mkfifo(path)
    if where == "program":
        reader = subprocess.Popen(["sh", "-c", "cmp '%s' '%s' && echo same" % (path, reference)],
                                  stdout=subprocess.PIPE, text=True)
    elif where == "thread":
        def drain():
            with open(path, "rb") as fifo, open(reference, "rb") as want:
                while True:
                    piece = fifo.read(1 << 16)
                    if not piece:
                        return
                    drained[0] += len(piece) if piece == want.read(len(piece)) else -(1 << 40)
        reader = threading.Thread(target=drain)
        reader.start()
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    sink = k.StreamWriterFile(path)
    k.Value.write(value, k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    sink.close()
    added = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) >> 10
    if where == "program":
        same = reader.communicate()[0].strip() == "same"
    elif where == "thread":
        reader.join()
        same = drained[0] == expected
    else:
        same = open(path, "rb").read() == open(reference, "rb").read()
    print(added, same)


@pytest.mark.parametrize("where", ["program", "thread", "file"])
def test_a_large_value_goes_into_a_fifo_in_bounded_pieces(tmp_path, where):
    added, same = run_case("big", tmp_path, where).split()
    assert same == "True"
    assert int(added) < 16


def test_a_whole_value_stays_one_unit_towards_another_writer_of_the_same_fifo(tmp_path):
    # Two threads write large values into one FIFO that a thread drains: each
    # value arrives whole, never interleaved with the other's bytes.
    assert run_case("interleave", tmp_path).split() == ["True"]


def interleave(folder):
    path = os.path.join(folder, "fifo")
    os.mkfifo(path)
    values = [k.Value.create(k.TypeVector(T.STRING), [c * 1000] * 3000) for c in "ab"]
    one = [encoded(lambda s, v=v: k.Value.write(v, s)) for v in values]
    got = []

    def drain():
        with open(path, "rb") as fifo:
            got.append(fifo.read())
    reader = threading.Thread(target=drain)
    reader.start()
    sink = k.StreamWriterFile(path)
    writing = k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing()
    writers = [threading.Thread(target=lambda v=v: [k.Value.write(v, writing) for _ in range(3)]) for v in values]
    [t.start() for t in writers]
    [t.join() for t in writers]
    sink.close()
    reader.join()
    data = got[0]
    pieces = []
    while data:
        for piece in one:
            if data.startswith(piece):
                pieces.append(piece)
                data = data[len(piece):]
                break
        else:
            break
    print(not data and sorted(pieces) == sorted(one * 3))



# ---------------------------------------------------------------- what another process sees of an open sink

# Strings written into a sink that stays open, and the bytes another process
# then sees: a string's count (8 bytes) waits in the sink's buffer, a string
# of a kilobyte or more goes to the file at once with everything before it.
SEEN = [([10], 0), ([1000], 0), ([2000], 2008), ([5000], 5008), ([8000], 8008), ([20000], 20008),
        ([10, 2000], 2026), ([7000, 2000], 9016)]


def test_another_process_sees_a_kilobyte_or_more_once_its_write_returns(tmp_path):
    path = str(tmp_path / "file")
    for strings, seen in SEEN:
        sink = k.StreamWriterFile(path)
        writer = k.StreamRawWriter(sink.stream_raw_writing())
        for n in strings:
            writer.write_string("a" * n)
        size = subprocess.run(["stat", "-c", "%s", path], capture_output=True, text=True, check=True).stdout
        assert int(size) == seen, strings
        del writer
        sink.close()
        assert os.path.getsize(path) == sum(n + 8 for n in strings)


def test_a_request_into_a_fifo_reaches_its_reader_before_the_writer_waits_for_the_answer(tmp_path):
    # A program that reads a request of 2008 bytes from a FIFO and answers on
    # its stdout: the writer keeps the sink open for its next request.
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    answering = (
        "import os, select, sys, time\n"
        "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
        "got, deadline = b'', time.monotonic() + 10\n"
        "while len(got) < 2008 and select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:\n"
        "    piece = os.read(fd, 1 << 16)\n"
        "    if not piece:\n"
        "        break\n"
        "    got += piece\n"
        "print(len(got), flush=True)\n")
    peer = subprocess.Popen([sys.executable, "-c", answering, path], stdout=subprocess.PIPE, text=True)
    sink = k.StreamWriterFile(path)
    try:
        k.StreamRawWriter(sink.stream_raw_writing()).write_string("r" * 2000)
        assert peer.communicate(timeout=TIMEOUT)[0].split() == ["2008"]
    finally:
        peer.kill()
        sink.close()


def test_a_program_started_while_a_fifo_sink_is_open_does_not_keep_its_reader_from_the_end(tmp_path):
    # The program inherits every descriptor it may: a sink's own is not among
    # them, so the reader sees the end at close(), as with the interpreter's files.
    path = str(tmp_path / "fifo")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        sink = k.StreamWriterFile(path)
        k.StreamRawWriter(sink.stream_raw_writing()).write_string("x")
        program = subprocess.Popen(["sleep", "30"], close_fds=False)
        try:
            sink.close()
            os.set_blocking(fd, True)
            assert select.select([fd], [], [], 10)[0]
            assert os.read(fd, 100) == struct.pack("<Q", 1) + b"x"
            assert select.select([fd], [], [], 10)[0], "no end while the program lives"
            assert os.read(fd, 100) == b""
        finally:
            program.kill()
            program.wait()
    finally:
        os.close(fd)

if __name__ == "__main__":
    case, rest = sys.argv[1], sys.argv[2:]
    if case == "two-readers":
        two_readers(*rest)
    elif case == "release":
        release(*rest)
    elif case == "exit":
        release_at_exit(*rest)
    elif case == "big":
        big_write(*rest)
    elif case == "interleave":
        interleave(*rest)
