"""Commit ids: the SHA-1 of the commit blob, held against hashlib and struct."""

import hashlib
import struct
import time

import pytest

INVALID = bytes(20)


def commit_blob(parent, timestamp, label, kind, target, data):
    label = label.split(b"\0")[0]
    return (parent + struct.pack("<d", timestamp) + struct.pack("<Q", len(label)) + label
            + bytes([kind]) + target + struct.pack("<Q", len(data)) + data)


def commit_id(tool, parent, timestamp, label, kind, target, data, codec="StreamBinary"):
    out = tool("commit_tool", "id", codec, parent.hex(), repr(timestamp), label, kind, target.hex(),
               data.hex() or "-")
    return out.decode().strip()


def test_known_ids(tool):
    mutations = commit_blob(INVALID, 1700000000.123, b"L", 0, INVALID, b"")
    disable = commit_blob(INVALID, 1700000000.123, b"L", 1, b"\xab" * 20, b"")
    assert len(mutations) == len(disable) == 66
    assert hashlib.sha1(mutations).hexdigest() == "bca0652df9219bd27ef019e3de7e9657fb1e2113"
    assert hashlib.sha1(disable).hexdigest() == "902fad86779103eab63b5528e8685082a417f736"
    assert commit_id(tool, INVALID, 1700000000.123, "L", 0, INVALID, b"") == \
        "bca0652df9219bd27ef019e3de7e9657fb1e2113"
    assert commit_id(tool, INVALID, 1700000000.123, "L", 1, b"\xab" * 20, b"") == \
        "902fad86779103eab63b5528e8685082a417f736"


@pytest.mark.parametrize("parent, timestamp, label, kind, target, data", [
    (bytes(range(20)), 0.0, "", 0, INVALID, bytes(range(256))),
    (b"\x80" * 20, 1.5e9 + 0.001, "undo \u00e9t\u00e9", 1, b"\x7f" * 20, b""),
    (b"\xff" * 20, -1.0, "x" * 300, 2, bytes(range(40, 60)), b"\0"),
    (INVALID, 1734220800.999, "merge", 3, b"\x01" * 20, b"\0\1\2" * 1000),
])
def test_ids_match_the_byte_layout(tool, parent, timestamp, label, kind, target, data):
    expected = hashlib.sha1(commit_blob(parent, timestamp, label.encode(), kind, target, data))
    assert commit_id(tool, parent, timestamp, label, kind, target, data) == expected.hexdigest()


def test_another_codec_gives_another_id(tool):
    binary = commit_id(tool, INVALID, 1.0, "L", 0, INVALID, b"ab")
    token = commit_id(tool, INVALID, 1.0, "L", 0, INVALID, b"ab", codec="StreamTokenBinary")
    assert binary != token


@pytest.mark.parametrize("kind, code", [("disable", 1), ("enable", 2), ("merge", 3)])
def test_new_commits_are_stamped_and_named_by_their_blob(tool, kind, code):
    parent, target = b"\x10" * 20, b"\x20" * 20
    before = time.time()
    commit, stamp = tool("commit_tool", "new", kind, parent.hex(), "label", target.hex()) \
        .decode().split()
    timestamp = float(stamp)
    assert before - 1 <= timestamp <= time.time() + 1
    assert round(timestamp * 1000) == timestamp * 1000 or \
        abs(round(timestamp * 1000) / 1000 - timestamp) < 1e-9
    blob = commit_blob(parent, timestamp, b"label", code, target, b"")
    assert blob.endswith(bytes(8))
    assert hashlib.sha1(blob).hexdigest() == commit


def test_new_mutations_commit_is_named_by_its_blob(tool):
    parent = b"\x5a" * 20
    commit, stamp, opcodes = tool("commit_tool", "mutations", parent.hex(), "edit").decode().split()
    data = bytes.fromhex(opcodes)
    # The opcode list opens with its 8-byte count: two opcodes.
    assert struct.unpack_from("<Q", data) == (2,)
    blob = commit_blob(parent, float(stamp), b"edit", 0, INVALID, data)
    assert hashlib.sha1(blob).hexdigest() == commit


def test_malformed_ids_are_refused(tool):
    out = tool("commit_tool", "id", "StreamBinary", "a" * 39, "1", "L", 0, INVALID.hex(), "-")
    assert out.decode() == "error:0:expected size 40, got 39 for " + "a" * 39 + ".\n"
    bad = "a" * 7 + "g" + "a" * 32
    out = tool("commit_tool", "id", "StreamBinary", bad, "1", "L", 0, INVALID.hex(), "-")
    assert out.decode() == "error:1:the character g at index 7 is not an hexa digit.\n"
