/*
 * Two overload sets that let a template pass a typed pointer and reach the matching array call of
 * a StreamWriting or StreamReading. The compiler picks the overload from the pointer's element
 * type; the virtual call on the stream then does all the work. Nothing is checked or kept here, so
 * a failure of the stream reaches the caller as it was raised.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

#include <cstdint>

namespace Tavik {

// The array operation of a stream chosen by element type, for code that is
// generic over the ten numeric array kinds. Internal to the stream and value
// classes.
namespace StreamElements {

// n counts elements, not bytes: three uint32_t values are passed as 3, not 12. Pointers do not
// convert between element types, so a const bool * fails to compile instead of picking a near
// match.
inline void write(StreamWriting &w, const uint8_t *v, uint64_t n) { w.writeUInt8s(v, n); }
inline void write(StreamWriting &w, const uint16_t *v, uint64_t n) { w.writeUInt16s(v, n); }
inline void write(StreamWriting &w, const uint32_t *v, uint64_t n) { w.writeUInt32s(v, n); }
inline void write(StreamWriting &w, const uint64_t *v, uint64_t n) { w.writeUInt64s(v, n); }
inline void write(StreamWriting &w, const int8_t *v, uint64_t n) { w.writeInt8s(v, n); }
inline void write(StreamWriting &w, const int16_t *v, uint64_t n) { w.writeInt16s(v, n); }
inline void write(StreamWriting &w, const int32_t *v, uint64_t n) { w.writeInt32s(v, n); }
inline void write(StreamWriting &w, const int64_t *v, uint64_t n) { w.writeInt64s(v, n); }
inline void write(StreamWriting &w, const float *v, uint64_t n) { w.writeFloats(v, n); }
inline void write(StreamWriting &w, const double *v, uint64_t n) { w.writeDoubles(v, n); }

// v must already have room for n elements, since the reader is given only the pointer and the
// count.
inline void read(StreamReading &r, uint8_t *v, uint64_t n) { r.readUInt8s(v, n); }
inline void read(StreamReading &r, uint16_t *v, uint64_t n) { r.readUInt16s(v, n); }
inline void read(StreamReading &r, uint32_t *v, uint64_t n) { r.readUInt32s(v, n); }
inline void read(StreamReading &r, uint64_t *v, uint64_t n) { r.readUInt64s(v, n); }
inline void read(StreamReading &r, int8_t *v, uint64_t n) { r.readInt8s(v, n); }
inline void read(StreamReading &r, int16_t *v, uint64_t n) { r.readInt16s(v, n); }
inline void read(StreamReading &r, int32_t *v, uint64_t n) { r.readInt32s(v, n); }
inline void read(StreamReading &r, int64_t *v, uint64_t n) { r.readInt64s(v, n); }
inline void read(StreamReading &r, float *v, uint64_t n) { r.readFloats(v, n); }
inline void read(StreamReading &r, double *v, uint64_t n) { r.readDoubles(v, n); }

} // namespace StreamElements
} // namespace Tavik
