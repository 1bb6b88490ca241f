#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <string>

namespace Tavik {

// Checks on BSON bytes from outside that must run before the JSON library
// reads them.
class BsonHelper {
public:
  BsonHelper() = delete;

  // The JSON library reads BSON by recursion, one call chain per embedded
  // document or array, with no bound of its own. This walks the bytes without
  // recursion and raises StreamReadingHelper::nestingTooDeep(component,
  // operation) for a nesting deeper than StreamReadingHelper::MaxDepth,
  // wherever it lies in the document. Bytes that stop making sense end the
  // walk quietly: the library then meets the fault no deeper than the walk
  // came, and reports it itself.
  static void checkDepth(const Blob &blob, const std::string &component, const std::string &operation);
};

} // namespace Tavik
