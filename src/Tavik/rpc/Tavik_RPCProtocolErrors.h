#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

class UUId;

// Failures of the protocol layer (domain "RPCErrors").
namespace RPCProtocolErrors {

extern const std::string Domain; // "RPCErrors"

// code 0: "packet ID {id} is already registered in protocol <protocol> [<protocol>].".
Error alreadyRegisteredPacketId(const std::string &component, const std::string &protocolName,
                                const UUId &packetId);
// code 1: "Unknown RPC packet ID {id} [name].".
Error unknownPacketId(const std::string &component, const std::string &name, const UUId &packetId);
// code 10: "Expected return packet <expected>, got packet <got>.".
Error unexpectedReturnPacket(const std::string &component, const std::string &gotName,
                             const std::string &expectedName);
// code 11: "Expected return packet <expected>, got packetId {id}.".
Error unexpectedReturnPacketId(const std::string &component, const UUId &packetId,
                               const std::string &expectedName);
// code 12: an answer of the expected kind whose content cannot be what was
// asked: "The answer of <peer> to <operation> is refused: <what> [<operation>].".
Error invalidAnswer(const std::string &component, const std::string &operation, const std::string &peer,
                    const std::string &what);

// code 13: the notice a server sends before it closes a connection that sent
// nothing for its idle time (idleTime in milliseconds), and that the client
// raises at its next call: "the server closed this connection after it was
// idle for <N> ms (the server's idle time): connect again, and keep an upload
// that pauses longer busy [<name>].".
Error idleClose(const std::string &component, const std::string &name, int64_t idleTime);
// Whether error is the notice of idleClose.
bool isIdleClose(const Error &error);

} // namespace RPCProtocolErrors
} // namespace Tavik
