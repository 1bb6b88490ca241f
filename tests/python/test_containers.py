"""The binary form of container values in "StreamBinary" and "StreamTokenBinary",
held against Python's struct, and the decoding of repeated and hostile input."""
import struct

import pytest

# Token bytes of "StreamTokenBinary" by struct format letter.
TOKENS = {"?": 0, "B": 1, "H": 2, "I": 3, "Q": 4, "b": 5, "h": 6, "i": 7, "q": 8, "f": 9, "d": 10}
NIL = bytes(16)


def pos(n):
    return bytes(15) + bytes([n])


class Form:
    """Builds the expected bytes of one value in one codec."""

    def __init__(self, token):
        self.token = token
        self.parts = []

    def field(self, fmt, *values):
        for v in values:
            if self.token:
                self.parts.append(bytes([TOKENS[fmt]]))
            self.parts.append(struct.pack("<" + fmt, v))
        return self

    def array(self, fmt, *values):
        if self.token:
            self.parts.append(bytes([16, TOKENS[fmt], 4]) + struct.pack("<Q", len(values)))
        self.parts.append(struct.pack("<%d%s" % (len(values), fmt), *values))
        return self

    def string(self, text):
        if self.token:
            self.parts.append(bytes([14]))
        self.parts.append(struct.pack("<Q", len(text)) + text)
        return self

    def uuid(self, *ids):
        for i in ids:
            if self.token:
                self.parts.append(bytes([13]))
            self.parts.append(i)
        return self

    def bytes(self):
        return b"".join(self.parts)


CASES = {
    "vec_uint16": lambda f: f.array("H", 1, 2, 3),
    "mat_default": lambda f: f.array("i", 1, 0, 0, 0, 1, 0),
    "mat_float": lambda f: f.array("f", 1.0, 0.0, 5.0, 1.0),
    "tuple": lambda f: f.field("b", 1, 2),
    "tuple_empty": lambda f: f,
    "vector_uint8": lambda f: f.field("Q", 2).field("B", 1, 2),
    "vector_empty": lambda f: f.field("Q", 0),
    "vector_packed": lambda f: f.field("Q", 2).field("i", 1, -2),
    "vector_string": lambda f: f.field("Q", 2).string(b"ab").string(b""),
    "set": lambda f: f.field("Q", 3).field("i", 1, 2, 3),
    "map": lambda f: f.field("Q", 2).field("q", -1).string(b"a").field("q", 2).string(b"b"),
    "xarray_new": lambda f: f.field("Q", 1).uuid(NIL).field("Q", 0, 0),
    "xarray": lambda f: f.field("Q", 4).uuid(pos(1), pos(2), pos(3), NIL).field("Q", 1).uuid(pos(3))
    .field("Q", 2).uuid(pos(1)).field("i", 8).uuid(pos(2)).field("i", 7),
    "struct": lambda f: f.field("i", 0).string(b"d"),
    "struct_empty": lambda f: f,
}


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamTokenBinary"])
@pytest.mark.parametrize("case", sorted(CASES))
def test_encoded_form(tool, codec, case):
    expected = CASES[case](Form(codec == "StreamTokenBinary")).bytes()
    assert tool("container_tool", "encode", codec, case) == expected


def test_examples_of_the_form(tool):
    assert tool("container_tool", "encode", "StreamBinary", "vector_uint8") == struct.pack("<QBB", 2, 1, 2)
    assert tool("container_tool", "encode", "StreamBinary", "mat_default") == struct.pack("<6i", 1, 0, 0, 0, 1, 0)
    assert len(tool("container_tool", "encode", "StreamBinary", "xarray_new")) == 40


def decode(tool, codec, type_text, data, pack=False):
    args = ["decode", codec, type_text] + (["pack"] if pack else [])
    lines = tool("container_tool", *args, input=data).decode().split("\n")
    return lines[:-1]


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamTokenBinary"])
@pytest.mark.parametrize("type_text,build,text", [
    ("set<int32>", lambda f: f.field("Q", 3).field("i", 2, 1, 2), "{1, 2}"),
    ("map<int32,string>", lambda f: f.field("Q", 2).field("i", 1).string(b"a").field("i", 1).string(b"b"), "{1: 'b'}"),
    ("xarray<int32>", lambda f: f.field("Q", 2).uuid(pos(1), NIL).field("Q", 0).field("Q", 2)
     .uuid(pos(1)).field("i", 5).uuid(pos(1)).field("i", 6), "[5]"),
    ("vector<vector<uint8>>", lambda f: f.field("Q", 2).field("Q", 1).field("B", 7).field("Q", 0), "[[7], []]"),
    ("tuple<int8,S>", lambda f: f.field("b", -1).field("i", 3).string(b"z"), "(-1, {x=3, y='z'})"),
])
def test_decode_rules(tool, codec, type_text, build, text):
    data = build(Form(codec == "StreamTokenBinary")).bytes()
    lines = decode(tool, codec, type_text, data + b"\x99\x98")  # trailing bytes are ignored
    assert lines[0] == text


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamTokenBinary"])
def test_packed_read_equals_generic_read(tool, codec):
    data = Form(codec == "StreamTokenBinary").field("Q", 3).field("i", 1, -2, 3).bytes()
    generic = decode(tool, codec, "vector<int32>", data)
    packed = decode(tool, codec, "vector<int32>", data, pack=True)
    assert generic[0] == packed[0] == "[1, -2, 3]"
    assert generic[1] == packed[1] == data.hex()
    assert (generic[2], packed[2]) == ("generic", "packed")
    strings = Form(codec == "StreamTokenBinary").field("Q", 1).string(b"x").bytes()
    assert decode(tool, codec, "vector<string>", strings, pack=True)[2] == "generic"
    empty = Form(codec == "StreamTokenBinary").field("Q", 2).bytes()
    assert decode(tool, codec, "vector<E>", empty, pack=True)[2] == "generic"


HUGE = 2**64 - 1


@pytest.mark.parametrize("type_text,data,error", [
    ("vector<uint8>", struct.pack("<Q", HUGE), "StreamErrors 2"),
    ("vector<int32>", struct.pack("<Q", 2**62 + 1) + bytes(8), "StreamErrors 2"),
    ("vector<string>", struct.pack("<Q", 2**40), "StreamErrors 2"),
    ("set<int32>", struct.pack("<Q", HUGE) + bytes(4), "StreamErrors 2"),
    ("map<int32,string>", struct.pack("<Q", 2**61), "StreamErrors 2"),
    ("xarray<int32>", struct.pack("<Q", 2**60), "StreamErrors 2"),
    ("xarray<int32>", struct.pack("<Q", 1) + bytes(16) + struct.pack("<Q", HUGE), "StreamErrors 2"),
    ("mat<int32,2,3>", bytes(23), "StreamErrors 2"),
    ("vec<double,1000000000000>", bytes(8), "StreamErrors 2"),
    ("vector<void>", struct.pack("<Q", HUGE), "StreamErrors 2"),
    ("vector<E>", struct.pack("<Q", 2**63), "StreamErrors 2"),
    ("vector<uint8>", struct.pack("<QB", 2, 1), "StreamErrors 2"),
    # no type nests past the bound: values do, two levels per vector of an any box
    ("vector<any>", (struct.pack("<Q", 1) + bytes([1, 21, 25])) * 150, "StreamErrors 4"),
])
@pytest.mark.parametrize("pack", [False, True])
def test_hostile_bytes_are_refused(tool, type_text, data, error, pack):
    assert decode(tool, "StreamBinary", type_text, data, pack=pack) == ["error " + error]


def test_packed_count_overflow_in_token_codec(tool):
    data = bytes([4]) + struct.pack("<Q", 2**62) + bytes(10)
    assert decode(tool, "StreamTokenBinary", "vector<int32>", data, pack=True) == ["error StreamErrors 2"]
    assert decode(tool, "StreamTokenBinary", "vector<uint8>", bytes([1]) + bytes(8)) == ["error StreamErrors 11"]


NIL = bytes(16)


@pytest.mark.parametrize("positions,error", [
    ([pos(1)], "ContainerErrors 30"),                 # no end marker
    ([NIL, pos(1)], "ContainerErrors 30"),            # end marker not last
    ([NIL, NIL], "ContainerErrors 31"),               # end marker twice
    ([pos(1), pos(1), NIL], "ContainerErrors 31"),    # a position twice
])
def test_position_list_that_would_not_write_back_is_refused(tool, positions, error):
    data = struct.pack("<Q", len(positions)) + b"".join(positions) + struct.pack("<QQ", 0, 1) + pos(1) + struct.pack("<i", 4)
    assert decode(tool, "StreamBinary", "xarray<int32>", data) == ["error " + error]
