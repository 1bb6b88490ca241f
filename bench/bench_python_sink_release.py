"""A file sink let go without close(), against the same closed first, in the
same run: create a kqtavik.StreamWriterFile over /dev/null (a device: its
flush may wait, as a FIFO's or a pipe's), write one string through a
StreamBinaryWriter and release it, 10^4 times; the reference calls close()
before the release. The release flushes in the releasing thread, as close()
does (goal: within 1.2x). Times are the best of several trials, taken in turn.
"""
import os
import sys
import time

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import best  # noqa: E402

COUNT = 10_000
TRIALS = 7
TEXT = "x" * 100


def released():
    for _ in range(COUNT):
        sink = k.StreamWriterFile(os.devnull)
        k.StreamBinaryWriter(sink.stream_raw_writing()).write_string(TEXT)
        del sink


def closed():
    for _ in range(COUNT):
        sink = k.StreamWriterFile(os.devnull)
        k.StreamBinaryWriter(sink.stream_raw_writing()).write_string(TEXT)
        sink.close()
        del sink


def main():
    release_time, close_time = best([released, closed], TRIALS)
    print("create, write and release a /dev/null sink 10^4 times: released %.1f ms (%.1f us each), with close() "
          "%.1f ms (%.1f us each): %.2fx (goal <= 1.2x)"
          % (release_time * 1e3, release_time / COUNT * 1e6, close_time * 1e3, close_time / COUNT * 1e6,
             release_time / close_time))
    return 0


if __name__ == "__main__":
    sys.exit(main())
