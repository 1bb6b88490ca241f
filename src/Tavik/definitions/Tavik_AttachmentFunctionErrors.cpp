/*
 * Builds the two name errors of attachment function pools. The functions return the error and
 * leave the throw to the caller; codes 0 and 1 tell the two apart within Domain.
 */
#include "Tavik_AttachmentFunctionErrors.h"

namespace Tavik {

const std::string AttachmentFunctionErrors::Domain = "AttachmentFunctionErrors";

Error AttachmentFunctionErrors::alreadyRegisteredFunctionName(const std::string &component,
                                                              const std::string &name) {
  return Error::make(component, Domain, 0, "function " + name + " is already registered.");
}

Error AttachmentFunctionErrors::unregisteredFunctionName(const std::string &component,
                                                         const std::string &name) {
  return Error::make(component, Domain, 1, "unregistered function " + name + ".");
}

} // namespace Tavik
