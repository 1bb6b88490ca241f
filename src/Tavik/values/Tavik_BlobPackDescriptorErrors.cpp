/*
 * Turns each refused region name into an Error value for the caller to throw, with codes 0 to 2
 * distinct within one Domain.
 */
#include "Tavik_BlobPackDescriptorErrors.h"

namespace Tavik::BlobPackDescriptorErrors {

const std::string Domain = "BlobPackDescriptorErrors";

Error nameAlreadyRegistered(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "the name " + name + " is already registered for an item.");
}

Error nameToolLong(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 1, "item's name is limited to 31 chars, got " + name + ".");
}

// Takes no name, so a NUL byte cannot reach the message text through it.
Error nameHoldsNul(const std::string &component) {
  return Error::make(component, Domain, 2, "item's name must not hold a NUL byte.");
}

} // namespace Tavik::BlobPackDescriptorErrors
