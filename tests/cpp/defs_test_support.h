#pragma once
// Helpers shared by the definitions and function tests.

#include "Tavik_Error.h"
#include "Tavik_NameSpace.h"
#include "Tavik_UUId.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace DefsTest {

inline const Tavik::NameSpace Shop(Tavik::UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
inline const Tavik::NameSpace Store(Tavik::UUId::parse("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70"), "Shop");

inline Tavik::Error thrown(const std::function<void()> &action) {
  try {
    action();
  } catch (const Tavik::Error &error) {
    return error;
  }
  ADD_FAILURE() << "no Tavik::Error was thrown";
  return Tavik::Error("", "", "", "", -999, "");
}

// An empty message or component is not compared.
inline void expectError(const std::function<void()> &action, const std::string &domain, int64_t code,
                        const std::string &message = "", const std::string &component = "") {
  const Tavik::Error error = thrown(action);
  EXPECT_EQ(error.domain, domain);
  EXPECT_EQ(error.code, code);
  if (!message.empty()) {
    EXPECT_EQ(error.message, message);
  }
  if (!component.empty()) {
    EXPECT_EQ(error.component, component);
  }
}

inline std::string braced(const Tavik::UUId &id) { return id.curlyBracedGuidString(); }

} // namespace DefsTest
