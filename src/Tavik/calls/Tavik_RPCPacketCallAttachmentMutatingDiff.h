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

// "CallAttachmentMutatingDiff": Brings a key's document to a typed value by the smallest changes between
// them. Blobs are kept as the bytes that travel.
class RPCPacketCallAttachmentMutatingDiff : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentMutatingDiff(Token, const UUId &attachment, const Key &key, Blob type, Blob value,
                                      bool recursive);

  // "4fcd2558-3051-47fa-965d-9b57535a03c2", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentMutatingDiff> make(const UUId &attachment, const Key &key,
                                                                   Blob type, Blob value, bool recursive);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &type() const { return _type; }
  const Blob &value() const { return _value; }
  bool recursive() const { return _recursive; }

private:
  UUId _attachment;
  Key _key;
  Blob _type;
  Blob _value;
  bool _recursive;
};

} // namespace Tavik
