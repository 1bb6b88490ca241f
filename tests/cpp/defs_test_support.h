/*
 * Supplies two fixed namespaces, a formatter for ids and the error helpers of TestSupport to the
 * tests in DefsTest.
 */
#pragma once
// Helpers shared by the definitions and function tests.

#include "Tavik_Error.h"
#include "Tavik_NameSpace.h"
#include "Tavik_UUId.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace DefsTest {

inline const Tavik::NameSpace Shop(Tavik::UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
// Shares its name with the one above, so only the UUID tells them apart.
inline const Tavik::NameSpace Store(Tavik::UUId::parse("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70"), "Shop");

using TestSupport::expectError;
using TestSupport::thrown;

inline std::string braced(const Tavik::UUId &id) { return id.curlyBracedGuidString(); }

} // namespace DefsTest
