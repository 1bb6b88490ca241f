/*
 * Feeds small texts of the kqm language to the parser and compares the errors reported by its
 * checkers, down to part name, line and column. Most tests build a text, run a driver over it and
 * read the driver's report; accepted texts are also used to look at the names and numbers that the
 * checkers leave in the definitions. The dependency search is tested apart from the parser,
 * against a plain recursive walk on generated tables. Expected places are counted from the text,
 * so a change to the shared text builders or uuids can shift columns in many expectations.
 */
#include "kqmp_test_driver.h"

#include "Tavik_KQMPLiteral.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace test_kqm_checkers {

using namespace Tavik;
using namespace Tavik::KQMP;
using kqmp_test::Driver;
using kqmp_test::lines;
using kqmp_test::Parse;
using kqmp_test::source;

namespace {

// The braces belong to the strings, because they are pasted into source texts as they are and come
// back the same way in messages. Each is 38 characters long, and columns behind a uuid on the same
// line depend on that.
const std::string U1 = "{11111111-2222-3333-4444-555555555555}";
const std::string U2 = "{11111111-2222-3333-4444-555555555556}";
const std::string U3 = "{11111111-2222-3333-4444-555555555557}";

// Line 1 opens namespace N, the body follows from line 2, the last line closes it.
std::string inN(const std::vector<std::string> &body) {
  std::string text = "namespace N " + U1 + " {\n";
  for (const auto &line : body) {
    text += line + "\n";
  }
  // There is no line break at the end; a caller that appends more text adds its own.
  return text + "};";
}

// Joins numbered items: 3, "c" and ", " give "c0, c1, c2". With the prefix "vec<float, 1" and the
// separator ">, " the last item stays open, so the caller has to add its closing bracket.
std::string repeat(size_t count, const std::string &prefix, const std::string &separator) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += (i ? separator : "") + prefix + std::to_string(i);
  }
  return text;
}

struct Case {
  std::string text;
  // An empty list means the text must be accepted, and expectReports checks that as well as the
  // lines.
  std::vector<std::string> expected;
};

// Compares both the report and the result of run(), so a parse that fails without an error, or
// succeeds with one, is caught too. The text is printed on failure, since the rows have no names.
void expectReports(const std::vector<Case> &cases) {
  for (const auto &c : cases) {
    Parse driver(source(c.text));
    const bool accepted = driver.run();
    EXPECT_EQ(lines(*driver.report), c.expected) << c.text;
    EXPECT_EQ(accepted, c.expected.empty()) << c.text;
  }
}

} // namespace

// Columns count from 1: in "concept class;" the word class follows eight characters and stands at
// 9. In "function_pool P " with a uuid, 16 + 38 characters and " { int32 " put the function name
// at 64. An error of phase 1 hides those of later phases, so a row meant to show a later phase
// must be free of earlier errors. The limit rows come in pairs, with 256 accepted and 257 refused.
TEST(KQMCheckers, Reports) {
  expectReports({
      {"", {}},
      // Identifiers (phase 1).
      {inN({"concept class;"}), {"a.kqm:2:9: class is an identifier reserved by tavik."}},
      {inN({"concept None; concept type; concept Class;"}), {}},
      {inN({"struct M::S { int32 a; };"}),
       {"a.kqm:2:8: a type reference M::S is used as an identifier at a.kqm:2:8."}},
      {"function_pool P " + U1 + " { int32 None(int32 a); int32 hash(int32 None); int32 f(int32 int); };",
       {"a.kqm:1:64: The function None uses a reserved identifier by tavik.",
        "a.kqm:1:85: The function hash uses a reserved identifier by tavik.",
        "a.kqm:1:117: The function parameter int uses a reserved identifier by tavik."}},
      {"attachment_function_pool P " + U1 + " { int32 None(int32 int); };", {}},
      // Phase 1 ends the parse before the namespaces are compared.
      {inN({"concept class;"}) + "\nnamespace M " + U1 + " {\n};",
       {"a.kqm:2:9: class is an identifier reserved by tavik."}},
      // Namespaces (phases 2 and 3).
      {inN({}) + "\nnamespace N " + U1 + " {\n};", {}},
      {inN({}) + "\nnamespace B " + U1 + " {\n};\nnamespace C " + U1 + " {\n};",
       {"a.kqm:3:1: The namespace name B for uuid " + U1 +
            " is different from the previous definition N at a.kqm:1:1.",
        "a.kqm:5:1: The namespace name C for uuid " + U1 +
            " is different from the previous definition N at a.kqm:1:1."}},
      {inN({}) + "\nnamespace N " + U2 + " {\n};",
       {"a.kqm:3:1: The namespace uuid " + U2 + " for N is different from the previous definition " + U1 +
        " at a.kqm:1:1."}},
      {inN({"\"\"\"d\"\"\" concept A;", "enum A { X };"}),
       {"a.kqm:3:6: The identifier A is already used by concept A at a.kqm:2:1."}},
      {inN({"struct S { int32 x; };"}) + "\nnamespace M " + U2 + " {\nstruct S { int32 x; };\n};", {}},
      // Type references (phase 4).
      {inN({"concept C;", "struct S { C c; };"}), {"a.kqm:3:12: The type N::C must redefined as key<N::C>"}},
      {inN({"concept C;", "struct S { key<C> c; any a; map<T, int32> m; };", "struct T { int32 x; };"}), {}},
      {inN({"struct S { key<int32> k; };"}),
       {"a.kqm:2:16: The type T=int32 in Key<T> must be a concept, a club or any_concept."}},
      {inN({"struct S { vec<Float, 3> a; vec<string, 2> b; mat<double, 2, 2> c; };"}),
       {"a.kqm:2:16: The type T=Float in vec<T, size> must be a numeric type.",
        "a.kqm:2:33: The type T=string in vec<T, size> must be a numeric type."}},
      {inN({"struct S { Other o; };"}), {"a.kqm:2:12: The type N::Other is unknown."}},
      {inN({"concept A is a Missing;", "membership Car Bus;"}),
       {"a.kqm:2:9: The type P=N::Missing in concept T isa P is unknown.",
        "a.kqm:3:1: The type Cl=N::Car in membership Cl Co is unknown.",
        "a.kqm:3:1: The type Co=N::Bus in membership Cl Co is unknown."}},
      {inN({"struct Car { int32 a; };", "struct Doc { int32 a; };", "attachment<Car, Doc> cars;"}),
       {"a.kqm:4:22: The type K=N::Car in attachment<K, D> must be a concept, a club or any_concept."}},
      {inN({"struct A { int32 x; };"}) + "\nnamespace M " + U2 +
           " {\nconcept A;\nstruct Only { int32 x; };\n};\n" + "function_pool P " + U3 +
           " { Only f(A a, Never n); };",
       {"a.kqm:8:65: The type A is ambigous, candidates are M::A, N::A.",
        "a.kqm:8:70: The type Never is unknown."}},
      // Mend: vec and mat dimensions are plain positive integers.
      {inN({"struct S { vec<float, -1> a; mat<int32, 0, 3> b; vec<float, 2e1> c; "
            "vec<float, 99999999999999999999> d; };"}),
       {"a.kqm:2:16: The type N=-1 in vec<T, size> must be a positive integer.",
        "a.kqm:2:34: The type C=0 in mat<T, cols, rows> must be a positive integer.",
        "a.kqm:2:54: The type N=2e1 in vec<T, size> must be a positive integer.",
        "a.kqm:2:73: The type N=99999999999999999999 in vec<T, size> must be a positive integer."}},
      // Recursion (phase 5).
      {inN({"concept A is a A;"}), {"a.kqm:2:9: The concept N::A is recursive with N::A."}},
      {inN({"concept A is a B;", "concept B is a A;", "concept C is a A;", "concept D;",
            "concept E is a D;"}),
       {"a.kqm:2:9: The concept N::A is recursive with N::B.",
        "a.kqm:3:9: The concept N::B is recursive with N::A.",
        "a.kqm:4:9: The concept N::C is recursive with N::A."}},
      // Mend: the same bare parent name in two namespaces names two concepts.
      // M::X, M::A, N::B, N::A: the written name A comes twice, for two concepts.
      {inN({"concept A;", "concept B is a A;"}) + "\nnamespace M " + U2 +
           " {\nconcept A is a N::B;\nconcept X is a A;\n};",
       {}},
      {inN({"struct S { optional<S> s; };"}), {"a.kqm:2:8: The struct N::S is recursive with N::S."}},
      {inN({"struct A { vector<B> b; };", "struct B { map<string, A> a; };", "struct C { A a; key<K> k; };",
            "concept K;"}),
       {"a.kqm:2:8: The struct N::A is recursive with N::B.",
        "a.kqm:3:8: The struct N::B is recursive with N::A."}},
      {"namespace A " + U1 + " {\nenum E { X };\nstruct S { vector<B::T> t; };\n};\nnamespace B " + U2 +
           " {\nstruct T { A::E e; };\n};",
       {"a.kqm:1:11: The namespace A is recursive with B.",
        "a.kqm:5:11: The namespace B is recursive with A."}},
      // The search tries B (no dependency) before C, which leads back to A.
      {"namespace A " + U1 + " {\nenum E { X };\nstruct S { B::T b; C::T c; };\n};\nnamespace B " + U2 +
           " {\nstruct T { int32 x; };\n};\nnamespace C " + U3 +
           " {\nstruct T { A::E e; };\n};\nnamespace A " + U1 + " {\n};",
       {"a.kqm:1:11: The namespace A is recursive with C.",
        "a.kqm:8:11: The namespace C is recursive with A.",
        "a.kqm:11:11: The namespace A is recursive with C."}},
      // Variants.
      {inN({"struct S { variant<int32, string, int32> v; vector<variant<int8, int8, int8>> w; };"}),
       {"a.kqm:2:12: The type int32 is duplicated in variant<int32, string, int32> at a.kqm:2:20.",
        "a.kqm:2:52: The type int8 is duplicated in variant<int8, int8, int8> at a.kqm:2:60."}},
      {inN({"struct S { variant<" + repeat(256, "vec<float, 1", ">, ") + ">> v; };",
            "struct T { optional<variant<" + repeat(257, "vec<float, 1", ">, ") + ">>> v; };"}),
       {"a.kqm:3:12: variant element types are limited to 256."}},
      // Duplicates and limits.
      {inN({"enum E { " + repeat(256, "c", ", ") + " };", "enum F { " + repeat(257, "c", ", ") + " };",
            "enum G { a, b, a };", "enum H { a };"}),
       {"a.kqm:3:6: too many case for an enum F (cases are limited to 256).",
        "a.kqm:4:16: The case a for enum G is already defined at a.kqm:4:10."}},
      {inN({"struct S { int32 a; int32 b; int32 a; int32 a; int32 hash; };", "struct T {};"}),
       {"a.kqm:2:36: The field a of struct S is already defined at a.kqm:2:18.",
        "a.kqm:2:45: The field a of struct S is already defined at a.kqm:2:18.",
        "a.kqm:2:54: The field hash of struct S uses a reserved identifier by tavik.",
        "a.kqm:3:8: The struct T is empty."}},
      {inN({"concept K;", "struct D { int32 a; };", "attachment<K, D> n;", "attachment<N::K, D> n;",
            "attachment<K, D> n;"}),
       // K and N::K name one concept, so the second clashes too.
       {"a.kqm:5:21: the attachment<K, D> n where K=N::K is already defined at a.kqm:4:18.",
        "a.kqm:6:18: the attachment<K, D> n where K=K is already defined at a.kqm:4:18."}},
      {"function_pool P " + U1 + " { int32 f(int32 a, int32 a); int32 f(); int32 f(); };\n" +
           "function_pool P " + U2 + " { };\nattachment_function_pool P " + U3 +
           " { int32 f(); int32 f(); };",
       {"a.kqm:1:81: The function parameter a is already defined at a.kqm:1:72.",
        "a.kqm:1:91: The function f is already defined at a.kqm:1:64.",
        "a.kqm:1:102: The function f is already defined at a.kqm:1:64.",
        "a.kqm:2:15: The identifier P is already used by the pool function_pool P at a.kqm:1:15."}},
  });
}

TEST(KQMCheckers, DefaultValues) {
  auto field = [](const std::string &type, const std::string &value) {
    return inN({"enum Color { Red };", "struct P { int32 x; string y; };",
                "struct S { " + type + " a = " + value + "; };"});
  };
  // The literal stands at column 17 + the length of the type on line 4.
  auto at = [](const std::string &type, size_t offset, const std::string &message) {
    // "struct S { " takes 11 characters, so the type starts at 12, and " a = " adds five. For
    // uint8 the literal stands at 17 + 5 = 22. The offset moves on into a list; 0 is the start of
    // the literal.
    return "a.kqm:4:" + std::to_string(17 + type.size() + offset) + ": " + message;
  };
  struct Default {
    std::string type;
    std::string value;
    // Messages without their place; the loop puts the place in front, since it follows from the
    // length of the type.
    std::vector<std::string> expected;
  };
  // The number rows sit on the edges of their ranges, such as 255 against 256 for uint8. 1e39 is
  // out of range for float and fine for double, which in turn refuses 1e400. The rows whose types
  // the loop singles out do not get their verdict from the list given here.
  const std::vector<Default> cases = {
      {"uint8", "255", {}},
      {"uint8", "256", {"the literal 256 is in not the range of uint8."}},
      {"uint8", "-1", {"the literal -1 is in not the range of uint8."}},
      {"int8", "-128", {}},
      {"uint64", "18446744073709551615", {}},
      {"int64", "-9223372036854775809", {"the literal -9223372036854775809 is in not the range of int64."}},
      // Mend: an integer field takes only a whole integer, never its prefix.
      {"uint8", "2e3", {"the literal 2e3 is in not the range of uint8."}},
      {"int8", "2.5", {"the literal 2.5 is in not the range of int8."}},
      {"float",
       "1e39",
       {"the literal 1e39 is in not the range of float (-3.4028234663852886e+38 to "
        "3.4028234663852886e+38)."}},
      {"double", "1e39", {}},
      {"double", "1e400", {"the literal 1e400 is in not the range of double."}},
      {"bool", "1", {"the literal 1 is not a bool."}},
      {"bool", "false", {}},
      {"string", "true", {"the literal true is not a string."}},
      {"int32", "\"x\"", {"the literal \"x\" is not a number."}},
      {"uuid", "\"u\"", {"the literal \"u\" is in not an uuid."}},
      {"uuid", U1, {}},
      {"vec<float, 3>", "{1, 2}", {"the length of the list must be 3."}},
      {"vec<float, 3>", "1", {" is not a list of literals."}},
      {"mat<float, 2, 3>", "{{1, 2, 3}, {4, 5, 6}}", {}},
      {"map<string, int32>", "{{\"a\", 1}, {\"b\"}}", {}},
      {"optional<int32>", "5", {}},
      {"vector<uint8>", "{1, 300}", {}},
      {"blob", "1", {"The type blob cannot be initialized."}},
      {"any", "1", {"The type any cannot be initialized."}},
      {"variant<int32, string>", "1", {"The type variant<int32, string> cannot be initialized."}},
      {"key<Color>", "1", {}},
      {"Color", ".Red", {}},
      {"Color", ".Pink", {".Pink is in not a case of the enum Color."}},
      {"Color", "1", {"the literal 1 is in not an enum case."}},
      {"P", "{1, \"y\"}", {}},
      {"P", "{1, 2}", {}},
      {"tuple<int32, bool>", "{1, true}", {}},
  };
  for (const auto &c : cases) {
    Parse driver(source(field(c.type, c.value)));
    // The result is not looked at because accepted and refused values share the table; the
    // reported lines decide.
    driver.run();
    std::vector<std::string> expected;
    for (const auto &message : c.expected) {
      expected.push_back(at(c.type, 0, message));
    }
    // This row fails on its type before its value matters. The error points at Color inside
    // key<Color>, four characters after column 12, so at() with the literal's column does not fit.
    if (c.type == "key<Color>") {
      EXPECT_EQ(
          lines(*driver.report),
          std::vector<std::string>{"a.kqm:4:16: The type T=N::Color in Key<T> must be a concept, a club or "
                                   "any_concept."});
      continue;
    }
    // For these types an error can point at an element deep in the list, which the offset 0 used
    // above cannot express.
    if (c.type == "vector<uint8>" || c.type == "map<string, int32>" || c.type == "P") {
      continue; // their errors stand inside the list; checked below
    }
    EXPECT_EQ(lines(*driver.report), expected) << c.type << " = " << c.value;
  }

  // The places are written out in full. In vector<uint8>, 13 characters long, the list starts at
  // 30 and 300 stands four further on, at 34. In the map the short pair is 11 characters into the
  // list, hence 35 + 11 = 46.
  expectReports({
      {field("vector<uint8>", "{1, 300}"), {"a.kqm:4:34: the literal 300 is in not the range of uint8."}},
      {field("map<string, int32>", "{{\"a\", 1}, {\"b\"}}"),
       {"a.kqm:4:46: the length of the list must be 2."}},
      {field("P", "{1, 2}"), {"a.kqm:4:22: the literal 2 is not a string."}},
  });
}

// Checks what is left on a number literal once its field's type is known: a kind and a normalised
// text. The float 3.14159265 is cut to "3.14159", the double -0.5e3 is written out as "-500", and
// the int32 gets an empty text.
TEST(KQMCheckers, NormalisedNumbers) {
  Driver driver(source(inN({"struct S { float a = 3.14159265; double b = 0.1; float c = 0.1; int32 d = 7; "
                            "double e = -0.5e3; };"})));
  // The message is built on failure alone, so front() is not called on the empty list of a
  // successful run.
  ASSERT_TRUE(driver.run()) << lines(*driver.report).front();
  const auto &fields = driver.definitions->structures.at(0)->fields;
  struct Expected {
    int32_t kind;
    std::string text;
  };
  // The entries run parallel to the fields a to e. Float goes with kind 1, double with 2 and int32
  // with 0; a field added to the text needs its entry at the same position.
  const std::vector<Expected> expected = {{1, "3.14159"}, {2, "0.1"}, {1, "0.1"}, {0, ""}, {2, "-500"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    auto number = std::dynamic_pointer_cast<LiteralNumber>(fields.at(i)->defaultValue);
    // The cast gives null when the default is not a number literal, and the test must stop before
    // the pointer is used.
    ASSERT_TRUE(number);
    EXPECT_EQ(number->numberKind, expected[i].kind) << i;
    EXPECT_EQ(number->normalizedText, expected[i].text) << i;
  }
}

TEST(KQMCheckers, ResolvedNamesAreRecorded) {
  // The text writes bare names, while the recorded ones are qualified: A becomes N::A. The builtin
  // int32 has no namespace and stays as written.
  Driver driver(source(inN({"concept A;", "concept B is a A;", "club K;", "membership K B;",
                            "struct S { key<A> k; int32 i; };", "attachment<K, S> at;"})));
  ASSERT_TRUE(driver.run()) << lines(*driver.report).front();
  // The definitions are read after run() has succeeded. Indexes follow the order of the text
  // within each kind of declaration, so concepts[1] is B.
  const auto &d = *driver.definitions;
  EXPECT_EQ(d.concepts[1]->parentTypeName->representation(), "N::A");
  EXPECT_EQ(d.memberships[0]->clubTypeName->representation(), "N::K");
  EXPECT_EQ(d.memberships[0]->conceptTypeName->representation(), "N::B");
  EXPECT_EQ(d.attachments[0]->keyTypeName->representation(), "N::K");
  // key<A> and int32 are held by different node classes, each with its own member for the resolved
  // name, hence the two casts.
  auto key = std::dynamic_pointer_cast<NodeTypeKey>(d.structures[0]->fields[0]->type);
  EXPECT_EQ(key->elementTypeName->representation(), "N::A");
  auto reference = std::dynamic_pointer_cast<NodeTypeReference>(d.structures[0]->fields[1]->type);
  EXPECT_EQ(reference->referencedTypeName->representation(), "int32");
}

// The last phase's checkers of types, fields, and recursive namespaces and
// structures go through the structures together; the errors still come
// checker by checker, each checker's in the order of the tree.
TEST(KQMCheckers, LastPhaseReportsCheckerByChecker) {
  const std::vector<Case> cases = {
      {inN({"struct A { int32 x; int32 x; variant<int32, int32> v; optional<B> b; int32 def; };",
            "struct B { A a; int32 y = \"text\"; int32 y; variant<string, string> w; };", "struct C { };",
            "attachment<C0, variant<bool, bool>> T;", "concept C0;"}),
       {
           "a.kqm:2:30: The type int32 is duplicated in variant<int32, int32> at a.kqm:2:38.",
           "a.kqm:3:44: The type string is duplicated in variant<string, string> at a.kqm:3:52.",
           "a.kqm:5:16: The type bool is duplicated in variant<bool, bool> at a.kqm:5:24.",
           "a.kqm:4:8: The struct C is empty.",
           "a.kqm:2:76: The field def of struct A uses a reserved identifier by tavik.",
           "a.kqm:2:27: The field x of struct A is already defined at a.kqm:2:18.",
           "a.kqm:3:41: The field y of struct B is already defined at a.kqm:3:23.",
           "a.kqm:3:27: the literal \"text\" is not a number.",
           "a.kqm:2:8: The struct N::A is recursive with N::B.",
           "a.kqm:3:8: The struct N::B is recursive with N::A.",
       }},
      {"namespace N " + U1 + " {\nstruct A { M::B b; variant<int32, int32> v; };\n};\nnamespace M " + U2 +
           " {\nstruct B { optional<N::A> a; int32 x; int32 x; };\n};",
       {
           "a.kqm:1:11: The namespace N is recursive with M.",
           "a.kqm:4:11: The namespace M is recursive with N.",
           "a.kqm:2:20: The type int32 is duplicated in variant<int32, int32> at a.kqm:2:28.",
           "a.kqm:5:45: The field x of struct B is already defined at a.kqm:5:36.",
           "a.kqm:2:8: The struct N::A is recursive with M::B.",
           "a.kqm:5:8: The struct M::B is recursive with N::A.",
       }},
  };
  for (const auto &c : cases) {
    Parse driver(source(c.text));
    EXPECT_FALSE(driver.run());
    std::vector<std::string> all;
    // allErrors() is read directly, as the order in which errors were added is what counts here.
    // The lists compared through lines() elsewhere stand in order of place.
    for (const auto &e : driver.report->allErrors()) {
      all.push_back(e->representation());
    }
    EXPECT_EQ(all, c.expected) << c.text;
  }
}

TEST(KQMCheckers, PlacesAcrossParts) {
  // Both parts open the same namespace with the same uuid, which is allowed; the clash is the
  // second struct S. Each part counts its lines from 1, so the part name is needed to tell the two
  // places apart.
  auto builder = KQMBuilder::make();
  const std::string block = "namespace N " + U1 + " {\nstruct S { int32 x; };\n};";
  builder->append("a.kqm", block);
  builder->append("b.kqm", block);
  Parse driver(builder);
  EXPECT_FALSE(driver.run());
  EXPECT_EQ(
      lines(*driver.report),
      std::vector<std::string>{"b.kqm:2:8: The identifier S is already used by struct S at a.kqm:2:1."});

  // Mend: a structure that runs across two parts places the first field in its own part.
  auto split = KQMBuilder::make();
  split->append("a.kqm", "namespace N " + U1 + " {\nstruct S { int32 a;");
  split->append("b.kqm", "int32 a; };\n};");
  Parse across(split);
  EXPECT_FALSE(across.run());
  EXPECT_EQ(lines(*across.report),
            std::vector<std::string>{"b.kqm:1:7: The field a of struct S is already defined at a.kqm:2:18."});

  // A lexical error alone does not stop the walk or phase 1, but the phases after it.
  Parse lexical(source(inN({"concept class; ~", "concept A; concept A;"})));
  EXPECT_FALSE(lexical.run());
  EXPECT_EQ(lines(*lexical.report),
            (std::vector<std::string>{"a.kqm:2:9: class is an identifier reserved by tavik.",
                                      "a.kqm:2:16:  token recognition error at: '~'."}));
  // After a failed parse the driver holds no model, so a caller has to look at the result before
  // using it.
  EXPECT_EQ(lexical.model, nullptr);
}

TEST(KQMCheckers, LongDependencyChains) {
  // One cycle through every structure: each is reported against the one before it.
  std::vector<std::string> body;
  const size_t count = 2000;
  for (size_t i = 0; i < count; ++i) {
    // The remainder closes the ring: S1999 refers to S0 again, and without it no structure would
    // be recursive.
    body.push_back("struct S" + std::to_string(i) + " { S" + std::to_string((i + 1) % count) + " next; };");
  }
  Parse driver(source(inN(body)));
  EXPECT_FALSE(driver.run());
  // One error for each structure of the ring. A walk from S0 passes 1998 others before it reaches
  // S1999, whose dependencies hold S0, so both depth and repeated searching are put under load.
  EXPECT_EQ(driver.report->errors().size(), count);
  EXPECT_EQ(driver.report->errors().front()->message, "The struct N::S0 is recursive with N::S1999.");
}

// The search as a plain recursive depth-first walk: the first node, in the
// walk's order from the origin, whose dependencies hold the origin.
template <class K>
static std::optional<K> kqmCheckersReferenceSearch(const std::map<K, std::set<K>> &table, const K &origin) {
  // A node is entered at most once. Without this set, a circle that does not contain the origin
  // would keep the walk going forever.
  std::set<K> expanded;
  // A lambda cannot name itself, so the recursion goes through a std::function that it captures by
  // reference.
  std::function<std::optional<K>(const K &)> enter = [&](const K &node) -> std::optional<K> {
    auto entry = table.find(node);
    // A node without an entry counts as one without dependencies. An origin missing from the table
    // thus gives no result.
    if (entry == table.end()) {
      return std::nullopt;
    }
    // The node's own dependencies are checked before the walk goes deeper, and the origin is
    // checked too: a self-dependency returns the origin. For {0: {1, 2}, 1: {}, 2: {0}} the walk
    // from 0 tries 1 in vain and returns 2.
    if (entry->second.count(origin)) {
      return node;
    }
    expanded.insert(node);
    // std::set gives the dependencies in ascending order, and this order decides the answer when
    // several nodes lead back to the origin. DependencySearch must agree on the very node, not
    // just on whether one exists.
    for (const K &d : entry->second) {
      if (!expanded.count(d)) {
        if (auto found = enter(d)) {
          return found;
        }
      }
    }
    return std::nullopt;
  };
  return enter(origin);
}

TEST(KQMCheckers, DependencySearchAgreesWithPlainWalk) {
  // Sparse and dense tables, rings, self-dependencies and nodes without an entry.
  struct Shape {
    int nodes;
    // The number of draws, not of distinct edges: a pair drawn twice is kept once by the set.
    int edges;
  };
  // Larger tables also meet collisions in the index of keys.
  for (const Shape shape :
       {Shape{6, 4}, Shape{12, 14}, Shape{30, 40}, Shape{30, 120}, Shape{80, 100}, Shape{600, 900}}) {
    // A fixed seed per shape, 6004 for the first, makes a failure repeatable with the same
    // standard library. The generator lives outside the loop over rounds, so each round goes on to
    // new tables.
    std::mt19937 random(static_cast<unsigned>(shape.nodes * 1000 + shape.edges));
    for (int round = 0; round < (shape.nodes > 100 ? 4 : 40); ++round) {
      std::map<int, std::set<int>> table;
      std::uniform_int_distribution<int> node(0, shape.nodes - 1);
      for (int e = 0; e < shape.edges; ++e) {
        table[node(random)].insert(node(random));
      }
      // Adds an empty entry if the drawn node has none yet; an existing one is left as it is.
      table[node(random)]; // an entry without dependencies
      DependencySearch<int> search(table);
      // The range runs one past the nodes at both ends, so -1 and the number of nodes ask for
      // origins that the table does not know.
      for (int origin = -1; origin <= shape.nodes; ++origin) {
        const auto expected = kqmCheckersReferenceSearch(table, origin);
        EXPECT_EQ(search.find(origin), expected) << "nodes " << shape.nodes << " edges " << shape.edges
                                                 << " round " << round << " origin " << origin;
        // findByWalk is a second way to the same answer and is held to the same reference.
        EXPECT_EQ(search.findByWalk(origin), expected);
      }
      // The same table with text keys, whose order is not that of the numbers.
      std::map<std::string, std::set<std::string>> texts;
      for (const auto &[key, dependencies] : table) {
        // The entry is created before its dependencies are copied, so a node with an empty set
        // keeps its entry in the text table. Text order puts "n10" before "n2", and the reference
        // is therefore run again on the texts, not translated from the numbers.
        auto &set = texts["n" + std::to_string(key)];
        for (int d : dependencies) {
          set.insert("n" + std::to_string(d));
        }
      }
      DependencySearch<std::string> textSearch(texts);
      for (int origin = 0; origin < shape.nodes; ++origin) {
        const std::string key = "n" + std::to_string(origin);
        EXPECT_EQ(textSearch.find(key), kqmCheckersReferenceSearch(texts, key)) << "text origin " << key;
      }
    }
  }
  // Rings whose nodes each have several dependents, with random chords and
  // trees hanging off them: the answers along the lines of first dependencies.
  for (int round = 0; round < 40; ++round) {
    std::mt19937 random(static_cast<unsigned>(round));
    // Grows from 5 to 122 nodes. With at least five, the two links of each node are distinct and
    // differ from the node itself.
    const int n = 5 + round * 3;
    std::map<int, std::set<int>> table;
    for (int i = 0; i < n; ++i) {
      // With n = 5, node 4 gets {0, 1}. This assignment replaces the whole set, so it has to come
      // before the random chords are inserted.
      table[i] = {(i + 1) % n, (i + 2) % n};
      if (random() % 3 == 0) {
        table[i].insert(static_cast<int>(random() % n));
      }
      if (random() % 4 == 0) {
        // Nodes off the ring are numbered from n upwards and cannot collide with ring nodes. The
        // line below adds the link from i back to n + i, so the two form a small circle of their
        // own.
        table[n + i] = {i, static_cast<int>(random() % n)}; // a dependent off the ring
        table[i].insert(n + i);
      }
    }
    DependencySearch<int> search(table);
    // The range also takes in numbers from n upwards that were given no entry; for those both
    // searches must find nothing.
    for (int origin = 0; origin < 2 * n; ++origin) {
      EXPECT_EQ(search.find(origin), kqmCheckersReferenceSearch(table, origin))
          << "ring " << n << " round " << round << " origin " << origin;
    }
  }
}

TEST(KQMCheckers, ConceptCirclesAgreeWithChainWalk) {
  // Random parent links among concepts: each concept whose parent's chain
  // meets a concept twice is reported with the first one met twice.
  for (int round = 0; round < 30; ++round) {
    std::mt19937 random(static_cast<unsigned>(round));
    // Between 2 and 13 concepts, few enough that circles, chains into circles and plain trees can
    // all turn up.
    const int count = 2 + round % 12;
    // -1 stands for no parent. A concept can also draw its own number, which gives a circle of
    // one.
    std::uniform_int_distribution<int> parentOf(-1, count - 1);
    std::vector<int> parents(count);
    std::vector<std::string> body;
    for (int i = 0; i < count; ++i) {
      parents[i] = parentOf(random);
      body.push_back("concept C" + std::to_string(i) +
                     (parents[i] < 0 ? std::string() : " is a C" + std::to_string(parents[i])) + ";");
    }
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      std::set<int> met;
      // The walk starts at the parent, not at the concept itself, so a concept that merely leads
      // into a circle is reported too. With C0 below C1, and C1 and C2 each below the other, C0
      // meets 1, 2 and 1 again and is reported with C1. The loop ends because a chain either runs
      // out at -1 or meets a number twice.
      for (int p = parents[i]; p >= 0; p = parents[p]) {
        if (!met.insert(p).second) {
          expected.push_back("a.kqm:" + std::to_string(i + 2) + ":9: The concept N::C" + std::to_string(i) +
                             " is recursive with N::C" + std::to_string(p) + ".");
          break;
        }
      }
    }
    Parse parse(source(inN(body)));
    // The result is ignored since a round may hold no circle at all; an empty expected list then
    // demands an empty report.
    parse.run();
    EXPECT_EQ(lines(*parse.report), expected) << "round " << round;
  }
}
} // namespace test_kqm_checkers
