"""The scalar value wrappers: numbers, bool, string, identifiers and blob."""
import hashlib
import math
import os
import socket
import struct
import uuid

import pytest

import kqtavik as k

PREFIX = f"[pid({os.getpid()})@{socket.gethostname()}]:"


def raised(call):
    with pytest.raises(k.TavikError) as info:
        call()
    return str(info.value)


@pytest.mark.parametrize("call, text", [
    (lambda: k.ValueInt8(300),
     "P_Tavik:P_TavikDecoderErrors:11:value is not in the range of 'int8' while decoding 'P_Tavik_ValueInt8.tp_new.int8'."),
    (lambda: k.ValueUInt8(-1),
     "P_Tavik:P_TavikDecoderErrors:10:Python As UnsignedLongLong failed while decoding 'P_Tavik_ValueUInt8.tp_new'."),
    (lambda: k.ValueUInt8(256),
     "P_Tavik:P_TavikDecoderErrors:11:value is not in the range of 'uint8' while decoding 'P_Tavik_ValueUInt8.tp_new'."),
    (lambda: k.ValueDouble(True),
     "P_Tavik:P_TavikDecoderErrors:0:expected type 'float', got 'bool' while decoding 'P_Tavik_ValueDouble.tp_new.double'."),
    (lambda: k.ValueBool(1),
     "P_Tavik:P_TavikDecoderErrors:0:expected type 'bool', got 'int' while decoding 'P_Tavik_ValueBool.tp_new'."),
    (lambda: k.ValueFloat(float("inf")),
     "P_Tavik:P_TavikDecoderErrors:11:value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while decoding 'P_Tavik_ValueFloat.tp_new.float'."),
    (lambda: k.ValueFloat(3.5e38),
     "P_Tavik:P_TavikDecoderErrors:11:value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while decoding 'P_Tavik_ValueFloat.tp_new.float'."),
    (lambda: k.ValueInt8(k.ValueInt16(5)),
     "P_Tavik:P_TavikDecoderErrors:0:expected type 'long', got 'kqtavik.ValueInt16' while decoding 'P_Tavik_ValueInt8.tp_new.int8'."),
    (lambda: k.ValueString(None),
     "P_Tavik:P_TavikDecoderErrors:0:expected type 'str', got 'NoneType' while decoding 'P_Tavik_ValueString.tp_new.string'."),
    (lambda: k.ValueUUId("{00112233-4455-6677-8899-aabbccddeeff}"),
     "Tavik.UUId:UUIdErrors:1:The literal {00112233-4455-6677-8899-aabbccddeeff} is a malformed UUId."),
    (lambda: k.ValueBlob.base64_decode("abc"), "Tavik.Base64:Base64Errors:0:Invalid base64 length!"),
    (lambda: k.ValueInt8.cast(k.ValueInt16(3)), "Tavik.ValueInt8:TypeErrors:110:expected int8, got int16 [cast]."),
])
def test_refusals_carry_the_full_text(call, text):
    assert raised(call) == PREFIX + text


def test_construction_defaults_and_sharing():
    assert k.ValueInt8() == k.ValueInt8.ZERO and k.ValueInt8(None) == 0
    assert k.ValueInt8.ONE.encoded() == 1 and k.ValueDouble.ONE.encoded() == 1.0
    assert k.ValueInt8(True).encoded() == 1
    assert k.ValueFloat(3.4e38).encoded() == struct.unpack("f", struct.pack("f", 3.4e38))[0]
    assert math.isnan(k.ValueFloat(float("nan")).encoded())
    assert k.ValueDouble(float("inf")).encoded() == float("inf")
    assert k.ValueUInt16(value=5) == 5
    with pytest.raises(TypeError):
        k.ValueUInt16(initial_value=5)
    with pytest.raises(TypeError):
        k.ValueInt8(value=5)
    assert k.ValueBool() == k.ValueBool.FALSE and k.ValueBool(None) == False
    assert k.ValueString() == k.ValueString.EMPTY
    assert k.ValueUUId() == k.ValueUUId.INVALID and not k.ValueCommitId(None).is_valid()
    with pytest.raises(TypeError):
        class Sub(k.ValueInt8):
            pass


@pytest.mark.parametrize("value, text", [
    (k.ValueDouble(1.0), "1.0"), (k.ValueDouble(1 / 3), "0.333333"), (k.ValueDouble(1e-7), "1e-07"),
    (k.ValueDouble(-0.0), "-0.0"), (k.ValueDouble(float("inf")), "inf"), (k.ValueInt8(-5), "-5"),
    (k.ValueBool(True), "true"), (k.ValueString("it's"), "'it's'"), (k.ValueBlob(b"ab"), "blob(2)"),
])
def test_texts(value, text):
    assert repr(value) == text and str(value) == text and value.representation() == text


def test_description_and_type():
    v = k.ValueInt8(5)
    assert v.description() == "5:int8"
    assert v.type_code() == "int8" and isinstance(v.type(), k.TypeInt8)
    with pytest.raises(TypeError):
        v.description(namespace=None)


def test_comparison_converts_the_other_operand():
    assert k.ValueInt8(5) == 5 and 5 == k.ValueInt8(5) and k.ValueInt8(5) < 6
    for other in ("5", None, 300, k.ValueInt16(5)):
        with pytest.raises(k.TavikError):
            k.ValueInt8(5) == other
    assert k.ValueUInt64(2**63) > k.ValueUInt64(1)
    assert k.ValueDouble(5.0) == 5 and k.ValueFloat(0.1) == 0.1 and k.ValueFloat(0.1).encoded() != 0.1
    v = k.ValueDouble(float("nan"))
    assert v == v and not (v == float("nan")) and v > 0.0 and v >= 0.0 and not (v < 0.0)
    assert k.ValueDouble(0.0) == k.ValueDouble(-0.0)
    assert k.ValueBool.TRUE == True
    with pytest.raises(k.TavikError):
        k.ValueBool.TRUE == 1
    assert k.ValueString("x") == "x"
    assert k.ValueBlob(b"\x00\xff") == bytearray(b"\x00\xff")


def test_hashes_are_the_core_hashes():
    def bits(fmt, x, out):
        return struct.unpack(out, struct.pack(fmt, x))[0]

    assert hash(k.ValueDouble(1.0)) == bits("<d", 1.0, "<q") == 4607182418800017408
    assert hash(k.ValueDouble(-1.0)) == bits("<d", -1.0, "<q")
    assert hash(k.ValueFloat(1.0)) == bits("<f", 1.0, "<I") == 1065353216
    assert hash(k.ValueDouble(0.0)) == hash(k.ValueDouble(-0.0)) == 0
    assert hash(k.ValueInt8(-1)) == 1 and hash(k.ValueInt8(-2)) == -2
    assert hash(k.ValueUInt64(2**63)) == bits("<Q", 2**63, "<q") == -9223372036854775808
    assert hash(k.ValueUInt64(2**64 - 1)) == 1
    assert k.ValueInt8(-2).hash() == -2


def test_try_parse():
    assert [k.ValueInt8.try_parse(s) for s in ("12", " -5", "12abc", "0x10")] == [12, -5, 12, 0]
    assert [k.ValueInt8.try_parse(s) for s in ("abc", "", "200", "-129")] == [None] * 4
    assert k.ValueUInt8.try_parse("-1") is None
    assert k.ValueUInt64.try_parse("18446744073709551615") == 2**64 - 1
    assert [k.ValueFloat.try_parse(s) for s in ("nan", "inf", "1e39")] == [None] * 3
    assert math.isnan(k.ValueDouble.try_parse("nan").encoded())
    assert k.ValueBool.try_parse("true") == True and k.ValueBool.try_parse("false") == False
    assert [k.ValueBool.try_parse(s) for s in ("True", " true", "1", "")] == [None] * 4
    with pytest.raises(TypeError):
        k.ValueInt8.try_parse(12)
    with pytest.raises(RuntimeError, match="type must be a Tavik value, not int"):
        k.ValueInt8.cast(3)
    assert k.ValueInt8.cast(k.ValueInt8(3)) == 3


def test_identifiers():
    assert k.ValueBlobId.try_parse("A" * 40).representation() == "a" * 40
    assert k.ValueBlobId.try_parse("a" * 39) is None and k.ValueBlobId.try_parse("a" * 41) is None
    assert k.ValueBlobId.try_parse("0" * 40) == k.ValueBlobId.INVALID
    c = k.ValueCommitId.try_parse("AB" * 20)
    assert c.encoded() == "ab" * 20 and c.is_valid() and c == "ab" * 20
    a, b = k.ValueUUId.create(), k.ValueUUId.create()
    assert a != b and a.is_valid()
    text = str(uuid.uuid4())
    assert k.ValueUUId.create(text.upper()).encoded() == text
    with pytest.raises(k.TavikError):
        k.ValueUUId.create(None)
    with pytest.raises(k.TavikError):
        k.ValueUUId.create() == "not a uuid"


def test_blob_bytes_and_buffer():
    b = k.ValueBlob(b"\x00\xff")
    assert len(b) == 2 and b[0] == 0 and b[-1] == 255 and list(b) == [0, 255]
    for index in (2, -3):
        with pytest.raises(IndexError, match="blob index out of range"):
            b[index]
    assert b.base64_encode() == "AP8=" and k.ValueBlob("AP8=") == b
    assert b.sha1() == hashlib.sha1(b"\x00\xff").hexdigest() == b.sha1(1, x=2)
    assert k.ValueBlob().sha1() == hashlib.sha1(b"").hexdigest()
    assert b.encoded() == b"\x00\xff" and b.size() == 2
    assert b.embed("x") == "static unsigned char const x_data[] = {\n 0x00, 0xff\n};\n"
    view = memoryview(b)
    assert view.readonly and view.format == "B" and view.itemsize == 1 and view.ndim == 1
    with pytest.raises(TypeError):
        view[0] = 1
    assert k.ValueBlob() == k.ValueBlob(None) == k.ValueBlob(b"")
    assert raised(lambda: k.ValueBlob.base64_decode("ab*=")).endswith("Invalid character in base64!")
