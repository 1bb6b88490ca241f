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

// The call of set(attachment, key, value) of a remote document database.
class RPCPacketCallSetInAttachment : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallSetInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key, Blob value);

  // "65d59112-2473-43d2-869e-4425d55bfed8", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallSetInAttachment> make(const UUId &attachmentRuntimeId, const Key &key,
                                                            Blob value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &attachmentRuntimeId() const { return _attachmentRuntimeId; }
  const Key &key() const { return _key; }
  // The document, encoded in the database's codec; never decoded here.
  const Blob &value() const { return _value; }

private:
  UUId _attachmentRuntimeId;
  Key _key;
  Blob _value;
};

} // namespace Tavik
