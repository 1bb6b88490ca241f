/*
 * Looks up a kind's name by its number, so the table must follow the enumeration's order.
 */
#include "Tavik_PathComponentType.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(PathComponentType value) {
  static const char *const names[] = {"Unwrap", "Index", "Key", "Position", "Field", "Entry", "Element"};
  return nameOf(names, static_cast<uint32_t>(value));
}

} // namespace Tavik::StringHelper
