"""Definitions digests and binary forms against Python's own hashlib and struct."""
import hashlib
import random
import struct
import uuid

import pytest

NS = "ns 6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30 Shop"

# Declarations with their dependencies: each line may only come after those it names.
DECLARATIONS = [
    ("concept Item", []),
    ("concept Book Item", ["concept Item"]),
    ("concept Album Item", ["concept Item"]),
    ("club Media", []),
    ("member Media Book", ["club Media", "concept Book Item"]),
    ("member Media Album", ["club Media", "concept Album Item"]),
    ("enum Color red green blue", []),
    ("struct Point x:int32 y:int32", []),
    ("struct Shape origin:Point color:Color", ["struct Point x:int32 y:int32", "enum Color red green blue"]),
    ("attachment doc Item Shape", ["concept Item", "struct Shape origin:Point color:Color"]),
    ("attachment doc Media Point", ["club Media", "struct Point x:int32 y:int32"]),
]


def script(lines):
    return ("\n".join([NS] + lines) + "\n").encode()


def digest(tool, lines):
    out = tool("defs_tool", "digest", input=script(lines)).decode().split("\n")
    return out[0], [uuid.UUID(line) for line in out[1:] if line]


def shuffled_order(seed):
    """A random order of DECLARATIONS that keeps every dependency before its user."""
    rng = random.Random(seed)
    pending = list(DECLARATIONS)
    done, order = set(), []
    while pending:
        ready = [d for d in pending if all(dep in done for dep in d[1])]
        pick = rng.choice(ready)
        pending.remove(pick)
        done.add(pick[0])
        order.append(pick[0])
    return order


def test_empty_registry_digest_is_sha1_of_nothing(tool):
    hex_digest, ids = digest(tool, [])
    assert ids == []
    assert hex_digest == hashlib.sha1(b"").hexdigest() == "da39a3ee5e6b4b0d3255bfef95601890afd80709"


def test_digest_is_sha1_of_sorted_ids(tool):
    hex_digest, ids = digest(tool, [d[0] for d in DECLARATIONS])
    # 3 concepts, 1 club, 1 enum, 2 structs, 2 attachments; memberships add no id.
    assert len(ids) == 9
    assert ids == sorted(ids, key=lambda u: u.bytes)
    assert hex_digest == hashlib.sha1(b"".join(u.bytes for u in ids)).hexdigest()


@pytest.mark.parametrize("seed", range(4))
def test_digest_does_not_depend_on_creation_order(tool, seed):
    reference, _ = digest(tool, [d[0] for d in DECLARATIONS])
    assert digest(tool, shuffled_order(seed))[0] == reference


def test_memberships_leave_the_digest(tool):
    without = [d[0] for d in DECLARATIONS if not d[0].startswith("member")]
    assert digest(tool, without)[0] == digest(tool, [d[0] for d in DECLARATIONS])[0]


def test_empty_registry_binary_form(tool):
    out = tool("defs_tool", "encode", "StreamBinary", input=script([])).decode().split()
    assert bytes.fromhex(out[0]) == struct.pack("<QQ", 0, 0)
    assert out[1] == hashlib.sha1(b"").hexdigest()


def test_concept_entry_binary_form(tool):
    out = tool("defs_tool", "encode", "StreamBinary", input=script(["concept Item"])).decode().split()
    _, ids = digest(tool, ["concept Item"])
    ns_id = uuid.UUID(NS.split()[1]).bytes

    def string(text):
        return struct.pack("<Q", len(text)) + text.encode()

    expected = (struct.pack("<QB", 1, 30) + ids[0].bytes + ns_id + string("Shop") + string("Item") + string("")
                + struct.pack("<?Q", False, 0))
    assert bytes.fromhex(out[0]) == expected


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamTokenBinary"])
def test_round_trip_keeps_digest(tool, codec):
    lines = [d[0] for d in DECLARATIONS]
    out = tool("defs_tool", "encode", codec, input=script(lines)).decode().split()
    assert out[1] == digest(tool, lines)[0]
