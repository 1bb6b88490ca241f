"""What the Python benchmarks share: the best of several rounds, and a served commit database."""

import os
import threading
import time

import kqtavik as k


def best(trials, rounds):
    """The best wall-clock time of each callable in trials over rounds rounds, run in turn so that a noisy
    machine slows them alike."""
    times = [float("inf")] * len(trials)
    for _ in range(rounds):
        for i, f in enumerate(trials):
            start = time.perf_counter()
            f()
            times[i] = min(times[i], time.perf_counter() - start)
    return times


class Server:
    """A commit database served on a Unix socket in folder, stepped by a thread of this process."""

    def __init__(self, path, folder, step_ms):
        self.socket = os.path.join(folder, "s")
        self.stop = k.Cancelation()
        self.server = k.CommitDatabaseServer(path, k.Socket.create_passive_local(self.socket),
                                             k.LoggerNull().logging(), self.stop)
        self.server.start()
        self.running = True
        self._step_ms = step_ms
        self.thread = threading.Thread(target=self._loop)
        self.thread.start()

    def _loop(self):
        while self.running:
            self.server.step(self._step_ms)

    def close(self):
        self.running = False
        self.thread.join()
        self.stop.cancel()
        self.server.finish()
