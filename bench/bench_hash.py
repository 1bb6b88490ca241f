"""Throughput of the system's digests against OpenSSL's (through hashlib) and
zlib's CRC-32, on the same bytes in the same run.

Drives the timing mode of build/tools/hash_tool, so it needs no Python
wrappers. A ratio above 1 means the system's digest is faster.
"""
import hashlib
import os
import pathlib
import subprocess
import sys
import time
import zlib

NAMES = ["crc32", "md5", "sha1", "sha256", "sha3_224", "sha3_256", "sha3_384", "sha3_512"]
SIZE = 4 << 20
REPS = 16
TRIALS = 7


def reference(name, data):
    if name == "crc32":
        return "%08x" % zlib.crc32(data)
    return hashlib.new(name, data).hexdigest()


def time_reference(name, data):
    start = time.perf_counter()
    for _ in range(REPS):
        hex_ = reference(name, data)
    return time.perf_counter() - start, hex_


def time_tool(tool, name, data):
    out = subprocess.run([str(tool), "time", name, str(REPS)], input=data,
                         capture_output=True, check=True).stdout.split()
    return float(out[0]), out[1].decode()


def best_of_both(tool, name, data):
    """Best time of each side, the trials interleaved so that both see the
    same load on a busy machine."""
    ours = theirs = float("inf")
    for _ in range(TRIALS):
        t, our_hex = time_tool(tool, name, data)
        ours = min(ours, t)
        t, their_hex = time_reference(name, data)
        theirs = min(theirs, t)
    return ours, our_hex, theirs, their_hex


def main():
    tool = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools")) / "hash_tool"
    if not tool.exists():
        print(f"bench_hash: {tool} not built", file=sys.stderr)
        return 1
    data = os.urandom(SIZE)
    mib = SIZE * REPS / (1 << 20)
    print(f"digest throughput, {REPS} x {SIZE >> 20} MiB, best of {TRIALS}")
    print(f"{'digest':<10} {'tavik MiB/s':>12} {'reference MiB/s':>16} {'ratio':>7}")
    for name in NAMES:
        ours, our_hex, theirs, their_hex = best_of_both(tool, name, data)
        if our_hex != their_hex:
            print(f"{name}: digest differs from the reference", file=sys.stderr)
            return 1
        print(f"{name:<10} {mib / ours:>12.0f} {mib / theirs:>16.0f} {theirs / ours:>7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
