"""Numbers from buffers and large values into pipes, each against its
reference in the same run.

- vector<double> of 10^6 made by kqtavik.Value.create from an array("d"),
  against bytes(arr) (a copy of its bytes; goal: within 3x) and against
  Value.create from the equal list (goal: at least 10x faster).
- Value.write of about 100 MB (a vector of strings) into a FIFO that another
  program drains, against the same into a regular file: time (goal: within
  1.5x) and the peak memory each adds, measured in a fresh interpreter each
  (goal: within a few MB of the file's).
Times are the best of several trials, taken in turn.
"""
import array
import os
import resource
import subprocess
import sys
import tempfile
import time

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import best  # noqa: E402

SIZE = 1_000_000
TRIALS = 7
STRINGS = 100_000


def write_once(where, folder):
    """In a fresh interpreter: Value.write of the value into a FIFO drained by
    cat, or into a file; prints the seconds and the MB of peak memory added."""
    value = k.Value.create(k.TypeVector(k.Type.STRING), ["x" * 1000] * STRINGS)
    path = os.path.join(folder, "out")
    if where == "pipe":
        os.mkfifo(path)
        reader = subprocess.Popen(["sh", "-c", "cat '%s' > /dev/null" % path])
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    sink = k.StreamWriterFile(path)
    k.Value.write(value, k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    sink.close()
    took = time.perf_counter() - start
    added = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024
    if where == "pipe":
        reader.wait()
    os.remove(path)
    print(took, added)


def write_side(where):
    times, added = [], []
    for _ in range(3):
        with tempfile.TemporaryDirectory() as folder:
            out = subprocess.run([sys.executable, __file__, "write", where, folder], capture_output=True,
                                 text=True, check=True, timeout=600)
            took, mb = map(float, out.stdout.split())
            times.append(took)
            added.append(mb)
    return min(times), max(added)


def main():
    numbers = [i * 0.5 for i in range(SIZE)]
    arr = array.array("d", numbers)
    t = k.TypeVector(k.Type.DOUBLE)
    if k.Value.hexdigest(k.Value.create(t, arr)) != k.Value.hexdigest(k.Value.create(t, numbers)):
        print("bench_python_buffers_pipes: the buffer gives another value than the list", file=sys.stderr)
        return 1
    from_buffer, copy, from_list = best([lambda: k.Value.create(t, arr), lambda: bytes(arr),
                                         lambda: k.Value.create(t, numbers)], TRIALS)
    print("vector<double> of 10^6 from array('d'): %.2f ms; bytes(arr) %.2f ms (%.1fx, goal <= 3x); "
          "from the list %.1f ms (%.0fx faster, goal >= 10x)"
          % (from_buffer * 1e3, copy * 1e3, from_buffer / copy, from_list * 1e3, from_list / from_buffer))
    file_time, file_mb = write_side("file")
    pipe_time, pipe_mb = write_side("pipe")
    print("Value.write of %d MB: into a FIFO %.3f s, +%.0f MB peak; into a file %.3f s, +%.0f MB peak "
          "(time %.2fx, goal <= 1.5x; memory %+.0f MB, goal a few MB)"
          % (STRINGS * 1000 >> 20, pipe_time, pipe_mb, file_time, file_mb, pipe_time / file_time,
             pipe_mb - file_mb))
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["write"]:
        write_once(sys.argv[2], sys.argv[3])
    else:
        sys.exit(main())
