"""The binary value form and value digests against Python's struct and hashlib."""
import hashlib
import re
import struct
import uuid

import pytest

GEO = uuid.UUID("0f0e0d0c-0b0a-0908-0706-050403020100").bytes
INSTANCE = "00112233-4455-6677-8899-aabbccddeeff"

# Layout and token of each stream field.
FIELDS = {
    "bool": ("<?", 0), "uint8": ("<B", 1), "uint16": ("<H", 2), "uint32": ("<I", 3),
    "uint64": ("<Q", 4), "int8": ("<b", 5), "int16": ("<h", 6), "int32": ("<i", 7),
    "int64": ("<q", 8), "float": ("<f", 9), "double": ("<d", 10),
    "blob_id": (None, 11), "commit_id": (None, 12), "uuid": (None, 13),
    "string": (None, 14), "blob": (None, 15),
}


def field_bytes(kind, value, tokens):
    fmt, token = FIELDS[kind]
    if fmt is not None:
        body = struct.pack(fmt, value)
    elif kind in ("string", "blob"):
        body = struct.pack("<Q", len(value)) + value
    else:
        body = value
    return (bytes([token]) if tokens else b"") + body


def form(fields, tokens=False):
    return b"".join(field_bytes(kind, value, tokens) for kind, value in fields)


def md5_id(data):
    return hashlib.md5(data).digest()


def name(text):
    return struct.pack("<Q", len(text)) + text.encode()


def primitive_id(word):
    return md5_id(bytes(16) + name(word))


COLOR_ID = md5_id(GEO + name("Color") + name("red") + name("green") + name("blue"))
SHAPE_ID = md5_id(GEO + name("Shape"))

# (type, literal, fields of the form)
CASES = [
    ("bool", "true", [("bool", True)]),
    ("uint8", "255", [("uint8", 255)]),
    ("uint16", "65535", [("uint16", 65535)]),
    ("uint32", "4000000000", [("uint32", 4000000000)]),
    ("uint64", "18446744073709551615", [("uint64", 2**64 - 1)]),
    ("int8", "-128", [("int8", -128)]),
    ("int16", "-2", [("int16", -2)]),
    ("int32", "5", [("int32", 5)]),
    ("int64", "-9223372036854775808", [("int64", -2**63)]),
    ("float", "0.1", [("float", 0.1)]),
    ("double", "-0.0", [("double", -0.0)]),
    ("double", "1e-07", [("double", 1e-07)]),
    ("string", "abc", [("string", b"abc")]),
    ("string", "", [("string", b"")]),
    ("blob", "0102ff", [("blob", b"\x01\x02\xff")]),
    ("blob_id", "ab" * 20, [("blob_id", b"\xab" * 20)]),
    ("commit_id", "00" * 19 + "01", [("commit_id", bytes(19) + b"\x01")]),
    ("uuid", INSTANCE, [("uuid", uuid.UUID(INSTANCE).bytes)]),
    ("void", "", []),
    ("optional<int32>", "5", [("bool", True), ("int32", 5)]),
    ("optional<int32>", "nil", [("bool", False)]),
    ("optional<optional<int8>>", "nil", [("bool", False)]),
    ("optional<optional<int8>>", "3", [("bool", True), ("bool", True), ("int8", 3)]),
    ("any", "nil", [("bool", False)]),
    ("any", "int32=5", [("bool", True), ("uint8", 8), ("int32", 5)]),
    ("any", "optional<int8>=3",
     [("bool", True), ("uint8", 20), ("uint8", 6), ("bool", True), ("int8", 3)]),
    ("any", "enum=blue", [("bool", True), ("uint8", 27), ("uuid", COLOR_ID), ("uint8", 2)]),
    ("any", "any=nil", [("bool", True), ("uint8", 25), ("bool", False)]),
    ("variant<int32,string>", "0=7", [("uint8", 0), ("int32", 7)]),
    ("variant<int32,string>", "1=abc", [("uint8", 1), ("string", b"abc")]),
    ("enum", "red", [("uint8", 0)]),
    ("enum", "blue", [("uint8", 2)]),
    ("key", INSTANCE, [("uuid", uuid.UUID(INSTANCE).bytes), ("uuid", SHAPE_ID)]),
]


@pytest.mark.parametrize("codec,tokens", [("StreamBinary", False), ("StreamTokenBinary", True)])
@pytest.mark.parametrize("type_text,literal,fields", CASES)
def test_binary_form_matches_struct(tool, codec, tokens, type_text, literal, fields):
    expected = form(fields, tokens)
    encoded = tool("value_tool", "encode", codec, type_text, literal).decode().strip()
    assert encoded == expected.hex()
    status, written, *_ = tool("value_tool", "decode", codec, type_text, encoded).decode().split(" ")
    assert (status, written) == ("ok", encoded)


def test_documented_bytes(tool):
    assert tool("value_tool", "encode", "StreamBinary", "optional<int32>", "5").strip() == b"0105000000"
    assert tool("value_tool", "encode", "StreamBinary", "void", "").strip() == b""
    assert tool("value_tool", "encode", "StreamBinary", "enum", "blue").strip() == b"02"


def decode(tool, type_text, data, codec="StreamBinary"):
    return tool("value_tool", "decode", codec, type_text, data.hex()).decode().rstrip("\n")


HOSTILE = [
    ("int32", b"\x05\x00", "error StreamErrors 2"),
    ("string", struct.pack("<Q", 2**63) + b"ab", "error StreamErrors 2"),
    ("string", struct.pack("<Q", 3) + b"a\0b", "error ContainerErrors 1"),
    ("variant<int32,string>", b"\x02\x00\x00\x00\x00",
     "error TypeErrors 73 the index 2 is not a member of variant int32|string [readVariant]."),
    ("enum", b"\x03", "error TypeErrors 34"),
    ("concept", b"", "error TypeErrors 1 expected key<Geo::Shape>, got Geo::Shape [readType]."),
    ("key", bytes(16) + bytes(range(16)), "error TypeErrors 85"),
    ("any", b"\x01\x40", "error PanicErrors 1"),
    ("any", b"\x01\x1b" + bytes(range(16)) + b"\x00", "error TypeErrors 85"),
    ("any", b"\x01\x19" * 300, "error StreamErrors 4"),
    ("optional<int32>", b"\x01", "error StreamErrors 2"),
]


@pytest.mark.parametrize("type_text,data,expected", HOSTILE)
def test_hostile_bytes_raise(tool, type_text, data, expected):
    assert decode(tool, type_text, data).startswith(expected)


def test_reading_edges(tool):
    # Bytes after the value are ignored.
    assert decode(tool, "int8", b"\x01\xff") == "ok 01 1:int8"
    # Well-formed nesting below the bound reads back whole.
    deep = b"\x01\x19" * 100 + b"\x01\x08" + struct.pack("<i", 5)
    assert decode(tool, "any", deep).startswith("ok " + deep.hex())
    # A nil concept id reads back as the invalid concept in the invalid key, the type's default; with a
    # real instance it is no key of the type's.
    nil_key = decode(tool, "key", bytes(32))
    assert nil_key == f"ok {bytes(32).hex()} {'0' * 8}-{'0' * 4}-{'0' * 4}-{'0' * 4}-{'0' * 12}:key<Geo::Shape>(Invalid)"
    assert decode(tool, "key", uuid.UUID(INSTANCE).bytes + bytes(16)) == (
        "error KeyErrors 4 a key of the concept Invalid is no value of key<Geo::Shape> [readKey].")
    # The token codec refuses the plain codec's bytes at the first token.
    assert decode(tool, "int32", struct.pack("<i", 5), "StreamTokenBinary").startswith(
        "error StreamErrors 11")


def test_user_type_ids_match_md5(tool):
    ids = dict(line.split(" ") for line in tool("value_tool", "ids").decode().splitlines())
    assert ids["color"] == str(uuid.UUID(bytes=COLOR_ID))
    assert ids["shape"] == str(uuid.UUID(bytes=SHAPE_ID))
    point = GEO + name("Point")
    point += name("x") + b"\x08" + struct.pack("<i", -7)
    point += name("label") + b"\x0f" + struct.pack("<Q", 2) + b"ab"
    point += name("tint") + b"\x1b" + COLOR_ID + b"\x01"
    point += name("scale") + b"\x0b" + struct.pack("<d", 0.5)
    point += name("maybe") + b"\x14\x08" + b"\x01" + struct.pack("<i", 3)
    point += name("tag") + b"\x0f"
    assert ids["point"] == str(uuid.UUID(bytes=md5_id(point)))


@pytest.mark.parametrize("algorithm", ["sha1", "md5"])
@pytest.mark.parametrize("type_text,literal,runtime_id,fields", [
    ("int32", "5", primitive_id("int32"), [("int32", 5)]),
    ("int64", "5", primitive_id("int64"), [("int64", 5)]),
    ("double", "0.0", primitive_id("double"), [("double", 0.0)]),
    ("double", "-0.0", primitive_id("double"), [("double", -0.0)]),
    ("string", "abc", primitive_id("string"), [("string", b"abc")]),
    ("optional<int32>", "5", md5_id(b"\x14" + primitive_id("int32")), [("bool", 1), ("int32", 5)]),
    ("enum", "green", COLOR_ID, [("uint8", 1)]),
])
def test_digest_matches_hashlib(tool, algorithm, type_text, literal, runtime_id, fields):
    expected = hashlib.new(algorithm, runtime_id + form(fields)).hexdigest()
    assert tool("value_tool", "digest", algorithm, type_text, literal).decode().strip() == expected


def test_equal_contents_of_other_types_digest_apart(tool):
    digest = lambda t, v: tool("value_tool", "digest", "sha1", t, v)
    assert digest("int32", "5") != digest("int64", "5")
    assert digest("double", "0.0") != digest("double", "-0.0")


# A program that builds a vector<any> chain of the given depth, bottom up, and
# runs every walk over it on a thread with a 1 MiB stack; each walk answers or
# is refused with the readers' bound, and the chain is torn down on that
# thread. It runs in its own process, so that a walk that overflows the stack
# fails the test instead of ending the test session.
DEEP_WALKS = r'''
import sys, threading
import kqtavik as k

def chain(depth):
    t = k.TypeVector(k.Type.ANY)
    v = k.Value.create(t)
    for _ in range(depth):
        w = k.Value.create(t)
        w.append(k.ValueAny(v))
        v = w
    return v

def main():
    v = chain(int(sys.argv[1]))
    a, b = chain(1000), chain(1000)
    codecs = [k.Codec.STREAM_BINARY, k.Codec.STREAM_RAW, k.Codec.STREAM_TOKEN_BINARY]
    walks = {
        "copy": lambda: v.copy(),
        "representation": lambda: v.representation(),
        "description": lambda: v.description(),
        "hash": lambda: v.hash(),
        "equal": lambda: a == b,
        "contains": lambda: a.contains(k.ValueAny(b)),
        "hexdigest": lambda: k.Value.hexdigest(v),
        "json": lambda: k.Value.json_encode(v),
        "html": lambda: k.Html.value(v),
        "html pretty": lambda: k.Html.value_pretty(v),
    }
    for codec in codecs:
        walks["encode " + codec.name()] = lambda codec=codec: k.Value.encode(v, stream_codec_instancing=codec)
    for name, walk in walks.items():
        try:
            walk()
            print(name, "answered")
        except k.TavikError as e:
            print(name, "refused" if "nests deeper than 256 levels" in str(e) else str(e))
    del v, a, b
    print("torn down")

threading.stack_size(1 << 20)
thread = threading.Thread(target=main)
thread.start()
thread.join()
'''


def run_deep(program, *args):
    import os
    import subprocess
    import sys
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", program, *map(str, args)], capture_output=True, text=True,
                            env=env, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    return result.stdout.splitlines()


def test_walks_over_a_value_of_any_depth_answer_or_refuse_on_a_small_stack():
    lines = run_deep(DEEP_WALKS, 10**6)
    assert lines[-1] == "torn down"
    results = dict(line.rsplit(" ", 1) for line in lines[:-1])
    assert len(results) == 13
    assert all(result == "refused" for result in results.values()), results


DEEP_TYPES = r'''
import threading
import kqtavik as k

def main():
    t = k.Type.INT32
    made = 1
    try:
        while True:
            t = k.TypeVector(t)
            made += 1
    except k.TavikError as e:
        print("refused", made, "nests deeper than 256 levels" in str(e))
    print(len(t.representation()), len(k.Html.type(t)) > 0)

threading.stack_size(1 << 20)
thread = threading.Thread(target=main)
thread.start()
thread.join()
'''


def test_no_type_nests_past_the_bound_and_the_deepest_one_prints():
    lines = run_deep(DEEP_TYPES)
    assert lines[0] == "refused 256 True"
    assert lines[1] == "%d True" % (len("vector<") * 255 + len("int32") + 255)


@pytest.mark.parametrize("codec", ["STREAM_BINARY", "STREAM_RAW", "STREAM_TOKEN_BINARY"])
def test_values_at_the_bound_encode_and_read_back_and_one_more_level_is_refused(codec):
    import kqtavik as k
    c = getattr(k.Codec, codec)
    t = k.TypeVector(k.Type.ANY)
    defs = k.Definitions().const()

    def chain(steps, innermost):
        v = innermost
        for _ in range(steps):
            w = k.Value.create(t)
            w.append(k.ValueAny(v))
            v = w
        return v

    # 255 levels of vectors and boxes around an empty vector (the readers' 256th level)
    deepest = chain(127, k.Value.create(t))
    assert k.Value.decode(k.Value.encode(deepest, stream_codec_instancing=c), t, defs,
                          stream_codec_instancing=c) == deepest
    # one box and one number more: the number would stand at level 257
    inner = k.Value.create(t)
    inner.append(k.ValueAny(k.ValueInt32(7)))
    with pytest.raises(k.TavikError, match=r"ValueWriter:StreamErrors:4:the data nests deeper than 256 levels"):
        k.Value.encode(chain(127, inner), stream_codec_instancing=c)


@pytest.mark.parametrize("codec", ["STREAM_BINARY", "STREAM_RAW", "STREAM_TOKEN_BINARY"])
def test_a_packed_read_stores_true_bools_as_one(codec):
    """Any byte but 0 reads as true: read packed or plain, the vector writes
    it back as 01 and digests alike."""
    import kqtavik as k
    codec = getattr(k.Codec, codec)
    t = k.TypeVector(k.Type.BOOL)
    v = k.Value.create(t)
    for flag in (True, False, True):
        v.append(k.ValueBool(flag))
    canonical = bytes(k.Value.encode(v, stream_codec_instancing=codec))
    # The count, then the elements; the token codec puts a token before
    # the count and before each element.
    tokens = codec is k.Codec.STREAM_TOKEN_BINARY
    payload, step = (10, 2) if tokens else (8, 1)
    assert canonical[payload::step][:3] == b"\x01\x00\x01"
    damaged = bytearray(canonical)
    damaged[payload], damaged[payload + 2 * step] = 0x0E, 0xFF
    reads = [k.Value.decode(k.ValueBlob(bytes(damaged)), t, k.Definitions().const(),
                            stream_codec_instancing=codec, pack_sized=pack) for pack in (False, True)]
    for read in reads:
        assert read == v
        assert bytes(k.Value.encode(read, stream_codec_instancing=codec)) == canonical
        assert k.Value.hexdigest(read) == k.Value.hexdigest(v)


def _shared_variants(depth):
    import kqtavik as k
    # each level names the level below twice, so the type's text doubles with each level
    t = k.Type.INT8
    for _ in range(depth):
        t = k.TypeVariant([k.TypeVector(t), k.TypeSet(t)])
    return t


@pytest.mark.parametrize("way", ["create", "variant", "loads"])
def test_refusing_deep_shared_variants_names_a_bounded_head_of_the_type(way):
    import kqtavik as k
    create = {"create": lambda t, o: k.Value.create(t, o),
              "variant": lambda t, o: k.ValueVariant(t, o),
              "loads": lambda t, o: k.Value.loads(o, t, k.Definitions().const())}[way]
    shallow, deep = _shared_variants(3), _shared_variants(30)
    obj = "x"
    for _ in range(30):
        obj = [obj]
    with pytest.raises(k.TavikError) as refused:
        create(deep, obj)
    message = str(refused.value)
    start = message.index("expected type '") + len("expected type '")
    named = message[start:message.index("', got '", start)]
    # the head of the whole text, cut at 4096 bytes and marked
    assert len(named) == 4096 + len("...") and named.endswith("...")
    assert named.startswith("vector<vector<vector<") and "|set<" in named
    # a short text is named whole
    with pytest.raises(k.TavikError, match=re.escape("expected type '%s', got 'str'" % repr(shallow))):
        create(shallow, "x")
