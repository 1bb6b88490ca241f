#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_Key.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// "CallAttachmentGettingKeys": Asks for every key with a document under an attachment; answered with
// ReturnValue of the set of keys. Blobs are kept as the bytes that travel.
class RPCPacketCallAttachmentGettingKeys : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentGettingKeys(Token, const UUId &attachment);

  // "691e5c6e-6bf9-4152-845b-71cef28afb3b", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentGettingKeys> make(const UUId &attachment);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }

private:
  UUId _attachment;
};

} // namespace Tavik
