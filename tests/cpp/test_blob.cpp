/*
 * Checks the byte container's hash, ordering, copying, appending and resizing, including null
 * pointers with a size of zero.
 */
#include "Tavik_Blob.h"

#include <gtest/gtest.h>

namespace test_blob {

using Tavik::Blob;

TEST(Blob, Hash) {
  EXPECT_EQ(Blob().hash(), 0u);
  EXPECT_EQ(Blob{0x00}.hash(), 0x9e3779b97f4a7c15ULL);
  EXPECT_EQ((Blob{0x61, 0x62, 0x63}).hash(), 0xfb58c6023e6f2332ULL);
  EXPECT_EQ((Blob{1, 2}).hash(), (Blob{1, 2}).hash());
}

TEST(Blob, EqualityAndOrder) {
  EXPECT_EQ((Blob{1, 2}), (Blob{1, 2}));
  EXPECT_LT((Blob{1, 2}), (Blob{1, 2, 0}));
  EXPECT_GT((Blob{1, 2}), (Blob{1, 1, 0xff}));
}

TEST(Blob, CopyAppendResize) {
  Blob b(nullptr, 0);
  EXPECT_TRUE(b.empty());
  b.append(nullptr, 0);
  EXPECT_TRUE(b.empty());
  const uint8_t bytes[] = {1, 2, 3, 4};
  b.append(bytes, 4);
  EXPECT_EQ(b, (Blob{1, 2, 3, 4}));
  uint8_t out[2] = {9, 9};
  // The arguments are target, count and start offset: two bytes from index 1 are 2 and 3.
  b.copy(out, 2, 1);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  b.copy(out, 0, 100); // nothing copied, nothing read
  EXPECT_EQ(out[0], 2);
  // A plain forward byte loop would spread the first byte and give 1, 1, 1, 1.
  b.copy(b.data() + 1, 3, 0); // overlapping areas
  EXPECT_EQ(b, (Blob{1, 1, 2, 3}));
  b.resize(6);
  EXPECT_EQ(b, (Blob{1, 1, 2, 3, 0, 0}));
  b.resize(1);
  EXPECT_EQ(b, Blob{1});
  EXPECT_EQ(Blob(bytes, 3), (Blob{1, 2, 3}));
}

} // namespace test_blob
