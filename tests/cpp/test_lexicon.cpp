/*
 * Pins the lexicon's answers on exact words: which names are reserved, overall and per language,
 * which kind each type name falls into, and how a few words are spelled. Every query is a static
 * call on a plain string, so the tests share no state and can run in any order. The tables mix
 * accepted words with near misses, so a predicate that trims or folds case fails, and the message
 * names the word.
 */
#include "Tavik_Lexicon.h"

#include <gtest/gtest.h>

namespace test_lexicon {

using Tavik::Lexicon;

TEST(Lexicon, ReservedWords) {
  for (const char *word : {"class", "def", "hash", "true", "True", "None", "co_await", "reflexpr", "xor_eq",
                           "nonlocal", "type_structure", "at", "set"}) {
    EXPECT_TRUE(Lexicon::isReserved(word)) << word;
  }
  // Near misses: another case, a trailing space and the empty string must all be refused, so the
  // lookup has to compare the whole word.
  for (const char *word : {"Class", "self", "value", "NULL", "", "class ", "print", "int8"}) {
    EXPECT_FALSE(Lexicon::isReserved(word)) << word;
  }
  // true is reserved in C++ and True in Python, while the combined check above accepts both.
  EXPECT_TRUE(Lexicon::isCppReserved("true"));
  EXPECT_FALSE(Lexicon::isCppReserved("True"));
  EXPECT_TRUE(Lexicon::isPythonReserved("True"));
  EXPECT_FALSE(Lexicon::isPythonReserved("true"));
  EXPECT_TRUE(Lexicon::isTavikReserved("representation"));
  EXPECT_FALSE(Lexicon::isTavikReserved("class"));
}

TEST(Lexicon, KindPredicates) {
  struct Case {
    std::string word;
    bool primitive, fixed, numeric, integer, real, key;
  };
  // Each row follows the order of the fields above: uint8 is primitive, fixed, numeric and
  // integer, but neither real nor key. In these rows numeric holds exactly where integer or real
  // does, and bool is fixed without being numeric.
  const Case cases[] = {
      {"void", true, false, false, false, false, false},
      {"bool", true, true, false, false, false, false},
      {"uint8", true, true, true, true, false, false},
      {"int64", true, true, true, true, false, false},
      {"double", true, true, true, false, true, false},
      {"float", true, true, true, false, true, false},
      {"blob_id", true, false, false, false, false, false},
      {"commit_id", true, false, false, false, false, false},
      {"uuid", true, false, false, false, false, false},
      {"string", true, false, false, false, false, false},
      {"blob", true, false, false, false, false, false},
      {"vec", false, false, false, false, false, false},
      {"any", false, false, false, false, false, false},
      {"uint128", false, false, false, false, false, false},
      {"any_concept", false, false, false, false, false, true},
      {"concept", false, false, false, false, false, true},
      {"club", false, false, false, false, false, true},
      {"int8 ", false, false, false, false, false, false},
      {"Int8", false, false, false, false, false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Lexicon::isPrimitive(c.word), c.primitive) << c.word;
    EXPECT_EQ(Lexicon::isFixed(c.word), c.fixed) << c.word;
    EXPECT_EQ(Lexicon::isNumeric(c.word), c.numeric) << c.word;
    EXPECT_EQ(Lexicon::isInteger(c.word), c.integer) << c.word;
    EXPECT_EQ(Lexicon::isReal(c.word), c.real) << c.word;
    EXPECT_EQ(Lexicon::isKey(c.word), c.key) << c.word;
  }
  EXPECT_TRUE(Lexicon::isAny("any"));
  // The two words share a prefix, so a comparison of the start alone fails here.
  EXPECT_FALSE(Lexicon::isAny("any_concept"));
  EXPECT_TRUE(Lexicon::isAnyConcept("any_concept"));
  EXPECT_TRUE(Lexicon::isBlobId("blob_id") && Lexicon::isCommitId("commit_id") && Lexicon::isUUId("uuid") &&
              Lexicon::isString("string") && Lexicon::isBlob("blob") && Lexicon::isVoid("void") &&
              Lexicon::isBoolean("bool"));
}

TEST(Lexicon, Words) {
  EXPECT_EQ(Lexicon::Isa, "is a");
  EXPECT_EQ(Lexicon::Enumeration, "enum");
  EXPECT_EQ(Lexicon::Structure, "struct");
  EXPECT_EQ(Lexicon::AttachmentFunctionPool, "attachment_function_pool");
  EXPECT_EQ(Lexicon::Nil, "nil");
}

} // namespace test_lexicon
