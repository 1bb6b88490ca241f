"""The bytes of every write of the three codecs, the stream hasher, blob ids and
blob streams, held against Python's struct and hashlib."""
import hashlib
import struct

import pytest

CODECS = ["StreamBinary", "StreamRaw", "StreamTokenBinary"]

BLOB_ID = bytes(range(1, 21))
COMMIT_ID = bytes(range(100, 120))
UUID = bytes(range(0xA0, 0xB0))


def bits(fmt, value):
    """The hexadecimal IEEE bits the tool takes for a float or double."""
    return struct.pack(">" + fmt, value).hex()


# (token, op line, StreamBinary bytes); token None for arrays (see ARRAYS).
SINGLES = [
    (0, "bool 1", b"\x01"),
    (0, "bool 0", b"\x00"),
    (1, "uint8 255", struct.pack("<B", 255)),
    (2, "uint16 258", struct.pack("<H", 258)),
    (2, "uint16 65535", struct.pack("<H", 65535)),
    (3, "uint32 4294967295", struct.pack("<I", 4294967295)),
    (3, "uint32 1", struct.pack("<I", 1)),
    (4, "uint64 18446744073709551615", struct.pack("<Q", 2**64 - 1)),
    (4, "uint64 72623859790382856", struct.pack("<Q", 72623859790382856)),
    (5, "int8 -128", struct.pack("<b", -128)),
    (6, "int16 -2", struct.pack("<h", -2)),
    (7, "int32 -2", struct.pack("<i", -2)),
    (7, "int32 2147483647", struct.pack("<i", 2147483647)),
    (8, "int64 -9223372036854775808", struct.pack("<q", -(2**63))),
    (9, "float " + bits("f", 1.5), struct.pack("<f", 1.5)),
    (9, "float " + bits("f", float("-inf")), struct.pack("<f", float("-inf"))),
    (9, "float 7fc00001", bytes.fromhex("0100c07f")),  # a NaN keeps its exact bits
    (10, "double " + bits("d", -0.1), struct.pack("<d", -0.1)),
    (10, "double " + bits("d", 5e-324), struct.pack("<d", 5e-324)),
    (11, "blobid " + BLOB_ID.hex(), BLOB_ID),
    (12, "commitid " + COMMIT_ID.hex(), COMMIT_ID),
    (13, "uuid " + UUID.hex(), UUID),
    (14, "string " + b"abc".hex(), struct.pack("<Q", 3) + b"abc"),
    (14, "string ", struct.pack("<Q", 0)),
    # counted up to the first NUL
    (14, "string " + b"a\x00b".hex(), struct.pack("<Q", 1) + b"a"),
    (15, "blob " + b"\x00\xff\x00".hex(), struct.pack("<Q", 3) + b"\x00\xff\x00"),
    (15, "blob ", struct.pack("<Q", 0)),
]

# (op, element token, struct format, values)
ARRAYS = [
    ("uint8s", 1, "B", [7, 9]),
    ("uint16s", 2, "H", [1, 258, 65535]),
    ("uint32s", 3, "I", [0, 4294967295]),
    ("uint64s", 4, "Q", [2**64 - 1, 5]),
    ("int8s", 5, "b", [-1, 127, -128]),
    ("int16s", 6, "h", [-32768, 32767]),
    ("int32s", 7, "i", [-2, 3]),
    ("int64s", 8, "q", [-(2**63), 2**63 - 1]),
    ("floats", 9, "f", [0.5, -2.25]),
    ("doubles", 10, "d", [1e300, -0.0]),
    ("doubles", 10, "d", []),
    ("uint8s", 1, "B", []),
]


def array_op(op, fmt, values):
    if fmt in "fd":
        return " ".join([op] + [bits(fmt, v) for v in values])
    return " ".join([op] + [str(v) for v in values])


def expected_bytes(codec, token, body, fmt=None, values=None):
    if codec != "StreamTokenBinary":
        return body
    if fmt is None:
        return bytes([token]) + body
    return bytes([16, token, 4]) + struct.pack("<Q", len(values)) + body


def table():
    rows = [(op, token, body, None, None) for token, op, body in SINGLES]
    for op, token, fmt, values in ARRAYS:
        body = struct.pack("<%d%s" % (len(values), fmt), *values)
        rows.append((array_op(op, fmt, values), token, body, fmt, values))
    return rows


@pytest.mark.parametrize("medium", ["encoder", "writer"])
@pytest.mark.parametrize("codec", CODECS)
def test_each_write_lays_down_the_struct_bytes(tool, codec, medium):
    rows = table()
    for op, token, body, fmt, values in rows:
        got = bytes.fromhex(tool("stream_tool", "encode", codec, medium, input=op.encode()).decode())
        assert got == expected_bytes(codec, token, body, fmt, values), (codec, medium, op)
    # and all of them in one stream, one after the other
    script = "\n".join(r[0] for r in rows).encode()
    whole = b"".join(expected_bytes(codec, t, b, f, v) for _, t, b, f, v in rows)
    assert bytes.fromhex(tool("stream_tool", "encode", codec, medium, input=script).decode()) == whole


def test_token_examples(tool):
    def enc(op):
        return tool("stream_tool", "encode", "StreamTokenBinary", "encoder", input=op.encode()).decode().strip()

    assert enc("uint16 258") == "020201"
    assert enc("uint8s 7 9") == "10010402000000000000000709"
    assert enc("string 616263") == "0e0300000000000000616263"
    assert enc("doubles") == "100a040000000000000000"


def read_ops(op, fmt, values):
    """The read line that takes back what op wrote."""
    kind = op.split()[0]
    return "%s %d" % (kind, len(values)) if fmt is not None else kind


@pytest.mark.parametrize("medium", ["decoder", "reader"])
@pytest.mark.parametrize("codec", CODECS)
def test_every_value_kind_reads_back(tool, codec, medium):
    rows = table()
    script = "\n".join(r[0] for r in rows).encode()
    encoded = tool("stream_tool", "encode", codec, "encoder", input=script).decode().strip()
    reads = "\n".join(read_ops(op, fmt, values) for op, _, _, fmt, values in rows)
    out = tool("stream_tool", "decode", codec, medium, input=(encoded + "\n" + reads).encode())
    lines = out.decode().split("\n")[:-1]
    assert len(lines) == len(rows)
    for line, (op, _, _, fmt, values) in zip(lines, rows):
        written = op.split(" ", 1)[1] if " " in op else ""
        if op.startswith("string"):
            written = bytes.fromhex(written).split(b"\x00")[0].hex()
        assert line == written, op


@pytest.mark.parametrize("medium", ["decoder", "reader"])
@pytest.mark.parametrize("codec", CODECS)
def test_truncated_input_gives_the_premature_end_error(tool, codec, medium):
    rows = table()
    script = "\n".join(r[0] for r in rows).encode()
    encoded = bytes.fromhex(tool("stream_tool", "encode", codec, "encoder", input=script).decode())
    reads = "\n".join(read_ops(op, fmt, values) for op, _, _, fmt, values in rows)
    for cut in range(0, len(encoded), 7):
        out = tool("stream_tool", "decode", codec, medium, input=(encoded[:cut].hex() + "\n" + reads).encode())
        last = out.decode().split("\n")[-2]
        assert last.startswith("error StreamErrors 2 "), (cut, last)
        assert last.endswith("Prematurely reached the end of the stream [%s]." % last.split("[")[-1][:-2])


@pytest.mark.parametrize("codec", CODECS)
def test_false_string_length_fails_cleanly(tool, codec):
    prefix = "0e" if codec == "StreamTokenBinary" else ""
    for length in (2**63, 2**64 - 1, 10**12):
        data = prefix + struct.pack("<Q", length).hex() + "6162"
        for medium in ("decoder", "reader"):
            for kind in ("string", "blob"):
                tok = ("0f" + data[2:]) if (kind == "blob" and prefix) else data
                out = tool("stream_tool", "decode", codec, medium, input=(tok + "\n" + kind).encode()).decode()
                assert out.startswith("error StreamErrors 2 "), (codec, medium, kind, out)


def test_hasher_feeds_the_streambinary_bytes(tool):
    rows = table()
    script = "\n".join(r[0] for r in rows).encode()
    whole = b"".join(b for _, _, b, _, _ in rows)
    for name in ("md5", "sha1"):
        got = tool("stream_tool", "hash", name, input=script).decode().strip()
        assert got == hashlib.new(name, whole).hexdigest()
    # strings that differ only after a NUL digest alike
    a = tool("stream_tool", "hash", "md5", input=b"string " + b"a\x00b".hex().encode())
    b = tool("stream_tool", "hash", "md5", input=b"string " + b"a\x00c".hex().encode())
    assert a == b
    assert a.decode().strip() == hashlib.md5(struct.pack("<Q", 1) + b"a").hexdigest()


STEP = 1 << 16  # the step by which the in-memory encoders grow their blob ahead


def long_script():
    """Ops and their StreamBinary rows (token, body, fmt, values) for a stream
    several growth steps long: runs of small writes across step ends, texts and
    blobs just below, at and above a step, large arrays, and reservations
    smaller and larger than what follows."""
    ops, rows = [], []

    def add(op, token, body, fmt=None, values=None):
        ops.append(op)
        rows.append((token, body, fmt, values))

    for i in range(9000):  # about 1.5 steps of numbers and short texts
        add("uint32 %d" % i, 3, struct.pack("<I", i))
        text = b"value-%d" % i
        add("string " + text.hex(), 14, struct.pack("<Q", len(text)) + text)
        add("double " + bits("d", i * 0.25), 10, struct.pack("<d", i * 0.25))
    ops.append("reserve 10")
    for size in (STEP - 9, STEP - 8, STEP - 1, STEP, STEP + 1):
        text = bytes((i % 255) + 1 for i in range(size))
        add("string " + text.hex(), 14, struct.pack("<Q", size) + text)
        add("uint8 7", 1, b"\x07")
    ops.append("reserve %d" % (4 * STEP))
    blob = bytes(i % 256 for i in range(STEP + 3))
    add("blob " + blob.hex(), 15, struct.pack("<Q", len(blob)) + blob)
    values = list(range(STEP // 4 + 5))
    add(array_op("uint32s", "I", values), 3, struct.pack("<%dI" % len(values), *values), "I", values)
    add("bool 1", 0, b"\x01")
    ops.append("reserve 0")
    values = [i * 0.5 for i in range(STEP // 8 + 1)]
    add(array_op("doubles", "d", values), 10, struct.pack("<%dd" % len(values), *values), "d", values)
    for i in range(3000):
        add("int64 %d" % -i, 8, struct.pack("<q", -i))
    return "\n".join(ops).encode(), rows


@pytest.mark.parametrize("codec", CODECS)
def test_long_streams_cross_the_growth_steps_unchanged(tool, codec):
    script, rows = long_script()
    whole = b"".join(expected_bytes(codec, t, b, f, v) for t, b, f, v in rows)
    for medium in ("encoder", "writer"):
        got = bytes.fromhex(tool("stream_tool", "encode", codec, medium, input=script).decode())
        assert len(got) == len(whole), medium
        assert got == whole, medium


def test_texts_are_counted_to_their_first_nul_at_every_position(tool):
    # The short texts are searched word-wise: a NUL at each position of texts
    # of 0 to 24 bytes, and bytes 0x01 and 0x80 around it that a word-wise
    # search could take for a NUL.
    ops, whole = [], b""
    for size in range(25):
        for fill in (b"a", b"\x01", b"\x80", b"\xff"):
            text = (fill * size)[:size]
            ops.append("string " + text.hex())
            whole += struct.pack("<Q", size) + text
            for at in range(size):
                with_nul = text[:at] + b"\x00" + b"\x01" * (size - at - 1)
                ops.append("string " + with_nul.hex())
                whole += struct.pack("<Q", at) + text[:at]
    script = "\n".join(ops).encode()
    for codec in ("StreamBinary", "StreamRaw"):
        for medium in ("encoder", "writer"):
            got = bytes.fromhex(tool("stream_tool", "encode", codec, medium, input=script).decode())
            assert got == whole, (codec, medium)
    assert tool("stream_tool", "hash", "sha1", input=script).decode().strip() == hashlib.sha1(whole).hexdigest()


LAYOUTS = [("uchar-1", 0, 1), ("char-1", 4, 1), ("float-3", 9, 3), ("double-255", 10, 255), ("half-4", 8, 4)]


@pytest.mark.parametrize("layout,data_type,components", LAYOUTS)
def test_blob_ids_and_blob_streams_match_sha1(tool, layout, data_type, components):
    for data in (b"", b"abc", bytes(range(256)) * 5):
        expected = hashlib.sha1(struct.pack("<qQ", data_type, components) + data).hexdigest()
        assert tool("stream_tool", "blobid", layout, data.hex()).decode().strip() == expected
        pieces = [len(data)] if len(data) < 3 else [1, 0, len(data) // 2, len(data) - 1 - len(data) // 2]
        got = tool("stream_tool", "blobstream", layout, data.hex(), *pieces).decode().strip()
        assert got == expected


def test_known_blob_ids(tool):
    assert tool("stream_tool", "blobid", "uchar-1").decode().strip() == "031ee8071545c35ffdc0aa20da07ce2e36ce543f"
    assert tool("stream_tool", "blobid", "uchar-1", "616263").decode().strip() == "2651856eea04db7d4823d1914b1ad78618d13417"


def test_blob_stream_refuses_a_piece_beyond_the_announced_size(tool):
    out = tool("stream_tool", "blobstream", "uchar-1", "616263", 2, 2).decode().strip()
    assert out == "error BlobStreamErrors 3 Tavik.BlobStream appending 2 bytes exceeds the 1 bytes remaining in the stream."
