"""Peak memory of reading values from JSON, against the text and the value
read, in the same run.

Value.json_decode of about 10 MB of numbers as a vector<int32> (one-digit
numbers: the most elements per byte of text) and as a vector<double>, and
the same numbers one level down, as the only member of a tuple<vector<...>>,
whose reader parses the whole document first. Printed per case: the text,
the elements, the peak of the process's resident memory during the call over
what it held before (VmHWM, reset before each call), that peak over the
text (goal: at most 4) and per element, and what the value holds once read
(the floor of the peak: the value itself). Each reading runs in a process of
its own, so that no memory freed by another is used again; each runs TRIALS
times and the lowest peak counts.
"""
import gc
import json
import random
import subprocess
import sys

import kqtavik as k

TEXT = 10_000_000
TRIALS = 3


def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1]) * 1024
    raise RuntimeError(field)


def measured(call):
    """(peak over the start, held after) of call, in bytes, and its result."""
    gc.collect()
    start = status("VmRSS")
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    result = call()
    return status("VmHWM") - start, status("VmRSS") - start, result


def text_of(name):
    rng = random.Random(9103)
    number = (lambda: rng.randrange(10)) if name == "int32" else (lambda: rng.uniform(-1e3, 1e3))
    numbers, size = [], 0
    while size < TEXT:
        numbers.append(number())
        size += len(repr(numbers[-1])) + 1
    return json.dumps(numbers, separators=(",", ":")), len(numbers)


def child(name, way):
    """Prints the peak, what is held after, the text's size and the count."""
    defs = k.Definitions().const()
    vector_type = k.TypeVector(k.Type.INT32 if name == "int32" else k.Type.DOUBLE)
    text, n = text_of(name)
    if way == "streamed":
        peak, held, value = measured(lambda: k.Value.json_decode(text, vector_type, defs))
        count = len(value)
    else:
        wrapped = "[" + text + "]"
        peak, held, value = measured(lambda: k.Value.json_decode(wrapped, k.TypeTuple([vector_type]), defs))
        count = len(value[0])
    if count != n:
        print("bench_python_json_memory: the numbers do not read back", file=sys.stderr)
        return 1
    print(peak, held, len(text), n)
    return 0


def main():
    if len(sys.argv) == 3:
        return child(sys.argv[1], sys.argv[2])
    results = {}
    for _ in range(TRIALS):
        for name in ("int32", "double"):
            for way in ("streamed", "whole"):
                out = subprocess.run([sys.executable, __file__, name, way], capture_output=True, text=True)
                if out.returncode != 0:
                    print(out.stderr, file=sys.stderr)
                    return 1
                peak, held, size, n = (int(x) for x in out.stdout.split())
                best = results.get((name, way))
                results[(name, way)] = (min(peak, best[0]), min(held, best[1]), size, n) if best else (
                    peak, held, size, n)
    print(f"Value.json_decode of about {TEXT // 1_000_000} MB of numbers, lowest peak of {TRIALS}")
    print(f"{'case':<24} {'text MB':>8} {'elements':>9} {'peak MB':>8} {'peak/text':>10} {'B/element':>10} "
          f"{'value MB':>9} {'value/text':>11}")
    for (name, way), (peak, held, size, n) in results.items():
        label = f"vector<{name}> {way}"
        print(f"{label:<24} {size / 1e6:>8.1f} {n:>9} {peak / 1e6:>8.1f} {peak / size:>10.2f} "
              f"{peak / n:>10.1f} {held / 1e6:>9.1f} {held / size:>11.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
