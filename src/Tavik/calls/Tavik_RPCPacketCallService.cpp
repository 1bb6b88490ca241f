/*
 * Carries the caller's registry to a remote service as the opening request. Local callers and the
 * decoder both pass through make, so its null check covers both.
 */
#include "Tavik_RPCPacketCallService.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsReader.h"
#include "Tavik_DefinitionsWriter.h"

namespace Tavik {

const UUId RPCPacketCallService::PacketId = UUId::parse("7604dd0d-2460-461b-b98c-0816b80324d7");

const std::string RPCPacketCallService::Component = "Tavik.RPCPacketCallService";

RPCPacketCallService::RPCPacketCallService(Token, std::shared_ptr<Definitions const> definitions)
    : RPCPacket(PacketId, "CallService"), _definitions(std::move(definitions)) {}

std::shared_ptr<RPCPacketCallService>
RPCPacketCallService::make(std::shared_ptr<Definitions const> definitions) {
  // Checked before construction because the binary form has no way to mark a missing registry, and
  // write passes the pointer on without a check.
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<RPCPacketCallService>(Token{}, std::move(definitions));
}

std::shared_ptr<RPCPacket> RPCPacketCallService::read(const std::shared_ptr<StreamReading> &stream) {
  return make(DefinitionsReader::read(stream));
}

void RPCPacketCallService::write(const std::shared_ptr<StreamWriting> &stream) const {
  // Must stay paired with DefinitionsReader::read, which decodes this form.
  DefinitionsWriter::write(_definitions, stream);
}

} // namespace Tavik
