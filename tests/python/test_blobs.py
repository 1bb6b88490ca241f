"""Blob encoder, view and "BLPK" pack bytes, held against Python's struct and
hashlib."""
import hashlib
import struct

import pytest

MAGIC = struct.pack("<I", 0x4B504C42)
DATA_TYPES = {"uchar": (0, "B"), "ushort": (1, "H"), "uint": (2, "I"), "ulong": (3, "Q"),
              "char": (4, "b"), "short": (5, "h"), "int": (6, "i"), "long": (7, "q"),
              "half": (8, "H"), "float": (9, "f"), "double": (10, "d")}


def lines(out):
    return out.decode().splitlines()


def reference_pack(regions):
    """The pack of (name, layout, count) regions, laid out by hand."""
    n = len(regions)
    offset = 16 + 64 * n
    entries, placed = b"", []
    for name, layout, count in regions:
        kind, components = layout.split("-")
        number, fmt = DATA_TYPES[kind]
        size = count * int(components) * struct.calcsize(fmt)
        entries += struct.pack("<32sIB3xQQQ", name.encode(), number, int(components), count, offset, size)
        placed.append((offset, size))
        offset = (offset + size + 7) // 8 * 8
    header = MAGIC + struct.pack("<IQ", 0, n)
    return (header + entries).ljust(offset, b"\0"), placed


@pytest.mark.parametrize("layout,elements,expected", [
    ("float-1", ["1.5"], struct.pack("<f", 1.5)),
    ("short-1", ["-2"], struct.pack("<h", -2)),
    ("uchar-3", ["1,2,3"], bytes([1, 2, 3])),
    ("double-2", ["0.1,-3", "1e300,5"], struct.pack("<4d", 0.1, -3, 1e300, 5)),
    ("long-1", ["-9223372036854775808"], struct.pack("<q", -2**63)),
    ("uint-2", ["4294967295,7"], struct.pack("<2I", 2**32 - 1, 7)),
    ("half-2", ["15360,49152"], struct.pack("<2H", 15360, 49152)),
    ("int-1", [], b""),
])
def test_encoder_bytes(tool, layout, elements, expected):
    assert tool("blob_tool", "encode", layout, *elements).decode().strip() == expected.hex()


def test_encoder_refuses_other_types(tool):
    out = tool("blob_tool", "encode", "uchar-3", "1").decode()
    assert out.startswith("error TypeErrors 110 Tavik.BlobEncoder ")


def test_view_reads_encoder_bytes(tool):
    assert lines(tool("blob_tool", "view", "float-1", "0000c03f000020c1")) == ["2", "2", "1.5", "-10.0"]
    data = struct.pack("<6f", 1, 2, 3, 4, 5, 6)
    out = lines(tool("blob_tool", "view", "float-3", data.hex()))
    assert out[:2] == ["2", "6"]
    assert len(out) == 4
    assert lines(tool("blob_tool", "view", "ushort-3", "00" * 7)) == [
        "error BlobLayoutErrors 0 Tavik.BlobView the size of the blob 7 is not a multiple of the size of an element 6."]


@pytest.mark.parametrize("regions,sha1,size,placed", [
    ([], "29a0d63e26b79958a7c7e815d020373e8eea1fde", 16, []),
    ([("a", "float-3", 5)], "8f59f77ed93d53977274a6622674e991d94ee643", 144, [(80, 60)]),
    ([("a", "uchar-1", 3), ("b", "double-1", 2)], "c1e15ab74f22c90ef8a1fb2809c2b66f6f485ab3", 168,
     [(144, 3), (152, 16)]),
    ([("x" * 31, "half-4", 3), ("", "long-2", 0), ("z", "char-1", 9)], None, None, None),
])
def test_pack_bytes(tool, regions, sha1, size, placed):
    args = [f"{name}:{layout}:{count}" for name, layout, count in regions]
    blob = bytes.fromhex(tool("blob_tool", "pack", *args).decode().strip())
    expected, expected_placed = reference_pack(regions)
    assert blob == expected
    if sha1 is not None:
        assert hashlib.sha1(blob).hexdigest() == sha1
        assert len(blob) == size
        assert expected_placed == placed
    read = lines(tool("blob_tool", "readpack", blob.hex()))
    assert len(read) == len(regions)
    for line, (name, layout, count), (offset, length) in zip(read, regions, expected_placed):
        components = int(layout.split("-")[1])
        assert line.split(" ") == [name, layout, str(count), str(count * components), str(offset), str(length)]


@pytest.mark.parametrize("blob,reason", [
    (b"BLP", "blob size < 4"),
    (b"BLPL" + bytes(12), "magic not found"),
    (MAGIC + struct.pack("<IQ", 0, 1), "blob is to small to read entries"),
    (MAGIC + struct.pack("<IQ", 0, 2**58), "blob is to small to read entries"),
    (MAGIC + struct.pack("<IQ", 0, 1) + struct.pack("<32sIB3xQQQ", b"a", 9, 1, 4, 80, 16),
     "blob is too small for the maximum offset"),
])
def test_pack_refusals(tool, blob, reason):
    out = tool("blob_tool", "readpack", blob.hex()).decode().strip()
    assert out == f"error BlobPackErrors 1 Tavik.BlobPack the blob content is not a BlobPack: {reason}."


def test_descriptor_refusals(tool):
    name = "n" * 32
    assert tool("blob_tool", "pack", f"{name}:float-1:1").decode().strip() == (
        f"error BlobPackDescriptorErrors 1 Tavik.BlobPackDescriptor item's name is limited to 31 chars, got {name}.")
    assert tool("blob_tool", "pack", "a:float-1:1", "a:int-1:2").decode().strip() == (
        "error BlobPackDescriptorErrors 0 Tavik.BlobPackDescriptor the name a is already registered for an item.")
