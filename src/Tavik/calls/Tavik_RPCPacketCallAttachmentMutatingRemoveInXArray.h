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

// "CallAttachmentMutatingRemoveInXArray": Removes one position of the xarray at the path. Blobs are kept as
// the bytes that travel.
class RPCPacketCallAttachmentMutatingRemoveInXArray : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentMutatingRemoveInXArray(Token, const UUId &attachment, const Key &key, Blob path,
                                                const UUId &position);

  // "b58e58c1-9591-46a6-be03-fac6063862ad", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentMutatingRemoveInXArray>
  make(const UUId &attachment, const Key &key, Blob path, const UUId &position);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &path() const { return _path; }
  const UUId &position() const { return _position; }

private:
  UUId _attachment;
  Key _key;
  Blob _path;
  UUId _position;
};

} // namespace Tavik
