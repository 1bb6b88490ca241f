#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class StreamSizing;
class Type;

// Which types always encode to the same number of bytes under a codec, and
// how many. Pure functions; any thread.
namespace TypeSizer {

// The component that its errors name.
extern const std::string Component;

// bool, the numeric kinds, blob_id, commit_id, uuid, vec, mat and enum; a
// tuple or structure when all its members are. Never raises (false for null).
bool isSized(const std::shared_ptr<Type> &type);

// The encoded width under the sizer's codec. A type that is not sized raises
// TypeErrors::notFixedSize naming the whole type; a width beyond 64 bits
// raises TypeErrors::sizeOverflow.
uint64_t sizeOf(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing);

// The least number of bytes any value of the type takes under the sizer's
// codec: what its smallest valid value writes (an xarray holds at least its
// end marker). Readers bound counts by it; never raises for a valid type,
// and saturates rather than overflows.
uint64_t leastSize(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing);

// leastSize of a type taken whole, without looking into the members of a
// tuple or the fields of a structure (those it answers as sized types, or 0):
// for walks that add their parts up themselves.
uint64_t leastSizeOfWhole(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing);

} // namespace TypeSizer
} // namespace Tavik
