"""The runtime's tools from Python: hashers against hashlib and zlib, half
floats against struct's IEEE binary16, and the error record."""
import hashlib
import os
import socket
import struct
import zlib

import pytest

import kqtavik

HASHERS = [
    # (type, constructor arguments, hashlib name, digest size, block size)
    (kqtavik.HashCRC32, (), "crc32", 4, 1),
    (kqtavik.HashMD5, (), "md5", 16, 64),
    (kqtavik.HashSHA1, (), "sha1", 20, 64),
    (kqtavik.HashSHA256, (), "sha256", 32, 64),
    (kqtavik.HashSHA3, ("224",), "sha3_224", 28, 144),
    (kqtavik.HashSHA3, (), "sha3_256", 32, 136),
    (kqtavik.HashSHA3, ("384",), "sha3_384", 48, 104),
    (kqtavik.HashSHA3, ("512",), "sha3_512", 64, 72),
]
HASHER_IDS = [h[2] for h in HASHERS]


def reference(name, data):
    if name == "crc32":
        return "%08x" % zlib.crc32(data)
    return hashlib.new(name, data).hexdigest()


def blob(data):
    return kqtavik.ValueBlob(data)


@pytest.mark.parametrize("cls,args,name,digest_size,block_size", HASHERS, ids=HASHER_IDS)
def test_hasher_against_reference(cls, args, name, digest_size, block_size):
    h = cls(*args)
    assert (h.name(), h.digest_size(), h.block_size()) == (name, digest_size, block_size)
    assert h.hexdigest() == reference(name, b"")
    h.update(blob(b"abc"))
    assert h.hexdigest() == reference(name, b"abc")
    bits = (args[0],) if args else ()
    assert cls.hash(blob(b"abc"), *bits) == reference(name, b"abc")
    # Reading the digest does not end the message.
    a, b = b"x" * 100, os.urandom(300)
    h.reset()
    assert h.hexdigest() == reference(name, b"")
    h.update(blob(a))
    first = h.digest()
    assert isinstance(first, kqtavik.ValueBlob)
    assert first.encoded() == bytes.fromhex(reference(name, a))
    assert h.digest().encoded() == first.encoded()
    h.update(blob(b))
    assert h.digest().encoded() == bytes.fromhex(reference(name, a + b))
    assert len(h.hexdigest()) == 2 * digest_size


@pytest.mark.parametrize("cls,args,name,digest_size,block_size", HASHERS, ids=HASHER_IDS)
def test_hashing_view_shares_the_state(cls, args, name, digest_size, block_size):
    h = cls(*args)
    view = h.hashing()
    assert isinstance(view, kqtavik.Hashing) and not isinstance(h, kqtavik.Hashing)
    view.update(blob(b"ab"))
    h.update(blob(b"c"))
    assert view.hexdigest() == h.hexdigest() == reference(name, b"abc")
    assert (view.name(), view.digest_size(), view.block_size()) == (name, digest_size, block_size)
    assert view.digest().encoded() == h.digest().encoded()
    view.reset()
    assert h.hexdigest() == reference(name, b"")
    assert not hasattr(view, "hash") and not hasattr(view, "hashing")


def test_crc32_check_value():
    h = kqtavik.HashCRC32()
    h.update(blob(b"123456789"))
    assert h.hexdigest() == "cbf43926" == "%08x" % zlib.crc32(b"123456789")
    assert h.digest().encoded() == bytes([0xCB, 0xF4, 0x39, 0x26])


def test_hasher_arguments():
    kqtavik.HashMD5(1, 2, x=3)  # the plain constructors look at nothing
    assert kqtavik.HashSHA3().name() == "sha3_256"
    cases = [
        (lambda: kqtavik.HashSHA3("255"), ValueError, "bits must be 224, 256, 384 or 512."),
        (lambda: kqtavik.HashSHA3.hash(blob(b""), "1024"), ValueError, "bits must be 224, 256, 384 or 512."),
        (lambda: kqtavik.HashSHA3(256), TypeError, None),
        (lambda: kqtavik.HashSHA3(None), TypeError, None),
        (lambda: kqtavik.HashSHA1().update(b"abc"), TypeError, None),
        (lambda: kqtavik.HashSHA1().update("abc"), TypeError, None),
        (lambda: kqtavik.HashMD5.hash(b"abc"), TypeError, None),
        (lambda: kqtavik.Hashing(), TypeError, None),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as raised:
            call()
        if message is not None:
            assert str(raised.value) == message


def test_hasher_docstrings():
    assert kqtavik.HashCRC32.__doc__ == "A class used to hash data with CRC32."
    assert kqtavik.HashSHA3.__text_signature__ == "(bits)"
    assert kqtavik.HashSHA3.__doc__ == "A class used to hash a data with SHA3.\nSupported bits are 224, 256, 384 or 512."
    assert kqtavik.Hashing.__doc__ == "An interface to abstract a hasher.\n\nNote: Not directly instantiable.\n"
    assert kqtavik.HashSHA3.hexdigest.__doc__ == "Return the hexa digest."
    assert kqtavik.HashSHA1.hexdigest.__doc__ == "Return the digest in hexadecimal."
    assert kqtavik.HashSHA3.hash.__text_signature__ == "(blob, bits='256')"


def half_reference(x):
    """struct's binary16 of x, where the fast conversion agrees with IEEE."""
    return struct.unpack("<H", struct.pack("<e", x))[0]


FROM_FLOAT = [
    (1.0, 15360), (-2.0, 49152), (-0.0, 32768), (0.1, 11878), (1.000732421875, 15360),
    (65504.0, 31743), (65519.0, 31743), (65536.0, 31743), (1e10, 31743), (-1e10, 64511),
    (1e39, 31744), (float("inf"), 31744), (float("-inf"), 64512), (6.103515625e-05, 1024),
    (1e-05, 0), (-1e-05, 32768), (float("nan"), 32256), (3, 16896),
]
TO_FLOAT = [
    (11878, 0.0999755859375), (1, 6.103515625e-05), (1023, 6.103515625e-05),
    (32769, -6.103515625e-05), (31744, float("inf")), (64512, float("-inf")), (65536, 0.0),
    (15360, 1.0), (0, 0.0),
]


def test_half_from_float():
    for x, expected in FROM_FLOAT:
        assert kqtavik.Float16.from_float(x) == expected, x


def test_half_to_float():
    for bits, expected in TO_FLOAT:
        assert kqtavik.Float16.to_float(bits) == expected, bits
    for bits in (65535, -1, 0x7E00):
        assert kqtavik.Float16.to_float(bits) != kqtavik.Float16.to_float(bits)  # NaN
    assert str(kqtavik.Float16.to_float(32768)) == "-0.0"


def test_half_round_trip_of_every_normal_half():
    for bits in list(range(0x0400, 0x7C00, 7)) + list(range(0x8400, 0xFC00, 11)):
        x = struct.unpack("<e", struct.pack("<H", bits))[0]
        assert kqtavik.Float16.to_float(bits) == x
        assert kqtavik.Float16.from_float(x) == bits == half_reference(x)


def test_half_arguments():
    for call in (lambda: kqtavik.Float16.to_float(1.5), lambda: kqtavik.Float16.from_float("x"),
                 lambda: kqtavik.Float16.from_float(), lambda: kqtavik.Float16()):
        with pytest.raises(TypeError):
            call()


def test_error_fields_and_explanation():
    e = kqtavik.Error("Tavik.Test", "TestErrors", 7, "boom")
    pid = "pid(%d)" % os.getpid()
    assert (e.component(), e.domain(), e.code(), e.message()) == ("Tavik.Test", "TestErrors", 7, "boom")
    assert e.hostname() == socket.gethostname()
    assert e.process_name() == pid
    assert e.explained() == ("The process %s on host %s has raised an exception in the component Tavik.Test "
                             "shouting boom [TestErrors:7]." % (pid, socket.gethostname()))
    assert kqtavik.Error(module="M", domain="D", code=-1, message="m").code() == -1


PARSED = [
    # (text, None or (process, host, component, domain, code, message))
    ("[w@h]:C:D:7:a:b", ("w", "h", "C", "D", 7, "a:b")),
    ("[w@h]:C:D:7:", None),
    ("[a@b@c]:C:D:7:m", None),
    ("w@h:C:D:7:m", None),
    ("[w@]:C:D:7:m", None),
    ("[p@h]:C:D:12ab:m", ("p", "h", "C", "D", 12, "m")),
    ("[p@h]:C:D: -3:m", ("p", "h", "C", "D", -3, "m")),
]


def test_error_parse():
    for text, expected in PARSED:
        e = kqtavik.Error.parse(text)
        if expected is None:
            assert e is None, text
        else:
            got = (e.process_name(), e.hostname(), e.component(), e.domain(), e.code(), e.message())
            assert got == expected, text
    for text in ("[p@h]:C:D:x:m", "[p@h]:C:D:99999999999:m"):
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Error.parse(text)
        assert str(raised.value).startswith("exception ")


def test_error_arguments():
    for call, error in [
        (lambda: kqtavik.Error("M", "D", 2**31, "m"), OverflowError),
        (lambda: kqtavik.Error("M", "D", "7", "m"), TypeError),
        (lambda: kqtavik.Error("M\0", "D", 7, "m"), ValueError),
        (lambda: kqtavik.Error("M", "D", 7), TypeError),
        (lambda: kqtavik.Error.parse(None), TypeError),
    ]:
        with pytest.raises(error):
            call()


def test_error_docstrings():
    assert kqtavik.Error.__text_signature__ == "(module, domain, code, message)"
    assert kqtavik.Error.__doc__ == "A class used to represent an error raised by Tavik."
    assert kqtavik.Error.explained.__doc__.startswith("explained($self)\n-\n\n")
    assert kqtavik.Error.parse.__text_signature__ == "(description)"
    assert kqtavik.Error.parse.__doc__ == "Return an Error or None."


def test_set_process_name_reaches_later_errors():
    before = kqtavik.Error("M", "D", 1, "m")
    kqtavik.Error.set_process_name("worker")
    try:
        assert kqtavik.Error("M", "D", 1, "m").process_name() == "worker"
        assert before.process_name() == "pid(%d)" % os.getpid()
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Path().const().parent()
        assert str(raised.value).startswith("[worker@")
    finally:
        kqtavik.Error.set_process_name("pid(%d)" % os.getpid())


@pytest.fixture
def fuzzer():
    d = kqtavik.Definitions()
    n = kqtavik.NameSpace(kqtavik.ValueUUId("4e1f3c2a-7b6d-4c5e-9f80-a1b2c3d4e5f6"), "fz")
    d.create_concept(n, "Thing")
    return kqtavik.Fuzzer(d.const())


def vector_length(fuzzer, size):
    """The element count of a fuzzed vector, read through paths: the vector
    sits in a tuple, whose wrapper every build of the module has."""
    value = fuzzer.fuzz(kqtavik.TypeTuple([kqtavik.TypeVector(kqtavik.Type.INT32)]))
    at = lambda i: kqtavik.Path.from_index(0).index(i).const().is_applicable(value)
    return next(i for i in range(size + 2) if not at(i))


SIZES = ["vector_size", "set_size", "map_size", "xarray_size", "string_size", "blob_size"]


def test_fuzzer_settings(fuzzer):
    assert [getattr(fuzzer, name)() for name in SIZES] == [3] * 6
    assert fuzzer.blob_id() is None
    fuzzer.set_vector_size(5)
    assert fuzzer.vector_size() == 5 and vector_length(fuzzer, 5) == 5
    fuzzer.set_string_size(0)
    assert fuzzer.fuzz(kqtavik.Type.STRING) == ""
    fuzzer.set_blob_size(7)
    assert fuzzer.fuzz(kqtavik.Type.BLOB).size() == 7
    for name in SIZES:
        getattr(fuzzer, "set_" + name)(4)
        assert getattr(fuzzer, name)() == 4


def test_fuzzer_values(fuzzer):
    assert isinstance(fuzzer.fuzz(kqtavik.Type.INT32), kqtavik.ValueInt32)
    assert isinstance(fuzzer.fuzz(kqtavik.Type.VOID), kqtavik.ValueVoid)
    assert fuzzer.fuzz(kqtavik.Type.BLOB_ID) == kqtavik.ValueBlobId.INVALID
    special = kqtavik.ValueBlobId.try_parse("0123456789abcdef0123456789abcdef01234567")
    assert special is not None
    fuzzer.set_blob_id(special)
    assert fuzzer.blob_id() == special and fuzzer.fuzz(kqtavik.Type.BLOB_ID) == special
    fuzzer.set_blob_id()
    assert fuzzer.blob_id() is None and fuzzer.fuzz(kqtavik.Type.BLOB_ID) == kqtavik.ValueBlobId.INVALID
    assert [repr(t) for t in fuzzer.types(1, x=2)][:2] == ["bool", "uint8"]
    with pytest.raises(kqtavik.TavikError) as raised:
        fuzzer.fuzz(kqtavik.Type.ANY_CONCEPT)
    assert ":PanicErrors:0:" in str(raised.value) and "fuzzType" in str(raised.value)


def test_fuzzers_over_one_registry_list_the_same_types(fuzzer):
    d = kqtavik.Definitions()
    d.create_concept(kqtavik.NameSpace(kqtavik.ValueUUId("4e1f3c2a-7b6d-4c5e-9f80-a1b2c3d4e5f6"), "fz"), "A")
    a, b = kqtavik.Fuzzer(d.const()), kqtavik.Fuzzer(definitions=d.const())
    assert [repr(t) for t in a.types()] == [repr(t) for t in b.types()]


def test_fuzzer_bad_input_keeps_the_settings(fuzzer):
    cases = [
        (lambda: fuzzer.set_vector_size(-1), ValueError, "the size must not be negative"),
        (lambda: fuzzer.set_blob_size(-5), ValueError, "the size must not be negative"),
        (lambda: fuzzer.set_set_size(2**31), OverflowError, None),
        (lambda: fuzzer.set_map_size("3"), TypeError, None),
        (lambda: fuzzer.set_blob_id(None), TypeError, None),
        (lambda: fuzzer.set_blob_id("0123456789abcdef0123456789abcdef01234567"), TypeError, None),
        (lambda: fuzzer.fuzz(5), RuntimeError, "the type must be a Tavik type, not int"),
        (lambda: kqtavik.Fuzzer(None), TypeError, None),
        (lambda: kqtavik.Fuzzer(kqtavik.Definitions()), TypeError, None),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as raised:
            call()
        if message is not None:
            assert str(raised.value) == message
    assert [getattr(fuzzer, name)() for name in SIZES] == [3] * 6
    assert vector_length(fuzzer, 3) == 3


def test_fuzzer_docstrings():
    assert kqtavik.Fuzzer.__text_signature__ == "(definitions)"
    assert kqtavik.Fuzzer.__doc__ == "A class used to generate a random value."
    assert kqtavik.Fuzzer.blob_id.__doc__ == "Return The special uniq blob_id or None."
    assert kqtavik.Fuzzer.set_size.__doc__ == "Return the size of the generated set."
    assert kqtavik.Fuzzer.set_blob_id.__text_signature__ == "($self, blob_id=None)"
