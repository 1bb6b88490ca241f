/*
 * Checks how a namespace compares, hashes and prints: the id alone decides equality, order and
 * hash, while the name only shapes the text. The first test takes the default id, which makes a
 * namespace global whatever name comes with it. The second gives one id two names, then one name
 * two ids, and prints a type name as seen from inside and outside the namespace.
 */
#include "Tavik_NameSpace.h"

#include <gtest/gtest.h>

namespace test_namespace {

using Tavik::NameSpace;
using Tavik::UUId;

TEST(NameSpace, GlobalNamespace) {
  EXPECT_EQ(NameSpace(), NameSpace::Global());
  EXPECT_TRUE(NameSpace().isGlobal());
  EXPECT_EQ(NameSpace().representation("Point"), "Point");
  EXPECT_EQ(NameSpace().hash(), 0u);

  NameSpace named(UUId(), "Ignored");
  EXPECT_TRUE(named.isGlobal());
  EXPECT_EQ(named, NameSpace::Global());
  EXPECT_EQ(named.representation("Point"), "Point");
  EXPECT_EQ(named.representationIn(NameSpace(UUId::create(), "Other"), "Point"), "Point");
}

TEST(NameSpace, IdentityIsTheId) {
  UUId id = UUId::parse("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  NameSpace geometry(id, "Geometry");
  NameSpace alias(id, "Alias");
  EXPECT_FALSE(geometry.isGlobal());
  EXPECT_EQ(geometry, alias);
  EXPECT_FALSE(geometry != alias);
  EXPECT_FALSE(geometry < alias);
  EXPECT_FALSE(alias < geometry);
  EXPECT_EQ(geometry.hash(), id.hash());
  EXPECT_EQ(geometry.hash(), alias.hash());

  EXPECT_EQ(geometry.representation("Point"), "Geometry::Point");
  EXPECT_EQ(geometry.representationIn(geometry, "Point"), "Point");
  EXPECT_EQ(geometry.representationIn(alias, "Point"), "Point");
  EXPECT_EQ(geometry.representationIn(NameSpace(), "Point"), "Geometry::Point");
  EXPECT_EQ(NameSpace(id, "").representation("Point"), "::Point");

  NameSpace other(UUId::parse("ffffffff-2fa1-11d2-883f-0016d3cca427"), "Geometry");
  EXPECT_NE(geometry, other);
  // The default id sorts first, then 1b4e28ba, then ffffffff; the last two share a name, so only
  // the id can order them.
  EXPECT_TRUE(NameSpace() < geometry);
  EXPECT_TRUE(geometry < other);
  EXPECT_EQ(geometry.representationIn(other, "Point"), "Geometry::Point");
}

} // namespace test_namespace
