"""Calls of a host function through kqtavik against a C function through ctypes,
in the same run.

10^6 calls of negate(value: int64) -> int64 of the test host's pool (its
argument converted against the prototype, the body called through the core,
the result checked and converted back) against 10^6 calls of the C library's
labs through ctypes with argtypes and restype set. The ratio is ctypes' time
over kqtavik's: 1 would mean as fast as ctypes. The trials are interleaved so
that both sides see the same load, and each is timed in process time.
"""
import ctypes
import sys
import time

import kqtavik_testhost

CALLS = 1_000_000
TRIALS = 7


def timed(f, argument):
    start = time.process_time()
    for _ in range(CALLS):
        f(argument)
    return time.process_time() - start


def main():
    negate = kqtavik_testhost.function_pool().funcs.negate
    labs = ctypes.CDLL(None).labs
    labs.argtypes = [ctypes.c_long]
    labs.restype = ctypes.c_long
    if negate(5) != -5 or labs(-5) != 5:
        print("bench_python_functions: the functions do not answer as expected", file=sys.stderr)
        return 1
    tavik = reference = float("inf")
    for _ in range(TRIALS):
        tavik = min(tavik, timed(negate, 5))
        reference = min(reference, timed(labs, -5))
    print(f"{CALLS} calls of one int64 argument, best of {TRIALS}")
    print(f"{'call':<24} {'tavik ns':>9} {'ctypes ns':>10} {'ratio':>7}")
    print(f"{'negate(5) / labs(-5)':<24} {tavik * 1e9 / CALLS:>9.1f} {reference * 1e9 / CALLS:>10.1f} "
          f"{reference / tavik:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
