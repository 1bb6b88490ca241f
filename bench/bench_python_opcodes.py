"""An opcode list through kqtavik.ValueOpcode.encode and decode, against
pickle.dumps and loads of the same changes as plain tuples, in the same run.

The list holds 10^5 Document_Update opcodes, each setting a uint64 at the
path .f of its own document. The reference pickles a list of as many
(key bytes, path text, value) tuples. A ratio is pickle's time over
kqtavik's: 1 would mean as fast as pickle. Trials are interleaved and timed
in process time, which a busy machine disturbs less than wall-clock time.
"""
import pickle
import struct
import sys
import time

import kqtavik

SIZE = 100_000
TRIALS = 9


def timed(f):
    start = time.process_time()
    f()
    return time.process_time() - start


def field_path(name):
    """The binary form of the path with one Field component."""
    return (struct.pack("<Q", 2) + struct.pack("<?BB", True, 2, 4) + struct.pack("<?B", True, 15)
            + struct.pack("<Q", len(name)) + name.encode())


def key(i):
    return bytes(16) + i.to_bytes(16, "big") + bytes(16)


def main():
    path = field_path("f")
    data = struct.pack("<Q", SIZE) + b"".join(
        b"\x01" + key(i) + path + b"\x05" + struct.pack("<Q", i) for i in range(SIZE))
    definitions = kqtavik.Definitions().const()
    blob = kqtavik.ValueBlob(data)
    opcodes = kqtavik.ValueOpcode.decode(blob, definitions)
    if len(opcodes) != SIZE or kqtavik.ValueOpcode.encode(opcodes).encoded() != data:
        print("bench_python_opcodes: the list does not encode back to its bytes", file=sys.stderr)
        return 1
    tuples = [(key(i), ".f", i) for i in range(SIZE)]
    pickled = pickle.dumps(tuples, protocol=pickle.HIGHEST_PROTOCOL)
    encode = decode = dumps = loads = float("inf")
    for _ in range(TRIALS):
        encode = min(encode, timed(lambda: kqtavik.ValueOpcode.encode(opcodes)))
        dumps = min(dumps, timed(lambda: pickle.dumps(tuples, protocol=pickle.HIGHEST_PROTOCOL)))
        decode = min(decode, timed(lambda: kqtavik.ValueOpcode.decode(blob, definitions)))
        loads = min(loads, timed(lambda: pickle.loads(pickled)))
    print(f"{SIZE} Document_Update opcodes ({len(data)} bytes) against pickle of {SIZE} tuples "
          f"({len(pickled)} bytes), best of {TRIALS}")
    print(f"{'direction':<10} {'tavik ms':>9} {'pickle ms':>10} {'ratio':>7}")
    print(f"{'encode':<10} {encode * 1e3:>9.2f} {dumps * 1e3:>10.2f} {dumps / encode:>7.3f}")
    print(f"{'decode':<10} {decode * 1e3:>9.2f} {loads * 1e3:>10.2f} {loads / decode:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
