#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that failed: the error with its six fields. The code travels as its
// low 32 bits and is widened with its sign on arrival; the text is rebuilt from the fields,
// so it names the process and host that raised the error.
class RPCPacketThrowError : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketThrowError(Token, Error error);

  // "896e5f57-3c80-4778-b57b-d7e5b1347644", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketThrowError> make(Error error);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const Error &error() const { return _value; }

private:
  Error _value;
};

} // namespace Tavik
