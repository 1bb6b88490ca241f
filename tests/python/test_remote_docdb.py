"""The remote document-database protocol with exact frames: Python plays the
server for the client (tests/tools/docdb_client_tool, in its own process), and
a raw client of the test server (tests/tools/docdb_server_tool, in its own
process, over real database files that the sqlite3 tool reads afterwards).
Frames are built and parsed with struct and uuid."""
import os
import pathlib
import socket
import struct
import subprocess
import tempfile
import uuid

import pytest

TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))

CALL_DATABASES = uuid.UUID("6f9c1c93-4c7c-417a-a71c-9ea13cad530f")
CALL_SET_DATABASE = uuid.UUID("f1a042e0-bbbd-47be-ab91-c8ed70ccc9fe")
CALL_GET_DATABASE = uuid.UUID("f32fae45-e777-41c9-bead-5472b3f85fbc")
CALL_DEFINITIONS = uuid.UUID("375fab9b-2ef0-4523-8558-41ae720d719c")
CALL_CODEC_NAME = uuid.UUID("dca55759-86c3-446a-b4f7-ab88a7dc1c0f")
CALL_BEGIN_TRANSACTION = uuid.UUID("41ab4790-010a-440b-98ff-b808a97a2797")
RETURN_VOID = uuid.UUID("2849cd83-ba8d-4619-9bd5-0100ed1d52f7")
RETURN_STRING = uuid.UUID("a0af999c-566a-4e99-9530-fc27172eaaee")
RETURN_OPTIONAL_STRING = uuid.UUID("c05107e7-2503-4f37-aa1e-02d8061b8d64")
RETURN_VECTOR_OF_STRING = uuid.UUID("667205eb-1a75-4a6d-bb6e-c0065c42af94")
RETURN_DEFINITIONS = uuid.UUID("c094c109-47a8-4829-81d4-3d54c8355f3a")
RETURN_PONG = uuid.UUID("94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf")
THROW_ERROR = uuid.UUID("896e5f57-3c80-4778-b57b-d7e5b1347644")


def body(packet_id, fields=b""):
    return b"\x0d" + packet_id.bytes + b"\x0f" + struct.pack("<Q", len(fields)) + fields


def frame(data):
    return struct.pack(">Q", len(data)) + data


def string(text):
    data = text.encode()
    return b"\x0e" + struct.pack("<Q", len(data)) + data


def uint64(value):
    return b"\x04" + struct.pack("<Q", value)


def strings(names):
    return uint64(len(names)) + b"".join(string(name) for name in names)


def receive_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            return data
        data += chunk
    return data


def receive_frame(sock):
    head = receive_exactly(sock, 8)
    if len(head) < 8:
        return None
    (length,) = struct.unpack(">Q", head)
    return receive_exactly(sock, length)


def split(data):
    assert data[0] == 0x0D and data[17] == 0x0F
    (length,) = struct.unpack("<Q", data[18:26])
    assert len(data) == 26 + length
    return uuid.UUID(bytes=data[1:17]), data[26:]


def parse_strings(fields):
    assert fields[0] == 4
    (count,) = struct.unpack("<Q", fields[1:9])
    at, names = 9, []
    for _ in range(count):
        assert fields[at] == 14
        (length,) = struct.unpack("<Q", fields[at + 1:at + 9])
        names.append(fields[at + 9:at + 9 + length].decode())
        at += 9 + length
    assert at == len(fields)
    return names


EMPTY_REGISTRY = b"\x00\x01" + uint64(0) + uint64(0)


def serve_client(args, answers):
    """Runs the client tool against a peer that answers the calls in turn;
    answers the received call bodies and what the tool printed."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        port = listener.getsockname()[1]
        client = subprocess.Popen([str(TOOLS / "docdb_client_tool"), args[0], str(port), *args[1:]],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        listener.settimeout(10)
        conn, _ = listener.accept()
        received = []
        with conn:
            conn.settimeout(10)
            for answer in answers:
                call = receive_frame(conn)
                if call is None:
                    break
                received.append(call)
                conn.sendall(frame(answer))
            # the client closes its connection when it is done
            assert receive_frame(conn) is None
        out, err = client.communicate(timeout=10)
    return received, out.decode()


def test_databases_sends_one_exact_frame_and_closes():
    received, out = serve_client(["databases"], [body(RETURN_VECTOR_OF_STRING, strings(["b", "a", "c"]))])
    assert [frame(call) for call in received] == [bytes.fromhex(
        "000000000000001a" + "0d" + "6f9c1c934c7c417aa71c9ea13cad530f" + "0f" + "0000000000000000")]
    assert out == "b\na\nc\nend\n"


def test_databases_of_a_server_offering_none():
    _, out = serve_client(["databases"], [body(RETURN_VECTOR_OF_STRING, strings([]))])
    assert out == "end\n"


def test_connect_selects_then_asks_definitions_then_codec():
    received, out = serve_client(["connect", "main"], [
        body(RETURN_VOID),
        body(RETURN_DEFINITIONS, EMPTY_REGISTRY),
        body(RETURN_STRING, string("StreamBinary")),
        body(RETURN_STRING, string("StreamTokenBinary")),
    ])
    assert [split(call) for call in received] == [
        (CALL_SET_DATABASE, string("main")),
        (CALL_DEFINITIONS, b""),
        (CALL_CODEC_NAME, b""),
        (CALL_CODEC_NAME, b""),
    ]
    lines = out.splitlines()
    assert lines[0] == "connected"
    assert len(lines[1]) == 40 and int(lines[1], 16) >= 0
    # the codec name is asked again each time
    assert lines[2] == "StreamTokenBinary"


def error_fields(host, process, component, domain, code, message):
    return (string(host) + string(process) + string(component) + string(domain) + b"\x07" +
            struct.pack("<i", code) + string(message))


@pytest.mark.parametrize("answers, printed", [
    # a refused name: the server's own error, naming its process and host
    ([body(THROW_ERROR, error_fields("farhost", "farproc", "Tavik.Far", "FarErrors", 3,
                                     "No such database [setDatabase]."))],
     "error:[farproc@farhost]:Tavik.Far:FarErrors:3:No such database [setDatabase]."),
    # a null registry is refused at once
    ([body(RETURN_VOID), body(RETURN_DEFINITIONS, b"\x00\x00")],
     ":Tavik.DatabaseRemoteRPCSideClient:ContainerErrors:0:Unexpected null value [setDatabase]."),
    # a kind the protocol lacks
    ([body(RETURN_PONG)],
     ":Tavik.DatabaseRemoteRPCSideClient:RPCErrors:1:"
     "Unknown RPC packet ID {94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf} [decode]."),
    # an unknown codec name, after the registry was taken
    ([body(RETURN_VOID), body(RETURN_DEFINITIONS, EMPTY_REGISTRY), body(RETURN_STRING, string("Nope"))],
     ":CodecErrors:"),
])
def test_connect_failures(answers, printed):
    _, out = serve_client(["connect", "main"], answers)
    assert out.startswith("error:") and printed in out, out


@pytest.fixture
def server():
    """The test server on a Unix socket in a short temporary folder, or on TCP."""
    started = []

    def start(family, names):
        folder = tempfile.mkdtemp(prefix="tvkd")
        path = os.path.join(folder, "s")
        process = subprocess.Popen([str(TOOLS / "docdb_server_tool"), family, path, folder, *names],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        started.append(process)
        ready = process.stdout.readline().decode().split()
        assert ready[0] == "ready", ready
        if family == "unix":
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(ready[1])
        else:
            sock = socket.create_connection(("127.0.0.1", int(ready[1])))
        sock.settimeout(10)
        return sock, pathlib.Path(folder)

    yield start
    for process in started:
        process.stdin.close()
        process.wait(timeout=10)


def exchange(sock, packet_id, fields=b""):
    sock.sendall(frame(body(packet_id, fields)))
    return split(receive_frame(sock))


@pytest.mark.parametrize("family", ["tcp", "unix"])
def test_raw_client_of_the_test_server(server, family):
    sock, folder = server(family, ["main", "other"])
    with sock:
        assert exchange(sock, CALL_DATABASES) == (RETURN_VECTOR_OF_STRING, strings(["main", "other"]))
        assert exchange(sock, CALL_SET_DATABASE, string("main")) == (RETURN_VOID, b"")
        assert exchange(sock, CALL_CODEC_NAME) == (RETURN_STRING, string("StreamBinary"))
        assert exchange(sock, CALL_GET_DATABASE) == (RETURN_OPTIONAL_STRING, b"\x00\x01" + string("main"))
        assert exchange(sock, CALL_BEGIN_TRANSACTION, b"\x01\x02") == (RETURN_VOID, b"")
        # a second begin is the backend's error, sent as an error packet
        packet_id, fields = exchange(sock, CALL_BEGIN_TRANSACTION, b"\x01\x00")
        assert packet_id == THROW_ERROR
        # an unselected name is refused
        packet_id, fields = exchange(sock, CALL_SET_DATABASE, string("absent"))
        assert packet_id == THROW_ERROR and b"No database named absent." in fields
    # The server rolls the client's transaction back once it sees the close: the tool waits for that as
    # a second connection would.
    out = subprocess.run(["sqlite3", "-cmd", ".timeout 10000", str(folder / "main.db"), "PRAGMA integrity_check; "
                          "SELECT CAST(data AS TEXT) FROM kq_metadata WHERE identifier = 'Documentation'"],
                         capture_output=True, check=True).stdout.decode()
    assert out == "ok\nserved main\n"
