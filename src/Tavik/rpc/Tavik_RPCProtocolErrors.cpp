/*
 * Builds the errors of the protocol layer, all under one domain and told apart by their code. The
 * functions return the error rather than throw it, so the caller chooses:
 * RPCProtocol::registerDecoder throws code 0, while RPCProtocol::decode wraps code 1 in a packet.
 * isIdleClose recognises what idleClose builds.
 */
#include "Tavik_RPCProtocolErrors.h"

#include "Tavik_UUId.h"

namespace Tavik::RPCProtocolErrors {

const std::string Domain = "RPCErrors";

// The protocol name fills both the sentence and the closing brackets, where the other errors with
// brackets put a method or operation name.
Error alreadyRegisteredPacketId(const std::string &component, const std::string &protocolName,
                                const UUId &packetId) {
  return Error::make(component, Domain, 0,
                     "packet ID " + packetId.curlyBracedGuidString() + " is already registered in protocol " +
                         protocolName + " [" + protocolName + "].");
}

Error unknownPacketId(const std::string &component, const std::string &name, const UUId &packetId) {
  return Error::make(component, Domain, 1,
                     "Unknown RPC packet ID " + packetId.curlyBracedGuidString() + " [" + name + "].");
}

Error unexpectedReturnPacket(const std::string &component, const std::string &gotName,
                             const std::string &expectedName) {
  return Error::make(component, Domain, 10,
                     "Expected return packet " + expectedName + ", got packet " + gotName + ".");
}

Error unexpectedReturnPacketId(const std::string &component, const UUId &packetId,
                               const std::string &expectedName) {
  return Error::make(component, Domain, 11,
                     "Expected return packet " + expectedName + ", got packetId " +
                         packetId.curlyBracedGuidString() + ".");
}

Error invalidAnswer(const std::string &component, const std::string &operation, const std::string &peer,
                    const std::string &what) {
  return Error::make(component, Domain, 12,
                     "The answer of " + peer + " to " + operation + " is refused: " + what + " [" +
                         operation + "].");
}

// idleTime is printed as given, without conversion: 60000 reads "60000 ms".
Error idleClose(const std::string &component, const std::string &name, int64_t idleTime) {
  return Error::make(component, Domain, 13,
                     "the server closed this connection after it was idle for " + std::to_string(idleTime) +
                         " ms (the server's idle time): connect again, and keep an upload that pauses longer "
                         "busy [" +
                         name + "].");
}

// Compares domain and code only, so the notice is recognised whatever its component, name or idle
// time. The 13 must stay equal to the code in idleClose; the domain is needed because another
// domain may use the same number.
bool isIdleClose(const Error &error) { return error.domain == Domain && error.code == 13; }

} // namespace Tavik::RPCProtocolErrors
