// The registry-made types seen from Python (concepts, clubs, enumerations,
// structures, their cases and fields) and the values over them (enumeration,
// key, structure), with one registry made in C++: namespace Geo, concepts A,
// B (parent A) and C (parent B), club K listing A, enumerations Color (red,
// green) and Z (z, y), structure Point {x: int32, y: double = 1.5, name: string}.

#include "python_test_support.h"

#include "P_TavikTypes.h"

#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueScalar.h"

#include <string>
#include <vector>

namespace test_python_user_types {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class UserTypes : public Fixture {
protected:
  // Replaces the set-up inherited from Fixture for this suite, so it has to run that one itself.
  static void SetUpTestSuite();
};

namespace {

// Every type of the test registry is made in this namespace, which is why the snippets expect
// names such as Geo::Color.
const Tavik::NameSpace Geo(Tavik::UUId::parse("4e1f3c2a-7b6d-4c5e-9f80-a1b2c3d4e5f6"), "Geo");

// Holds the one registry of the suite. It starts null, and SetUpTestSuite takes null to mean that
// nothing has been built yet. Returning a reference lets the set-up assign it, and the static
// storage lets the captureless register_L_A callback reach it.
std::shared_ptr<Tavik::Definitions> &registry() {
  static std::shared_ptr<Tavik::Definitions> definitions;
  return definitions;
}

// Gives the snippets a global of this name in __main__. On success the module owns the reference
// passed in; a null object is reported as a failure before it gets that far.
void publish(const char *name, PyObject *object) {
  ASSERT_NE(object, nullptr) << name;
  PyObject *main = PyImport_AddModule("__main__");
  ASSERT_EQ(PyModule_AddObject(main, name, object), 0) << name;
}

// Cases get their index from their place in the list, so {"red", "green"} makes red 0 and green 1.
// The registry must already be set, since the enumeration is created in it.
std::shared_ptr<Tavik::TypeEnumeration> enumeration(const std::string &name,
                                                    const std::vector<std::string> &cases) {
  auto descriptor = Tavik::TypeEnumerationDescriptor::make(name, "");
  for (const auto &c : cases) {
    descriptor->addCase(c, "");
  }
  return registry()->createEnumeration(Geo, descriptor);
}

// Keeps club L, and lateMember keeps concept A, for the register_L_A callback: a plain C function
// pointer cannot capture them.
std::shared_ptr<Tavik::TypeClub> &lateClub() {
  static std::shared_ptr<Tavik::TypeClub> club;
  return club;
}

std::shared_ptr<Tavik::TypeConcept> &lateMember() {
  static std::shared_ptr<Tavik::TypeConcept> member;
  return member;
}

} // namespace

void UserTypes::SetUpTestSuite() {
  Fixture::SetUpTestSuite();
  // The names in __main__ and the registry stay for the rest of the process, so a repeated set-up
  // must not create the same types again.
  if (registry()) {
    return;
  }
  // Has to come before the calls to enumeration below, which go through registry() and not through
  // defs.
  registry() = Tavik::Definitions::make();
  auto &defs = *registry();
  // A, B and C form a chain of parents, so that membership and key conversion can be tested over
  // one step and over two.
  auto a = defs.createConcept(Geo, "A", "the root");
  auto b = defs.createConcept(Geo, "B", a, "");
  auto c = defs.createConcept(Geo, "C", b, "");
  auto k = defs.createClub(Geo, "K", "");
  // L is wrapped before it gains its member: the wrapper must see it later.
  auto l = defs.createClub(Geo, "L", "");
  publish("L", P_Tavik_TypeClub_New(l));
  // Only A is entered in K. B is a child of A, yet K.is_member(B) is expected to be false, so the
  // club lists its direct entries alone.
  defs.createMembership(k, a);
  auto point = Tavik::TypeStructureDescriptor::make("Point", "a point");
  point->addField("x", Tavik::TypeInt32::Instance(), "");
  // Adding a field by value supplies both its type and its default: the 1.5 makes it y:double=1.5,
  // while fields added by type report no default.
  point->addField("y", Tavik::ValueDouble::make(1.5), "");
  point->addField("name", Tavik::TypeString::Instance(), "");
  publish("A", P_Tavik_TypeConcept_New(a));
  publish("B", P_Tavik_TypeConcept_New(b));
  publish("C", P_Tavik_TypeConcept_New(c));
  publish("K", P_Tavik_TypeClub_New(k));
  // N never gets a member, so converting any of the test keys to it has to fail.
  publish("N", P_Tavik_TypeClub_New(defs.createClub(Geo, "N", "")));
  publish("Color", P_Tavik_TypeEnumeration_New(enumeration("Color", {"red", "green"})));
  // The cases run against the alphabet on purpose: z has index 0 and y index 1, so ordering by
  // name and ordering by index give opposite answers.
  publish("Z", P_Tavik_TypeEnumeration_New(enumeration("Z", {"z", "y"})));
  auto pointType = defs.createStructure(Geo, point);
  publish("Point", P_Tavik_TypeStructure_New(pointType));
  // The descriptors the registry made Point and Color from, to change afterwards.
  publish("point_descriptor", P_Tavik_TypeStructureDescriptor_New(point));
  // Flags and Empty are the structures for which is_compact() is true, against Point, for which it
  // is false.
  auto flags = Tavik::TypeStructureDescriptor::make("Flags", "");
  flags->addField("a", Tavik::TypeInt32::Instance(), "");
  flags->addField("b", Tavik::TypeBool::Instance(), "");
  publish("Flags", P_Tavik_TypeStructure_New(defs.createStructure(Geo, flags)));
  publish("Empty", P_Tavik_TypeStructure_New(
                       defs.createStructure(Geo, Tavik::TypeStructureDescriptor::make("Empty", ""))));
  // Outer holds a structure inside a structure, and a field named like the cast method of its
  // value type, which it must hide on instances.
  auto outer = Tavik::TypeStructureDescriptor::make("Outer", "");
  outer->addField("inner", pointType, "");
  outer->addField("cast", Tavik::TypeInt32::Instance(), "");
  publish("Outer", P_Tavik_TypeStructure_New(defs.createStructure(Geo, outer)));
  // Filled before register_L_A is published, since that callback reads both.
  lateClub() = l;
  lateMember() = a;
  // PyCFunction_New keeps a pointer to this record and does not copy it, so the record is static:
  // the function object stays in __main__ after this set-up has returned.
  static PyMethodDef registerLA = {"register_L_A",
                                   [](PyObject *, PyObject *) -> PyObject * {
                                     // Runs when a snippet calls register_L_A(), which is after L
                                     // was wrapped. The membership goes to the registry and not to
                                     // the wrapper, so L shows it only if it reads the shared
                                     // club.
                                     registry()->createMembership(lateClub(), lateMember());
                                     Py_RETURN_NONE;
                                   },
                                   METH_NOARGS, nullptr};
  publish("register_L_A", PyCFunction_New(&registerLA, nullptr));
  // This raises helper forwards further keyword arguments to the call and also accepts subclasses
  // of the expected exception. It returns the message, so that a test can look into it further;
  // ends and equal are its own and never reach the call.
  run(R"(
import kqtavik
from kqtavik import *

def raises(kind, f, *args, ends=None, equal=None, **kwargs):
    try:
        f(*args, **kwargs)
    except kind as e:
        text = str(e)
        assert ends is None or text.endswith(ends), text
        assert equal is None or text == equal, text
        return text
    raise AssertionError(f"{f} did not raise {kind.__name__}")
)");
}

TEST_F(UserTypes, NoUserTypeIsInstantiable) {
  // The types are called without arguments. Keys are on the list as well, because they come from
  // ValueKey.create and not from a constructor.
  run(R"(
for t in (TypeConcept, TypeClub, TypeEnumeration, TypeEnumerationCase, TypeStructure, TypeStructureField, ValueKey):
    raises(TypeError, t)
    assert t.__doc__.endswith("Note: Not directly instantiable.\n"), t
)");
}

TEST_F(UserTypes, ConceptsAndClubs) {
  // Membership is reflexive and follows the parents: C is a member of C and, through B, of A, but
  // never the other way round. type_name() and cast() give a new object on each call, so equality
  // holds where identity does not. The order at the end matters: L must be seen empty before
  // register_L_A() runs, because the registration stays.
  run(R"(
assert C.is_member(A) and C.is_member(C) and not A.is_member(C)
assert A.parent() is None and C.parent() == B and isinstance(C.parent(), TypeConcept)
assert K.is_member(A) and not K.is_member(B)
assert [repr(m) for m in K.members()] == ["Geo::A"]
assert repr(C) == "Geo::C" and C.type_code() == "concept" and K.type_code() == "club"
assert A.documentation() == "the root" and K.documentation() == ""
assert C.type_name() == C.type_name() and C.type_name() is not C.type_name()
assert C.type_name().name() == "C"
assert A != K and A == TypeConcept.cast(A) and TypeConcept.cast(A) is not A and K == TypeClub.cast(K)
raises(TavikError, TypeConcept.cast, K, ends=":TypeErrors:110:expected concept, got Geo::K [cast].")
raises(TavikError, TypeClub.cast, A)
raises(RuntimeError, TypeConcept.cast, 3, equal="the type must be a Tavik type, not int")
raises(TypeError, hash, A)
assert A < B or B < A
# a club wrapped before its membership was registered sees it
assert L.members() == [] and not L.is_member(A)
register_L_A()
assert L.is_member(A) and L.members() == [A]
)");
}

TEST_F(UserTypes, ConceptAndClubArgumentsAreConcepts) {
  // Both is_member methods take a concept and nothing else: a club, the any-concept type and None
  // all fail as wrong types, before any question of membership. The last line fixes type_concept
  // as the keyword name.
  run(R"(
for call in (lambda: K.is_member(K), lambda: C.is_member(K), lambda: K.is_member(Type.ANY_CONCEPT),
             lambda: A.is_member(None), lambda: A.is_member(), lambda: A.is_member(A, A)):
    raises(TypeError, call)
assert C.is_member(type_concept=A)
)");
}

TEST_F(UserTypes, Enumerations) {
  // Case objects do not compare by content: two calls of cases() give unequal objects for the same
  // case, so the checks go by name. query answers None for an unknown case, where check raises.
  run(R"(
assert repr(Color) == "Geo::Color" and Color.type_code() == "enum"
assert [c.name() for c in Color.cases()] == ["red", "green"]
assert [repr(c) for c in Color.cases()] == [".red", ".green"]
assert Color.cases()[0] != Color.cases()[0] and Color.cases()[0].name() == Color.cases()[0].name()
assert Color.query("nope") is None and Color.check("red").name() == "red"
raises(TavikError, Color.check, "nope", ends=":TypeErrors:33:the case nope is not defined for enum Geo::Color [].")
assert Color.check(name="green").documentation() == ""
assert TypeEnumeration.cast(Color) == Color
raises(TavikError, TypeEnumeration.cast, Type.INT8)
assert Color != Z
for bad in (lambda: Color.check(None), lambda: Color.query(1), lambda: Color.check()):
    raises(TypeError, bad)
)");
}

TEST_F(UserTypes, Structures) {
  // Field objects, like case objects, are unequal between two calls. Adding to point_descriptor
  // after the registration leaves Point at three fields with the same runtime id, while the
  // descriptor goes to four. The descriptor stays changed for the rest of the run; Point, which
  // the other tests use, does not.
  run(R"(
assert repr(Point) == "Geo::Point" and Point.type_code() == "struct"
assert Point.documentation() == "a point"
assert [repr(f) for f in Point.fields()] == ["x:int32", "y:double=1.5", "name:string"]
assert Point.fields()[1].default_value() == 1.5 and Point.fields()[0].default_value() is None
assert Point.fields()[0].type() == Type.INT32
assert Point.query("nope") is None and Point.check("y").name() == "y"
raises(TavikError, Point.check, "zz", ends=":TypeErrors:41:the field zz is not defined in struct Geo::Point.")
assert Point.fields()[0] != Point.fields()[0]
assert not Point.is_compact() and Flags.is_compact() and Empty.is_compact() and Empty.fields() == []
# a type made from a descriptor keeps the fields it was made with
runtime_id = Point.runtime_id()
point_descriptor.add_field("later", Type.INT8)
assert len(Point.fields()) == 3 and Point.runtime_id() == runtime_id and len(point_descriptor.fields()) == 4
assert Point.fields()[0].type() == point_descriptor.fields()[0].type()
assert TypeStructure.cast(Point) == Point
raises(TavikError, TypeStructure.cast, Color)
)");
}

TEST_F(UserTypes, EnumerationValues) {
  // Without an initial value, or with None, the first case is taken. The constructor accepts
  // .green or the fully qualified form, whereas try_parse wants the bare name and answers None for
  // .green. Order goes by name: "green" < "red" although the indexes are 1 and 0, and z > y
  // although they are 0 and 1. Comparing with text that names no case raises instead of answering
  // False.
  run(R"(
v = ValueEnumeration(Color)
assert v.index() == 0 and v.name() == "red" and repr(v) == ".red" and v.type_code() == "enum"
assert ValueEnumeration(Color, None) == v
g = ValueEnumeration(Color, ".green")
assert g.index() == 1 and ValueEnumeration(Color, "Geo::Color.green") == g
# the prefix names the enumeration as it is shown: qualified
raises(TavikError, ValueEnumeration, Color, "Color.green", ends=":22:expected enumeration named 'Geo::Color', got 'Color' while decoding 'P_Tavik_ValueEnumeration.tp_new.enum('Geo::Color')'.")
assert ValueEnumeration.try_parse("green", Color) == g
assert ValueEnumeration.try_parse(".green", Color) is None
assert ValueEnumeration.try_parse("nope", Color) is None
assert v == ".red" and g < v and ValueEnumeration(Color, g) == g  # by name, not index
assert v.type_enumeration() == Color and v.type() == Color
assert ValueEnumeration.cast(g) == g and g.copy() == g
raises(RuntimeError, ValueEnumeration.cast, 1)
raises(TavikError, ValueEnumeration.cast, ValueInt8(1))
z, y = ValueEnumeration(Z, ".z"), ValueEnumeration(Z, ".y")
assert z.index() == 0 and y.index() == 1 and z > y
raises(TypeError, ValueEnumeration, Color, z, equal="expect type Geo::Color for initial_value, got Geo::Z")
raises(TavikError, lambda: v == ".nope")
raises(TavikError, ValueEnumeration, Color, ".nope")
assert hash(v) == v.__hash__() and not hasattr(v, "hash") and not hasattr(v, "encoded")
for bad in (lambda: ValueEnumeration(), lambda: ValueEnumeration(Z.cases()[0]), lambda: ValueEnumeration("Color"),
            lambda: ValueEnumeration.try_parse("red", Point), lambda: ValueEnumeration.try_parse(None, Color)):
    raises(TypeError, bad)
)");
}

TEST_F(UserTypes, Keys) {
  // A key pairs an instance id with a type key, and equality looks through the type key: the C key
  // viewed as B, A or club K still equals the original, and type_concept() still answers C. keys()
  // lists the views from the root down to the key's own concept. Conversion to K works although K
  // lists only A, because C descends from A. Text compares as unequal, while a bare instance id
  // raises. Without an id, or with None, each create makes a new instance.
  run(R"(
k1, k2 = ValueKey.create(B), ValueKey.create(B)
assert k1 != k2
i = ValueUUId.create()
assert ValueKey.create(B, i) == ValueKey.create(B, str(i)) and hash(ValueKey.create(B, i)) == hash(ValueKey.create(B, i))
assert ValueKey.create(B, None).instance_id() != ValueKey.create(B, None).instance_id()
k = ValueKey.create(C)
p = k.to_parent_key()
assert p.type_key().element_type() == B and p.type_concept() == C and p == k
assert [repr(x.type_key().element_type()) for x in ValueKey.keys(k)] == ["Geo::A", "Geo::B", "Geo::C"]
assert ValueKey.keys(k)[0] == k
ck = k.to_club_key(K)
assert ck == k and ck.type_key().element_type() == K and ck.type_concept() == C
assert k.to_key(TypeKey(K)) == ck and k.to_key(TypeKey(A)).type_key() == TypeKey(A)
assert k.to_any_concept_key().type_key() == TypeKey(Type.ANY_CONCEPT)
assert k.to_concept_key().type_key() == TypeKey(C)
assert k.is_member(A) and not ValueKey.create(A).is_member(C)
assert repr(k) == str(k.instance_id()) and k.type_code() == "key" and k.type() == TypeKey(C)
assert k.detail_representation().startswith(repr(k) + ":")
assert (k == str(k)) is False and k != str(k)
raises(TypeError, lambda: k < 5)
raises(TypeError, lambda: k < None)
raises(TavikError, lambda: k == k.instance_id())
a = ValueKey.create(A)
assert not a.has_parent_key() and ValueKey.keys(a) == [a] and a.type_concept() == A
raises(TavikError, a.to_parent_key, ends=":TypeErrors:10:the concept Geo::A has no parent.")
raises(TavikError, a.to_member_key, C)
raises(TavikError, k.to_club_key, N)
assert ValueKey.cast(k) == k and k.copy() == k and hash(k) == k.hash()
assert ":UUIdErrors:1:" in raises(TavikError, ValueKey.create, A, "not-a-uuid")
raises(TavikError, ValueKey.create, A, 5)
for bad in (lambda: k.to_club_key(A), lambda: k.to_club_key("K"), lambda: k.is_member(K), lambda: k.to_key(A),
            lambda: ValueKey.create(K), lambda: ValueKey.keys(5), lambda: k.to_member_key(None)):
    raises(TypeError, bad)
)");
}

TEST_F(UserTypes, StructureValues) {
  // An unknown field fails differently by route: IndexError from set, TavikError from at,
  // AttributeError from plain attribute access. A refused write keeps the old value: x stays 3
  // after the text "a" and after 2**40, which exceeds int32. For comparison a dict is completed
  // with the defaults, so {"x": 1} equals a Point whose y is 1.5. Building from another structure
  // copies it, so q.x = 7 leaves c.x at 1. The encoded argument of at is keyword-only.
  run(R"(
p = ValueStructure(Point)
assert dir(p) == sorted(["type", "representation", "description", "hash", "type_structure", "cast", "copy",
                         "set", "at", "x", "y", "name"])
assert p.x == 0 and p.y == 1.5 and p.name == "" and p.type_code() == "struct" and p.type_structure() == Point
p.x = 3
assert isinstance(p.at("x", encoded=False), ValueInt32) and p.x == 3
raises(TavikError, setattr, p, "x", "a")
assert p.x == 3
raises(TavikError, p.set, "x", 2**40)
assert p.x == 3
raises(IndexError, p.set, "zz", 1, equal="field 'zz' is not defined in structure 'Geo::Point'.")
raises(TavikError, p.at, "zz", ends=":TypeErrors:41:the field zz is not defined in struct Geo::Point.")
raises(AttributeError, getattr, p, "zz")
raises(AttributeError, setattr, p, "zz", 1)
raises(AttributeError, setattr, p, "copy", 1)
assert p.set("name", "n") is None and p.at("name") == "n" and p.name == "n"
assert ValueStructure(Point, {"x": 1}) == {"x": 1}
q = ValueStructure(Point, {"x": 1})
assert q.y == 1.5 and q != {"x": 2}
raises(TavikError, lambda: q == 5)
raises(TavikError, ValueStructure, Point, {"zz": 1})
raises(TavikError, ValueStructure, Point, [1])
c = ValueStructure(Point, q)
q.x = 7
assert c.x == 1 and ValueStructure.cast(q).x == 7 and q.copy() == q
raises(TypeError, ValueStructure.__getattribute__, p, 5, equal="attrib must be str, not int")
raises(TypeError, ValueStructure.__setattr__, p, 5, 1, equal="attrib must be str, not int")
for bad in (lambda: ValueStructure(), lambda: ValueStructure(Color), lambda: len(p), lambda: p["x"],
            lambda: iter(p), lambda: p.set(None, 1), lambda: p.at("x", False)):
    raises(TypeError, bad)
)");
}

TEST_F(UserTypes, StructureFieldsAreSharedAndHideMethods) {
  // Unlike construction from a structure, reading or assigning a structure field shares the value.
  // A write through inner is seen in o, and p.x = 9 reaches o.inner after the assignment. dir
  // lists cast twice, once for the method and once for the field, and ValueStructure.cast still
  // works because the field hides it on the instance alone.
  run(R"(
o = ValueStructure(Outer)
inner = o.inner
inner.x = 5
assert o.inner.x == 5
p = ValueStructure(Point, {"x": 1})
o.inner = p
p.x = 9
assert o.inner.x == 9
# a field named like a method hides it on the instance, not on the type
o.cast = 3
assert o.cast == 3 and ValueStructure.cast(o) == o and dir(o).count("cast") == 2
assert "type_code" not in dir(o) and o.type_code() == "struct"
raises(TypeError, ValueStructure, Point, o, equal="expect type Geo::Point for initial_value, got Geo::Outer")
)");
}

// Mended: deleting a field reached the write slot without a value.
TEST_F(UserTypes, DeletingAFieldIsRefusedAndKeepsIt) {
  // Python sends a deletion through the same slot as an assignment. The refusal must come before
  // any change, so x keeps its 4, and a name that is no field gets the same kind of error.
  run(R"(
p = ValueStructure(Point, {"x": 4})
text = raises(AttributeError, delattr, p, "x")
assert "'x'" in text and "Geo::Point" in text, text
assert p.x == 4
raises(AttributeError, delattr, p, "zz")
)");
}

// Mended: a name without a UTF-8 form is refused by the interpreter's encoder
// in both attribute slots, and never looked up as a field.
TEST_F(UserTypes, AttributeNamesWithoutUtf8AreRefused) {
  // The raw C++ literal leaves the escape to Python, which turns it into a lone surrogate that
  // UTF-8 cannot encode. The name begins with x, a real field, so a lookup that dropped the bad
  // character would hit that field; x still being 0 shows that the write did not.
  run(R"(
p = ValueStructure(Point)
raises(UnicodeEncodeError, getattr, p, "x\udcff")
raises(UnicodeEncodeError, setattr, p, "x\udcff", 1)
raises(UnicodeEncodeError, delattr, p, "x\udcff")
assert p.x == 0
)");
}

} // namespace test_python_user_types
