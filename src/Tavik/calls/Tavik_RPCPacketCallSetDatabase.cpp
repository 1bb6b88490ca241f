/*
 * Carries the name of the database to choose, as one string. The name is passed on as given, so an
 * empty one is not refused here.
 */
#include "Tavik_RPCPacketCallSetDatabase.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallSetDatabase::PacketId = UUId::parse("f1a042e0-bbbd-47be-ab91-c8ed70ccc9fe");

RPCPacketCallSetDatabase::RPCPacketCallSetDatabase(Token, std::string databaseName)
    : RPCPacket(PacketId, "CallSetDatabase"), _databaseName(std::move(databaseName)) {}

std::shared_ptr<RPCPacketCallSetDatabase> RPCPacketCallSetDatabase::make(std::string databaseName) {
  // The name is taken by value and moved along, so a temporary such as the decoded string needs no
  // further copy here.
  return std::make_shared<RPCPacketCallSetDatabase>(Token{}, std::move(databaseName));
}

std::shared_ptr<RPCPacket> RPCPacketCallSetDatabase::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readString());
}

void RPCPacketCallSetDatabase::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeString(_databaseName);
}

// The log text includes the database name through the shared string helper.
std::string RPCPacketCallSetDatabase::representation() const { return stringRepresentation(_databaseName); }

} // namespace Tavik
