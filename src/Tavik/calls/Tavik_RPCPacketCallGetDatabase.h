#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of the current database of a document-database server; no operation sends it.
// No fields.
class RPCPacketCallGetDatabase : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallGetDatabase(Token);

  // "f32fae45-e777-41c9-bead-5472b3f85fbc", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallGetDatabase> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
