"""Node ids of document trees: the MD5 of the path's binary form, recomputed
with hashlib over path bytes built with struct."""
import hashlib
import struct
import uuid

import pytest


def u64(n):
    return struct.pack("<Q", n)


def component(kind, type_code, body):
    """One path component: its kind and its value, each as a present any box."""
    return struct.pack("<?BB", True, 2, kind) + struct.pack("<?B", True, type_code) + body


def path(*components):
    return u64(2 * len(components)) + b"".join(components)


@pytest.mark.parametrize("steps,encoded,node_id", [
    ([], path(), "7dea362b-3fac-8e00-956a-4952a3d4f474"),
    (["index:3"], path(component(1, 5, u64(3))), "3aafbaa2-fe5e-2d5d-fd17-c7b29d199010"),
    (["field:a"], path(component(4, 15, u64(1) + b"a")), "4386cfe8-c429-b64f-68c2-b8ec1855af7a"),
    (["field:items", "index:0", "unwrap"], None, None),
])
def test_node_ids(tool, steps, encoded, node_id):
    out = tool("document_tool", "nodeid", *steps).decode().split()
    data = bytes.fromhex(out[0])
    if encoded is not None:
        assert data == encoded
    expected = str(uuid.UUID(bytes=hashlib.md5(data).digest()))
    assert out[1] == expected
    if node_id is not None:
        assert out[1] == node_id
