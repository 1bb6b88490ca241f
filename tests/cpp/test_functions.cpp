/*
 * Checks typed functions from signature to registry, then attachments, which tie a key type to a
 * document type. A prototype holds the parameter and result types, and Function::call uses it to
 * check the arguments, run the body and check what comes back. Prototypes also pass through a
 * stream, where named types are resolved against a registry of definitions. A pool keeps functions
 * under unique names. Errors are compared by domain and code, and often by message as well.
 */
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_FunctionPrototypeWriter.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVoid.h"
#include "defs_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace test_functions {

using namespace Tavik;
using DefsTest::expectError;
using DefsTest::Shop;

namespace {

using Values = std::vector<std::shared_ptr<Value>>;
using Body = std::function<std::shared_ptr<Value>(const Values &)>;

// Builds a new object on each call, so tests that compare two of them compare content and not
// identity.
std::shared_ptr<FunctionPrototype> addPrototype() {
  return FunctionPrototype::make("add", {{"a", TypeInt32::Instance()}, {"b", TypeInt32::Instance()}},
                                 TypeInt32::Instance());
}

// Lets a test supply the body as a closure. calls is borrowed and may be null; when given, the
// counter must outlive the function.
class Lambda : public Function {
public:
  Lambda(std::shared_ptr<FunctionPrototype> prototype, Body body, int *calls = nullptr)
      : Function(std::move(prototype), ""), _body(std::move(body)), _calls(calls) {}

protected:
  std::shared_ptr<Value> _call(const Values &arguments) const override {
    if (_calls) {
      // Counts before the body runs, so a call whose result is refused afterwards is still
      // counted.
      ++*_calls;
    }
    return _body(arguments);
  }

private:
  Body _body;
  int *_calls;
};

std::shared_ptr<Function> adder(int *calls = nullptr) {
  return std::make_shared<Lambda>(
      addPrototype(),
      [](const Values &a) {
        // Reads both elements unchecked, relying on call having verified the count and the types
        // first.
        return ValueInt32::make(ValueInt32::cast(a[0])->value + ValueInt32::cast(a[1])->value);
      },
      calls);
}

} // namespace

TEST(FunctionPrototype, TextsAndEquality) {
  EXPECT_EQ(addPrototype()->representation(), "add(a: int32, b: int32) -> int32");
  // Without names given, the function is called "lambda" and its parameters are numbered p0, p1
  // and so on.
  EXPECT_EQ(FunctionPrototype::makeFromTypes({}, TypeVoid::Instance())->representation(), "lambda() -> void");
  auto lambda =
      FunctionPrototype::makeFromTypes({TypeInt8::Instance(), TypeString::Instance()}, TypeBool::Instance());
  EXPECT_EQ(lambda->representation(), "lambda(p0: int8, p1: string) -> bool");
  // An empty parameter name drops the "name: " part and leaves just the type.
  auto unnamed = FunctionPrototype::make("f", {{"", TypeString::Instance()}}, TypeVoid::Instance());
  EXPECT_EQ(unnamed->representation(), "f(string) -> void");

  auto renamed = FunctionPrototype::make("plus", {{"x", TypeInt32::Instance()}, {"y", TypeInt32::Instance()}},
                                         TypeInt32::Instance());
  // Equality goes by types: neither the function name nor the parameter names count.
  EXPECT_TRUE(addPrototype()->equal(renamed));
  auto withAny = FunctionPrototype::make("g", {{"v", TypeAny::Instance()}}, TypeVoid::Instance());
  auto withInt = FunctionPrototype::make("g", {{"v", TypeInt32::Instance()}}, TypeVoid::Instance());
  // The comparison is one-sided. An any on the left matches int32 on the right, but not the other
  // way round, so the order of the operands matters.
  EXPECT_TRUE(withAny->equal(withInt));
  EXPECT_FALSE(withInt->equal(withAny));
  EXPECT_FALSE(addPrototype()->equal(lambda));
}

TEST(FunctionPrototype, ChecksArgumentsAndResults) {
  auto add = addPrototype();
  struct Case {
    Values arguments;
    std::string domain;
    int64_t code;
    std::string message;
  };
  // A wrong count is reported for the call as a whole, while a wrong type or a null also names the
  // function and the parameter, as in "checkArguments.add.b".
  const std::vector<Case> cases = {
      {{ValueInt32::make(1), ValueInt32::make(2), ValueInt32::make(3)},
       "FunctionErrors",
       10,
       "call of add, expects 2 argument(s), got 3."},
      {{ValueInt32::make(1)}, "FunctionErrors", 10, "call of add, expects 2 argument(s), got 1."},
      {{ValueInt32::make(1), ValueInt64::make(2)},
       "TypeErrors",
       110,
       "expected int32, got int64 [checkArguments.add.b]."},
      {{ValueInt32::make(1), nullptr}, "ContainerErrors", 0, "Unexpected null value [checkArguments.add.b]."},
  };
  for (const auto &c : cases) {
    expectError([&] { add->checkArguments(c.arguments); }, c.domain, c.code, c.message,
                "Tavik.FunctionPrototype");
  }
  EXPECT_NO_THROW(add->checkArguments({ValueInt32::make(1), ValueInt32::make(2)}));

  auto anyParameter = FunctionPrototype::make("h", {{"v", TypeAny::Instance()}}, TypeVoid::Instance());
  EXPECT_NO_THROW(anyParameter->checkArguments({ValueAny::make(ValueInt32::make(5))}));
  // An any parameter wants a boxed value. A bare int32 is refused, although equal lets any match
  // int32.
  expectError([&] { anyParameter->checkArguments({ValueInt32::make(5)}); }, "TypeErrors", 110);

  auto five = ValueInt32::make(5);
  // Returns the very object passed in, not a copy.
  EXPECT_EQ(add->checkResult(five), five);
  expectError([&] { add->checkResult(ValueString::make("x")); }, "TypeErrors", 110,
              "expected int32, got string [checkResult.add].");
  // Without an argument the result counts as void: an error for add, which promises int32, but the
  // void instance for a prototype that returns void.
  expectError([&] { add->checkResult(); }, "TypeErrors", 110);
  EXPECT_EQ(anyParameter->checkResult(), ValueVoid::Instance());
}

TEST(FunctionPrototype, StreamFormRoundTrips) {
  auto defs = Definitions::make();
  auto item = defs->createConcept(Shop, "Item", "");
  // The concept appears both inside a key and as the result, and one parameter has no name, so the
  // stream has to carry registry types and an empty name.
  auto prototype = FunctionPrototype::make(
      "find", {{"key", TypeKey::make(item)}, {"", TypeOptional::make(TypeString::Instance())}}, item);
  // The two codecs have different classes, and a braced list needs one element type, hence the
  // explicit conversion to the common base.
  for (std::shared_ptr<StreamCodecInstancing> codec :
       {std::shared_ptr<StreamCodecInstancing>(StreamBinaryCodec::Instance()),
        std::shared_ptr<StreamCodecInstancing>(StreamTokenBinaryCodec::Instance())}) {
    auto encoder = codec->createEncoder();
    FunctionPrototypeWriter::write(prototype, encoder);
    const Blob blob = encoder->endEncoding();
    auto back = FunctionPrototypeReader::read(codec->createDecoder(blob), defs);
    EXPECT_TRUE(back->equal(prototype));
    // equal ignores names, so the text is compared too, to prove that the names came through.
    EXPECT_EQ(back->representation(), prototype->representation());
    EXPECT_EQ(back->parameters[0].name, "key");
    // A registry without the concept refuses the stream.
    expectError([&] { FunctionPrototypeReader::read(codec->createDecoder(blob), Definitions::make()); },
                "TypeErrors", 85);
  }
  // A parameter count the bytes cannot hold fails with the stream's error.
  auto encoder = StreamBinaryCodec::Instance()->createEncoder();
  // Writes by hand the start of what the reader expects, the name and then the number of
  // parameters.
  encoder->writeString("f");
  // Claims 2^60 parameters with no bytes behind them. Only an Error satisfies the check below, so
  // a std::length_error from sizing storage by this count would fail the test.
  encoder->writeUInt64(uint64_t{1} << 60);
  const Blob hostile = encoder->endEncoding();
  EXPECT_THROW(FunctionPrototypeReader::read(StreamBinaryCodec::Instance()->createDecoder(hostile), defs),
               Error);
}

TEST(Function, CallChecksAroundTheBody) {
  int calls = 0;
  auto add = adder(&calls);
  EXPECT_EQ(ValueInt32::cast(add->call({ValueInt32::make(2), ValueInt32::make(3)}))->value, 5);
  // The counter stays at 1 after this, since the count of arguments is checked before the body is
  // entered.
  expectError([&] { add->call({ValueInt32::make(1)}); }, "FunctionErrors", 10);
  EXPECT_EQ(calls, 1); // never reached with too few arguments
  EXPECT_EQ(add->representation(), "add(a: int32, b: int32) -> int32");

  // The body runs here, and only its result is refused, so a failure under checkResult does not
  // mean that nothing was executed.
  auto wrong =
      std::make_shared<Lambda>(addPrototype(), [](const Values &) { return ValueString::make("no"); });
  expectError(
      [&] {
        wrong->call({ValueInt32::make(1), ValueInt32::make(2)});
      },
      "TypeErrors", 110, "expected int32, got string [checkResult.add].");
  // A null returned by a body is an error of its own and is not taken for void, unlike checkResult
  // called without an argument.
  auto null = std::make_shared<Lambda>(addPrototype(), [](const Values &) { return nullptr; });
  expectError(
      [&] {
        null->call({ValueInt32::make(1), ValueInt32::make(2)});
      },
      "ContainerErrors", 0, "Unexpected null value [checkResult.add].");
}

TEST(FunctionPool, NamesAreUnique) {
  auto pool = FunctionPool::make(UUId::create(), "math", "");
  EXPECT_TRUE(pool->functions().empty());
  auto first = adder();
  pool->add(first);
  // A different object with the same prototype: the name alone decides, and the first function
  // stays registered, as the next check shows.
  expectError([&] { pool->add(adder()); }, "FunctionErrors", 0, "function add is already registered.",
              "Tavik.FunctionPool");
  EXPECT_EQ(pool->check("add"), first);
  // query answers a missing name with null where check raises; pick by whether absence is
  // expected.
  EXPECT_EQ(pool->query("sub"), nullptr);
  expectError([&] { pool->check("sub"); }, "FunctionErrors", 1, "unregistered function sub.");
  expectError([&] { pool->add(nullptr); }, "ContainerErrors", 0, "Unexpected null value [add].");
  // Neither the refused duplicate nor the null left a trace in the pool.
  EXPECT_EQ(pool->functions().size(), 1u);
}

namespace {

// Members initialize in this order and each uses the one before it, so defs, item and doc must not
// be rearranged.
struct Docs {
  std::shared_ptr<Definitions> defs = Definitions::make();
  std::shared_ptr<TypeConcept> item = defs->createConcept(Shop, "Item", "");
  std::shared_ptr<Attachment> doc = defs->createAttachment(Shop, "doc", item, TypeString::Instance(), "");
};

} // namespace

TEST(Attachment, KeysTextsAndEquality) {
  Docs d;
  EXPECT_EQ(d.doc->identifier(), "Shop::Item.doc");
  EXPECT_EQ(d.doc->representation(), "attachment<Item, string> Shop::doc");
  EXPECT_EQ(d.doc->description(), "attachment<Item, string>:Shop::doc");
  EXPECT_EQ(d.doc->keysType->representation(), "set<key<Shop::Item>>");
  // Each call without an id draws a new one; with the same id given, two separately made keys are
  // equal.
  auto a = d.doc->createKey(), b = d.doc->createKey();
  EXPECT_NE(a->instanceId, b->instanceId);
  const UUId id = UUId::create();
  EXPECT_TRUE(d.doc->createKey(id)->equal(d.doc->createKey(id)));
  // A new document is the default value of the document type, here the empty string.
  EXPECT_TRUE(d.doc->createDocument()->equal(ValueString::Empty()));

  auto club = d.defs->createClub(Shop, "Media", "");
  auto clubDoc = d.defs->createAttachment(Shop, "doc", club, TypeString::Instance(), "");
  // An attachment on a club can be created, but it cannot make keys of its own.
  expectError([&] { clubDoc->createKey(); }, "KeyErrors", 2, "", "Tavik.Attachment");
  // Third attachment called "doc" in the same namespace. All are accepted because their key types
  // differ.
  auto anyDoc = d.defs->createAttachment(Shop, "doc", TypeAnyConcept::Instance(), TypeString::Instance(), "");
  EXPECT_EQ(anyDoc->identifier().rfind("any_concept.", 0), 0u);
  EXPECT_EQ(anyDoc->keyTypeName().representation(), "any_concept");

  // The twin has another id and another description, yet compares equal: name, key type and
  // document type match.
  auto twin = Attachment::make(d.doc->typeName, d.item, TypeString::Instance(), UUId::create(), "other");
  EXPECT_TRUE(d.doc->equal(twin));
  expectError(
      [&] {
        Attachment::make(TypeName(Shop, "x"), TypeString::Instance(), TypeString::Instance(), UUId(), "");
      },
      "KeyErrors", 1, "Expected a type for a concept, a club or any_concept, got string [make].");
  // A concept can serve as the key type but not as the document type.
  expectError([&] { Attachment::make(TypeName(Shop, "x"), d.item, d.item, UUId(), ""); }, "TypeErrors", 1);
}

} // namespace test_functions
