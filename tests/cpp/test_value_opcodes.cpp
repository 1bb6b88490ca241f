// Value opcodes: keys, the list binary form, diff, replay (plain and traced)
// and programs.
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Path.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueOpcodeType.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueProcessorTraced.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include "defs_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <random>
#include <string>
#include <vector>

namespace test_value_opcodes {

using namespace Tavik;
using DefsTest::expectError;
using DefsTest::thrown;

namespace {

// Takes opcodes through their whole life: built from values, written to bytes and read back,
// computed as the difference between two values, replayed onto a document, and indexed in a
// program. Types supplies the shared types, and the tests draw their sets, maps and documents from
// it so that both sides of a comparison agree on type. Two loops tie the parts together: decoding
// what was encoded must give the same opcodes, and replaying a diff of a and b onto a copy of a
// must give b. Replay takes the document pointer by reference and may change the value in place or
// put another in its place, so tests hold it in a std::shared_ptr<Value> and inspect it
// afterwards. Errors are matched by component name and code.
const ValueOpcodeKey Nil{UUId(), UUId(), UUId()};
const UUId P1 = UUId::parse("11111111-1111-4111-8111-111111111111");
const UUId P2 = UUId::parse("22222222-2222-4222-8222-222222222222");

std::shared_ptr<Value> i32(int32_t n) { return ValueInt32::make(n); }
std::shared_ptr<Value> str(const std::string &s) { return ValueString::make(s); }

// Inner { n: int32, tags: set<int32> }
// Doc { f: int32, name: string, tags: set<int32>, counts: map<string,int32>,
//       inner: Inner, maybe: optional<int32>, list: vector<int32>, xa: xarray<int32> }
struct Types {
  // Members are initialised in declaration order, and inner and doc use the ones above them.
  // Moving doc or inner up would hand them pointers that are not yet set.
  std::shared_ptr<TypeSet> intSet = TypeSet::make(TypeInt32::Instance());
  std::shared_ptr<TypeMap> counts = TypeMap::make(TypeString::Instance(), TypeInt32::Instance());
  std::shared_ptr<TypeOptional> maybe = TypeOptional::make(TypeInt32::Instance());
  std::shared_ptr<TypeVector> list = TypeVector::make(TypeInt32::Instance());
  std::shared_ptr<TypeXArray> xarray = TypeXArray::make(TypeInt32::Instance());
  std::shared_ptr<TypeStructure> inner =
      TypeTest::structure("Inner", {{"n", TypeInt32::Instance()}, {"tags", intSet}});
  std::shared_ptr<TypeStructure> doc = TypeTest::structure("Doc", {{"f", TypeInt32::Instance()},
                                                                   {"name", TypeString::Instance()},
                                                                   {"tags", intSet},
                                                                   {"counts", counts},
                                                                   {"inner", inner},
                                                                   {"maybe", maybe},
                                                                   {"list", list},
                                                                   {"xa", xarray}});
  std::shared_ptr<Definitions> definitions() const {
    // The registry makes the same two structures, with the same runtime ids.
    auto defs = Definitions::make();
    // Inner goes first because Doc has a field of that type.
    for (const auto &type : {inner, doc}) {
      auto descriptor = TypeStructureDescriptor::make(type->typeName().name(), "");
      for (const auto &field : type->fields())
        descriptor->addField(field->name(), field->type(), "");
      // Test values are built on the members of Types while the decoder gets this registry, so
      // both must carry the same runtime ids. A mismatch throws at once instead of showing up
      // later as a confusing decode failure.
      if (defs->createStructure(TypeTest::geo(), descriptor)->runtimeId != type->runtimeId)
        throw std::logic_error("the registry made another " + type->typeName().name());
    }
    return defs;
  }

  std::shared_ptr<ValueSet> set(std::initializer_list<int32_t> values) const {
    auto s = ValueSet::make(intSet);
    for (int32_t v : values) {
      s->add(i32(v));
    }
    return s;
  }

  std::shared_ptr<ValueMap> map(std::initializer_list<std::pair<const char *, int32_t>> entries) const {
    auto m = ValueMap::make(counts);
    for (const auto &[k, v] : entries) {
      m->set(str(k), i32(v));
    }
    return m;
  }
};

// Turns a list into its type names in order, so that one comparison checks the count, the kinds
// and the sequence.
std::vector<std::string> kinds(const ValueOpcodes &opcodes) {
  std::vector<std::string> names;
  for (const auto &opcode : opcodes) {
    names.push_back(StringHelper::str(opcode->type()));
  }
  return names;
}

// Casting to a reference makes a wrong kind throw std::bad_cast rather than yield null. The result
// refers to the opcode itself, so the list holding it must outlive the use.
template <class T> const T &as(const std::shared_ptr<ValueOpcode> &opcode) {
  return dynamic_cast<const T &>(*opcode);
}

std::string text(const std::shared_ptr<Value> &value) { return value ? value->representation() : "null"; }

} // namespace

TEST(ValueOpcodeKey, HashEqualityOrder) {
  // Literal numbers pin the hash itself: a change in how the parts are combined fails here even if
  // equality and std::hash still agree with each other.
  EXPECT_EQ(Nil.hash(), 0xcd94bf3ecef65c4fULL);
  EXPECT_EQ(Value::combineHash(UUId().hash(), UUId().hash()), 0x9e3779b97f4a7c15ULL);
  EXPECT_EQ(std::hash<ValueOpcodeKey>()(Nil), Nil.hash());
  const ValueOpcodeKey a(P1, P2, UUId()), b(P1, P2, P1), c(P2, P1, UUId());
  EXPECT_NE(a, b);
  EXPECT_EQ(a, ValueOpcodeKey(P1, P2, UUId()));
  EXPECT_TRUE(a < b); // same instance and attachment, then concept
  // The second constructor argument is the instance. c has instance P1 and a has P2, so c sorts
  // first although its first argument, P2, is the larger one.
  EXPECT_TRUE(c < a); // instance first
  EXPECT_FALSE(a < a);

  auto defs = Definitions::make();
  auto shape = defs->createConcept(DefsTest::Shop, "Shape", "");
  auto key = ValueOpcodeKey(P1, P2, shape->runtimeId).toKey(TypeKey::make(shape), defs);
  EXPECT_EQ(key->instanceId, P2);
  EXPECT_EQ(key->typeConcept, shape);
  // A nil concept id maps to the Invalid concept and is no error, while an id the definitions do
  // not know, such as P1 below, raises one.
  EXPECT_EQ(Nil.toKey(TypeKey::make(shape), defs)->typeConcept, TypeConcept::Invalid());
  expectError([&] { ValueOpcodeKey(P1, P2, P1).toKey(TypeKey::make(shape), defs); }, "TypeErrors", 85);
}

TEST(ValueOpcode, FactoriesKeepCopies) {
  Types t;
  auto set = t.set({1});
  auto path = Path::makeField("tags");
  // The set and the path are both changed after this call. The opcode must still show one element
  // and the path .tags, which proves that it took copies.
  auto opcode = ValueOpcodeSetUnion::make(Nil, path, set);
  set->add(i32(2));
  path->field("more");
  EXPECT_EQ(opcode->value()->size(), 1u);
  EXPECT_EQ(opcode->path()->representation(), ".tags");
  EXPECT_EQ(opcode->type(), ValueOpcodeType::Set_Union);
  // Turning an unknown type into text gives a placeholder, whereas the decoder raises an error for
  // the same value 10.
  EXPECT_EQ(StringHelper::str(static_cast<ValueOpcodeType>(10)), "???");
  // Both ids have the same type, so swapping them would compile. The one to insert before comes
  // first, then the new position.
  auto insert = ValueOpcodeXArrayInsert::make(Nil, Path::makeField("xa"), P1, P2);
  EXPECT_EQ(insert->beforePosition(), P1);
  EXPECT_EQ(insert->position(), P2);
}

namespace {

// One opcode of each kind, over the document types.
ValueOpcodes everyKind(const Types &t) {
  // Three different ids, so that a codec mixing up the parts of a key would be noticed.
  const ValueOpcodeKey key(P1, P2, UUId::parse("33333333-3333-4333-8333-333333333333"));
  auto doc = ValueStructure::make(t.doc);
  // Map_Subtract carries a set of keys, not a map, so the set is made with the key set type of the
  // map.
  auto mapKeys = ValueSet::make(t.counts->keysType);
  mapKeys->add(str("b"));
  // The round trip test picks opcodes out by index (0, 1, 2, 4, 7 and 8), so a new kind belongs at
  // the end.
  return {ValueOpcodeDocumentSet::make(key, doc),
          ValueOpcodeDocumentUpdate::make(key, Path::makeField("f"), i32(4)),
          ValueOpcodeSetUnion::make(key, Path::makeField("tags"), t.set({1, 2})),
          ValueOpcodeSetSubtract::make(key, Path::makeField("tags"), t.set({1})),
          ValueOpcodeMapUnion::make(key, Path::makeField("counts"), t.map({{"a", 1}, {"b", 2}})),
          ValueOpcodeMapSubtract::make(key, Path::makeField("counts"), mapKeys),
          ValueOpcodeMapUpdate::make(key, Path::makeField("counts"), t.map({{"a", 5}})),
          ValueOpcodeXArrayInsert::make(key, Path::makeField("xa"), UUId(), P1),
          ValueOpcodeXArrayUpdate::make(key, Path::makeField("xa"), P1, i32(8)),
          ValueOpcodeXArrayRemove::make(key, Path::makeField("xa"), P1)};
}

} // namespace

TEST(ValueOpcodeBinary, RoundTripEveryKind) {
  Types t;
  auto defs = t.definitions();
  const ValueOpcodes opcodes = everyKind(t);
  for (const std::string &name : {Codec::StreamBinary, Codec::StreamTokenBinary, Codec::StreamRaw}) {
    SCOPED_TRACE(name);
    auto codec = Codec::check(name);
    Blob blob = ValueOpcodeEncoder::encode(opcodes, codec);
    // Encoding the same list twice must give identical bytes.
    EXPECT_EQ(blob, ValueOpcodeEncoder::encode(opcodes, codec));
    Blob padded = blob;
    // The decoder stops after the number of opcodes that the header announces, so a trailing byte
    // must not disturb it.
    padded.push_back(0xee);
    const ValueOpcodes back = ValueOpcodeDecoder::decode(padded, codec, defs);
    // The loop below indexes both lists with the same i, so a wrong size has to end the test here.
    ASSERT_EQ(back.size(), opcodes.size());
    for (std::size_t i = 0; i < opcodes.size(); ++i) {
      EXPECT_EQ(back[i]->type(), opcodes[i]->type());
      EXPECT_EQ(back[i]->key(), opcodes[i]->key());
    }
    EXPECT_TRUE(
        as<ValueOpcodeDocumentSet>(back[0]).value()->equal(as<ValueOpcodeDocumentSet>(opcodes[0]).value()));
    EXPECT_TRUE(as<ValueOpcodeDocumentUpdate>(back[1]).path()->equals(Path::makeField("f")));
    EXPECT_TRUE(as<ValueOpcodeSetUnion>(back[2]).value()->equal(t.set({1, 2})));
    EXPECT_TRUE(as<ValueOpcodeMapUnion>(back[4]).value()->equal(t.map({{"a", 1}, {"b", 2}})));
    EXPECT_EQ(as<ValueOpcodeXArrayInsert>(back[7]).position(), P1);
    EXPECT_EQ(as<ValueOpcodeXArrayUpdate>(back[8]).value()->representation(), "8");
    // The bytes read back write the same bytes.
    EXPECT_EQ(ValueOpcodeEncoder::encode(back, codec), blob);
    // Every shorter prefix fails with an error, never a crash.
    for (std::size_t n = 0; n < blob.size(); n += 5) {
      Blob cut(blob.begin(), blob.begin() + n);
      EXPECT_THROW(ValueOpcodeDecoder::decode(cut, codec, defs), Error) << n;
    }
  }
  // An empty list is just its count: eight zero bytes with nothing after them.
  EXPECT_EQ(ValueOpcodeEncoder::encode({}, StreamBinaryCodec::Instance()), Blob(8, 0));
  EXPECT_TRUE(ValueOpcodeDecoder::decode(Blob(8, 0), StreamBinaryCodec::Instance(), defs).empty());
}

TEST(ValueOpcodeBinary, CorruptInput) {
  auto codec = StreamBinaryCodec::Instance();
  auto defs = Definitions::make();
  // The count takes eight bytes, lowest first, here 1. The type byte follows, and 10 is a type the
  // reader does not handle.
  Blob unknown = {1, 0, 0, 0, 0, 0, 0, 0, 10};
  expectError([&] { ValueOpcodeDecoder::decode(unknown, codec, defs); }, "PanicErrors", 2,
              "Panic: unhandled opcode type 10 [readOpcode].", "Tavik.ValueOpcodeReader");
  // A count far beyond the bytes: the stream's own error, nothing reserved.
  Blob huge = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0f, 0};
  expectError([&] { ValueOpcodeDecoder::decode(huge, codec, defs); }, "StreamErrors", 2);
  // A count the bytes could hold one type byte each of, but not whole opcodes.
  Blob many(8 + 1000, 0);
  // 0xe8 and 0x03 give 0x03e8, which is 1000, matching the 1000 zero bytes after the count. An
  // opcode takes more than its type byte, so the stream runs out before the thousandth.
  many[0] = 0xe8;
  many[1] = 0x03;
  expectError([&] { ValueOpcodeDecoder::decode(many, codec, defs); }, "StreamErrors", 2);
  // A Set_Union whose value is not a set: the cast's error.
  Types t;
  Blob notASet =
      ValueOpcodeEncoder::encode({ValueOpcodeDocumentUpdate::make(Nil, Path::make(), i32(1))}, codec);
  // Byte 8 is the first after the count, the type of the single opcode. Changing it to 2 makes the
  // reader expect a set where an int32 was written.
  notASet[8] = 2;
  expectError([&] { ValueOpcodeDecoder::decode(notASet, codec, defs); }, "TypeErrors", 110);
}

TEST(ValueDiff, Cases) {
  Types t;
  auto diff = [](const std::shared_ptr<Value> &a, const std::shared_ptr<Value> &b, bool recursive = false) {
    return ValueOpcodeHelper::diff(Nil, a, b, recursive);
  };
  EXPECT_TRUE(diff(t.set({}), t.set({})).empty());
  // Strings have no finer opcode, so at the root the whole value is replaced.
  EXPECT_EQ(kinds(diff(str("a"), str("b"))), std::vector<std::string>{"Document_Set"});

  // Going from {1, 2} to {2, 3}, the lost element 1 is subtracted first and the new element 3 is
  // then added. The shared 2 appears in neither opcode.
  auto sets = diff(t.set({1, 2}), t.set({2, 3}));
  ASSERT_EQ(kinds(sets), (std::vector<std::string>{"Set_Subtract", "Set_Union"}));
  EXPECT_TRUE(as<ValueOpcodeSetSubtract>(sets[0]).value()->equal(t.set({1})));
  EXPECT_TRUE(as<ValueOpcodeSetUnion>(sets[1]).value()->equal(t.set({3})));
  EXPECT_EQ(as<ValueOpcodeSetUnion>(sets[1]).path()->representation(), ".");

  auto removed = diff(t.map({{"a", 1}, {"b", 2}}), t.map({{"a", 1}}));
  ASSERT_EQ(kinds(removed), (std::vector<std::string>{"Map_Subtract", "Map_Union"}));
  EXPECT_EQ(as<ValueOpcodeMapSubtract>(removed[0]).value()->representation(), "{'b'}");
  // Losing a key still produces a Map_Union, here an empty one. Code that walks a diff must accept
  // an opcode that changes nothing.
  EXPECT_TRUE(as<ValueOpcodeMapUnion>(removed[1]).value()->empty());

  auto added = diff(t.map({{"a", 1}}), t.map({{"a", 5}, {"c", 7}}));
  // The changed key a and the new key c travel together in one Map_Union. With no key lost there
  // is no Map_Subtract.
  ASSERT_EQ(kinds(added), std::vector<std::string>{"Map_Union"});
  EXPECT_TRUE(as<ValueOpcodeMapUnion>(added[0]).value()->equal(t.map({{"a", 5}, {"c", 7}})));

  auto a = ValueStructure::make(t.doc);
  // A copy keeps b apart from a, so the set below creates exactly one difference.
  auto b = ValueStructure::cast(Value::copy(a));
  b->set("f", i32(3));
  auto field = diff(a, b);
  ASSERT_EQ(kinds(field), std::vector<std::string>{"Document_Update"});
  EXPECT_EQ(as<ValueOpcodeDocumentUpdate>(field[0]).path()->representation(), ".f");

  // A nested structure: whole unless recursive; its set only when recursive.
  auto nested = ValueStructure::cast(Value::copy(a));
  ValueStructure::cast(nested->at("inner"))->set("n", i32(9));
  ValueStructure::cast(nested->at("inner"))->set("tags", t.set({4}));
  auto flat = diff(a, nested, false);
  ASSERT_EQ(kinds(flat), std::vector<std::string>{"Document_Update"});
  EXPECT_EQ(as<ValueOpcodeDocumentUpdate>(flat[0]).path()->representation(), ".inner");
  auto deep = diff(a, nested, true);
  // The tags go from empty to {4}. Nothing is removed, so a Set_Union alone is enough.
  ASSERT_EQ(kinds(deep), (std::vector<std::string>{"Document_Update", "Set_Union"}));
  EXPECT_EQ(as<ValueOpcodeDocumentUpdate>(deep[0]).path()->representation(), ".inner.n");
  EXPECT_EQ(as<ValueOpcodeSetUnion>(deep[1]).path()->representation(), ".inner.tags");

  // Declaration order: the set field before the string field after it.
  auto both = ValueStructure::cast(Value::copy(a));
  both->set("name", str("x"));
  both->set("tags", t.set({1}));
  // Doc declares name ahead of tags, so the string update comes out before the Set_Union.
  auto ordered = diff(a, both);
  ASSERT_EQ(kinds(ordered), (std::vector<std::string>{"Document_Update", "Set_Union"}));
  EXPECT_EQ(as<ValueOpcodeDocumentUpdate>(ordered[0]).path()->representation(), ".name");

  // Values of different types are refused, never read as one another.
  expectError([&] { diff(t.set({1}), ValueSet::make(TypeSet::make(TypeString::Instance()))); }, "TypeErrors",
              110);
  expectError([&] { diff(t.set({1}), t.map({})); }, "TypeErrors", 110);
}

namespace {

// Random documents of every kind the diff treats apart.
class Generator {
public:
  // Keeps a reference to the types, which must outlive the generator. The seed fixes the raw
  // numbers of the engine, but the distribution may map them differently in another standard
  // library.
  explicit Generator(const Types &t, uint32_t seed) : _t(t), _random(seed) {}

  // The range is 0 to 6 inclusive. Being so narrow, it makes two generated containers often share
  // elements, which exercises the removed, kept and changed cases together.
  int32_t small() { return std::uniform_int_distribution<int32_t>(0, 6)(_random); }
  // True for 0, 1 and 2 out of seven values, so slightly less often than false.
  bool coin() { return small() < 3; }

  std::shared_ptr<ValueSet> set() {
    auto s = ValueSet::make(_t.intSet);
    // The loop count is drawn once, before the first pass. Repeated values collapse, so the set
    // may end up smaller than the count.
    for (int i = small(); i > 0; --i) {
      s->add(i32(small()));
    }
    return s;
  }

  std::shared_ptr<ValueMap> map() {
    auto m = ValueMap::make(_t.counts);
    for (int i = small(); i > 0; --i) {
      // Keys run from a to g. The two draws are arguments of one call, so which of them happens
      // first is up to the compiler.
      m->set(str(std::string(1, char('a' + small()))), i32(small()));
    }
    return m;
  }

  std::shared_ptr<Value> doc() {
    auto d = ValueStructure::make(_t.doc);
    d->set("f", i32(small()));
    d->set("name", str(coin() ? "x" : "y"));
    d->set("tags", set());
    d->set("counts", map());
    auto inner = ValueStructure::make(_t.inner);
    inner->set("n", i32(small()));
    inner->set("tags", set());
    d->set("inner", inner);
    d->set("maybe", coin() ? ValueOptional::make(_t.maybe) : ValueOptional::make(_t.maybe, i32(small())));
    auto list = ValueVector::make(_t.list, false, nullptr);
    for (int i = small(); i > 0; --i) {
      list->append(i32(small()));
    }
    d->set("list", list);
    auto xa = ValueXArray::make(_t.xarray);
    for (int i = small(); i > 0; --i) {
      xa->append(i32(small()));
    }
    d->set("xa", xa);
    return d;
  }

private:
  const Types &_t;
  std::mt19937 _random;
};

} // namespace

TEST(ValueDiff, ReplayOfDiffGivesTheTarget) {
  Types t;
  Generator g(t, 20261215);
  // The remainder picks the kind, so 300 rounds give 75 each of sets, maps, documents and plain
  // integers.
  for (int round = 0; round < 300; ++round) {
    std::shared_ptr<Value> a, b;
    switch (round % 4) {
    case 0: a = g.set(), b = g.set(); break;
    case 1: a = g.map(), b = g.map(); break;
    case 2: a = g.doc(), b = g.doc(); break;
    default: a = i32(g.small()), b = i32(g.small()); break;
    }
    for (bool recursive : {false, true}) {
      // Replay changes the document in place, so each pass starts from a new copy. The second pass
      // and the failure message still need a as it was.
      std::shared_ptr<Value> document = Value::copy(a);
      // Strict mode is needed here: an opcode that does not fit then raises an error, where
      // Tolerant would skip it.
      ValueProcessor::get(ValueProcessor::Mode::Strict, true, ValueOpcodeHelper::diff(Nil, a, b, recursive),
                          document);
      EXPECT_TRUE(document->equal(b)) << a->representation() << " -> " << b->representation();
    }
  }
}

TEST(ValueReplay, Cases) {
  Types t;
  using Mode = ValueProcessor::Mode;
  std::shared_ptr<Value> document;
  // Replaying nothing onto a null document leaves it null, which the next call relies on.
  ValueProcessor::get(Mode::Strict, true, {}, document);
  EXPECT_EQ(document, nullptr);

  // Before the first Document_Set there is nothing to change.
  auto v = t.set({7});
  ValueProcessor::get(
      Mode::Strict, true,
      {ValueOpcodeSetUnion::make(Nil, Path::make(), t.set({1})), ValueOpcodeDocumentSet::make(Nil, v)},
      document);
  EXPECT_TRUE(document->equal(v));
  // Equal in content but another object: the replay stored a copy of v.
  EXPECT_NE(document, v);
  // The document now exists and is replaced twice; the later Document_Set wins.
  ValueProcessor::get(
      Mode::Strict, true,
      {ValueOpcodeDocumentSet::make(Nil, t.set({1})), ValueOpcodeDocumentSet::make(Nil, t.set({2}))},
      document);
  EXPECT_TRUE(document->equal(t.set({2})));

  // Maps: updates touch present keys only; subtracting absent keys is fine.
  std::shared_ptr<Value> map = t.map({{"a", 1}});
  auto absent = ValueSet::make(t.counts->keysType);
  absent->add(str("z"));
  // Key a goes from 1 to 2, and b is not added because it was not there.
  ValueProcessor::get(Mode::Strict, true,
                      {ValueOpcodeMapUpdate::make(Nil, Path::make(), t.map({{"a", 2}, {"b", 3}})),
                       ValueOpcodeMapSubtract::make(Nil, Path::make(), absent)},
                      map);
  EXPECT_TRUE(map->equal(t.map({{"a", 2}})));

  // A position inserted before an absent one: Tolerant skips it, Strict raises
  // and keeps what came before.
  auto fresh = [&] { return std::shared_ptr<Value>(ValueStructure::make(t.doc)); };
  // The middle opcode is the one that fails, as the array is empty and has no P1. The updates on
  // either side show how far each mode gets.
  const ValueOpcodes positions = {
      ValueOpcodeDocumentUpdate::make(Nil, Path::makeField("f"), i32(1)),
      ValueOpcodeXArrayInsert::make(Nil, Path::makeField("xa"), P1, P2),
      ValueOpcodeDocumentUpdate::make(Nil, Path::makeField("name"), str("later"))};
  auto tolerant = fresh();
  ValueProcessor::get(Mode::Tolerant, true, positions, tolerant);
  EXPECT_EQ(text(Path::makeField("name")->at(tolerant)), "'later'");
  auto strict = fresh();
  expectError([&] { ValueProcessor::get(Mode::Strict, true, positions, strict); }, "ContainerErrors", 30);
  // There is no rollback: f keeps its new value after the error, while name still has its default
  // because the replay stopped.
  EXPECT_EQ(text(Path::makeField("f")->at(strict)), "1");
  EXPECT_EQ(text(Path::makeField("name")->at(strict)), "''");

  // A root Document_Update and a path through a set element do not fit.
  auto withInner = fresh();
  const ValueOpcodes misfits = {ValueOpcodeDocumentUpdate::make(Nil, Path::make(), i32(1))};
  expectError([&] { ValueProcessor::get(Mode::Strict, true, misfits, withInner); }, "PathErrors", 0);
  // Holds one structure, so position 0 exists and the failure comes from stepping through a set,
  // not from a missing element.
  std::shared_ptr<Value> nestedSets = ValueSet::make(TypeSet::make(t.inner));
  ValueSet::cast(nestedSets)->add(ValueStructure::make(t.inner));
  const ValueOpcodes throughSet = {
      ValueOpcodeSetUnion::make(Nil, Path::make()->element(0)->field("tags"), t.set({5})),
      ValueOpcodeDocumentUpdate::make(Nil, Path::make()->index(0)->field("n"), i32(5))};
  auto before = Value::copy(nestedSets);
  // Strict stops at the first error, so each opcode is replayed alone to see both fail.
  for (const auto &opcode : throughSet) {
    expectError([&] { ValueProcessor::get(Mode::Strict, true, {opcode}, nestedSets); }, "PathErrors", 1);
  }
  // Both are skipped, and the comparison with the copy made earlier shows that nothing inside the
  // set was touched.
  ValueProcessor::get(Mode::Tolerant, true, throughSet, nestedSets);
  EXPECT_TRUE(nestedSets->equal(before));

  // A wrong kind at the path: the check's type error.
  auto wrong = fresh();
  expectError(
      [&] {
        ValueProcessor::get(Mode::Strict, true,
                            {ValueOpcodeSetUnion::make(Nil, Path::makeField("f"), t.set({1}))}, wrong);
      },
      "TypeErrors", 110, "expected set, got int32 [checkSet].", "Tavik.ValueProcessor");

  // Replayed documents share nothing with the opcodes.
  const ValueOpcodes list = {ValueOpcodeDocumentSet::make(Nil, t.set({1}))};
  std::shared_ptr<Value> first;
  ValueProcessor::get(Mode::Strict, true, list, first);
  ValueSet::cast(first)->add(i32(9));
  std::shared_ptr<Value> second;
  ValueProcessor::get(Mode::Strict, true, list, second);
  EXPECT_TRUE(second->equal(t.set({1})));
}

TEST(ValueReplay, DisabledCommit) {
  Types t;
  // Converted to std::shared_ptr<Value> because the replay takes that pointer type by reference,
  // and a pointer to ValueStructure could not bind to it.
  auto doc = std::shared_ptr<Value>(ValueStructure::make(t.doc));
  const ValueOpcodes opcodes = {ValueOpcodeDocumentSet::make(Nil, ValueStructure::make(t.doc)),
                                ValueOpcodeMapUnion::make(Nil, Path::makeField("counts"), t.map({{"a", 1}})),
                                ValueOpcodeXArrayInsert::make(Nil, Path::makeField("xa"), UUId(), P1),
                                ValueOpcodeXArrayUpdate::make(Nil, Path::makeField("xa"), P1, i32(3))};
  auto original = doc;
  // False marks the opcodes as disabled. The Document_Set does not replace the document and the
  // map stays empty, but the array insertion is still made, with its position marked disabled.
  // Later opcodes that name P1 can therefore still find it.
  ValueProcessor::get(ValueProcessor::Mode::Strict, false, opcodes, doc);
  EXPECT_EQ(doc, original);
  auto xa = ValueXArray::cast(Path::makeField("xa")->at(doc));
  EXPECT_TRUE(xa->hasPosition(P1));
  EXPECT_TRUE(xa->isDisabled(P1));
  EXPECT_TRUE(ValueMap::cast(Path::makeField("counts")->at(doc))->empty());
  // A later update of the disabled position is skipped without error.
  ValueProcessor::get(ValueProcessor::Mode::Strict, true, {opcodes[3]}, doc);
  EXPECT_EQ(xa->at(P1), nullptr);

  std::shared_ptr<Value> none;
  ValueProcessor::get(ValueProcessor::Mode::Strict, false, opcodes, none);
  // With no document there is nowhere to insert, and the disabled Document_Set does not create
  // one.
  EXPECT_EQ(none, nullptr);
}

TEST(ValueReplay, Traced) {
  Types t;
  auto v = ValueStructure::make(t.doc);
  const ValueOpcodes opcodes = {ValueOpcodeSetUnion::make(Nil, Path::makeField("tags"), t.set({1})),
                                ValueOpcodeDocumentSet::make(Nil, v),
                                ValueOpcodeSetUnion::make(Nil, Path::makeField("f"), t.set({1})),
                                ValueOpcodeXArrayInsert::make(Nil, Path::makeField("xa"), UUId(), P1),
                                ValueOpcodeXArrayUpdate::make(Nil, Path::makeField("xa"), P1, i32(2))};
  std::shared_ptr<Value> document;
  auto trace = ValueProcessorTrace::make(true);
  ValueProcessorTraced::get(trace, opcodes, document);
  // Five opcodes give four steps: the first comes before the Document_Set, so it is passed over
  // without a trace.
  ASSERT_EQ(trace->opcodes().size(), 4u);
  // A step points to the very opcode of the list, not to a copy.
  EXPECT_EQ(trace->opcodes()[0]->opcode(), opcodes[1]);
  EXPECT_FALSE(trace->opcodes()[0]->exception());
  // This is opcodes[2], a Set_Union on an int32 field. The failure is recorded in its step and the
  // replay goes on, so two more steps follow.
  const std::string failure = trace->opcodes()[1]->exception().value_or("");
  EXPECT_NE(failure.find(":Tavik.ValueProcessorTraced:TypeErrors:110:expected set, got "), std::string::npos)
      << failure;
  EXPECT_NE(failure.find(" [checkSet]."), std::string::npos);
  EXPECT_TRUE(trace->enabled());

  std::shared_ptr<Value> replayed;
  // A Tolerant replay skips the same misfit, so both ways must end in the same document.
  ValueProcessor::get(ValueProcessor::Mode::Tolerant, true, opcodes, replayed);
  EXPECT_TRUE(document->equal(replayed));

  // Disabled: only the insertion, onto an existing document.
  auto disabled = ValueProcessorTrace::make(false);
  ValueProcessorTraced::get(disabled, opcodes, document);
  ASSERT_EQ(disabled->opcodes().size(), 1u);
  // The earlier enabled run already put P1 into this document, so the repeated insertion fails,
  // and the error lands in its step.
  EXPECT_TRUE(disabled->opcodes()[0]->exception()) << "P1 is already in the array";
  auto disabledNew = ValueProcessorTrace::make(false);
  std::shared_ptr<Value> fresh = ValueStructure::make(t.doc);
  ValueProcessorTraced::get(disabledNew, opcodes, fresh);
  ASSERT_EQ(disabledNew->opcodes().size(), 1u);
  EXPECT_FALSE(disabledNew->opcodes()[0]->exception());
  // An update of the disabled position leaves no step.
  auto after = ValueProcessorTrace::make(true);
  // Depends on the disabled run just above, which left P1 in this document as a disabled position.
  ValueProcessorTraced::get(after, {opcodes[4]}, fresh);
  EXPECT_TRUE(after->opcodes().empty());
  std::shared_ptr<Value> none;
  auto nothing = ValueProcessorTrace::make(false);
  ValueProcessorTraced::get(nothing, opcodes, none);
  EXPECT_TRUE(nothing->opcodes().empty());
}

TEST(ValueProgram, Indexes) {
  Types t;
  auto empty = ValueProgram::make();
  EXPECT_FALSE(empty->hasDocumentSet(Nil));
  EXPECT_TRUE(empty->documentSetKeys(UUId()).empty());
  EXPECT_TRUE(empty->opcodes(Nil).empty());
  EXPECT_TRUE(empty->allOpcodes().empty());

  // The keys differ in their concept alone, yet must be kept apart in the indexes.
  const ValueOpcodeKey a(P1, P2, UUId()), b(P1, P2, P1);
  const ValueOpcodes opcodes = {ValueOpcodeDocumentSet::make(a, t.set({})),
                                ValueOpcodeDocumentSet::make(a, t.set({})),
                                ValueOpcodeXArrayUpdate::make(b, Path::make(), P1, i32(1))};
  auto program = ValueProgram::make(opcodes);
  // Lookup goes by the first part of the key. Two Document_Set opcodes share key a, so the key is
  // listed once while its opcode list below holds both.
  EXPECT_EQ(program->documentSetKeys(P1).size(), 1u);
  EXPECT_EQ(program->opcodes(a).size(), 2u);
  EXPECT_EQ(program->opcodes(b).size(), 1u);
  EXPECT_TRUE(program->hasDocumentSet(a));
  // Key b has an opcode but no Document_Set, and this index covers just that kind.
  EXPECT_FALSE(program->hasDocumentSet(b));
  // Comparing the lists compares pointers, so the program must return the same opcode objects in
  // the order given.
  EXPECT_EQ(program->allOpcodes(), opcodes);
  // Appending one by one must build the same indexes as passing the whole list at once.
  auto appended = ValueProgram::make();
  for (const auto &opcode : opcodes) {
    appended->append(opcode);
  }
  EXPECT_EQ(appended->allOpcodes(), program->allOpcodes());
  EXPECT_EQ(appended->opcodes(a), program->opcodes(a));
}

} // namespace test_value_opcodes
