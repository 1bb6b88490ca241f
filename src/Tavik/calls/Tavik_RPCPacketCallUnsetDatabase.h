#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of leaves the current database of a document-database server; no operation sends it.
// No fields.
class RPCPacketCallUnsetDatabase : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallUnsetDatabase(Token);

  // "95fcabf3-02e7-425c-88d9-c52f5e22dbd2", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallUnsetDatabase> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
