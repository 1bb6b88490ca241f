"""The commit database server in its own process (tests/tools/commitdb_server_tool),
played by raw peers: Python builds every frame with struct and uuid and checks the
exact answers, and reads the server's log lines afterwards."""
import os
import pathlib
import signal
import socket
import struct
import subprocess
import tempfile
import uuid

import pytest

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))

PING = uuid.UUID("4699f1b4-1efb-4163-a5fb-3b8bd69aafcc")
PONG = uuid.UUID("94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf")
UPLOAD = uuid.UUID("612d3514-b175-489a-91a8-d82c6ce9ed13")
DOWNLOAD = uuid.UUID("20d3e400-612d-48bf-a929-a1d3c24d6f2c")
OPTIONAL_BLOB = uuid.UUID("e4d771f5-7227-45fb-9e8e-10aa0822052d")
VOID = uuid.UUID("2849cd83-ba8d-4619-9bd5-0100ed1d52f7")
THROW_ERROR = uuid.UUID("896e5f57-3c80-4778-b57b-d7e5b1347644")


def body(packet_id, fields=b""):
    return b"\x0d" + packet_id.bytes + b"\x0f" + struct.pack("<Q", len(fields)) + fields


def blob(data):
    return b"\x0f" + struct.pack("<Q", len(data)) + data


def frame(data):
    return struct.pack(">Q", len(data)) + data


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def exchange(sock, data):
    sock.sendall(frame(data))
    (length,) = struct.unpack(">Q", recv_exactly(sock, 8))
    return recv_exactly(sock, length)


def split(answer):
    assert answer[0] == 0x0D and answer[17] == 0x0F
    (length,) = struct.unpack("<Q", answer[18:26])
    assert len(answer) == 26 + length
    return uuid.UUID(bytes=answer[1:17]), answer[26:]


def parse_error(fields):
    at = 0
    values = []
    for kind in ("s", "s", "s", "s", "i", "s"):
        if kind == "s":
            assert fields[at] == 14
            (length,) = struct.unpack("<Q", fields[at + 1:at + 9])
            values.append(fields[at + 9:at + 9 + length].decode())
            at += 9 + length
        else:
            assert fields[at] == 7
            values.append(struct.unpack("<i", fields[at + 1:at + 5])[0])
            at += 5
    assert at == len(fields)
    return dict(zip(("host", "process", "component", "domain", "code", "message"), values))


class Served:
    """A server process on a fresh commit database file."""

    def __init__(self, folder, kind):
        self.file = os.path.join(folder, "served.kqc")
        subprocess.run([str(TOOLS / "commitdb_server_tool"), "create", self.file], check=True,
                       capture_output=True)
        args = ["tcp"] if kind == "tcp" else ["unix", os.path.join(folder, "s")]
        self.process = subprocess.Popen([str(TOOLS / "commitdb_server_tool"), "serve", self.file, *args],
                                        stdout=subprocess.PIPE, text=True)
        self.head = []
        while True:
            line = self.process.stdout.readline()
            assert line, self.head
            if line.startswith("ready "):
                break
            self.head.append(line.rstrip("\n"))
        ready = line.split()
        self.kind, self.address = kind, ready[1]

    def connect(self):
        if self.kind == "tcp":
            host, port = self.address.split(":")
            return socket.create_connection((host, int(port)))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.connect(self.address)
        return sock

    def stop(self):
        """Ends the server and answers its log lines."""
        self.process.send_signal(signal.SIGTERM)
        out, _ = self.process.communicate(timeout=20)
        assert self.process.returncode == 0, out
        return self.head + out.split("\n")


@pytest.fixture(params=["tcp", "unix"])
def served(request):
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        server = Served(folder, request.param)
        yield server
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()


def test_raw_frames_get_exact_answers(served):
    with served.connect() as sock:
        ping = frame(body(PING))
        assert ping.hex() == "000000000000001a0d4699f1b41efb4163a5fb3b8bd69aafcc0f0000000000000000"
        sock.sendall(ping)
        answer = recv_exactly(sock, 34)
        assert answer.hex() == "000000000000001a0d94a13ea50ba14baa8d40c7b35d9eedcf0f0000000000000000"

        assert exchange(sock, body(UPLOAD, blob(bytes(5_000_000)))) == body(VOID)
        # a present, empty blob
        assert exchange(sock, body(DOWNLOAD, blob(b""))) == body(OPTIONAL_BLOB, b"\x00\x01" + blob(b""))
        assert exchange(sock, body(DOWNLOAD, blob(bytes(3)))) == body(OPTIONAL_BLOB, b"\x00\x01" + blob(bytes(3)))

        for sent, named in ((VOID, VOID), (uuid.UUID(int=0), THROW_ERROR)):
            packet_id, fields = split(exchange(sock, body(sent)))
            assert packet_id == THROW_ERROR
            error = parse_error(fields)
            assert (error["domain"], error["code"]) == ("RPCErrors", 1)
            assert error["message"] == "Unknown RPC packet ID {" + str(named) + "} [_call]."
            assert error["host"] == socket.gethostname()
            assert error["process"] == f"pid({served.process.pid})"
        # still served
        assert exchange(sock, body(PING)) == body(PONG)
    served.stop()


def test_a_bad_header_ends_that_client_alone(served):
    with served.connect() as other, served.connect() as bad:
        assert exchange(other, body(PING)) == body(PONG)
        bad.sendall(bytes.fromhex("0000000080000000"))
        assert recv_exactly(bad, 1) == b""
        assert exchange(other, body(PING)) == body(PONG)
    served.stop()


def test_log_lines_name_each_client(served):
    with served.connect() as sock:
        peer = sock.getsockname()
        assert exchange(sock, body(PING)) == body(PONG)
        assert exchange(sock, body(PING)) == body(PONG)
    lines = served.stop()
    assert lines[0] == "CRI:Waiting at " + ("127.0.0.1:" + served.address.split(":")[1]
                                           if served.kind == "tcp" else served.address)
    started = [line for line in lines if line.endswith("]:Loop Started")]
    assert len(started) == 1
    prefix = started[0][len("INF:"):-len("Loop Started")]
    if served.kind == "tcp":
        assert prefix == f"[127.0.0.1:{peer[1]}]:"
    assert started[0].startswith("INF:[")
    assert "DBG:" + prefix + "1:CallPing -> ReturnPong [26 -> 26]" in lines
    assert "DBG:" + prefix + "2:CallPing -> ReturnPong [26 -> 26]" in lines
    assert "INF:" + prefix + "Loop Ended" in lines
    assert lines[-2:] == ["end", ""]


def test_the_file_is_sound_afterwards(served):
    with served.connect() as sock:
        assert exchange(sock, body(PING)) == body(PONG)
    served.stop()
    check = subprocess.run(["sqlite3", served.file, "PRAGMA integrity_check"], capture_output=True, text=True)
    assert check.stdout == "ok\n"
