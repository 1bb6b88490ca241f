/*
 * Maps each packet id to the function that reads its fields. The id list and the decoder table
 * grow together during registration, and afterwards decode only looks up, leaving both unchanged.
 */
#include "Tavik_RPCProtocol.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"

namespace Tavik {

const std::string RPCProtocol::Component = "Tavik.RPCProtocol";

RPCProtocol::RPCProtocol(Token, std::string name) : _name(std::move(name)) {
  _decoders.max_load_factor(1.0f);
}

std::shared_ptr<RPCProtocol> RPCProtocol::make(std::string name) {
  return std::make_shared<RPCProtocol>(Token{}, std::move(name));
}

void RPCProtocol::registerDecoder(const UUId &packetId, Decoder decoder) {
  // An empty std::function is refused here, at registration; stored, it would raise
  // std::bad_function_call only when a packet of that id arrived.
  if (!decoder) {
    throw ContainerErrors::unexpectedNullValue(Component, "registerDecoder");
  }
  if (!_decoders.emplace(packetId, std::move(decoder)).second) {
    throw RPCProtocolErrors::alreadyRegisteredPacketId(Component, _name, packetId);
  }
  // Reached only after a successful insert, so a refused duplicate leaves no second entry in the
  // list.
  _packetIds.push_back(packetId);
}

bool RPCProtocol::queryId(const UUId &packetId) const { return _decoders.count(packetId) != 0; }

std::shared_ptr<RPCPacket> RPCProtocol::decode(const std::string &component, const UUId &packetId,
                                               const Blob &fields,
                                               const std::shared_ptr<StreamCodecInstancing> &codec) const {
  auto found = _decoders.find(packetId);
  if (found == _decoders.end()) {
    return RPCPacketThrowError::make(RPCProtocolErrors::unknownPacketId(component, "decode", packetId));
  }
  // The codec is used only for a known id.
  std::shared_ptr<StreamReading> decoder = codec->createDecoder(fields);
  return found->second(decoder);
}

} // namespace Tavik
