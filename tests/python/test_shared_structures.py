"""Walks over registries whose structures share their fields' types.

A chain struct S_i { S_{i-1} l; S_{i-1} r; int32 n; } and a tree
struct S_i { S_{i-1} a; int32 n; vector<S_{i-1}> more; } hold three objects
a level and reach the bottom S_0 along 2^d paths: every walk over such a
type must look at each object once. The walks run at depth 60 in a child
interpreter with a time-out, so that a walk of the unfolded type, which would
never end, shows as that time-out rather than as a hung run."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

DEPTH = 60
KEY = "00000000-0000-4000-8000-000000000001"
BLOB = "ab" * 20

CHILD = textwrap.dedent("""
    import json, os, sys, tempfile
    import kqtavik as k
    from kqtavik import Type, Value

    SHAPE, BOTTOM, DEPTH = sys.argv[1], sys.argv[2], int(sys.argv[3])
    KEY = k.ValueUUId(%(key)r)
    ns = k.NameSpace(k.ValueUUId("3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"), "Media")

    def registry():
        r = k.Definitions()
        cam = r.create_concept(ns, "Cam")
        s = k.TypeStructureDescriptor("S0")
        s.add_field("x", Type.BLOB_ID if BOTTOM == "blob_id" else Type.INT32)
        prev = r.create_structure(ns, s)
        for i in range(1, DEPTH + 1):
            s = k.TypeStructureDescriptor("S%%d" %% i)
            if SHAPE == "chain":
                s.add_field("l", prev)
                s.add_field("r", prev)
                s.add_field("n", Type.INT32)
            else:
                s.add_field("a", prev)
                s.add_field("n", Type.INT32)
                s.add_field("more", k.TypeVector(prev))
            prev = r.create_structure(ns, s)
        r.create_attachment(ns, "vs", cam, k.TypeVector(prev))
        r.create_attachment(ns, "os", cam, k.TypeOptional(prev))
        # As a file or a peer hands it over.
        return k.Definitions.decode(r.const().encode()).const()

    reg = registry()
    vs, os_ = sorted(reg.attachments(), key=lambda a: a.identifier())[::-1]
    top = vs.document_type().element_type()
    folder = tempfile.mkdtemp()

    def commit(attachment, document):
        db = k.CommitDatabase.create(os.path.join(folder, "c%%d.kqc" %% len(os.listdir(folder))))
        db.extend_definitions(reg)
        (a,) = [x for x in db.definitions().attachments() if x.identifier() == attachment.identifier()]
        state = k.CommitMutableState(db.initial_state())
        state.attachment_mutating().set(a, a.create_key(KEY), document)
        db.commit_mutations("empty", state)
        got = db.state(db.last_commit_id()).attachment_getting().get(a, a.create_key(KEY))
        return Value.dumps(got)

    def document_database():
        db = k.Database.create_in_memory()
        db.extend_definitions(reg)
        db.begin_transaction()
        db.set(vs, vs.create_key(KEY), [])
        db.commit()
        return Value.dumps(db.get(vs, vs.create_key(KEY)))

    def packed():
        got = Value.decode(k.ValueBlob(bytes(8)), vs.document_type(), reg, pack_sized=True)
        return [len(got), got.is_pack_sized()]

    def size_of():
        try:
            return Type.size_of(top, k.Codec.STREAM_BINARY.create_sizer())
        except k.TavikError as error:
            return str(error).rsplit(":", 1)[-1]

    def deep_blob_id():
        # The bottom of the tree's first line holds the id; the value holds
        # one structure a level.
        document = {"x": %(blob)r}
        for _ in range(DEPTH):
            document = {"a": document}
        return sorted(str(i) for i in Value.collect_blob_ids(Value.create(top, document)))

    def document_tree():
        state = k.CommitMutableState(k.CommitState(reg))
        state.attachment_mutating().set(vs, vs.create_key(KEY), [])
        roots = k.DocumentNode.create_documents(vs.create_key(KEY), state.attachment_getting())
        return [[r.string_component(), r.children()] for r in roots]

    walks = {
        "use_blob_id": lambda: [Type.use_blob_id(t) for t in (top, vs.document_type(), os_.document_type())],
        "is_sized": lambda: Type.is_sized(top),
        "size_of": size_of,
        "commit an empty vector": lambda: commit(vs, []),
        "commit a nil optional": lambda: commit(os_, None),
        "document database set": document_database,
        "collect_blob_ids": lambda: sorted(Value.collect_blob_ids(Value.create(vs.document_type()))),
        "pack_sized decode": packed,
        "encode": lambda: bytes(Value.encode(Value.create(vs.document_type()))).hex(),
        "document tree": document_tree,
    }
    if SHAPE == "tree" and BOTTOM == "blob_id":
        walks["deep blob id"] = deep_blob_id
    print(json.dumps({name: walk() for name, walk in walks.items()}))
""") % {"key": KEY, "blob": BLOB}


def walks(shape, bottom):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    # Each walk takes milliseconds; one over the unfolded type would take
    # 2^60 steps.
    result = subprocess.run([sys.executable, "-c", CHILD, shape, bottom, str(DEPTH)], capture_output=True,
                            text=True, env=env, timeout=120, check=False)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


def chain_size(depth, bottom):
    return bottom if depth == 0 else 2 * chain_size(depth - 1, bottom) + 4


@pytest.mark.parametrize("shape", ["chain", "tree"])
@pytest.mark.parametrize("bottom", ["int32", "blob_id"])
def test_walks_over_shared_structures_look_at_each_type_once(shape, bottom):
    got = walks(shape, bottom)
    holds = bottom == "blob_id"
    expected = {
        "use_blob_id": [holds, holds, holds],
        "is_sized": shape == "chain",
        "commit an empty vector": [],
        "commit a nil optional": None,
        "document database set": [],
        "collect_blob_ids": [],
        # Packed only where the element's width fits in 64 bits.
        "pack_sized decode": [0, shape == "chain" and not holds],
        "encode": "00" * 8,
        "document tree": [["Media::Cam.vs", []]],
    }
    if shape == "chain" and bottom == "int32":
        # 2^63 - 4 bytes: the exact width, within 64 bits.
        expected["size_of"] = chain_size(DEPTH, 4)
    elif shape == "chain":
        assert chain_size(DEPTH, 20) >= 2 ** 64
        expected["size_of"] = got["size_of"]
        assert "overflow" in got["size_of"] or "64 bits" in got["size_of"], got["size_of"]
    else:
        expected["size_of"] = got["size_of"]
        assert "is not a type with a fixed size" in got["size_of"], got["size_of"]
    if shape == "tree" and holds:
        expected["deep blob id"] = [BLOB]
    assert got == expected
