/*
 * Builds the two errors for unreadable commit id text, told apart by codes 0 and 1 within one
 * domain.
 */
#include "Tavik_CommitIdErrors.h"

namespace Tavik::CommitIdErrors {

const std::string Domain = "CommitIdErrors";

Error notHexString(const std::string &component, const std::string &text, uint64_t size) {
  return Error::make(component, Domain, 0,
                     "expected size " + std::to_string(size) + ", got " + std::to_string(text.size()) +
                         " for " + text + ".");
}

Error notHexDigit(const std::string &component, const std::string &text, uint64_t index) {
  // An index at or past the end yields an empty character in the message instead of a read out of
  // range.
  std::string character = index < text.size() ? std::string(1, text[index]) : std::string();
  return Error::make(component, Domain, 1,
                     "the character " + character + " at index " + std::to_string(index) +
                         " is not an hexa digit.");
}

} // namespace Tavik::CommitIdErrors
