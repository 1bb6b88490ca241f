"""Throughput of the Python hashers (kqtavik.HashCRC32 .. HashSHA3) over one
64 MiB blob against hashlib (OpenSSL) and zlib.crc32 on the same bytes, in the
same run. The blob's bytes are read in place, so the figures are the digests'
own speed plus one call. A ratio above 1 means kqtavik is faster.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/bench_hash_wrappers.py [trials]
"""
import hashlib
import os
import sys
import time
import zlib

import kqtavik

SIZE = 64 << 20

CASES = [
    # (label, kqtavik hasher maker, reference digest of bytes as hex)
    ("crc32", kqtavik.HashCRC32, lambda data: "%08x" % zlib.crc32(data)),
    ("md5", kqtavik.HashMD5, lambda data: hashlib.md5(data).hexdigest()),
    ("sha1", kqtavik.HashSHA1, lambda data: hashlib.sha1(data).hexdigest()),
    ("sha256", kqtavik.HashSHA256, lambda data: hashlib.sha256(data).hexdigest()),
    ("sha3_256", lambda: kqtavik.HashSHA3("256"), lambda data: hashlib.sha3_256(data).hexdigest()),
]


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def ours(make, blob):
    hasher = make()
    hasher.update(blob)
    return hasher.hexdigest()


def main():
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    data = os.urandom(SIZE)
    blob = kqtavik.ValueBlob(data)
    mib = SIZE / (1 << 20)
    print(f"Python hashers over one {SIZE >> 20} MiB blob, best of {trials}")
    print(f"{'digest':<10} {'kqtavik MiB/s':>14} {'reference MiB/s':>16} {'ratio':>7}")
    for label, make, reference in CASES:
        best_ours = best_theirs = float("inf")
        for _ in range(trials):  # interleaved, so both sides see the same load
            t, our_hex = timed(lambda: ours(make, blob))
            best_ours = min(best_ours, t)
            t, their_hex = timed(lambda: reference(data))
            best_theirs = min(best_theirs, t)
            if our_hex != their_hex:
                print(f"{label}: digest differs from the reference", file=sys.stderr)
                return 1
        print(f"{label:<10} {mib / best_ours:>14.0f} {mib / best_theirs:>16.0f} {best_theirs / best_ours:>7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
