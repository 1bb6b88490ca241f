"""The opcode list binary form against Python's struct."""
import struct
import uuid

import pytest

NIL = str(uuid.UUID(int=0))
POSITION = "00112233-4455-6677-8899-aabbccddeeff"
NIL_KEY = bytes(48)


def u64(n):
    return struct.pack("<Q", n)


def field_path(name):
    """The path form of one Field component: two any boxes."""
    return (u64(2) + struct.pack("<?BB", True, 2, 4)
            + struct.pack("<?B", True, 15) + u64(len(name)) + name.encode())


CASES = [
    ([], u64(0)),
    (["set:7"], u64(1) + b"\x00" + NIL_KEY + b"\x05" + u64(7)),
    (["update:f:3"], u64(1) + b"\x01" + NIL_KEY + field_path("f") + b"\x05" + u64(3)),
    ([f"remove:{POSITION}"], u64(1) + b"\x09" + NIL_KEY + u64(0) + uuid.UUID(POSITION).bytes),
    (["set:1", "set:2"], u64(2) + b"\x00" + NIL_KEY + b"\x05" + u64(1) + b"\x00" + NIL_KEY + b"\x05" + u64(2)),
]


@pytest.mark.parametrize("opcodes,expected", CASES, ids=lambda case: " ".join(case) if isinstance(case, list) else "")
def test_stream_binary_form(tool, opcodes, expected):
    encoded = tool("opcode_tool", "encode", "StreamBinary", *opcodes).decode().strip()
    assert bytes.fromhex(encoded) == expected


def test_document_set_reads_back(tool):
    data = u64(1) + b"\x00" + NIL_KEY + b"\x05" + u64(7)
    assert len(data) == 66
    lines = tool("opcode_tool", "decode", "StreamBinary", (data + b"\xab\xcd").hex()).decode().splitlines()
    assert lines == [f"Document_Set {NIL} {NIL} {NIL} 7:uint64"]


@pytest.mark.parametrize("data,answer", [
    (u64(1) + b"\x0a",
     "error Tavik.ValueOpcodeReader PanicErrors 2 Panic: unhandled opcode type 10 [readOpcode]."),
    (u64(2 ** 60) + b"\x00", "error Tavik.ValueOpcodeReader StreamErrors 2"),
    (u64(1) + b"\x00" + NIL_KEY[:20], "error"),
], ids=["unknown kind", "huge count", "truncated key"])
def test_decoding_failures(tool, data, answer):
    assert tool("opcode_tool", "decode", "StreamBinary", data.hex()).decode().strip().startswith(answer)
