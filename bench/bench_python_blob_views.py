"""Views of stored blobs and vectors from buffers, each against its reference
in the same run.

- BlobArray.from_blob over a blob of 500 MB that a commit state hands out,
  against memoryview of the same blob: time per call (goal: within 10x) and
  the resident memory a call adds (goal: none, the view copies nothing).
- vector<double> of 10^6 from an array("d") with pack_sized=False and with
  pack_sized=True, against bytes(arr) (a copy of its bytes; goal: within 3x
  each), with is_pack_sized() answering what was asked. The first element
  access of the plain vector, which makes the element values, is shown
  beside it, and so is the vector made from the equal list.
- CommitMutableState.set of a blob of MB that no view reaches (goal: no copy,
  a constant time) and of one that a BlobArray still writes (a copy of its
  bytes), against bytes(blob); and of a vector<optional<string>> of 10^6,
  which the state walks once for the blobs it holds, against hexdigest of it.
Times are the best of several trials, taken in turn.
Usage: bench_python_blob_views.py [MB]   (default 500)
"""
import array
import os
import sys
import time
import timeit
import uuid

import kqtavik as k

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import best  # noqa: E402

MB = int(sys.argv[1]) if len(sys.argv) > 1 else 500
SIZE = 1_000_000
TRIALS = 7
CALLS = 20_000


def per_call(f):
    return min(timeit.repeat(f, number=CALLS, repeat=TRIALS)) / CALLS


def resident_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / (1 << 20)


def stored_blob():
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "B")
    d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), k.Type.BLOB)
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    (att,) = db.definitions().attachments()
    key = att.create_key()
    st = k.CommitMutableState(db.initial_state())
    st.attachment_mutating().set(att, key, k.ValueBlob(bytes(MB << 20)))
    cid = db.commit_mutations("c", st)
    return db, db.state(cid).attachment_getting().get(att, key).unwrap()


def views():
    db, blob = stored_blob()
    layout = k.BlobLayout.parse("double-1")
    before = resident_mb()
    kept = [k.BlobArray.from_blob(layout, blob) for _ in range(10)]
    added = (resident_mb() - before) / len(kept)
    if len(kept[0]) != (MB << 20) // 8 or not memoryview(kept[0]).readonly:
        print("bench_python_blob_views: from_blob gave no read-only view of the whole blob", file=sys.stderr)
        return 1
    del kept
    from_blob = per_call(lambda: k.BlobArray.from_blob(layout, blob))
    mv = per_call(lambda: memoryview(blob))
    print("BlobArray.from_blob of a %d MB stored blob: %.2f us; memoryview(blob) %.2f us (%.1fx, goal <= 10x); "
          "+%.1f MB resident per view (goal: no copy)" % (MB, from_blob * 1e6, mv * 1e6, from_blob / mv, added))
    return 0


def vectors():
    numbers = [i * 0.5 for i in range(SIZE)]
    arr = array.array("d", numbers)
    t = k.TypeVector(k.Type.DOUBLE)
    reference = k.Value.hexdigest(k.Value.create(t, numbers))
    for pack in (False, True):
        v = k.ValueVector(t, arr, pack_sized=pack)
        if v.is_pack_sized() != pack or k.Value.hexdigest(v) != reference:
            print("bench_python_blob_views: pack_sized=%s gives another vector than asked" % pack, file=sys.stderr)
            return 1
    plain, packed, copy, from_list = best([lambda: k.ValueVector(t, arr, pack_sized=False),
                                           lambda: k.ValueVector(t, arr, pack_sized=True), lambda: bytes(arr),
                                           lambda: k.ValueVector(t, numbers, pack_sized=False)], TRIALS)
    first = min(timeit.repeat(lambda: k.ValueVector(t, arr, pack_sized=False)[0], number=1, repeat=TRIALS))
    print("vector<double> of 10^6 from array('d'): pack_sized=False %.2f ms (%.1fx), pack_sized=True %.2f ms "
          "(%.1fx) against bytes(arr) %.2f ms (goal <= 3x each); is_pack_sized() as asked; the plain vector's "
          "first element access (its values made) %.1f ms; from the list %.1f ms"
          % (plain * 1e3, plain / copy, packed * 1e3, packed / copy, copy * 1e3, first * 1e3, from_list * 1e3))
    return 0


def takes():
    d = k.Definitions()
    ns = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "S")
    d.create_attachment(ns, "payload", d.create_concept(ns, "Thing"), k.Type.BLOB)
    strings = k.TypeVector(k.TypeOptional(k.Type.STRING))
    d.create_attachment(ns, "names", d.create_concept(ns, "Other"), strings)
    db = k.CommitDatabase.create_in_memory()
    db.extend_definitions(d.const())
    atts = {str(a.identifier()).split(".")[-1]: a for a in db.definitions().attachments()}
    blobs, names = atts["payload"], atts["names"]
    free = k.ValueBlob(bytes(MB << 20))
    written = k.ValueBlob(bytes(MB << 20))
    writer = k.BlobArray.from_blob(k.BlobLayout.parse("uchar-1"), written)
    document = k.Value.create(strings, ["x"] * SIZE)

    def put(att, value):
        return lambda: k.CommitMutableState(db.initial_state()).attachment_mutating().set(att, att.create_key(), value)

    unviewed, viewed, copy, walked, digest = best([put(blobs, free), put(blobs, written), lambda: bytes(written),
                                                   put(names, document), lambda: k.Value.hexdigest(document)], TRIALS)
    del writer
    print("CommitMutableState.set of a %d MB blob no view reaches %.3f ms, of one a BlobArray writes %.1f ms, "
          "against bytes(blob) %.1f ms (%.2fx, goal: no copy; %.2fx); of a vector<optional<string>> of 10^6 "
          "%.1f ms against its hexdigest %.1f ms (%.2fx)"
          % (MB, unviewed * 1e3, viewed * 1e3, copy * 1e3, unviewed / copy, viewed / copy, walked * 1e3,
             digest * 1e3, walked / digest))
    return 0


def main():
    return vectors() or views() or takes()


if __name__ == "__main__":
    sys.exit(main())
