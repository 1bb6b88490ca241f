#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of blob packs: lookups, reading a blob that is no pack and writing
// a pack too large for one blob. Builders never throw; the caller throws what
// they return. Messages take no operation name.
namespace BlobPackErrors {

extern const std::string Domain; // "BlobPackErrors"

Error noSuchRegion(const std::string &component, const std::string &name); // 0
// 1: "the blob content is not a BlobPack: " + reason + "."
Error notABlobPack(const std::string &component, const std::string &reason);
// 2: the regions of a descriptor, with their offsets, do not fit in one blob
// (a size beyond 64 bits or beyond what can be allocated).
Error packTooLarge(const std::string &component, const std::string &name);

} // namespace BlobPackErrors
} // namespace Tavik
