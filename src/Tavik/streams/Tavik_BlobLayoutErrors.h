#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of blob layouts and of blobs checked against them.
namespace BlobLayoutErrors {

extern const std::string Domain; // "BlobLayoutErrors"

// code 0: the message names the blob's size first, the element's size second.
Error sizeMismatch(const std::string &component, uint64_t elementByteCount, uint64_t blobByteCount);
// code 1
Error missingLayoutComponent(const std::string &component, const std::string &representation);
// code 2
Error unknownLayoutDataType(const std::string &component, const std::string &dataTypeName);
// code 3
Error unexpectedLayoutComponents(const std::string &component);
// code 4: count elements of elementByteCount bytes are more than one blob can
// hold (beyond 64 bits or beyond what can be allocated).
Error tooManyElements(const std::string &component, uint64_t count, uint64_t elementByteCount);

} // namespace BlobLayoutErrors
} // namespace Tavik
