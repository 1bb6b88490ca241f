#pragma once

#include "Tavik_Key.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of del(attachment, key) of a remote document database.
class RPCPacketCallDelInAttachment : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallDelInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key);

  // "59bfaf69-26c7-496a-aac7-18829818a668", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDelInAttachment> make(const UUId &attachmentRuntimeId, const Key &key);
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
