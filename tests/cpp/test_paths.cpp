// Paths: the model and its texts, navigation over a document holding every
// container kind, and the binary form.
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include "defs_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_paths {

using namespace Tavik;
using DefsTest::expectError;
using DefsTest::thrown;

namespace {

// Returns the base type, so the result fits wherever a Value is expected and can share a table
// column with strings.
std::shared_ptr<Value> i32(int32_t n) { return ValueInt32::make(n); }
std::shared_ptr<Value> str(const std::string &s) { return ValueString::make(s); }
using PathPtr = std::shared_ptr<Path>;
PathPtr root() { return Path::make(); }

// Three xarray ids: Full gets a position and a value, Hollow a position without a value, and
// Absent is not inserted at all. The three fail or succeed differently below.
const UUId Full = UUId::parse("0a0b0c0d-0e0f-4011-8213-141516171819");
const UUId Hollow = UUId::parse("1a1b1c1d-1e1f-4021-8223-242526272829");
const UUId Absent = UUId::parse("2a2b2c2d-2e2f-4031-8233-343536373839");

// A document holding every container kind:
// struct Doc { v: vec<int32,3>, mt: mat<int32,2,2>, t: tuple<int32,string>,
//   o: optional<int32> = 5, e: optional<int32> = nil, vs: vector<int32> = [10, 20],
//   s: set<Inner> = {{x:1}, {x:2}}, m: map<string,int32> = {'k': 1},
//   mk: map<Inner,int32> = {{x:1}: 7}, xa: xarray<int32> with Full = 9 and Hollow empty,
//   a: any = 3, an: any = nil, va: variant<int32,string> = 4, en: enum Color = green,
//   inner: Inner = {x: 6} } with struct Inner { x: int32 }
struct Doc {
  // Members are initialised in the order they are declared, so the element types must stay above
  // the containers built from them, docType below them all, and doc last.
  std::shared_ptr<TypeStructure> innerType = TypeTest::structure("Inner", {{"x", TypeInt32::Instance()}});
  std::shared_ptr<TypeEnumeration> colorType = TypeTest::enumeration("Color", {"red", "green"});
  std::shared_ptr<TypeVec> vecType = TypeVec::make(TypeInt32::Instance(), 3);
  std::shared_ptr<TypeMat> matType = TypeMat::make(TypeInt32::Instance(), 2, 2);
  std::shared_ptr<TypeTuple> tupleType = TypeTuple::make({TypeInt32::Instance(), TypeString::Instance()});
  std::shared_ptr<TypeOptional> optionalType = TypeOptional::make(TypeInt32::Instance());
  std::shared_ptr<TypeVector> vectorType = TypeVector::make(TypeInt32::Instance());
  std::shared_ptr<TypeSet> setType = TypeSet::make(innerType);
  std::shared_ptr<TypeMap> mapType = TypeMap::make(TypeString::Instance(), TypeInt32::Instance());
  std::shared_ptr<TypeMap> innerMapType = TypeMap::make(innerType, TypeInt32::Instance());
  std::shared_ptr<TypeXArray> xarrayType = TypeXArray::make(TypeInt32::Instance());
  std::shared_ptr<TypeVariant> variantType =
      TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
  std::shared_ptr<TypeStructure> docType = TypeTest::structure("Doc", {{"v", vecType},
                                                                       {"mt", matType},
                                                                       {"t", tupleType},
                                                                       {"o", optionalType},
                                                                       {"e", optionalType},
                                                                       {"vs", vectorType},
                                                                       {"s", setType},
                                                                       {"m", mapType},
                                                                       {"mk", innerMapType},
                                                                       {"xa", xarrayType},
                                                                       {"a", TypeAny::Instance()},
                                                                       {"an", TypeAny::Instance()},
                                                                       {"va", variantType},
                                                                       {"en", colorType},
                                                                       {"inner", innerType}});
  // The constructor fills this in but leaves the fields e and an alone, so those keep the nil they
  // are made with. The tests for unwrapping an empty value depend on that.
  std::shared_ptr<ValueStructure> doc = ValueStructure::make(docType);

  // Each call makes a new structure. Set and map lookups with it still succeed because they
  // compare contents, not objects.
  std::shared_ptr<ValueStructure> inner(int32_t x) const {
    auto value = ValueStructure::make(innerType);
    value->set("x", i32(x));
    return value;
  }

  Doc() {
    auto v = ValueVec::make(vecType);
    // Stores 1, 2, 3, so the value at an index is the index plus one.
    for (uint64_t i = 0; i < 3; ++i) {
      v->set(i, i32(int32_t(i + 1)));
    }
    doc->set("v", v);
    auto mt = ValueMat::make(matType);
    // The matrix is addressed by one flat index from 0 to 3 rather than by row and column; it
    // holds 0, 10, 20, 30, so index 3 reads 30.
    for (uint64_t i = 0; i < 4; ++i) {
      mt->set(i, i32(int32_t(10 * i)));
    }
    doc->set("mt", mt);
    doc->set("t", ValueTuple::make(tupleType, {i32(1), str("one")}));
    doc->set("o", ValueOptional::make(optionalType, i32(5)));
    auto vs = ValueVector::make(vectorType, false, nullptr);
    vs->append(i32(10));
    vs->append(i32(20));
    doc->set("vs", vs);
    auto s = ValueSet::make(setType);
    // Element 0 is then the structure with x 1 and element 1 the one with x 2; the element paths
    // below count on this order.
    s->add(inner(1));
    s->add(inner(2));
    doc->set("s", s);
    auto m = ValueMap::make(mapType);
    m->set(str("k"), i32(1));
    doc->set("m", m);
    auto mk = ValueMap::make(innerMapType);
    mk->set(inner(1), i32(7));
    doc->set("mk", mk);
    auto xa = ValueXArray::make(xarrayType);
    xa->insertPosition(UUId(), Full);
    xa->set(Full, i32(9));
    // Inserted without a following set, so the position exists but holds nothing.
    xa->insertPosition(UUId(), Hollow);
    doc->set("xa", xa);
    doc->set("a", ValueAny::make(i32(3)));
    doc->set("va", ValueVariant::make(variantType, i32(4)));
    doc->set("en", ValueEnumeration::make(colorType, "green"));
    doc->set("inner", inner(6));
  }

  PathPtr f(const std::string &name) const { return Path::makeField(name); }
};

// An expected failure: domain and code.
struct Failure {
  std::string domain;
  int64_t code;
};

} // namespace

// The text is meant for people and does not identify a path: Index 3 and a uint64 key 3 would both
// print as [3]. A position is told from a UUID key by its braces.
TEST(Path, Texts) {
  // Given in upper case to show that the text comes back in lower case.
  auto uuid = UUId::parse("00112233-4455-6677-8899-AABBCCDDEEFF");
  const std::vector<std::pair<PathPtr, std::string>> cases = {
      {root(), "."},
      {Path::make()->field("a")->key("k")->index(2)->unwrap(), ".a['k'][2]!"},
      {Path::make()->field("m")->entry(ValueString::make("k"))->index(0), ".m['k'].entry[0]"},
      {Path::makeUnwrap(), "!"},
      {Path::makeIndex(7), "[7]"},
      {Path::makeElement(7), ".element[7]"},
      {Path::makeKey(ValueUInt64::make(3)), "[3]"},
      {Path::makePosition(uuid), "[{00112233-4455-6677-8899-aabbccddeeff}]"},
      {Path::makeKey(ValueUUId::make(uuid)), "[00112233-4455-6677-8899-aabbccddeeff]"},
  };
  for (const auto &[path, text] : cases) {
    EXPECT_EQ(path->representation(), text);
  }
  // The text of zero components is empty, while the full text of the root is a dot. Errors raised
  // at the first component therefore show an empty subpath.
  EXPECT_EQ(root()->_path(0), "");
  EXPECT_EQ(Path::makeIndex(7)->components()[0]->description(), "{type: Index, value: 7:uint64}");
}

TEST(Path, Structure) {
  auto abc = Path::make()->field("a")->field("b")->field("c");
  EXPECT_EQ(abc->parent()->representation(), ".a.b");
  // The list starts with the path itself and ends with the root, so three components give four
  // ancestors, and the root alone gives one.
  auto ancestors = abc->ancestors();
  ASSERT_EQ(ancestors.size(), 4u);
  EXPECT_EQ(ancestors[0]->representation(), ".a.b.c");
  EXPECT_TRUE(ancestors[3]->isRoot());
  EXPECT_EQ(root()->ancestors().size(), 1u);
  EXPECT_EQ(abc->lastComponent()->representation(), ".c");
  EXPECT_TRUE(root()->lastComponent()->isRoot());
  EXPECT_EQ(abc->lastComponentValue()->representation(), "'c'");
  // fromComponent drops that many leading components and toComponent keeps that many. With three
  // components, toComponent accepts 0 to 3, but fromComponent already refuses 3, as the failures
  // below show.
  EXPECT_EQ(abc->fromComponent(1)->representation(), ".b.c");
  EXPECT_EQ(abc->toComponent(3)->representation(), ".a.b.c");
  EXPECT_TRUE(abc->toComponent(0)->isRoot());

  expectError([] { root()->parent(); }, "PathErrors", 0, "unexpected root Path [parent].", "Tavik.Path");
  expectError([] { root()->lastComponentValue(); }, "PathErrors", 0,
              "unexpected root Path [lastComponentValue].");
  expectError([&] { abc->fromComponent(3); }, "PathErrors", 20, "invalid index 3 [fromComponent].");
  expectError([&] { abc->toComponent(4); }, "PathErrors", 20, "invalid index 4 [toComponent].");

  auto twice = Path::make()->field("a")->index(1);
  // Appending a path to itself must take the two components present at the start and then stop,
  // giving four and not an endless walk over a growing list.
  twice->path(twice);
  EXPECT_EQ(twice->representation(), ".a[1].a[1]");
  // Compares pointers: appending shares the component objects instead of copying them.
  EXPECT_EQ(twice->components()[0], twice->components()[2]);

  // The component keeps its own copy of a mutable key.
  auto tupleType = TypeTuple::make({TypeInt32::Instance()});
  auto key = ValueTuple::make(tupleType, {i32(1)});
  auto keyed = Path::makeKey(key);
  // Changes the caller's tuple after the path was made; the path must still print the old key 1.
  key->set(0, i32(2));
  EXPECT_EQ(keyed->representation(), "[(1)]");
}

TEST(Path, Comparisons) {
  auto a = Path::makeField("a");
  auto ab = Path::make()->field("a")->field("b");
  auto ac = Path::make()->field("a")->field("c");
  // hasPrefix compares the components both paths have, so it holds in either direction and the
  // root matches everything here. It fails when a shared place differs, as b and c do below.
  EXPECT_TRUE(root()->hasPrefix(ab));
  EXPECT_TRUE(ab->hasPrefix(root()));
  EXPECT_TRUE(a->hasPrefix(ab));
  EXPECT_TRUE(ab->hasPrefix(a));
  EXPECT_FALSE(ab->hasPrefix(ac));
  EXPECT_FALSE(a->equals(ab));
  EXPECT_TRUE(Path::make()->field("a")->key("k")->equals(Path::make()->field("a")->key("k")));
  // The same number under a different component kind is a different path.
  EXPECT_FALSE(Path::makeIndex(1)->equals(Path::makeElement(1)));
  EXPECT_TRUE(root()->equals(root()));

  // An entry is a pair of key and value, so Index 0 after it leads into the key and Index 1 to the
  // value. Just the first counts as an entry key path, and the entry without an index is not one.
  auto entry = Path::make()->field("m")->entry(str("k"));
  EXPECT_FALSE(entry->isRegular());
  EXPECT_FALSE(entry->isEntryKeyPath());
  // Works on a copy so that entry itself stays the same for the next check.
  EXPECT_TRUE(entry->copy()->index(0)->isEntryKeyPath());
  EXPECT_FALSE(entry->copy()->index(1)->isEntryKeyPath());
  EXPECT_TRUE(Path::makeElement(0)->isElementPath());
  EXPECT_FALSE(ab->isElementPath());
  EXPECT_TRUE(root()->isRegular());
}

// at and isApplicable over one table: a path, the text of what at reaches or
// its failure, and whether the path is applicable.
TEST(PathNavigation, AtAndIsApplicable) {
  Doc d;
  // Each row fills either text or failure. The loop dereferences failure when text is empty, so a
  // row with neither would be undefined behaviour.
  struct Case {
    PathPtr path;
    std::optional<std::string> text;
    std::optional<Failure> failure;
    bool applicable;
  };
  // The last column is not simply whether at succeeds. Set elements can be read but are not
  // applicable, and the Hollow position is applicable although reading it fails with code 32,
  // since there is a place to put a value. Going one step further from Hollow is not applicable.
  const std::vector<Case> cases = {
      {d.f("v")->index(2), "3", {}, true},
      {d.f("v")->index(3), {}, Failure{"ContainerErrors", -2}, false},
      {d.f("v")->key("x"), {}, Failure{"PathErrors", 2}, false},
      {d.f("mt")->index(3), "30", {}, true},
      {d.f("t")->index(1), "'one'", {}, true},
      {d.f("o")->unwrap(), "5", {}, true},
      {d.f("e")->unwrap(), {}, Failure{"ContainerErrors", 10}, false},
      {d.f("o")->index(0), {}, Failure{"PathErrors", 2}, false},
      {d.f("vs")->index(1), "20", {}, true},
      {d.f("s")->element(1)->field("x"), "2", {}, false},
      {d.f("s")->index(0)->field("x"), "1", {}, false},
      {d.f("s")->element(2), {}, Failure{"ContainerErrors", -2}, false},
      {d.f("m")->key("k"), "1", {}, true},
      {d.f("m")->key("z"), {}, Failure{"ContainerErrors", -1}, false},
      {d.f("m")->key(ValueUInt64::make(1)), {}, Failure{"TypeErrors", 110}, false},
      {d.f("m")->entry(str("k")), "('k', 1)", {}, true},
      {d.f("m")->entry(str("k"))->index(1), "1", {}, true},
      {d.f("m")->index(0), {}, Failure{"PathErrors", 2}, false},
      {d.f("mk")->entry(d.inner(1))->index(0)->field("x"), "1", {}, true},
      {d.f("xa")->position(Full), "9", {}, true},
      {d.f("xa")->position(Hollow), {}, Failure{"ContainerErrors", 32}, true},
      {d.f("xa")->position(Hollow)->index(0), {}, Failure{"ContainerErrors", 32}, false},
      {d.f("xa")->position(Absent), {}, Failure{"ContainerErrors", 30}, false},
      {d.f("a")->unwrap(), "3", {}, true},
      {d.f("an")->unwrap(), {}, Failure{"ContainerErrors", 10}, false},
      {d.f("va")->unwrap(), "4", {}, true},
      {d.f("en")->index(0), {}, Failure{"PathErrors", 1}, false},
      {d.f("inner")->field("x"), "6", {}, true},
      {d.f("inner")->field("y"), {}, Failure{"TypeErrors", 41}, false},
      {d.f("inner")->field("x")->index(0), {}, Failure{"PathErrors", 1}, false},
  };
  for (const auto &c : cases) {
    // Names the path in each failure message, as the rows share these lines.
    SCOPED_TRACE(c.path->representation());
    if (c.text) {
      EXPECT_EQ(c.path->at(d.doc)->representation(), *c.text);
    } else {
      const Error error = thrown([&] { c.path->at(d.doc); });
      EXPECT_EQ(error.domain, c.failure->domain);
      EXPECT_EQ(error.code, c.failure->code) << error.message;
    }
    EXPECT_EQ(c.path->isApplicable(d.doc), c.applicable);
  }
  // Pointer equality: the root path answers the very document it was given, not a copy.
  EXPECT_EQ(root()->at(d.doc), d.doc);
  EXPECT_TRUE(root()->isApplicable(d.doc));

  // Messages name the operation and the subpath before the failing component.
  expectError([&] { d.f("o")->index(0)->at(d.doc); }, "PathErrors", 2,
              "expected Unwrap, got Index at subpath .o [at].", "Tavik.Path");
  expectError([&] { d.f("en")->index(0)->at(d.doc); }, "PathErrors", 1, "unsupported type Geo::Color [at].");

  // What at reaches: the stored object, except a set element (a copy) and
  // an entry (a new tuple holding a key copy and the stored value).
  auto element = ValueStructure::cast(d.f("s")->element(0)->at(d.doc));
  // Changes the copy that at returned; reading the element again must still give 1.
  element->set("x", i32(99));
  EXPECT_EQ(d.f("s")->element(0)->field("x")->at(d.doc)->representation(), "1");
  EXPECT_EQ(d.f("vs")->at(d.doc), d.doc->at("vs"));
  // Also pointer equality: the new entry tuple holds the same value object as the map.
  EXPECT_EQ(d.f("mk")->entry(d.inner(1))->index(1)->at(d.doc),
            ValueMap::cast(d.doc->at("mk"))->at(d.inner(1)));
}

TEST(PathNavigation, Set) {
  struct Case {
    // A function rather than a finished path, since every row runs on a new Doc and its path is
    // built from that one.
    std::function<PathPtr(const Doc &)> path;
    std::shared_ptr<Value> newValue;
    // When both this and failure are empty, the row asks just that set does not throw.
    std::optional<std::string> after; // the text at the path afterwards
    std::optional<Failure> failure;
  };
  // Supplies the structure value used in the table, which is built before the documents of the
  // rows exist.
  const Doc proto;
  // Setting can create what reading would miss: a new map key, the value of a nil optional or any,
  // and the value of a Hollow position. A variant may change to another of its types, here from
  // int32 to string. A value of the wrong type is refused with TypeErrors 110.
  const std::vector<Case> cases = {
      {[](const Doc &d) { return d.f("v")->index(0); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("v")->index(5); }, i32(7), {}, Failure{"ContainerErrors", -2}},
      {[](const Doc &d) { return d.f("mt")->index(1); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("t")->index(1); }, str("two"), "'two'", {}},
      {[](const Doc &d) { return d.f("e")->unwrap(); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("e")->field("any"); }, i32(7), {}, {}},
      {[](const Doc &d) { return d.f("vs")->index(0); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("m")->key("new"); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("m")->key("k"); }, str("x"), {}, Failure{"TypeErrors", 110}},
      {[](const Doc &d) { return d.f("xa")->position(Hollow); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("xa")->index(0); }, i32(7), {}, Failure{"PathErrors", 2}},
      {[](const Doc &d) { return d.f("an")->unwrap(); }, str("x"), "'x'", {}},
      {[](const Doc &d) { return d.f("va")->unwrap(); }, str("x"), "'x'", {}},
      {[](const Doc &d) { return d.f("inner")->field("x"); }, i32(7), "7", {}},
      {[](const Doc &d) { return d.f("s")->index(0); }, proto.inner(3), {}, Failure{"PathErrors", 1}},
      // A set element reached with Index is a copy: refused, not lost.
      {[](const Doc &d) { return d.f("s")->index(0)->field("x"); }, i32(7), {}, Failure{"PathErrors", 1}},
      {[](const Doc &d) { return d.f("en")->index(0); }, i32(7), {}, Failure{"PathErrors", 1}},
      {[](const Doc &) { return root(); }, i32(7), {}, Failure{"PathErrors", 0}},
      {[](const Doc &d) { return d.f("m")->entry(str("k"))->index(1); },
       i32(7),
       {},
       Failure{"PathErrors", 20}},
  };
  for (const auto &c : cases) {
    // A new document for each row keeps one change from affecting the next row.
    Doc d;
    PathPtr path = c.path(d);
    SCOPED_TRACE(path->representation());
    // A copy of the contents is needed because set changes the document in place; another pointer
    // to it would always compare equal.
    auto before = Value::copy(d.doc);
    if (c.failure) {
      const Error error = thrown([&] { path->set(d.doc, c.newValue); });
      EXPECT_EQ(error.domain, c.failure->domain);
      EXPECT_EQ(error.code, c.failure->code) << error.message;
      EXPECT_TRUE(d.doc->equal(before)) << "a refused set changed the document";
    } else {
      path->set(d.doc, c.newValue);
      if (c.after) {
        // Reads back through the same path, so set and at must agree on where it leads.
        EXPECT_EQ(path->at(d.doc)->representation(), *c.after);
      }
    }
  }
  Doc d;
  // The message names the set that blocks the path, not the structure inside it that was to be
  // changed.
  expectError([&] { d.f("s")->index(0)->field("x")->set(d.doc, i32(7)); }, "PathErrors", 1,
              "unsupported type set<Geo::Inner> [set].");
  expectError([&] { root()->set(d.doc, i32(1)); }, "PathErrors", 0, "unexpected root Path [set].");
  // An irregular path is refused by set even where it points at a real place; changing a key is
  // left to patch.
  expectError([&] { Path::make()->field("m")->entry(str("k"))->index(0)->set(d.doc, str("k")); },
              "PathErrors", 20, "the path .m['k'].entry[0] is not regular [set].");
}

TEST(PathNavigation, Patch) {
  {
    Doc d;
    // A set element cannot be changed where it lies, so patch changes a copy and puts it in place
    // of the old element: x 1 becomes 5, and the size stays 2.
    d.f("s")->element(0)->field("x")->patch(d.doc, i32(5));
    auto s = ValueSet::cast(d.doc->at("s"));
    EXPECT_TRUE(s->contains(d.inner(5)));
    EXPECT_FALSE(s->contains(d.inner(1)));
    EXPECT_EQ(s->size(), 2u);
    // Patched onto an equal element: one element fewer.
    d.f("s")->element(0)->patch(d.doc, d.inner(5));
    // The set held x 2 and x 5, with x 2 as element 0. Turning that one into x 5 merges the two.
    // The pointer s was taken before this patch and sees the result, so the stored set object
    // itself was changed.
    EXPECT_EQ(s->size(), 1u);
  }
  {
    Doc d;
    // Renames the key from k to n and carries the value 1 over to the new key.
    d.f("m")->entry(str("k"))->index(0)->patch(d.doc, str("n"));
    auto m = ValueMap::cast(d.doc->at("m"));
    EXPECT_FALSE(m->contains(str("k")));
    EXPECT_EQ(m->at(str("n"))->representation(), "1");
    // A key inside a structure key.
    d.f("mk")->entry(d.inner(1))->index(0)->field("x")->patch(d.doc, i32(4));
    auto mk = ValueMap::cast(d.doc->at("mk"));
    // The path goes on past the key, so patch changes a field inside it: the key with x 1 becomes
    // x 4 and keeps its value 7.
    EXPECT_EQ(mk->at(d.inner(4))->representation(), "7");
    EXPECT_EQ(mk->size(), 1u);
    // Onto an existing key: one entry, holding the moved value.
    m->set(str("o"), i32(2));
    // The map holds n with 1 and o with 2. Renaming n to o drops the old 2 and keeps the moved 1.
    d.f("m")->entry(str("n"))->index(0)->patch(d.doc, str("o"));
    EXPECT_EQ(m->size(), 1u);
    EXPECT_EQ(m->at(str("o"))->representation(), "1");
  }
  Doc d;
  // Compared once after all the refusals below, so each of them must leave the document as it was.
  auto before = Value::copy(d.doc);
  // The counterpart of set: patch refuses regular paths with code 21, where set refuses irregular
  // ones with code 20.
  expectError([&] { d.f("m")->key("k")->patch(d.doc, i32(1)); }, "PathErrors", 21,
              "the path .m['k'] is regular [patch].");
  expectError([&] { Path::makeField("a")->patch(d.doc, i32(1)); }, "PathErrors", 21,
              "the path .a is regular [patch].");
  // The entry has no Index after it. The key path would start at component 3 of a path that has
  // two, so the error comes from fromComponent.
  expectError([&] { d.f("m")->entry(str("k"))->patch(d.doc, str("n")); }, "PathErrors", 20,
              "invalid index 3 [fromComponent].");
  expectError([&] { d.f("m")->entry(str("k"))->index(0)->patch(d.doc, i32(1)); }, "TypeErrors", 110);
  expectError([&] { d.f("s")->element(0)->patch(d.doc, i32(1)); }, "TypeErrors", 110);
  expectError([&] { d.f("m")->entry(str("z"))->index(0)->patch(d.doc, str("n")); }, "ContainerErrors", -1);
  // The Element step meets a vec and not a set, which is reported as a wrong type.
  expectError([&] { d.f("v")->element(0)->patch(d.doc, i32(1)); }, "TypeErrors", 110);
  EXPECT_TRUE(d.doc->equal(before));

  // The set a patch rebuilds must be stored, not a copy reached through an
  // element of an outer set.
  auto intSet = TypeSet::make(TypeInt32::Instance());
  // Puts a set inside a set, so that the set to be rebuilt is itself an element of another one.
  auto inner = ValueSet::make(intSet);
  inner->add(i32(1));
  std::shared_ptr<Value> nested = ValueSet::make(TypeSet::make(intSet));
  ValueSet::cast(nested)->add(inner);
  auto nestedBefore = Value::copy(nested);
  // Index reaches the inner set as a copy, and a patch applied there would be lost, so it is
  // refused and the outer set stays unchanged.
  expectError([&] { Path::make()->index(0)->element(0)->patch(nested, i32(2)); }, "PathErrors", 1,
              "unsupported type set<set<int32>> [patch].");
  EXPECT_TRUE(nested->equal(nestedBefore));
  // With Element on both levels the change is carried outward: the inner set is rebuilt with 2 and
  // then replaces the old element of the outer set.
  Path::make()->element(0)->element(0)->patch(nested, i32(2));
  EXPECT_EQ(nested->representation(), "{{2}}");
}

TEST(PathNavigation, TypeAndCheckType) {
  Doc d;
  struct Case {
    PathPtr path;
    // The empty string stands for a null result, which differs from an empty optional, where a
    // failure is expected.
    std::optional<std::string> type; // "" for a null checkType
    std::optional<Failure> failure;
  };
  // type() over the document and checkType over its type give the same answers
  // except where the table says otherwise below.
  const std::vector<Case> typeCases = {
      {d.f("v")->index(0), "int32", {}},
      {d.f("mt")->index(0), "int32", {}},
      {d.f("t")->index(1), "string", {}},
      {d.f("t")->index(2), {}, Failure{"PathErrors", 10}},
      {d.f("o")->unwrap(), "int32", {}},
      {d.f("vs")->index(9), "int32", {}},
      {d.f("s")->element(0), "Geo::Inner", {}},
      {d.f("m")->key("k"), "int32", {}},
      {d.f("m")->entry(str("k")), "int32", {}},
      {d.f("xa")->position(Full), "int32", {}},
      {d.f("a")->unwrap(), "any", {}},
      {d.f("a")->field("x"), {}, Failure{"PathErrors", 2}},
      {d.f("va")->unwrap(), "int32|string", {}},
      {d.f("inner")->field("x"), "int32", {}},
      {d.f("en")->index(0), {}, Failure{"PathErrors", 1}},
  };
  for (const auto &c : typeCases) {
    SCOPED_TRACE(c.path->representation());
    // As in the tables above, a row without a type must have a failure, because the other branch
    // dereferences it.
    if (c.type) {
      EXPECT_EQ(c.path->type(d.doc)->representation(), *c.type);
    } else {
      const Error error = thrown([&] { c.path->type(d.doc); });
      EXPECT_EQ(error.domain, c.failure->domain);
      EXPECT_EQ(error.code, c.failure->code) << error.message;
    }
  }
  // type refuses the root, while checkType below answers the document's own type for it.
  expectError([&] { root()->type(d.doc); }, "PathErrors", 0, "unexpected root Path [type].");
  expectError([&] { d.f("a")->field("x")->type(d.doc); }, "PathErrors", 2,
              "expected Unwrap, got Field at subpath .a [type].");
  // The component is named by container and index together, and the subpath stops before it.
  expectError([&] { d.f("t")->index(2)->type(d.doc); }, "PathErrors", 10,
              "Tuple2 is out of range at subpath .t [type].");

  // Types alone decide here. A vec of 3 and a 2 by 2 mat have fixed sizes, so index 3 and index 4
  // are out of range, but a vector takes index 99 and an xarray takes an Absent position. Behind
  // any or a variant the type is not known beforehand, so the answer is null and later steps go
  // unchecked.
  const std::vector<Case> checkCases = {
      {root(), "Geo::Doc", {}},
      {d.f("v")->index(2), "int32", {}},
      {d.f("v")->index(3), {}, Failure{"PathErrors", 10}},
      {d.f("mt")->index(4), {}, Failure{"PathErrors", 10}},
      {d.f("t")->index(0), "int32", {}},
      {d.f("o")->unwrap(), "int32", {}},
      {d.f("o")->index(0), {}, Failure{"PathErrors", 2}},
      {d.f("vs")->index(99), "int32", {}},
      {d.f("s")->index(0)->field("x"), "int32", {}},
      {d.f("m")->entry(str("k")), "int32", {}},
      {d.f("m")->unwrap(), {}, Failure{"PathErrors", 2}},
      {d.f("xa")->position(Absent), "int32", {}},
      {d.f("a")->unwrap()->field("whatever"), "", {}},
      {d.f("va")->index(3), "", {}},
      {d.f("inner")->field("nope"), {}, Failure{"TypeErrors", 41}},
      {d.f("en")->index(0), {}, Failure{"PathErrors", 1}},
  };
  for (const auto &c : checkCases) {
    SCOPED_TRACE(c.path->representation());
    if (c.type) {
      auto type = c.path->checkType("check", d.docType);
      // A null type is compared as the empty string, so these rows need no branch of their own.
      EXPECT_EQ(type ? type->representation() : "", *c.type);
    } else {
      const Error error = thrown([&] { c.path->checkType("check", d.docType); });
      EXPECT_EQ(error.domain, c.failure->domain);
      EXPECT_EQ(error.code, c.failure->code) << error.message;
    }
  }
  // The failing component is the first one, so the subpath is empty and two spaces stay in the
  // message. The name passed to checkType appears in the brackets.
  expectError([] { Path::makeIndex(5)->checkType("name", TypeVec::make(TypeFloat::Instance(), 3)); },
              "PathErrors", 10, "Vec5 is out of range at subpath  [name].");
  expectError([&] { d.f("mt")->index(4)->checkType("record", d.docType); }, "PathErrors", 10,
              "Mat4 is out of range at subpath .mt [record].");
}

// A change made in place cannot step through a set, whose elements are only
// copies: checkStoredType refuses such a path as atStored does on a value, and
// setOnTheWay finds that set while the path fits.
TEST(PathNavigation, StoredTypesStopAtSets) {
  Doc d;
  // Here the outer set is the one that has to be reported, though the path goes on into the inner
  // one.
  auto setInSet = TypeSet::make(TypeSet::make(TypeInt32::Instance()));
  struct Case {
    PathPtr path;
    std::shared_ptr<Type> type;
    const char *set; // the set met on the way, "" for none
  };
  // Ending at a set is fine, as the s row shows; taking a step into it is what stops a stored
  // change, even if that step is the last.
  const std::vector<Case> cases = {
      {d.f("s")->index(0)->field("x"), d.docType, "set<Geo::Inner>"},
      {d.f("s")->index(0), d.docType, "set<Geo::Inner>"},
      {d.f("s"), d.docType, ""},
      {d.f("v")->index(0), d.docType, ""},
      {d.f("m")->key("k"), d.docType, ""},
      {d.f("o")->unwrap(), d.docType, ""},
      {d.f("inner")->field("x"), d.docType, ""},
      {Path::make()->index(0)->index(0), setInSet, "set<set<int32>>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path->representation());
    auto set = c.path->setOnTheWay(c.type);
    EXPECT_EQ(set ? set->representation() : "", c.set);
    // Tests the first character, so it is true for a row that names a set.
    if (*c.set != 0) {
      expectError([&] { c.path->checkStoredType("update", c.type); }, "PathErrors", 1,
                  std::string("unsupported type ") + c.set + " [update].");
      // checkType accepts the same path, so the refusal concerns storing a change and not whether
      // the path fits the type.
      auto found = c.path->checkType("update", c.type);
      EXPECT_TRUE(found);
    } else {
      auto stored = c.path->checkStoredType("update", c.type);
      auto found = c.path->checkType("update", c.type);
      // With no set in the way the two checks must agree, and two null results count as agreement.
      EXPECT_EQ(stored ? stored->representation() : "", found ? found->representation() : "");
    }
  }
  // Paths that do not fit before reaching a set meet none.
  EXPECT_FALSE(d.f("nope")->field("s")->index(0)->setOnTheWay(d.docType));
  EXPECT_FALSE(d.f("v")->field("s")->setOnTheWay(d.docType));
  // Nothing is known of the type behind any, so no set can be found there.
  EXPECT_FALSE(d.f("a")->unwrap()->index(0)->setOnTheWay(d.docType));
}

TEST(PathNavigation, IrregularPaths) {
  auto entryKey = Path::make()->field("m")->entry(str("k"))->index(0);
  // Both Index 0 and Index 1 after an entry end up as the plain key path. The result no longer
  // tells key from value, so it cannot be turned back into the original.
  EXPECT_EQ(entryKey->regularized()->representation(), ".m['k']");
  EXPECT_EQ(Path::make()->field("m")->entry(str("k"))->index(1)->regularized()->representation(), ".m['k']");
  EXPECT_EQ(Path::make()->field("s")->element(2)->field("x")->regularized()->representation(), ".s[2].x");
  EXPECT_EQ(Path::makeField("a")->regularized()->representation(), ".a");
  // An entry must be followed by an Index before it can be made regular; another kind of step is
  // an error.
  expectError([] { Path::make()->field("m")->entry(str("k"))->field("x")->regularized(); }, "PathErrors", 2,
              "expected Index, got Field at subpath .m['k'].entry [regularized].");

  // Splits the path at the entry into the map's path, the key, and the rest inside the key: .m,
  // 'k' and .x. The Index 0 between them is used up.
  auto info = Path::make()->field("m")->entry(str("k"))->index(0)->field("x")->entryKeyInfo();
  EXPECT_EQ(info.mapPath->representation(), ".m");
  EXPECT_EQ(info.keyPath->representation(), ".x");
  EXPECT_EQ(info.key->representation(), "'k'");
  // Index 1 leads to the value, so there is no key path to describe.
  expectError([] { Path::make()->field("m")->entry(str("k"))->index(1)->entryKeyInfo(); }, "PathErrors", 20,
              "the subpath .m['k'].entry is not an path for a key of an entry [entryKeyInfo].");
  expectError([] { Path::makeField("m")->entryKeyInfo(); }, "PathErrors", 21,
              "the path .m is regular [entryKeyInfo].");
  // The path is irregular because of its Element step but has no entry. It comes back whole as
  // mapPath, and the null key tells a caller that no entry was found.
  auto onlyElements = Path::make()->field("s")->element(1)->entryKeyInfo();
  EXPECT_EQ(onlyElements.mapPath->representation(), ".s.element[1]");
  EXPECT_TRUE(onlyElements.keyPath->isRoot());
  EXPECT_EQ(onlyElements.key, nullptr);

  // Splits at the first Element: .s before it, index 1, and the rest, whose later Element is kept
  // for another round.
  auto element = Path::make()->field("s")->element(1)->field("x")->element(3)->elementInfo();
  EXPECT_EQ(element.setPath->representation(), ".s");
  EXPECT_EQ(element.elementPath->representation(), ".x.element[3]");
  EXPECT_EQ(element.index, 1u);
  auto onlyEntries = Path::make()->field("m")->entry(str("k"))->elementInfo();
  // Without an Element step the whole path comes back as setPath with index 0, so the index alone
  // does not prove that an element was found.
  EXPECT_EQ(onlyEntries.setPath->representation(), ".m['k'].entry");
  EXPECT_TRUE(onlyEntries.elementPath->isRoot());
  EXPECT_EQ(onlyEntries.index, 0u);
  expectError([] { root()->elementInfo(); }, "PathErrors", 21, "the path . is regular [elementInfo].");
}

namespace {

Blob hexBlob(const std::string &hex) {
  Blob blob;
  // Takes two hex digits per byte; the bound i + 1 leaves out a lone last digit instead of reading
  // past the end.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    blob.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

} // namespace

TEST(PathBinary, RoundTripEveryKind) {
  Doc d;
  // Decoding needs a registry because the entry's key is a structure, which the decoder has to
  // look up among known types.
  auto definitions = Definitions::make();
  auto inner = TypeStructureDescriptor::make("Inner", "");
  inner->addField("x", TypeInt32::Instance(), "");
  // The registry makes the same structure, with the same runtime id.
  ASSERT_EQ(definitions->createStructure(TypeTest::geo(), inner)->runtimeId, d.innerType->runtimeId);
  // Uses every component kind and need not fit a document, as encoding looks at the path alone.
  // The two keys differ in type, string and uint64, so the type of a key must survive too.
  auto path = Path::make()
                  ->unwrap()
                  ->index(3)
                  ->key("k")
                  ->key(ValueUInt64::make(9))
                  ->position(Full)
                  ->field("f")
                  ->entry(d.inner(4))
                  ->index(0)
                  ->element(2);
  for (const std::string &name : {Codec::StreamBinary, Codec::StreamTokenBinary, Codec::StreamRaw}) {
    SCOPED_TRACE(name);
    auto codec = Codec::check(name);
    Blob blob = PathEncoder::encode(path, codec);
    // A copied path must give the same bytes, so the encoding depends on contents and not on
    // object identity.
    EXPECT_EQ(blob, PathEncoder::encode(path->copy(), codec));
    auto back = PathDecoder::decode(blob, codec, definitions);
    EXPECT_TRUE(back->equals(path)) << back->representation();
    // Compares the kinds one by one, since a path read back with an Index turned into a Key could
    // print the same text.
    for (std::size_t i = 0; i < path->components().size(); ++i) {
      EXPECT_EQ(back->components()[i]->type, path->components()[i]->type);
    }
    // A structure key needs the registry that knows the structure.
    EXPECT_THROW(PathDecoder::decode(blob, codec, Definitions::make()), Error);
    // Every shorter prefix of the bytes fails with an error, never a crash.
    for (std::size_t n = 0; n < blob.size(); n += 7) {
      // Lengths 0, 7, 14 and so on are tried, each shorter than the full blob, so the cuts fall at
      // varied places inside the components.
      Blob cut(blob.begin(), blob.begin() + n);
      EXPECT_THROW(PathDecoder::decode(cut, codec, definitions), Error) << n;
    }
  }
}

// Each case asks for an exact domain and code, so the decoder has to stop at the intended check
// and not at some later one.
TEST(PathBinary, CorruptInput) {
  auto codec = StreamBinaryCodec::Instance();
  // An empty registry is enough, since no input here is meant to get as far as looking up a
  // structure.
  auto none = Definitions::make();
  // A count far beyond the bytes: the stream's own error, before any room is
  // reserved for it.
  expectError([&] { PathDecoder::decode(hexBlob("ffffffffffffff7f0102"), codec, none); }, "StreamErrors", 2);
  // An odd count: the last kind has no value.
  expectError([&] { PathDecoder::decode(hexBlob("0100000000000000010204"), codec, none); }, "ContainerErrors",
              -2);
  // A kind box that is not a uint8, an index that is not a uint64.
  expectError([&] { PathDecoder::decode(hexBlob("0200000000000000010503000000000000000100"), codec, none); },
              "TypeErrors", 110);
  expectError([&] { PathDecoder::decode(hexBlob("020000000000000001020101020300"), codec, none); },
              "TypeErrors", 110);
  // An empty box.
  expectError([&] { PathDecoder::decode(hexBlob("02000000000000000001020101"), codec, none); },
              "ContainerErrors", 10);
  // Kind 9 is skipped.
  auto skipped = PathDecoder::decode(hexBlob("0400000000000000010209010001020401"
                                             "0f010000000000000061"),
                                     codec, none);
  // The skipped component leaves nothing behind, and the one after it is still read properly.
  EXPECT_EQ(skipped->representation(), ".a");
}

} // namespace test_paths
