// The KQM road end to end: files to builder, parse driver, parse-tree
// conversion, the model's binary form, the model file helpers and registries
// back to models.

#include "kqm_test_support.h"
#include "type_test_support.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_Blob.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitionsReader.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMDefinitionsWriter.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_Service.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace test_kqm_driver {

using namespace Tavik;
using TestSupport::expectErrorIn;
using TypeTest::expectError;

namespace {

namespace fs = std::filesystem;

const std::string NsLine = "namespace Shop {00000000-0000-0000-0000-0000000000a1} {";
// Has the uuid and name written in NsLine. The two must stay equal, since tests compare type names
// and runtime ids built from this object with those of parsed text.
const NameSpace Shop(UUId::parse("00000000-0000-0000-0000-0000000000a1"), "Shop");

// The part name "a.kqm" becomes the prefix of each reported position, so the expected reports in
// the tests repeat it.
std::shared_ptr<KQMBuilder> source(const std::string &text) {
  auto builder = KQMBuilder::make();
  builder->append("a.kqm", text);
  return builder;
}

// Starts with a fresh report and null results. After a refused parse the pointers are still null,
// which is how tests tell that nothing was handed out.
struct Parsed {
  bool ok = false;
  std::shared_ptr<KQMParseReport> report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
};

Parsed parse(const std::string &text) {
  Parsed p;
  // The model and the registry come back through the last two arguments, while errors go to the
  // report; the returned flag says whether both results can be used.
  p.ok = KQMHelper::parse(source(text), p.report, p.model, p.definitions);
  return p;
}

// Joins the errors in the report's own order, ending each with a newline. Comparing the whole text
// therefore fixes the order and the number of errors as well as their wording, and an expected
// text must end with a newline too.
std::string reportText(const KQMParseReport &report) {
  std::ostringstream out;
  for (const auto &e : report.errors()) {
    out << e->representation() << "\n";
  }
  return out.str();
}

// Each source fails to parse, with no model and exactly the report given.
void expectRefusedWithReports(const std::vector<std::pair<std::string, std::string>> &cases) {
  for (const auto &[text, expected] : cases) {
    // Names the source in a failure message, since the same expectations run for each case.
    SCOPED_TRACE(text);
    auto p = parse(text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.model, nullptr);
    EXPECT_EQ(reportText(*p.report), expected);
  }
}

// Uses the token binary codec, which puts one token byte before each value. The byte offsets
// worked out in ReaderRefusals hold for this codec only, so both helpers must keep the same one.
Blob encode(const std::shared_ptr<const KQMDefinitions> &model) {
  return KQMDefinitionsEncoder::encode(model, StreamTokenBinaryCodec::Instance());
}

std::shared_ptr<KQMDefinitions> decode(const Blob &blob) {
  return KQMDefinitionsDecoder::decode(blob, StreamTokenBinaryCodec::Instance());
}

// A fresh directory under the system's temporary one, removed at the end.
struct TempDir {
  TempDir() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to be a
    // writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "kqm_driver_XXXXXX").string();
    // The returned pointer leads into the local pattern; the path copies the text before that
    // string ends.
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

void writeFile(const fs::path &path, const std::string &content) {
  // Binary mode keeps line ends and bytes as given, so that positions and byte comparisons do not
  // depend on the platform.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every kind of definition: concepts with parents, a club, an enumeration,
// structures with defaults of every literal kind, attachments and both pools.
const std::string Everything = NsLine + R"(
  """The root."""
  concept Thing;
  concept Item is a Thing;
  concept Person is a Thing;
  club Owner;
  membership Owner Person;
  membership Owner Item;
  enum Colour { """warm""" Red, Green };
  struct Point { float x = 1.5; double y = 0.1; };
  """All literals."""
  struct Sample {
    bool b = true;
    int32 i = -7;
    float f = 3.1415927;
    double d = 3.141592653589793;
    uuid u = {AAAAAAAA-2222-3333-4444-555555555555};
    string s = "a\tb";
    Colour c = .Green;
    vec<int16, 2> v = {1, 2};
    mat<float, 2, 1> m = {{1}, {2}};
    tuple<int8, string> t = {1, "x"};
    optional<int32> o = 4;
    vector<Point> ps = {{2, 3}};
    set<string> names = {"b", "a"};
    map<string, int32> counts = {{"a", 1}};
    xarray<int32> xs = {5, 6};
    Point p = {7, 8};
    key<Thing> k;
    string plain;
  };
  attachment<Thing, Sample> profile;
  attachment<Owner, string> note;
  attachment<any_concept, int64> tag;
};
function_pool Tools {11111111-2222-3333-4444-555555555555} { """adds""" int32 add(int32 a, int32 b); Shop::Point origin(); };
attachment_function_pool Acts {22222222-2222-3333-4444-555555555555} { mutable int32 bump(); string read(); };
)";

} // namespace

// ---- parse driver --------------------------------------------------------------------------

TEST(KQMHelper, ParseGivesTheRegistryOfTheCreateOperations) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  ASSERT_TRUE(p.model && p.definitions);
  const auto &m = *p.model;
  // The counts follow the declarations in Everything. The two memberships add no entry of their
  // own; they show up as members of the one club.
  ASSERT_EQ(m.concepts.size(), 3u);
  ASSERT_EQ(m.clubs.size(), 1u);
  ASSERT_EQ(m.enumerations.size(), 1u);
  ASSERT_EQ(m.structures.size(), 2u);
  ASSERT_EQ(m.attachments.size(), 3u);
  ASSERT_EQ(m.functionPools.size(), 1u);
  ASSERT_EQ(m.attachmentFunctionPools.size(), 1u);

  // The same types made directly through the create operations.
  auto d = Definitions::make();
  // Parents are created before their children because createConcept takes the parent object
  // itself. The documentation strings repeat those in Everything.
  auto thing = d->createConcept(Shop, "Thing", "The root.");
  auto item = d->createConcept(Shop, "Item", thing, "");
  auto person = d->createConcept(Shop, "Person", thing, "");
  auto owner = d->createClub(Shop, "Owner", "");
  d->createMembership(owner, person);
  d->createMembership(owner, item);
  auto colours = TypeEnumerationDescriptor::make("Colour", "");
  colours->addCase("Red", "warm");
  colours->addCase("Green", "");
  auto colour = d->createEnumeration(Shop, colours);
  auto pointDescriptor = TypeStructureDescriptor::make("Point", "");
  // The defaults repeat those of Point in the source. 1.5f is exact as a float, and 0.1 is the
  // same double on both sides.
  pointDescriptor->addField("x", TypeFloat::Instance(), ValueFloat::make(1.5f), "");
  pointDescriptor->addField("y", TypeDouble::Instance(), ValueDouble::make(0.1), "");
  auto point = d->createStructure(Shop, pointDescriptor);

  // The model keeps the order in which the source declares its elements, so index 0 is Thing, 1 is
  // Item and 2 is Person.
  EXPECT_EQ(m.concepts[0]->runtimeId, thing->runtimeId);
  EXPECT_EQ(m.concepts[1]->runtimeId, item->runtimeId);
  EXPECT_EQ(m.concepts[2]->runtimeId, person->runtimeId);
  EXPECT_EQ(m.clubs[0]->runtimeId, owner->runtimeId);
  EXPECT_EQ(m.enumerations[0]->runtimeId, colour->runtimeId);
  EXPECT_EQ(m.structures[0]->runtimeId, point->runtimeId);

  // Sample and the attachments: every id is the registry's own.
  EXPECT_EQ(m.structures[1]->runtimeId, p.definitions->structures().back()->runtimeId);
  for (const auto &a : m.attachments) {
    bool found = false;
    // Searches the whole registry instead of comparing by index, so the test does not ask for the
    // same attachment order in both. Name and id must match in one entry; a match of each in
    // different entries would not count.
    for (const auto &r : p.definitions->attachments()) {
      found = found || (r->typeName == a->typeName && r->runtimeId == a->runtimeId);
    }
    EXPECT_TRUE(found) << a->representation();
    EXPECT_TRUE(a->runtimeId.isValid());
  }
  // Despite the variable's name this is the attachment "note" from Owner to string, the second one
  // in the source, and so it is compared with index 1.
  auto profile = d->createAttachment(Shop, "note", owner, TypeString::Instance(), "");
  EXPECT_EQ(m.attachments[1]->runtimeId, profile->runtimeId);
  // The check raises for an element without a runtime id, so passing here shows that the parse
  // filled in the ids of the model it returned.
  EXPECT_NO_THROW(KQMHelper::check(p.model, "encode"));

  // Conversion texts of the parse tree.
  const auto &fields = m.structures[1]->fields;
  // Looks up a field of Sample by its place in the declaration: b is 0, f is 2, s is 5, plain is
  // 17. For a list literal the cast gives null, so the helper suits only fields with a single
  // literal; m at index 8 is compared through its representation instead. Inserting a field in
  // Sample shifts the numbers used below.
  auto literal = [&](size_t i) {
    return std::dynamic_pointer_cast<KQMLiteralValue>(fields.at(i)->defaultValue);
  };
  EXPECT_EQ(literal(2)->domain, KQMLiteralDomain::Float);
  // A float is written with six significant digits, so 3.1415927 in the source becomes 3.14159 in
  // the model.
  EXPECT_EQ(literal(2)->value, "3.14159");
  EXPECT_EQ(literal(3)->domain, KQMLiteralDomain::Double);
  // A double keeps fifteen significant digits: 3.141592653589793 loses its last digit.
  EXPECT_EQ(literal(3)->value, "3.14159265358979");
  EXPECT_EQ(literal(4)->value, "AAAAAAAA-2222-3333-4444-555555555555");
  EXPECT_EQ(literal(5)->domain, KQMLiteralDomain::String);
  // Everything is a raw string, so its source holds a backslash followed by t, and the model keeps
  // those two characters without turning them into a tab.
  EXPECT_EQ(literal(5)->value, "a\\tb");
  EXPECT_EQ(literal(6)->domain, KQMLiteralDomain::EnumerationCase);
  // The dot that marks a case in the source is dropped; .Green is stored as Green.
  EXPECT_EQ(literal(6)->value, "Green");
  // A field without a default still has a literal, of domain None and with empty text, so code
  // that reads defaults finds an object here and not null.
  EXPECT_EQ(literal(17)->domain, KQMLiteralDomain::None);
  EXPECT_EQ(literal(17)->value, "");
  EXPECT_EQ(fields[8]->defaultValue->representation(), "{{1}, {2}}");
  EXPECT_EQ(fields[7]->type->representation(), "vec<int16, 2>");
  EXPECT_EQ(m.concepts[0]->documentation, "The root.");
  EXPECT_EQ(m.concepts[1]->parent->typeName, TypeName(Shop, "Thing"));
  EXPECT_EQ(m.clubs[0]->members.size(), 2u);
  // Members follow the order of the membership lines, where Person comes before Item, and not the
  // order in which the concepts were declared.
  EXPECT_EQ(m.clubs[0]->members[0]->typeName, TypeName(Shop, "Person"));
  // Compares shared pointers, so this asks for the one shared any_concept object and not just for
  // an equal one. The binary reader behaves differently, as RoundTripsEveryKindInBothCodecs shows.
  EXPECT_EQ(m.attachments[2]->keyType, KQMTypeReference::AnyConcept());
  EXPECT_EQ(m.functionPools[0]->functions[0]->documentation, "adds");
  EXPECT_EQ(m.functionPools[0]->functions[1]->prototype->parameters.size(), 0u);
  EXPECT_TRUE(m.attachmentFunctionPools[0]->functions[0]->isMutable);
  EXPECT_FALSE(m.attachmentFunctionPools[0]->functions[1]->isMutable);
}

TEST(KQMHelper, DocumentationKeepsTheTextBetweenTheQuotes) {
  auto p =
      parse(NsLine +
            "\n\"\"\"  a\n b  \"\"\" concept A; \"\"\"\"\"\" concept B; \"\"\"q\\\"q\"\"\" concept C;\n};");
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  // Leading and trailing blanks and the line break stay; nothing is trimmed.
  EXPECT_EQ(p.model->concepts[0]->documentation, "  a\n b  ");
  // Six quotes in a row are an empty docstring, not an opening quote with text after it.
  EXPECT_EQ(p.model->concepts[1]->documentation, "");
  // The backslash keeps the quote from counting towards the end of the docstring, and it remains
  // in the stored text.
  EXPECT_EQ(p.model->concepts[2]->documentation, "q\\\"q");
}

TEST(KQMHelper, SameAttachmentNameInTwoNamespacesKeepsTwoIds) {
  const std::string text = "namespace A {00000000-0000-0000-0000-0000000000b1} { concept User; "
                           "attachment<User, string> profile; };\n"
                           "namespace B {00000000-0000-0000-0000-0000000000b2} { "
                           "attachment<A::User, int32> profile; };";
  auto p = parse(text);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  ASSERT_EQ(p.model->attachments.size(), 2u);
  // identifier() is equal for both, so ids filed under it alone would give the two attachments the
  // same one. The name with its namespace has to tell them apart.
  EXPECT_EQ(p.model->attachments[0]->identifier(), p.model->attachments[1]->identifier());
  EXPECT_NE(p.model->attachments[0]->runtimeId, p.model->attachments[1]->runtimeId);
  for (const auto &a : p.model->attachments) {
    bool found = false;
    for (const auto &r : p.definitions->attachments()) {
      found = found || (r->typeName == a->typeName && r->runtimeId == a->runtimeId);
    }
    EXPECT_TRUE(found) << a->representation();
  }
}

TEST(KQMHelper, AFailedConversionLeavesTheModelsIds) {
  auto p = parse("namespace A {00000000-0000-0000-0000-0000000000b1} { concept User; club K; "
                 "enum E { Red }; struct S { int32 x; }; attachment<User, S> profile; };");
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  auto model = p.model;
  // The ids are copied before the loops below overwrite them. The trailing underscore is there
  // because concept is a keyword from C++20 on.
  const UUId concept_ = model->concepts[0]->runtimeId;
  const UUId structure = model->structures[0]->runtimeId;
  for (const auto &c : model->concepts) {
    c->runtimeId = UUId::Invalid();
  }
  for (const auto &s : model->structures) {
    s->runtimeId = UUId::Invalid();
  }
  // Converts the model again and writes the ids of the created types back into it. The same
  // content yields the same ids, so the values saved above must return.
  auto made = KQMDefinitionsToDefinitions::convertRecordingIds(model);
  EXPECT_EQ(model->concepts[0]->runtimeId, concept_);
  EXPECT_EQ(model->structures[0]->runtimeId, structure);

  // A second structure that names no type of the model ends the run after the
  // first was made: no id is written.
  model->structures.push_back(KQMStructure::make(
      TypeName(model->structures[0]->typeName.nameSpace(), "T"),
      {KQMStructureField::make(
          "y",
          KQMTypeReference::make(TypeName(model->structures[0]->typeName.nameSpace(), "Nowhere"),
                                 KQMTypeReferenceDomain::Structure),
          nullptr, "")},
      ""));
  // The successful conversion above filled in the id of S. It must be cleared again, or the last
  // loop could not tell an old id from one written by the failing run.
  for (const auto &s : model->structures) {
    s->runtimeId = UUId::Invalid();
  }
  EXPECT_THROW(KQMDefinitionsToDefinitions::convertRecordingIds(model), Error);
  for (const auto &s : model->structures) {
    EXPECT_FALSE(s->runtimeId.isValid());
  }
}

TEST(KQMHelper, ReportedErrorsStopTheRunAndLeaveTheOutParameters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The expected text is a prefix. The first case gives the full line, with column 9 being the
  // semicolon after "concept "; the second fixes only the file and line of the unknown type.
  const std::vector<Case> cases = {
      {NsLine + "\nconcept ;\n};",
       "a.kqm:2:9:  missing IDENTIFIER at ';'.\n"},            // syntax: only the parser's errors
      {NsLine + "\nstruct S { Nowhere n; };\n};", "a.kqm:2:"}, // phase 4
  };
  for (const auto &c : cases) {
    auto p = parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.model, nullptr);
    EXPECT_EQ(p.definitions, nullptr);
    ASSERT_TRUE(p.report->hasError());
    // rfind with position 0 matches only at the start, which makes this a test for a prefix.
    EXPECT_EQ(reportText(*p.report).rfind(c.expected, 0), 0u) << reportText(*p.report);
  }
  // Phase 5 runs every checker: an empty structure and a repeated case.
  auto p = parse(NsLine + "\nstruct S { };\nenum E { A, A };\n};");
  EXPECT_FALSE(p.ok);
  // One error comes from the empty structure and one from the repeated case A, so the first
  // checker's error does not keep the second checker from running.
  EXPECT_EQ(p.report->errors().size(), 2u) << reportText(*p.report);

  // A report that already holds an error answers false.
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
  EXPECT_FALSE(KQMHelper::parse(source("concept ;"), report, model, definitions));
  // This source has nothing wrong with it; the answer is false only because the error from the
  // call before is still in the report. Each independent parse therefore needs its own report.
  EXPECT_FALSE(KQMHelper::parse(source(NsLine + "\nconcept A;\n};"), report, model, definitions));
  EXPECT_EQ(model, nullptr);
}

TEST(KQMHelper, NulInTextsIsReportedAtTheLiteral) {
  // The models' forms count a text up to its first NUL: a docstring or string
  // literal holding one is reported where it starts, and nothing is built.
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::string nul = "Unexpected NUL character in a string [checkNul].";
  // The s suffix builds the strings with their length. Without it the conversion from a character
  // pointer would stop at the first NUL and cut off the rest of the source. Columns point at the
  // opening quotes: in "struct S { string s = " the literal starts at 23. In the docstring that
  // runs over two lines the NUL is on the second, yet the report gives the first.
  const std::vector<Case> cases = {
      // a function's docstring (found by fuzzing)
      {"function_pool o {11111111-2222-3333-4444-555555555555}{ \"\"\"\0\"\"\" int32 d(); };"s,
       {"a.kqm:1:57: " + nul}},
      {NsLine + "\n\"\"\"a\nb\0\"\"\" concept C;\n};"s, {"a.kqm:2:1: " + nul}},
      {NsLine + "\nenum E { \"\"\"\0\"\"\" A };\nstruct S { string s = \"x\0\"; };\n};"s,
       {"a.kqm:2:10: " + nul, "a.kqm:3:23: " + nul}},
      {NsLine + "\nstruct S { string s = \"\0\"; };\n};"s, {"a.kqm:2:23: " + nul}},
  };
  for (const auto &c : cases) {
    auto p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.model, nullptr);
    std::string expected;
    // Two faulty texts in one source give two errors, so the expected lines are joined with the
    // newlines that reportText adds.
    for (const auto &line : c.expected) {
      expected += line + "\n";
    }
    EXPECT_EQ(reportText(*p.report), expected);
  }
  // A NUL written as an escape stays text and is no NUL byte.
  EXPECT_TRUE(parse(NsLine + "\n\"\"\"a\\u0000\"\"\" concept C;\n};").ok);
}

TEST(KQMHelper, CheckNamesTheFirstElementWithoutRuntimeId) {
  using namespace KQMTest;
  auto model = KQMDefinitions::make();
  // An empty model has nothing that could lack an id. The second argument is only a label, which
  // ends up in brackets in the message.
  EXPECT_NO_THROW(KQMHelper::check(model, "encode"));
  // A pool carries its own uuid and has no runtime id to miss, so the check still passes.
  model->attachmentFunctionPools.push_back(KQMAttachmentFunctionPool::make(UUId::create(), "P", {}, ""));
  EXPECT_NO_THROW(KQMHelper::check(model, "encode"));
  // Elements are added from here on in the reverse of the order in which the check looks at them.
  // Each new one is named although those added earlier still lack their ids, which fixes the order
  // as concepts, clubs, enumerations, structures, attachments.
  model->attachments.push_back(KQMAttachment::make(TypeName(Geo(), "profile"), KQMTypeReference::AnyConcept(),
                                                   KQMTypeReference::String(), ""));
  expectError([&] { KQMHelper::check(model, "encode"); }, "KQMErrors", 10,
              "missing runtimeId for attachment attachment<any_concept, string> Geo::profile [encode].");
  model->structures.push_back(KQMStructure::make(TypeName(Geo(), "S"), {}, ""));
  expectError([&] { KQMHelper::check(model, "save"); }, "KQMErrors", 10,
              "missing runtimeId for struct Geo::S [save].");
  model->enumerations.push_back(KQMEnumeration::make(TypeName(Geo(), "E"), {}, ""));
  expectError([&] { KQMHelper::check(model, "x"); }, "KQMErrors", 10,
              "missing runtimeId for enum Geo::E [x].");
  model->clubs.push_back(KQMClub::make(TypeName(Geo(), "K"), {}, ""));
  expectError([&] { KQMHelper::check(model, "x"); }, "KQMErrors", 10,
              "missing runtimeId for club Geo::K [x].");
  model->concepts.push_back(KQMConcept::make(TypeName(Geo(), "User"), nullptr, ""));
  expectError([&] { KQMHelper::check(model, "encode"); }, "KQMErrors", 10,
              "missing runtimeId for concept Geo::User [encode].");
}

TEST(KQMHelper, CheckSyntaxPrintsEachDistinctErrorSorted) {
  TempDir dir;
  writeFile(dir.path / "good.kqm", NsLine + "\nconcept A;\n};\n");
  writeFile(dir.path / "bad.kqm", NsLine + "\nstruct S { };\nenum E { A, A };\n};\n");
  std::ostringstream good;
  EXPECT_TRUE(KQMHelper::checkSyntax(dir.path / "good.kqm", good));
  EXPECT_EQ(good.str(), "");
  std::ostringstream bad;
  EXPECT_FALSE(KQMHelper::checkSyntax(dir.path / "bad.kqm", bad));
  const std::string text = bad.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
  // Parses the same file without checkSyntax, to get the report that its printed text is compared
  // with. The two errors here are distinct and already in sorted order, so sorting and removing
  // duplicates must leave the text as it is.
  KQMHelper::parse(KQMHelper::assemble(dir.path / "bad.kqm"), report, model, definitions);
  EXPECT_EQ(text, reportText(*report));
  // The position names the file without its directory, although the path passed in was a full one.
  EXPECT_EQ(text.rfind("bad.kqm:2:", 0), 0u) << text;
}

TEST(KQMHelper, AssembleRefusesMissingAndUnreadablePaths) {
  TempDir dir;
  expectError([&] { KQMHelper::assemble(dir.path / "typo.kqm"); }, "StreamErrors", 0,
              "fail to open a stream for " + (dir.path / "typo.kqm").string() + ".");
  std::ostringstream out;
  // A path that cannot be opened raises; the false result is kept for sources that were read and
  // have errors.
  expectError([&] { KQMHelper::checkSyntax(dir.path / "typo.kqm", out); }, "StreamErrors", 0);

  // Only regular files (after links) are parts: a ".kqm" directory and a
  // dangling link are skipped.
  fs::create_directory(dir.path / "sub.kqm");
  fs::create_symlink(dir.path / "gone", dir.path / "dangling.kqm");
  // "real" lacks the .kqm ending and is not a part under its own name; only the link to it has the
  // ending. With the directory and the dangling link skipped, one part is left.
  writeFile(dir.path / "real", "concept X;");
  fs::create_symlink(dir.path / "real", dir.path / "link.kqm");
  auto builder = KQMHelper::assemble(dir.path);
  ASSERT_EQ(builder->parts().size(), 1u);
  // The part is known by the path of the link and not by that of its target, so errors would point
  // to the name found in the directory.
  EXPECT_EQ(builder->parts()[0]->source, (dir.path / "link.kqm").string());

  TempDir empty;
  // A directory without parts is no error: the builder is empty and the syntax check succeeds
  // without output.
  EXPECT_TRUE(KQMHelper::assemble(empty.path)->parts().empty());
  std::ostringstream none;
  EXPECT_TRUE(KQMHelper::checkSyntax(empty.path, none));
}

// ---- files ------------------------------------------------------------------------------------

TEST(KQMHelper, SaveAndLoad) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  TempDir dir;
  const fs::path file = dir.path / "m.bin";
  KQMHelper::save(file, p.model);
  const std::string bytes = readFile(file);
  const Blob blob = encode(p.model);
  // The file holds exactly the encoded model, with no header or trailer of its own, in the codec
  // that the encode helper uses.
  EXPECT_EQ(bytes, std::string(blob.begin(), blob.end()));
  auto loaded = KQMHelper::load(file);
  // Encoding the loaded model again and comparing the bytes covers all that the form stores; the
  // two ids below are then spot checks at both ends of the model.
  EXPECT_EQ(encode(loaded), blob);
  EXPECT_EQ(loaded->concepts[0]->runtimeId, p.model->concepts[0]->runtimeId);
  EXPECT_EQ(loaded->attachments[2]->runtimeId, p.model->attachments[2]->runtimeId);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  expectError([&] { KQMHelper::load(dir.path / "missing.bin"); }, "StreamErrors", 2);

  // A save that cannot create its file raises and names the call.
  const auto error = TypeTest::thrown([&] { KQMHelper::save(dir.path / "no" / "m.bin", p.model); });
  EXPECT_EQ(error.domain, "GeneralErrors");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.component, "Tavik.KQMHelper");
  EXPECT_NE(error.message.find("failed with error No such file or directory [save]."), std::string::npos)
      << error.message;
  // A save over a directory leaves it and raises.
  fs::create_directory(dir.path / "d");
  expectError([&] { KQMHelper::save(dir.path / "d", p.model); }, "GeneralErrors", 1);
  EXPECT_TRUE(fs::is_directory(dir.path / "d"));
  // The failed saves must not have touched the file that was written before.
  EXPECT_EQ(readFile(file), bytes);
}

// ---- binary form --------------------------------------------------------------------------------

TEST(KQMDefinitionsBinary, RoundTripsEveryKindInBothCodecs) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  for (const auto &codec : std::vector<std::shared_ptr<StreamCodecInstancing>>{
           StreamTokenBinaryCodec::Instance(), StreamRawCodec::Instance()}) {
    // Blobs do not mix between codecs, so the codec that wrote the bytes is also used to read them
    // and to write them again.
    const Blob blob = KQMDefinitionsEncoder::encode(p.model, codec);
    auto back = KQMDefinitionsDecoder::decode(blob, codec);
    EXPECT_EQ(KQMDefinitionsEncoder::encode(back, codec), blob) << codec->name();
    // Primitive references come back as the shared ones; any is a new object.
    const auto &fields = back->structures[0]->fields;
    EXPECT_EQ(fields[0]->type, KQMTypeReference::Float());
    EXPECT_NE(back->attachments[2]->keyType, KQMTypeReference::AnyConcept());
    EXPECT_EQ(back->attachments[2]->keyType->representation(), "any_concept");
    EXPECT_EQ(back->attachments[2]->keyType->domain, KQMTypeReferenceDomain::AnyConcept);
  }
}

TEST(KQMDefinitionsBinary, ReaderRefusals) {
  // One concept whose parent record starts at byte 9 + 17 + 9 + 9 + 2 (the
  // count, the TypeName record's UUId and two empty strings, the Bool).
  using namespace KQMTest;
  auto model = KQMDefinitions::make();
  model->concepts.push_back(KQMConcept::make(TypeName(NameSpace::Global(), ""), concept_(Geo(), ""), ""));
  const Blob good = encode(model);
  // Each value has one token byte in front: a count takes 1 + 8 = 9 bytes, a uuid 1 + 16 = 17, an
  // empty string 9 for its length alone, a Bool 2. These add up to 46, and the final 1 steps over
  // the tag's own token, giving index 47.
  const size_t parentTag = 9 + 17 + 9 + 9 + 2 + 1;
  // Guards the arithmetic: if the layout changes, the test stops here instead of altering some
  // other byte and failing in a confusing way. 10 is the tag of a type reference.
  ASSERT_EQ(good[parentTag], 10);

  Blob notReference = good;
  notReference[parentTag] = 4;
  expectError([&] { decode(notReference); }, "KQMErrors", 2,
              "the type is not a TypeReference [readOneTypeReference].");
  Blob domain = good;
  // Starting after the tag: 17 for the uuid, 12 for "Geo" (9 + 3 letters), 9 for the empty type
  // name, then one token byte. That is 47 + 1 + 17 + 12 + 9 + 1 = 87.
  const size_t domainByte = parentTag + 1 + 17 + 12 + 9 + 1; // TypeName of Geo::"", then the UInt8 token
  ASSERT_EQ(domain[domainByte], 2);
  domain[domainByte] = 7;
  expectError([&] { decode(domain); }, "KQMErrors", 1,
              "Unknown value for type Tavik::KQMTypeReferenceDomain [readReferenceDomain].");

  // A structure with one field: tag 11 for its type, tag 2 or domain 8 for its literal.
  auto structures = KQMDefinitions::make();
  structures->structures.push_back(
      KQMStructure::make(TypeName(NameSpace::Global(), ""), {field("", KQMTypeReference::Int32())}, ""));
  const Blob s = encode(structures);
  // Counts of concepts, clubs, enumerations and structures (36), TypeName
  // (35), documentation (9), field count (9), field name (9), then the type's tag.
  const size_t typeTag = 36 + 35 + 9 + 9 + 9 + 1;
  ASSERT_EQ(s[typeTag], 10);
  Blob unknownType = s;
  unknownType[typeTag] = 11;
  expectError([&] { decode(unknownType); }, "KQMErrors", 0, "Unhandled type KQMType [readType].");
  // 17 is the uuid, 9 the empty namespace name, 14 the name "int32" (9 + 5 letters), the first 2
  // the reference's domain and the last 2 the literal's token and tag. From 99 this leads to 143.
  const size_t literalTag = typeTag + 17 + 9 + 14 + 2 + 2; // the int32 reference, then the UInt8 token
  ASSERT_EQ(s[literalTag], 1);
  Blob unknownLiteral = s;
  unknownLiteral[literalTag] = 3;
  expectError([&] { decode(unknownLiteral); }, "KQMErrors", 0,
              "Unhandled type Tavik::KQMLiteral [readLiteral].");
  // Tag 2 marks a default stored though it equals its type's, before the
  // literal's own tag; the literal itself may not be so tagged.
  Blob stored = s;
  // Inserts a token and the tag 2 in front of the literal's own token at index 142. The original
  // literal then moves back by two bytes and its tag lies at 145.
  stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(literalTag - 1), {s[literalTag - 1], 2});
  EXPECT_TRUE(decode(stored)->structures[0]->fields[0]->storedTypeDefault);
  EXPECT_FALSE(decode(s)->structures[0]->fields[0]->storedTypeDefault);
  Blob twice = stored;
  // Index 145 now holds the literal's own tag. Setting it to 2 marks the default twice, which the
  // reader must not accept as a further marker.
  twice[literalTag + 2] = 2;
  expectError([&] { decode(twice); }, "KQMErrors", 0, "Unhandled type Tavik::KQMLiteral [readLiteral].");
  Blob literalDomain = s;
  // In the unchanged form the byte two places after the tag is the literal's domain, with its
  // token in between.
  literalDomain[literalTag + 2] = 8;
  expectError([&] { decode(literalDomain); }, "KQMErrors", 0,
              "Unhandled type Tavik::KQMLiteralDomain [readLiteralDomain].");

  // Bytes after the form are ignored; missing bytes fail in the codec.
  Blob longer = good;
  longer.push_back(0xff);
  EXPECT_EQ(encode(decode(longer)), good);
  // Dropping the last byte leaves a value incomplete, so the error comes from the stream and not
  // from the model reader.
  Blob shorter(good.begin(), good.end() - 1);
  expectError([&] { decode(shorter); }, "StreamErrors", 2);
}

// The writer stops a text at its first NUL byte, so a text read with one
// would not write back as read: names, documentation, literal texts and
// prototype names alike are refused.
TEST(KQMDefinitionsBinary, TextsHoldingNulAreRefused) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  for (const auto &codec : std::vector<std::shared_ptr<StreamCodecInstancing>>{
           StreamTokenBinaryCodec::Instance(), StreamRawCodec::Instance()}) {
    const Blob good = KQMDefinitionsEncoder::encode(p.model, codec);
    // One text for each place that strings are read: documentation, type name, case documentation,
    // literal, function documentation, function name and pool name.
    for (const std::string text : {"The root.", "Colour", "warm", "-7", "adds", "bump", "Acts"}) {
      SCOPED_TRACE(codec->name() + " " + text);
      // Strings lie in the bytes as plain characters in both codecs, so a search finds the text
      // wherever the codec puts it, without any offsets.
      auto at = std::search(good.begin(), good.end(), text.begin(), text.end());
      ASSERT_NE(at, good.end());
      Blob bad = good;
      // Overwrites the second character and leaves the stored length alone. The text keeps its
      // size and holds a NUL inside, as in "T\0e root.", so only a look at the content can reveal
      // it.
      bad[static_cast<size_t>(at - good.begin()) + 1] = 0;
      expectErrorIn([&] { KQMDefinitionsDecoder::decode(bad, codec); }, "ContainerErrors", 1, "readString",
                    "Tavik.KQMDefinitionsReader");
    }
  }
}

TEST(KQMDefinitionsBinary, ReaderBoundsCountsAndDepth) {
  // A count far beyond what the bytes can hold fails before any room is reserved.
  Blob huge = encode(KQMDefinitions::make());
  // Byte 0 is the token of the first count and bytes 1 to 8 are its value; with all bits set it is
  // the largest 64-bit count.
  for (int i = 1; i < 9; ++i) {
    huge[i] = 0xff;
  }
  expectError([&] { decode(huge); }, "StreamErrors", 2);

  // A field type of optionals nested beyond the bound: two bytes per level.
  auto nested = [](size_t depth) {
    KQMTypePtr type = KQMTypeReference::Int32();
    for (size_t i = 0; i < depth; ++i) {
      type = KQMTypeOptional::make(type);
    }
    auto model = KQMDefinitions::make();
    model->structures.push_back(
        KQMStructure::make(TypeName(NameSpace::Global(), "S"), {KQMTest::field("f", type)}, ""));
    return encode(model);
  };
  // 255 optionals and the int32 make exactly 256 levels, the most that is taken; one more optional
  // makes 257.
  EXPECT_NO_THROW(decode(nested(255)));
  expectError([&] { decode(nested(256)); }, "StreamErrors", 4,
              "the data nests deeper than 256 levels [readType].");
  // The same for literal lists.
  std::shared_ptr<KQMLiteral> literal = KQMTest::none();
  // 300 nested lists lie well past the limit of 256, so the test does not depend on whether the
  // innermost literal counts as a level.
  for (int i = 0; i < 300; ++i) {
    literal = KQMTest::list({literal});
  }
  auto model = KQMDefinitions::make();
  model->structures.push_back(KQMStructure::make(
      TypeName(NameSpace::Global(), "S"), {KQMTest::field("f", KQMTypeReference::Int32(), literal)}, ""));
  expectError([&] { decode(encode(model)); }, "StreamErrors", 4);
}

TEST(KQMDefinitionsBinary, WriterRefusals) {
  // The casts make enumerators that do not exist, with the same values, 8 and 7, that
  // ReaderRefusals plants in the bytes. Writer and reader thus refuse the same domains, and such a
  // model cannot become a blob.
  auto model = KQMDefinitions::make();
  model->structures.push_back(
      KQMStructure::make(TypeName(NameSpace::Global(), "S"),
                         {KQMTest::field("f", KQMTypeReference::Int32(),
                                         KQMLiteralValue::make(static_cast<KQMLiteralDomain>(8), ""))},
                         ""));
  expectError([&] { encode(model); }, "KQMErrors", 1,
              "Unknown value for type KQMLiteralDomain [valueLiteralDomain].");
  auto references = KQMDefinitions::make();
  references->concepts.push_back(KQMConcept::make(
      TypeName(NameSpace::Global(), "C"),
      KQMTypeReference::make(TypeName(NameSpace::Global(), "P"), static_cast<KQMTypeReferenceDomain>(7)),
      ""));
  expectError([&] { encode(references); }, "KQMErrors", 1,
              "Unknown value for type KQMTypeReferenceDomain [valueReferenceDomain].");
}

// ---- registries back to models --------------------------------------------------------------------

namespace {
// Exists to carry a prototype into a pool. Converting a pool looks at prototypes and documentation
// and runs nothing, so _call has no value to give.
class Constant : public Function {
public:
  Constant(std::shared_ptr<FunctionPrototype> prototype) : Function(std::move(prototype), "") {}

protected:
  std::shared_ptr<Value> _call(const std::vector<std::shared_ptr<Value>> &) const override { return nullptr; }
};
// The same kind of stand-alone body for an attachment function pool; the inherited constructors
// take the prototype and the documentation.
class ServiceProbe : public AttachmentGettingFunction {
public:
  using AttachmentGettingFunction::AttachmentGettingFunction;

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentGetting> &,
                               const std::vector<std::shared_ptr<Value>> &) const override {
    return nullptr;
  }
};
} // namespace

TEST(DefinitionsToKQMDefinitions, RegistryRoundTrip) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok) << reportText(*p.report);
  auto back = DefinitionsToKQMDefinitions::convert(p.definitions);
  // A registry holds types and attachments but no pools, so the pools declared in Everything do
  // not come back from it.
  EXPECT_TRUE(back->functionPools.empty());
  ASSERT_EQ(back->concepts.size(), 3u);
  EXPECT_EQ(back->concepts[0]->typeName, TypeName(Shop, "Thing"));
  EXPECT_EQ(back->concepts[0]->documentation, "The root.");
  // Converting the new model gives the same registry again.
  auto again = KQMDefinitionsToDefinitions::convert(back);
  // The digest stands for the content of the whole registry, so one comparison covers what the
  // single expectations do not list.
  EXPECT_EQ(again->hexDigest(), p.definitions->hexDigest());
  // Raises if an element lacks its runtime id, so a model made from a registry can be encoded and
  // saved without a further step.
  KQMHelper::check(back, "encode");

  const auto sample = back->structures.back();
  ASSERT_EQ(sample->typeName, TypeName(Shop, "Sample"));
  std::vector<std::string> texts;
  for (const auto &f : sample->fields) {
    texts.push_back(f->defaultValue->representation());
  }
  EXPECT_EQ(texts[0], "true");
  EXPECT_EQ(texts[1], "-7");
  EXPECT_EQ(texts[2], "3.14159");
  EXPECT_EQ(texts[3], "3.14159265358979");
  EXPECT_EQ(texts[8], "{{1}, {2}}");
  // The source wrote {"b", "a"}; the registry holds a set in sorted order, so the literal made
  // from it differs from the text as first parsed.
  EXPECT_EQ(texts[12], "{\"a\", \"b\"}");
  EXPECT_EQ(texts[13], "{{\"a\", 1}}");
  EXPECT_EQ(texts[16], "");
  // The key field was written without a default, and it comes back with the None domain instead of
  // a made-up key value.
  EXPECT_EQ(std::dynamic_pointer_cast<KQMLiteralValue>(sample->fields[16]->defaultValue)->domain,
            KQMLiteralDomain::None);
  EXPECT_EQ(sample->fields[16]->type->representation(), "key<Shop::Thing>");
}

TEST(DefinitionsToKQMDefinitions, FunctionPoolsAreSortedAndCollected) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok);
  auto point = p.definitions->structures().front();
  auto pool = FunctionPool::make(UUId::create(), "Tools", "doc");
  // The names are added out of order on purpose, so the sorted result cannot come from the order
  // of adding.
  for (const char *name : {"zeta", "alpha", "mid", "beta", "omega"}) {
    pool->add(std::make_shared<Constant>(FunctionPrototype::make(name, {}, TypeInt32::Instance())));
  }
  // Returning Point makes this the one function that needs a type of the registry. It is what
  // brings a structure into the converted model.
  pool->add(std::make_shared<Constant>(FunctionPrototype::make("origin", {}, point)));
  // The cast to a pool of const selects the overload for a single pool. The registry is passed
  // along because the pool's prototypes only refer to their types.
  auto model = DefinitionsToKQMDefinitions::convert(std::shared_ptr<const FunctionPool>(pool), p.definitions);
  ASSERT_EQ(model->functionPools.size(), 1u);
  std::vector<std::string> names;
  for (const auto &f : model->functionPools[0]->functions) {
    names.push_back(f->prototype->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "mid", "omega", "origin", "zeta"}));
  // Only what the prototypes use is collected: Point is there, while Sample, the concepts and the
  // rest of the registry are left out.
  ASSERT_EQ(model->structures.size(), 1u);
  EXPECT_EQ(model->structures[0]->typeName, TypeName(Shop, "Point"));
  EXPECT_TRUE(model->concepts.empty());

  // A prototype using a structure of another registry.
  auto empty = Definitions::make();
  // The empty registry does not know Point, so the conversion raises instead of giving a model
  // whose function refers to a missing structure.
  expectError([&] { DefinitionsToKQMDefinitions::convert(std::shared_ptr<const FunctionPool>(pool), empty); },
              "TypeErrors", 85);
}

} // namespace test_kqm_driver

namespace test_kqm_driver {

// A local service converts to the registry's model with every pool appended
// in the service's order, each as its own entry point converts it.
TEST(DefinitionsToKQMDefinitions, ServiceGivesTheRegistryThenItsPools) {
  auto p = parse(Everything);
  ASSERT_TRUE(p.ok);
  auto point = p.definitions->structures().front();
  auto tools = FunctionPool::make(UUId::create(), "Tools", "Tool functions.");
  tools->add(std::make_shared<Constant>(FunctionPrototype::make("origin", {}, point)));
  auto math = FunctionPool::make(UUId::create(), "Math", "");
  math->add(std::make_shared<Constant>(FunctionPrototype::make("one", {}, TypeInt32::Instance())));
  auto docs = AttachmentFunctionPool::make(UUId::create(), "Docs", "Document functions.");
  docs->add(
      std::make_shared<ServiceProbe>(FunctionPrototype::make("peek", {}, TypeInt32::Instance()), "Peek."));

  auto service = std::make_shared<Service>();
  service->definitions = p.definitions;
  service->functionPools = {tools, math};
  service->attachmentFunctionPools = {docs};
  auto model = DefinitionsToKQMDefinitions::convert(std::shared_ptr<const Service>(service));

  // Builds the expected model by the separate entry points: first the whole registry, then each
  // pool converted alone. Of a pool's own model only entry 0 of its pool list is taken, since the
  // types collected beside it are already in the registry's model.
  auto expected = DefinitionsToKQMDefinitions::convert(p.definitions);
  for (const auto &pool : service->functionPools) {
    expected->functionPools.push_back(
        DefinitionsToKQMDefinitions::convert(pool, p.definitions)->functionPools[0]);
  }
  expected->attachmentFunctionPools.push_back(
      DefinitionsToKQMDefinitions::convert(service->attachmentFunctionPools[0], p.definitions)
          ->attachmentFunctionPools[0]);
  // Comparing the JSON texts compares the two models in full, including the order of their
  // entries, and a failure shows where they part.
  EXPECT_EQ(JsonKQMDefinitionsEncoder::json_encode(model, 1),
            JsonKQMDefinitionsEncoder::json_encode(expected, 1));
  ASSERT_EQ(model->functionPools.size(), 2u);
  // Pools keep the service's order, Tools before Math; the sorting by name applies to the
  // functions inside a pool.
  EXPECT_EQ(model->functionPools[1]->name, "Math");
  EXPECT_EQ(model->attachmentFunctionPools.size(), 1u);
  // The service's model has all the registry's concepts, unlike that of a single pool, which has
  // only the types the pool uses.
  EXPECT_EQ(model->concepts.size(), p.definitions->concepts().size());

  // nothing published but an empty registry: seven empty lists
  auto bare = std::make_shared<Service>();
  bare->definitions = Definitions::make();
  auto empty = DefinitionsToKQMDefinitions::convert(std::shared_ptr<const Service>(bare));
  EXPECT_TRUE(empty->concepts.empty() && empty->structures.empty() && empty->functionPools.empty() &&
              empty->attachmentFunctionPools.empty());

  // Each entry spoils one thing in a complete service. The null pools are appended after good
  // ones, so a look at the first pool alone would not find them.
  const std::vector<std::pair<std::string, std::function<void(Service &)>>> nulls = {
      {"service without registry", [](Service &s) { s.definitions = nullptr; }},
      {"null function pool", [](Service &s) { s.functionPools.push_back(nullptr); }},
      {"null attachment function pool", [](Service &s) { s.attachmentFunctionPools.push_back(nullptr); }},
  };
  for (const auto &[name, spoil] : nulls) {
    SCOPED_TRACE(name);
    // Every case changes its own copy. The copy shares the pools but has its own lists, so a null
    // added to it does not reach the next case.
    auto spoilt = std::make_shared<Service>(*service);
    spoil(*spoilt);
    TestSupport::expectError(
        [&] { DefinitionsToKQMDefinitions::convert(std::shared_ptr<const Service>(spoilt)); },
        "ContainerErrors", 0, "Unexpected null value [convert].",
        "Tavik.DefinitionsToKQMDefinitionsConverter");
  }
  TestSupport::expectError([] { DefinitionsToKQMDefinitions::convert(std::shared_ptr<const Service>()); },
                           "ContainerErrors", 0);
}

} // namespace test_kqm_driver

namespace test_kqm_driver {

// Mistakes that the registry would refuse while converting are entries of
// the report, at their place, and nothing is built.
TEST(KQMHelper, SchemaMistakesAreReportedAtTheirPlace) {
  using namespace std::string_literals;
  // Two kinds of size mistake are kept apart. vec<double, 4611686018427387904> has 2^62 elements,
  // which fits 64 bits, but eight bytes each make 2^65, which does not. mat<uint8, 4097, 4096>
  // keeps both dimensions under 16777216, yet their product 16781312 passes it. For a repeated
  // name, the first position is the one at fault and the second, inside the message, is where the
  // earlier use stands.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {NsLine + "\nconcept C;\nstruct S { int32 x; };\nattachment<C, S> Shop::C;\n};",
       "a.kqm:4:18: a type reference Shop::C is used as an identifier at a.kqm:4:18.\n"},
      {NsLine + "\nstruct S { mat<double, 4294967296, 4294967296> m; };\n};",
       "a.kqm:2:16: The size of mat<double, 4294967296, 4294967296> overflows 64 bits.\n"},
      {NsLine + "\nstruct S { vec<double, 4611686018427387904> v; };\n};",
       "a.kqm:2:16: The size of vec<double, 4611686018427387904> overflows 64 bits.\n"},
      {NsLine + "\nstruct T { int32 x; };\nstruct S { variant<T, Shop::T> v; };\n};",
       "a.kqm:3:12: The type Shop::T is duplicated in variant<T, Shop::T> at a.kqm:3:20.\n"},
      // Members and keys count by the types they name, however written.
      {NsLine + "\nconcept C;\nstruct S { variant<key<C>, key<Shop::C>> v; };\n};",
       "a.kqm:3:12: The type key<Shop::C> is duplicated in variant<key<C>, key<Shop::C>> at a.kqm:3:24.\n"},
      {NsLine + "\nstruct T { int32 x; };\nstruct S { variant<vector<T>, vector<Shop::T>> v; };\n};",
       "a.kqm:3:12: The type vector<Shop::T> is duplicated in variant<vector<T>, vector<Shop::T>> at "
       "a.kqm:3:20.\n"},
      {NsLine + "\nconcept K;\nattachment<K, int32> a;\nattachment<Shop::K, int32> a;\n};",
       "a.kqm:4:28: the attachment<K, D> a where K=Shop::K is already defined at a.kqm:3:22.\n"},
      // Dimensions past what the type readers take back.
      {NsLine + "\nconcept C;\nstruct S { vec<uint8, 20000000> v; };\nattachment<C, S> a;\n};",
       "a.kqm:3:16: The type N=20000000 in vec<T, size> passes the limit of 16777216.\n"},
      {NsLine + "\nstruct S { mat<float, 2, 16777217> m; mat<uint8, 4097, 4096> n; };\n};",
       "a.kqm:2:16: The type R=16777217 in mat<T, cols, rows> passes the limit of 16777216.\n"
       "a.kqm:2:43: The 16781312 elements of mat<uint8, 4097, 4096> pass the limit of 16777216.\n"},
      {"namespace Shop {00000000-0000-0000-0000-000000000000} {\nconcept C;\n};",
       "a.kqm:1:16: The namespace uuid {00000000-0000-0000-0000-000000000000} for Shop is the nil uuid.\n"},
      {NsLine + "\n\"\"\"caf\xe9\"\"\" concept C;\n};",
       "a.kqm:2:7: UTF-8 string contains an illegal byte sequence: the byte 0xe9 is not UTF-8.\n"},
  };
  expectRefusedWithReports(cases);
  // sizes up to what the readers take pass, and their registry reads back
  auto inside = parse(
      NsLine + "\nconcept C;\nstruct S { mat<uint8, 4096, 4096> m; };\nstruct V { vec<double, 16777216> v; };"
               "\nattachment<C, S> a;\nattachment<C, V> b;\n};");
  // 4096 times 4096 is 16777216, so both the matrix and the vector lie exactly on the limit, which
  // is still allowed.
  ASSERT_TRUE(inside.ok);
  const auto codec = StreamTokenBinaryCodec::Instance();
  EXPECT_NO_THROW(DefinitionsDecoder::decode(DefinitionsEncoder::encode(inside.definitions, codec), codec));
  // a bad byte in a later part is placed in that part, among its characters
  auto builder = KQMBuilder::make();
  builder->append("a.kqm", NsLine + "\nconcept C;\n};");
  // The column counts characters: after two blanks and three quotes, the bytes c3 a9 are one
  // character at column 6, so the lone c3 is at column 7 and not 8.
  builder->append("b.kqm", "\n  \"\"\"\xc3\xa9\xc3\"\"\"");
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
  EXPECT_FALSE(KQMHelper::parse(builder, report, model, definitions));
  EXPECT_EQ(reportText(*report),
            "b.kqm:2:7: UTF-8 string contains an illegal byte sequence: the byte 0xc3 is not UTF-8.\n");
}

// Defaults that would hold more bytes in place than a default may
// (ValueDefaults::MaxBytes) are report entries where the excess arises: a
// structure at its name, once however many fields hold it, a tuple where it
// is written. Counted as the type objects count them, through the structures
// that fields name; an optional's default holds nothing, a collection's no
// item, a variant's its first member's.
TEST(KQMHelper, DefaultsPastTheBudgetAreReportedWhereTheExcessArises) {
  // 16777216 is 2^24, and eight bytes each give 2^27. Four of them make 2^29 = 536870912, exactly
  // the limit, so any further field goes past it.
  const std::string big = "vec<double, 16777216>"; // 2^27 bytes
  const std::string four = big + ", " + big + ", " + big + ", " + big;
  const std::string limit = " bytes in place, past the limit of 536870912.\n";
  // A chain where each structure holds two of the one before: counted once
  // each, the 31 levels cost 31 sums, and only the first past the budget
  // (2^30 bytes) is the place of the excess.
  std::string doubling = NsLine + "\nstruct A0 { vec<double, 2> v; };";
  for (int level = 1; level <= 30; ++level) {
    const std::string below = "A" + std::to_string(level - 1);
    doubling += "\nstruct A" + std::to_string(level) + " { " + below + " a; " + below + " b; };";
  }
  doubling += "\n};";
  // An int8 or bool after four full vectors adds 16 bytes to the total and not 1: 536870912 + 16 =
  // 536870928. For R, each L holds 268435456 + 16 bytes, and two of them make 536870944. Column 8
  // is the name after "struct ", while column 12 is a tuple written as the first field's type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // over the budget by one field
      {NsLine + "\nstruct S { " + big + " a; " + big + " b; " + big + " c; " + big + " d; int8 x; };\n};",
       "a.kqm:2:8: The default value of struct S holds 536870928" + limit},
      {NsLine + "\nstruct S { mat<double, 4096, 4096> m; " + big + " a; " + big + " b; " + big +
           " c; bool x; };\n};",
       "a.kqm:2:8: The default value of struct S holds 536870928" + limit},
      // a tuple field is its own place; its structure is past the budget through it
      {NsLine + "\nstruct T { tuple<" + four + ", int8> t; };\n};",
       "a.kqm:2:12: The default value of tuple<" + four + ", int8> holds 536870928" + limit},
      // structures that name structures, written before or after them
      {NsLine + "\nstruct A { " + big + " v; " + big +
           " w; };\nstruct C { A a; A b; int8 x; };"
           "\nstruct D { C c; int32 x; };\nstruct E { vector<C> cs; optional<C> o; tuple<C, int8> t; };"
           "\nstruct F { C a; variant<C, int32> d; variant<int32, C> e; };\n};",
       "a.kqm:3:8: The default value of struct C holds 536870928" + limit},
      {NsLine + "\nstruct R { L a; L b; };\nstruct L { " + big + " v; " + big + " w; int8 x; };\n};",
       "a.kqm:2:8: The default value of struct R holds 536870944" + limit},
      {doubling, "a.kqm:28:8: The default value of struct A26 holds 1073741824" + limit},
      // a variant's default holds its first member
      {NsLine + "\nstruct S { variant<tuple<" + four + ", int8>, int32> v; };\n};",
       "a.kqm:2:20: The default value of tuple<" + four + ", int8> holds 536870928" + limit},
      // attachments' documents are defaults too
      {NsLine + "\nconcept C;\nattachment<C, tuple<" + four + ", int8>> a;\n};",
       "a.kqm:3:15: The default value of tuple<" + four + ", int8> holds 536870928" + limit},
      // a structure that holds itself in place is the next phase's to report
      {NsLine + "\nstruct S { S s; " + big + " v; int8 x; };\n};",
       "a.kqm:2:8: The struct Shop::S is recursive with Shop::S.\n"},
      // an unresolved name comes first: nothing is counted
      {NsLine + "\nstruct S { Nowhere n; " + big + " v; " + big + " w; " + big + " x; " + big +
           " y; int8 z; };\n};",
       "a.kqm:2:12: The type Shop::Nowhere is unknown.\n"},
  };
  expectRefusedWithReports(cases);
  // At the budget exactly, and large but within it, and what no default
  // holds: the registry is written and read back the same.
  const std::string over = "tuple<" + four + ", int8>";
  const std::vector<std::string> inside = {
      NsLine + "\nstruct S { " + big + " a; " + big + " b; " + big + " c; " + big + " d; };\n};",
      NsLine + "\nstruct T { tuple<" + four + "> t; };\n};",
      NsLine + "\nconcept C;\nstruct Frame { mat<uint8, 4096, 4096> pixels; int32 id; };"
               "\nstruct Audio { vec<float, 8388608> l; vec<float, 8388608> r; vec<float, 8388608> c; };"
               "\nstruct Depth { optional<mat<uint8, 4096, 4096>> color; optional<mat<uint8, 4096, 4096>> "
               "depth; };"
               "\nattachment<C, Frame> frames;\nattachment<C, Audio> audio;\nattachment<C, Depth> depth;\n};",
      NsLine + "\nstruct S { optional<" + over + "> o; variant<int32, " + over + "> v; vector<" + over +
          "> w; map<string, " + over + "> m; };\n};",
      NsLine + "\nstruct A { " + big + " v; " + big +
          " w; };\nstruct C { A a; A b; };"
          "\nstruct D { optional<C> c; vector<C> d; variant<int8, C> e; };\n};",
      NsLine +
          "\nstruct P { int8 x; };\n};\nfunction_pool Tools {11111111-2222-3333-4444-555555555555} "
          "{ int8 f(" +
          over + " p); };",
      NsLine + "\nconcept K;\nstruct Big { " + big +
          " v; };"
          "\nstruct Many { vector<Big> a; set<Big> b; map<Big, Big> c; xarray<Big> d; key<K> k; };"
          "\nstruct Holder { Big big; };\nstruct Tree { vector<Holder> children; mat<uint8, 4096, 4095> m; };"
          "\nattachment<K, Many> many;\nattachment<K, tuple<Big>> one;\n};",
  };
  const auto codec = StreamTokenBinaryCodec::Instance();
  for (const auto &text : inside) {
    SCOPED_TRACE(text);
    auto p = parse(text);
    ASSERT_TRUE(p.ok) << reportText(*p.report);
    // Reading back shows that the decoder takes what the parser lets through; a limit that was
    // stricter on the reading side would raise here.
    const auto back = DefinitionsDecoder::decode(DefinitionsEncoder::encode(p.definitions, codec), codec);
    EXPECT_EQ(back->hexDigest(), p.definitions->hexDigest());
  }
}

// A model read from outside whose concept names a parent it does not hold is
// refused naming the concept, in each of its forms.
TEST(KQMDefinitionsToDefinitions, ParentOutsideTheModelIsAModelError) {
  auto p = parse(NsLine + "\nconcept A;\nconcept B is a A;\n};");
  ASSERT_TRUE(p.ok);
  auto broken = KQMDefinitions::make();
  // Takes only B, whose parent is a reference by name to A. The reference stays in place although
  // A is gone from the list.
  broken->concepts = {p.model->concepts[1]};
  const std::string message =
      "the parent Shop::A of concept Shop::B is not a concept of the model [convertConcepts].";
  // Both decoders run outside the expected error, so reading such a model has to succeed and the
  // refusal has to come from the conversion. That gives one message for a model built in memory,
  // read from bytes or read from JSON.
  const std::vector<std::shared_ptr<KQMDefinitions>> forms = {
      broken, decode(encode(broken)),
      JsonKQMDefinitionsDecoder::json_decode(JsonKQMDefinitionsEncoder::json_encode(broken, -1))};
  for (const auto &form : forms) {
    TestSupport::expectError([&] { KQMDefinitionsToDefinitions::convert(form); }, "KQMErrors", 11, message,
                             "Tavik.KQMDefinitionsToDefinitions");
  }
}

} // namespace test_kqm_driver
