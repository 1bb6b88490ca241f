/*
 * Gives the number of bytes that values take in the raw layout, without needing the values
 * themselves. Single values have fixed sizes; the array methods pass count, element width and
 * their own name to arraySize. The widths have to stay equal to what StreamRawWriter puts out and
 * StreamRawDecoder takes, or a computed size no longer fits the data.
 */
#include "Tavik_StreamRawSizer.h"

namespace Tavik {

const std::string StreamRawSizer::Component = "Tavik.StreamRawSizer";

StreamRawSizer::StreamRawSizer(Token) {}

std::shared_ptr<StreamRawSizer> StreamRawSizer::make() { return std::make_shared<StreamRawSizer>(Token{}); }

// One byte whatever sizeof(bool) is, since StreamRawWriter writes a bool as a uint8_t.
uint64_t StreamRawSizer::sizeOfBool() const { return 1; }
uint64_t StreamRawSizer::sizeOfUInt8() const { return 1; }
uint64_t StreamRawSizer::sizeOfUInt16() const { return 2; }
uint64_t StreamRawSizer::sizeOfUInt32() const { return 4; }
uint64_t StreamRawSizer::sizeOfUInt64() const { return 8; }
uint64_t StreamRawSizer::sizeOfInt8() const { return 1; }
uint64_t StreamRawSizer::sizeOfInt16() const { return 2; }
uint64_t StreamRawSizer::sizeOfInt32() const { return 4; }
uint64_t StreamRawSizer::sizeOfInt64() const { return 8; }
uint64_t StreamRawSizer::sizeOfFloat() const { return 4; }
uint64_t StreamRawSizer::sizeOfDouble() const { return 8; }
// Ids are stored as bare bytes with no length in front, so these sizes must equal those of the
// ids' byte arrays.
uint64_t StreamRawSizer::sizeOfCommitId() const { return 20; }
uint64_t StreamRawSizer::sizeOfBlobId() const { return 20; }
uint64_t StreamRawSizer::sizeOfUUId() const { return 16; }
uint64_t StreamRawSizer::sizeOfUInt8s(uint64_t count) const {
  return arraySize(count, 1, 0, Component, "sizeOfUInt8s");
}
uint64_t StreamRawSizer::sizeOfUInt16s(uint64_t count) const {
  // Arrays carry no count in this layout, so three UInt16 values take 6 bytes and an empty array
  // takes none.
  return arraySize(count, 2, 0, Component, "sizeOfUInt16s");
}
uint64_t StreamRawSizer::sizeOfUInt32s(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfUInt32s");
}
uint64_t StreamRawSizer::sizeOfUInt64s(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfUInt64s");
}
uint64_t StreamRawSizer::sizeOfInt8s(uint64_t count) const {
  return arraySize(count, 1, 0, Component, "sizeOfInt8s");
}
uint64_t StreamRawSizer::sizeOfInt16s(uint64_t count) const {
  return arraySize(count, 2, 0, Component, "sizeOfInt16s");
}
uint64_t StreamRawSizer::sizeOfInt32s(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfInt32s");
}
uint64_t StreamRawSizer::sizeOfInt64s(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfInt64s");
}
uint64_t StreamRawSizer::sizeOfFloats(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfFloats");
}
uint64_t StreamRawSizer::sizeOfDoubles(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfDoubles");
}

} // namespace Tavik
