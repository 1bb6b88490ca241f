// KQM models written back as source: the rendering driver's order, the KQM
// text renderer (read back by the parser, which must give a registry of the
// same digest) and the KQM HTML renderer (read by Python's html.parser and by
// headless Chromium in processes of their own).
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMDefinitionsRendererHtml.h"
#include "Tavik_KQMDefinitionsRendererText.h"
#include "Tavik_KQMDependency.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_KQMType.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueScalar.h"

#include "html_test_support.h"
#include "kqm_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_kqm_render {

using namespace Tavik;

// UApp, UTools, UEdits and UId are compared or read back in the brace form given here, lower case
// hex and all, so a change of spelling here also changes what the exact text checks expect to
// find.
const std::string UApp = "{6a0c3a0e-8f1b-4c52-9a77-1f2e3d4c5b6a}";
const std::string UBase = "{1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9}";
const std::string UTools = "{2c3d4e5f-6071-4829-93a4-b5c6d7e8f901}";
const std::string UEdits = "{3d4e5f60-7182-4930-a4b5-c6d7e8f90123}";
const std::string UId = "{4e5f6071-8293-4a41-b5c6-d7e8f9012345}";

// The report exists from the start, so errors() can be called even if the parse fills in nothing
// else. The model is what gets rendered; the definitions are the registry whose digest is compared
// after a round trip.
struct Parsed {
  bool ok = false;
  std::shared_ptr<KQMParseReport> report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;

  // Joins the reported errors one to a line. The text serves as the message of a failed assertion,
  // and the seeded test also searches it for the one kind of error it accepts.
  std::string errors() const {
    std::string out;
    for (const auto &e : report->errors())
      out += e->representation() + "\n";
    return out;
  }
};

// The text goes in as a single source called a.kqm. The call fills the report, the model and the
// registry in place, and the returned flag has to be checked before the model or the registry is
// used.
Parsed parse(const std::string &text) {
  auto builder = KQMBuilder::make();
  builder->append("a.kqm", text);
  Parsed p;
  p.ok = KQMHelper::parse(builder, p.report, p.model, p.definitions);
  return p;
}

// One configuration object goes both to the driver and to the renderer, so the two cannot disagree
// about documentation or runtime ids. A new renderer is made for each call because a renderer
// gathers its text as it goes. An empty attachment list asks for the whole model, pools and
// otherwise unneeded types included.
std::string renderText(const std::shared_ptr<const KQMDefinitions> &model, bool documentation, bool runtimeId,
                       const std::vector<std::shared_ptr<KQMAttachment>> &attachments = {}) {
  auto configuration = KQMDefinitionsRenderConfiguration::make(documentation, runtimeId);
  return KQMDefinitionsRenderer::render(model, configuration, KQMDefinitionsRendererText::make(configuration),
                                        attachments);
}

// Works as renderText does, with the HTML renderer in place of the text one and without a way to
// pick attachments: the empty list asks for the whole model.
std::string renderHtml(const std::shared_ptr<const KQMDefinitions> &model, bool documentation,
                       bool runtimeId) {
  auto configuration = KQMDefinitionsRenderConfiguration::make(documentation, runtimeId);
  return KQMDefinitionsRenderer::render(model, configuration, KQMDefinitionsRendererHtml::make(configuration),
                                        {});
}

// Every kind of definition: a parent in another namespace, a club with
// members, documented enumeration cases, defaults of every literal kind, two
// attachments sharing a field type, both kinds of pool, a type nothing needs.
const std::string Schema =
    "namespace base " + UBase +
    " {\n"
    "  concept Thing;\n"
    "};\n"
    "namespace app " +
    UApp +
    " {\n"
    "  \"\"\"A document <b>bold</b> & more.\"\"\"\n"
    "  concept Doc is a base::Thing;\n"
    "  concept Note is a Doc;\n"
    "  \"\"\"Things one can tag.\"\"\"\n"
    "  club Taggable;\n"
    "  membership Taggable Doc;\n"
    "  membership Taggable Note;\n"
    "  \"\"\"Colours.\"\"\"\n"
    "  enum Color { \"\"\"The first.\"\"\" Red, Green, \"\"\"<i>last</i>\"\"\" Blue };\n"
    "  struct Shared { int32 n = 1; };\n"
    "  \"\"\"What a document holds.\"\"\"\n"
    "  struct Info {\n"
    "    \"\"\"Who owns it.\"\"\"\n"
    "    key<Doc> owner;\n"
    "    Shared shared;\n"
    "    bool flag = true;\n"
    "    bool off = false;\n"
    "    int32 count = -3;\n"
    "    float ratio = 1.5;\n"
    "    double big = 2e10;\n"
    "    string name = \"a <b> & c\";\n"
    "    uuid id = " +
    UId +
    ";\n"
    "    Color color = .Green;\n"
    "    vector<int32> numbers = {1, 2, 3};\n"
    "    set<string> tags = {\"x\", \"y\"};\n"
    "    optional<string> note;\n"
    "    map<string, int32> counts;\n"
    "    vec<float, 3> position;\n"
    "    mat<float, 2, 3> frame;\n"
    "    tuple<int32, string> pair;\n"
    "    variant<int32, string> either;\n"
    "    xarray<int32> items;\n"
    "    any anything;\n"
    "    key<Taggable> tagged;\n"
    "  };\n"
    "  struct Other { Shared s; };\n"
    "  struct Unused { int32 u; };\n"
    "  \"\"\"The info of a document.\"\"\"\n"
    "  attachment<Doc, Info> info;\n"
    "  attachment<Note, Other> other;\n"
    "  attachment<Taggable, string> tag;\n"
    "};\n"
    "\"\"\"Tools.\"\"\"\n"
    "function_pool Tools " +
    UTools +
    " {\n"
    "  \"\"\"Makes one.\"\"\"\n"
    "  Info make(int32 a, Color c);\n"
    "  int32 count();\n"
    "};\n"
    "attachment_function_pool Edits " +
    UEdits +
    " {\n"
    "  mutable int32 bump(key<Doc> k);\n"
    "  string name(key<Doc> k, Shared s);\n"
    "};\n";

// Binary mode keeps line endings as they are in the file. A path that cannot be opened gives an
// empty string and no error here, so the caller has to check what it reads.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap, since the search goes on behind the end of the last match:
// "aa" is found twice in "aaaa". The piece must not be empty, because the search position would
// then stand still and the loop would not end.
size_t count(const std::string &text, const std::string &piece) {
  size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
    ++n;
  return n;
}

// ---- text renderer ----------------------------------------------------------------

TEST(KQMDefinitionsRendererText, AttachmentRegionAndNamespaceBlocks) {
  // The smallest source that has a key type and a document type of its own. Doc is needed both as
  // the attachment's key and by the key field of Info, yet it is expected once.
  const Parsed p = parse("namespace app " + UApp +
                         " { concept Doc; struct Info { key<Doc> owner; }; attachment<Doc, Info> info; };");
  ASSERT_TRUE(p.ok) << p.errors();
  // The comparison is of the whole text, blank lines included. The namespace is opened twice:
  // first for the types the attachment needs, closed with a trailing "// ns app", and then for the
  // attachment itself, closed by a bare "};". A change in spacing in either block shows up here.
  EXPECT_EQ(renderText(p.model, false, false),
            "// Types for app::Doc.info\nnamespace app " + UApp +
                " {\n\nconcept Doc;\n\nstruct Info {\n  key<Doc> owner;\n};\n\n}; "
                "// ns app\n\n// Definition \nnamespace app " +
                UApp + " {\n\nattachment<Doc, Info> info;\n\n};\n\n\n");
}

TEST(KQMDefinitionsRendererText, DefinitionTexts) {
  // The uuid is fixed, and its printed form is taken from the object itself, so the expected texts
  // do not depend on how the braces are put on.
  const NameSpace geo(UUId::parse("00000000-0000-4000-8000-0000000000a1"), "geo");
  const std::string g = geo.uuid.curlyBracedGuidString();
  auto model = KQMDefinitions::make();
  // The model has an enumeration and nothing that uses it. With no attachment there is no region
  // line, and the enumeration is written among the types left over at the end, in a plain
  // namespace block.
  model->enumerations.push_back(
      KQMEnumeration::make(TypeName(geo, "Color"),
                           {KQMEnumerationCase::make("Red", ""), KQMEnumerationCase::make("Green", "")}, ""));
  EXPECT_EQ(renderText(model, false, false),
            "namespace geo " + g + " {\n\nenum Color {\n  Red,\n  Green\n};\n\n}; // ns geo\n\n");
  // An empty model gives empty text even with both options on: no header, no namespace block and
  // no stray newline.
  EXPECT_EQ(renderText(KQMDefinitions::make(), true, true), "");

  // The same runtime id is given to several definitions below, so that the comment written behind
  // a definition can be compared in full.
  const UUId rid = UUId::parse("00000000-0000-4000-8000-000000000077");
  const std::string r = rid.curlyBracedGuidString();
  auto empty = KQMStructure::make(TypeName(geo, "P"), {}, "", rid);
  auto doc = KQMConcept::make(TypeName(geo, "Doc"), nullptr, "Text <b>&", rid);
  // KQM has no empty struct or enum: the writer refuses them, whatever the options.
  auto plain = KQMDefinitionsRendererText::make(KQMDefinitionsRenderConfiguration::make(false, false));
  // Code 22 is the refusal of a definition that KQM text cannot hold. The message names the kind,
  // the qualified name and the reason, and ends with the method that refused.
  TestSupport::expectError(
      [&] { plain->renderStructure(empty, geo); }, "KQMErrors", 22,
      "struct geo::P has no form in KQM text: it has no fields, and KQM refuses an empty "
      "struct [renderStructure].",
      "Tavik.KQMDefinitionsRendererText");
  // The refusal comes before anything is written, so the renderer's text is still empty and holds
  // no half-written struct.
  EXPECT_EQ(plain->str(), "");

  // Runtime ids without documentation: the id follows on the line of the definition as a comment,
  // which is why a text with ids can still be parsed.
  auto bare = KQMDefinitionsRendererText::make(KQMDefinitionsRenderConfiguration::make(false, true));
  bare->renderConcept(KQMConcept::make(TypeName(geo, "Doc"), nullptr, "", rid), geo);
  EXPECT_EQ(bare->str(), "concept Doc; // Runtime ID " + r + "\n\n");

  auto ids = KQMDefinitionsRendererText::make(KQMDefinitionsRenderConfiguration::make(true, true));
  ids->renderConcept(doc, geo);
  // Documentation goes out as it is: KQM, not HTML.
  EXPECT_EQ(ids->str(), "\"\"\"Text <b>&\"\"\"\nconcept Doc; // Runtime ID " + r + "\n\n");
  // The enumeration has no cases but has a runtime id, and ids are switched on. As with the struct
  // above, the text must stay empty after the refusal.
  auto none = KQMEnumeration::make(TypeName(geo, "E"), {}, "", rid);
  auto enumerations = KQMDefinitionsRendererText::make(KQMDefinitionsRenderConfiguration::make(false, true));
  TestSupport::expectError(
      [&] { enumerations->renderEnumeration(none, geo); }, "KQMErrors", 22,
      "enum geo::E has no form in KQM text: it has no cases, and KQM refuses an empty enum "
      "[renderEnumeration].",
      "Tavik.KQMDefinitionsRendererText");
  EXPECT_EQ(enumerations->str(), "");
}

// Takes one model through the four pairs of options. The text is parsed again and must give the
// registry digest of the source, and rendering the second model with the same options must give
// the same text, character for character. Since the digest has to match for texts without
// documentation too, dropping the documentation must not alter it.
TEST(KQMDefinitionsRendererText, RoundTripKeepsTheRegistry) {
  const Parsed first = parse(Schema);
  ASSERT_TRUE(first.ok) << first.errors();
  const std::string digest = first.definitions->hexDigest();
  for (const auto &[documentation, runtimeId] :
       std::vector<std::pair<bool, bool>>{{false, false}, {false, true}, {true, false}, {true, true}}) {
    const std::string text = renderText(first.model, documentation, runtimeId);
    const Parsed again = parse(text);
    ASSERT_TRUE(again.ok) << again.errors() << text;
    EXPECT_EQ(again.definitions->hexDigest(), digest) << text;
    EXPECT_EQ(renderText(again.model, documentation, runtimeId), text);
    // The shared type is written once, in the first region.
    EXPECT_EQ(count(text, "struct Shared {"), 1u);
    // Without a given list the regions follow the sorted attachment identifiers. app::Doc.info
    // sorts before app::Note.other, so Shared, which both documents use, belongs to the region of
    // Doc.info and has to be left out of the later one.
    EXPECT_LT(text.find("struct Shared {"), text.find("// Types for app::Note.other"));
    EXPECT_LT(text.find("// Types for app::Doc.info"), text.find("struct Shared {"));
    // The parent's namespace comes first; the unneeded type after the pools.
    EXPECT_LT(text.find("concept Thing;"), text.find("concept Doc is a base::Thing;"));
    // Unused is not reached from an attachment or a pool, so it is written only when the driver
    // collects the remaining definitions at the end.
    EXPECT_LT(text.find("attachment_function_pool Edits"), text.find("struct Unused {"));
    // This check does not depend on the documentation flag: the text of an enumeration case is
    // expected with both settings, unlike the text of a struct, which is counted against the flag
    // further down.
    EXPECT_NE(text.find("  \"\"\"The first.\"\"\"\n  Red,\n"), std::string::npos);
    EXPECT_NE(text.find("mutable int32 bump(key<Doc> k);"), std::string::npos);
    // Pools stand outside the namespace blocks. The expected line has the return type with its
    // namespace and the parameter type without, and the digest check above has already held both
    // forms to the same registry.
    EXPECT_NE(text.find("app::Info make(int32 a, Color c);"), std::string::npos);
    EXPECT_NE(text.find("  string name = \"a <b> & c\";\n"), std::string::npos);
    EXPECT_NE(text.find("  uuid id = " + UId + ";\n"), std::string::npos);
    // With ids on, the club's line goes on with the id comment; with ids off it ends right after
    // the semicolon. The check stops at the opening brace because the id of this club is not fixed
    // by the test.
    EXPECT_NE(text.find("club Taggable;" + std::string(runtimeId ? " // Runtime ID {" : "\n")),
              std::string::npos);
    EXPECT_EQ(count(text, "\"\"\"What a document holds.\"\"\""), documentation ? 1u : 0u);
    // Three concepts, one club, one enumeration, four structures and three attachments make 12.
    // Memberships, pools and their functions add none, so a definition added to the schema changes
    // this number.
    EXPECT_EQ(count(text, "// Runtime ID"), runtimeId ? 12u : 0u);
  }
  // The path is built by joining string literals, so the macro has to be a string literal itself.
  // The example gives the round trip a source that was not written for this test; it is rendered
  // once with both options off and once with both on.
  const Parsed library = parse(readFile(TAVIK_TEST_DATA_DIR "/../../../examples/library.kqm"));
  ASSERT_TRUE(library.ok) << library.errors();
  for (bool flag : {false, true}) {
    const Parsed again = parse(renderText(library.model, flag, flag));
    ASSERT_TRUE(again.ok) << again.errors();
    EXPECT_EQ(again.definitions->hexDigest(), library.definitions->hexDigest());
  }
}

// ---- driver -------------------------------------------------------------------------

// Writes one line per call, to check the driver's order.
class RecordingRenderer final : public KQMDefinitionsRendering {
public:
  // renderBegin is not overridden and leaves no line in the record. The overrides below note only
  // the call and the name they are given, so two records are equal when the driver made the same
  // recorded calls in the same order.
  void renderRegionBegin(const std::string &text) override { _out << "region " << text << "\n"; }
  // There is no space behind "end region", unlike the other lines: the driver passes an empty text
  // here, and the line then reads exactly "end region".
  void renderRegionEnd(const std::string &text) override { _out << "end region" << text << "\n"; }
  void renderNameSpaceBegin(const NameSpace &ns) override { _out << "ns " << ns.name << "\n"; }
  void renderNameSpaceEnd(const NameSpace &ns) override { _out << "end ns " << ns.name << "\n"; }
  void renderConcept(const std::shared_ptr<KQMConcept> &c, const NameSpace &) override {
    _out << "concept " << c->typeName.name() << "\n";
  }
  void renderClub(const std::shared_ptr<KQMClub> &c, const NameSpace &) override {
    _out << "club " << c->typeName.name() << "\n";
  }
  void renderEnumeration(const std::shared_ptr<KQMEnumeration> &e, const NameSpace &) override {
    _out << "enum " << e->typeName.name() << "\n";
  }
  void renderStructure(const std::shared_ptr<KQMStructure> &s, const NameSpace &) override {
    _out << "struct " << s->typeName.name() << "\n";
  }
  // An attachment is passed on outside the namespace begin and end calls, so its own namespace is
  // recorded with it. For the types that would be needless, since the "ns" line before them
  // already tells it.
  void renderAttachment(const std::shared_ptr<KQMAttachment> &a, const NameSpace &ns) override {
    _out << "attachment " << a->typeName.name() << " in " << ns.name << "\n";
  }
  // The inspector is ignored. The record shows where a pool stands among the other calls, not
  // which functions it has.
  void renderFunctionPool(const std::shared_ptr<KQMFunctionPool> &p,
                          const std::shared_ptr<KQMDefinitionsInspector> &) override {
    _out << "pool " << p->name << "\n";
  }
  void renderAttachmentFunctionPool(const std::shared_ptr<KQMAttachmentFunctionPool> &p,
                                    const std::shared_ptr<KQMDefinitionsInspector> &) override {
    _out << "attachment pool " << p->name << "\n";
  }
  std::string str() const override { return _out.str(); }

private:
  std::ostringstream _out;
};

// Float and double defaults are written in forms the parser reads back to the
// same numbers, small exponents included; the infinities and NaN have none
// in KQM, and the writer refuses them instead of writing what cannot be read.
TEST(KQMDefinitionsRendererText, RealDefaultsReadBackOrAreRefused) {
  // The values are spelled in the source in other ways than the writer's. 0.0000001 has to come
  // back as 1e-7, -0.00001 as -1e-5 and 1e300 as 1e+300, while the digest shows that the numbers
  // themselves are unchanged.
  const Parsed small = parse("namespace n " + UApp +
                             " {\n  struct S {\n    double d = 0.0000001;\n    float f = -0.00001;\n"
                             "    vec<double, 2> v = {1.0e-20, 1e300};\n  };\n};\n");
  ASSERT_TRUE(small.ok) << small.errors();
  const std::string text = renderText(small.model, false, false);
  const Parsed back = parse(text);
  ASSERT_TRUE(back.ok) << back.errors() << text;
  EXPECT_EQ(back.definitions->hexDigest(), small.definitions->hexDigest()) << text;
  EXPECT_NE(text.find("  double d = 1e-7;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  float f = -1e-5;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  vec<double, 2> v = {1e-20, 1e+300};\n"), std::string::npos) << text;

  // The infinities and NaN have no KQM spelling, so a model that holds them cannot come from a
  // parsed text. It is made from a registry built by hand and converted to a KQM model.
  const NameSpace ns(UUId::parse("00000000-0000-4000-8000-0000000000a2"), "n");
  const double inf = std::numeric_limits<double>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::shared_ptr<const Value>, std::string>> cases = {
      {ValueDouble::make(inf), "inf"},
      {ValueDouble::make(-inf), "-inf"},
      {ValueFloat::make(nan), "nan"},
  };
  // The value goes in as the default of the single field x of a structure S, so the refusal can
  // name the literal, the field and the structure. Its code is 21, for a literal without a form,
  // where a definition without a form gives 22.
  for (const auto &[value, written] : cases) {
    auto definitions = Definitions::make();
    auto descriptor = TypeStructureDescriptor::make("S", "");
    descriptor->addField("x", value, "");
    definitions->createStructure(ns, descriptor);
    const auto model = DefinitionsToKQMDefinitions::convert(definitions);
    TestSupport::expectError([&] { renderText(model, false, false); }, "KQMErrors", 21,
                             "the literal " + written +
                                 " of field x of struct n::S has no form in KQM text: KQM text writes finite "
                                 "numbers only [renderStructure].",
                             "Tavik.KQMDefinitionsRendererText");
  }
}

// Names resolve over the whole text, and only parents, memberships and what
// fields are made of tie namespaces (keys, vecs and mats tie none): sources
// whose namespaces key each other read back whatever the order of their ids,
// and models whose namespaces really use each other are refused, naming both
// and a use each way, whichever closes the circle.
TEST(KQMDefinitionsRendererText, NamespacesThatUseEachOther) {
  const std::vector<std::string> ids = {"{a1a1a1a1-0000-4000-8000-000000000001}",
                                        "{b2b2b2b2-0000-4000-8000-000000000002}"};
  for (const auto &[first, second] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}) {
    SCOPED_TRACE(ids[first]);
    // People really uses Tracker through the field of type Tracker::Stage. Tracker mentions People
    // only in keys, inside an optional and a tuple. Only the first ties the namespaces, so the
    // source is no circle, and the keys may point at a namespace that stands later in the text.
    // Swapping the two ids makes each namespace the lower one in turn.
    const Parsed keyed = parse(
        "namespace People " + ids[first] +
        " { concept Person; struct Profile { key<Tracker::Project> favourite; "
        "map<string, vector<key<Tracker::Project>>> watching; vec<float, 2> place; Tracker::Stage stage; };\n"
        "attachment<Person, Profile> profile; };\n"
        "namespace Tracker " +
        ids[second] +
        " { concept Project; enum Stage { open, closed }; struct Issue { optional<key<People::Person>> who; "
        "tuple<key<People::Person>, int8> pair; };\nattachment<Project, Issue> issue; };\n");
    ASSERT_TRUE(keyed.ok) << keyed.errors();
    // The flag turns documentation and runtime ids on together, so the comments written behind
    // definitions are read back here as well.
    for (bool flag : {false, true}) {
      const std::string text = renderText(keyed.model, flag, flag);
      const Parsed back = parse(text);
      ASSERT_TRUE(back.ok) << back.errors() << text;
      EXPECT_EQ(back.definitions->hexDigest(), keyed.definitions->hexDigest()) << text;
    }
  }

  using namespace KQMTest;
  const NameSpace a = nameSpace("A", 1), b = nameSpace("B", 2), c = nameSpace("C", 3);
  // The attachment makes the driver start from a chosen key and document, which decides the order
  // in which the definitions are written and so which of them is refused.
  const auto attach = [](KQMDefinitions &model, const NameSpace &ns, const std::string &name,
                         KQMTypeReferencePtr key, KQMTypePtr document) {
    model.attachments.push_back(
        KQMAttachment::make(TypeName(ns, name), std::move(key), std::move(document), ""));
  };
  // Adds an enumeration with the single case x to the model and returns a reference to it, so that
  // a row can define it and use it as a field's type in one expression.
  const auto enumeration = [](KQMDefinitions &model, const NameSpace &ns, const std::string &name) {
    model.enumerations.push_back(
        KQMEnumeration::make(TypeName(ns, name), {KQMEnumerationCase::make("x", "")}, ""));
    return ref(ns, name, KQMTypeReferenceDomain::Enumeration);
  };
  // name, the model, the refusal ("" for written and read back)
  struct Case {
    std::string name;
    std::function<void(KQMDefinitions &)> build;
    // A piece that has to occur in the message, not the whole of it. The last row keeps it short,
    // because it does not fix which definition is named.
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a key back against a field",
       [&](KQMDefinitions &m) {
         // SB in B holds a vector of A::SA, which ties B to A. SA only keys B::CB, which ties
         // nothing. A can therefore be written before B, and the model is accepted.
         addConcept(m, a, "CA");
         addConcept(m, b, "CB");
         addStructure(m, a, "SA", {field("k", KQMTypeKey::make(concept_(b, "CB")))});
         addStructure(m, b, "SB", {field("s", KQMTypeVector::make(structure(a, "SA")))});
         attach(m, b, "b", concept_(b, "CB"), structure(b, "SB"));
       },
       ""},
      {"a parent against a field",
       [&](KQMDefinitions &m) {
         // B is tied to A by the parent of CB, and A to B by the field s of SA. The attachment
         // needs CA and SA, and through SA also SB; nothing among these needs CB. So CB comes
         // last, with the leftover types, and it is the definition whose writing is refused.
         addConcept(m, a, "CA");
         addConcept(m, b, "CB", concept_(a, "CA"));
         addStructure(m, b, "SB", {field("i", KQMTypeReference::Int32())});
         addStructure(m, a, "SA", {field("s", structure(b, "SB"))});
         attach(m, a, "a", concept_(a, "CA"), structure(a, "SA"));
       },
       "concept B::CB has no form in KQM text: its namespace B and the namespace A use each other, and KQM "
       "refuses namespaces that do (B is recursive with A): concept B::CB is a A::CA; struct A::SA has the "
       "field s of type B::SB [renderConcept]."},
      {"enums each way, in containers",
       [&](KQMDefinitions &m) {
         // Both uses sit inside containers, a map one way and a tuple the other, and must count as
         // direct fields would. The region of attachment a comes first and takes SA and EB with
         // it; SB follows in the region of b, closes the circle and is the one named.
         addConcept(m, a, "CA");
         const auto eb = enumeration(m, b, "EB");
         const auto ea = enumeration(m, a, "EA");
         addStructure(m, a, "SA", {field("e", KQMTypeMap::make(KQMTypeReference::String(), eb))});
         addStructure(m, b, "SB", {field("e", KQMTypeTuple::make({KQMTypeReference::Int8(), ea}))});
         attach(m, a, "a", concept_(a, "CA"), structure(a, "SA"));
         attach(m, a, "b", concept_(a, "CA"), structure(b, "SB"));
       },
       "struct B::SB has no form in KQM text: its namespace B and the namespace A use each other, and KQM "
       "refuses namespaces that do (B is recursive with A): struct B::SB has the field e of type A::EA; "
       "struct A::SA has the field e of type B::EB [renderStructure]."},
      // In its club's namespace the membership would close a circle of three:
      // it is written in its member's.
      {"a membership that would close a circle of three",
       [&](KQMDefinitions &m) {
         // B is tied to A by the parent, and A to C by the enumeration. A membership in C would
         // tie C to B and close C, B, A, C. Written in B it ties B to C, which B reaches through A
         // anyway, so no circle arises.
         addConcept(m, a, "CA");
         addConcept(m, b, "CB", concept_(a, "CA"));
         m.clubs.push_back(KQMClub::make(TypeName(c, "K"), {concept_(b, "CB")}, ""));
         addStructure(m, a, "SA", {field("k", enumeration(m, c, "EC"))});
         attach(m, a, "a", concept_(a, "CA"), structure(a, "SA"));
       },
       ""},
      {"a membership across a circle of parents and fields",
       [&](KQMDefinitions &m) {
         // Parent and field already tie A and B both ways, wherever the membership is put, so
         // moving it cannot help and the model has to be refused.
         addConcept(m, a, "CA");
         addConcept(m, b, "CB", concept_(a, "CA"));
         m.clubs.push_back(KQMClub::make(TypeName(a, "K"), {concept_(b, "CB")}, ""));
         addStructure(m, b, "SB", {field("i", KQMTypeReference::Int32())});
         addStructure(m, a, "SA", {field("s", structure(b, "SB"))});
         attach(m, a, "a", concept_(a, "CA"), structure(a, "SA"));
       },
       "its namespace "},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.name);
    auto model = KQMDefinitions::make();
    row.build(*model);
    // These models are built by hand and have no registry to compare with, so an accepted row is
    // checked only by whether its text parses.
    if (row.refusal.empty()) {
      const std::string text = renderText(model, false, false);
      EXPECT_TRUE(parse(text).ok) << parse(text).errors() << text;
      continue;
    }
    const Error error = TestSupport::thrown([&] { renderText(model, false, false); });
    EXPECT_EQ(error.domain + " " + std::to_string(error.code), "KQMErrors 22") << error.message;
    EXPECT_NE(error.message.find(row.refusal), std::string::npos) << error.message;
    // The circle is named in the same words whichever definition closes it, so this holds for each
    // refused row, also for the last one with its short piece.
    EXPECT_NE(error.message.find(" use each other, and KQM refuses namespaces that do"), std::string::npos);
  }
}

// Seeded sources of two to four namespaces whose clubs' memberships stand in a
// random namespace (the club's, the member's or another) and whose real
// fields hold the ends of their range: each source that parses is written,
// never refused, and reads back as its registry, from its own model and from
// the model of its registry.
TEST(KQMDefinitionsRendererText, SeededSourcesThatParseReadBack) {
  // The spellings sit at the edges of single precision: the largest finite value in two spellings,
  // values close to the smallest normal one, and values at the very bottom of the subnormal range.
  // 3.14159265 has more digits than a float can keep. The parse rounds them, and the written form
  // has to lead back to the rounded value.
  const std::vector<std::string> floats = {"3.40282347e+38", "3.4028235e38",  "-3.4028235e38",
                                           "1.17549435e-38", "1.1754942e-38", "1e-45",
                                           "-1.4e-45",       "0.1",           "3.14159265"};
  const std::vector<std::string> doubles = {"1.7976931348623157e308",
                                            "-1.7976931348623157e308",
                                            "1.7976931348623155e308",
                                            "2.2250738585072014e-308",
                                            "5e-324",
                                            "1e-310",
                                            "3.141592653589793",
                                            "-7.25e21"};
  // The seed is fixed, so a round that fails will fail again on the next run. Adding or removing a
  // draw shifts the draws after it and with them the sources that are tested.
  std::mt19937 random(98);
  // The list must not be empty, since its size is the divisor. The callers test the lists of
  // concepts and enumerations where these can still be empty; the lists of numbers are constants
  // with entries.
  const auto pick = [&random](const auto &list) { return list[random() % list.size()]; };
  int parsed = 0;
  for (int round = 0; round < 200; ++round) {
    // Gives two, three or four namespaces. The bodies are sized at once, because the membership
    // lines are added later to whichever namespace is drawn. Within this loop the local name hides
    // the counting helper.
    const size_t count = 2 + random() % 3;
    std::vector<std::string> names, bodies(count);
    std::vector<std::string> concepts, enums;
    std::vector<std::pair<size_t, std::string>> clubs;
    for (size_t i = 0; i < count; ++i)
      names.push_back("N" + std::to_string(i));
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0, n = 1 + random() % 2; j < n; ++j) {
        // A parent is drawn only from concepts recorded so far, in about two cases of five.
        // Parents therefore cannot form a circle, and a parent in another namespace is in an
        // earlier one. The enumerations below are drawn in the same way, so ties through parents
        // and fields lead from later namespaces to earlier ones, and only a membership can close a
        // circle.
        const std::string parent = !concepts.empty() && random() % 5 < 2 ? pick(concepts) : "";
        bodies[i] += "concept C" + std::to_string(j) + (parent.empty() ? "" : " is a " + parent) + ";\n";
        concepts.push_back(names[i] + "::C" + std::to_string(j));
      }
      if (random() % 2) {
        bodies[i] += "enum E { x, y };\n";
        enums.push_back(names[i] + "::E");
      }
      // The club is recorded with the index of its namespace, which is needed afterwards when its
      // membership is to stand beside it.
      if (random() % 5 < 3) {
        bodies[i] += "club K;\n";
        clubs.emplace_back(i, names[i] + "::K");
      }
      std::string fields = "float f = " + pick(floats) + "; double d = " + pick(doubles) +
                           "; vec<float, 2> v = {" + pick(floats) + ", " + pick(floats) + "};";
      if (!enums.empty() && random() % 2)
        fields += " " + pick(enums) + " e = .y;";
      // Refers to C0 without a check: the loop above writes one or two concepts and starts at C0,
      // so that one exists in each namespace.
      bodies[i] += "struct S { " + fields + " };\nattachment<C0, S> a;\n";
    }
    // Runs after the bodies are made, so that a concept of a later namespace can be a member too.
    // That is what can tie an earlier namespace to a later one.
    for (const auto &[clubAt, club] : clubs) {
      for (size_t n = 1 + random() % 2; n > 0; --n) {
        const std::string member = pick(concepts);
        // Reads the index out of the name: "N2::C1" has '2' as its second character, which gives
        // 2. This works while the index has one digit, and there are at most four namespaces.
        const size_t memberAt = static_cast<size_t>(member[1] - '0');
        // 0 puts the membership in the club's namespace, 1 in the member's, and 2 in one drawn at
        // random, which may turn out to be one of the first two. Club and member are written with
        // their namespaces, so the line means the same wherever it stands.
        const size_t choice = random() % 3;
        const size_t at = choice == 0 ? clubAt : choice == 1 ? memberAt : random() % count;
        bodies[at] += "membership " + club + " " + member + ";\n";
      }
    }
    std::string source;
    for (size_t i = 0; i < count; ++i) {
      // The id takes 38 characters and the closing zero makes 39, so 48 are enough. The first
      // group is random, which makes the order of the ids independent of the order N0, N1 and so
      // on.
      char id[48];
      std::snprintf(id, sizeof id, "{%08x-0000-4000-8000-%012x}", static_cast<unsigned>(random()),
                    static_cast<unsigned>(random()));
      source += "namespace " + names[i] + " " + id + " {\n" + bodies[i] + "};\n";
    }
    const Parsed first = parse(source);
    // A source may fail here for one reason only, namespaces that use each other through a
    // membership. Another error would mean that the generator writes broken KQM, and the check
    // then fails with the source in its message.
    if (!first.ok) {
      // namespaces that use each other in the source itself
      EXPECT_NE(first.errors().find("is recursive with"), std::string::npos) << first.errors() << source;
      continue;
    }
    ++parsed;
    SCOPED_TRACE(source);
    // The same registry is written from two models, the one the parser made and the one converted
    // from the registry. They need not be alike in order or detail, but both texts have to lead
    // back to the first digest.
    for (const auto &model : {first.model, DefinitionsToKQMDefinitions::convert(first.definitions)}) {
      std::string text;
      // A refusal would be thrown as an exception, so the call must not throw: what parsed has to
      // be writable. Odd rounds add the runtime id comments.
      ASSERT_NO_THROW(text = renderText(model, false, round % 2 == 1));
      const Parsed back = parse(text);
      ASSERT_TRUE(back.ok) << back.errors() << text;
      EXPECT_EQ(back.definitions->hexDigest(), first.definitions->hexDigest()) << text;
    }
  }
  // Rounds whose source does not parse are skipped. More than 60 of the 200 have to get through,
  // so that the test cannot pass by skipping nearly everything.
  EXPECT_GT(parsed, 60);
}

// What the parse refuses in a text is refused before it is written: a
// default past the budget the reader sets, one name defined twice in a
// namespace (even where the driver writes only one of them), an attachment
// written twice. Beside each, the neighbour that is written.
TEST(KQMDefinitionsRendererText, WhatTheParseRefusesIsRefusedWhenWritten) {
  using namespace KQMTest;
  const NameSpace n = nameSpace("N", 1);
  // A vec of 16777216 doubles of 8 bytes holds 134217728 bytes. Four of them make 536870912,
  // exactly the limit named in the expected messages, so the rows can stand on the limit or go
  // just past it.
  const auto big = [] { return KQMTypeVec::make(KQMTypeReference::Double(), 16777216); };
  // The four large fields are named f0 to f3 and come first. A field passed in addition goes
  // behind them, which is why the first row calls its own f4.
  const auto fourVecs = [&](std::vector<std::shared_ptr<KQMStructureField>> rest) {
    std::vector<std::shared_ptr<KQMStructureField>> fields;
    for (int i = 0; i < 4; ++i)
      fields.push_back(field("f" + std::to_string(i), big()));
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
  };
  // Adds the concept C at the end of the concepts and an attachment a with that key. Rows that
  // replace C afterwards reach it through front() or back(), so what they add before this call
  // decides where C stands.
  const auto attached = [&](KQMDefinitions &m, KQMTypePtr document) {
    addConcept(m, n, "C");
    m.attachments.push_back(KQMAttachment::make(TypeName(n, "a"), concept_(n, "C"), std::move(document), ""));
  };
  struct Case {
    std::string name;
    std::function<void(KQMDefinitions &)> build;
    // As in the test above, this is a piece to look for in the message, and some rows leave out
    // the name where the order of writing would decide it.
    std::string refusal; // "" for written
  };
  const std::vector<Case> cases = {
      {"four vecs and an int8",
       [&](KQMDefinitions &m) {
         // The int8 takes the total from 536870912 to 536870928 in the expected message, 16 more,
         // and so past the limit.
         addStructure(m, n, "S0", fourVecs({field("f4", KQMTypeReference::Int8())}));
         attached(m, structure(n, "S0"));
       },
       "struct N::S0 has no form in KQM text: its default would hold 536870928 bytes in place, past the "
       "limit "
       "of 536870912 that the reader sets on a default [renderStructure]."},
      {"four vecs",
       [&](KQMDefinitions &m) {
         // The same structure without the int8 stands exactly on the limit and is written, so the
         // limit itself is still allowed.
         addStructure(m, n, "S0", fourVecs({}));
         attached(m, structure(n, "S0"));
       },
       ""},
      {"four vecs in a structure and an int8 beside it",
       [&](KQMDefinitions &m) {
         // S0 alone stays on the limit and passes. T holds it in place and adds an int8, so the
         // sum passes the limit only in T, and T is the one named. The count has to go through
         // nested structures.
         addStructure(m, n, "S0", fourVecs({}));
         addStructure(m, n, "T", {field("s", structure(n, "S0")), field("i", KQMTypeReference::Int8())});
         attached(m, structure(n, "T"));
       },
       "struct N::T has no form in KQM text: its default would hold 536870928 bytes"},
      {"the structure in an optional",
       [&](KQMDefinitions &m) {
         // In an optional S0 does not count towards the default of T, so the same two fields are
         // now accepted.
         addStructure(m, n, "S0", fourVecs({}));
         addStructure(
             m, n, "T",
             {field("s", KQMTypeOptional::make(structure(n, "S0"))), field("i", KQMTypeReference::Int8())});
         attached(m, structure(n, "T"));
       },
       ""},
      {"a tuple past the budget as a document",
       [&](KQMDefinitions &m) {
         // Here the large value belongs to no structure. The document of the attachment is
         // measured itself, and the refusal names the attachment and comes from the method that
         // writes it.
         attached(m, KQMTypeTuple::make({big(), big(), big(), big(), KQMTypeReference::Int8()}));
       },
       "attachment N::a has no form in KQM text: the default of its document would hold 536870928 bytes in "
       "place, past the limit of 536870912 that the reader sets on a default [renderAttachment]."},
      {"a concept and an enum of one name",
       [&](KQMDefinitions &m) {
         // A lookup by name that asks for concepts first would find only the concept, and the
         // enumeration would be dropped without a word. The check therefore has to look at the
         // whole model, not just at what is being written.
         attached(m, KQMTypeReference::Int32());
         m.enumerations.push_back(
             KQMEnumeration::make(TypeName(n, "C"), {KQMEnumerationCase::make("x", "")}, ""));
       },
       "concept N::C has no form in KQM text: its name is also the name of an enum of its namespace in the "
       "model, and KQM gives each concept, club, enum and struct of a namespace a name of its own "
       "[renderConcept]."},
      {"an enum of that name in another namespace",
       [&](KQMDefinitions &m) {
         attached(m, KQMTypeReference::Int32());
         m.enumerations.push_back(
             KQMEnumeration::make(TypeName(nameSpace("M", 2), "C"), {KQMEnumerationCase::make("x", "")}, ""));
       },
       ""},
      {"two structures of one name",
       [&](KQMDefinitions &m) {
         addStructure(m, n, "S", {field("i", KQMTypeReference::Int8())});
         addStructure(m, n, "S", {field("j", KQMTypeReference::Int8())});
         attached(m, structure(n, "S"));
       },
       "struct N::S has no form in KQM text: its name is also the name of another struct of its namespace"},
      {"a concept that is its own parent",
       [&](KQMDefinitions &m) {
         attached(m, KQMTypeReference::Int32());
         // attached() has added the only concept of this model, so the first one is C. It is
         // replaced by a C whose parent is C itself.
         m.concepts.front() = KQMConcept::make(TypeName(n, "C"), concept_(n, "C"), "");
       },
       "concept N::C has no form in KQM text: its parents lead back to it, and KQM refuses a concept that is "
       "its own ancestor (N::C is recursive with N::C): concept N::C is a N::C [renderConcept]."},
      {"concepts that are each other's parents",
       [&](KQMDefinitions &m) {
         // The circle is between A and B, and C only leads into it. C was added last, so back() is
         // the one replaced. The expected piece leaves open which concept is named.
         addConcept(m, n, "B", concept_(n, "A"));
         addConcept(m, n, "A", concept_(n, "B"));
         attached(m, KQMTypeReference::Int32());
         m.concepts.back() = KQMConcept::make(TypeName(n, "C"), concept_(n, "A"), "");
       },
       "its parents lead back to it, and KQM refuses a concept that is its own ancestor"},
      {"a chain of parents",
       [&](KQMDefinitions &m) {
         // B stands in the model before its parent A. Only the chain C, B, A matters, not the
         // order of the definitions, so the model is written.
         addConcept(m, n, "B", concept_(n, "A"));
         addConcept(m, n, "A");
         attached(m, KQMTypeReference::Int32());
         m.concepts.back() = KQMConcept::make(TypeName(n, "C"), concept_(n, "B"), "");
       },
       ""},
      {"a structure holding itself in an optional",
       [&](KQMDefinitions &m) {
         // An optional lifts the contents out of the size of the default, as a row above shows,
         // but it does not excuse a structure from holding itself.
         addStructure(m, n, "S", {field("s", KQMTypeOptional::make(structure(n, "S")))});
         attached(m, structure(n, "S"));
       },
       "struct N::S has no form in KQM text: it holds itself, and KQM refuses a struct that holds itself "
       "(N::S "
       "is recursive with N::S): struct N::S has the field s of type N::S [renderStructure]."},
      {"structures holding each other in collections",
       [&](KQMDefinitions &m) {
         // S reaches T through a vector, and T reaches S through the values of a map, so
         // collections have to be followed as well when looking for a structure that holds itself.
         addStructure(m, n, "S", {field("t", KQMTypeVector::make(structure(n, "T")))});
         addStructure(m, n, "T",
                      {field("s", KQMTypeMap::make(KQMTypeReference::String(), structure(n, "S")))});
         attached(m, structure(n, "S"));
       },
       "it holds itself, and KQM refuses a struct that holds itself"},
      {"one attachment twice",
       [&](KQMDefinitions &m) {
         attached(m, KQMTypeReference::Int32());
         // The same attachment stands twice in the model itself, which is refused. Repeats in the
         // list given to the driver are another matter: the end of the test expects them to be
         // dropped.
         m.attachments.push_back(m.attachments.back());
       },
       "attachment N::a has no form in KQM text: it is written a second time with the key C, and KQM "
       "refuses an attachment defined twice [renderAttachment]."},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.name);
    auto model = KQMDefinitions::make();
    row.build(*model);
    if (row.refusal.empty()) {
      const std::string text = renderText(model, false, false);
      EXPECT_TRUE(parse(text).ok) << parse(text).errors() << text;
      continue;
    }
    const Error error = TestSupport::thrown([&] { renderText(model, false, false); });
    EXPECT_EQ(error.domain + " " + std::to_string(error.code), "KQMErrors 22") << error.message;
    EXPECT_NE(error.message.find(row.refusal), std::string::npos) << error.message;
  }
  // Given once more, the attachment of a model is written once.
  auto model = KQMDefinitions::make();
  // Three mentions of one attachment in the given list have to produce the same text as a single
  // mention, without the refusal seen for a model that holds it twice.
  attached(*model, KQMTypeReference::Int32());
  const auto &only = model->attachments.front();
  EXPECT_EQ(renderText(model, false, false, {only, only, only}), renderText(model, false, false, {only}));
}

// Without the model a renderer knows only what it wrote: a reference to a
// type not written before it is refused, and the written one's count holds.
TEST(KQMDefinitionsRendererText, WithoutTheModelReferencesLookBack) {
  using namespace KQMTest;
  const NameSpace n = nameSpace("N", 1);
  // No driver is used here, so the renderer gets no inspector to look types up in. What it can
  // check a reference against is what it has written itself.
  auto renderer = KQMDefinitionsRendererText::make(KQMDefinitionsRenderConfiguration::make(false, false));
  // T holds S twice. That matters for the second attempt below, where the bytes of S are to be
  // counted two times.
  const auto user = KQMStructure::make(TypeName(n, "T"),
                                       {field("s", structure(n, "S")), field("t", structure(n, "S"))}, "");
  TestSupport::expectError(
      [&] { renderer->renderStructure(user, n); }, "KQMErrors", 22,
      "struct N::T has no form in KQM text: its type N::S names a struct not written before "
      "it [renderStructure].",
      "Tavik.KQMDefinitionsRendererText");
  // Three vecs of 134217728 bytes make 402653184, which is within the limit, so S is written. Two
  // of S in T make 805306368, past it. The renderer can only reach this number if it kept the
  // count of S from when it wrote it.
  std::vector<std::shared_ptr<KQMStructureField>> fields;
  for (int i = 0; i < 3; ++i)
    fields.push_back(field("f" + std::to_string(i), KQMTypeVec::make(KQMTypeReference::Double(), 16777216)));
  renderer->renderStructure(KQMStructure::make(TypeName(n, "S"), fields, ""), n);
  // The same structure that was refused for an unknown type now fails for its size, which shows
  // that S is known by now.
  const Error error = TestSupport::thrown([&] { renderer->renderStructure(user, n); });
  // rfind with position 0 can match only at the beginning, so this tests that the message starts
  // with the given text.
  EXPECT_EQ(
      error.message.rfind("struct N::T has no form in KQM text: its default would hold 805306368 bytes", 0),
      0u)
      << error.message;
}

// A field that names an enumeration or an any_concept of a namespace the
// model lacks is refused as an unknown type name, not left to the library.
TEST(KQMDefinitionsRenderer, ReferenceIntoAMissingNameSpaceIsAnError) {
  const NameSpace here(UUId::parse("00000000-0000-4000-8000-0000000000a3"), "here");
  const NameSpace gone(UUId::parse("00000000-0000-4000-8000-0000000000a4"), "gone");
  // Neither the namespace nor the type E is defined in the model; the field's type reference is
  // the only trace of them. Both kinds of reference have to end in the same error.
  for (const auto domain : {KQMTypeReferenceDomain::Enumeration, KQMTypeReferenceDomain::AnyConcept}) {
    auto model = KQMDefinitions::make();
    const auto type = KQMTypeReference::make(TypeName(gone, "E"), domain);
    model->structures.push_back(KQMStructure::make(
        TypeName(here, "S"),
        {KQMStructureField::make("f", type, KQMLiteralValue::make(KQMLiteralDomain::None, ""), "")}, ""));
    // The error comes from the inspector, not from the text renderer, and names the missing type.
    // It is raised while the namespaces are being collected.
    TestSupport::expectError([&] { renderText(model, false, false); }, "TypeErrors", 90,
                             "Unknown type name id gone::E [collectNameSpaces].",
                             "Tavik.KQMDefinitionsInspector");
  }
}

TEST(KQMDefinitionsRenderer, OrderOfRegionsPoolsAndTypes) {
  const Parsed p = parse(Schema);
  ASSERT_TRUE(p.ok) << p.errors();
  const auto configuration = KQMDefinitionsRenderConfiguration::make(false, false);
  // Makes a new recorder for each call, so that a record holds the calls of one rendering only.
  const auto render = [&](const std::vector<std::shared_ptr<KQMAttachment>> &list) {
    return KQMDefinitionsRenderer::render(p.model, configuration, std::make_shared<RecordingRenderer>(),
                                          list);
  };
  // Note and Taggable belong to the first region because Info has a field of type key<Taggable>,
  // and a club needs its members. By the third region the club is already written, so that region
  // has no namespace lines. The pools come next, without a namespace block since their types are
  // written, and Unused closes the record.
  EXPECT_EQ(render({}),
            "region // Types for app::Doc.info\n"
            "ns base\nconcept Thing\nend ns base\n"
            "ns app\nstruct Shared\nenum Color\nconcept Doc\nconcept Note\nclub Taggable\nstruct Info\n"
            "end ns app\n"
            "attachment info in app\nend region\n"
            "region // Types for app::Note.other\nns app\nstruct Other\nend ns app\n"
            "attachment other in app\nend region\n"
            "region // Types for app::Taggable.tag\nattachment tag in app\nend region\n"
            "pool Tools\nattachment pool Edits\n"
            "ns app\nstruct Unused\nend ns app\n");
  // Within a namespace the types come in dependency order (a structure's
  // field types and a concept's parent first); a given list: its order, each
  // attachment once, no pools, no unneeded types.
  const auto &a = p.model->attachments;
  // a[1] is the attachment other, on Note. Its closure takes in Shared, Doc and Thing but not the
  // club, since nothing here refers to Taggable. Info, the pools and Unused are absent as well.
  EXPECT_EQ(render({a[1], a[1]}),
            "region // Types for app::Note.other\n"
            "ns base\nconcept Thing\nend ns base\n"
            "ns app\nstruct Shared\nstruct Other\nconcept Doc\nconcept Note\nend ns app\n"
            "attachment other in app\nend region\n");
  // Each repeat is dropped at its later place, so the order is that of the first mentions, with
  // tag before other, although sorting would turn them round.
  EXPECT_EQ(render({a[2], a[1], a[2], a[1]}), render({a[2], a[1]}));
  EXPECT_EQ(KQMDefinitionsRenderer::render(KQMDefinitions::make(), configuration,
                                           std::make_shared<RecordingRenderer>(), {}),
            "");
  // A null entry in the given list is an error of the driver; it is not passed over.
  TestSupport::expectError([&] { render({nullptr}); }, "ContainerErrors", 0, "",
                           "Tavik.KQMDefinitionsRenderer");
}

// The walk as plainly as it can be written: a fresh dependency order of the
// whole closure for every region and pool, a namespace loop over every
// namespace, an ordered set of the names written. Slow on large models, and
// the reference that the renderer's texts are held to.
std::string plainRender(const std::shared_ptr<KQMDefinitions const> &model,
                        const std::shared_ptr<KQMDefinitionsRendering> &rendering,
                        const std::vector<std::shared_ptr<KQMAttachment>> &given) {
  const auto inspector = KQMDefinitionsInspector::make(model);
  // Has to come before the other calls on the renderer: it hands over the inspector, and with it
  // the model against which a renderer can check references.
  rendering->renderBegin(inspector);
  KQMDefinitionsNameSpaceDependency nameSpaceDependency;
  nameSpaceDependency.collect(inspector);
  const std::vector<NameSpace> nameSpaces = nameSpaceDependency.sorted();
  // Shared by the regions, the pools and the leftover types, so a definition is written where it
  // is first needed and skipped from then on.
  std::set<TypeName> written;
  const auto writeTypes = [&](const std::vector<std::shared_ptr<KQMType>> &types) {
    KQMDefinitionsDependency dependency(inspector);
    for (const auto &type : types)
      dependency.visit(type);
    // The sorted names run across namespaces. Putting them into groups keeps their order within a
    // namespace, so what a definition needs there still comes before it.
    std::map<NameSpace, std::vector<TypeName>> groups;
    for (const auto &name : dependency.sorted())
      groups[name.nameSpace()].push_back(name);
    // Goes through the namespaces in their dependency order and looks up the group for each.
    // Walking the map of groups would give the order of its keys, in which a namespace could come
    // before the one it depends on.
    for (const auto &nameSpace : nameSpaces) {
      const auto group = groups.find(nameSpace);
      if (group == groups.end())
        continue;
      // If the whole group has been written before, the namespace is passed over, so that no empty
      // block is opened and closed.
      bool all = true;
      for (const auto &name : group->second)
        all = all && written.count(name) > 0;
      if (all)
        continue;
      rendering->renderNameSpaceBegin(nameSpace);
      for (const auto &name : group->second) {
        if (written.count(name) > 0)
          continue;
        // The first kind that knows the name wins, so for a name defined both as a concept and as
        // an enumeration only the concept is written. The name counts as written from then on.
        if (auto c = inspector->queryConcept(name))
          rendering->renderConcept(c, nameSpace);
        else if (auto u = inspector->queryClub(name))
          rendering->renderClub(u, nameSpace);
        else if (auto e = inspector->queryEnumeration(name))
          rendering->renderEnumeration(e, nameSpace);
        else if (auto s = inspector->queryStructure(name))
          rendering->renderStructure(s, nameSpace);
        written.insert(name);
      }
      rendering->renderNameSpaceEnd(nameSpace);
    }
  };
  std::vector<std::shared_ptr<KQMAttachment>> list;
  // Repeats are found by comparing pointers and the first mention stays, which keeps the order of
  // the given list.
  for (const auto &attachment : given)
    if (std::find(list.begin(), list.end(), attachment) == list.end())
      list.push_back(attachment);
  // An empty list means the whole model, with the attachments ordered by identifier. This list is
  // not cleared of repeats, so an attachment held twice by the model is passed on twice.
  if (given.empty()) {
    list = model->attachments;
    std::sort(list.begin(), list.end(),
              [](const auto &a, const auto &b) { return a->identifier() < b->identifier(); });
  }
  for (const auto &attachment : list) {
    rendering->renderRegionBegin("// Types for " + attachment->identifier());
    // Key and document are collected into one dependency order, so their common types are sorted
    // together and written once.
    writeTypes({attachment->keyType, attachment->documentType});
    rendering->renderAttachment(attachment, attachment->typeName.nameSpace());
    rendering->renderRegionEnd("");
  }
  if (given.empty()) {
    // Generic because the two sorts of pools have different types while their functions are read
    // in the same way. The return type and the parameters are what must be written before a pool.
    const auto prototypeTypes = [](const auto &pool) {
      std::vector<std::shared_ptr<KQMType>> types;
      for (const auto &function : pool->functions) {
        types.push_back(function->prototype->returnType);
        for (const auto &parameter : function->prototype->parameters)
          types.push_back(parameter.type);
      }
      return types;
    };
    // The pools keep the order they have in the model and are not sorted. Pools of plain functions
    // come before the pools of attachment functions.
    for (const auto &pool : model->functionPools) {
      writeTypes(prototypeTypes(pool));
      rendering->renderFunctionPool(pool, inspector);
    }
    for (const auto &pool : model->attachmentFunctionPools) {
      writeTypes(prototypeTypes(pool));
      rendering->renderAttachmentFunctionPool(pool, inspector);
    }
    // Gathers the definitions of the whole model, not just the unused ones. What has been written
    // already is skipped in writeTypes, so only the rest comes out.
    std::vector<std::shared_ptr<KQMType>> rest;
    for (const auto &e : model->concepts)
      rest.push_back(e->typeReference);
    for (const auto &e : model->clubs)
      rest.push_back(e->typeReference);
    for (const auto &e : model->enumerations)
      rest.push_back(e->typeReference);
    for (const auto &e : model->structures)
      rest.push_back(e->typeReference);
    writeTypes(rest);
  }
  return rendering->str();
}

// Seeded models of every kind and mixture (chains, shared and cyclic uses,
// namespaces that use each other, pools, names defined twice), whole and for
// given lists with repeats (each written once): the renderer writes the plain
// walk's texts.
TEST(KQMDefinitionsRenderer, SeededModelsAreWrittenAsThePlainWalkWritesThem) {
  std::mt19937 random(4242);
  const auto configuration = KQMDefinitionsRenderConfiguration::make(true, true);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto model = KQMTest::randomModel(random, round % 3 == 2).model;
    // Starts with one empty list, which stands for the whole model. If the model has attachments,
    // a second list of one to six draws is added, in which an attachment may occur more than once.
    std::vector<std::vector<std::shared_ptr<KQMAttachment>>> lists = {{}};
    if (!model->attachments.empty()) {
      std::vector<std::shared_ptr<KQMAttachment>> list;
      for (size_t n = 1 + random() % 6; n > 0; --n)
        list.push_back(model->attachments[random() % model->attachments.size()]);
      lists.push_back(list);
    }
    for (const auto &list : lists) {
      // The record holds the calls in order, so this compares the sequence that the driver makes
      // with that of the plain walk, and not just the set of definitions written.
      EXPECT_EQ(
          KQMDefinitionsRenderer::render(model, configuration, std::make_shared<RecordingRenderer>(), list),
          plainRender(model, std::make_shared<RecordingRenderer>(), list));
      // The text renderer refuses what KQM cannot hold (a structure that holds
      // itself, say) under either order.
      const auto textOrRefusal = [](const auto &render) -> std::string {
        // A refusal is turned into a fixed word, because these models may hold what KQM text
        // cannot. Both sides then have to agree on whether the model is refused and, if it is not,
        // on the whole text; the message of the refusal is not compared.
        try {
          return render();
        } catch (const Error &) {
          return "refused";
        }
      };
      EXPECT_EQ(textOrRefusal([&] {
                  return KQMDefinitionsRenderer::render(
                      model, configuration, KQMDefinitionsRendererText::make(configuration), list);
                }),
                textOrRefusal([&] {
                  return plainRender(model, KQMDefinitionsRendererText::make(configuration), list);
                }));
    }
  }
}

// ---- HTML renderer --------------------------------------------------------------------

class OddLiteral final : public KQMLiteral {
public:
  // A kind of literal that the renderer has no branch for. Its representation is what the error
  // message is expected to show, in place of a guess at some output.
  std::string representation() const override { return "<text>"; }
};

// A type the renderer does not know. The three forms of its name are the same, so the message
// reads alike whether the type was being written inside a namespace or outside one.
class OddType final : public KQMType {
public:
  std::string representation() const override { return "odd<>"; }
  std::string representationIn(const NameSpace &) const override { return "odd<>"; }
  std::string representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &) const override {
    return "odd<>";
  }
};

TEST(KQMDefinitionsRendererHtml, DefinitionBlocks) {
  using H = HtmlRenderer;
  const NameSpace geo(UUId::parse("00000000-0000-4000-8000-0000000000a1"), "geo");
  auto html = KQMDefinitionsRendererHtml::make(KQMDefinitionsRenderConfiguration::make(false, false));
  // The enumeration has the documentation "doc", but documentation is off, so the expected block
  // contains no trace of it. The comma follows Red only, not the last case.
  html->renderEnumeration(
      KQMEnumeration::make(TypeName(geo, "Color"),
                           {KQMEnumerationCase::make("Red", ""), KQMEnumerationCase::make("Green", "")},
                           "doc"),
      geo);
  EXPECT_EQ(html->str(),
            "<div class='definition' id='geo::Color'><span class='clr_keyword'>enum</span>&nbsp;<span "
            "class='clr_user_type'>Color</span><span class='clr_operator'>{</span>\n<div "
            "class='indented'><span></span>Red,</div>\n<div class='indented'><span></span>Green</div>\n<span "
            "class='clr_operator'>}</span>;\n</div>\n");

  // Documentation is data: escaped inside its docstr block, quotes and all.
  auto documented = KQMDefinitionsRendererHtml::make(KQMDefinitionsRenderConfiguration::make(true, false));
  documented->renderConcept(KQMConcept::make(TypeName(geo, "Doc"), nullptr, "a<b & \"c\""), geo);
  // "</pre>" has 6 characters and the newline behind it makes 7, so the piece compared is the
  // documentation block with its line end.
  EXPECT_EQ(documented->str().substr(0, documented->str().find("</pre>") + 7),
            "<pre class='clr_docstr docstr '>\"\"\"a&lt;b &amp; &quot;c&quot;\"\"\"</pre>\n");

  // Names in the single-quoted id and href values lose their apostrophes
  // too; namespace names are escaped as element text.
  const NameSpace markup(UUId::create(), "n<s>");
  // An apostrophe would end a single-quoted attribute value, so it is escaped in id and href. In
  // the text of an element it does no harm and stays as it is. The checks below look for the same
  // names in both places.
  auto quoted = KQMDefinitionsRendererHtml::make(KQMDefinitionsRenderConfiguration::make(false, false));
  quoted->renderNameSpaceBegin(markup);
  quoted->renderConcept(
      KQMConcept::make(TypeName(markup, "O'Brien"),
                       KQMTypeReference::make(TypeName(geo, "a'b"), KQMTypeReferenceDomain::Concept), ""),
      markup);
  quoted->renderNameSpaceEnd(markup);
  const std::string q = quoted->str();
  EXPECT_NE(q.find(H::user_type("n&lt;s&gt;")), std::string::npos);
  EXPECT_NE(q.find("<div class='definition' id='n&lt;s&gt;::O&#39;Brien'>"), std::string::npos);
  EXPECT_NE(q.find(H::user_type("O'Brien")), std::string::npos);
  EXPECT_NE(q.find("href='#geo::a&#39;b'>geo::a'b</a>"), std::string::npos);
  EXPECT_NE(q.find("// ns n&lt;s&gt;"), std::string::npos);

  // Literals: a string keeps its quotes, a uuid shows no braces, an empty
  // list its two braces.
  const auto field = [](const std::string &name, KQMTypePtr type, std::shared_ptr<KQMLiteral> value) {
    // Shortens the rows below by leaving out the documentation, which is empty for these fields.
    return KQMStructureField::make(name, std::move(type), std::move(value), "");
  };
  auto structure = KQMStructure::make(
      TypeName(geo, "S"),
      {field("text", KQMTypeReference::String(),
             KQMLiteralValue::make(KQMLiteralDomain::String, "<a href='x'>")),
       field("id", KQMTypeReference::UUID(), KQMLiteralValue::make(KQMLiteralDomain::UUId, "u")),
       field("ownerKey", KQMTypeVector::make(KQMTypeReference::Int32()), KQMLiteralList::make({})),
       field("plain", KQMTypeReference::Int32(), KQMLiteralValue::make(KQMLiteralDomain::None, ""))},
      "");
  auto fields = KQMDefinitionsRendererHtml::make(KQMDefinitionsRenderConfiguration::make(false, false));
  fields->renderStructure(structure, geo);
  const std::string s = fields->str();
  // The markup inside the string is escaped, while the double quotes that belong to the literal
  // stand around it unescaped.
  EXPECT_NE(s.find(H::sp() + H::op("=") + H::sp() + H::string("\"&lt;a href='x'&gt;\"") + ";"),
            std::string::npos);
  EXPECT_NE(s.find(H::sp() + H::op("=") + H::sp() + H::uuid("u") + ";"), std::string::npos);
  // The name ownerKey is expected in the key markup even though the field is a vector of int32 and
  // not a key.
  EXPECT_NE(s.find(H::key("ownerKey") + H::sp() + H::op("=") + H::sp() + H::obr() + H::cbr() + ";"),
            std::string::npos);
  // A literal of the domain None means that there is no default, so the field ends right after its
  // name, without an equals sign.
  EXPECT_NE(s.find(H::tavik_type("int32") + H::sp() + "plain;"), std::string::npos);

  // The list starts with a literal the renderer can write and goes on with one it cannot, so the
  // failure happens in the middle of a field.
  auto odd =
      KQMStructure::make(TypeName(geo, "Odd"),
                         {field("xs", KQMTypeVector::make(KQMTypeReference::Int32()),
                                KQMLiteralList::make({KQMLiteralValue::make(KQMLiteralDomain::Integer, "1"),
                                                      std::make_shared<OddLiteral>()}))},
                         "");
  auto failing = KQMDefinitionsRendererHtml::make(KQMDefinitionsRenderConfiguration::make(false, false));
  const Error literal = TestSupport::thrown([&] { failing->renderStructure(odd, geo); });
  // The part of the message in front of the first colon is left out of the comparison; from there
  // on it has to match in full.
  const std::string what = literal.what();
  EXPECT_EQ(what.substr(what.find(':')),
            ":Tavik.KQMDefinitionsRendererHtml:KQMErrors:20:Unhandled literal for <text> [convertLiteral].");
  // The text renderer refuses a struct before writing anything of it. Here the output up to the
  // failing literal remains in the renderer.
  EXPECT_FALSE(failing->str().empty()); // what was written stays

  auto oddField =
      KQMStructure::make(TypeName(geo, "T"), {field("o", std::make_shared<OddType>(), nullptr)}, "");
  // The default of this field is null, and the expected error is the one for the type. The error
  // names convertTypeIn, the conversion used within a namespace.
  TestSupport::expectError([&] { failing->renderStructure(oddField, geo); }, "KQMErrors", 0,
                           "Unhandled type odd<> [convertTypeIn].", "Tavik.KQMDefinitionsRendererHtml");
  auto pool = KQMFunctionPool::make(
      UUId::create(), "P",
      {KQMFunction::make(
          KQMFunctionPrototype::make("f", {{"p", std::make_shared<OddType>()}}, KQMTypeReference::Int32()),
          "")},
      "");
  // Pools are written outside a namespace, so the same type is refused by convertType here. No
  // inspector is passed, and the error about the type still has to be the result.
  TestSupport::expectError([&] { failing->renderFunctionPool(pool, nullptr); }, "KQMErrors", 0,
                           "Unhandled type odd<> [convertType].", "Tavik.KQMDefinitionsRendererHtml");
}

TEST(KQMDefinitionsRendererHtml, FragmentReadByHtmlParserAndChromium) {
  const Parsed p = parse(Schema);
  ASSERT_TRUE(p.ok) << p.errors();
  std::vector<std::string> fragments;
  // The first fragment has both options off and the second has both on; the checks below pick them
  // by that index.
  for (bool flag : {false, true})
    fragments.push_back(renderHtml(p.model, flag, flag));
  // Both options false: only the documented enumeration cases have docstr blocks.
  EXPECT_EQ(count(fragments[0], "clr_docstr"), 2u);
  EXPECT_EQ(count(fragments[0], "Runtime ID"), 0u);
  // A string literal keeps its own double quotes around the escaped text.
  EXPECT_NE(fragments[1].find(HtmlRenderer::string("\"a &lt;b&gt; &amp; c\"")), std::string::npos);

  // The result is taken by index below: entry 0 belongs to the fragment without the options and
  // entry 1 to the one with them.
  const auto read = HtmlTest::pythonRead(fragments);
  // The elements the renderer writes itself. The schema's documentation contains <b> and <i>, so
  // if it went out unescaped the parser would report an element that is not in this set.
  const std::set<std::string> allowed = {"a", "div", "pre", "span"};
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i]["balanced"].get<bool>()) << read[i]["errors"].dump();
    EXPECT_TRUE(read[i]["duplicate_ids"].empty()) << read[i]["duplicate_ids"].dump();
    const auto ids = read[i]["ids"].get<std::vector<std::string>>();
    const std::set<std::string> idSet(ids.begin(), ids.end());
    const auto hrefs = read[i]["hrefs"].get<std::vector<std::string>>();
    EXPECT_FALSE(hrefs.empty());
    // The links have to stay within the fragment: a href starts with "#", and what follows must be
    // the id of a definition in the same fragment. The check on duplicate ids above makes that
    // target unique.
    for (const auto &href : hrefs) {
      ASSERT_EQ(href.substr(0, 1), "#");
      EXPECT_EQ(idSet.count(href.substr(1)), 1u) << href;
    }
    for (const auto &tag : read[i]["tags"])
      EXPECT_EQ(allowed.count(tag.get<std::string>()), 1u) << "element from data: " << tag;
  }
  // The parser gives the text back with its entities decoded, so the data must appear here just as
  // it stands in the schema.
  const std::string text = read[1]["text"];
  for (const char *data : {"A document <b>bold</b> & more.", "<i>last</i>", "\"a <b> & c\""})
    EXPECT_NE(text.find(data), std::string::npos) << data;

  // A browser also repairs markup and builds the page around it, so the fragment is put into a
  // full document with its style and read back from the DOM that Chromium made of it.
  const std::string dom = HtmlTest::chromiumDom(
      HtmlRenderer::document("KQM", HtmlRenderer::style(), HtmlRenderer::body(fragments[1])));
  const auto page = HtmlTest::pythonRead({dom});
  // More elements are allowed than for a fragment, since the document brings its own html, head,
  // meta, title, style and body. b and i are still missing from the set, so data that turned into
  // markup would be noticed here too.
  const std::set<std::string> pageTags = {"a",    "body", "div",  "head",  "html",
                                          "meta", "pre",  "span", "style", "title"};
  for (const auto &tag : page[0]["tags"])
    EXPECT_EQ(pageTags.count(tag.get<std::string>()), 1u) << "element from data: " << tag;
  EXPECT_NE(page[0]["text"].get<std::string>().find("A document <b>bold</b> & more."), std::string::npos);
}

} // namespace test_kqm_render
