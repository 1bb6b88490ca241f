"""Sockets, frames, shared memory and semaphores of the core, driven through
tests/tools/socket_tool in its own process; Python's socket and struct are the
reference for every byte."""
import os
import pathlib
import socket
import struct
import subprocess
import tempfile
import time

import pytest

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))


def start(*args):
    return subprocess.Popen([str(TOOLS / "socket_tool"), *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(process):
    out, err = process.communicate(timeout=30)
    return out.splitlines(), err


def frame(body):
    return struct.pack(">Q", len(body)) + body


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as path:
        yield path


def echo_server(kind, folder):
    if kind == "tcp":
        process = start("echo", "tcp")
    else:
        process = start("echo", "unix", folder + "/s")
    ready = process.stdout.readline().split()
    assert ready[0] == "ready"
    if kind == "tcp":
        host, port = ready[1].split(":")
        assert host == "127.0.0.1"
        sock = socket.create_connection((host, int(port)))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    else:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.connect(ready[1])
    return process, sock


@pytest.mark.parametrize("kind", ["tcp", "unix"])
def test_frames_echo_in_pieces(kind, folder):
    process, sock = echo_server(kind, folder)
    with sock:
        body = bytes(range(1, 27))
        sock.sendall(frame(body))
        echoed = recv_exactly(sock, 34)
        assert echoed[:8] == bytes.fromhex("000000000000001a")
        assert echoed == frame(body)

        # a header as 3 then 5 bytes, the body byte by byte: one whole message
        whole = frame(b"pieces")
        sock.sendall(whole[:3])
        time.sleep(0.02)
        sock.sendall(whole[3:8])
        for b in whole[8:]:
            time.sleep(0.005)
            sock.sendall(bytes([b]))
        assert recv_exactly(sock, len(whole)) == whole

        # two frames back to back come back as two
        sock.sendall(frame(b"first") + frame(b"second!"))
        assert recv_exactly(sock, 13) == frame(b"first")
        assert recv_exactly(sock, 15) == frame(b"second!")

        big = os.urandom(1 << 20)
        sock.sendall(frame(big))
        assert recv_exactly(sock, 8 + len(big)) == frame(big)

        # the peer closes in the middle of a body
        sock.sendall(struct.pack(">Q", 100) + b"only part")
    lines, _ = finish(process)
    assert lines[:3] == ["frames 5", "end Closed", "step false"]


@pytest.mark.parametrize("length", [2**31, 2**64 - 1])
def test_oversized_header_is_refused(length, folder):
    process, sock = echo_server("tcp", folder)
    with sock:
        sock.sendall(struct.pack(">Q", length))
        lines, _ = finish(process)
    assert lines == ["frames 0", f"error:message size {length} is greater than 2147483647 [step]."]


def test_announced_length_commits_no_memory(folder):
    process, sock = echo_server("unix", folder)
    with sock:
        sock.sendall(struct.pack(">Q", 1_500_000_000) + b"0123456789")
    lines, _ = finish(process)
    assert lines[:3] == ["frames 0", "end Closed", "step false"]
    assert int(lines[3].split()[1]) <= (1 << 20) + 10


def test_sent_frames_read_by_python(folder):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        process = start("send", "tcp", port, bytes(range(26)).hex(), "", "ff")
        conn, _ = listener.accept()
        with conn:
            data = recv_exactly(conn, 1000)
        lines, err = finish(process)
    assert process.returncode == 0, err
    assert data[:8] == bytes.fromhex("000000000000001a")
    assert data == frame(bytes(range(26))) + frame(b"") + frame(b"\xff")


def test_connect_texts():
    with socket.socket() as bound:
        bound.bind(("127.0.0.1", 0))
        port = bound.getsockname()[1]
    # a port bound and closed again: nothing listens there
    lines, _ = finish(start("connect", "127.0.0.1", port, 2))
    assert lines == [f"error:the function connect failed with error Connection refused [Socket(127.0.0.1:{port})]."]

    with pytest.raises(socket.gaierror) as resolver:
        socket.getaddrinfo("no-such-host.invalid", "54321", socket.AF_INET, socket.SOCK_STREAM)
    lines, _ = finish(start("connect", "no-such-host.invalid", "54321", 2))
    assert lines == [f"error:the function getaddrinfo failed with error {resolver.value.strerror} "
                     "[Socket(no-such-host.invalid:54321)]."]

    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        lines, _ = finish(start("connect", "127.0.0.1", port, 2))
        conn, peer = listener.accept()
        conn.close()
    # the client is named after its own end
    assert lines == [f"name Socket(127.0.0.1:{peer[1]})"]


def test_shared_memory_read_from_dev_shm():
    name = f"/tvk_py_shm_{os.getpid()}"
    path = pathlib.Path("/dev/shm") / name[1:]
    try:
        lines, err = finish(start("shm", name, 4096, 1000, "c0ffee"))
        assert lines == [], err
        data = path.read_bytes()
        assert len(data) == 4096
        assert data[1000:1003] == b"\xc0\xff\xee"
        assert data.count(0) == 4096 - 3
        assert (path.stat().st_mode & 0o777) == 0o600
        lines, _ = finish(start("shm", name, 16, 0, ""))
        assert lines == ["error:the function shm_open failed with error File exists [create]."]
    finally:
        path.unlink(missing_ok=True)


def test_semaphore_waited_in_one_process_posted_in_another():
    name = f"/tvk_py_sem_{os.getpid()}"
    file = pathlib.Path("/dev/shm") / ("sem." + name[1:])
    waiter = start("sem-wait", name)
    try:
        assert waiter.stdout.readline() == "waiting\n"
        assert file.exists()
        time.sleep(0.1)
        assert waiter.poll() is None  # still waiting for a unit
        lines, err = finish(start("sem-post", name))
        assert lines == [], err
        lines, _ = finish(waiter)
        assert lines == ["done"]
        assert not file.exists()
    finally:
        if waiter.poll() is None:
            waiter.kill()
        file.unlink(missing_ok=True)
