#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The kind of a type, one byte. The numbers are fixed: they are written in the
// binary type form and fed into runtime ids. A byte read from outside may hold
// any value; values above AnyConcept name no type.
enum class TypeCode : uint8_t {
  Void = 0,
  Bool = 1,
  UInt8 = 2,
  UInt16 = 3,
  UInt32 = 4,
  UInt64 = 5,
  Int8 = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  Float = 10,
  Double = 11,
  BlobId = 12,
  CommitId = 13,
  UUId = 14,
  String = 15,
  Blob = 16,
  Vec = 17,
  Mat = 18,
  Tuple = 19,
  Optional = 20,
  Vector = 21,
  Set = 22,
  Map = 23,
  XArray = 24,
  Any = 25,
  Variant = 26,
  Enumeration = 27,
  Structure = 28,
  Key = 29,
  Concept = 30,
  Club = 31,
  AnyConcept = 32,
};

// Whether values of a kind are immutable (scalars, strings, blobs,
// enumerations and keys), and so shared freely as they are.
constexpr bool immutableKind(TypeCode code) noexcept {
  return code <= TypeCode::Blob || code == TypeCode::Enumeration || code == TypeCode::Key;
}

namespace StringHelper {

// The kind word of the code, "???" for a byte that names no type; never raises.
std::string str(TypeCode code);

} // namespace StringHelper
} // namespace Tavik
