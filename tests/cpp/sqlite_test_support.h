#pragma once
// Helpers shared by the SQLite layer and commit record tests.

#include "Tavik_Error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace SQLiteTest {

inline Tavik::Error thrown(const std::function<void()> &action) {
  try {
    action();
  } catch (const Tavik::Error &error) {
    return error;
  }
  ADD_FAILURE() << "no Tavik::Error was thrown";
  return Tavik::Error("", "", "", "", -999, "");
}

struct Expected {
  std::string component;
  std::string domain;
  int64_t code;
  std::string message;
};

inline void expectError(const std::function<void()> &action, const Expected &expected) {
  const Tavik::Error error = thrown(action);
  EXPECT_EQ(error.component, expected.component);
  EXPECT_EQ(error.domain, expected.domain);
  EXPECT_EQ(error.code, expected.code);
  EXPECT_EQ(error.message, expected.message);
}

// What a shell command prints (standard output and error), run in its own process.
inline std::string run(const std::string &command) {
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("popen failed");
  }
  std::string out;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.append(buffer, count);
  }
  pclose(pipe);
  return out;
}

// The output of the sqlite3 tool run on the file, in its own process.
inline std::string sqlite3(const std::filesystem::path &path, const std::string &sql) {
  return run("sqlite3 '" + path.string() + "' \"" + sql + "\"");
}

// A fresh folder under the system's temporary folder, removed with its files.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-sqlite-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::filesystem::path operator/(const std::string &name) const { return _path / name; }

private:
  std::filesystem::path _path;
};

} // namespace SQLiteTest
