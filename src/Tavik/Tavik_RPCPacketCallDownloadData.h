#pragma once

#include "Tavik_RPCPacket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call that measures download throughput: n zero bytes travel to the
// server, which answers with n zero bytes.
// The packet holds only n; the bytes exist only while it is written, and n
// travels as their count.
class RPCPacketCallDownloadData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallDownloadData(Token, unsigned long n);

  // "20d3e400-612d-48bf-a929-a1d3c24d6f2c", parsed when the module loads.
  static const UUId PacketId;

  // The largest n whose frame stays within the limit: the frame limit less
  // the 26 bytes of the body's head and the 9 of the blob's head.
  static constexpr uint64_t MaxSize = 2147483612;

  static std::shared_ptr<RPCPacketCallDownloadData> make(unsigned long n);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  // Writes n zero bytes as one blob; an n above MaxSize raises
  // RPCMessageErrors::sizeExceeded before anything is allocated.
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  unsigned long n() const { return _n; }

  // The component that its errors name.
  static const std::string Component;

private:
  unsigned long _n;
};

} // namespace Tavik
