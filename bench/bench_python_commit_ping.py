"""ping() of a remote commit database against a Python socket ping-pong, in the
same run.

A kqtavik.CommitDatabaseServer on 127.0.0.1 (an ephemeral port), stepped by a
Python thread, serves a kqtavik.CommitDatabaseRemote client: 10,000 ping()s,
each one framed call and its answer over TCP loopback, the interpreter lock
released while it waits. The reference is the same exchange in Python alone: a
client socket (TCP_NODELAY) sends one small message to an echo thread, which
sends it back, 10,000 times. The ratio is the reference's time over kqtavik's:
1 would mean as fast as the Python ping-pong. Trials are interleaved, best of
several, wall-clock time.
"""
import os
import socket
import sys
import tempfile
import threading
import time

import kqtavik

PINGS = 10_000
TRIALS = 5
MESSAGE = b"p" * 26  # the size of a ping frame's body


def echo(listener):
    connection, _ = listener.accept()
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with connection:
        while True:
            data = connection.recv(64)
            if not data:
                return
            connection.sendall(data)


def python_ping_pong(client):
    start = time.perf_counter()
    for _ in range(PINGS):
        client.sendall(MESSAGE)
        received = 0
        while received < len(MESSAGE):
            received += len(client.recv(64))
    return time.perf_counter() - start


def tavik_pings(remote):
    start = time.perf_counter()
    for _ in range(PINGS):
        remote.ping()
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        path = os.path.join(folder, "ping.kq")
        kqtavik.CommitDatabase.create(path).close()
        report = kqtavik.LoggerReport(kqtavik.Logging.LEVEL_CRITICAL)
        cancelation = kqtavik.Cancelation()
        server = kqtavik.CommitDatabaseServer(path, kqtavik.Socket.create_passive_inet("127.0.0.1", "0"),
                                              report.logging(), cancelation)
        server.start()
        host, port = report.messages()[0].split(" ")[-1].split(":")
        stop = threading.Event()

        def serve():
            while not stop.is_set():
                server.step(1)

        stepping = threading.Thread(target=serve)
        stepping.start()

        listener = socket.create_server(("127.0.0.1", 0))
        echoing = threading.Thread(target=echo, args=(listener,))
        echoing.start()
        client = socket.create_connection(listener.getsockname())
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            remote = kqtavik.CommitDatabaseRemote.connect(host, port)
            tavik = reference = float("inf")
            for _ in range(TRIALS):
                tavik = min(tavik, tavik_pings(remote))
                reference = min(reference, python_ping_pong(client))
            remote.close()
        finally:
            client.close()
            echoing.join()
            listener.close()
            stop.set()
            cancelation.cancel()
            stepping.join()
            server.finish()

    print(f"{PINGS} round trips over TCP loopback, best of {TRIALS}")
    print(f"{'round trip':<28} {'tavik us':>9} {'python us':>10} {'ratio':>7}")
    print(f"{'ping() / socket ping-pong':<28} {tavik * 1e6 / PINGS:>9.1f} {reference * 1e6 / PINGS:>10.1f} "
          f"{reference / tavik:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
