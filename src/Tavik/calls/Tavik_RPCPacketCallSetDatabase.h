#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of the choice of one database of a document-database server.
class RPCPacketCallSetDatabase : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallSetDatabase(Token, std::string databaseName);

  // "f1a042e0-bbbd-47be-ab91-c8ed70ccc9fe", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallSetDatabase> make(std::string databaseName);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::string &databaseName() const { return _databaseName; }

private:
  std::string _databaseName;
};

} // namespace Tavik
