#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of beginTransaction: the mode of the transaction to begin.
class RPCPacketCallBeginTransaction : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBeginTransaction(Token, DatabaseTransactionMode mode);

  // "41ab4790-010a-440b-98ff-b808a97a2797", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBeginTransaction> make(DatabaseTransactionMode mode);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  DatabaseTransactionMode mode() const { return _mode; }

private:
  DatabaseTransactionMode _mode;
};

} // namespace Tavik
