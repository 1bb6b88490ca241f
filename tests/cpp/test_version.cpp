// The core's release: the header's macros and the library's answer at run
// time, both from the one version of the build (project() in CMakeLists.txt).

#include "Tavik_Version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The version that project() names in the checkout's CMakeLists.txt.
std::string versionOfTheBuild() {
  std::ifstream file(std::string(TAVIK_TEST_DATA_DIR) + "/../../../CMakeLists.txt");
  std::stringstream text;
  text << file.rdbuf();
  std::smatch match;
  const std::string content = text.str();
  if (!std::regex_search(content, match,
                         std::regex(R"(project\(kqtavik VERSION ([0-9]+\.[0-9]+\.[0-9]+))"))) {
    return "";
  }
  return match[1];
}

} // namespace

TEST(Version, TheHeaderAndTheLibraryGiveTheVersionOfTheBuild) {
  const std::string version = versionOfTheBuild();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(TAVIK_VERSION_STRING, version);
  EXPECT_EQ(Tavik::Version::text(), version);
  EXPECT_EQ(std::to_string(TAVIK_VERSION_MAJOR) + "." + std::to_string(TAVIK_VERSION_MINOR) + "." +
                std::to_string(TAVIK_VERSION_PATCH),
            version);
  EXPECT_EQ(std::to_string(Tavik::Version::majorNumber()) + "." +
                std::to_string(Tavik::Version::minorNumber()) + "." +
                std::to_string(Tavik::Version::patchNumber()),
            version);
  EXPECT_EQ(Tavik::Version::number(), TAVIK_VERSION_NUMBER);
  EXPECT_EQ(Tavik::Version::number(), Tavik::Version::majorNumber() * 1000000 +
                                          Tavik::Version::minorNumber() * 1000 +
                                          Tavik::Version::patchNumber());
  static_assert(TAVIK_VERSION_NUMBER ==
                TAVIK_VERSION_MAJOR * 1000000 + TAVIK_VERSION_MINOR * 1000 + TAVIK_VERSION_PATCH);
}
