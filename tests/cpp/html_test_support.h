#pragma once
// Real readers of the HTML that the views write: Python's html.parser and
// headless Chromium, each in a process of its own.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace HtmlTest {

// A fresh folder under the system's temporary folder, removed with its files.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-html-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::filesystem::path operator/(const std::string &name) const { return _path / name; }
  const std::filesystem::path &path() const { return _path; }

private:
  std::filesystem::path _path;
};

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

// Standard output of a shell command; its exit status goes to status.
inline std::string run(const std::string &command, int &status) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    throw std::runtime_error("popen failed");
  std::string out;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, count);
  status = pclose(pipe);
  return out;
}

// html.parser's reading of each fragment (tests/cpp/data/html_check.py): per
// fragment "balanced", "errors", "tags", "text", "ids", "duplicate_ids" and
// "hrefs".
inline nlohmann::json pythonRead(const std::vector<std::string> &fragments) {
  TempDir dir;
  std::string command = "/usr/bin/python3 '" TAVIK_TEST_DATA_DIR "/html_check.py'";
  for (size_t i = 0; i < fragments.size(); ++i) {
    const auto path = dir / ("fragment" + std::to_string(i) + ".html");
    writeFile(path, fragments[i]);
    command += " '" + path.string() + "'";
  }
  int status = 0;
  const std::string out = run(command, status);
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out);
}

// The DOM that headless Chromium builds from the page, serialised again.
inline std::string chromiumDom(const std::string &page) {
  TempDir dir;
  const auto path = dir / "page.html";
  writeFile(path, page);
  const std::string command = "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
                              "--user-data-dir='" +
                              (dir / "profile").string() + "' --dump-dom 'file://" + path.string() +
                              "' 2>/dev/null";
  int status = 0;
  const std::string out = run(command, status);
  EXPECT_EQ(status, 0) << "chromium failed: " << out;
  return out;
}

} // namespace HtmlTest
