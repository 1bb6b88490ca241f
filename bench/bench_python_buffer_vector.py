"""A vector<double> of 10^7 made from array('d') (the default, pack_sized=False)
against the vector the same list makes, use by use, in one run.

- Each use: v[0], v[-1], `1.5 in v` (absent: every number looked at),
  v.index of the last number, v.count, hash(v), v == w and v < w (w made
  the same way, equal throughout), iteration, Value.dumps, Value.encode,
  Value.hexdigest, v.copy(), and a set into a CommitMutableState with its
  commit. Goal: the buffer's vector within 1.2x the list's time, and no more
  memory than the bytes and what the caller takes (a copy: its bytes; the
  rest: nothing).
- The set into a state and its commit against the same from a packed vector
  (pack_sized=True) of the same buffer. Goal: within 1.5x its time.
- NaNs set into a vector of 10^6 at every tenth index from the last down
  (a NaN keeps an identity of its own wherever it is set), and 300 inserts
  in front of a vector of 10^6 NaNs, against the same on the list's
  vector: as the list, each costs in proportion to what it changes.

Every case runs in a fresh interpreter of its own, so that one case's memory
never hides another's: the vectors are made first, then the peak resident
memory is reset (/proc/self/clear_refs) and the use runs; the memory shown is
the peak it added above what was resident before. Times are the best of
several rounds; the memory is that of the first.
"""
import array
import gc
import json
import os
import subprocess
import sys
import time

import kqtavik as k

N = 10_000_000
ROUNDS = 5
USES = ["v[0]", "v[-1]", "1.5 in v", "index", "count", "hash", "v == w", "v < w", "iterate", "Value.dumps",
        "Value.encode", "Value.hexdigest", "copy", "set and commit"]


def _status(key):
    with open("/proc/self/status") as status:
        return int(next(line for line in status if line.startswith(key)).split()[1]) // 1024


def _reset_peak():
    """Lets VmHWM start again from the resident memory; False where the kernel does not offer it."""
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def case(how, use, n):
    """In a fresh interpreter: the use on a vector made as how says; prints the best time and the peak MB added."""
    t = k.TypeVector(k.Type.DOUBLE)
    source = array.array("d", range(n))
    if how == "list":
        source = list(source)
    v = k.ValueVector(t, source, pack_sized=(how == "packed"))
    w = k.ValueVector(t, source, pack_sized=(how == "packed"))
    del source
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId("0c4f6a5e-7d43-4c2b-9a1e-3b2f4d5c6e71"), "P")
    d.create_attachment(ns, "v", d.create_concept(ns, "Thing"), t)
    databases = []

    def commit():
        db = databases.pop()
        (att,) = db.definitions().attachments()
        state = k.CommitMutableState(db.initial_state())
        state.attachment_mutating().set(att, att.create_key(), v)
        db.commit_mutations("c", state)

    last = float(n - 1)
    uses = {"v[0]": lambda: v[0], "v[-1]": lambda: v[-1], "1.5 in v": lambda: 1.5 in v,
            "index": lambda: v.index(last), "count": lambda: v.count(1.0), "hash": lambda: hash(v),
            "v == w": lambda: v == w, "v < w": lambda: v < w, "iterate": lambda: sum(v),
            "Value.dumps": lambda: k.Value.dumps(v), "Value.encode": lambda: k.Value.encode(v),
            "Value.hexdigest": lambda: k.Value.hexdigest(v), "copy": v.copy, "set and commit": commit}
    f = uses[use]
    rounds = 3 if use in ("copy", "set and commit", "Value.dumps") else ROUNDS
    for _ in range(rounds):
        db = k.CommitDatabase.create_in_memory()
        db.extend_definitions(d.const())
        databases.append(db)
    times = []
    peak = None
    for r in range(rounds):
        gc.collect()
        if r == 0:
            exact = _reset_peak()
            base = _status("VmRSS") if exact else _status("VmHWM")
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
        if r == 0:
            peak = max(0, _status("VmHWM") - base)
        del result
    print(json.dumps({"time": min(times), "mb": peak}))


def changes(how, use, n):
    """In a fresh interpreter: a change on a vector of n made as how says; prints its time."""
    t = k.TypeVector(k.Type.DOUBLE)
    nan = float("nan")
    numbers = array.array("d", [nan] * n if use == "front inserts" else bytes(8 * n))
    v = k.ValueVector(t, numbers if how == "buffer" else list(numbers))
    start = time.perf_counter()
    if use == "front inserts":
        for _ in range(300):
            v.insert(0, nan)
    else:
        for i in range(n - 1, -1, -10):
            v[i] = nan
    print(json.dumps({"time": time.perf_counter() - start}))


def run_change(how, use, n):
    out = subprocess.run([sys.executable, __file__, "changes", how, use, str(n)], capture_output=True,
                         text=True, timeout=900)
    if out.returncode:
        raise RuntimeError("%s %s: %s" % (how, use, out.stderr.strip()[-400:]))
    return json.loads(out.stdout)["time"]


def run(how, use, n):
    out = subprocess.run([sys.executable, __file__, "case", how, use, str(n)], capture_output=True, text=True,
                         timeout=900)
    if out.returncode:
        raise RuntimeError("%s %s: %s" % (how, use, out.stderr.strip()[-400:]))
    answer = json.loads(out.stdout)
    return answer["time"], answer["mb"]


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else N
    # Same value either way, and the packed one too.
    t = k.TypeVector(k.Type.DOUBLE)
    small = array.array("d", [0.5 * i for i in range(1000)])
    digests = {k.Value.hexdigest(k.ValueVector(t, small, pack_sized=p)) for p in (False, True)}
    digests.add(k.Value.hexdigest(k.ValueVector(t, list(small))))
    if len(digests) != 1:
        print("bench_python_buffer_vector: the buffer gives another value than the list", file=sys.stderr)
        return 1
    bytes_mb = n * 8 / 2**20
    print("vector<double> of %d from array('d') against the vector its list makes (the bytes: %.0f MB)" %
          (n, bytes_mb))
    # What the caller takes, beyond which a use should add no memory: a copy
    # and an encoding take the bytes, Value.dumps a list of floats (as from
    # the list's vector); a commit is measured against the packed road below.
    takes = {"copy": "%.0f MB, the bytes" % bytes_mb, "Value.encode": "%.0f MB, the bytes" % bytes_mb,
             "Value.dumps": "the list's", "set and commit": "the packed road's"}
    above = []
    for use in USES:
        (bs, bm), (ls, lm) = run("buffer", use, n), run("list", use, n)
        print("  %-16s buffer %8.4f s, +%4d MB; list %8.4f s, +%4d MB  (%.2fx, goal <= 1.2x; memory: %s)"
              % (use, bs, bm, ls, lm, bs / ls if ls else float("nan"), takes.get(use, "nothing")))
        if bs > 1.2 * ls + 0.002:
            above.append(use)
    (bs, bm), (ps, pm) = run("buffer", "set and commit", n), run("packed", "set and commit", n)
    print("  set and commit: buffer %.3f s, +%d MB; packed %.3f s, +%d MB  (%.2fx, goal <= 1.5x; memory %+d MB)"
          % (bs, bm, ps, pm, bs / ps, bm - pm))
    if bs > 1.5 * ps:
        above.append("set and commit against packed")
    m = max(1000, n // 10)
    for use in ("NaN sets", "front inserts"):
        bs, ls = run_change("buffer", use, m), run_change("list", use, m)
        print("  %-16s buffer %8.4f s; list %8.4f s  (%.2fx, on %d elements)" % (use, bs, ls, bs / ls, m))
    if above:
        print("  above the time goal on this run: %s" % ", ".join(above))
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["case"]:
        case(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1:2] == ["changes"]:
        changes(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(main())
