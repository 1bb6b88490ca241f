/*
 * Takes KQM source text through the stages of the parser and checks what each one produces. Text
 * is gathered into numbered parts by a builder, split into tokens, parsed, walked by a listener
 * into definition nodes, then resolved by name and converted into the model. The stream and lexer
 * used for parsing are compared with the ANTLR runtime's own on the same input, so the runtime
 * serves as the reference for tokens, positions and errors. Errors are gathered in a report that
 * places them by part, line and column. Nodes keep pointers to tokens, so whatever owns the tokens
 * has to outlive the use of the nodes.
 */
#include "kqmp_test_driver.h"

#include "Tavik_Blob.h"
#include "Tavik_Error.h"
#include "Tavik_KQMDefinitionsWriter.h"
#include "Tavik_KQMPCompactLexer.h"
#include "Tavik_KQMPConverter.h"
#include "Tavik_KQMPDefinitionsInspector.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMPLiteral.h"
#include "Tavik_KQMPNodeType.h"
#include "Tavik_KQMPTextStream.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StringHelper.h"

#include <Exceptions.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace test_kqm_parser {

using namespace Tavik;
using namespace Tavik::KQMP;
using kqmp_test::Driver;
using kqmp_test::lines;
using kqmp_test::source;

namespace {

// This line is 52 characters long, which is why a source ending right after it is reported at
// column 53. Changing it moves the positions expected further down.
const std::string NamespaceLine = "namespace N {11111111-2222-3333-4444-555555555555} {";

// The tokens of a text as "display name:text", and the report of its lexer.
struct Lexed {
  std::vector<std::string> tokens;
  std::vector<std::string> errors;
};

// The runtime's own character stream and lexer, or the parse's.
enum class LexerKind { Runtime, Compact };

// Runs one text through one lexer, gathering tokens until the end marker, which is not recorded.
// Both kinds read the builder's content rather than the bare text, so they see the same closing
// line feed and report errors against the same part.
Lexed lexWith(const std::string &text, LexerKind kind) {
  auto builder = source(text);
  auto report = KQMParseReport::make();
  // The lexer reads from this stream through a plain pointer. Declaring the stream first means it
  // is destroyed after the lexer.
  std::unique_ptr<antlr4::CharStream> input;
  std::unique_ptr<KQMLexer> lexerHolder;
  if (kind == LexerKind::Runtime) {
    input = std::make_unique<antlr4::ANTLRInputStream>(builder->content());
    lexerHolder = std::make_unique<KQMLexer>(input.get());
  } else {
    input = std::make_unique<TextStream>(builder->content());
    lexerHolder = std::make_unique<CompactLexer>(input.get());
  }
  KQMLexer &lexer = *lexerHolder;
  ErrorListener listener(builder, report);
  // Takes off the runtime's default listener, which prints to the console, so that errors go to
  // the report alone.
  lexer.removeErrorListeners();
  lexer.addErrorListener(&listener);
  Lexed lexed;
  for (auto token = lexer.nextToken(); token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
    lexed.tokens.push_back(lexer.getVocabulary().getDisplayName(token->getType()) + ":" + token->getText());
  }
  for (const auto &e : report->allErrors()) {
    lexed.errors.push_back(e->representation());
  }
  return lexed;
}

// The parse's lexer, checked against the runtime's on the same text.
Lexed lex(const std::string &text) {
  // Expectations in the tests are written once; comparing the two lexers here means each text
  // passed to lex also checks the compact lexer against the runtime, errors included.
  auto runtime = lexWith(text, LexerKind::Runtime);
  auto compact = lexWith(text, LexerKind::Compact);
  EXPECT_EQ(compact.tokens, runtime.tokens) << text;
  EXPECT_EQ(compact.errors, runtime.errors) << text;
  return compact;
}

std::string inNamespace(const std::vector<std::string> &body) {
  std::string text = NamespaceLine + "\n";
  for (const auto &line : body) {
    text += line + "\n";
  }
  return text + "};";
}

template <class T, class From> std::shared_ptr<T> as(const std::shared_ptr<From> &from) {
  // Casts a node to the concrete type a test expects. EXPECT is used because gtest's ASSERT macros
  // cannot return from a function with a result; on a mismatch the message shows the dynamic type
  // that was found instead.
  auto cast = std::dynamic_pointer_cast<T>(from);
  EXPECT_TRUE(cast) << (from ? typeid(*from).name() : "null");
  return cast;
}

} // namespace

// ---- lexical grammar ---------------------------------------------------------------------

TEST(KQMLexer, Tokenisation) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::string> errors;
  };
  // The longest match wins, even inside a word: "is animal" gives 'is a' (four characters) rather
  // than the identifier "is" (two), leaving "nimal", while two spaces break that token. An
  // identifier takes a single "::", so in "a::b::c" the second pair is two stray colons at columns
  // 5 and 6. A keyword with a longer tail, such as "namespaces", is an identifier. Leading zeros
  // are separate numbers: "007" gives three tokens.
  const std::vector<Case> cases = {
      {"is animal", {"'is a':is a", "IDENTIFIER:nimal"}, {}},
      {"is  a", {"IDENTIFIER:is", "IDENTIFIER:a"}, {}},
      {"007", {"NUMBER:0", "NUMBER:0", "NUMBER:7"}, {}},
      {"a::b::c",
       {"IDENTIFIER:a::b", "IDENTIFIER:c"},
       {"a.kqm:1:5:  token recognition error at: ':'.", "a.kqm:1:6:  token recognition error at: ':'."}},
      {"key <", {"IDENTIFIER:key"}, {"a.kqm:1:5:  token recognition error at: '<'."}},
      {"key<", {"'key<':key<"}, {}},
      {"-1.5e-3 2E+10 -0", {"NUMBER:-1.5e-3", "NUMBER:2E+10", "NUMBER:-0"}, {}},
      {"1. x", {"NUMBER:1", "IDENTIFIER:x"}, {"a.kqm:1:2:  token recognition error at: '. '."}},
      {"+1", {"NUMBER:1"}, {"a.kqm:1:1:  token recognition error at: '+'."}},
      {"namespace namespaces namespace_x",
       {"'namespace':namespace", "IDENTIFIER:namespaces", "IDENTIFIER:namespace_x"},
       {}},
      {"trueValue true", {"IDENTIFIER:trueValue", "'true':true"}, {}},
      {">>", {"'>':>", "'>':>"}, {}},
      {".red", {"CASE:.red"}, {}},
      {"{11111111-2222-3333-4444-55555555555A}", {"UUID:{11111111-2222-3333-4444-55555555555A}"}, {}},
      {"{1}", {"'{':{", "NUMBER:1", "'}':}"}, {}},
      {"\"\"\"\"\"\"", {"DOCSTR:\"\"\"\"\"\""}, {}},
      {"\"a\\\"b\" \"x\ny\"", {"STRING:\"a\\\"b\"", "STRING:\"x\ny\""}, {}},
      {"x // note\ny", {"IDENTIFIER:x", "IDENTIFIER:y"}, {}},
      {"_a", {"IDENTIFIER:a"}, {"a.kqm:1:1:  token recognition error at: '_'."}},
      {"\f", {}, {"a.kqm:1:1:  token recognition error at: '\f'."}},
      // Columns count code points, not bytes.
      {"\"\"\"d\u00e9j\u00e0 \U0001F600\"\"\" x \u00e9 y",
       {"DOCSTR:\"\"\"d\u00e9j\u00e0 \U0001F600\"\"\"", "IDENTIFIER:x", "IDENTIFIER:y"},
       {"a.kqm:1:16:  token recognition error at: '\u00e9'."}},
      {"a\r\nb", {"IDENTIFIER:a", "IDENTIFIER:b"}, {}},
  };
  for (const auto &c : cases) {
    auto lexed = lex(c.text);
    EXPECT_EQ(lexed.tokens, c.tokens) << c.text;
    EXPECT_EQ(lexed.errors, c.errors) << c.text;
  }
}

TEST(KQMLexer, FailedTextIsDroppedUpToWhereMatchingFailed) {
  // The runtime drops the text it tried, failing character included, and
  // resumes after it: a bad escape takes the string's start with it.
  auto lexed = lex("\"a\\qb c");
  // The attempt at a string covers the quote, a, the backslash and q, and those four characters go
  // together. Lexing resumes at b, which becomes an ordinary identifier although it was written
  // inside the quotes.
  EXPECT_EQ(lexed.tokens, (std::vector<std::string>{"IDENTIFIER:b", "IDENTIFIER:c"}));
  EXPECT_EQ(lexed.errors, std::vector<std::string>{"a.kqm:1:1:  token recognition error at: '\"a\\q'."});
  // An unclosed quote takes the rest of the text, line feeds shown escaped.
  EXPECT_EQ(lex("x \"y\nz").errors,
            std::vector<std::string>{"a.kqm:1:3:  token recognition error at: '\"y\\nz\\n'."});
  // Every part is closed by a line feed, so a comment on the last line of a
  // file stays a comment.
  EXPECT_EQ(lex("x // c").tokens, std::vector<std::string>{"IDENTIFIER:x"});
}

TEST(KQMLexer, TextStreamAnswersAsTheRuntimesStream) {
  // ASCII alone is read in place, anything else as code points: both must
  // answer every question as the runtime's stream does.
  for (const std::string &text : {std::string(), std::string("ab\ncd"), std::string("\xc3\xa9t\xc3\xa9"),
                                  std::string("x\xf0\x9f\x98\x80y\xe2\x82\xac")}) {
    antlr4::ANTLRInputStream runtime(text);
    TextStream ours(text);
    // Sizes are in code points, not bytes: the last text has nine bytes but four characters, so
    // both streams must answer 4. This is an ASSERT because the loops below take their bounds from
    // this size.
    ASSERT_EQ(ours.size(), runtime.size()) << text;
    EXPECT_EQ(ours.toString(), runtime.toString()) << text;
    EXPECT_EQ(ours.getSourceName(), runtime.getSourceName());
    const auto n = static_cast<ssize_t>(runtime.size());
    // The bounds run from -2 to one past the size in both directions, which covers negative ends,
    // ends beyond the text and reversed intervals as well as the ordinary ones.
    for (ssize_t a = -2; a <= n + 1; ++a) {
      for (ssize_t b = -2; b <= n + 1; ++b) {
        const antlr4::misc::Interval interval(a, b);
        EXPECT_EQ(ours.getText(interval), runtime.getText(interval)) << text << " " << a << ".." << b;
      }
    }
    // The position equal to the size is included: it is the place after the last character, where
    // looking ahead gives the end marker but looking back still works.
    for (size_t at = 0; at <= runtime.size(); ++at) {
      runtime.seek(at);
      ours.seek(at);
      ASSERT_EQ(ours.index(), runtime.index());
      // The offsets take in negative ones, which look back, and zero, which is neither ahead nor
      // behind; the answers at both edges of the text must match too.
      for (ssize_t i = -3; i <= 3; ++i) {
        EXPECT_EQ(ours.LA(i), runtime.LA(i)) << text << " at " << at << " LA(" << i << ")";
      }
    }
    // Seeks past the end stop there; consuming at the end is refused.
    ours.seek(runtime.size() + 5);
    EXPECT_EQ(ours.index(), runtime.size());
    EXPECT_THROW(ours.consume(), antlr4::IllegalStateException);
    // Steps through the whole text one character at a time, so that reaching the end by consuming
    // is checked as well as reaching it by seeking.
    ours.seek(0);
    for (size_t i = 0; i < runtime.size(); ++i) {
      ours.consume();
    }
    EXPECT_EQ(ours.LA(1), antlr4::IntStream::EOF);
  }
}

TEST(KQMLexer, CompactTokensCarryWhatCommonTokensCarry) {
  // The text mixes characters of two, three and four bytes with a carriage return, placed before
  // later tokens. A position counted in bytes would drift from the runtime's from the first such
  // character on. It closes with a character that no token accepts, after the last real token.
  const std::string text =
      NamespaceLine + "\n  \"\"\"Caf\xc3\xa9 \xf0\x9f\x98\x80.\"\"\"\r\n  concept C is a B;\n" +
      "  struct S { vec<float, 3> p = {1.5, -2, 3e2}; string s = \"\xe2\x82\xac\"; };\n};  \xc3\xa9";
  antlr4::ANTLRInputStream runtimeInput(text);
  KQMLexer runtimeLexer(&runtimeInput);
  runtimeLexer.removeErrorListeners();
  antlr4::CommonTokenStream runtimeTokens(&runtimeLexer);
  // fill reads up to the end marker, so that token is part of the comparison too.
  runtimeTokens.fill();
  TextStream input(text);
  CompactLexer lexer(&input);
  lexer.removeErrorListeners();
  antlr4::CommonTokenStream tokens(&lexer);
  tokens.fill();
  const auto &expected = runtimeTokens.getTokens();
  const auto &got = tokens.getTokens();
  ASSERT_EQ(got.size(), expected.size());
  // Guards against an empty comparison: two lexers that both gave up early would agree with each
  // other. It also ensures that the token picked by index below exists.
  ASSERT_GT(got.size(), 30u);
  for (size_t i = 0; i < got.size(); ++i) {
    const antlr4::Token &e = *expected[i];
    const antlr4::Token &g = *got[i];
    EXPECT_EQ(g.getText(), e.getText()) << i;
    EXPECT_EQ(g.getType(), e.getType()) << i;
    EXPECT_EQ(g.getLine(), e.getLine()) << i;
    EXPECT_EQ(g.getCharPositionInLine(), e.getCharPositionInLine()) << i;
    EXPECT_EQ(g.getChannel(), e.getChannel()) << i;
    EXPECT_EQ(g.getTokenIndex(), e.getTokenIndex()) << i;
    EXPECT_EQ(g.getStartIndex(), e.getStartIndex()) << i;
    EXPECT_EQ(g.getStopIndex(), e.getStopIndex()) << i;
    // Source and stream are compared with this lexer's own objects, not with the runtime's,
    // because each token must point back to what produced it.
    EXPECT_EQ(g.getTokenSource(), &lexer) << i;
    EXPECT_EQ(g.getInputStream(), &input) << i;
    EXPECT_EQ(g.toString(), e.toString()) << i;
  }
  // The text is read-only; the other fields may be set as on any token.
  auto *token = dynamic_cast<CompactToken *>(got[3]);
  // The cast shows that the lexer hands the stream compact tokens. The fourth token is the brace
  // that opens the namespace, after the keyword, the name and the uuid.
  ASSERT_NE(token, nullptr);
  EXPECT_THROW(token->setText("x"), antlr4::UnsupportedOperationException);
  token->setType(7);
  token->setLine(9);
  token->setCharPositionInLine(4);
  token->setChannel(1);
  // INVALID_INDEX is the largest size_t, the runtime's mark for a token without an index, and has
  // to come back unchanged.
  token->setTokenIndex(INVALID_INDEX);
  EXPECT_EQ(token->getType(), 7u);
  EXPECT_EQ(token->getLine(), 9u);
  EXPECT_EQ(token->getCharPositionInLine(), 4u);
  EXPECT_EQ(token->getChannel(), 1u);
  EXPECT_EQ(token->getTokenIndex(), INVALID_INDEX);
  // A line number of 2 to the power 40 is refused with an exception instead of being cut down, and
  // the 9 set before stays in place.
  EXPECT_THROW(token->setLine(size_t{1} << 40), antlr4::IllegalArgumentException);
  EXPECT_EQ(token->getLine(), 9u);
}

TEST(KQMRecognizers, VocabularyAndNames) {
  // Pins the numbering that generated code and tables share. Rule indexes start at 0 and token
  // types at 1, so IDENTIFIER is lexer rule 31 but type 32. COMMENT is rule 44 yet type 39: 45
  // rules against 39 types leaves six rules without a type of their own, as ANTLR does for
  // fragments.
  antlr4::ANTLRInputStream input("");
  KQMLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  KQMParser parser(&tokens);
  EXPECT_EQ(lexer.getGrammarFileName(), "KQM.g4");
  EXPECT_EQ(parser.getGrammarFileName(), "KQM.g4");
  EXPECT_EQ(lexer.getRuleNames().size(), 45u);
  EXPECT_EQ(parser.getRuleNames().size(), 33u);
  EXPECT_EQ(lexer.getRuleNames()[31], "IDENTIFIER");
  EXPECT_EQ(lexer.getRuleNames()[44], "COMMENT");
  EXPECT_EQ(parser.getRuleNames()[2], "namespace_");
  EXPECT_EQ(parser.getRuleNames()[32], "literalValue");
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(lexer.getModeNames(), std::vector<std::string>{"DEFAULT_MODE"});
  const auto &vocabulary = parser.getVocabulary();
  EXPECT_EQ(vocabulary.getDisplayName(6), "'is a'");
  EXPECT_EQ(vocabulary.getDisplayName(32), "IDENTIFIER");
  EXPECT_EQ(vocabulary.getDisplayName(12), "'attachment<'");
  EXPECT_EQ(vocabulary.getDisplayName(31), "'false'");
  EXPECT_EQ(vocabulary.getDisplayName(39), "COMMENT");
  EXPECT_EQ(vocabulary.getMaxTokenType(), 39u);
}

// ---- source assembly and report ----------------------------------------------------------

TEST(KQMBuilder, PartsAndLines) {
  auto builder = KQMBuilder::make();
  EXPECT_EQ(builder->content(), "");
  EXPECT_EQ(builder->lineOffset(), 1u);
  EXPECT_TRUE(builder->parts().empty());
  EXPECT_EQ(builder->part(1), nullptr);

  builder->append("a.kqm", "l1\nl2");
  builder->append("b.kqm", "x\n");
  builder->append("c.kqm", "");
  ASSERT_EQ(builder->parts().size(), 3u);
  const std::vector<std::pair<uint64_t, uint64_t>> ranges = {{1, 2}, {3, 4}, {5, 5}};
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(builder->parts()[i]->lineStart, ranges[i].first);
    EXPECT_EQ(builder->parts()[i]->lineEnd, ranges[i].second);
  }
  EXPECT_EQ(builder->content(), "l1\nl2\nx\n\n\n");
  EXPECT_EQ(builder->lineOffset(), 6u);
  EXPECT_EQ(builder->parts()[1]->representation(), "[3-4]:b.kqm");
  // The part keeps its text as given, without the closing line feed that the joined content
  // carries.
  EXPECT_EQ(builder->parts()[1]->content, "x\n");
  EXPECT_EQ(builder->part(3), builder->parts()[1]);
  EXPECT_EQ(builder->part(3)->lineInRange(3), 1u);
  EXPECT_EQ(builder->part(4), builder->parts()[1]);
  EXPECT_EQ(builder->part(5), builder->parts()[2]);
  // Lines before the first part and after the last belong to nobody and give null.
  EXPECT_EQ(builder->part(0), nullptr);
  EXPECT_EQ(builder->part(6), nullptr);

  auto carriage = KQMBuilder::make();
  // A line feed ends a line; a lone carriage return does not. This text has two lines, not three.
  carriage->append("w.kqm", "a\r\nb\rc");
  EXPECT_EQ(carriage->parts()[0]->lineEnd, 2u);
}

TEST(KQMParseReport, SortedWithoutDuplicates) {
  auto report = KQMParseReport::make();
  EXPECT_FALSE(report->hasError());
  // allErrors keeps the four entries in the order they came, duplicate included, while the printed
  // lines are sorted and list the repeated entry once. Line numbers are compared as numbers, so 9
  // precedes 10, which a text comparison would reverse.
  report->add("b.kqm", 1, 1, "x");
  report->add("a.kqm", 10, 1, "x");
  report->add("a.kqm", 9, 5, "y");
  report->add("a.kqm", 9, 5, "y");
  EXPECT_TRUE(report->hasError());
  EXPECT_EQ(report->allErrors().size(), 4u);
  EXPECT_EQ(lines(*report), (std::vector<std::string>{"a.kqm:9:5: y", "a.kqm:10:1: x", "b.kqm:1:1: x"}));
  EXPECT_EQ(report->allErrors().front()->source, "b.kqm");

  // The sort goes by source, line, column and then message, so column 2 comes last although its
  // message "a" is the smallest. Texts compare by byte value: the empty source is first, B
  // precedes a, and the accented letter follows n because its first byte, 0xC3, counts as
  // unsigned.
  auto order = KQMParseReport::make();
  order->add("a", 1, 1, "m");
  order->add("B", 1, 1, "m");
  order->add("", 1, 1, "x");
  order->add("a", 1, 1, "\xC3\xA9");
  order->add("a", 1, 2, "a");
  order->add("a", 1, 1, "n");
  EXPECT_EQ(lines(*order), (std::vector<std::string>{":1:1: x", "B:1:1: m", "a:1:1: m", "a:1:1: n",
                                                     "a:1:1: \xC3\xA9", "a:1:2: a"}));
  EXPECT_EQ(KQMParseError::make("s.kqm", 2, 7, "m")->representation(), "s.kqm:2:7: m");
}

// ---- error reporting ---------------------------------------------------------------------

TEST(KQMErrorReporting, ReportLinesOfLexerAndParser) {
  // The walked flag is what walk() returns. A lexical error alone leaves it true, since the parser
  // still sees a well-formed token sequence without the dropped character; a syntax error makes it
  // false.
  struct Case {
    std::string text;
    std::vector<std::string> expected;
    bool walked;
  };
  const std::vector<Case> cases = {
      {inNamespace({"struct S { int32 a = +1; };"}), {"a.kqm:2:22:  token recognition error at: '+'."}, true},
      {"", {}, true},
      {"  // only a comment\n\t\r\n", {}, true},
      {inNamespace({"struct S {};"}), {}, true},
      {inNamespace({"enum E {};"}),
       {"a.kqm:2:9:  mismatched input '}' expecting {IDENTIFIER, DOCSTR}."},
       false},
      {inNamespace({"concept A;;"}), {"a.kqm:2:11:  extraneous input ';' expecting '}'."}, false},
      {inNamespace({"enum E { A, };"}),
       {"a.kqm:2:13:  mismatched input '}' expecting {IDENTIFIER, DOCSTR}."},
       false},
      {inNamespace({"struct S { int32 a = {}; };"}),
       {"a.kqm:2:23:  mismatched input '}' expecting {'{', 'true', 'false', CASE, STRING, NUMBER, UUID}."},
       false},
      {inNamespace({"\"\"\"d\"\"\" membership C K;"}),
       {"a.kqm:2:9:  no viable alternative at input '\"\"\"d\"\"\"membership'."},
       false},
      {NamespaceLine + "\n}\nnamespace M {11111111-2222-3333-4444-555555555556} {\n};",
       {"a.kqm:3:1:  missing ';' at 'namespace'."},
       false},
      // An unfinished source fails at the end-of-text token: at the end of the last part's own text.
      {NamespaceLine, {"a.kqm:1:53:  mismatched input '<EOF>' expecting '}'."}, false},
      {"function_pool P {11111111-2222-3333-4444-555555555555} { int32 f(, int32 a); };", {}, true},
      {"function_pool P {11111111-2222-3333-4444-555555555555} { int32 f(int32 a,); };",
       {"a.kqm:1:74:  mismatched input ')' expecting {'key<', 'vec<', 'mat<', 'variant<', 'optional<', "
        "'tuple<', 'vector<', 'set<', 'map<', 'xarray<', IDENTIFIER}."},
       false},
      {"attachment_function_pool P {11111111-2222-3333-4444-555555555555} { mutable int32 f(); };", {}, true},
      {inNamespace({"struct S { vec<float, -1> a; vec<float, 2.5> b; };"}), {}, true},
      // Errors after definitions that parse: the whole text's report.
      {inNamespace({"concept A;"}) + "\nnamespace M {11111111-2222-3333-4444-555555555556} {\nconcept B\n};",
       {"a.kqm:6:1:  extraneous input '}' expecting {';', 'is a'}.",
        "a.kqm:6:3:  mismatched input '<EOF>' expecting '}'."},
       false},
      {inNamespace({"concept A;"}) + "\n}",
       {"a.kqm:4:1:  extraneous input '}' expecting {<EOF>, 'namespace', 'function_pool', "
        "'attachment_function_pool', DOCSTR}."},
       false},
      {inNamespace({"concept A;"}) +
           "\nfunction_pool P {11111111-2222-3333-4444-555555555557} { int32 f(int32 a,); };\n" +
           inNamespace({"concept C;"}),
       {"a.kqm:4:74:  mismatched input ')' expecting {'key<', 'vec<', 'mat<', 'variant<', 'optional<', "
        "'tuple<', 'vector<', 'set<', 'map<', 'xarray<', IDENTIFIER}."},
       false},
  };
  // The report is compared even when the walk succeeded, because lexical errors are recorded
  // without stopping it.
  for (const auto &c : cases) {
    Driver driver(source(c.text));
    EXPECT_EQ(driver.walk(), c.walked) << c.text;
    EXPECT_EQ(lines(*driver.report), c.expected) << c.text;
  }
}

TEST(KQMErrorReporting, PlacesErrorsInTheirPart) {
  auto builder = KQMBuilder::make();
  builder->append("a.kqm", std::string(9, '\n'));
  builder->append("b.kqm", "\n\n<");
  ASSERT_EQ(builder->parts()[1]->lineStart, 11u);
  Driver driver(builder);
  EXPECT_TRUE(driver.walk());
  EXPECT_EQ(lines(*driver.report), std::vector<std::string>{"b.kqm:3:1:  token recognition error at: '<'."});

  auto twenty = KQMBuilderPart::make("t.kqm", "", 20, 30);
  EXPECT_EQ(twenty->lineInRange(20), 1u);
  EXPECT_EQ(twenty->lineInRange(25), 6u);
}

TEST(KQMErrorReporting, HelperPieces) {
  Driver driver(source("\nconcept C;"));
  // The result is left unchecked because this test needs the token stream and the builder, not an
  // accepted definition.
  driver.walk();
  ASSERT_FALSE(driver.tokens->getTokens().empty());
  const antlr4::Token *first = driver.tokens->get(0);
  auto part = driver.builder->part(first->getLine());
  std::ostringstream out;
  Helper::at(out, part, first);
  EXPECT_EQ(out.str(), " at a.kqm:2:1.");

  // Gives each helper a fresh stream and returns what it wrote, so the fragments can be compared
  // one by one. They are meant to be chained, which is why many begin with a space.
  auto piece = [](auto &&write) {
    std::ostringstream s;
    write(s);
    return s.str();
  };
  EXPECT_EQ(piece([](std::ostream &s) {
              Helper::isAmbigous(s, {"N::A", "M::A"});
            }),
            " is ambigous, candidates are N::A, M::A.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::isAmbigous(s, {"N::A"}); }),
            " is ambigous, candidates are N::A.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::isAmbigous(s, {}); }), " is ambigous, candidates are .");
  // type() returns the stream it was given, so a caller can go on writing the rest of the
  // sentence.
  EXPECT_EQ(piece([](std::ostream &s) { Helper::type(s, "S") << " is empty."; }), "The type S is empty.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::typeParameter(s, "N", "-1", "vec<T, size>"); }),
            "The type N=-1 in vec<T, size>");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::isUnknown(s); }), " is unknown.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::isNot(s, "concept"); }), " is not a concept.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::mustBeNumeric(s); }), " must be a numeric type.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::mustBeAbstraction(s); }),
            " must be a concept, a club or any_concept.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::notInitaliziable(s, "blob"); }),
            "The type blob cannot be initialized.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::useReservedIdentifier(s); }),
            " uses a reserved identifier by tavik.");
  EXPECT_EQ(piece([](std::ostream &s) { Helper::isRecursiveWith(s, "N::A"); }), " is recursive with N::A.");
}

// ---- faults of outside text --------------------------------------------------------------

TEST(KQMErrorReporting, InvalidUtf8IsReportedBeforeTheLexer) {
  // the first bad byte of each (a stray lead, a cut sequence, an overlong
  // form, a surrogate, a code point beyond U+10FFFF), placed in characters
  const std::string illegal = "UTF-8 string contains an illegal byte sequence: the byte ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xFF", "a.kqm:1:1: " + illegal + "0xff is not UTF-8."},
      {"concept \xC3;", "a.kqm:1:9: " + illegal + "0xc3 is not UTF-8."},
      {"\xC0\xAF", "a.kqm:1:1: " + illegal + "0xc0 is not UTF-8."},
      {"concept C;\n\xC3\xA9\xED\xA0\x80", "a.kqm:2:2: " + illegal + "0xed is not UTF-8."},
      {"\xF4\x90\x80\x80", "a.kqm:1:1: " + illegal + "0xf4 is not UTF-8."},
  };
  // A bad byte ends the parse: walk returns false and the report holds this one entry, with
  // nothing added by the lexer or parser.
  for (const auto &[bad, expected] : cases) {
    Driver driver(source(bad));
    EXPECT_FALSE(driver.walk()) << "accepted " << bad;
    EXPECT_EQ(lines(*driver.report), (std::vector<std::string>{expected}));
  }
  // Well-formed text outside ASCII is fine and counted in code points.
  Driver good(source("\xC3\xA9 \xF0\x9F\x98\x80 <"));
  // Here the walk's result is ignored, since the columns are the point: the letter, a space, the
  // four-byte character, another space and the bracket stand at 1 to 5.
  good.walk();
  EXPECT_EQ(lines(*good.report),
            (std::vector<std::string>{"a.kqm:1:1:  token recognition error at: '\xC3\xA9'.",
                                      "a.kqm:1:3:  token recognition error at: '\xF0\x9F\x98\x80'.",
                                      "a.kqm:1:5:  token recognition error at: '<'."}));
}

TEST(KQMErrorReporting, DeepNestingIsOneEntry) {
  // Repeats the opener, writes the core, then repeats the closer: depth 2 with braces around 1
  // gives {{1}}. An empty closer produces the unbalanced case.
  auto nested = [](size_t depth, const std::string &open, const std::string &close, const std::string &core) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) {
      text += open;
    }
    text += core;
    for (size_t i = 0; i < depth; ++i) {
      text += close;
    }
    return text;
  };
  struct Case {
    std::string text;
    bool accepted;
  };
  // The namespace and the structure take two levels of braces.
  const std::vector<Case> cases = {
      {inNamespace({"struct S { " + nested(254, "optional<", ">", "int32") + " a; };"}), true},
      {inNamespace({"struct S { " + nested(255, "optional<", ">", "int32") + " a; };"}), false},
      {inNamespace({"struct S { " + nested(100000, "optional<", ">", "int32") + " a; };"}), false},
      {inNamespace({"struct S { int32 a = " + nested(254, "{", "}", "1") + "; };"}), true},
      {inNamespace({"struct S { int32 a = " + nested(100000, "{", "}", "1") + "; };"}), false},
      // Unbalanced openers nest just as deep for the parser.
      {inNamespace({"struct S { " + nested(100000, "tuple<", "", "int32") + " a; };"}), false},
  };
  for (const auto &c : cases) {
    Driver driver(source(c.text));
    EXPECT_EQ(driver.walk(), c.accepted) << c.text.size();
    if (c.accepted) {
      // gtest evaluates the streamed message only when the check fails, so front() is not called
      // on the empty list of a passing case.
      EXPECT_FALSE(driver.report->hasError()) << lines(*driver.report).front();
    } else {
      // Exactly one entry is required: a nesting refusal must not be followed by syntax errors,
      // even for the unbalanced text.
      ASSERT_EQ(driver.report->allErrors().size(), 1u);
      const auto &entry = *driver.report->allErrors().front();
      EXPECT_EQ(entry.source, "a.kqm");
      EXPECT_EQ(entry.line, 2u);
      EXPECT_EQ(entry.message, "the data nests deeper than 256 levels [checkNesting].");
    }
  }
}

TEST(KQMListener, DimensionsBeyondTheIntegerRangeKeepTheirText) {
  // A dimension is kept twice, as a number and as the text written. When the number does not fit,
  // the size is 0 and the text still shows what was asked for, so later messages can quote it. The
  // number is read up to the first character that cannot belong to an integer: 2e1 gives 2 and 3.7
  // gives 3.
  Driver driver(source(inNamespace({"struct S { vec<float, 99999999999999999999> a; "
                                    "mat<int32, 2e1, -99999999999999999999> b; vec<float, 3.7> c; };"})));
  ASSERT_TRUE(driver.walk());
  const auto &fields = driver.definitions->structures.at(0)->fields;
  auto vec = as<NodeTypeVec>(fields.at(0)->type);
  EXPECT_EQ(vec->size, 0);
  EXPECT_EQ(vec->sizeText, "99999999999999999999");
  auto mat = as<NodeTypeMat>(fields.at(1)->type);
  EXPECT_EQ(mat->columns, 2);
  EXPECT_EQ(mat->columnsText, "2e1");
  EXPECT_EQ(mat->rows, 0);
  EXPECT_EQ(mat->rowsText, "-99999999999999999999");
  auto truncated = as<NodeTypeVec>(fields.at(2)->type);
  EXPECT_EQ(truncated->size, 3);
  // The identifier is built from the parsed number, not from the kept text, so 3.7 shows as 3.
  EXPECT_EQ(truncated->identifier(), "vec<float, 3>");
}

// ---- parse tree --------------------------------------------------------------------------

TEST(KQMListener, DefinitionsAndTheirTokens) {
  // Holds at least one of each kind of definition, some with a doc string and some without,
  // because the doc string changes which token a node points to. The uneven spacing in the
  // membership and the attachment checks that identifiers are rebuilt from the nodes, not copied
  // from the source.
  const std::string text =
      inNamespace({
          "\"\"\"A concept.\"\"\" concept A;",
          "concept B is a A;",
          "club K;",
          "membership   K    B ;",
          "enum E { \"\"\"first\"\"\" Red, Green };",
          "struct S { \"\"\"doc\"\"\" int32 a = 1; string b; };",
          "attachment<B, map<string , vector<tuple<int32,float>> >> Notes;",
      }) +
      "\nfunction_pool P {AAAAAAAA-2222-3333-4444-555555555555} { key<B> f(Ns::Point p, int32 q); };"
      "\nattachment_function_pool Q {aaaaaaaa-2222-3333-4444-555555555555} "
      "{ \"\"\"d\"\"\" mutable S g(); int32 h(); };";
  Driver driver(source(text));
  // Walking builds nodes without resolving names: S in the attachment pool and Ns::Point in the
  // function pool are out of reach or undeclared, and still the walk succeeds.
  ASSERT_TRUE(driver.walk()) << lines(*driver.report).front();
  const auto &d = *driver.definitions;
  // These are ASSERT checks because the code below indexes into the lists.
  ASSERT_EQ(d.nameSpaces.size(), 1u);
  ASSERT_EQ(d.concepts.size(), 2u);
  ASSERT_EQ(d.clubs.size(), 1u);
  ASSERT_EQ(d.memberships.size(), 1u);
  ASSERT_EQ(d.enumerations.size(), 1u);
  ASSERT_EQ(d.structures.size(), 1u);
  ASSERT_EQ(d.attachments.size(), 1u);
  ASSERT_EQ(d.functionPools.size(), 1u);
  ASSERT_EQ(d.attachmentFunctionPools.size(), 1u);

  const auto &ns = *d.nameSpaces[0];
  EXPECT_EQ(ns.type(), "namespace");
  EXPECT_EQ(ns.identifier(), "N");
  EXPECT_EQ(ns.uuid(), UUId::parse("11111111-2222-3333-4444-555555555555"));
  EXPECT_EQ(ns.token()->getText(), "namespace");

  const auto &a = *d.concepts[0];
  // A definition's token is where it begins: its doc string if it has one, otherwise its keyword.
  // The two concepts show both cases.
  EXPECT_EQ(a.token()->getText(), "\"\"\"A concept.\"\"\"");
  EXPECT_EQ(a.docStringToken, a.token());
  EXPECT_EQ(a.parentToken, nullptr);
  EXPECT_EQ(a.getParentIdentifier(), "");
  EXPECT_EQ(a.typeName().representation(), "N::A");
  const auto &b = *d.concepts[1];
  EXPECT_EQ(b.token()->getText(), "concept");
  EXPECT_EQ(b.docStringToken, nullptr);
  EXPECT_EQ(b.getParentIdentifier(), "A");
  // The parent is known as written text but has no resolved type name yet. Walking leaves it
  // unset, so code that needs it has to run after the names are resolved.
  EXPECT_FALSE(b.parentTypeName.has_value());

  EXPECT_EQ(d.clubs[0]->type(), "club");
  EXPECT_EQ(d.memberships[0]->identifier(), "membership<K, B>");
  EXPECT_EQ(d.memberships[0]->type(), "membership");

  const auto &e = *d.enumerations[0];
  EXPECT_EQ(e.type(), "enum");
  ASSERT_EQ(e.cases.size(), 2u);
  EXPECT_EQ(e.cases[0]->identifier(), "Red");
  // A case starts at its doc string when it has one and at its own name otherwise; the two cases
  // cover both.
  EXPECT_EQ(e.cases[0]->startToken, e.cases[0]->docStringToken);
  EXPECT_EQ(e.cases[1]->startToken, e.cases[1]->identifierToken);

  const auto &s = *d.structures[0];
  EXPECT_EQ(s.type(), "struct");
  ASSERT_EQ(s.fields.size(), 2u);
  EXPECT_EQ(s.fields[0]->startToken->getText(), "\"\"\"doc\"\"\"");
  EXPECT_EQ(as<LiteralNumber>(s.fields[0]->defaultValue)->value, "1");
  EXPECT_EQ(s.fields[1]->defaultValue, nullptr);
  // A field without a doc string starts at its type, not at its name.
  EXPECT_EQ(s.fields[1]->startToken->getText(), "string");
  EXPECT_EQ(s.fields[1]->type->identifier(), "string");
  EXPECT_EQ(s.fields[1]->type->type(), "reference");

  const auto &att = *d.attachments[0];
  EXPECT_EQ(att.identifier(), "Notes");
  EXPECT_EQ(att.keyTypeIdentifier(), "B");
  // The spaces in the source are gone and each comma is followed by one, so two spellings of a
  // type give the same identifier.
  EXPECT_EQ(att.documentTypeIdentifier(), "map<string, vector<tuple<int32, float>>>");
  EXPECT_EQ(att.token()->getText(), "attachment<");
  EXPECT_EQ(att.typeName().representation(), "N::Notes");

  const auto &pool = *d.functionPools[0];
  EXPECT_EQ(pool.type(), "function_pool");
  // The two pools write their uuid in different letter case, and the parsed values are equal.
  // Pools of the two kinds are kept in separate lists, so the shared value does not merge them.
  EXPECT_EQ(pool.uuid(), d.attachmentFunctionPools[0]->uuid());
  ASSERT_EQ(pool.functions.size(), 1u);
  const auto &f = *pool.functions[0];
  EXPECT_EQ(f.type(), "function");
  // Without a doc string a function starts at its return type, whose first token here is the
  // opener of the key.
  EXPECT_EQ(f.token()->getText(), "key<");
  auto key = as<NodeTypeKey>(f.returnType);
  // Pools stand outside a namespace block, so types written in them carry the global namespace as
  // the place where their names are looked up.
  EXPECT_TRUE(key->nameSpace.isGlobal());
  EXPECT_EQ(key->identifier(), "key<B>");
  // A key's token is the element's name, unlike the optional in the next test, whose token is its
  // opener. Messages about a key therefore point at the name inside it.
  EXPECT_EQ(key->token()->getText(), "B");
  ASSERT_EQ(f.parameters.size(), 2u);
  auto point = as<NodeTypeReference>(f.parameters[0]->type);
  EXPECT_EQ(point->identifier(), "Ns::Point");
  // The qualifier Ns stays in the identifier; the node's namespace tells where the type was
  // written, not which one it names.
  EXPECT_TRUE(point->nameSpace.isGlobal());
  EXPECT_EQ(f.parameters[1]->identifier(), "q");

  const auto &apool = *d.attachmentFunctionPools[0];
  EXPECT_EQ(apool.type(), "attachment_function_pool");
  ASSERT_EQ(apool.functions.size(), 2u);
  EXPECT_TRUE(apool.functions[0]->isMutable);
  // The doc string precedes the mutable keyword, so it is the start of the function even though
  // the flag is set.
  EXPECT_EQ(apool.functions[0]->token()->getText(), "\"\"\"d\"\"\"");
  EXPECT_EQ(apool.functions[0]->returnType->identifier(), "S");
  EXPECT_TRUE(apool.functions[0]->parameters.empty());
  EXPECT_FALSE(apool.functions[1]->isMutable);
  EXPECT_EQ(apool.functions[1]->type(), "function");
}

TEST(KQMListener, TypeIdentifiers) {
  struct Case {
    std::string written;
    std::string identifier;
    std::string type;
  };
  // Written types are compared with the normalised text rebuilt from the node tree. Runs such as
  // ">>>>" have to close one container per bracket, and commas inside nested tuples must not end
  // the outer list. The size -2 goes through unchanged, as walking does not judge dimensions.
  const std::vector<Case> cases = {
      {"mat<float,4,3>", "mat<float, 4, 3>", "mat"},
      {"vec<int32, -2>", "vec<int32, -2>", "vec"},
      {"Ns::Point", "Ns::Point", "reference"},
      {"optional<vector<set<key<Ns::C>>>>", "optional<vector<set<key<Ns::C>>>>", "optional"},
      {"tuple<variant<int32,string>, map<uuid,xarray<bool>>>",
       "tuple<variant<int32, string>, map<uuid, xarray<bool>>>", "tuple"},
      {"variant<tuple<int8>,tuple<int16, tuple<int32>>, int64>",
       "variant<tuple<int8>, tuple<int16, tuple<int32>>, int64>", "variant"},
  };
  for (const auto &c : cases) {
    Driver driver(source(inNamespace({"struct S { " + c.written + " a; };"})));
    ASSERT_TRUE(driver.walk()) << c.written;
    const auto &type = driver.definitions->structures.at(0)->fields.at(0)->type;
    EXPECT_EQ(type->identifier(), c.identifier);
    EXPECT_EQ(type->type(), c.type);
  }

  Driver driver(source(inNamespace({"struct S { optional<vector<set<key<Ns::C>>>> a; };"})));
  ASSERT_TRUE(driver.walk());
  // Goes down the nested containers one element at a time, so a wrong node at some depth is
  // reported where it occurs.
  auto optional = as<NodeTypeOptional>(driver.definitions->structures[0]->fields[0]->type);
  EXPECT_EQ(optional->token()->getText(), "optional<");
  auto vector = as<NodeTypeVector>(optional->elementType);
  auto set = as<NodeTypeSet>(vector->elementType);
  auto key = as<NodeTypeKey>(set->elementType);
  EXPECT_EQ(key->elementIdentifier, "Ns::C");
  // The key records N, the block it was written in, while Ns remains part of the element's text.
  // Both are needed to resolve the name later.
  EXPECT_EQ(key->nameSpace.name, "N");
}

TEST(KQMListener, DefaultValueLiterals) {
  struct Case {
    std::string written;
    std::string literal;
  };
  // The field is an int32 throughout, although most values do not suit one: walking records a
  // default as written and does not compare it with the type. literal() must give back source
  // form, with braces, quotes, escapes and the leading dot of a case.
  const std::vector<Case> cases = {
      {"{{1, 2}, {3, 4}}", "{{1, 2}, {3, 4}}"},
      {"{{1,2},\"a\"}", "{{1, 2}, \"a\"}"},
      {"{{{1}}}", "{{{1}}}"},
      {"{5}", "{5}"},
      {"\"\"", "\"\""},
      {"\"a\\\"b\"", "\"a\\\"b\""},
      {"-0.5e3", "-0.5e3"},
      {".Red", ".Red"},
      {"{AAAAAAAA-2222-3333-4444-555555555555}", "{AAAAAAAA-2222-3333-4444-555555555555}"},
      {"true", "true"},
      {"false", "false"},
  };
  for (const auto &c : cases) {
    Driver driver(source(inNamespace({"struct S { int32 a = " + c.written + "; int32 b; };"})));
    ASSERT_TRUE(driver.walk()) << c.written;
    const auto &fields = driver.definitions->structures.at(0)->fields;
    ASSERT_TRUE(fields.at(0)->defaultValue) << c.written;
    EXPECT_EQ(fields[0]->defaultValue->literal(), c.literal);
    // The second field has no default and must not pick up the one written for the field before
    // it.
    EXPECT_EQ(fields.at(1)->defaultValue, nullptr);
  }

  Driver driver(source(inNamespace({"struct S { int32 a = {{1, 2}, \"\"}; int32 b = .Red; int32 c = \"x\"; "
                                    "uuid d = {AAAAAAAA-2222-3333-4444-555555555555}; bool e = true; };"})));
  ASSERT_TRUE(driver.walk());
  const auto &fields = driver.definitions->structures[0]->fields;
  auto list = as<LiteralList>(fields[0]->defaultValue);
  EXPECT_EQ(list->token->getText(), "{");
  // listLiteral leaves out the outermost braces but keeps those of nested lists; for an
  // enumeration case, further down, it leaves out the dot.
  EXPECT_EQ(list->listLiteral(), "{1, 2}, \"\"");
  ASSERT_EQ(list->members.size(), 2u);
  auto inner = as<LiteralList>(list->members[0]);
  // Both lists begin with a brace, so their texts agree; comparing the token pointers shows that
  // the inner list refers to its own opening brace.
  EXPECT_NE(inner->token, list->token);
  EXPECT_EQ(as<LiteralString>(list->members[1])->value, "");
  auto red = as<LiteralEnumerationCase>(fields[1]->defaultValue);
  EXPECT_EQ(red->value, "Red");
  EXPECT_EQ(red->listLiteral(), "Red");
  EXPECT_EQ(red->token->getText(), ".Red");
  EXPECT_EQ(as<LiteralString>(fields[2]->defaultValue)->value, "x");
  auto uuid = as<LiteralUUId>(fields[3]->defaultValue);
  // value holds the uuid without its braces and in the letter case of the source, while literal()
  // in the loop above puts the braces back.
  EXPECT_EQ(uuid->value, "AAAAAAAA-2222-3333-4444-555555555555");
  EXPECT_EQ(as<LiteralBoolTrue>(fields[4]->defaultValue)->value, "true");
  // Making a number does not analyse it: the kind is 0 and the normalised text empty until
  // something else fills them in. Code that relies on either has to run after that step.
  auto number = LiteralNumber::make(nullptr, "-0.5e3");
  EXPECT_EQ(number->numberKind, 0);
  EXPECT_EQ(number->normalizedText, "");
}

// ---- name resolution ---------------------------------------------------------------------

TEST(KQMDefinitionsInspector, Query) {
  // The names are chosen to collide: a structure called string against the primitive, A in both
  // namespaces, and Only in M alone.
  const std::string text = "namespace N {11111111-2222-3333-4444-555555555555} {\n"
                           "concept A; club K; enum E { X }; struct string { int32 a; }; concept Twice;\n"
                           "};\n"
                           "namespace M {11111111-2222-3333-4444-555555555556} {\n"
                           "struct A { int32 a; }; struct Only { int32 a; };\n"
                           "};";
  Driver driver(source(text));
  ASSERT_TRUE(driver.walk());
  auto inspector = KQMP::DefinitionsInspector::make(driver.definitions);
  const NameSpace n = driver.definitions->nameSpaces[0]->nameSpace;
  const NameSpace global = NameSpace::Global();
  using Type = KQMP::DefinitionsInspector::Result::Type;
  struct Case {
    std::string name;
    NameSpace nameSpace;
    int32_t status;
    Type type;
    std::string resultName;
  };
  // Status 0 means found, 1 unknown and 2 ambiguous. A bare primitive name wins over a user type,
  // so string is the primitive even inside N, but qualifying one, as in N::int32, finds nothing.
  // Inside a namespace a bare name is looked up there alone: Only fails in N and is reported as
  // N::Only, though M has it. From the global namespace the whole model is searched, so Only is
  // found and A, with two owners, is ambiguous.
  const std::vector<Case> cases = {
      {"string", n, 0, Type::Primitive, "string"},
      {"any", n, 0, Type::Any, "any"},
      {"any_concept", global, 0, Type::AnyConcept, "any_concept"},
      {"N::int32", global, 1, Type::None, "N::int32"},
      {"N::any", n, 1, Type::None, "N::any"},
      {"A", n, 0, Type::Concept, "N::A"},
      {"K", n, 0, Type::Club, "N::K"},
      {"E", n, 0, Type::Enumeration, "N::E"},
      {"Only", n, 1, Type::None, "N::Only"},
      {"M::Only", n, 0, Type::Structure, "M::Only"},
      {"Only", global, 0, Type::Structure, "Only"},
      {"A", global, 2, Type::None, "A"},
      {"Nothing", global, 1, Type::None, "Nothing"},
  };
  for (const auto &c : cases) {
    auto result = inspector->query(c.name, c.nameSpace);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.type, c.type) << c.name;
    EXPECT_EQ(result.name, c.resultName) << c.name;
  }
  auto ambiguous = inspector->query("A", global);
  // The candidates are qualified and follow the order of the source, N before M. No node is
  // attached, so callers must look at the status before using the result as a definition.
  EXPECT_EQ(ambiguous.candidates, (std::vector<std::string>{"N::A", "M::A"}));
  EXPECT_TRUE(ambiguous.isAmbiguous());
  EXPECT_EQ(ambiguous.node, nullptr);
  auto only = inspector->query("Only", global);
  // The result's name stays as it was asked, plain Only, while typeName() gives the qualified name
  // of the definition found.
  EXPECT_EQ(only.typeName().representation(), "M::Only");
  // Index 2 because the structures are listed in source order across namespaces: string, A, then
  // Only.
  EXPECT_EQ(only.asStructure(), driver.definitions->structures[2]);
  // An abstraction is a concept, a club or any_concept. Of the names that are not, any is the one
  // easily confused with them.
  EXPECT_TRUE(inspector->query("A", n).isAbstraction());
  EXPECT_TRUE(inspector->query("K", n).isAbstraction());
  EXPECT_TRUE(inspector->query("any_concept", n).isAbstraction());
  EXPECT_FALSE(inspector->query("any", n).isAbstraction());
  EXPECT_FALSE(inspector->query("E", n).isAbstraction());
  EXPECT_FALSE(inspector->query("int32", n).isAbstraction());
  EXPECT_EQ(inspector->query("int32", n).typeName().representation(), "int32");

  // Passes when the call throws an Error from the inspector whose message contains the given text.
  // The explicit failure after the call is needed because a call that returns normally would
  // otherwise go unnoticed.
  auto expectPanic = [](auto &&call, const std::string &message) {
    try {
      call();
      ADD_FAILURE() << "no panic: " << message;
    } catch (const Error &e) {
      EXPECT_EQ(e.component, "Tavik.KQMP.DefinitionsInspector");
      EXPECT_NE(e.message.find(message), std::string::npos) << e.message;
    }
  };
  expectPanic([&] { only.asConcept(); }, "not a concept");
  expectPanic([&] { only.asClub(); }, "not a club");
  expectPanic([&] { only.asEnumeration(); }, "not a enum");
  expectPanic([&] { inspector->query("A", n).asStructure(); }, "not a struct");
  // An ambiguous result has the type None, which has no type name to give, so asking for one is a
  // misuse that throws instead of returning an empty name.
  expectPanic([&] { ambiguous.typeName(); }, "Result::Type is not handled");
}

TEST(KQMDefinitionsInspector, RefusesNullDefinitions) {
  try {
    // The refusal is written out with try and catch to look at the domain and code, and the line
    // after the call reports the case in which nothing was thrown.
    KQMP::DefinitionsInspector::make(nullptr);
    ADD_FAILURE() << "made over null definitions";
  } catch (const Error &e) {
    EXPECT_EQ(e.domain, "ContainerErrors");
    EXPECT_EQ(e.code, 0);
  }
}

TEST(KQMDefinitionsInspector, FirstOfTwoEqualNamesIsKept) {
  // Both definitions are called N::A. The qualified lookup returns the one written first, the
  // concept, but the bare lookup still counts both, so it is ambiguous and lists the same name
  // twice. Code that resolves bare names cannot assume that distinct candidates have distinct
  // names.
  Driver driver(source(inNamespace({"concept A;", "struct A { int32 x; };"})));
  ASSERT_TRUE(driver.walk());
  auto inspector = KQMP::DefinitionsInspector::make(driver.definitions);
  EXPECT_TRUE(inspector->query("N::A", NameSpace::Global()).isConcept());
  auto bare = inspector->query("A", NameSpace::Global());
  EXPECT_TRUE(bare.isAmbiguous());
  EXPECT_EQ(bare.candidates, (std::vector<std::string>{"N::A", "N::A"}));
}

// Every rule and every labelled alternative, every kind of type among them.
std::string everyRule() {
  // The two tests below compare conversions of this text, so a rule or type missing here escapes
  // both. It has to pass the checks as well as parse: names such as S and K are used bare in the
  // pools and therefore need a single owner in the whole text. A new kind of type or definition
  // should get an example here.
  return inNamespace({
             "\"\"\"d\"\"\" concept A;",
             "concept B is a A;",
             "\"\"\"c\"\"\" club K;",
             "membership K B;",
             "\"\"\"e\"\"\" enum E { \"\"\"r\"\"\" Red, Green };",
             "\"\"\"p\"\"\" struct P { \"\"\"x\"\"\" int32 x = 1; };",
             "struct S { key<B> k; key<K> kk; vec<float, 3> v = {1.5, -2, 3e2}; mat<int32, 2, 2> m = {{1, "
             "2}, "
             "{3, "
             "4}};",
             "  variant<int32, string> va; optional<P> o; tuple<int32, P> t; vector<E> ve; set<string> se;",
             "  map<uuid, bool> ma; xarray<int8> xa; E e = .Green; string s = \"x\";",
             "  uuid u = {0f8fad5b-d9cb-469f-a165-70867728950e}; bool b = true; bool f = false; double d = "
             "0.5; "
             "};",
             "\"\"\"a\"\"\" attachment<B, S> At;",
         }) +
         "\nfunction_pool F {AAAAAAAA-2222-3333-4444-555555555555} { \"\"\"f\"\"\" int32 f(S s, key<K> k); };"
         "\nattachment_function_pool G {aaaaaaaa-2222-3333-4444-555555555555} "
         "{ \"\"\"g\"\"\" mutable S g(int32 a); double h(); };";
}

TEST(KQMListener, RuleIndexWalkBuildsWhatTheRuntimeWalkerBuilds) {
  // Walked by the runtime's own walker and by the parse: the models must
  // encode to the same bytes.
  const std::string text = everyRule();
  Driver driver(source(text));
  // run() is needed rather than walk() because conversion relies on the resolved names, which
  // walking alone leaves unset.
  ASSERT_TRUE(driver.run()) << lines(*driver.report).front();
  const Blob walked = KQMDefinitionsEncoder::encode(Converter::convert(driver.definitions),
                                                    StreamTokenBinaryCodec::Instance());

  auto builder = source(text);
  auto report = KQMParseReport::make();
  // The second route is put together by hand from the runtime's stream, lexer, token stream and
  // parser. The nodes hold pointers to tokens owned by the token stream, so these objects must
  // stay alive until the conversion below is done; as locals declared before the listener they do.
  antlr4::ANTLRInputStream input(text);
  KQMLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  KQMParser parser(&tokens);
  Listener listener;
  // The runtime walker calls the listener's enter and exit methods as it goes through the tree, so
  // the definitions are complete once this call returns.
  antlr4::tree::ParseTreeWalker::DEFAULT.walk(&listener, parser.definitions());
  // The walker does no checking, so names are resolved in a separate step before conversion. No
  // listener feeds syntax errors into this report; it receives what the check finds.
  ParseSession::check(listener.definitions, builder, report);
  ASSERT_FALSE(report->hasError());
  const Blob reference = KQMDefinitionsEncoder::encode(Converter::convert(listener.definitions),
                                                       StreamTokenBinaryCodec::Instance());
  // Encoding both models with one codec turns a deep comparison into a comparison of bytes, so a
  // difference in a single field, type or order is enough to fail.
  EXPECT_EQ(walked, reference);
}

// Forgets the kinds the reference checker recorded beside resolved names.
void forgetKinds(const std::shared_ptr<Node> &type) {
  // Goes down the type tree and clears the recorded kind in place. Keys and references are the
  // nodes that carry one; containers are followed to their members, and a map has two branches.
  // Other nodes, such as vec and mat, are left untouched, so a new container type needs a branch
  // here or the names inside it keep their kinds.
  if (auto key = std::dynamic_pointer_cast<NodeTypeKey>(type)) {
    key->elementKind = NameKind::None;
  } else if (auto reference = std::dynamic_pointer_cast<NodeTypeReference>(type)) {
    reference->referencedKind = NameKind::None;
  } else if (auto map = std::dynamic_pointer_cast<NodeTypeMap>(type)) {
    forgetKinds(map->keyType);
    forgetKinds(map->elementType);
  } else if (auto tuple = std::dynamic_pointer_cast<NodeTypeTuple>(type)) {
    for (const auto &member : tuple->types) {
      forgetKinds(member);
    }
  } else if (auto variant = std::dynamic_pointer_cast<NodeTypeVariant>(type)) {
    for (const auto &member : variant->types) {
      forgetKinds(member);
    }
  } else if (auto optional = std::dynamic_pointer_cast<NodeTypeOptional>(type)) {
    forgetKinds(optional->elementType);
  } else if (auto vector = std::dynamic_pointer_cast<NodeTypeVector>(type)) {
    forgetKinds(vector->elementType);
  } else if (auto set = std::dynamic_pointer_cast<NodeTypeSet>(type)) {
    forgetKinds(set->elementType);
  } else if (auto xarray = std::dynamic_pointer_cast<NodeTypeXArray>(type)) {
    forgetKinds(xarray->elementType);
  }
}

TEST(KQMListener, RecordedKindsConvertAsLookedUpNames) {
  // The model made from the kinds the checker recorded is the one made by
  // looking every resolved name up again.
  Driver driver(source(everyRule()));
  ASSERT_TRUE(driver.run()) << lines(*driver.report).front();
  // This encoding has to be made before the kinds are cleared, because clearing changes the very
  // tree it is made from.
  const Blob recorded = KQMDefinitionsEncoder::encode(Converter::convert(driver.definitions),
                                                      StreamTokenBinaryCodec::Instance());
  const auto &tree = *driver.definitions;
  for (const auto &structure : tree.structures) {
    for (const auto &field : structure->fields) {
      forgetKinds(field->type);
    }
  }
  for (const auto &attachment : tree.attachments) {
    // An attachment stores the kind of its key beside the key itself and not in a type node, so it
    // is reset here by hand while the document type goes through the recursion.
    attachment->keyKind = NameKind::None;
    forgetKinds(attachment->documentType);
  }
  for (const auto &pool : tree.functionPools) {
    for (const auto &function : pool->functions) {
      // Types occur in a function both as its result and as its parameters; one left out would
      // still convert from the recorded kind and weaken the comparison.
      forgetKinds(function->returnType);
      for (const auto &parameter : function->parameters) {
        forgetKinds(parameter->type);
      }
    }
  }
  for (const auto &pool : tree.attachmentFunctionPools) {
    for (const auto &function : pool->functions) {
      forgetKinds(function->returnType);
      for (const auto &parameter : function->parameters) {
        forgetKinds(parameter->type);
      }
    }
  }
  // The same tree is converted a second time, with its resolved names intact but no kinds, so the
  // converter has to look each name up to learn what it refers to.
  const Blob lookedUp = KQMDefinitionsEncoder::encode(Converter::convert(driver.definitions),
                                                      StreamTokenBinaryCodec::Instance());
  EXPECT_EQ(recorded, lookedUp);
}
} // namespace test_kqm_parser
