"""The stream types from Python: byte sources and sinks over blobs, files and
shared memory, the readers and writers of the three codecs, encoders,
decoders, sizers, codecs by name and the cancel flag. Byte layouts are held
against struct."""
import fcntl
import functools
import gc
import os
import struct
import subprocess
import sys
import termios
import threading
import uuid

import pytest

import kqtavik as k

CODECS = ["StreamBinary", "StreamRaw", "StreamTokenBinary"]
READERS = {"StreamBinary": k.StreamBinaryReader, "StreamRaw": k.StreamRawReader,
           "StreamTokenBinary": k.StreamTokenBinaryReader}
WRITERS = {"StreamBinary": k.StreamBinaryWriter, "StreamRaw": k.StreamRawWriter,
           "StreamTokenBinary": k.StreamTokenBinaryWriter}
U64_MAX = 2**64 - 1


def blob(data):
    return k.ValueBlob(bytes(data))


def writer(codec):
    """A blob sink and a writer of codec over it."""
    sink = k.StreamWriterBlob()
    return sink, WRITERS[codec](sink.stream_raw_writing())


def reader(codec, data):
    """A blob source over data and a reader of codec over it."""
    source = k.StreamReaderBlob(blob(data))
    return source, READERS[codec](source.stream_raw_reading())


def ends_with(error, text):
    assert str(error.value).endswith(text), str(error.value)


@pytest.fixture
def region():
    """A 16-byte POSIX shared memory region with a unique name, removed afterwards."""
    name = "/kqtavik-test-" + uuid.uuid4().hex
    memory = k.SharedMemory.create(name, 16)
    yield name, memory
    os.unlink("/dev/shm" + name)


# ---------------------------------------------------------------- layouts

SAMPLE_BINARY = "0102060000000000000068c3a96c6c6f010203"
SAMPLE_TOKEN = "0201020e060000000000000068c3a96c6c6f1001040300000000000000010203"


@pytest.mark.parametrize("codec,expected", [
    ("StreamBinary", SAMPLE_BINARY), ("StreamRaw", SAMPLE_BINARY), ("StreamTokenBinary", SAMPLE_TOKEN)])
def test_writers_lay_out_and_readers_read_back(codec, expected):
    sink, w = writer(codec)
    w.write_uint16(513)
    w.write_string("héllo")
    w.write_uint8s(b"\x01\x02\x03", 3)
    assert sink.blob().encoded().hex() == expected
    source, r = reader(codec, bytes.fromhex(expected))
    assert (r.read_uint16(), r.read_string(), r.read_uint8s(3).to_tuple()) == (513, "héllo", (1, 2, 3))
    assert source.offset() == len(expected) // 2


# (write method, value, read method, expected "StreamBinary" bytes, token)
SCALARS = [
    ("bool", True, True, b"\x01", 0),
    ("uint8", 255, 255, struct.pack("<B", 255), 1),
    ("uint16", 65535, 65535, struct.pack("<H", 65535), 2),
    ("uint32", 2**32 - 1, 2**32 - 1, struct.pack("<I", 2**32 - 1), 3),
    ("uint64", U64_MAX, U64_MAX, struct.pack("<Q", U64_MAX), 4),
    ("int8", -128, -128, struct.pack("<b", -128), 5),
    ("int16", -2, -2, struct.pack("<h", -2), 6),
    ("int32", -(2**31), -(2**31), struct.pack("<i", -(2**31)), 7),
    ("int64", -(2**63), -(2**63), struct.pack("<q", -(2**63)), 8),
    ("float", 0.1, struct.unpack("<f", struct.pack("<f", 0.1))[0], struct.pack("<f", 0.1), 9),
    ("double", -0.1, -0.1, struct.pack("<d", -0.1), 10),
    ("string", "héllo", "héllo", struct.pack("<Q", 6) + "héllo".encode(), 14),
    ("string", "", "", struct.pack("<Q", 0), 14),
]


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("kind,value,back,binary,token", SCALARS)
def test_scalars_round_trip(codec, kind, value, back, binary, token):
    sink, w = writer(codec)
    getattr(w, "write_" + kind)(value)
    expected = binary if codec != "StreamTokenBinary" else bytes([token]) + binary
    assert sink.blob().encoded() == expected
    _, r = reader(codec, expected)
    assert getattr(r, "read_" + kind)() == back


@pytest.mark.parametrize("codec", CODECS)
def test_identifiers_and_blobs_round_trip(codec):
    ids = [k.ValueBlobId.try_parse(bytes(range(20)).hex()), k.ValueCommitId.try_parse(bytes(range(1, 21)).hex()),
           k.ValueUUId.try_parse(str(uuid.UUID(bytes=bytes(range(16)))))]
    sink, w = writer(codec)
    w.write_blob_id(ids[0])
    w.write_commit_id(ids[1])
    w.write_uuid(ids[2])
    w.write_blob(blob(b"\x00\xff"))
    w.write_blob(blob(b""))
    _, r = reader(codec, sink.blob().encoded())
    assert [r.read_blob_id(), r.read_commit_id(), r.read_uuid()] == ids
    assert r.read_blob().encoded() == b"\x00\xff"
    assert r.read_blob().encoded() == b""


ARRAYS = [("uint8", "B"), ("uint16", "H"), ("uint32", "I"), ("uint64", "Q"), ("int8", "b"),
          ("int16", "h"), ("int32", "i"), ("int64", "q"), ("float", "f"), ("double", "d")]


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("kind,fmt", ARRAYS)
def test_arrays_round_trip(codec, kind, fmt):
    values = [1, 2, 100] if fmt not in "fd" else [1.5, -2.25, 1024.0]
    sink, w = writer(codec)
    getattr(w, "write_%ss" % kind)(values, 3)
    getattr(w, "write_%ss" % kind)(tuple(values), 3)
    getattr(w, "write_%ss" % kind)([k.ValueInt64(1)] * 3 if fmt == "q" else values, 3)
    elements = struct.pack("<3" + fmt, *values)
    data = sink.blob().encoded()
    if codec == "StreamTokenBinary":
        header = bytes([16, ARRAYS.index((kind, fmt)) + 1, 4]) + struct.pack("<Q", 3)
        assert data[:len(header) + len(elements)] == header + elements
    else:
        assert data[:2 * len(elements)] == elements * 2
    _, r = reader(codec, data)
    assert getattr(r, "read_%ss" % kind)(3).to_tuple() == tuple(values)
    assert getattr(r, "read_%ss" % kind)(3).to_tuple() == tuple(values)


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamRaw"])
def test_array_items_convert_as_the_scalars_do(codec):
    sink, w = writer(codec)
    w.write_doubles([1, 2.5], 2)
    w.write_uint64s([U64_MAX, True], 2)
    w.write_int8s(bytearray(b"\x01\x7f"), 2)
    w.write_int32s(k.ValueVec(k.TypeVec(k.Type.INT32, 2), [5, -5]), 2)
    assert sink.blob().encoded() == struct.pack("<2d2Q2b2i", 1, 2.5, U64_MAX, 1, 1, 127, 5, -5)


def test_readers_of_different_codecs_share_one_source_position():
    sink = k.StreamWriterBlob()
    k.StreamBinaryWriter(sink.stream_raw_writing()).write_uint32(7)
    k.StreamTokenBinaryWriter(sink.stream_raw_writing()).write_int8(-1)
    k.Type.write(k.Type.UINT16, k.StreamRawWriter(sink.stream_raw_writing()).stream_writing())
    encoder = k.Codec.STREAM_RAW.create_encoder()
    k.Type.write(k.Type.UINT16, encoder.stream_writing())
    type_bytes = encoder.end_encoding().encoded()
    source = k.StreamReaderBlob(sink.blob())
    raw = source.stream_raw_reading()
    assert k.StreamBinaryReader(raw).read_uint32() == 7
    assert k.StreamTokenBinaryReader(raw).read_int8() == -1
    reading = k.StreamRawReader(stream_raw_reading=raw).stream_reading()
    assert bytes(reading.read_uint8s(len(type_bytes)).to_tuple()) == type_bytes
    assert source.offset() == len(sink.blob())


def test_stream_writing_and_stream_reading_interleave_with_their_object():
    sink, w = writer("StreamBinary")
    first, second = w.stream_writing(), w.stream_writing()
    w.write_uint8(1)
    first.write_uint8(2)
    second.write_uint8(3)
    assert sink.blob().encoded() == b"\x01\x02\x03"
    _, r = reader("StreamBinary", b"\x01\x02\x03")
    assert [r.read_uint8(), r.stream_reading().read_uint8(), r.read_uint8()] == [1, 2, 3]


def test_serialisers_take_only_the_interfaces():
    sink, w = writer("StreamBinary")
    with pytest.raises(TypeError):
        k.Type.write(k.Type.BOOL, w)
    with pytest.raises(TypeError):
        k.Type.write(k.Type.BOOL, k.Codec.STREAM_BINARY.create_encoder())
    with pytest.raises(TypeError):
        k.Type.read(k.Codec.STREAM_BINARY.create_decoder(blob(b"\x01")), None)


# ---------------------------------------------------------------- bad input

BAD_WRITES = [
    ("write_uint16", (70000,), k.TavikError,
     ":P_TavikDecoderErrors:11:value is not in the range of 'uint16' while decoding 'checkValue.uint16'."),
    ("write_uint8", (-1,), k.TavikError,
     ":P_TavikDecoderErrors:10:Python As UnsignedLongLong failed while decoding 'checkValue'."),
    ("write_bool", (1,), k.TavikError, "expected type 'bool', got 'int' while decoding 'checkValue'."),
    ("write_float", (1e39,), k.TavikError, "value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while decoding 'checkValue.float'."),
    ("write_float", (True,), k.TavikError, "expected type 'float', got 'bool' while decoding 'checkValue.float'."),
    ("write_int64", (2**63,), k.TavikError, "Python As LongLong failed while decoding 'checkValue.int64'."),
    ("write_uint8s", ([1, 2, 3], 2), k.TavikError,
     ":P_TavikDecoderErrors:1:expected seq of size 2, got 3 while decoding 'checkValue.vec'."),
    ("write_uint16s", ([1, 70000], 2), k.TavikError,
     "value is not in the range of 'uint16' while decoding 'checkValue.vec.at(1).uint16'."),
    ("write_uint8s", (5, 1), k.TavikError, "expected type 'seq type', got 'int' while decoding 'checkValue.vec'."),
    ("write_doubles", ([1.0, "x"], 2), k.TavikError,
     "expected type 'float', got 'str' while decoding 'checkValue.vec.at(1).double'."),
    ("write_doubles", ([1, 2**1100], 2), k.TavikError,
     "Python As double failed while decoding 'checkValue.vec.at(1).double'."),
    ("write_doubles", ([1, True], 2), k.TavikError,
     "expected type 'float', got 'bool' while decoding 'checkValue.vec.at(1).double'."),
    ("write_floats", ([1.0, 1e39], 2), k.TavikError,
     "value is not in the range of 'float' (-3.4028234663852886e+38 to 3.4028234663852886e+38) while decoding 'checkValue.vec.at(1).float'."),
    ("write_int8s", ([1, True, 128], 3), k.TavikError,
     "value is not in the range of 'int8' while decoding 'checkValue.vec.at(2).int8'."),
    ("write_int32s", (k.ValueVec(k.TypeVec(k.Type.INT16, 3)), 3), k.TavikError, "[checkValue]."),
    ("write_uint8s", ([], -1), ValueError, "the size must be greater than 1"),
    ("write_blob", (b"x",), TypeError, ""),
    ("write_uuid", ("00000000-0000-0000-0000-000000000000",), TypeError, ""),
    ("write_string", ("\udc80",), Exception, ""),
    ("write_string", ("a\x00b",), k.TavikError, "Unexpected NUL character in a string [make]."),
]


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("method,args,error,text", BAD_WRITES)
def test_refused_writes_write_nothing(codec, method, args, error, text):
    sink, w = writer(codec)
    with pytest.raises(error) as raised:
        getattr(w, method)(*args)
    assert str(raised.value).endswith(text)
    assert len(sink.blob()) == 0
    encoder = k.Codec.check(codec).create_encoder()
    with pytest.raises(error):
        getattr(encoder.stream_writing(), method)(*args)
    assert len(encoder.end_encoding()) == 0


def test_a_read_size_outside_0_to_2_64_is_refused_naming_it():
    source, r = reader("StreamBinary", b"\x01\x02\x03\x04")
    assert r.read_uint8s(True).to_tuple() == (1,)
    for size in (2**64 + 3, -1):
        with pytest.raises(OverflowError, match="^%d is not in the range of an unsigned 64-bit integer" % size):
            r.read_uint8s(size)
    assert source.offset() == 1
    assert r.read_uint8s(3).to_tuple() == (2, 3, 4)
    with pytest.raises(TypeError):
        r.read_uint8s(1.0)


@pytest.mark.parametrize("codec", CODECS)
def test_a_size_no_array_can_hold_consumes_nothing(codec):
    source, r = reader(codec, b"\x01\x02")
    with pytest.raises(k.TavikError) as raised:
        r.read_uint8s(U64_MAX)
    assert str(raised.value).startswith("exception ")
    assert source.offset() == 0
    decoder = k.Codec.check(codec).create_decoder(blob(b"\x01\x02"))
    with pytest.raises(k.TavikError):
        decoder.read_doubles(2**62)
    assert decoder.offset() == 0


@pytest.mark.parametrize("codec", ["StreamBinary", "StreamRaw"])
def test_a_false_array_size_fails_before_allocating(codec):
    data = bytes(10)
    decoder = k.Codec.check(codec).create_decoder(blob(data))
    with pytest.raises(k.TavikError) as raised:
        decoder.read_doubles(10**12)
    assert "Prematurely reached the end of the stream" in str(raised.value)
    assert decoder.offset() == 0
    source, r = reader(codec, data)
    with pytest.raises(k.TavikError) as raised:
        r.read_doubles(10**12)
    assert "Prematurely reached the end of the stream [read]." in str(raised.value)


def test_token_reader_checks_tokens_and_counts():
    sink, w = writer("StreamTokenBinary")
    w.write_uint16s([1, 2, 3, 4], 4)
    w.write_uint8s([1], 1)
    w.write_bool(True)
    source, r = reader("StreamTokenBinary", sink.blob().encoded())
    with pytest.raises(k.TavikError) as raised:
        r.read_uint16s(3)
    assert ":GeneralErrors:2:" in str(raised.value) and "count == size" in str(raised.value)
    _, r = reader("StreamTokenBinary", sink.blob().encoded()[19:])
    with pytest.raises(k.TavikError) as raised:
        r.read_uint16s(1)
    assert ":StreamErrors:11:Expected token uint16, got uint8" in str(raised.value)
    _, r = reader("StreamTokenBinary", b"")
    with pytest.raises(k.TavikError) as raised:
        r.read_bool()
    ends_with(raised, "Prematurely reached the end of the stream [readBool].")


def test_reads_past_the_end_and_odd_bytes():
    source, r = reader("StreamBinary", b"\x02\x01\x02\x03")
    assert r.read_bool() is True
    with pytest.raises(k.TavikError) as raised:
        r.read_int32()
    ends_with(raised, ":Tavik.StreamReaderBlob:StreamErrors:2:Prematurely reached the end of the stream [read].")
    assert source.offset() == 1
    source, r = reader("StreamBinary", struct.pack("<Q", 3) + b"a\x00b" + struct.pack("<Q", 0))
    assert (r.read_string(), source.offset(), r.read_blob().encoded()) == ("a", 11, b"")
    _, r = reader("StreamBinary", struct.pack("<Q", 1) + b"\xff")
    with pytest.raises(UnicodeDecodeError):
        r.read_string()


def test_construction_arguments():
    source = k.StreamReaderBlob(blob(b""))
    assert isinstance(k.StreamBinaryReader(stream_raw_reading=source.stream_raw_reading()), k.StreamBinaryReader)
    with pytest.raises(TypeError):
        k.StreamBinaryReader(source.stream_raw_reading(), source.stream_raw_reading())
    with pytest.raises(TypeError):
        k.StreamBinaryReader(source)
    sink = k.StreamWriterBlob(1, x=2)
    assert isinstance(k.StreamBinaryWriter(stream_raw_writing=sink.stream_raw_writing()), k.StreamBinaryWriter)
    with pytest.raises(TypeError):
        k.StreamBinaryWriter(stream_raw_reading=sink.stream_raw_writing())
    for t in (k.StreamRawReading, k.StreamRawWriting, k.StreamReading, k.StreamWriting, k.StreamDecoding,
              k.StreamEncoding, k.StreamCodecInstancing, k.StreamSizing, k.Codec, k.SharedMemory):
        with pytest.raises(TypeError):
            t()


def test_docstrings():
    assert k.StreamRawReader.read_float.__doc__ == "Read aan return a Python float."
    assert k.StreamTokenBinaryReader.read_doubles.__doc__ == "Read an array of double and return a vec<double, size>."
    assert k.StreamDecoding.read_string.__doc__ == "Read a return a Python str."
    assert k.StreamBinaryWriter.__text_signature__ == "(stream_raw_reading)"
    assert k.StreamWriting.__doc__ == "An interface used to read data.\n\nNote: Not directly instantiable.\n"
    assert k.StreamSizing.size_of_int64s.__doc__ == "Return the size for an array of uint64."
    assert k.StreamWriterSharedMemory.stream_raw_writing.__doc__ == "Return StreamRawWriting interface."


# ---------------------------------------------------------------- encoders and decoders

def test_encoder_ends_once():
    e = k.Codec.STREAM_TOKEN_BINARY.create_encoder()
    assert e.is_ended() is False
    e.write_uint8(7)
    assert e.end_encoding().encoded().hex() == "0107"
    assert e.is_ended() is True
    with pytest.raises(k.TavikError) as raised:
        e.end_encoding()
    ends_with(raised, ":Tavik.StreamBinaryEncoder:StreamErrors:1:Stream is ended [endEncoding].")
    with pytest.raises(k.TavikError) as raised:
        e.write_bool(True)
    ends_with(raised, "Stream is ended [writeBool].")
    with pytest.raises(k.TavikError) as raised:
        e.write_bool(1)
    ends_with(raised, "expected type 'bool', got 'int' while decoding 'checkValue'.")
    with pytest.raises(k.TavikError) as raised:
        e.stream_writing().write_uint16s([], 0)
    ends_with(raised, "Stream is ended [writeUInt16s].")


def test_binary_encoder_writes_arrays_element_by_element():
    e = k.Codec.STREAM_BINARY.create_encoder()
    assert len(e.end_encoding()) == 0
    e.write_uint16s([], 0)
    with pytest.raises(k.TavikError) as raised:
        e.write_uint16s([1], 1)
    ends_with(raised, ":Tavik.StreamBinaryEncoder:StreamErrors:1:Stream is ended [writeUInt16].")


@pytest.mark.parametrize("codec", CODECS)
def test_encoder_and_its_writing_fill_one_blob(codec):
    e = k.Codec.check(codec).create_encoder()
    w = e.stream_writing()
    e.write_uint8(1)
    w.write_uint8(2)
    other = k.Codec.check(codec).create_encoder()
    assert len(other.end_encoding()) == 0
    sink, writer_ = writer(codec)
    writer_.write_uint8(1)
    writer_.write_uint8(2)
    assert e.end_encoding().encoded() == sink.blob().encoded()


def test_decoder_reads_offsets_and_rewinds():
    d = k.Codec.check("StreamBinary").create_decoder(blob(bytes.fromhex("efbeadde")))
    assert (d.read_uint32(), d.offset(), d.has_more()) == (3735928559, 4, False)
    with pytest.raises(k.TavikError) as raised:
        d.read_uint32()
    ends_with(raised, ":Tavik.StreamBinaryDecoder:StreamErrors:2:Prematurely reached the end of the stream "
                      "[readUInt32].")
    d.rewind()
    assert (d.offset(), d.read_uint32()) == (0, 3735928559)
    t = k.Codec.STREAM_TOKEN_BINARY.create_decoder(blob(b"\x03" + bytes.fromhex("efbeadde")))
    assert (t.read_uint32(), t.offset()) == (3735928559, 5)
    empty = k.Codec.STREAM_RAW.create_decoder(blob(b""))
    assert (empty.has_more(), empty.offset(), empty.read_uint8s(0).size()) == (False, 0, 0)


def test_decoder_interface_shares_the_offset_and_outlives_the_blob():
    data = blob(bytes.fromhex("efbeadde01020304"))
    first = k.Codec.STREAM_BINARY.create_decoder(data)
    second = k.Codec.STREAM_BINARY.create_decoder(data)
    assert first.blob() == data
    reading = first.stream_reading()
    assert reading.read_uint32() == 3735928559
    assert (first.offset(), second.offset()) == (4, 0)
    del first, data
    gc.collect()
    assert reading.read_uint8s(4).to_tuple() == (1, 2, 3, 4)


def test_blob_source_outlives_its_objects():
    raw = k.StreamReaderBlob(blob(b"\x05\x06")).stream_raw_reading()
    gc.collect()
    r = k.StreamBinaryReader(raw).stream_reading()
    del raw
    gc.collect()
    assert (r.read_uint8(), r.read_uint8()) == (5, 6)


def test_blob_sink_hands_out_copies():
    sink, w = writer("StreamRaw")
    early = sink.blob()
    w.write_uint8s(b"abc", 3)
    w.write_uint8s(b"defgh", 5)
    assert (len(early), sink.blob().encoded()) == (0, b"abcdefgh")


# ---------------------------------------------------------------- sizers and codecs

SIZES = [
    ("size_of_doubles", (3,), 24, 24, 35),
    ("size_of_uint8s", (0,), 0, 0, 11),
    ("size_of_uint8s", (True,), 1, 1, 12),
    ("size_of_uint8s", (U64_MAX,), U64_MAX, U64_MAX, None),
    ("size_of_uuid", (), 16, 16, 17),
    ("size_of_blob_id", (), 20, 20, 21),
    ("size_of_commit_id", (), 20, 20, 21),
    ("size_of_bool", (), 1, 1, 2),
    ("size_of_int16", (), 2, 2, 3),
    ("size_of_float", (), 4, 4, 5),
    ("size_of_int64", (), 8, 8, 9),
    ("size_of_int64s", (2,), 16, 16, 27),
]


@pytest.mark.parametrize("method,args,binary,raw,token", SIZES)
def test_sizers(method, args, binary, raw, token):
    for codec, expected in zip(CODECS, (binary, raw, token)):
        sizer = k.Codec.check(codec).create_sizer()
        if expected is None:
            with pytest.raises(k.TavikError):
                getattr(sizer, method)(*args)
        else:
            assert getattr(sizer, method)(*args) == expected


def test_sizers_match_what_the_encoders_write():
    for codec in CODECS:
        e = k.Codec.check(codec).create_encoder()
        e.write_doubles([1.0, 2.0, 3.0], 3)
        assert len(e.end_encoding()) == k.Codec.check(codec).create_sizer().size_of_doubles(3)


def test_sizer_refuses_an_overflowing_size():
    with pytest.raises(k.TavikError) as raised:
        k.Codec.STREAM_BINARY.create_sizer().size_of_uint16s(2**63)
    ends_with(raised, ":StreamErrors:5:the size of 9223372036854775808 elements overflows 64 bits [sizeOfUInt16s].")
    with pytest.raises(TypeError):
        k.Codec.STREAM_BINARY.create_sizer().size_of_uint8s(1.0)


def test_codecs_by_name():
    assert k.Codec.query("streambinary") is None
    assert k.Codec.query("StreamBinary").name() == k.Codec.STREAM_BINARY.name() == "StreamBinary"
    assert k.Codec.query("StreamBinary") != k.Codec.STREAM_BINARY
    assert k.Codec.check("StreamRaw").name() == "StreamRaw"
    assert repr(k.Codec.STREAM_TOKEN_BINARY) == "StreamTokenBinary"
    assert k.Codec.STREAM_RAW is k.Codec.STREAM_RAW
    for name in ("lzma", ""):
        with pytest.raises(k.TavikError) as raised:
            k.Codec.check(name)
        ends_with(raised, ":Tavik.Codec:CodecErrors:0:unknown codec named %s." % name)
    with pytest.raises(TypeError):
        k.Codec.query(1)


def test_cancelation():
    flag = k.Cancelation(1, 2)
    assert flag.requested() is False
    flag.cancel()
    flag.cancel()
    assert flag.requested() is True
    threading.Thread(target=k.Cancelation().cancel).start()


# ---------------------------------------------------------------- files and shared memory

def test_file_source_and_sink(tmp_path):
    path = str(tmp_path / "four")
    missing = str(tmp_path / "missing")
    with pytest.raises(k.TavikError) as raised:
        k.StreamReaderFile(missing)
    ends_with(raised, ":Tavik.StreamReaderFile:StreamErrors:0:fail to open a stream for %s." % missing)
    sink = k.StreamWriterFile(path)
    k.StreamBinaryWriter(sink.stream_raw_writing()).write_uint32(0x04030201)
    assert sink.offset() == 4
    sink.close()
    assert sink.offset() == U64_MAX
    assert open(path, "rb").read() == b"\x01\x02\x03\x04"
    source = k.StreamReaderFile(path=path)
    r = k.StreamRawReader(source.stream_raw_reading())
    assert r.read_uint8s(3).to_tuple() == (1, 2, 3)
    with pytest.raises(k.TavikError) as raised:
        r.read_uint8s(2)
    ends_with(raised, ":Tavik.StreamReaderFile:StreamErrors:2:Prematurely reached the end of the stream [read].")
    assert source.offset() == U64_MAX
    source.close()
    source.close()
    assert source.offset() == U64_MAX
    k.StreamWriterFile(path)
    assert os.path.getsize(path) == 0
    with pytest.raises(ValueError):
        k.StreamReaderFile("a\x00b")


BUDGET = 1 << 20  # values that take no byte in one read, whatever the stream


def empty_records(count):
    value = k.Value.create(k.TypeVector(k.TypeTuple([])))
    value.resize(count)
    return value


def records_registry(count):
    """A registry whose structure holds a field default of count empty records."""
    d = k.Definitions()
    holder = k.TypeStructureDescriptor("Holder")
    holder.add_field("marks", empty_records(count))
    d.create_structure(k.NameSpace(k.ValueUUId("3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b63"), "Lib"), holder)
    return d.const()


def through_file(path, codec, write, read):
    """What write puts in the file at path through a writer of codec, read back through a reader of it."""
    sink = k.StreamWriterFile(path)
    try:
        write(WRITERS[codec](sink.stream_raw_writing()).stream_writing())
    finally:
        sink.close()
    source = k.StreamReaderFile(path)
    try:
        return read(READERS[codec](source.stream_raw_reading()).stream_reading())
    finally:
        source.close()


def through_sink(codec, write, read):
    sink = k.StreamWriterBlob()
    write(WRITERS[codec](sink.stream_raw_writing()).stream_writing())
    return read(READERS[codec](k.StreamReaderBlob(sink.blob()).stream_raw_reading()).stream_reading())


# Empty records take no byte: a file, a byte sink and an encoder take the same number of them, and what one wrote
# reads back through every other road, a file reader, a blob reader and a decoder; one more than all take is
# refused by every writer, and its bytes by every reader.
ROADS = {
    "value": (lambda n: empty_records(n), k.TypeVector(k.TypeTuple([])),
              lambda v, w: k.Value.write(v, w),
              lambda t, r: k.Value.read(t, r, k.Definitions().const()),
              lambda v, codec: k.Value.encode(v, stream_codec_instancing=codec),
              lambda t, b, codec: k.Value.decode(b, t, k.Definitions().const(), stream_codec_instancing=codec)),
    "registry": (records_registry, None,
                 lambda d, w: d.write(w),
                 lambda t, r: k.Definitions.read(r).const(),
                 lambda d, codec: d.encode(stream_codec_instancing=codec),
                 lambda t, b, codec: k.Definitions.decode(b, stream_codec_instancing=codec).const()),
}


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("road", ROADS)
def test_empty_records_read_back_through_every_road_that_wrote_them(road, codec, tmp_path):
    make, t, write, read, encode, decode = ROADS[road]
    codec_object = k.Codec.check(codec)
    same = (lambda a, b: a == b) if road == "value" else (lambda a, b: a.hexdigest() == b.hexdigest())
    for count in (5000, BUDGET):
        made = make(count)
        path = str(tmp_path / "records.bin")
        assert same(through_file(path, codec, lambda w: write(made, w), lambda r: read(t, r)), made)
        assert same(through_sink(codec, lambda w: write(made, w), lambda r: read(t, r)), made)
        encoded = encode(made, codec_object)
        assert open(path, "rb").read() == bytes(encoded)
        assert same(decode(t, encoded, codec_object), made)
        assert same(decode(t, k.ValueBlob(open(path, "rb").read()), codec_object), made)
    limit = ":StreamErrors:6:the data holds %d values that take no byte, past the limit of %d" % (
        BUDGET + 1, BUDGET)
    if road == "registry":
        # A structure whose default holds one more is refused where it is made: its id is a digest of that
        # default's written form.
        with pytest.raises(k.TavikError, match=limit):
            make(BUDGET + 1)
        return
    past = make(BUDGET + 1)
    with pytest.raises(k.TavikError, match=limit):
        encode(past, codec_object)
    with pytest.raises(k.TavikError, match=limit):
        through_file(str(tmp_path / "past.bin"), codec, lambda w: write(past, w), lambda r: read(t, r))
    with pytest.raises(k.TavikError, match=limit):
        through_sink(codec, lambda w: write(past, w), lambda r: read(t, r))
    # The bytes of one more, made by hand, are refused by a decoder and a reader over a file alike.
    raw = bytes(encode(made, codec_object)).replace(struct.pack("<Q", BUDGET), struct.pack("<Q", BUDGET + 1))
    with pytest.raises(k.TavikError, match=":StreamErrors:2:Prematurely reached the end of the stream"):
        decode(t, k.ValueBlob(raw), codec_object)
    path = str(tmp_path / "claim.bin")
    with open(path, "wb") as out:
        out.write(raw)
    source = k.StreamReaderFile(path)
    with pytest.raises(k.TavikError, match=":StreamErrors:2:Prematurely reached the end of the stream"):
        read(t, READERS[codec](source.stream_raw_reading()).stream_reading())
    source.close()


def test_shared_memory_source_and_sink(region):
    name, memory = region
    sink = k.StreamWriterSharedMemory(shared_memory=memory)
    w = k.StreamBinaryWriter(sink.stream_raw_writing())
    w.write_uint64s([1, 2], 2)
    with pytest.raises(k.TavikError) as raised:
        w.write_uint8(3)
    ends_with(raised, ":Tavik.StreamWriterSharedMemory:StreamErrors:2:Prematurely reached the end of the stream "
                      "[write].")
    assert sink.offset() == 16
    sink.rewind()
    w.write_uint8(9)
    source = k.StreamReaderSharedMemory(k.SharedMemory.open(name, 16))
    r = k.StreamBinaryReader(source.stream_raw_reading())
    assert r.read_uint8s(16).to_tuple() == (9,) + (0,) * 7 + (2,) + (0,) * 7
    with pytest.raises(k.TavikError) as raised:
        r.read_uint8()
    ends_with(raised, ":Tavik.StreamReaderSharedMemory:StreamErrors:2:Prematurely reached the end of the "
                      "stream [read].")
    source.rewind()
    assert source.offset() == 0
    del memory
    gc.collect()
    assert r.read_uint8() == 9
    with pytest.raises(TypeError):
        k.StreamReaderSharedMemory(b"x")


def test_blocked_fifo_reader_lets_other_threads_run(tmp_path):
    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo)
    got = []

    def read():
        source = k.StreamReaderFile(fifo)  # blocks until a writer opens the FIFO
        got.append(k.StreamBinaryReader(source.stream_raw_reading()).read_uint32())

    thread = threading.Thread(target=read)
    thread.start()
    sink = k.StreamWriterFile(fifo)  # runs only if the reader let the interpreter go
    k.StreamBinaryWriter(sink.stream_raw_writing()).write_uint32(1234)
    sink.close()
    thread.join(timeout=30)
    assert got == [1234]


# ---------------------------------------------------------------- threads sharing one source or sink

PER_THREAD = 5000  # two threads: 10,000 strings in all
PAIRS = [(k.StreamBinaryWriter, k.StreamBinaryReader), (k.StreamRawWriter, k.StreamRawReader),
          (k.StreamTokenBinaryWriter, k.StreamTokenBinaryReader)]


@pytest.fixture(params=["file", "shared-memory"])
def endpoints(request, tmp_path):
    """(sink, finish(), source()): one byte sink, what ends writing to it,
    and a maker of byte sources over what it wrote."""
    if request.param == "file":
        path = str(tmp_path / "shared.bin")
        sink = k.StreamWriterFile(path)
        yield sink, sink.close, lambda: k.StreamReaderFile(path)
    else:
        name = "/kqtavik-test-" + uuid.uuid4().hex
        memory = k.SharedMemory.create(name, 64 * 2 * PER_THREAD)
        sink = k.StreamWriterSharedMemory(memory)
        yield sink, lambda: None, lambda: k.StreamReaderSharedMemory(memory)
        os.unlink("/dev/shm" + name)


@pytest.fixture
def busy_switching():
    """Threads switch as often as the interpreter lets them."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def run_threads(*targets):
    """Runs the targets in threads that start together, and waits for them."""
    start = threading.Barrier(len(targets))

    def started(target):
        start.wait()
        target()

    threads = [threading.Thread(target=started, args=(t,)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


@pytest.mark.parametrize("writer,reader", PAIRS, ids=["binary", "raw", "token"])
def test_threads_writing_one_sink_each_write_whole_values(endpoints, busy_switching, writer, reader):
    sink, finish, source = endpoints
    failures = []

    def write(t):
        w = writer(sink.stream_raw_writing())
        try:
            for i in range(PER_THREAD):
                w.write_string("t%d-%05d" % (t, i))
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    run_threads(lambda: write(0), lambda: write(1))
    finish()
    assert failures == []
    r = reader(source().stream_raw_reading())
    got = [r.read_string() for _ in range(2 * PER_THREAD)]
    for t in (0, 1):  # each thread's values whole and in its own order
        assert [s for s in got if s.startswith("t%d-" % t)] == ["t%d-%05d" % (t, i) for i in range(PER_THREAD)]


@pytest.mark.parametrize("writer,reader", PAIRS, ids=["binary", "raw", "token"])
def test_threads_reading_one_source_each_read_whole_values(endpoints, busy_switching, writer, reader):
    sink, finish, source = endpoints
    w = writer(sink.stream_raw_writing())
    expected = ["v%07d" % i for i in range(2 * PER_THREAD)]
    for text in expected:
        w.write_string(text)
    finish()
    shared = source()
    got = [[], []]
    failures = []

    def read(t):
        r = reader(shared.stream_raw_reading())
        try:
            for _ in range(PER_THREAD):
                got[t].append(r.read_string())
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    run_threads(lambda: read(0), lambda: read(1))
    assert failures == []
    for values in got:  # each thread met the values in the order they were written
        assert values == sorted(values)
    assert sorted(got[0] + got[1]) == expected


# What the module writes and reads through a stream interface moves whole too:
# each thread's own type or value, many times, through one sink, and back
# through one source by two threads.
NO_TYPES = k.Definitions().const()
STRINGS = k.TypeVector(k.Type.STRING)
WHOLE_CALLS = [
    ("type", lambda: [k.TypeMap(k.Type.STRING, k.Type.UINT8), k.TypeTuple([k.Type.STRING, k.TypeVector(k.Type.INT32)])],
     k.Type.write, lambda r: k.Type.read(r, NO_TYPES)),
    ("value", lambda: [k.Value.create(STRINGS, ["t%d" % t] * (3 + t)) for t in (0, 1)],
     k.Value.write, lambda r: k.Value.read(STRINGS, r, NO_TYPES)),
]


@pytest.mark.parametrize("what,make,write,read", WHOLE_CALLS, ids=[c[0] for c in WHOLE_CALLS])
def test_threads_writing_and_reading_module_values_move_them_whole(endpoints, busy_switching, what, make, write,
                                                                  read):
    sink, finish, source = endpoints
    count = 1000
    mine = make()
    failures = []

    def put(t):
        w = k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing()
        try:
            for _ in range(count):
                write(mine[t], w)
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    run_threads(lambda: put(0), lambda: put(1))
    finish()
    assert failures == []
    shared = source()
    got = []

    def take():
        r = k.StreamBinaryReader(shared.stream_raw_reading()).stream_reading()
        try:
            for _ in range(count):
                got.append(repr(read(r)))
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    run_threads(take, take)
    assert failures == []
    assert sorted(got) == sorted([repr(mine[0])] * count + [repr(mine[1])] * count)


def test_threads_share_one_file_source(tmp_path):
    path = str(tmp_path / "many")
    sink = k.StreamWriterFile(path)
    k.StreamRawWriter(sink.stream_raw_writing()).write_uint32s(list(range(4000)), 4000)
    sink.close()
    source = k.StreamReaderFile(path)
    r = k.StreamRawReader(source.stream_raw_reading())
    seen = []

    def take():
        for _ in range(1000):
            seen.append(r.read_uint32())

    threads = [threading.Thread(target=take) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(seen) == list(range(4000))


# ---------------------------------------------------------------- FIFOs whose other end is a thread of this process
#
# Every module entry point that reads or writes through a stream interface lets
# the interpreter go while it waits for its source or sink: a thread of the same
# process feeds the FIFO, drains its full pipe, or is inside a reader method of
# the same source meanwhile. Each case runs in a process of its own, so that a
# call that never returns shows as a hang of that process, not of the suite.

FIFO_KQM = ("namespace Wide {3f6b2d1e-9c47-4a8e-b5d0-7e2a1c9f4b64} {\n  struct Row { %s };\n};"
            % " ".join("string field_%04d;" % i for i in range(1500)))


def fifo_model_and_registry():
    builder = k.KQMBuilder()
    builder.append("wide.kqm", FIFO_KQM)
    report, model, registry = builder.parse()
    assert not report.has_error(), report.errors()
    return model, registry


def fifo_opcodes():
    seven = b"\x01" + bytes(7) + b"\x00" + bytes(48) + b"\x08" + b"\x07\x00\x00\x00"
    return k.ValueOpcode.decode(k.ValueBlob(seven), NO_TYPES) * 5000


# Each entry point: what it writes (of a payload more than a pipe holds) and
# how it reads it back, the result written again for the comparison.
FIFO_ENTRY_POINTS = {
    "Type": (lambda: k.TypeTuple([k.Type.INT32] * 30000),
             lambda payload, w: k.Type.write(payload, w),
             lambda r: k.Type.read(r, NO_TYPES),
             lambda got, w: k.Type.write(got, w)),
    "Value": (lambda: k.Value.create(STRINGS, ["v%05d" % i for i in range(12000)]),
              lambda payload, w: k.Value.write(payload, w),
              lambda r: k.Value.read(STRINGS, r, NO_TYPES),
              lambda got, w: k.Value.write(got, w)),
    "Definitions": (lambda: fifo_model_and_registry()[1],
                    lambda payload, w: payload.write(w),
                    lambda r: k.Definitions.read(r),
                    lambda got, w: got.const().write(w)),
    "KQMDefinitions": (lambda: fifo_model_and_registry()[0],
                       lambda payload, w: payload.write(w),
                       lambda r: k.KQMDefinitions.read(r),
                       lambda got, w: got.write(w)),
    "Path": (lambda: k.Path.from_field("a").index(3).key("k" * 100000),
             lambda payload, w: payload.const().write(stream_writing=w),
             lambda r: k.Path.read(r, NO_TYPES),
             lambda got, w: got.const().write(stream_writing=w)),
    "ValueOpcode": (fifo_opcodes,
                    lambda payload, w: k.ValueOpcode.write(payload, w),
                    lambda r: k.ValueOpcode.read(r, NO_TYPES),
                    lambda got, w: k.ValueOpcode.write(got, w)),
}


def fifo_encoded(write):
    sink = k.StreamWriterBlob()
    write(k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    return sink.blob().encoded()


def fifo_after(f):
    """f() in a thread of this process, once the caller is likely waiting."""
    thread = threading.Thread(target=lambda: (threading.Event().wait(0.2), f()), daemon=True)
    thread.start()
    return thread


def fifo_unread(fd):
    """Bytes in the pipe that no reader took yet."""
    count = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return struct.unpack("i", count)[0]


def fifo_read_case(folder, name, inside):
    """The entry point's read over a FIFO that a thread feeds meanwhile; with
    inside, another thread waits in read_string on the same source first."""
    make, write, read, again = FIFO_ENTRY_POINTS[name]
    payload = fifo_encoded(lambda w: write(make(), w))
    path = os.path.join(folder, "fifo")
    os.mkfifo(path)
    keep = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    feed = os.open(path, os.O_WRONLY)
    source = k.StreamReaderFile(path)
    os.close(keep)
    first = []
    rest = payload
    if inside:  # the thread takes 2 of the string's 5 bytes and waits for the others inside the call
        record = struct.pack("<Q", 5) + b"first"
        inner = threading.Thread(target=lambda: first.append(
            k.StreamBinaryReader(source.stream_raw_reading()).read_string()), daemon=True)
        inner.start()
        os.write(feed, record[:10])
        while fifo_unread(feed) != 0:
            threading.Event().wait(0.01)
        rest = record[10:] + payload
    feeder = fifo_after(lambda: (os.write(feed, rest), os.close(feed)))
    got = read(k.StreamBinaryReader(source.stream_raw_reading()).stream_reading())
    feeder.join()
    if inside:
        inner.join()
        assert first == ["first"]
    assert fifo_encoded(lambda w: again(got, w)) == payload


def fifo_write_case(folder, name):
    """The entry point's write into a full pipe that a thread drains meanwhile."""
    make, write, _, _ = FIFO_ENTRY_POINTS[name]
    value = make()
    payload = fifo_encoded(lambda w: write(value, w))
    path = os.path.join(folder, "fifo")
    os.mkfifo(path)
    drain = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    sink = k.StreamWriterFile(path)
    fill = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    filled = bytearray()
    try:
        while True:
            filled += b"f" * os.write(fill, b"f" * 4096)
    except BlockingIOError:
        pass
    os.close(fill)
    os.set_blocking(drain, True)
    got = []

    def drained():
        while True:
            piece = os.read(drain, 1 << 16)
            if not piece:
                return
            got.append(piece)

    drainer = fifo_after(drained)
    write(value, k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())
    sink.close()
    drainer.join()
    assert b"".join(got) == bytes(filled) + payload


def fifo_case(folder, name):
    fifo_read_case(os.path.join(folder, "read"), name, inside=False)
    fifo_read_case(os.path.join(folder, "inside"), name, inside=True)
    fifo_write_case(os.path.join(folder, "write"), name)


@pytest.mark.parametrize("name", list(FIFO_ENTRY_POINTS))
def test_entry_points_let_the_thread_at_the_fifo_end_run(tmp_path, name):
    for part in ("read", "inside", "write"):
        (tmp_path / part).mkdir()
    try:
        run = subprocess.run([sys.executable, __file__, "fifo", name, str(tmp_path)], capture_output=True, text=True,
                             timeout=300)
    except subprocess.TimeoutExpired:
        pytest.fail("%s hangs over a FIFO fed or drained by a thread of its process" % name)
    assert run.returncode == 0, run.stderr[-2000:]



# ---------------------------------------------------------------- exit with a thread inside a stream call
#
# A daemon thread waits in a stream call when the interpreter exits, its bytes
# arriving during the exit or never: the process ends normally, and what the
# main thread wrote and did not close reaches its files.

EXIT_RECORDS = 100


def exit_case(folder, how):
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    keep = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    feed = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    what = how.split(",")[0]
    if what in ("write_string", "Type.write"):  # the thread writes into the full pipe that nobody drains
        sink = k.StreamWriterFile(fifo)
        try:
            while True:
                os.write(feed, b"f" * 4096)
        except BlockingIOError:
            pass
        writing = k.StreamBinaryWriter(sink.stream_raw_writing())
        blocked = {"write_string": functools.partial(writing.write_string, "w" * 100000),
                   "Type.write": functools.partial(k.Type.write, k.TypeTuple([k.Type.INT32] * 30000),
                                                   writing.stream_writing()),
                   }[what]
    else:
        source = k.StreamReaderFile(fifo)
        os.close(keep)
        reading = k.StreamBinaryReader(source.stream_raw_reading())
        blocked = {"read_string": reading.read_string,
                   "StreamReading.read_string": reading.stream_reading().read_string,
                   "Type.read": functools.partial(k.Type.read, reading.stream_reading(), NO_TYPES),
                   "Value.read": functools.partial(k.Value.read, STRINGS, reading.stream_reading(), NO_TYPES),
                   }[what]
    # No frame of this module waits in the thread: the host keeps what such a
    # frame holds, the module's globals with it, past the exit.
    threading.Thread(target=blocked, daemon=True).start()
    threading.Event().wait(0.2)
    return feed


class ExitLastRecord:
    """Sends the bytes that the thread waits for when released at exit."""

    def __init__(self, feed, send):
        self.feed, self.send = feed, send

    def __del__(self, write=os.write, wait=threading.Event().wait):
        if self.send:
            write(self.feed, bytes(8))
        wait(0.1)


def exit_writes(folder):
    """What the main thread writes and does not close before it exits."""
    sink = k.StreamWriterFile(os.path.join(folder, "log.bin"))
    writer = k.StreamBinaryWriter(sink.stream_raw_writing())
    pyfile = open(os.path.join(folder, "log.txt"), "wb")
    for i in range(EXIT_RECORDS):
        writer.write_string("record %03d" % i)
        pyfile.write(b"record %03d" % i)
    return sink, writer, pyfile


@pytest.mark.parametrize("how", ["read_string, bytes at exit", "read_string, no bytes", "Type.read, bytes at exit",
                                 "Value.read, bytes at exit", "StreamReading.read_string, bytes at exit",
                                 "write_string, pipe full", "Type.write, pipe full"])
def test_exit_with_a_thread_inside_a_stream_call(tmp_path, how):
    run = subprocess.run([sys.executable, __file__, "exit", how, str(tmp_path)], capture_output=True, text=True,
                         timeout=300)
    assert (run.returncode, run.stderr) == (0, "")
    assert os.path.getsize(tmp_path / "log.bin") == EXIT_RECORDS * 18
    assert os.path.getsize(tmp_path / "log.txt") == EXIT_RECORDS * 10


if __name__ == "__main__" and sys.argv[1:2] == ["fifo"]:
    fifo_case(sys.argv[3], sys.argv[2])
if __name__ == "__main__" and sys.argv[1:2] == ["exit"]:
    # Module globals, released as the interpreter exits: the record first.
    exit_record = ExitLastRecord(exit_case(sys.argv[3], sys.argv[2]), sys.argv[2].endswith("at exit"))
    exit_sink, exit_writer, exit_pyfile = exit_writes(sys.argv[3])
    sys.exit(0)
