#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of createBlobs: the records of the blobs to store.
class RPCPacketCallCreateBlobs : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCreateBlobs(Token, std::vector<std::shared_ptr<BlobData>> blobDatas);

  // "fabdf065-e34e-4481-84c4-db1c89d4a917", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCreateBlobs> make(std::vector<std::shared_ptr<BlobData>> blobDatas);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<std::shared_ptr<BlobData>> &blobDatas() const { return _blobDatas; }

private:
  std::vector<std::shared_ptr<BlobData>> _blobDatas;
};

} // namespace Tavik
