"""The remote-service client against a raw peer: Python plays the service with
plain sockets, builds every answer with struct and uuid, and checks the exact
CallService frame that tests/tools/service_client_tool sends when it connects."""
import os
import pathlib
import socket
import struct
import subprocess
import tempfile
import uuid

import pytest

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))

CALL_SERVICE = uuid.UUID("7604dd0d-2460-461b-b98c-0816b80324d7")
RETURN_SERVICE = uuid.UUID("270c8bed-be84-40f1-b977-b2969f94c28b")
RETURN_VOID = uuid.UUID("2849cd83-ba8d-4619-9bd5-0100ed1d52f7")
THROW_ERROR = uuid.UUID("896e5f57-3c80-4778-b57b-d7e5b1347644")


def uint64(value):
    return b"\x04" + struct.pack("<Q", value)


def string(text):
    data = text.encode()
    return b"\x0e" + struct.pack("<Q", len(data)) + data


def body(packet_id, fields=b""):
    return b"\x0d" + packet_id.bytes + b"\x0f" + struct.pack("<Q", len(fields)) + fields


# An empty registry: no types, no attachments.
EMPTY_REGISTRY = uint64(0) + uint64(0)


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def serve_once(kind, folder, answer):
    """Runs the client tool against a one-shot peer; answers the first frame
    with answer. Gives the frame's body, what the peer read after answering,
    and the tool's output lines."""
    if kind == "tcp":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        args = ["connect", "tcp", "127.0.0.1", str(listener.getsockname()[1])]
    else:
        path = folder + "/svc"
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        args = ["connect", "unix", path]
    listener.listen(1)
    listener.settimeout(20)
    process = subprocess.Popen([str(TOOLS / "service_client_tool"), *args], stdout=subprocess.PIPE, text=True)
    try:
        peer, _ = listener.accept()
        peer.settimeout(20)
        with peer:
            (length,) = struct.unpack(">Q", recv_exactly(peer, 8))
            frame = recv_exactly(peer, length)
            peer.sendall(struct.pack(">Q", len(answer)) + answer)
            rest = peer.recv(1)
        out, _ = process.communicate(timeout=20)
    finally:
        listener.close()
        if process.poll() is None:
            process.kill()
            process.wait()
    return frame, rest, out.splitlines()


def error_record(component, domain, code, message):
    return (string("host") + string("proc") + string(component) + string(domain) + b"\x07" + struct.pack("<i", code) +
            string(message))


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="tvk", dir="/tmp") as path:
        yield path


@pytest.mark.parametrize("kind", ["tcp", "unix"])
@pytest.mark.parametrize("answer_id,answer_fields", [
    (RETURN_VOID, b""),
    (THROW_ERROR, error_record("Svc", "SvcErrors", 3, "no service")),
])
def test_call_service_frame_and_a_wrong_answer(kind, folder, answer_id, answer_fields):
    frame, rest, out = serve_once(kind, folder, body(answer_id, answer_fields))
    assert frame.startswith(bytes.fromhex("0d7604dd0d2460461bb98c0816b80324d70f"))
    assert frame == body(CALL_SERVICE, EMPTY_REGISTRY)
    # the client closed the connection after the refused answer
    assert rest == b""
    assert out[0].startswith("error:[")
    assert out[0].endswith(":Tavik.ServiceRemoteRPCSideClient:RPCErrors:11:Expected return packet "
                           "ReturnServiceFunctionPool, got packetId {%s}." % answer_id)


@pytest.mark.parametrize("kind", ["tcp", "unix"])
def test_a_service_without_pools(kind, folder):
    frame, rest, out = serve_once(kind, folder, body(RETURN_SERVICE, EMPTY_REGISTRY + uint64(0) + uint64(0)))
    assert frame == body(CALL_SERVICE, EMPTY_REGISTRY)
    assert out == ["connected 0 0", "closed"]
    assert rest == b""


@pytest.mark.parametrize("fields,text", [
    (EMPTY_REGISTRY + uint64(2**64 - 1), ":StreamErrors:2:"),
    (EMPTY_REGISTRY + uint64(0) + uint64(2**64 - 1), ":StreamErrors:2:"),
    (EMPTY_REGISTRY + uint64(1) + b"\x0d" + bytes(16) + string("p") + string("") + uint64(2**64 - 1),
     ":StreamErrors:2:"),
    (EMPTY_REGISTRY, ":StreamErrors:2:"),
])
def test_bad_service_descriptions_are_refused(fields, text, folder):
    frame, rest, out = serve_once("tcp", folder, body(RETURN_SERVICE, fields))
    assert frame == body(CALL_SERVICE, EMPTY_REGISTRY)
    assert text in out[0], out
    assert rest == b""
