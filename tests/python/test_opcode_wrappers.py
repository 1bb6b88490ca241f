"""kqtavik.ValueOpcode and the opcode types over lists the core encoder wrote or
that struct spells out. Programs, traces and lists of every kind, which only
the core makes, are tested from C++ (tests/cpp/python/test_python_opcodes.cpp)."""
import struct

import pytest

import kqtavik as k

VIEWS = ["ValueOpcodeDocumentSet", "ValueOpcodeDocumentUpdate", "ValueOpcodeSetUnion", "ValueOpcodeSetSubtract",
         "ValueOpcodeMapUnion", "ValueOpcodeMapSubtract", "ValueOpcodeMapUpdate", "ValueOpcodeXArrayInsert",
         "ValueOpcodeXArrayUpdate", "ValueOpcodeXArrayRemove"]
READ_ONLY = VIEWS + ["ValueOpcode", "ValueOpcodeKey", "ValueProgram", "ValueProcessorTrace",
                     "ValueProcessorTraceOpcode"]


@pytest.mark.parametrize("name", READ_ONLY)
def test_not_instantiable(name):
    cls = getattr(k, name)
    with pytest.raises(TypeError):
        cls()
    assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_encode_the_empty_list():
    for empty in ([], (), range(0)):
        blob = k.ValueOpcode.encode(empty)
        assert isinstance(blob, k.ValueBlob) and blob.encoded() == bytes(8)


@pytest.mark.parametrize("opcodes, message", [
    ([5], "element at index 0 must be an opcode, not int"),
    (["x"], "element at index 0 must be an opcode, not str"),
    ([k.ValueInt32(1)], "element at index 0 must be an opcode, not kqtavik.ValueInt32"),
    (5, "opcodes must be a sequence, not int"),
    ({1, 2}, "opcodes must be a sequence, not set"),
    (None, "opcodes must be a sequence, not NoneType"),
])
def test_encode_refuses_what_is_not_a_list_of_opcodes(opcodes, message):
    with pytest.raises(TypeError) as raised:
        k.ValueOpcode.encode(opcodes)
    assert str(raised.value) == message
    assert raised.value.__context__ is None


def test_encode_takes_the_codec_only_by_keyword():
    with pytest.raises(TypeError):
        k.ValueOpcode.encode([], None)


def test_docstrings():
    O = k.ValueOpcode
    assert O.__doc__ == "A utility class to handle opcodes encoder and streamer.\n\nNote: Not directly instantiable.\n"
    assert O.encode.__text_signature__ == "(opcodes, *, stream_codec_instancing=None)"
    assert O.decode.__text_signature__ == "(blob, definitions, *, stream_codec_instancing=None)"
    assert O.write.__doc__ == "Write the list of opcodes to the stream."
    assert O.read.__doc__ == "Read and return the list of opcodes from the stream."
    assert k.ValueProgram.__doc__ == "A class used to retreive opcodes.\n\nNote: Not directly instantiable.\n"
    assert k.ValueProgram.all_opcodes.__doc__ == "Return the list of all opcodes."
    assert k.ValueOpcodeKey.__doc__.startswith("A class used to retreive the mutation opcodes for an instance")
    assert k.ValueProcessorTraceOpcode.exception.__doc__ == "Return the exception or None."
    assert k.ValueOpcodeXArrayInsert.arguments.__doc__ == \
        "Return the tuple(attachment, key, value, before_position, new_position)."
    assert k.ValueOpcodeXArrayRemove.arguments.__doc__ == "Return the tuple(attachment, key, value, position)."
    assert k.ValueOpcodeDocumentSet.arguments.__doc__ == "Return the tuple(attachment, key, value)."


# ---- lists read back with a registry ----------------------------------------

NIL_KEY = bytes(48)
DEFS = k.Definitions().const()
CODECS = [k.Codec.STREAM_RAW, k.Codec.STREAM_BINARY, k.Codec.STREAM_TOKEN_BINARY]
SEVEN = b"\x01" + bytes(7) + b"\x00" + NIL_KEY + b"\x08" + b"\x07\x00\x00\x00"


def u64(n):
    return struct.pack("<Q", n)


def document_set(attachment, instance, concept, value=0):
    """One Document_Set of a uint64 under the key of three ids given as ints."""
    ids = b"".join(i.to_bytes(16, "big") for i in (attachment, instance, concept))
    return b"\x00" + ids + b"\x05" + u64(value)


def test_decode_the_empty_list():
    for codec in CODECS:
        blob = k.ValueOpcode.encode([], stream_codec_instancing=codec)
        assert k.ValueOpcode.decode(blob, DEFS, stream_codec_instancing=codec) == []
        assert k.ValueOpcode.decode(blob, DEFS, codec) == []


def test_document_set_under_the_nil_key():
    [op] = k.ValueOpcode.decode(k.ValueBlob(SEVEN), DEFS)
    assert type(op) is k.ValueOpcodeDocumentSet and op.type() == "Document_Set"
    value = op.value()
    assert type(value) is k.ValueInt32 and value == 7
    value2 = op.value()
    assert value2 is not value and value2 == value
    assert k.ValueOpcode.encode([op]).encoded() == SEVEN
    assert k.ValueOpcode.encode((op, op)).encoded() == u64(2) + SEVEN[8:] * 2
    key = op.key()
    assert hash(key) == -3633068722900018097 == 0xcd94bf3ecef65c4f - (1 << 64)
    assert key == op.key() and key is not op.key() and len({key, op.key()}) == 1
    assert key.attachment_runtime_id() == key.instance_id() == key.concept_runtime_id() == k.ValueUUId.INVALID
    with pytest.raises(k.TavikError) as raised:
        op.arguments(DEFS)
    assert str(raised.value).endswith(
        ":TypeErrors:85:unregistered Attachment {00000000-0000-0000-0000-000000000000} [checkAttachment].")


def test_lists_the_core_encoder_wrote(tool):
    position = "00112233-4455-6677-8899-aabbccddeeff"
    data = bytes.fromhex(tool("opcode_tool", "encode", "StreamBinary", "set:7", "update:f:3",
                              f"remove:{position}").decode().strip())
    ops = k.ValueOpcode.decode(k.ValueBlob(data), DEFS)
    assert [o.type() for o in ops] == ["Document_Set", "Document_Update", "XArray_Remove"]
    assert ops[0].value() == 7 and ops[1].value() == 3 and str(ops[2].position()) == position
    assert k.ValueOpcode.encode(ops).encoded() == data
    for codec in CODECS:
        back = k.ValueOpcode.decode(k.ValueOpcode.encode(ops, stream_codec_instancing=codec), DEFS, codec)
        assert k.ValueOpcode.encode(back).encoded() == data


def test_write_then_read_over_a_blob():
    ops = k.ValueOpcode.decode(k.ValueBlob(SEVEN), DEFS)
    sink = k.StreamWriterBlob()
    writer = k.StreamBinaryWriter(sink.stream_raw_writing())
    assert k.ValueOpcode.write(ops * 3, writer.stream_writing()) is None
    k.ValueOpcode.write([], writer.stream_writing())
    reader = k.StreamBinaryReader(k.StreamReaderBlob(sink.blob()).stream_raw_reading()).stream_reading()
    back = k.ValueOpcode.read(reader, DEFS)
    assert [o.value() for o in back] == [7, 7, 7]
    assert k.ValueOpcode.read(reader, DEFS) == []


@pytest.mark.parametrize("data, ends", [
    (b"\x01", ":Tavik.StreamBinaryDecoder:StreamErrors:2:Prematurely reached the end of the stream [readUInt64]."),
    (u64(1) + b"\x0a" + NIL_KEY, ":Tavik.ValueOpcodeReader:PanicErrors:2:Panic: unhandled opcode type 10 [readOpcode]."),
    (SEVEN[:-1], "Prematurely reached the end of the stream [readInt32]."),
    (u64(2) + SEVEN[8:], ":StreamErrors:2:"),
])
def test_decode_refuses_truncated_or_unknown_lists(data, ends):
    with pytest.raises(k.TavikError) as raised:
        k.ValueOpcode.decode(k.ValueBlob(data), DEFS)
    assert ends in str(raised.value)


def test_keys_order_by_instance_then_attachment():
    blob = k.ValueBlob(u64(3) + document_set(1, 1, 2) + document_set(2, 1, 1) + document_set(1, 2, 1))
    first, second, third = [o.key() for o in k.ValueOpcode.decode(blob, DEFS)]
    assert first < second < third and third > first and second >= second
    assert sorted([third, first, second]) == [first, second, third]
    assert (first == 5) is False and (first != "x") is True
    with pytest.raises(TypeError):
        first < 5


def test_bad_arguments():
    [op] = k.ValueOpcode.decode(k.ValueBlob(SEVEN), DEFS)
    blob = k.ValueBlob(SEVEN)
    stream = k.StreamBinaryReader(k.StreamReaderBlob(blob).stream_raw_reading())
    mutable = k.Definitions()
    for call in (lambda: k.ValueOpcode.decode(blob, mutable),
                 lambda: k.ValueOpcode.decode(blob, DEFS, stream_codec_instancing=None),
                 lambda: k.ValueOpcode.decode(blob, DEFS, None),
                 lambda: k.ValueOpcode.decode(SEVEN, DEFS),
                 lambda: k.ValueOpcode.encode([op], stream_codec_instancing=None),
                 lambda: k.ValueOpcode.encode([op], stream_codec_instancing=k.Codec),
                 lambda: k.ValueOpcode.read(stream, DEFS),
                 lambda: k.ValueOpcode.read(k.StreamDecoding, DEFS),
                 lambda: k.ValueOpcode.read(stream.stream_reading(), mutable),
                 lambda: k.ValueOpcode.write([op], stream),
                 lambda: k.ValueOpcode.write([op], k.StreamWriterBlob()),
                 lambda: op.arguments(mutable),
                 lambda: op.arguments()):
        with pytest.raises(TypeError):
            call()
