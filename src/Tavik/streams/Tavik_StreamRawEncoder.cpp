/*
 * Appends numeric arrays in host memory order to the Blob that the encoder owns, and tells which
 * codec's encodings it writes. Each array method only hands its pointer and count to putArray,
 * together with its own name; no count goes into the data.
 */
#include "Tavik_StreamRawEncoder.h"

#include "Tavik_StreamRawCodec.h"

namespace Tavik {

const std::string StreamRawEncoder::Component = "Tavik.StreamRawEncoder";

namespace {}

StreamRawEncoder::StreamRawEncoder(Token) : StreamBufferEncoding(Component, false) {}

std::shared_ptr<StreamRawEncoder> StreamRawEncoder::make() {
  return std::make_shared<StreamRawEncoder>(Token{});
}

std::string StreamRawEncoder::codecName() const { return "StreamRaw"; }

bool StreamRawEncoder::writesEncodingsOf(const StreamCodecInstancing &codec) const {
  // Codecs are compared by address, which works because the raw codec is one process-wide object;
  // the static looks that address up once, on the first call.
  static const StreamCodecInstancing *const own = StreamRawCodec::Instance().get();
  return &codec == own;
}

void StreamRawEncoder::writeUInt8s(const uint8_t *values, uint64_t count) {
  // The name has to match the method, since the check on the write is made under it.
  putArray("writeUInt8s", values, count);
}
void StreamRawEncoder::writeUInt16s(const uint16_t *values, uint64_t count) {
  putArray("writeUInt16s", values, count);
}
void StreamRawEncoder::writeUInt32s(const uint32_t *values, uint64_t count) {
  putArray("writeUInt32s", values, count);
}
void StreamRawEncoder::writeUInt64s(const uint64_t *values, uint64_t count) {
  putArray("writeUInt64s", values, count);
}
void StreamRawEncoder::writeInt8s(const int8_t *values, uint64_t count) {
  putArray("writeInt8s", values, count);
}
void StreamRawEncoder::writeInt16s(const int16_t *values, uint64_t count) {
  putArray("writeInt16s", values, count);
}
void StreamRawEncoder::writeInt32s(const int32_t *values, uint64_t count) {
  putArray("writeInt32s", values, count);
}
void StreamRawEncoder::writeInt64s(const int64_t *values, uint64_t count) {
  putArray("writeInt64s", values, count);
}
void StreamRawEncoder::writeFloats(const float *values, uint64_t count) {
  putArray("writeFloats", values, count);
}
void StreamRawEncoder::writeDoubles(const double *values, uint64_t count) {
  putArray("writeDoubles", values, count);
}

} // namespace Tavik
