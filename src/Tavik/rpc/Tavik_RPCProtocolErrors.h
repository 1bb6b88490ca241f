#pragma once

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

} // namespace RPCProtocolErrors
} // namespace Tavik
