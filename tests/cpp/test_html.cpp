// The HTML building blocks, the style sheet and page skeleton, and the type,
// value, annotated value and document tree views; fragments and a page are
// read back by Python's html.parser and by headless Chromium in processes of
// their own.
#include "Tavik_DocumentNode.h"
#include "Tavik_HtmlDocumentDetailsRender.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_HtmlValueRenderer.h"
#include "Tavik_HtmlValueRendererPretty.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Path.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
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
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include "html_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace test_html {

using namespace Tavik;
using H = HtmlRenderer;

const NameSpace Geo(UUId::parse("6f1c0d3e-8a51-4b7e-9c2d-0a1b2c3d4e5f"), "geo");
const NameSpace Sea(UUId::parse("0b9e4f6a-3c2d-4e1f-8a7b-6c5d4e3f2a1b"), "sea");

// Spans as the builders write them, spelled out so that the tables below
// check the builders too.
std::string sp(const std::string &cls, const std::string &text) {
  return "<span class='" + cls + "'>" + text + "</span>";
}
std::string opS(const std::string &t) { return sp("clr_operator", t); }
std::string numS(const std::string &t) { return sp("clr_number", t); }
std::string ttS(const std::string &t) { return sp("clr_tavik_type", t); }
std::string utS(const std::string &t) { return sp("clr_user_type", t); }
std::string kwS(const std::string &t) { return sp("clr_keyword", t); }
const std::string Lt = opS("&lt;");
const std::string Gt = opS("&gt;");
const std::string Int32 = ttS("int32");

std::shared_ptr<TypeConcept> point() {
  return TypeConcept::make(TypeName(Geo, "Point"), UUId::create(), nullptr, "");
}

std::shared_ptr<TypeEnumeration> color(const std::vector<std::string> &cases, const NameSpace &ns = Geo,
                                       const std::string &name = "Color") {
  auto descriptor = TypeEnumerationDescriptor::make(name, "");
  for (const auto &c : cases)
    descriptor->addCase(c, "");
  return TypeEnumeration::make(TypeName(ns, name), UUId::create(), descriptor);
}

std::shared_ptr<TypeStructure>
structure(const std::string &name, const std::vector<std::pair<std::string, std::shared_ptr<Type>>> &fields,
          const NameSpace &ns = Geo) {
  auto descriptor = TypeStructureDescriptor::make(name, "");
  for (const auto &[field, type] : fields)
    descriptor->addField(field, type, "");
  return TypeStructure::make(TypeName(ns, name), UUId::create(), descriptor);
}

std::shared_ptr<ValueVector> int32s(const std::vector<int32_t> &values) {
  auto vector = ValueVector::make(TypeVector::make(TypeInt32::Instance()), false, nullptr);
  for (auto v : values)
    vector->append(ValueInt32::make(v));
  return vector;
}

// ---- building blocks ----------------------------------------------------------

TEST(HtmlRenderer, BuildersWriteTheirFixedTexts) {
  struct Case {
    std::string got;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {H::span(), "<span></span>"},
      {H::span("", ""), "<span class=''></span>"},
      {H::op("+"), "<span class='clr_operator'>+</span>"},
      {H::keyword("true"), "<span class='clr_keyword'>true</span>"},
      {H::boolean("true"), H::keyword("true")},
      {H::user_type("P"), "<span class='clr_user_type'>P</span>"},
      {H::tavik_type("int8"), "<span class='clr_tavik_type'>int8</span>"},
      {H::number("1.5"), "<span class='clr_number'>1.5</span>"},
      {H::number(uint64_t(0)), "<span class='clr_number'>0</span>"},
      {H::number(std::numeric_limits<uint64_t>::max()),
       "<span class='clr_number'>18446744073709551615</span>"},
      {H::string("s"), "<span class='clr_string'>s</span>"},
      {H::quote("q"), "<span class='clr_quote'>q</span>"},
      {H::uuid("u"), "<span class='clr_uuid'>u</span>"},
      {H::comment("c"), "<span class='clr_comment'>c</span>"},
      {H::curlyBracedGUID("u"), opS("{") + "<span class='clr_uuid'>u</span>" + opS("}")},
      {H::key("DocumentKey"), "<span class='key'>DocumentKey</span>"},
      {H::key("MyKEYS"), "<span class='key'>MyKEYS</span>"},
      {H::key("Keys"), "<span class='key'>Keys</span>"},
      {H::key("keyboard"), "keyboard"},
      {H::key("keyring"), "keyring"},
      {H::key("monkey_id"), "monkey_id"},
      {H::key(""), ""},
      {H::type_ref("geo::P", "P"), "<a class='link_type clr_user_type' href='#geo::P'>P</a>"},
      {H::docstr("", ""), "<pre class='clr_docstr docstr '>\"\"\"\"\"\"</pre>\n"},
      {H::docstr("d", "indented"), "<pre class='clr_docstr docstr indented'>\"\"\"d\"\"\"</pre>\n"},
      {H::tq(), "\"\"\""},
      {H::obr(), opS("{")},
      {H::cbr(), opS("}")},
      {H::ocr(), opS("[")},
      {H::ccr(), opS("]")},
      {H::opa(), opS("(")},
      {H::cpa(), opS(")")},
      {H::och(), opS("&lt;")},
      {H::cch(), opS("&gt;")},
      {H::eq(), opS("=")},
      {H::odiv(), "<div>"},
      {H::odiv("c"), "<div class='c'>"},
      {H::odiv("c", ""), "<div class='c' id=''>"},
      {H::cdiv(), "</div>"},
      {H::sp(), "&nbsp;"},
      {H::ed(), "<div>&nbsp;</div>"},
      {H::cmsp(), ", &nbsp;"},
      {H::body("x"), "<body class='clr_background clr_text'>\nx\n</body>\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Data texts become element text: "&" first, so that an entity in the data
// shows as written; attribute values are single-quoted, so "'" goes too.
TEST(HtmlRenderer, EscapeTurnsDataIntoText) {
  struct Case {
    std::string text;
    std::string escaped;
    std::string attribute;
  };
  const std::vector<Case> cases = {
      {"a<b>&c &lt;\"", "a&lt;b&gt;&amp;c &amp;lt;&quot;", "a&lt;b&gt;&amp;c &amp;lt;&quot;"},
      {"plain text", "plain text", "plain text"},
      {"it's", "it's", "it&#39;s"},
      {"", "", ""},
      {"<script>alert('x')</script>", "&lt;script&gt;alert('x')&lt;/script&gt;",
       "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(H::escape(c.text), c.escaped);
    EXPECT_EQ(H::escapeAttribute(c.text), c.attribute);
  }
}

// The sheet and the skeleton, measured and hashed by Python's hashlib.
TEST(HtmlRenderer, StyleAndDocumentAreFixedTexts) {
  struct Case {
    std::string text;
    size_t size;
    long lineFeeds;
    std::string sha1;
  };
  const std::vector<Case> cases = {
      {H::style(), 619, 20, "2e2d6a2746d52a3bf5146742a64b07816c850bed"},
      {H::document("T", "", ""), 166, 9, "33164106c4c69d890f8b7874895fe73cc10bdf76"},
  };
  HtmlTest::TempDir dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto &c = cases[i];
    EXPECT_EQ(c.text.size(), c.size);
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), c.lineFeeds);
    const auto path = dir / ("fixed" + std::to_string(i));
    HtmlTest::writeFile(path, c.text);
    int status = 0;
    const std::string digest =
        HtmlTest::run("/usr/bin/python3 -c \"import hashlib,sys; "
                      "print(hashlib.sha1(open(sys.argv[1],'rb').read()).hexdigest())\" '" +
                          path.string() + "'",
                      status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(digest, c.sha1 + "\n");
  }
  const std::string style = H::style();
  EXPECT_EQ(style.substr(0, 8), "<style>\n");
  EXPECT_EQ(style.substr(style.size() - 9), "</style>\n");
  EXPECT_NE(style.find("\n.clr_operator { color: #41A0C0;}\n"), std::string::npos);
  EXPECT_NE(style.find("\n.ch_indented{margin-left: 2ch;}\n"), std::string::npos);
  EXPECT_EQ(style.find("details_indent"), std::string::npos);

  const std::string page = H::document("T", "", "");
  EXPECT_EQ(page.substr(0, 39), "<!DOCTYPE html>\n<html lang='en'><head>\n");
  // The title is data; head and body are markup and pass as they are.
  EXPECT_NE(H::document("a<b>&", "<style></style>", "<body></body>").find("<title>a&lt;b&gt;&amp;</title>\n"),
            std::string::npos);
  EXPECT_NE(H::document("", "<style></style>", "<body></body>").find("\n<style></style>\n"),
            std::string::npos);
}

// ---- type view ------------------------------------------------------------------

TEST(HtmlTypeRenderer, TypesAsOneColouredLine) {
  const auto concept_ = point();
  struct Case {
    std::shared_ptr<Type> type;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {TypeVoid::Instance(), ttS("void")},
      {TypeBlobId::Instance(), ttS("blob_id")},
      {TypeUInt8::Instance(), ttS("uint8")},
      {TypeMat::make(TypeFloat::Instance(), 3, 4),
       ttS("mat") + Lt + ttS("float") + "," + numS("3") + "," + numS("4") + Gt},
      {TypeVec::make(TypeUInt8::Instance(), 16), ttS("vec") + Lt + ttS("uint8") + "," + numS("16") + Gt},
      {TypeMap::make(TypeString::Instance(), TypeVector::make(TypeInt64::Instance())),
       ttS("map") + Lt + ttS("string") + "," + ttS("vector") + Lt + ttS("int64") + Gt + Gt},
      {TypeTuple::make({TypeInt32::Instance()}), ttS("tuple") + Lt + Int32 + Gt},
      {TypeTuple::make({TypeInt32::Instance(), TypeBool::Instance()}),
       ttS("tuple") + Lt + Int32 + ", " + ttS("bool") + Gt},
      {TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()}), Int32 + "|" + ttS("string")},
      {TypeVariant::make({TypeInt32::Instance()}), Int32},
      {TypeOptional::make(TypeInt32::Instance()), ttS("optional") + Lt + Int32 + Gt},
      {TypeSet::make(TypeInt32::Instance()), ttS("set") + Lt + Int32 + Gt},
      {TypeXArray::make(TypeInt32::Instance()), ttS("xarray") + Lt + Int32 + Gt},
      {TypeAny::Instance(), ttS("any")},
      {TypeKey::make(concept_), kwS("key") + Lt + utS("Point") + Gt},
      {concept_, utS("Point")},
      {TypeClub::make(TypeName(Geo, "Shapes"), UUId::create(), ""), utS("Shapes")},
      {color({"Red"}), utS("Color")},
      // Same name, other namespace: the same HTML.
      {structure("Point", {}, Geo), utS("Point")},
      {structure("Point", {}, Sea), utS("Point")},
      // A name that is not markup, whatever a registry would make of it.
      {structure("a<b>&\"", {}), utS("a&lt;b&gt;&amp;&quot;")},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(HtmlTypeRenderer::render(cases[i].type), cases[i].expected) << "case " << i;
}

TEST(HtmlTypeRenderer, AnyConceptHasNoHtmlForm) {
  const auto key = TypeAnyConcept::InstanceTypeKey();
  for (const std::shared_ptr<Type> &type :
       std::vector<std::shared_ptr<Type>>{TypeAnyConcept::Instance(), key, TypeOptional::make(key)}) {
    const Error error = TestSupport::thrown([&] { HtmlTypeRenderer::render(type); });
    EXPECT_EQ(error.component, "Tavik.HtmlTypeRenderer");
    EXPECT_EQ(error.domain, "PanicErrors");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.message, "Panic: unhandled type any_concept [renderType].");
  }
  // The error's text after its process part.
  const std::string what = TestSupport::thrown([&] { HtmlTypeRenderer::render(key); }).what();
  const std::string tail =
      ":Tavik.HtmlTypeRenderer:PanicErrors:0:Panic: unhandled type any_concept [renderType].";
  EXPECT_EQ(what.substr(what.find(':')), tail);
  TestSupport::expectError([] { HtmlTypeRenderer::render(nullptr); }, "ContainerErrors", 0, "",
                           "Tavik.HtmlTypeRenderer");
}

// ---- value views ----------------------------------------------------------------

struct ValueCase {
  std::shared_ptr<Value> value;
  std::string representation;
  std::string description;
};

std::vector<ValueCase> valueCases() {
  const auto optionalInt32 = TypeOptional::make(TypeInt32::Instance());
  const std::string optionalType = ttS("optional") + Lt + Int32 + Gt;
  const std::string vectorType = ttS("vector") + Lt + Int32 + Gt;
  const auto set = ValueSet::make(TypeSet::make(TypeInt32::Instance()));
  const auto colour = color({"Red", "Gr<een"});
  const auto pointType = structure("P", {{"y", TypeInt32::Instance()}, {"x<", TypeString::Instance()}});
  auto pointValue = ValueStructure::make(pointType);
  pointValue->set("y", ValueInt32::make(2));
  pointValue->set("x<", ValueString::make("a"));
  auto map = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeInt32::Instance()));
  map->set(ValueString::make("b"), ValueInt32::make(2));
  map->set(ValueString::make("a"), ValueInt32::make(1));
  auto anyVector = ValueVector::make(TypeVector::make(TypeAny::Instance()), false, nullptr);
  anyVector->append(ValueAny::make(ValueInt32::make(1)));
  const std::string anyVectorType = ttS("vector") + Lt + ttS("any") + Gt;
  // A new mat is the identity: the columns read (1, 0, 0) and (0, 1, 0).
  const auto mat = ValueMat::make(TypeMat::make(TypeInt8::Instance(), 2, 3));
  const auto concept_ = point();
  const UUId instance = UUId::parse("00000000-0000-4000-8000-000000000001");
  const std::string quoted = sp("clr_quote", "'&lt;b&gt;&amp;&quot;''");
  return {
      {ValueVoid::Instance(), kwS("void"), kwS("void")},
      {ValueBool::True(), kwS("true"), kwS("true") + ":" + ttS("bool")},
      {ValueDouble::make(2), numS("2.0"), numS("2.0") + ":" + ttS("double")},
      {ValueOptional::make(optionalInt32, ValueInt32::make(5)),
       ttS("Optional") + opS("(") + numS("5") + opS(")"),
       opS("{") + numS("5") + ":" + Int32 + opS("}") + ":" + optionalType},
      {ValueOptional::make(optionalInt32), kwS("nil"), "nil:" + optionalType},
      {int32s({}), opS("[") + opS("]"), opS("[") + opS("]") + ":" + vectorType},
      {set, opS("[") + opS("]"), opS("{") + opS("}") + ":" + ttS("set") + Lt + Int32 + Gt},
      {int32s({1, 2}), opS("[") + numS("1") + ", " + numS("2") + opS("]"),
       opS("[") + numS("1") + ", " + numS("2") + opS("]") + ":" + vectorType},
      {anyVector, opS("[") + ttS("Any") + opS("(") + numS("1") + opS(")") + opS("]"),
       opS("[") + opS("{") + numS("1") + ":" + Int32 + opS("}") + ":" + ttS("any") + opS("]") + ":" +
           anyVectorType},
      {ValueString::make("<b>&\"'"), quoted, quoted + ":" + ttS("string")},
      {ValueEnumeration::make(colour, "Gr<een"), sp("clr_string", ".Gr&lt;een"),
       sp("clr_string", ".Gr&lt;een") + ":" + utS("Color")},
      {pointValue,
       opS("{") + "y" + opS("=") + numS("2") + ", x&lt;" + opS("=") + sp("clr_quote", "'a'") + opS("}"),
       opS("{") + "y" + opS("=") + numS("2") + ":" + Int32 + ", x&lt;" + opS("=") + sp("clr_quote", "'a'") +
           ":" + ttS("string") + opS("}") + ":" + utS("P")},
      {map,
       opS("{") + sp("clr_quote", "'a'") + ": " + numS("1") + ", " + sp("clr_quote", "'b'") + ": " +
           numS("2") + opS("}"),
       opS("{") + sp("clr_quote", "'a'") + ": " + numS("1") + ", " + sp("clr_quote", "'b'") + ": " +
           numS("2") + opS("}") + ":" + ttS("map") + Lt + ttS("string") + "," + Int32 + Gt},
      {mat,
       opS("[") + opS("(") + numS("1") + ", " + numS("0") + ", " + numS("0") + opS(")") + ", " + opS("(") +
           numS("0") + ", " + numS("1") + ", " + numS("0") + opS(")") + opS("]"),
       ""},
      {ValueBlob::make(size_t(0)), ttS("blob") + opS("(") + numS("0") + opS(")"),
       ttS("blob") + opS("(") + numS("0") + opS(")") + ":" + ttS("blob")},
      {ValueKey::make(TypeKey::make(concept_), instance), sp("clr_uuid", instance.uuidString()),
       sp("clr_uuid", instance.uuidString()) + ":" + kwS("key") + Lt + utS("Point") + Gt},
      {ValueAny::make(nullptr), kwS("nil"), "nil:" + ttS("any")},
      {ValueVariant::make(TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()}),
                          ValueInt32::make(3)),
       ttS("Variant") + opS("(") + numS("3") + opS(")"),
       opS("{") + numS("3") + ":" + Int32 + opS("}") + ":" + Int32 + "|" + ttS("string")},
  };
}

TEST(HtmlValueRenderer, RepresentationAndDescription) {
  const auto cases = valueCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(HtmlValueRenderer::representation(cases[i].value), cases[i].representation) << "case " << i;
    if (!cases[i].description.empty()) {
      EXPECT_EQ(HtmlValueRenderer::description(cases[i].value), cases[i].description) << "case " << i;
    }
  }
  // A key of any_concept has a representation but no description.
  const auto anyKey = ValueKey::make(TypeAnyConcept::InstanceTypeKey(), point(), UUId::create());
  EXPECT_NO_THROW(HtmlValueRenderer::representation(anyKey));
  TestSupport::expectError([&] { HtmlValueRenderer::description(anyKey); }, "PanicErrors", 0,
                           "Panic: unhandled type any_concept [renderType].", "Tavik.HtmlTypeRenderer");
  TestSupport::expectError([] { HtmlValueRenderer::representation(nullptr); }, "ContainerErrors", 0, "",
                           "Tavik.HtmlValueRenderer");
}

TEST(HtmlValueRendererPretty, IndentedBlocks) {
  const std::string vectorType = ttS("vector") + Lt + Int32 + Gt;
  const std::string open = "<div class='ch_indented'>";
  const auto outer = structure("Outer", {{"inner", structure("Inner", {{"a", TypeInt8::Instance()}})}});
  auto map = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeInt32::Instance()));
  map->set(ValueString::make("k&"), ValueInt32::make(1));
  auto xarray = ValueXArray::make(TypeXArray::make(TypeInt32::Instance()));
  const UUId position = xarray->append(ValueInt32::make(7));
  struct Case {
    std::shared_ptr<Value> value;
    bool showType;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {int32s({1, 2}), false,
       opS("[") + open + "<div>" + numS("1") + ",</div><div>" + numS("2") + "</div></div>" + opS("]")},
      {int32s({1, 2}), true,
       opS("[") + open + "<div>" + numS("1") + ":" + Int32 + ",</div><div>" + numS("2") + ":" + Int32 +
           "</div></div>" + opS("]") + ":" + vectorType},
      {int32s({}), false, opS("[") + open + "</div>" + opS("]")},
      {ValueVec::make(TypeVec::make(TypeFloat::Instance(), 3)), true,
       opS("(") + open + "<div>" + numS("0.0") + ",</div><div>" + numS("0.0") + ",</div><div>" + numS("0.0") +
           "</div></div>" + opS(")") + ":" + ttS("vec") + Lt + ttS("float") + "," + numS("3") + Gt},
      {ValueVoid::Instance(), true, kwS("void")},
      {ValueOptional::make(TypeOptional::make(TypeInt32::Instance())), true,
       kwS("nil") + ":" + ttS("optional") + Lt + Int32 + Gt},
      {map, false,
       opS("{") + open + "<div>" + sp("clr_quote", "'k&amp;'") + "&nbsp;" + opS(":") + "&nbsp;" + numS("1") +
           "</div></div>" + opS("}")},
      {xarray, false,
       opS("{") + open + "<div>" + sp("clr_uuid", position.uuidString()) + "&nbsp;" + opS(":") + "&nbsp;" +
           numS("7") + "</div></div>" + opS("}")},
      {ValueStructure::make(outer), false,
       opS("{") + open + "<div>inner&nbsp;" + opS("=") + "&nbsp;" + opS("{") + open + "<div>a&nbsp;" +
           opS("=") + "&nbsp;" + numS("0") + "</div></div>" + opS("}") + "</div></div>" + opS("}")},
      {ValueMat::make(TypeMat::make(TypeInt8::Instance(), 2, 1)), false,
       opS("(") + open + "<div>" + numS("1") + ",</div><div>" + numS("0") + "</div></div>" + opS(")")},
      {ValueString::make("<i>"), false, sp("clr_quote", "'&lt;i&gt;'")},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(HtmlValueRendererPretty::render(cases[i].value, cases[i].showType), cases[i].expected)
        << "case " << i;
  const auto anyKey = ValueKey::make(TypeAnyConcept::InstanceTypeKey(), point(), UUId::create());
  EXPECT_NO_THROW(HtmlValueRendererPretty::render(anyKey, false));
  TestSupport::expectError([&] { HtmlValueRendererPretty::render(anyKey, true); }, "PanicErrors", 0, "",
                           "Tavik.HtmlTypeRenderer");
}

// ---- document tree view ---------------------------------------------------------

std::shared_ptr<DocumentNode> node(DocumentNode::Type type, const std::shared_ptr<Value> &value,
                                   const std::string &label, const std::string &text = "-") {
  auto n = DocumentNode::make(type, nullptr, nullptr, value, Path::make());
  n->stringComponent = label;
  n->stringValue = text;
  return n;
}

TEST(HtmlDocumentDetailsRender, NodesAsFoldableDetails) {
  const auto leaf = [](const std::string &label, int32_t v) {
    return node(DocumentNode::Type::Primitive, ValueInt32::make(v), label, std::to_string(v));
  };
  auto doc = node(DocumentNode::Type::Vector, int32s({1, 2}), "doc");
  doc->children = {leaf("[0]", 1), leaf("[1]", 2)};
  const std::string lines = "<div>[0]&nbsp;" + opS("=") + "&nbsp;" + numS("1") + "</div><div>[1]&nbsp;" +
                            opS("=") + "&nbsp;" + numS("2") + "</div>";
  const std::string top =
      "<details open><summary>doc</summary><div class='details_indent'>" + lines + "</div></details>";
  EXPECT_EQ(HtmlDocumentDetailsRender::html({doc}, false), top);
  EXPECT_EQ(HtmlDocumentDetailsRender::html({doc, doc}, false), top + top);
  EXPECT_EQ(HtmlDocumentDetailsRender::html({}, true), "");

  auto outer = node(DocumentNode::Type::Vector, int32s({1, 2}), "outer");
  outer->children = {doc};
  EXPECT_EQ(
      HtmlDocumentDetailsRender::html({outer}, false),
      "<details open><summary>outer</summary><div class='details_indent'><details ><summary>doc</summary>"
      "<div class='details_indent'>" +
          lines + "</div></details></div></details>");

  const std::string typeSuffix = opS(":") + "&nbsp;" + Int32;
  EXPECT_EQ(HtmlDocumentDetailsRender::html({leaf("n", 5)}, true),
            "<div>n&nbsp;" + opS("=") + "&nbsp;" + numS("5") + typeSuffix + "</div>");
  const std::string summary =
      "<details open><summary>doc" + opS(":") + "&nbsp;" + ttS("vector") + Lt + Int32 + Gt + "</summary>";
  EXPECT_EQ(HtmlDocumentDetailsRender::html({doc}, true).substr(0, summary.size()), summary);

  // Value texts by kind; labels, value texts and representations are data.
  struct Case {
    std::shared_ptr<DocumentNode> node;
    std::string text;
  };
  const auto colour = color({"Red"});
  const auto uuid = UUId::create();
  const std::vector<Case> cases = {
      {node(DocumentNode::Type::Primitive, ValueBool::True(), "b", "true"), kwS("true")},
      {node(DocumentNode::Type::Primitive, ValueString::make("<s>&"), "s", "ignored"),
       sp("clr_string", "'&lt;s&gt;&amp;'")},
      {node(DocumentNode::Type::Primitive, ValueUUId::make(uuid), "u", uuid.uuidString()),
       sp("clr_uuid", uuid.uuidString())},
      {node(DocumentNode::Type::Enumeration, ValueEnumeration::make(colour, "Red"), "e", "Red"), utS(".Red")},
      {node(DocumentNode::Type::Primitive, ValueBlob::make(size_t(3)), "blob", "3 bytes"), numS("3 bytes")},
      {node(DocumentNode::Type::Vector, int32s({}), "v", "<empty>"), "&lt;empty&gt;"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string label = HtmlRenderer::escape(cases[i].node->stringComponent);
    EXPECT_EQ(HtmlDocumentDetailsRender::html({cases[i].node}, false),
              "<div>" + label + "&nbsp;" + opS("=") + "&nbsp;" + cases[i].text + "</div>")
        << "case " << i;
  }
  auto hostile = node(DocumentNode::Type::Vector, int32s({1}), "<img src=x>");
  hostile->children = {leaf("[0]", 1)};
  EXPECT_EQ(HtmlDocumentDetailsRender::html({hostile}, false).substr(0, 43),
            "<details open><summary>&lt;img src=x&gt;</s");

  auto bad = node(DocumentNode::Type::Vector, int32s({1}), "bad");
  bad->children = {nullptr};
  TestSupport::expectError([&] { HtmlDocumentDetailsRender::html({bad}, false); }, "ContainerErrors", 0, "",
                           "Tavik.HtmlDocumentDetailsRender");
}

// ---- real readers -----------------------------------------------------------------

// Hostile data in every place a view writes data.
struct HostileFixture {
  const std::string text = "<script>alert(\"x&y\")</script><b>'bold'</b>";
  std::shared_ptr<TypeStructure> type =
      structure("<i>S</i>", {{"<u>f</u>", TypeString::Instance()}, {"e", color({"<em>c"})}});
  std::shared_ptr<ValueStructure> value;
  std::shared_ptr<DocumentNode> tree;

  HostileFixture() {
    value = ValueStructure::make(type);
    value->set("<u>f</u>", ValueString::make(text));
    value->set("e", ValueEnumeration::make(TypeEnumeration::cast(type->fields()[1]->type()), "<em>c"));
    tree = node(DocumentNode::Type::Structure, value, "<h1>doc</h1>");
    tree->children = {node(DocumentNode::Type::Primitive, value->at("<u>f</u>"), "<u>f</u>", text),
                      node(DocumentNode::Type::Primitive, ValueInt32::make(1), "<p>n", "<p>1")};
  }

  std::vector<std::string> fragments() const {
    return {HtmlTypeRenderer::render(type),
            HtmlValueRenderer::representation(value),
            HtmlValueRenderer::description(value),
            HtmlValueRendererPretty::render(value, false),
            HtmlValueRendererPretty::render(value, true),
            HtmlDocumentDetailsRender::html({tree}, false),
            HtmlDocumentDetailsRender::html({tree}, true)};
  }
};

const std::vector<std::string> ViewTags = {"details", "div", "span", "summary"};

TEST(HtmlViews, FragmentsBalanceUnderHtmlParser) {
  HostileFixture fixture;
  std::vector<std::string> fragments = fixture.fragments();
  for (const auto &c : valueCases()) {
    fragments.push_back(HtmlValueRenderer::representation(c.value));
    fragments.push_back(HtmlValueRendererPretty::render(c.value, true));
  }
  const auto read = HtmlTest::pythonRead(fragments);
  ASSERT_EQ(read.size(), fragments.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i]["balanced"].get<bool>()) << i << ": " << read[i]["errors"].dump() << "\n"
                                                 << fragments[i];
    for (const auto &tag : read[i]["tags"])
      EXPECT_NE(std::find(ViewTags.begin(), ViewTags.end(), tag.get<std::string>()), ViewTags.end())
          << "element from data: " << tag << " in " << fragments[i];
  }
  // The data come back as text.
  EXPECT_NE(read[1]["text"].get<std::string>().find("'" + fixture.text + "'"), std::string::npos);
  EXPECT_NE(read[5]["text"].get<std::string>().find("<h1>doc</h1>"), std::string::npos);
}

TEST(HtmlViews, ChromiumShowsDataAsText) {
  HostileFixture fixture;
  std::string content;
  for (const auto &fragment : fixture.fragments())
    content += "<div>" + fragment + "</div>\n";
  const std::string page = H::document("<title>" + fixture.text, H::style(), H::body(content));
  const std::string dom = HtmlTest::chromiumDom(page);
  ASSERT_FALSE(dom.empty());
  const auto read = HtmlTest::pythonRead({dom});
  const std::vector<std::string> pageTags = {"body", "details", "div",   "head",    "html",
                                             "meta", "span",    "style", "summary", "title"};
  for (const auto &tag : read[0]["tags"])
    EXPECT_NE(std::find(pageTags.begin(), pageTags.end(), tag.get<std::string>()), pageTags.end())
        << "element from data: " << tag;
  const std::string text = read[0]["text"];
  for (const std::string &data : {fixture.text, std::string("<i>S</i>"), std::string("<u>f</u>"),
                                  std::string(".<em>c"), std::string("<h1>doc</h1>"), std::string("<p>1")})
    EXPECT_NE(text.find(data), std::string::npos) << data;
}

} // namespace test_html
