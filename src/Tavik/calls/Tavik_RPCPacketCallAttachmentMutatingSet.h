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

// "CallAttachmentMutatingSet": Makes a typed value the whole document of a key. Blobs are kept as the bytes
// that travel.
class RPCPacketCallAttachmentMutatingSet : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentMutatingSet(Token, const UUId &attachment, const Key &key, Blob type, Blob value);

  // "2c1caa68-5055-4f3c-9a7a-2ac5dbb11d50", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentMutatingSet> make(const UUId &attachment, const Key &key,
                                                                  Blob type, Blob value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &type() const { return _type; }
  const Blob &value() const { return _value; }

private:
  UUId _attachment;
  Key _key;
  Blob _type;
  Blob _value;
};

} // namespace Tavik
