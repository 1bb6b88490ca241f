#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

class UUId;

// Failures of remote services and their pools (domain "ServiceErrors").
// Builders never throw; the caller throws what they return. Uuids are shown
// braced and lowercase.
namespace ServiceErrors {

extern const std::string Domain; // "ServiceErrors"

// code 0: "the uuid {id} has already registered the name <name>.".
Error alreadyRegisteredPoolName(const std::string &component, const std::string &name, const UUId &uuid);
// code 1: "a pool named <name> has already registered with the uuid {id}.".
Error alreadyRegisteredPoolId(const std::string &component, const UUId &uuid, const std::string &name);
// code 2: "the pool named <name> is not registered.".
Error unregisteredPoolName(const std::string &component, const std::string &name);
// code 2: "invalid pool name <name> use letter, number and underscore.".
Error invalidPoolName(const std::string &component, const std::string &name);
// code 3: "the pool with uuid {id} is not registered.".
Error unregisteredPoolId(const std::string &component, const UUId &uuid);
// code 4: "the function <name> is not mutable, <packet name> refused.": a
// service asked to change the caller's documents during a function it
// published as read-only.
Error immutableFunction(const std::string &component, const std::string &functionName,
                        const std::string &packetName);

} // namespace ServiceErrors
} // namespace Tavik
