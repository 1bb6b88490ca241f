/*
 * Supplies the format-specific part of an encoder whose buffer and ended state live in its base
 * class. Array writes pass through putElements, which drops empty arrays before the base class
 * sees them. The factory builds encoders with the swap flag off.
 */
#include "Tavik_StreamBinaryEncoder.h"

#include "Tavik_StreamBinaryCodec.h"

namespace Tavik {

const std::string StreamBinaryEncoder::Component = "Tavik.StreamBinaryEncoder";

namespace {}

StreamBinaryEncoder::StreamBinaryEncoder(Token, bool swap) : StreamBufferEncoding(Component, swap) {}

std::shared_ptr<StreamBinaryEncoder> StreamBinaryEncoder::make() {
  return std::make_shared<StreamBinaryEncoder>(Token{}, false);
}

std::string StreamBinaryEncoder::codecName() const { return "StreamBinary"; }

// Compares addresses, not names: the codec is one process-wide object, so identity is enough. The
// cached raw pointer stays valid because the static shared_ptr inside Instance() keeps the codec
// alive.
bool StreamBinaryEncoder::writesEncodingsOf(const StreamCodecInstancing &codec) const {
  static const StreamCodecInstancing *const own = StreamBinaryCodec::Instance().get();
  return &codec == own;
}

void StreamBinaryEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  putElements("writeUInt8", values, count);
}
// The element type is deduced from the pointer, so the pointer type alone sets the width written:
// three UInt16 values add 6 bytes.
void StreamBinaryEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putElements("writeUInt16", values, count);
}
void StreamBinaryEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putElements("writeUInt32", values, count);
}
void StreamBinaryEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putElements("writeUInt64", values, count);
}
void StreamBinaryEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putElements("writeInt8", values, count);
}
void StreamBinaryEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putElements("writeInt16", values, count);
}
void StreamBinaryEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putElements("writeInt32", values, count);
}
void StreamBinaryEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putElements("writeInt64", values, count);
}
void StreamBinaryEncoder::writeFloats(const float *values, uint64_t count) {
  putElements("writeFloat", values, count);
}
void StreamBinaryEncoder::writeDoubles(const double *values, uint64_t count) {
  putElements("writeDouble", values, count);
}

} // namespace Tavik
