"""Remote calls through kqtavik against a plain Python socket ping-pong, in the
same run.

10,000 calls of add(a: int32, b: int32) -> int32 of the test peer's pool
"calc" (tests/tools/service_server_tool in its own process, over TCP on
127.0.0.1: the arguments converted and encoded, one frame each way, the
result decoded and checked) against 10,000 round trips of a Python socket
carrying two struct-packed ints to an echo thread over TCP on 127.0.0.1, with
TCP_NODELAY on both ends. The ratio is the ping-pong's time over kqtavik's:
1 would mean as fast as the bare Python round trip. Best of several trials,
in wall-clock time (both sides wait on the network).
"""
import contextlib
import os
import pathlib
import socket
import struct
import subprocess
import sys
import threading
import time

import kqtavik

CALLS = 10_000
TRIALS = 5
TOOLS = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))
PAIR = struct.Struct("<ii")


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def echo(listener):
    peer, _ = listener.accept()
    peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with peer:
        while (data := recv_exactly(peer, PAIR.size)) is not None:
            peer.sendall(data)


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def main():
    process = subprocess.Popen([str(TOOLS / "service_server_tool"), "documents", "tcp"], stdout=subprocess.PIPE,
                               text=True)
    listener = socket.create_server(("127.0.0.1", 0))
    thread = threading.Thread(target=echo, args=(listener,), daemon=True)
    thread.start()
    try:
        port = process.stdout.readline().split()[1].split(":")[1]
        service = kqtavik.ServiceRemote.connect("127.0.0.1", port, kqtavik.Definitions())
        add = service.pools.calc.add
        client = socket.create_connection(listener.getsockname())
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def remote():
            for i in range(CALLS):
                add(i, 1)

        def pingpong():
            for i in range(CALLS):
                client.sendall(PAIR.pack(i, 1))
                recv_exactly(client, PAIR.size)

        if add(2, 3) != 5:
            print("bench_python_remote_service: add does not answer as expected", file=sys.stderr)
            return 1
        tavik = reference = float("inf")
        for _ in range(TRIALS):
            tavik = min(tavik, timed(remote))
            reference = min(reference, timed(pingpong))
        with contextlib.closing(client):
            pass
        service.close()
    finally:
        process.kill()
        process.wait()
        listener.close()
    print(f"{CALLS} round trips over TCP on 127.0.0.1, best of {TRIALS}")
    print(f"{'call':<28} {'tavik us':>9} {'socket us':>10} {'ratio':>7}")
    print(f"{'add(i, 1) / ping-pong ii':<28} {tavik * 1e6 / CALLS:>9.1f} {reference * 1e6 / CALLS:>10.1f} "
          f"{reference / tavik:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
