/*
 * Refuses an indent above MaxIndent: 1024 and -1 pass, 1025 throws an error naming the limit, the
 * value and the operation.
 */
#include "Tavik_JsonIndent.h"

#include "Tavik_GeneralErrors.h"

namespace Tavik::JsonIndent {

void check(const std::string &component, const std::string &operation, int indent) {
  if (indent > MaxIndent) {
    throw GeneralErrors::basic(component, "The JSON indent must be at most " + std::to_string(MaxIndent) +
                                              ", not " + std::to_string(indent) + " [" + operation + "].");
  }
}

} // namespace Tavik::JsonIndent
