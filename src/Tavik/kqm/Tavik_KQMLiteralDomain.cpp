/*
 * Names a literal domain by indexing a fixed table with its number.
 */
#include "Tavik_KQMLiteralDomain.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(KQMLiteralDomain value) {
  // The order must follow the enumerators' numbers: Float is 3 and picks the fourth entry.
  static const char *const names[] = {"None",   "Boolean", "Integer", "Float",
                                      "Double", "String",  "UUId",    "EnumerationCase"};
  return nameOf(names, static_cast<uint8_t>(value));
}

} // namespace Tavik::StringHelper
