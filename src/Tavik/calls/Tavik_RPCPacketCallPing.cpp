/*
 * Defines the ping call, which has no fields of its own that could add to the exchange being
 * timed.
 */
#include "Tavik_RPCPacketCallPing.h"

namespace Tavik {

const UUId RPCPacketCallPing::PacketId = UUId::parse("4699f1b4-1efb-4163-a5fb-3b8bd69aafcc");

RPCPacketCallPing::RPCPacketCallPing(Token) : RPCPacket(PacketId, "CallPing") {}

std::shared_ptr<RPCPacketCallPing> RPCPacketCallPing::make() {
  return std::make_shared<RPCPacketCallPing>(Token{});
}

// Decoding makes a new packet without touching the stream.
std::shared_ptr<RPCPacket> RPCPacketCallPing::read(const std::shared_ptr<StreamReading> &) { return make(); }

} // namespace Tavik
