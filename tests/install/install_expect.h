#pragma once

// What the programs of this folder share: each check prints its line, "ok: "
// or "FAILED: ", and the failed ones are counted for the exit code.

#include <iostream>
#include <string>

namespace {

int failures = 0;

void expect(bool holds, const std::string &what) {
  std::cout << (holds ? "ok: " : "FAILED: ") << what << "\n";
  if (!holds) {
    ++failures;
  }
}

} // namespace
