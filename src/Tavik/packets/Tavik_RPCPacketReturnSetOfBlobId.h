#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a set of blob ids.
class RPCPacketReturnSetOfBlobId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnSetOfBlobId(Token, std::set<BlobId> value);

  // "c0d3592d-6602-4d2c-ab4c-d26ebd79ced6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnSetOfBlobId> make(std::set<BlobId> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<BlobId> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::set<BlobId> takeValue() { return std::move(_value); }

private:
  std::set<BlobId> _value;
};

} // namespace Tavik
