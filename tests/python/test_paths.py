"""The path binary form against Python's struct."""
import struct
import uuid

import pytest

POSITION = "00112233-4455-6677-8899-aabbccddeeff"


def u64(n):
    return struct.pack("<Q", n)


def boxed(type_code, body):
    """A present any box: the flag, the primitive's type form, the value."""
    return struct.pack("<?B", True, type_code) + body


def text(s):
    return u64(len(s)) + s.encode()


def component(kind, type_code, body):
    return boxed(2, struct.pack("<B", kind)) + boxed(type_code, body)


def path(*components):
    return u64(2 * len(components)) + b"".join(components)


CASES = [
    ([], path()),
    (["index:3"], path(component(1, 5, u64(3)))),
    (["field:a"], path(component(4, 15, text("a")))),
    (["unwrap"], path(component(0, 0, b""))),
    (["key:k"], path(component(2, 15, text("k")))),
    (["ukey:9"], path(component(2, 5, u64(9)))),
    ([f"position:{POSITION}"], path(component(3, 14, uuid.UUID(POSITION).bytes))),
    (["entry:k", "index:0"], path(component(5, 15, text("k")), component(1, 5, u64(0)))),
    (["field:s", "element:2"], path(component(4, 15, text("s")), component(6, 5, u64(2)))),
]


@pytest.mark.parametrize("steps,expected", CASES)
def test_stream_binary_form(tool, steps, expected):
    encoded = tool("path_tool", "encode", "StreamBinary", *steps).decode().strip()
    assert bytes.fromhex(encoded) == expected
    status, written, *_ = tool("path_tool", "decode", "StreamBinary", encoded).decode().split(" ", 2)
    assert (status, written) == ("ok", encoded)


def test_pinned_bytes(tool):
    assert tool("path_tool", "encode", "StreamBinary").decode().strip() == "0000000000000000"
    assert tool("path_tool", "encode", "StreamBinary", "index:3").decode().strip() == \
        "020000000000000001020101050300000000000000"
    assert tool("path_tool", "encode", "StreamBinary", "field:a").decode().strip() == \
        "0200000000000000010204010f010000000000000061"


@pytest.mark.parametrize("data,answer", [
    # An unknown kind is skipped with its value.
    (path(component(9, 0, b""), component(4, 15, text("a"))), "ok 0200000000000000010204010f010000000000000061 .a"),
    (path(), "ok 0000000000000000 ."),
    # A count the bytes cannot hold, a truncated value.
    (u64(2 ** 62) + b"\x01", "error StreamErrors 2"),
    (path(component(4, 15, text("abc")))[:-1], "error StreamErrors 2"),
])
def test_decoding(tool, data, answer):
    assert tool("path_tool", "decode", "StreamBinary", data.hex()).decode().strip().startswith(answer)
