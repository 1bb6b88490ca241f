"""Packets over a real connection: the answering end is tests/tools/rpc_tool in
its own process; Python builds every call body with struct and uuid and parses
every answer field by field."""
import os
import pathlib
import socket
import struct
import subprocess
import tempfile
import uuid

import pytest

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))

PONG = uuid.UUID("94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf")
VOID = uuid.UUID("2849cd83-ba8d-4619-9bd5-0100ed1d52f7")
BOOL = uuid.UUID("b0a14f40-b9b6-47ee-a08a-ebbe0333c688")
STRING = uuid.UUID("a0af999c-566a-4e99-9530-fc27172eaaee")
SET_OF_UUID = uuid.UUID("3285d794-8e0b-4d35-92b0-abbf63d3c1db")
THROW_ERROR = uuid.UUID("896e5f57-3c80-4778-b57b-d7e5b1347644")


def body(packet_id, fields=b""):
    return b"\x0d" + packet_id.bytes + b"\x0f" + struct.pack("<Q", len(fields)) + fields


def string(text):
    data = text.encode()
    return b"\x0e" + struct.pack("<Q", len(data)) + data


class Fields:
    """Reads the token-prefixed values of a fields blob."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, token, size):
        assert self.data[self.at] == token
        value = self.data[self.at + 1:self.at + 1 + size]
        self.at += 1 + size
        return value

    def string(self):
        (length,) = struct.unpack("<Q", self.take(14, 8))
        value = self.data[self.at:self.at + length].decode()
        self.at += length
        return value

    def int32(self):
        return struct.unpack("<i", self.take(7, 4))[0]

    def done(self):
        return self.at == len(self.data)


def split(answer):
    assert answer[0] == 0x0D and answer[17] == 0x0F
    (length,) = struct.unpack("<Q", answer[18:26])
    assert len(answer) == 26 + length
    return uuid.UUID(bytes=answer[1:17]), answer[26:]


def parse_error(fields):
    f = Fields(fields)
    error = dict(host=f.string(), process=f.string(), component=f.string(), domain=f.string(), code=f.int32(),
                 message=f.string())
    assert f.done()
    return error


def exchange(sock, data):
    sock.sendall(struct.pack(">Q", len(data)) + data)
    header = recv_exactly(sock, 8)
    (length,) = struct.unpack(">Q", header)
    return recv_exactly(sock, length)


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


@pytest.mark.parametrize("kind", ["tcp", "unix"])
def test_calls_answered_by_another_process(kind):
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as folder:
        args = ["serve", "tcp"] if kind == "tcp" else ["serve", "unix", folder + "/rpc"]
        process = subprocess.Popen([str(TOOLS / "rpc_tool"), *args], stdout=subprocess.PIPE, text=True)
        ready = process.stdout.readline().split()
        assert ready[0] == "ready", ready
        if kind == "tcp":
            host, port = ready[1].split(":")
            sock = socket.create_connection((host, int(port)))
        else:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(ready[1])
        with sock:
            pong = body(PONG)
            assert pong.hex() == "0d94a13ea50ba14baa8d40c7b35d9eedcf0f0000000000000000"
            assert exchange(sock, pong) == body(VOID)

            answer = exchange(sock, body(BOOL, b"\x00\x01"))
            assert answer == body(BOOL, b"\x00\x00")
            assert answer.endswith(bytes.fromhex("0f02000000000000000000"))

            ids = sorted([uuid.uuid4(), uuid.uuid4()], key=lambda u: u.bytes)
            fields = struct.pack("<BQ", 4, 2) + b"".join(b"\x0d" + u.bytes for u in reversed(ids))
            # the set comes back in ascending byte order
            assert exchange(sock, body(SET_OF_UUID, fields)) == body(
                SET_OF_UUID, struct.pack("<BQ", 4, 2) + b"".join(b"\x0d" + u.bytes for u in ids))

            packet_id, fields = split(exchange(sock, body(STRING, string("nope"))))
            assert packet_id == THROW_ERROR
            error = parse_error(fields)
            assert error == dict(host=socket.gethostname(), process=f"pid({process.pid})",
                                 component="Tavik.RPCToolServer", domain="TestErrors", code=7, message="nope")

            unknown = uuid.uuid4()
            packet_id, fields = split(exchange(sock, body(unknown, b"ignored")))
            assert packet_id == THROW_ERROR
            error = parse_error(fields)
            assert error["component"] == "Tavik.RPCToolServer"
            assert (error["domain"], error["code"]) == ("RPCErrors", 1)
            assert error["message"] == "Unknown RPC packet ID {" + str(unknown) + "} [decode]."

            # a partial frame, then the close: the answering end stops
            sock.sendall(struct.pack(">Q", 40) + b"\x0d")
        out, _ = process.communicate(timeout=30)
    lines = out.splitlines()
    assert lines[-1] == "end"
    assert len(lines) == 6
    first = lines[0]
    if kind == "tcp":
        assert first.startswith("[127.0.0.1:")
    assert first.endswith("]:1:ReturnPong -> ReturnVoid [26 -> 26]")
    assert lines[1].endswith("]:2:ReturnBool(true) -> ReturnBool(false) [28 -> 28]")
    assert lines[2].endswith("]:3:ReturnSetOfUUId(count=2) -> ReturnSetOfUUId(count=2) [69 -> 69]")
    assert "]:4:ReturnString(nope) -> ThrowError([pid(" in lines[3]
    assert "]:5:ThrowError([pid(" in lines[4]
