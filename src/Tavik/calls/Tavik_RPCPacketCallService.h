#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamReading;
class StreamWriting;

// "CallService": the first request to a remote service, carrying the caller's
// registry in its binary form (no presence flag), so the registry is never
// null. Answered with ReturnService.
class RPCPacketCallService : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallService(Token, std::shared_ptr<Definitions const> definitions);

  // "7604dd0d-2460-461b-b98c-0816b80324d7", parsed when the module loads.
  static const UUId PacketId;

  // Refuses a null registry (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<RPCPacketCallService> make(std::shared_ptr<Definitions const> definitions);
  // The decoder: a new registry read with DefinitionsReader.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<Definitions const> &definitions() const { return _definitions; }

  // The component that its errors name.
  static const std::string Component;

private:
  std::shared_ptr<Definitions const> _definitions;
};

} // namespace Tavik
