#pragma once

#include "Tavik_Key.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of get(attachment, key) of a remote document database.
class RPCPacketCallGetInAttachment : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallGetInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key);

  // "192b4990-0908-4ef4-9a82-1671851a07de", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallGetInAttachment> make(const UUId &attachmentRuntimeId, const Key &key);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachmentRuntimeId() const { return _attachmentRuntimeId; }
  const Key &key() const { return _key; }

private:
  UUId _attachmentRuntimeId;
  Key _key;
};

} // namespace Tavik
