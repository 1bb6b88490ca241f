#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of keys(attachment) of a remote document database.
class RPCPacketCallKeysInAttachment : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallKeysInAttachment(Token, const UUId &attachmentRuntimeId);

  // "3c5cb735-928e-4e80-bc46-954dc87cd52b", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallKeysInAttachment> make(const UUId &attachmentRuntimeId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachmentRuntimeId() const { return _attachmentRuntimeId; }

private:
  UUId _attachmentRuntimeId;
};

} // namespace Tavik
