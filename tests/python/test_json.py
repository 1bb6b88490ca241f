"""The JSON and BSON forms of values against Python's json, struct and base64."""
import base64
import json
import math
import struct
import uuid

import pytest

NIL = str(uuid.UUID(int=0))


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), sort_keys=True, ensure_ascii=False, allow_nan=False)


def as_float(number):
    """The double nearest to the float nearest to number."""
    return struct.unpack("<f", struct.pack("<f", number))[0]


# (sample, the Python object its JSON text must be, written compactly)
TEXTS = [
    ("float_0.1", as_float(0.1)),
    ("double_1", 1.0),
    ("double_third", 1.0 / 3.0),
    ("uint64_max", 2**64 - 1),
    ("int64_min", -2**63),
    ("blob_00ff", base64.b64encode(b"\x00\xff").decode()),
    ("string_unicode", "é€\"\\\n\x01"),
    ("enum_red", ".red"),
    ("xarray_empty", [[NIL], [], {}]),
    ("mat_int32_2_3", [10 * c + r for c in range(2) for r in range(3)]),
    ("struct_ba", {"b": "x", "a": 1}),
    ("bson_int32", {"a": 1}),
]


@pytest.mark.parametrize("name,expected", TEXTS)
def test_json_texts(tool, name, expected):
    text = tool("json_tool", "encode", name).decode().rstrip("\n")
    assert text == compact(expected)
    assert json.loads(text) == expected


def test_documented_number_texts(tool):
    assert tool("json_tool", "encode", "float_0.1").strip() == b"0.10000000149011612"
    assert tool("json_tool", "encode", "double_1").strip() == b"1.0"
    assert tool("json_tool", "encode", "double_nan").strip() == (
        b"error JsonValueEncoderErrors 0 the double nan at . has no JSON number [json_encode].")
    assert tool("json_tool", "encode", "blob_00ff").strip() == b'"AP8="'


@pytest.mark.parametrize("indent", [0, 2, 4])
def test_indented_texts(tool, indent):
    text = tool("json_tool", "encode", "any_point", indent).decode().rstrip("\n")
    obj = json.loads(text)
    assert obj["type"]["class_name"] == "structure"
    assert obj["type"]["name"] == "Geo::Point"
    assert obj["value"] == {"x": 0.0, "y": 0.0}
    assert text == json.dumps(obj, indent=indent, sort_keys=True)


def bson(*elements):
    body = b"".join(elements) + b"\x00"
    return struct.pack("<i", 4 + len(body)) + body


def element(kind, name, payload):
    return bytes([kind]) + name.encode() + b"\x00" + payload


@pytest.mark.parametrize("name,expected", [
    ("bson_int32", bson(element(0x10, "a", struct.pack("<i", 1)))),
    ("bson_uint64_2_31", bson(element(0x12, "a", struct.pack("<q", 2**31)))),
    ("bson_double_inf", bson(element(0x01, "d", struct.pack("<d", -math.inf)))),
    ("bson_blob", bson(element(0x02, "b", struct.pack("<i", 5) + b"AP8=\x00"))),
])
def test_bson_bytes(tool, name, expected):
    assert tool("json_tool", "bson", name).decode().strip() == expected.hex()


def test_bson_refuses_uint64_above_int64(tool):
    assert tool("json_tool", "bson", "bson_uint64_2_63").decode().strip() == (
        "error [json.exception.out_of_range.407] integer number 9223372036854775808 "
        "cannot be represented by BSON as it does not fit int64")


@pytest.mark.parametrize("type_name,text,answer", [
    ("uint8", "5.0", "error JsonValueDecoderErrors 0 expected json uint64_t [decodeUInt8]."),
    ("uint8", "300", "error NumberParserErrors 10 300 is not in the range of uint8_t [decodeUInt8]."),
    ("uint8", "-1", "error NumberParserErrors 10 -1 is not in the range of uint8_t [decodeUInt8]."),
    ("uint64", "-1", "error NumberParserErrors 10 -1 is not in the range of uint64_t [decodeUInt64]."),
    ("int64", str(2**64 - 1),
     f"error NumberParserErrors 10 {2**64 - 1} is not in the range of int64_t [decodeInt64]."),
    ("double", "1", "error JsonValueDecoderErrors 0 expected json double [decodeDouble]."),
    ("vec3f", "[1.0,2.0]", "error JsonValueDecoderErrors 0 expected json array[3] [decodeVec]."),
    ("map", "[[1,2,3]]", "error JsonValueDecoderErrors 0 expected json array[2] [decodeMap(0)]."),
    ("color", '"red"',
     "error JsonValueDecoderErrors 10 malformed enum case red while decoding decodeEnumeration."),
    ("any", "{}", "error JsonValueDecoderErrors 1 expected member type [decodeAny]."),
    ("point", "[]", "error JsonValueDecoderErrors 0 expected json object [decodeStructure]."),
])
def test_decode_errors(tool, type_name, text, answer):
    assert tool("json_tool", "decode", type_name, text).decode().rstrip("\n") == answer


@pytest.mark.parametrize("type_name,obj", [
    ("uint64", 2**64 - 1),
    ("int64", -2**63),
    ("double", 0.1),
    ("float", as_float(3.3)),
    ("string", "é€\u0001"),
    ("blob", base64.b64encode(bytes(range(256))).decode()),
    ("color", ".blue"),
    ("point", {"x": 1.5, "y": -2.0}),
    ("map", [[-1, 2], [3, 4]]),
    ("vec3f", [as_float(0.1), 0.0, -1.0]),
])
def test_decode_reads_back(tool, type_name, obj):
    answer = tool("json_tool", "decode", type_name, compact(obj)).decode().rstrip("\n")
    assert answer == "ok " + compact(obj)


def test_syntax_errors_are_the_library_s(tool):
    for text in ("[1,]", "1 // c", "1 2"):
        answer = tool("json_tool", "decode", "any", text).decode()
        assert answer.startswith("library [json.exception.parse_error.101]"), answer
