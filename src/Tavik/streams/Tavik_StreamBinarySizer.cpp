/*
 * Answers how many bytes values take in the format without encoding them. Single values have
 * constant sizes, while array sizes are worked out by arraySize from the count and the element
 * width. Nothing here depends on a value's content or on earlier calls. The constants have to stay
 * equal to what the encoder and writer put out, or sizes computed here will not match the encoded
 * data.
 */
#include "Tavik_StreamBinarySizer.h"

namespace Tavik {

const std::string StreamBinarySizer::Component = "Tavik.StreamBinarySizer";

StreamBinarySizer::StreamBinarySizer(Token) {}

std::shared_ptr<StreamBinarySizer> StreamBinarySizer::make() {
  return std::make_shared<StreamBinarySizer>(Token{});
}

// A Bool takes a whole byte because the writer stores it as a UInt8.
uint64_t StreamBinarySizer::sizeOfBool() const { return 1; }
uint64_t StreamBinarySizer::sizeOfUInt8() const { return 1; }
uint64_t StreamBinarySizer::sizeOfUInt16() const { return 2; }
uint64_t StreamBinarySizer::sizeOfUInt32() const { return 4; }
uint64_t StreamBinarySizer::sizeOfUInt64() const { return 8; }
uint64_t StreamBinarySizer::sizeOfInt8() const { return 1; }
uint64_t StreamBinarySizer::sizeOfInt16() const { return 2; }
uint64_t StreamBinarySizer::sizeOfInt32() const { return 4; }
uint64_t StreamBinarySizer::sizeOfInt64() const { return 8; }
uint64_t StreamBinarySizer::sizeOfFloat() const { return 4; }
uint64_t StreamBinarySizer::sizeOfDouble() const { return 8; }
// Identifiers have a fixed length, so no length field is counted: 20 bytes for this id, against 8
// + 20 = 28 if the same bytes were written as a blob.
uint64_t StreamBinarySizer::sizeOfCommitId() const { return 20; }
uint64_t StreamBinarySizer::sizeOfBlobId() const { return 20; }
uint64_t StreamBinarySizer::sizeOfUUId() const { return 16; }
// The second argument is the element width and must equal the matching single size above. The name
// passed is that of the array method, unlike the decoder's array reads, which report the single
// read's name.
uint64_t StreamBinarySizer::sizeOfUInt8s(uint64_t count) const {
  return arraySize(count, 1, 0, Component, "sizeOfUInt8s");
}
// In the layout three UInt16 values take 3 * 2 = 6 bytes, since no count is stored with them.
uint64_t StreamBinarySizer::sizeOfUInt16s(uint64_t count) const {
  return arraySize(count, 2, 0, Component, "sizeOfUInt16s");
}
uint64_t StreamBinarySizer::sizeOfUInt32s(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfUInt32s");
}
uint64_t StreamBinarySizer::sizeOfUInt64s(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfUInt64s");
}
uint64_t StreamBinarySizer::sizeOfInt8s(uint64_t count) const {
  return arraySize(count, 1, 0, Component, "sizeOfInt8s");
}
uint64_t StreamBinarySizer::sizeOfInt16s(uint64_t count) const {
  return arraySize(count, 2, 0, Component, "sizeOfInt16s");
}
uint64_t StreamBinarySizer::sizeOfInt32s(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfInt32s");
}
uint64_t StreamBinarySizer::sizeOfInt64s(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfInt64s");
}
uint64_t StreamBinarySizer::sizeOfFloats(uint64_t count) const {
  return arraySize(count, 4, 0, Component, "sizeOfFloats");
}
uint64_t StreamBinarySizer::sizeOfDoubles(uint64_t count) const {
  return arraySize(count, 8, 0, Component, "sizeOfDoubles");
}

} // namespace Tavik
