"""A list of 10^6 floats written with write_doubles and read back with
read_doubles(n).to_tuple() over blob sinks and sources, against struct.pack
and struct.unpack of the same list in the same run.

Write: a StreamBinaryWriter over a StreamWriterBlob, write_doubles(values, n),
then the sink's blob, against struct.pack("<%dd" % n, *values). Read: a
StreamBinaryReader over a StreamReaderBlob of those bytes, read_doubles(n)
.to_tuple(), against struct.unpack. A ratio of 1 means as fast as struct; the
trials are interleaved so that both sides see the same load, and each is
timed in process time, which a busy machine disturbs less than wall-clock time.
"""
import random
import struct
import sys
import time

import kqtavik

SIZE = 1_000_000
TRIALS = 9


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def write(values):
    sink = kqtavik.StreamWriterBlob()
    kqtavik.StreamBinaryWriter(sink.stream_raw_writing()).write_doubles(values, len(values))
    return sink.blob()


def read(blob, count):
    source = kqtavik.StreamReaderBlob(blob)
    return kqtavik.StreamBinaryReader(source.stream_raw_reading()).read_doubles(count).to_tuple()


def main():
    rng = random.Random(7)
    values = [rng.uniform(-1e6, 1e6) for _ in range(SIZE)]
    fmt = "<%dd" % SIZE
    blob = write(values)
    packed = struct.pack(fmt, *values)
    if blob.encoded() != packed or read(blob, SIZE) != struct.unpack(fmt, packed):
        print("bench_python_streams: the streams do not match struct", file=sys.stderr)
        return 1
    ours_write = ours_read = pack = unpack = float("inf")
    for _ in range(TRIALS):
        ours_write = min(ours_write, timed(lambda: write(values)))
        pack = min(pack, timed(lambda: struct.pack(fmt, *values)))
        ours_read = min(ours_read, timed(lambda: read(blob, SIZE)))
        unpack = min(unpack, timed(lambda: struct.unpack(fmt, packed)))
    print(f"list of {SIZE} floats through blob sinks and sources, best of {TRIALS}")
    print(f"{'direction':<32} {'tavik ms':>9} {'struct ms':>10} {'ratio':>7}")
    print(f"{'write_doubles / struct.pack':<32} {ours_write * 1e3:>9.2f} {pack * 1e3:>10.2f} "
          f"{pack / ours_write:>7.3f}")
    print(f"{'read_doubles / struct.unpack':<32} {ours_read * 1e3:>9.2f} {unpack * 1e3:>10.2f} "
          f"{unpack / ours_read:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
