/*
 * Names a commit type by its number, so the table must keep the enumeration's order: 3 picks
 * "Merge".
 */
#include "Tavik_CommitType.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(CommitType value) {
  static const char *const names[] = {"Mutations", "Disable", "Enable", "Merge"};
  return nameOf(names, static_cast<int32_t>(value));
}

} // namespace Tavik::StringHelper
