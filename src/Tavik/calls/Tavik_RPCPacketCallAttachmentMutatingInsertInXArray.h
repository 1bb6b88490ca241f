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

// "CallAttachmentMutatingInsertInXArray": Inserts a typed value under a new position just before another in
// the xarray at the path. Blobs are kept as the bytes that travel.
class RPCPacketCallAttachmentMutatingInsertInXArray : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallAttachmentMutatingInsertInXArray(Token, const UUId &attachment, const Key &key, Blob path,
                                                const UUId &beforePosition, const UUId &newPosition,
                                                Blob type, Blob value);

  // "37e5f831-7e8c-4f35-ac9e-db596cd699f8", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallAttachmentMutatingInsertInXArray>
  make(const UUId &attachment, const Key &key, Blob path, const UUId &beforePosition, const UUId &newPosition,
       Blob type, Blob value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &path() const { return _path; }
  const UUId &beforePosition() const { return _beforePosition; }
  const UUId &newPosition() const { return _newPosition; }
  const Blob &type() const { return _type; }
  const Blob &value() const { return _value; }

private:
  UUId _attachment;
  Key _key;
  Blob _path;
  UUId _beforePosition;
  UUId _newPosition;
  Blob _type;
  Blob _value;
};

} // namespace Tavik
