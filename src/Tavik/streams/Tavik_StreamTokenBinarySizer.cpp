/*
 * Tells how many bytes a value takes in the tagged binary format, without writing it. Single
 * values have fixed sizes; arrays are computed by arraySize from the count, the element width and
 * the fixed header. The numbers must stay in step with what StreamTokenBinaryWrites puts out.
 */
#include "Tavik_StreamTokenBinarySizer.h"

namespace Tavik {

const std::string StreamTokenBinarySizer::Component = "Tavik.StreamTokenBinarySizer";

namespace {
// Array, element token, then the count as token UInt64 and eight bytes.
constexpr uint64_t kArrayHeader = 11;
} // namespace

StreamTokenBinarySizer::StreamTokenBinarySizer(Token) {}

std::shared_ptr<StreamTokenBinarySizer> StreamTokenBinarySizer::make() {
  return std::make_shared<StreamTokenBinarySizer>(Token{});
}

// Each of these sizes is one token byte plus the value's own bytes: a uint32_t takes 1 + 4 = 5, a
// CommitId 1 + 20 = 21 and a UUId 1 + 16 = 17.
uint64_t StreamTokenBinarySizer::sizeOfBool() const { return 2; }
uint64_t StreamTokenBinarySizer::sizeOfUInt8() const { return 2; }
uint64_t StreamTokenBinarySizer::sizeOfUInt16() const { return 3; }
uint64_t StreamTokenBinarySizer::sizeOfUInt32() const { return 5; }
uint64_t StreamTokenBinarySizer::sizeOfUInt64() const { return 9; }
uint64_t StreamTokenBinarySizer::sizeOfInt8() const { return 2; }
uint64_t StreamTokenBinarySizer::sizeOfInt16() const { return 3; }
uint64_t StreamTokenBinarySizer::sizeOfInt32() const { return 5; }
uint64_t StreamTokenBinarySizer::sizeOfInt64() const { return 9; }
uint64_t StreamTokenBinarySizer::sizeOfFloat() const { return 5; }
uint64_t StreamTokenBinarySizer::sizeOfDouble() const { return 9; }
uint64_t StreamTokenBinarySizer::sizeOfCommitId() const { return 21; }
uint64_t StreamTokenBinarySizer::sizeOfBlobId() const { return 21; }
uint64_t StreamTokenBinarySizer::sizeOfUUId() const { return 17; }
// Array elements carry no token, so the second argument is the bare element width, not the
// single-value size above. Three uint16_t values take 11 + 3 * 2 = 17 bytes as an array and 3 * 3
// = 9 one by one; from twelve elements on, the array is the smaller form, whatever the width.
uint64_t StreamTokenBinarySizer::sizeOfUInt8s(uint64_t count) const {
  return arraySize(count, 1, kArrayHeader, Component, "sizeOfUInt8s");
}
uint64_t StreamTokenBinarySizer::sizeOfUInt16s(uint64_t count) const {
  return arraySize(count, 2, kArrayHeader, Component, "sizeOfUInt16s");
}
uint64_t StreamTokenBinarySizer::sizeOfUInt32s(uint64_t count) const {
  return arraySize(count, 4, kArrayHeader, Component, "sizeOfUInt32s");
}
uint64_t StreamTokenBinarySizer::sizeOfUInt64s(uint64_t count) const {
  return arraySize(count, 8, kArrayHeader, Component, "sizeOfUInt64s");
}
uint64_t StreamTokenBinarySizer::sizeOfInt8s(uint64_t count) const {
  return arraySize(count, 1, kArrayHeader, Component, "sizeOfInt8s");
}
uint64_t StreamTokenBinarySizer::sizeOfInt16s(uint64_t count) const {
  return arraySize(count, 2, kArrayHeader, Component, "sizeOfInt16s");
}
uint64_t StreamTokenBinarySizer::sizeOfInt32s(uint64_t count) const {
  return arraySize(count, 4, kArrayHeader, Component, "sizeOfInt32s");
}
uint64_t StreamTokenBinarySizer::sizeOfInt64s(uint64_t count) const {
  return arraySize(count, 8, kArrayHeader, Component, "sizeOfInt64s");
}
uint64_t StreamTokenBinarySizer::sizeOfFloats(uint64_t count) const {
  return arraySize(count, 4, kArrayHeader, Component, "sizeOfFloats");
}
uint64_t StreamTokenBinarySizer::sizeOfDoubles(uint64_t count) const {
  return arraySize(count, 8, kArrayHeader, Component, "sizeOfDoubles");
}

} // namespace Tavik
