/*
 * Checks base64 encoding and decoding against known pairs, refusals, padding corner cases and
 * random round trips. Decoding reports every refusal tested here as one error code, so decodeError
 * compares the message to tell a bad length, bad padding and a bad character apart.
 */
#include "Tavik_Base64.h"
#include "Tavik_Error.h"
#include "Tavik_StringHelper.h"

#include <gtest/gtest.h>

#include <random>

namespace test_base64 {

using Tavik::Base64;
using Tavik::Blob;
namespace SH = Tavik::StringHelper;

namespace {

// Gives "decoded" when nothing is thrown, so a text that is wrongly accepted shows up as a
// mismatch in the caller.
std::string decodeError(const std::string &text) {
  try {
    Base64::decode(text);
  } catch (const Tavik::Error &e) {
    EXPECT_EQ(e.domain, "Base64Errors");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.component, "Tavik.Base64");
    return e.message;
  }
  return "decoded";
}

} // namespace

TEST(Base64, RfcVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto &[plain, encoded] : vectors) {
    EXPECT_EQ(Base64::encode(SH::toBlob(plain)), encoded);
    EXPECT_EQ(SH::fromBlob(Base64::decode(encoded)), plain);
  }
  // The 24 bits split into 62, 63, 62, 63, which reaches the last two characters of the alphabet.
  EXPECT_EQ(Base64::encode(Blob{0xfb, 0xff, 0xbf}), "+/+/");
  EXPECT_EQ(std::string(Base64::kEncodeLookup).size(), 64u);
}

TEST(Base64, Refusals) {
  // The length is judged first: "!!" is refused for its two characters, not for what they are.
  // With the newline, "Zm9v\nYmFy" has 9 characters and fails on length, while "Zm9v\nYmE" has 8
  // and fails on the character.
  const std::pair<std::string, std::string> cases[] = {
      {"Zg", "Invalid base64 length!"},
      {"Zm9vY", "Invalid base64 length!"},
      {"Zm9v Yg", "Invalid base64 length!"},
      {"!!", "Invalid base64 length!"},
      {"=AAA", "Invalid padding in base64!"},
      {"A===", "Invalid padding in base64!"},
      {"Zg==Zm8=", "Invalid padding in base64!"},
      {"Zm9v\nYmFy", "Invalid base64 length!"},
      {"Zm9v\nYmE", "Invalid character in base64!"},
      {"Zm-v", "Invalid character in base64!"},
      {"Zm_v", "Invalid character in base64!"},
      {"Zm9\xc3", "Invalid character in base64!"},
      {"Z!=A", "Invalid character in base64!"},
      {std::string("Zm\0v", 4), "Invalid character in base64!"},
  };
  for (const auto &[text, message] : cases) {
    EXPECT_EQ(decodeError(text), message) << text;
  }
}

TEST(Base64, PaddingDetails) {
  // With "=" third, the fourth character is not looked at.
  EXPECT_EQ(Base64::decode("Zg=A"), Base64::decode("Zg=="));
  EXPECT_EQ(Base64::decode("Zg=!"), (Blob{'f'}));
  // Bits left over by the padding are dropped.
  EXPECT_EQ(Base64::decode("Zh=="), (Blob{'f'}));
  EXPECT_EQ(Base64::decode("Zm9="), Base64::decode("Zm8="));
  EXPECT_EQ(Base64::encode(Base64::decode("Zh==")), "Zg==");
}

TEST(Base64, RoundTrip) {
  std::mt19937 random(1);
  for (size_t n = 0; n < 70; ++n) {
    Blob blob(n);
    for (auto &b : blob) {
      b = static_cast<uint8_t>(random());
    }
    std::string text = Base64::encode(blob);
    // Each started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(Base64::decode(text), blob);
  }
}

} // namespace test_base64
