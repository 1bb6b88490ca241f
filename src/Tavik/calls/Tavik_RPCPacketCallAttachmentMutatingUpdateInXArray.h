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

// "CallAttachmentMutatingUpdateInXArray": Replaces the value at one position of the xarray at the path. Blobs
// are kept as the bytes that travel.
class RPCPacketCallAttachmentMutatingUpdateInXArray : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentMutatingUpdateInXArray(Token, const UUId &attachment, const Key &key, Blob path,
                                                const UUId &position, Blob type, Blob value);

  // "c75fdc8e-395d-4ce5-bb7c-6952979cdb28", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentMutatingUpdateInXArray>
  make(const UUId &attachment, const Key &key, Blob path, const UUId &position, Blob type, Blob value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &path() const { return _path; }
  const UUId &position() const { return _position; }
  const Blob &type() const { return _type; }
  const Blob &value() const { return _value; }

private:
  UUId _attachment;
  Key _key;
  Blob _path;
  UUId _position;
  Blob _type;
  Blob _value;
};

} // namespace Tavik
