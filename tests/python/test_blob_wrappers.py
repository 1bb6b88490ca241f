"""The blob wrappers: layouts, arrays and views read and written in place,
encoders, and packs of named regions, held against memoryview, array, struct
and hashlib."""
import array
import gc
import hashlib
import operator
import struct

import pytest

import kqtavik
from kqtavik import (BlobArray, BlobEncoder, BlobLayout, BlobPack, BlobPackDescriptor, BlobView, TavikError,
                     Type, TypeVec, ValueBlob, ValueVec)

# data type name, number, scalar size, struct letter (also the buffer format), a value it holds
DATA_TYPES = [
    ("uchar", 0, 1, "B", 255), ("ushort", 1, 2, "H", 65535), ("uint", 2, 4, "I", 2 ** 32 - 1),
    ("ulong", 3, 8, "Q", 2 ** 64 - 1), ("char", 4, 1, "b", -128), ("short", 5, 2, "h", -32768),
    ("int", 6, 4, "i", -2 ** 31), ("long", 7, 8, "q", -2 ** 63), ("half", 8, 2, "H", 15360),
    ("float", 9, 4, "f", 2.5), ("double", 10, 8, "d", -1e300),
]
DATA_TYPE_IDS = [d[0] for d in DATA_TYPES]


def raised(f):
    """(exception class name, message) of what f raises, or None."""
    try:
        f()
    except Exception as e:  # noqa: BLE001 - the class is what is compared
        return type(e).__name__, str(e)
    return None


def ends(f, ending):
    kind, message = raised(f)
    assert kind == "TavikError" and message.endswith(ending), message


def blob_bytes(blob):
    return bytes(memoryview(blob))


# ---- BlobLayout -------------------------------------------------------------------------

def test_layout_defaults_and_texts():
    layout = BlobLayout()
    assert layout == BlobLayout("uchar", 1) and repr(layout) == str(layout) == "'uchar-1'"
    assert (layout.representation(), layout.data_type(), layout.components(), layout.byte_count()) == (
        "uchar-1", 0, 1, 1)
    assert repr(BlobLayout("float", 3)) == "'float-3'" and BlobLayout("float", 3).data_type_representation() == "float"
    assert BlobLayout("double", 16).byte_count() == 128 and BlobLayout("double", 16).data_type_byte_count() == 8
    assert BlobLayout("half", 4).byte_count() == 8
    assert BlobLayout(components=2, data_type="int") == BlobLayout.parse("int-2")
    assert BlobLayout.__text_signature__ == "(data_type='uchar', components=1)"
    assert BlobLayout.__doc__.endswith("The default layout is 'uchar-1' (aka a BLOB).")
    with pytest.raises(TypeError):
        hash(BlobLayout())
    a = BlobView(BlobLayout("int", 2), ValueBlob(bytes(8)))
    assert a.blob_layout() == a.blob_layout() and a.blob_layout() is not a.blob_layout()


@pytest.mark.parametrize("name,number,size,letter,value", DATA_TYPES, ids=DATA_TYPE_IDS)
def test_layout_of_each_data_type(name, number, size, letter, value):
    layout = BlobLayout(name, 5)
    assert (layout.data_type(), layout.data_type_byte_count(), layout.byte_count()) == (number, size, 5 * size)
    assert BlobLayout.parse(f"{name}-5") == layout and layout.representation() == f"{name}-5"


def test_layout_refusals():
    cases = [
        (lambda: BlobLayout("uchar", 0), ("ValueError", "components must be in range [1-255]")),
        (lambda: BlobLayout("uchar", 256), ("ValueError", "components must be in range [1-255]")),
        (lambda: BlobLayout("bogus", 0), ("ValueError", "components must be in range [1-255]")),
        (lambda: BlobLayout(3), ("TypeError", None)),
        (lambda: BlobLayout("uchar", 2 ** 40), ("OverflowError", None)),
    ]
    for f, (kind, message) in cases:
        got = raised(f)
        assert got[0] == kind and (message is None or got[1] == message), got
    for name in ("bogus", "Float", " float", "float "):
        ends(lambda: BlobLayout(name), f":BlobLayoutErrors:2:the data type {name} is unknown.")
    parses = [
        ("uchar", ":BlobLayoutErrors:1:the component specifier is missing in uchar."),
        ("uchar-", ":BlobLayoutErrors:1:the component specifier is missing in uchar-."),
        ("uchar-1-2", ":BlobLayoutErrors:1:the component specifier is missing in uchar-1-2."),
        ("", ":BlobLayoutErrors:1:the component specifier is missing in ."),
        ("-1", ":BlobLayoutErrors:2:the data type  is unknown."),
        ("bogus-0", ":BlobLayoutErrors:2:the data type bogus is unknown."),
        ("uchar-0", ":BlobLayoutErrors:3:the layout component must be in range [1, 255]."),
    ]
    for text, ending in parses:
        ends(lambda: BlobLayout.parse(text), ending)
    for text in ("uchar-256", "uchar-x", "uchar--1"):
        assert raised(lambda: BlobLayout.parse(text))[0] == "TavikError"


def test_layout_order():
    ordered = [BlobLayout("uchar", 1), BlobLayout("uchar", 255), BlobLayout("ushort", 1), BlobLayout("half", 4),
               BlobLayout("float", 2), BlobLayout("float", 3), BlobLayout("double", 1)]
    for i, a in enumerate(ordered):
        for j, b in enumerate(ordered):
            assert ((a < b), (a <= b), (a == b), (a != b), (a > b), (a >= b)) == (
                (i < j), (i <= j), (i == j), (i != j), (i > j), (i >= j)), (a, b)
    assert sorted(reversed(ordered)) == ordered
    assert (BlobLayout() == 3) is False and BlobLayout() != "uchar-1"
    with pytest.raises(TypeError):
        BlobLayout() < 3


# ---- BlobArray and BlobView -------------------------------------------------------------

def test_float3_array_in_place():
    a = BlobArray(BlobLayout("float", 3), 4)
    assert len(a) == 12 and list(a) == [0.0] * 12 and a.blob().size() == 48
    view = memoryview(a)
    assert (view.format, view.itemsize, view.nbytes, len(view), view.readonly) == ("f", 4, 48, 12, False)
    assert (view.ndim, view.shape, view.strides) == (1, (12,), (4,))
    view[5] = 2.5
    assert a[5] == 2.5
    assert blob_bytes(a.blob()) == struct.pack("<12f", 0, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 0, 0)
    a[6] = 1.5
    assert view[6] == 1.5 and a[-1] == 0.0 and a[-12] == 0.0
    for index in (12, -13):
        assert raised(lambda: a[index]) == ("IndexError", "BlobBuffer index out of range")
        assert raised(lambda: a.__setitem__(index, 1.0)) == ("IndexError", "BlobBuffer index out of range")
    assert raised(lambda: a.__delitem__(0)) == ("TypeError", "object doesn't support item deletion")
    assert a.blob_layout() == BlobLayout("float", 3)
    assert a.blob_view()[1] == (0.0, 0.0, 2.5) and len(a.blob_view()) == 4


@pytest.mark.parametrize("name,number,size,letter,value", DATA_TYPES, ids=DATA_TYPE_IDS)
def test_array_of_each_data_type(name, number, size, letter, value):
    a = BlobArray(BlobLayout(name, 2), 2)
    assert len(a) == 4 and memoryview(a).format == letter and memoryview(a).itemsize == size
    a[1] = value
    assert a[1] == value and memoryview(a)[1] == value
    assert blob_bytes(a.blob()) == struct.pack("=4" + letter, 0, value, 0, 0)
    assert array.array(letter, blob_bytes(a.blob()))[1] == value
    before = blob_bytes(a.blob())
    too_big = 2 ** 64 if letter in "BHIQbhiq" else 1e39
    for refused in ("1", None, too_big):
        if letter == "d" and refused == too_big:
            continue
        with pytest.raises(TavikError, match="sq_ass_item"):
            a[2] = refused
    assert blob_bytes(a.blob()) == before


def test_array_value_checks():
    u = BlobArray(BlobLayout("uchar", 1), 1)
    with pytest.raises(TavikError):
        u[0] = 256
    with pytest.raises(TavikError):
        u[0] = -1
    u[0] = True
    assert u[0] == 1
    c = BlobArray(BlobLayout("char", 1), 1)
    c[0] = -1
    assert c[0] == -1
    f = BlobArray(BlobLayout("float", 1), 1)
    for refused in (True, 3.5e38):
        with pytest.raises(TavikError):
            f[0] = refused
    f[0] = 3
    assert f[0] == 3.0 and type(f[0]) is float
    d = BlobArray(BlobLayout("double", 1), 1)
    with pytest.raises(TavikError):
        d[0] = False
    h = BlobArray(BlobLayout("half", 1), 1)
    h[0] = 15360
    assert h[0] == 15360 and memoryview(h).format == "H"
    with pytest.raises(TavikError):
        h[0] = 0.5


def test_array_construction():
    ends(lambda: BlobArray(BlobLayout("double", 1), 2 ** 61),
         ":BlobLayoutErrors:4:a blob of 2305843009213693952 elements of size 8 is too large.")
    assert raised(lambda: BlobArray(BlobLayout("double", 1), -1))[0] == "OverflowError"
    assert raised(lambda: BlobArray(BlobLayout("double", 1), 2**62))[0] == "TavikError"
    for f in (lambda: BlobArray("uchar-1", 2), lambda: BlobArray(BlobLayout(), "2"),
              lambda: BlobArray.from_blob(BlobLayout(), b"ab")):
        assert raised(f)[0] == "TypeError"
    empty = BlobArray(BlobLayout("int", 1), 0)
    assert len(empty) == 0 and memoryview(empty).nbytes == 0 and memoryview(empty).tobytes() == b""
    assert BlobArray.__text_signature__ == "(blob_layout, size)"


def test_arrays_and_views_share_the_blob():
    blob = ValueBlob(bytes(8))
    a = BlobArray.from_blob(BlobLayout("int", 1), blob)
    a[0] = 7
    assert blob_bytes(blob) == struct.pack("<2i", 7, 0)
    view = a.blob_view()
    a[1] = -3
    assert view[1] == -3 and BlobView(BlobLayout("int", 2), a.blob())[0] == (7, -3)
    assert a.blob() == blob
    view_of_blob = BlobView(BlobLayout("int", 1), blob)
    assert list(view_of_blob) == [7, -3] and view_of_blob.blob() == blob


def test_view_elements():
    v = BlobView(BlobLayout("int", 2), ValueBlob(struct.pack("<4i", 1, 2, 3, 4)))
    assert (len(v), v.count(), v.data_count()) == (2, 2, 4)
    element = v[0]
    assert type(element) is ValueVec and element.type_vec() == TypeVec(Type.INT32, 2) and element == (1, 2)
    element[0] = 9
    assert v[0] == (1, 2) and v[-1] == (3, 4) and list(v) == [(1, 2), (3, 4)]
    assert raised(lambda: v[-3]) == ("IndexError", "BlobView index out of range")
    kind, message = raised(lambda: v[2])
    assert kind == "IndexError" and ":ContainerErrors:-2:" in message
    scalars = BlobView(BlobLayout("ushort", 1), ValueBlob(struct.pack("<3H", 1, 2, 65535)))
    assert list(scalars) == [1, 2, 65535] and scalars.encoder_layout().type() == Type.UINT16
    for f in (lambda: operator.setitem(scalars, 0, 1), lambda: memoryview(scalars)):
        assert raised(f)[0] == "TypeError"
    ends(lambda: BlobView(BlobLayout("short", 1), ValueBlob(b"abc")),
         ":BlobLayoutErrors:0:the size of the blob 3 is not a multiple of the size of an element 2.")
    ends(lambda: BlobArray.from_blob(BlobLayout("float", 2), ValueBlob(bytes(12))),
         "the size of the blob 12 is not a multiple of the size of an element 8.")


def test_exports_outlive_every_other_reference():
    a = BlobArray(BlobLayout("double", 1), 3)
    view = memoryview(a)
    del a
    gc.collect()
    view[2] = 4.5
    assert view.tolist() == [0.0, 0.0, 4.5]
    d = BlobPackDescriptor()
    d.add_region("r", BlobLayout("int", 1), 2)
    region = BlobPack(d)["r"]
    region_view = memoryview(region)
    del d, region
    gc.collect()
    region_view[1] = 5
    assert region_view.tolist() == [0, 5]


# ---- BlobEncoder and BlobEncoderLayout --------------------------------------------------

def test_encoder():
    layout = BlobLayout("float", 3)
    encoder = BlobEncoder(layout)
    assert encoder.blob_layout() == layout and repr(encoder.encoder_layout()) == "'float-3'"
    encoder.write((1, 2, 3))
    encoder.write([4.0, 5.0, 6.0])
    encoder.write(ValueVec(TypeVec(Type.FLOAT, 3), [7, 8, 9]))
    for refused in ((1, 2), 1.0, ("a", 2, 3), ValueVec(TypeVec(Type.DOUBLE, 3), [1, 2, 3])):
        with pytest.raises(TavikError):
            encoder.write(refused)
    blob = encoder.end_encoding()
    assert type(blob) is ValueBlob and blob_bytes(blob) == struct.pack("<9f", 1, 2, 3, 4, 5, 6, 7, 8, 9)
    assert BlobView(layout, blob)[1] == (4.0, 5.0, 6.0)
    ends(lambda: encoder.end_encoding(), "Stream is ended [endEncoding].")
    assert ":StreamErrors:1:Stream is ended [" in raised(lambda: encoder.write((1, 2, 3)))[1]
    assert blob_bytes(BlobEncoder(BlobLayout("int", 1)).end_encoding()) == b""


def test_encoder_scalar_layouts():
    ints = BlobEncoder(BlobLayout("int", 1))
    with pytest.raises(TavikError):
        ints.write(1.5)
    ints.write(True)
    ints.write(-2)
    assert blob_bytes(ints.end_encoding()) == struct.pack("<2i", 1, -2)
    halves = BlobEncoder(BlobLayout("half", 1))
    halves.write(15360)
    with pytest.raises(TavikError):
        halves.write(0.5)
    assert blob_bytes(halves.end_encoding()) == struct.pack("<H", 15360)
    with pytest.raises(TypeError):
        BlobEncoder("int-1")


def test_encoder_layouts():
    cases = [("double", 4, Type.DOUBLE, TypeVec(Type.DOUBLE, 4)), ("uchar", 1, Type.UINT8, Type.UINT8),
             ("half", 2, Type.UINT16, TypeVec(Type.UINT16, 2)), ("long", 1, Type.INT64, Type.INT64)]
    for name, components, element, value_type in cases:
        layout = BlobEncoder(BlobLayout(name, components)).encoder_layout()
        assert layout.element_type() == element and layout.type() == value_type
        assert type(layout.type()) is type(value_type) and layout.blob_layout() == BlobLayout(name, components)
    assert repr(BlobEncoder(BlobLayout("int", 2)).encoder_layout()) == "'int-2'"
    assert repr(BlobView(BlobLayout("int", 2), ValueBlob()).encoder_layout()) == "'int-2'"
    with pytest.raises(TypeError):
        kqtavik.BlobEncoderLayout()


# ---- BlobPack, BlobPackDescriptor and BlobPackRegion ------------------------------------

def two_regions():
    d = BlobPackDescriptor()
    d.add_region("a", BlobLayout("uchar", 1), 3)
    d.add_region("b", BlobLayout("double", 1), 2)
    return BlobPack(d)


def test_pack_layout():
    pack = two_regions()
    data = blob_bytes(pack.blob())
    assert len(data) == 168 and hashlib.sha1(data).hexdigest() == "c1e15ab74f22c90ef8a1fb2809c2b66f6f485ab3"
    assert len(pack) == 2 and list(pack) == ["a", "b"] and [r.name() for r in pack.regions()] == ["a", "b"]
    a, b = pack["a"], pack["b"]
    rows = [(r.offset(), r.byte_count(), r.count(), r.data_count(), len(r)) for r in (a, b)]
    assert rows == [(144, 3, 3, 3, 3), (152, 16, 2, 2, 2)]
    assert data[:16] == b"BLPK" + bytes(4) + struct.pack("<Q", 2)
    assert data[16:48] == b"a" + bytes(31) and struct.unpack_from("<IB3xQQQ", data, 48) == (0, 1, 3, 144, 3)
    assert list(a) == [0, 0, 0] and list(b) == [0.0, 0.0] and b.blob_layout() == BlobLayout("double", 1)
    assert a.blob() == pack.blob() and b.blob().size() == 168
    assert blob_bytes(BlobPack(BlobPackDescriptor()).blob()) == b"BLPK" + bytes(12)
    assert len(BlobPack(BlobPackDescriptor(1, x=2))) == 0


def test_pack_lookups():
    pack = two_regions()
    assert raised(lambda: pack["zz"]) == ("ValueError", "'zz' is not a registered item")
    assert raised(lambda: pack[3]) == ("TypeError", "key must be str, not int")
    assert (3 in pack, "a" in pack, "zz" in pack, "a\0" in pack) == (False, True, False, False)
    assert pack.query("zz") is None and pack.query("b").name() == "b" and pack.check("a").offset() == 144
    ends(lambda: pack.check("zz"), ":BlobPackErrors:0:no such region zz.")
    for f in (lambda: pack["\udc80"], lambda: "\udc80" in pack):
        assert raised(f)[0] == "UnicodeEncodeError"
    for f in (lambda: pack.check("a\0"), lambda: pack.query("a\0")):
        assert raised(f)[0] == "ValueError"
    for f in (lambda: BlobPack("d"), lambda: BlobPack.from_blob(b"BLPK"), lambda: kqtavik.BlobPackRegion()):
        assert raised(f)[0] == "TypeError"


def test_descriptor_refusals():
    d = BlobPackDescriptor()
    d.add_region("x" * 31, BlobLayout(), 1)
    ends(lambda: d.add_region("y" * 32, BlobLayout(), 1),
         ":BlobPackDescriptorErrors:1:item's name is limited to 31 chars, got " + "y" * 32 + ".")
    d.add_region("a", BlobLayout(), 1)
    ends(lambda: d.add_region("a", BlobLayout("int", 1), 1),
         ":BlobPackDescriptorErrors:0:the name a is already registered for an item.")
    assert raised(lambda: d.add_region("n\0", BlobLayout(), 1))[0] == "ValueError"
    assert raised(lambda: d.add_region("n", "uchar-1", 1))[0] == "TypeError"
    assert list(BlobPack(d)) == ["x" * 31, "a"]
    d.add_region("later", BlobLayout(), 1)
    assert len(BlobPack(d)) == 3


def test_regions_in_place():
    pack = two_regions()
    b = pack["b"]
    view = memoryview(b)
    assert (view.format, view.itemsize, len(view), view.shape, view.strides, view.readonly) == (
        "d", 8, 2, (2,), (8,), False)
    b[1] = 2.5
    again = BlobPack.from_blob(pack.blob())
    assert again["b"][1] == 2.5 and view[1] == 2.5 and b[-1] == 2.5
    again["a"][0] = 255
    assert pack["a"][0] == 255 and blob_bytes(pack.blob())[144] == 255
    b.copy(struct.pack("<2d", 1.0, -1.0))
    assert list(b) == [1.0, -1.0]
    b.copy(bytes(16))
    assert list(b) == [0.0, 0.0]
    b.copy(array.array("i", [0, 0, 0, 1]))
    assert blob_bytes(pack.blob())[152:168] == struct.pack("<4i", 0, 0, 0, 1)
    assert raised(lambda: b.copy(b"abc")) == (
        "ValueError", "require a contiguous buffer of size 16, got (ndim=1, len=3)")
    # The parser asks for a simple buffer, which a C-contiguous matrix gives as its bytes.
    b.copy(memoryview(bytes(range(16))).cast("B", (4, 4)))
    assert blob_bytes(pack.blob())[152:168] == bytes(range(16))
    assert raised(lambda: b.copy([1, 2]))[0] == "TypeError"
    assert raised(lambda: b[2]) == ("IndexError", "BlobPackRegion index out of range")
    assert raised(lambda: b.__delitem__(0)) == ("TypeError", "object doesn't support item deletion")
    with pytest.raises(TavikError, match="sq_ass_item"):
        pack["a"][0] = 256
    region = two_regions()["a"]
    gc.collect()
    region[2] = 9
    assert list(region) == [0, 0, 9]


def entry(name, data_type, components, count, offset, size):
    return name.ljust(32, b"\0") + struct.pack("<IB3xQQQ", data_type, components, count, offset, size)


@pytest.mark.parametrize("data,reason", [
    (b"BLP", "blob size < 4"),
    (b"KPLB" + bytes(12), "magic not found"),
    (b"BLPK" + bytes(4) + struct.pack("<Q", 2 ** 58), "blob is to small to read entries"),
    (b"BLPK" + bytes(4) + struct.pack("<Q", 1) + entry(b"r", 11, 1, 1, 80, 1) + bytes(8),
     "entry 0 has an unknown data type 11"),
    (b"BLPK" + bytes(4) + struct.pack("<Q", 1) + entry(b"r", 0, 1, 16, 2 ** 64 - 8, 16),
     "blob is too small for the maximum offset"),
], ids=["short", "magic", "entries", "data-type", "wrap"])
def test_pack_from_hostile_blobs(data, reason):
    ends(lambda: BlobPack.from_blob(ValueBlob(data)), f":BlobPackErrors:1:the blob content is not a BlobPack: {reason}.")


def test_pack_from_blob_reads_its_entries():
    data = b"BLPK" + bytes(4) + struct.pack("<Q", 1) + entry(b"r", 6, 2, 1, 80, 8) + struct.pack("<2i", 4, -5)
    pack = BlobPack.from_blob(ValueBlob(data))
    region = pack["r"]
    assert (region.offset(), region.count(), region.data_count(), list(region)) == (80, 1, 2, [4, -5])
    assert region.blob_layout() == BlobLayout("int", 2)


@pytest.mark.parametrize("name,number,size,letter,value", DATA_TYPES, ids=DATA_TYPE_IDS)
def test_blob_id_of_a_layout(name, number, size, letter, value):
    data = bytes(range(2 * size))
    expected = hashlib.sha1(struct.pack("<qq", number, 2) + data).hexdigest()
    assert str(kqtavik.ValueBlobId(BlobLayout(name, 2), ValueBlob(data))) == expected
