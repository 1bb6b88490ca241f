/*
 * Builds the Error values for pool registration, pool lookup and refused changes, all under one
 * domain and told apart by code and message. Each function only assembles its text and returns the
 * Error, so nothing happens until the caller throws it.
 */
#include "Tavik_ServiceErrors.h"

#include "Tavik_UUId.h"

namespace Tavik::ServiceErrors {

const std::string Domain = "ServiceErrors";

// The uuid is that of the pool already holding the name. Note that name comes before uuid here,
// while alreadyRegisteredPoolId takes them the other way round.
Error alreadyRegisteredPoolName(const std::string &component, const std::string &name, const UUId &uuid) {
  return Error::make(component, Domain, 0,
                     "the uuid " + uuid.curlyBracedGuidString() + " has already registered the name " + name +
                         ".");
}

Error alreadyRegisteredPoolId(const std::string &component, const UUId &uuid, const std::string &name) {
  return Error::make(component, Domain, 1,
                     "a pool named " + name + " has already registered with the uuid " +
                         uuid.curlyBracedGuidString() + ".");
}

Error unregisteredPoolName(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 2, "the pool named " + name + " is not registered.");
}

Error invalidPoolName(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 2,
                     "invalid pool name " + name + " use letter, number and underscore.");
}

Error unregisteredPoolId(const std::string &component, const UUId &uuid) {
  return Error::make(component, Domain, 3,
                     "the pool with uuid " + uuid.curlyBracedGuidString() + " is not registered.");
}

// For example, function "rename" and packet "Set" give "the function rename is not mutable, Set
// refused.".
Error immutableFunction(const std::string &component, const std::string &functionName,
                        const std::string &packetName) {
  return Error::make(component, Domain, 4,
                     "the function " + functionName + " is not mutable, " + packetName + " refused.");
}

} // namespace Tavik::ServiceErrors
