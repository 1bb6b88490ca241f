# The descriptors of enumerations and structures, which Python code fills
# before a registry makes the types, and the any and void values.
import pytest

import kqtavik as k
from kqtavik import TavikError, Type


def test_enumeration_descriptor():
    d = k.TypeEnumerationDescriptor("Color")
    assert repr(d) == "{}:Color" and d.cases() == [] and d.documentation() == "" and d.name() == "Color"
    assert d.add_case("red") is None
    d.add_case("green", "the second")
    assert repr(d) == "{.red, .green}:Color" == d.description()
    assert [c.name() for c in d.cases()] == ["red", "green"]
    assert [c.documentation() for c in d.cases()] == ["", "the second"]
    assert [repr(c) for c in d.cases()] == [".red", ".green"]
    assert d.cases()[0] != d.cases()[0]
    d.add_case("Red")
    d.add_case("class")
    with pytest.raises(TavikError, match=":30:"):
        d.add_case("red")
    assert len(d.cases()) == 4
    assert k.TypeEnumerationDescriptor("E", documentation="doc").documentation() == "doc"


def test_enumeration_descriptor_holds_256_cases():
    d = k.TypeEnumerationDescriptor("Many")
    for i in range(256):
        d.add_case(f"c{i}")
    with pytest.raises(TavikError, match=":TypeErrors:31:"):
        d.add_case("c256")
    assert len(d.cases()) == 256


def test_structure_descriptor():
    s = k.TypeStructureDescriptor("Point")
    assert repr(s) == "{}:Point" and s.fields() == [] and s.name() == "Point" and s.documentation() == ""
    assert s.add_field("x", Type.FLOAT) is None
    s.add_field("y", k.ValueFloat(1.5))
    assert repr(s) == "{x:float, y:float=1.5}:Point" == s.description()
    assert s.fields()[1].default_value() == 1.5 and s.fields()[0].default_value() is None
    assert s.fields()[1].type() == Type.FLOAT and s.fields()[0].name() == "x"
    assert [repr(f) for f in s.fields()] == ["x:float", "y:float=1.5"]
    with pytest.raises(RuntimeError) as raised:
        s.add_field("z", 3)
    assert str(raised.value) == "the type must be a Tavik type, not int"
    with pytest.raises(TavikError) as raised:
        s.add_field("k", k.ValueBlob())
    assert ":TypeErrors:42:" in str(raised.value)
    with pytest.raises(TavikError, match=":TypeErrors:40:"):
        s.add_field("x", Type.INT32)
    assert len(s.fields()) == 2
    s.add_field("n", Type.INT32, "text")
    assert s.fields()[2].documentation() == "text"
    assert k.TypeStructureDescriptor("P", documentation="d").documentation() == "d"


@pytest.mark.parametrize("value, code", [
    (k.ValueVoid(), 42), (k.ValueBlob(), 42), (k.ValueBlobId.INVALID, 42), (k.ValueCommitId(), 42),
    (k.ValueAny(1), 42), (Type.VOID, 43), (Type.ANY_CONCEPT, 1),
])
def test_structure_descriptor_refusals(value, code):
    s = k.TypeStructureDescriptor("S")
    with pytest.raises(TavikError, match=f":TypeErrors:{code}:"):
        s.add_field("f", value)
    with pytest.raises(TavikError, match=":TypeErrors:120:"):
        s.add_field("struct", Type.INT32)
    assert s.fields() == []


def test_structure_default_is_the_fields_own_copy():
    given = k.ValueSet(k.TypeSet(Type.INT32), [1])
    s = k.TypeStructureDescriptor("S")
    s.add_field("s", given)
    given.add(2)
    handed = s.fields()[0].default_value()
    handed.add(3)
    assert repr(s) == "{s:set<int32>={1}}:S" and list(s.fields()[0].default_value()) == [1]


@pytest.mark.parametrize("call", [
    lambda: k.TypeEnumerationDescriptor("Color", "text"),
    lambda: k.TypeEnumerationDescriptor("Color", documentation=None),
    lambda: k.TypeEnumerationDescriptor(None),
    lambda: k.TypeEnumerationDescriptor(),
    lambda: k.TypeEnumerationDescriptor("E").add_case(None),
    lambda: k.TypeEnumerationDescriptor("E").add_case("a", None),
    lambda: k.TypeStructureDescriptor("Point", "text"),
    lambda: k.TypeStructureDescriptor("Point", documentation=None),
    lambda: k.TypeStructureDescriptor("P").add_field(None, Type.INT32),
    lambda: k.TypeStructureDescriptor("P").add_field("x"),
])
def test_descriptor_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_any():
    a = k.ValueAny()
    assert a.is_nil() and not a and repr(a) == "nil" and hash(a) == 0 and a.hash() == 0
    assert k.ValueAny(None).is_nil()
    with pytest.raises(TavikError, match=":ContainerErrors:10:"):
        a.unwrap()
    assert a.wrap(None) is None
    assert not a.is_nil() and a
    shared = k.ValueAny.cast(a)
    a.clear()
    assert shared.is_nil()
    shared.wrap(5)
    assert a.unwrap() == 5 and repr(a) == "Any(5)" and a.type_code() == "any" and a.type() == Type.ANY
    assert isinstance(a.unwrap(encoded=False), k.ValueInt64)
    with pytest.raises(TavikError, match=":ContainerErrors:21:"):
        a.wrap(a)
    assert a.unwrap() == 5
    assert a == 5 and a != 6 and a < 6 and a == k.ValueAny(5)
    copied = k.ValueAny(a)
    copied.wrap("x")
    assert a.unwrap() == 5 and copied.unwrap() == "x"
    assert a.copy() == a and a.copy() is not a
    with pytest.raises(RuntimeError):
        k.ValueAny.cast(5)
    with pytest.raises(TavikError, match=":110:"):
        k.ValueAny.cast(k.ValueInt8(1))
    assert not hasattr(a, "encoded") and not hasattr(a, "try_parse")


def test_void():
    assert k.ValueVoid(1, k=2) == 0 and k.ValueVoid() == None and k.ValueVoid() == "x"  # noqa: E711
    v = k.ValueVoid()
    assert not (v < 0) and not (v > 0) and v
    assert type(v.encoded()) is k.ValueVoid and repr(v) == "void" and v.type_code() == "void"
    assert v.type() == Type.VOID and v.description() == "void" and hash(v) == v.hash()
    assert type(v.copy()) is k.ValueVoid and type(k.ValueVoid.cast(v)) is k.ValueVoid
    with pytest.raises(TavikError, match=":110:"):
        k.ValueVoid.cast(k.ValueInt8(1))
    assert k.ValueAny(None).is_nil() and not k.ValueAny(k.ValueVoid()).is_nil()
