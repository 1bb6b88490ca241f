#pragma once

// Error expectations shared by every C++ test.

#include "Tavik_Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace TestSupport {

// Runs f and answers the Error it throws; fails the test when it throws none
// (or throws anything that is not a Tavik::Error).
inline Tavik::Error thrown(const std::function<void()> &f) {
  try {
    f();
  } catch (const Tavik::Error &error) {
    return error;
  }
  ADD_FAILURE() << "no Tavik::Error was thrown";
  return Tavik::Error("", "", "", "", -999, "");
}

// f raises an Error of the domain and code; a message or component that is
// given is compared whole.
inline void expectError(const std::function<void()> &f, const std::string &domain, int64_t code,
                        const std::string &message = "", const std::string &component = "") {
  const Tavik::Error error = thrown(f);
  EXPECT_EQ(error.domain, domain) << error.message;
  EXPECT_EQ(error.code, code) << error.message;
  if (!message.empty()) {
    EXPECT_EQ(error.message, message);
  }
  if (!component.empty()) {
    EXPECT_EQ(error.component, component) << error.message;
  }
}

// As expectError, with the operation that the message names at its end
// (" [context].") in place of the whole message.
inline void expectErrorIn(const std::function<void()> &f, const std::string &domain, int64_t code,
                          const std::string &context = "", const std::string &component = "") {
  const Tavik::Error error = thrown(f);
  EXPECT_EQ(error.domain, domain) << error.message;
  EXPECT_EQ(error.code, code) << error.message;
  if (!context.empty()) {
    const std::string tail = " [" + context + "].";
    EXPECT_TRUE(error.message.size() >= tail.size() &&
                error.message.compare(error.message.size() - tail.size(), tail.size(), tail) == 0)
        << error.message;
  }
  if (!component.empty()) {
    EXPECT_EQ(error.component, component) << error.message;
  }
}

// bytes with every little-endian 64-bit run of from replaced by to: bytes
// that the writers would refuse to write, made from bytes they wrote.
template <class Bytes> Bytes patchedUInt64(Bytes bytes, uint64_t from, uint64_t to) {
  uint8_t a[8], b[8];
  std::memcpy(a, &from, 8);
  std::memcpy(b, &to, 8);
  for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, a, 8) == 0) {
      std::memcpy(bytes.data() + i, b, 8);
    }
  }
  return bytes;
}

} // namespace TestSupport
