/*
 * Names a transaction mode by its number, so the table must keep the enumeration's order.
 */
#include "Tavik_DatabaseTransactionMode.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(DatabaseTransactionMode value) {
  static const char *const names[] = {"Deferred", "Immediate", "Exclusive"};
  return nameOf(names, static_cast<uint8_t>(value));
}

} // namespace Tavik::StringHelper
