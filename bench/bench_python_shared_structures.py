"""Walks over structures that share their fields' types, from Python.

Level i is struct S_i { S_{i-1} l; S_{i-1} r; int32 n; }, level 0 holds one
int32: three objects a level, 2^d paths to the bottom at depth d. Two roads
on an EMPTY vector<S_d>, each timed on a registry read back fresh for the
trial (so nothing is known of its types yet), best of BENCH_TRIALS:
- committing a document of an attachment of vector<S_d> that holds nothing
  (the commit asks which blob ids the opcodes name);
- Value.decode(..., pack_sized=True) of its 8 bytes (the packed store works
  out its element's size and layout).
Printed per road: depth 20 and depth 40, their ratio (goal: within 2x; a
walk of the unfolded type doubles per level, 2^20 times for these 20 more
levels, while the distinct objects only double), and the reference in the
same run, the same road on an empty vector<int32>. A last line times the
decode once more on a registry already decoded from: what each type object
answers is kept in it, so that this one walks none of them.
"""
import os
import sys
import tempfile
import time
import uuid

import kqtavik as k

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))
DEPTHS = (20, 40)
KEY = k.ValueUUId("00000000-0000-4000-8000-000000000001")


def registry(depth):
    """The registry as a file or a peer hands it over, its vector type and its concept's attachment."""
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "BenchShared")
    r = k.Definitions()
    cam = r.create_concept(ns, "Cam")
    if depth is None:
        element = k.Type.INT32
    else:
        s = k.TypeStructureDescriptor("S0")
        s.add_field("x", k.Type.INT32)
        element = r.create_structure(ns, s)
        for i in range(1, depth + 1):
            s = k.TypeStructureDescriptor("S%d" % i)
            s.add_field("l", element)
            s.add_field("r", element)
            s.add_field("n", k.Type.INT32)
            element = r.create_structure(ns, s)
    r.create_attachment(ns, "vs", cam, k.TypeVector(element))
    reg = k.Definitions.decode(r.const().encode()).const()
    (attachment,) = reg.attachments()
    return reg, attachment.document_type()


def commit_empty(depth, folder):
    reg, _ = registry(depth)
    # In memory, so that the disk's noise stays out: the walks are the same.
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(reg)
    (a,) = db.definitions().attachments()
    state = k.CommitMutableState(db.initial_state())
    state.attachment_mutating().set(a, a.create_key(KEY), [])
    start = time.perf_counter()
    db.commit_mutations("empty", state)
    return time.perf_counter() - start


def packed_empty(depth, folder, again=False):
    reg, vector = registry(depth)
    empty = k.ValueBlob(bytes(8))
    if again:
        k.Value.decode(empty, vector, reg, pack_sized=True)
    start = time.perf_counter()
    value = k.Value.decode(empty, vector, reg, pack_sized=True)
    elapsed = time.perf_counter() - start
    assert len(value) == 0 and value.is_pack_sized()
    return elapsed


def packed_empty_again(depth, folder):
    return packed_empty(depth, folder, again=True)


def best(road, depth, folder):
    return min(road(depth, folder) for _ in range(TRIALS))


def main():
    with tempfile.TemporaryDirectory() as folder:
        for label, road in (("commit of an empty vector<S_d>", commit_empty),
                            ("pack_sized decode of an empty vector<S_d>", packed_empty),
                            ("  the same decode again on that registry", packed_empty_again)):
            reference = best(road, None, folder)
            times = {depth: best(road, depth, folder) for depth in DEPTHS}
            low, high = (times[depth] for depth in DEPTHS)
            print("%s: depth %d %.3f ms, depth %d %.3f ms, ratio %.2f (goal within 2x; unfolded 2^%d); "
                  "reference vector<int32> %.3f ms" % (label, DEPTHS[0], low * 1e3, DEPTHS[1], high * 1e3,
                                                       high / low, DEPTHS[1] - DEPTHS[0], reference * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
