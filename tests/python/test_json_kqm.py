"""The JSON and BSON forms of KQM models against Python's json and struct."""
import json
import struct
import uuid

import pytest

NIL = str(uuid.UUID(int=0))
DEMO = "6d656d6f-0000-4000-8000-000000000001"
THING = "6d656d6f-0000-4000-8000-000000000002"
POINT = "6d656d6f-0000-4000-8000-000000000003"
SAMPLES = ["empty", "demo", "every"]


def compact(obj):
    return json.dumps(obj, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def text_of(tool, name, *indent):
    return tool("jsonkqm_tool", "encode", name, *indent).decode().removesuffix("\n")


def bson_of(tool, name):
    return bytes.fromhex(tool("jsonkqm_tool", "bson", name).decode().strip())


def parse_bson(data):
    """The document of BSON bytes, read with struct, with each element's type
    byte beside its value: {key: (type, value)}; arrays as lists of the same."""

    def cstring(at):
        end = data.index(b"\x00", at)
        return data[at:end].decode(), end + 1

    def document(at):
        (size,) = struct.unpack_from("<i", data, at)
        end = at + size
        assert data[end - 1] == 0
        at += 4
        items = []
        while data[at] != 0:
            kind = data[at]
            key, at = cstring(at + 1)
            if kind == 0x02:
                (length,) = struct.unpack_from("<i", data, at)
                raw = data[at + 4:at + 4 + length]
                assert raw[-1] == 0
                item, at = raw[:-1].decode(), at + 4 + length
            elif kind == 0x10:
                (item,), at = struct.unpack_from("<i", data, at), at + 4
            elif kind == 0x12:
                (item,), at = struct.unpack_from("<q", data, at), at + 8
            elif kind == 0x08:
                item, at = {0: False, 1: True}[data[at]], at + 1
            elif kind in (0x03, 0x04):
                item, at = document(at)
                if kind == 0x04:
                    assert [k for k, _ in item] == [str(i) for i in range(len(item))]
            else:
                raise AssertionError(f"unexpected BSON type {kind:#x}")
            items.append((key, (kind, item)))
        assert at + 1 == end
        return items, end

    items, end = document(0)
    assert end == len(data)
    return items


def plain(kind, item):
    """The JSON object of a parsed BSON element, keys checked in byte order."""
    if kind in (0x03, 0x04):
        if kind == 0x03:
            keys = [key.encode() for key, _ in item]
            assert keys == sorted(keys)
            return {key: plain(*element) for key, element in item}
        return [plain(*element) for _, element in item]
    return item


def test_empty_model(tool):
    arrays = ["attachment_function_pools", "attachments", "clubs", "concepts", "enumerations",
              "function_pools", "structures"]
    assert text_of(tool, "empty") == "{" + ",".join(f'"{name}":[]' for name in arrays) + "}"
    body = b"".join(b"\x04" + name.encode() + b"\x00" + struct.pack("<i", 5) + b"\x00" for name in arrays)
    expected = struct.pack("<i", 4 + len(body) + 1) + body + b"\x00"
    data = bson_of(tool, "empty")
    assert len(data) == 139
    assert data[:8] == bytes.fromhex("8b00000004617474")
    assert data == expected


def test_demo_model_is_the_documented_document(tool):
    reference = {"class_name": "reference", "domain": "primitive", "name": "int32", "namespace_name": "",
                 "namespace_uuid": NIL}
    field = {"default_value": {"class_name": "literal_value", "domain": "integer", "value": "0"},
             "documentation": "", "name": "x", "type": reference}
    expected = {
        "attachment_function_pools": [], "attachments": [], "clubs": [], "enumerations": [],
        "function_pools": [],
        "concepts": [{"documentation": "", "name": "Thing", "namespace_name": "Demo", "namespace_uuid": DEMO,
                      "runtime_id": THING}],
        "structures": [{"documentation": "", "fields": [field], "name": "Point", "namespace_name": "Demo",
                        "namespace_uuid": DEMO, "runtime_id": POINT}],
    }
    text = text_of(tool, "demo")
    assert json.loads(text) == expected
    assert text == compact(expected)
    assert text_of(tool, "demo", 2) == json.dumps(expected, indent=2, sort_keys=True, ensure_ascii=False)


@pytest.mark.parametrize("name", SAMPLES)
def test_texts_are_those_of_python_json(tool, name):
    text = text_of(tool, name)
    obj = json.loads(text)
    assert text == compact(obj)
    for indent in (0, 4):
        assert text_of(tool, name, indent) == json.dumps(obj, indent=indent, sort_keys=True, ensure_ascii=False)
    assert text_of(tool, name, -7) == text


def test_every_model_carries_what_the_model_holds(tool):
    obj = json.loads(text_of(tool, "every"))
    shape = obj["concepts"][0]
    assert shape["documentation"] == "A \"shape\"\n\twith \\ and é€"
    assert "parent" not in shape
    assert obj["concepts"][1]["parent"]["domain"] == "concept"
    assert obj["concepts"][1]["runtime_id"] == NIL
    assert obj["clubs"][1]["members"] == [] and obj["enumerations"][1]["members"] == []
    assert obj["structures"][2]["namespace_uuid"] == NIL and obj["structures"][2]["fields"] == []
    fields = {field["name"]: field for field in obj["structures"][1]["fields"]}
    assert fields["huge"]["type"]["size"] == 2**24
    assert fields["frame"]["type"]["columns"] == 4 and fields["frame"]["type"]["rows"] == 2
    assert fields["data"]["default_value"] == {"class_name": "literal_value", "domain": "none", "value": ""}
    assert fields["count"]["default_value"]["value"] == "18446744073709551615"
    pools = obj["function_pools"]
    assert all("is_mutable" not in function for pool in pools for function in pool["functions"])
    assert pools[1] == {"documentation": "", "functions": [], "name": "Idle", "uuid": NIL}
    flags = [function["is_mutable"] for function in obj["attachment_function_pools"][0]["functions"]]
    assert flags == [True, False]
    assert obj["function_pools"][0]["functions"][1]["prototype"]["parameters"] == []


@pytest.mark.parametrize("name", SAMPLES)
def test_bson_holds_the_json_document(tool, name):
    data = bson_of(tool, name)
    assert plain(0x03, parse_bson(data)) == json.loads(text_of(tool, name))


def test_bson_kinds_of_numbers_and_flags(tool):
    top = dict(parse_bson(bson_of(tool, "every")))
    everything = dict(top["structures"][1][1][1][1])
    fields = {dict(field[1])["name"][1]: dict(field[1]) for _, field in everything["fields"][1]}
    huge = dict(fields["huge"]["type"][1])
    frame = dict(fields["frame"]["type"][1])
    assert huge["size"] == (0x10, 2**24)
    assert frame["columns"] == (0x10, 4) and frame["rows"] == (0x10, 2)
    functions = dict(top["attachment_function_pools"][1][0][1][1])["functions"][1]
    assert [dict(function[1])["is_mutable"] for _, function in functions] == [(0x08, True), (0x08, False)]


@pytest.mark.parametrize("name", SAMPLES)
def test_round_trips(tool, name):
    text = text_of(tool, name)
    assert tool("jsonkqm_tool", "decode", input=text.encode()).decode() == f"ok {text}\n"
    assert tool("jsonkqm_tool", "bson_decode", input=bson_of(tool, name)).decode() == f"ok {text}\n"
    assert text_of(tool, name) == text
    assert bson_of(tool, name) == bson_of(tool, name)


def test_reader_errors_name_member_and_context(tool):
    empty = json.loads(text_of(tool, "empty"))
    cases = [
        ({}, "1 expected member concepts [Definitions.concepts]."),
        ({**empty, "concepts": {}}, "2 expected member concepts of type array [Definitions.concepts]."),
        ({**empty, "clubs": [{"namespace_uuid": "xyz"}]}, None),
    ]
    for obj, tail in cases:
        answer = tool("jsonkqm_tool", "decode", input=compact(obj).encode()).decode().rstrip("\n")
        if tail is None:
            assert answer == "error Tavik.UUId UUIdErrors 1 The literal xyz is a malformed UUId."
        else:
            assert answer == f"error Tavik.JsonKQMDefinitionsDecoder JsonKQMDefinitionsDecoderErrors {tail}"
    answer = tool("jsonkqm_tool", "decode", input=b"{} x").decode()
    assert answer.startswith("library [json.exception.parse_error.101]"), answer
