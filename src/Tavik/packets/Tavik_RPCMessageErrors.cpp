/*
 * Builds the errors of the message framing and guards the size of a message body. The three
 * factories only return an Error, under one domain with codes 0 to 2 and the given name in
 * brackets at the end; throwing is left to the caller, as checkSize does with sizeExceeded.
 */
#include "Tavik_RPCMessageErrors.h"

namespace Tavik::RPCMessageErrors {

const std::string Domain = "RPCMessageErrors";

Error sizeExceeded(const std::string &component, const std::string &name, uint64_t size, uint64_t limit) {
  return Error::make(component, Domain, 0,
                     "message size " + std::to_string(size) + " is greater than " + std::to_string(limit) +
                         " [" + name + "].");
}

Error peerClosed(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 1, "the connection was closed by the peer [" + name + "].");
}

Error otherProcess(const std::string &component, const std::string &name, int64_t makerPid,
                   int64_t currentPid) {
  return Error::make(component, Domain, 2,
                     "the connection was made by process " + std::to_string(makerPid) +
                         " and cannot be used in process " + std::to_string(currentPid) +
                         ": a connection is not carried across a fork; connect again in this process [" +
                         name + "].");
}

void checkSize(const std::string &component, const std::string &name, uint64_t size) {
  // The limit itself passes: 2147483647 is accepted, 2147483648 throws.
  if (size > SizeLimit) {
    throw sizeExceeded(component, name, size, SizeLimit);
  }
}

} // namespace Tavik::RPCMessageErrors
